// Packing speed: pack_picture on random, all-zero and smooth-gradient
// bitmaps, per frame and per sample; the baseline vector code and the
// lookup a sample at a time on random ones too.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame_format.h"
#include "picture/pack_picture.h"

namespace {

enum class Content { random, zero, gradient };

// The loop starts past the header, so those bytes stay zero for every content. Only the samples
// differ.
BitmapBuffer make_bitmap(Content content) {
    BitmapBuffer bitmap{};
    // A fixed seed gives every run and every packer the same random bytes, so their speeds can be
    // compared.
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t i = BITMAP_HEADER_SIZE; i < bitmap.size(); ++i) {
        std::size_t x = (i - BITMAP_HEADER_SIZE) % ROW_SAMPLES, y = (i - BITMAP_HEADER_SIZE) / ROW_SAMPLES;
        state = state * 1664525u + 1013904223u;
        switch (content) {
        // The top byte, since the low bits of a generator modulo 2^32 repeat in short cycles; the
        // lowest one merely alternates.
        case Content::random: bitmap[i] = static_cast<std::uint8_t>(state >> 24); break;
        case Content::zero: bitmap[i] = 0; break;
        // Each row climbs from 0 to 255 and starts one grey higher than the row above, wrapping at
        // 256: the last sample of row 1 is 255 + 1, stored as 0.
        case Content::gradient: bitmap[i] = static_cast<std::uint8_t>((x * 255 / (ROW_SAMPLES - 1) + y) & 0xFF); break;
        }
    }
    return bitmap;
}

using Packer = void (*)(const BitmapBuffer&, PictureBlock&);

// The bitmap is made once, outside the timed loop, so only the packing is measured.
void pack_with(benchmark::State& state, Content content, Packer packer) {
    const BitmapBuffer bitmap = make_bitmap(content);
    PictureBlock picture{};
    for (auto _ : state) {
        // Makes the compiler assume the bitmap's address is used elsewhere; with the clobber
        // below, it can neither reuse an earlier result nor drop the writes to the picture.
        benchmark::DoNotOptimize(bitmap.data());
        packer(bitmap, picture);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["samples/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * PACKED_ROWS * ROW_SAMPLES, benchmark::Counter::kIsRate);
}

void pack(benchmark::State& state, Content content) { pack_with(state, content, pack_picture); }
// The code every CPU of the build runs (SSE2 on x86-64), where the CPU has wider.
void pack_baseline_code(const BitmapBuffer& bitmap, PictureBlock& picture) {
    // A Packer has no parameter for the code to run, so this wrapper fixes it.
    pack_picture_with(PackingCode::baseline, bitmap, picture);
}
void pack_baseline(benchmark::State& state, Content content) { pack_with(state, content, pack_baseline_code); }
void pack_by_sample(benchmark::State& state, Content content) {
    pack_with(state, content, pack_picture_by_sample);
}


BENCHMARK_CAPTURE(pack, random, Content::random);
BENCHMARK_CAPTURE(pack, zero, Content::zero);
BENCHMARK_CAPTURE(pack, gradient, Content::gradient);
BENCHMARK_CAPTURE(pack_baseline, random, Content::random);
BENCHMARK_CAPTURE(pack_by_sample, random, Content::random);
BENCHMARK_CAPTURE(pack_by_sample, zero, Content::zero);
BENCHMARK_CAPTURE(pack_by_sample, gradient, Content::gradient);


}  // namespace

BENCHMARK_MAIN();
