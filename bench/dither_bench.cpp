// The cost of each dither per frame, on frames made here: waves of grey
// that drift a little each frame (every sample moves, as in a pan) and the
// same frame over and over (a still, where a dither that follows the frame
// before has nothing to do).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dither.h"

namespace {

constexpr int FRAMES = 64;  // a cycle of frames, dithered in turn

std::vector<ScreenSamples> make_frames(bool moving) {
    std::vector<ScreenSamples> frames(FRAMES);
    for (int f = 0; f < FRAMES; ++f)
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const double t = moving ? f * 0.15 : 0;
                const double v = 128 + 90 * std::sin(static_cast<double>(x) / 23 + t) * std::cos(static_cast<double>(y) / 9 - t / 2) +
                                 30 * std::sin(static_cast<double>(x + y) / 7 - t);
                frames[static_cast<std::size_t>(f)][y * ROW_SAMPLES + x] =
                    static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
            }
    return frames;
}

void dither_frames(benchmark::State& state, Dither method, bool moving, unsigned threads) {
    const std::vector<ScreenSamples> frames = make_frames(moving);
    DisplayDither dither(method, threads);
    std::size_t next = 0;
    for (auto _ : state) {
        ScreenSamples samples = frames[next];
        dither.dither(samples, false);
        benchmark::DoNotOptimize(samples.data());
        next = (next + 1) % frames.size();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(dither_frames, ordered_moving, Dither::ordered, true, 1);
BENCHMARK_CAPTURE(dither_frames, diffusion_moving, Dither::diffusion, true, 1);
BENCHMARK_CAPTURE(dither_frames, search_moving, Dither::search, true, 1);
// The search's passes on several threads (the levels are the same).
BENCHMARK_CAPTURE(dither_frames, search_moving_2_threads, Dither::search, true, 2);
BENCHMARK_CAPTURE(dither_frames, search_moving_3_threads, Dither::search, true, 3);
BENCHMARK_CAPTURE(dither_frames, search_moving_4_threads, Dither::search, true, 4);
BENCHMARK_CAPTURE(dither_frames, search_still, Dither::search, false, 1);

BENCHMARK_MAIN();
