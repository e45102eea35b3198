// The wavefront: helpers watch for the next frame a little while after each
// (frames that wait for the search come tens of microseconds apart, and a
// helper that slept takes longer than that to come back, on a virtual
// machine more), then wait for one on a condition variable; within a frame
// they wait for the stage before by watching its count of rows done, which
// a row takes microseconds to move.
#include "pass_wavefront.h"

#include <algorithm>
#include <chrono>

#include "platform/threads.h"

namespace {

constexpr int SPINS_BEFORE_YIELD = 256;  // a row's worth of looking, then the core is offered
// How long a helper watches for the next frame before it sleeps.
constexpr std::chrono::microseconds WATCH_FOR_NEXT_FRAME{200};

}  // namespace

unsigned search_threads_here() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_SEARCH_THREADS);
}

PassWavefront::PassWavefront(unsigned threads, int rows, std::vector<int> preparation_lags, int pass_lag,
                             int max_passes)
    : threads_(std::max(threads, 1u)), rows_(rows), preparation_lags_(std::move(preparation_lags)),
      pass_lag_(pass_lag), stages_(static_cast<int>(preparation_lags_.size()) + max_passes),
      rows_done_(new RowsDone[static_cast<std::size_t>(stages_)]) {
    for (unsigned t = 1; t < threads_; ++t)
        helpers_.push_back(start_helper_thread([this, t] { helper(t); }));
}

PassWavefront::~PassWavefront() {
    {
        const std::lock_guard<std::mutex> lock(start_mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

void PassWavefront::run(const std::vector<PrepareRow>& preparation, const RowWork& work, unsigned active) {
    active = std::clamp(active, 1u, threads_);
    for (int stage = 0; stage < stages_; ++stage)
        rows_done_[static_cast<std::size_t>(stage)].rows.store(0, std::memory_order_relaxed);
    first_quiet_stage_.store(stages_, std::memory_order_relaxed);
    helpers_done_.store(0, std::memory_order_relaxed);
    {
        // (Helpers read these once woken, under the lock.)
        const std::lock_guard<std::mutex> lock(start_mutex_);
        preparation_ = &preparation;
        work_ = &work;
        active_ = active;
        if (active > 1)
            frames_started_.fetch_add(1, std::memory_order_release);
    }
    if (active > 1)
        start_.notify_all();
    run_stages(0);
    for (int spins = 0; helpers_done_.load(std::memory_order_acquire) < active - 1; ++spins)
        if (spins >= SPINS_BEFORE_YIELD)
            std::this_thread::yield();
}

void PassWavefront::helper(unsigned thread) {
    unsigned long long seen = 0;
    for (;;) {
        // Frames that wait come one after another: the next is watched for
        // a while before the helper sleeps, so that it starts at once.
        const auto until = std::chrono::steady_clock::now() + WATCH_FOR_NEXT_FRAME;
        for (int spins = 0; frames_started_.load(std::memory_order_acquire) == seen; ++spins)
            if (spins >= SPINS_BEFORE_YIELD) {
                if (std::chrono::steady_clock::now() >= until)
                    break;
                std::this_thread::yield();
            }
        {
            std::unique_lock<std::mutex> lock(start_mutex_);
            // (Counted under the lock too, so that the wait sees the count.)
            start_.wait(lock, [&] { return stopping_ || frames_started_.load(std::memory_order_relaxed) != seen; });
            if (stopping_)
                return;
            seen = frames_started_.load(std::memory_order_relaxed);
            if (thread >= active_)
                continue;  // not needed this frame
        }
        run_stages(thread);
        helpers_done_.fetch_add(1, std::memory_order_acq_rel);
    }
}

// Waits until stage `stage` has done `rows` rows; false where a pass up to
// it changed nothing, so that the passes after it have nothing to do.
bool PassWavefront::wait_for_rows(int stage, int rows) {
    const std::atomic<int>& done = rows_done_[static_cast<std::size_t>(stage)].rows;
    for (int spins = 0; done.load(std::memory_order_acquire) < rows; ++spins) {
        if (first_quiet_stage_.load(std::memory_order_acquire) <= stage)
            return false;
        if (spins >= SPINS_BEFORE_YIELD)
            std::this_thread::yield();
    }
    return true;
}

void PassWavefront::run_stages(unsigned thread) {
    const int preparation_stages = static_cast<int>(preparation_lags_.size());
    for (int stage = static_cast<int>(thread); stage < stages_; stage += static_cast<int>(active_)) {
        std::atomic<int>& done = rows_done_[static_cast<std::size_t>(stage)].rows;
        const bool preparing = stage < preparation_stages;
        const int lag = preparing ? preparation_lags_[static_cast<std::size_t>(stage)] : pass_lag_;
        int changes = 0;
        for (int row = 0; row < rows_; ++row) {
            // A pass after a quiet one has no sample to weigh.
            if (stage > 0 && !wait_for_rows(stage - 1, std::min(rows_, row + lag))) {
                changes = 0;
                break;
            }
            if (preparing)
                (*preparation_)[static_cast<std::size_t>(stage)](row);
            else
                changes += (*work_)(stage - preparation_stages, row);
            done.store(row + 1, std::memory_order_release);
        }
        done.store(rows_, std::memory_order_release);
        if (!preparing && changes == 0) {
            int quiet = first_quiet_stage_.load(std::memory_order_relaxed);
            while (stage < quiet && !first_quiet_stage_.compare_exchange_weak(quiet, stage, std::memory_order_acq_rel)) {
            }
        }
    }
}
