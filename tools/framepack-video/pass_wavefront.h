// A search's passes over a frame's rows, run on several threads at once as
// a wavefront: pass p works on a row once pass p-1 is far enough past it
// that the two touch no row in common, so each pass sees exactly what it
// would see if the passes ran one after the other, and the levels are the
// same on any number of threads.  The frame's preparation (its start
// levels, what each sample may become) goes ahead of the first pass in the
// same way, in stages of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What two threads' data must be apart by not to share a cache line.
constexpr std::size_t CACHE_LINE_SIZE = 64;

class PassWavefront {
public:
    // Does a stage of the preparation for row `row`.
    using PrepareRow = std::function<void(int row)>;
    // Does pass `pass` over row `row`; says how many changes it made.
    using RowWork = std::function<int(int pass, int row)>;

    // How many rows a stage must have finished past the row the stage
    // after it is to work on (all of them near the frame's end):
    // `preparation_lags[k]` for the preparation's stage k after stage k-1
    // (`[0]` is not used; its size is the number of stages), `pass_lag`
    // for the first pass after the preparation and for every pass after
    // the one before.  Passes after one that changed nothing are not run,
    // nor any from `max_passes` on.
    PassWavefront(unsigned threads, int rows, std::vector<int> preparation_lags, int pass_lag, int max_passes);
    ~PassWavefront();  // the helpers stop and are waited for
    PassWavefront(const PassWavefront&) = delete;
    PassWavefront& operator=(const PassWavefront&) = delete;

    // One frame, with a function for each stage of the preparation, on the
    // first `active` threads (at least one, at most `threads`); returns
    // when all is done.  Stage s (the preparation's stages, then the
    // passes) runs on thread s mod `active`, the calling thread being
    // thread 0; the others sleep.
    void run(const std::vector<PrepareRow>& preparation, const RowWork& work, unsigned active);


private:
    void run_stages(unsigned thread);
    bool wait_for_rows(int stage, int rows);
    void helper(unsigned thread);

    const unsigned threads_;
    const int rows_;
    const std::vector<int> preparation_lags_;
    const int pass_lag_, stages_;
    // A stage's count of rows done, on a cache line of its own: it moves
    // every row, and the threads watching the other stages' counts would
    // otherwise lose their line each time.
    struct alignas(CACHE_LINE_SIZE) RowsDone {
        std::atomic<int> rows{0};
    };
    std::unique_ptr<RowsDone[]> rows_done_;  // by stage
    std::atomic<int> first_quiet_stage_{0};          // of the first pass that changed nothing
    std::atomic<unsigned> helpers_done_{0};

    std::mutex start_mutex_;
    std::condition_variable start_;
    // The frame's work, while it runs.
    const std::vector<PrepareRow>* preparation_ = nullptr;
    const RowWork* work_ = nullptr;
    unsigned active_ = 1;
    // Counts the frames handed to the helpers: changed under the lock,
    // watched without it.
    std::atomic<unsigned long long> frames_started_{0};
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

// The most threads the search uses: the wavefront gains little past this
// many.
constexpr unsigned MAX_SEARCH_THREADS = 3;
// How many threads the search uses on this machine.
unsigned search_threads_here();
