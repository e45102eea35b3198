// 16-bit sound to the frames' 8-bit side data, silence kept silent.
#include "sound_dither.h"

#include <algorithm>
#include <cmath>

#include "frame_format.h"

namespace {

constexpr int SAMPLE_BYTES = 2;     // 16-bit little-endian, as ffmpeg's s16le
constexpr double STEP = 256;        // 16-bit values to one 8-bit step
constexpr std::int64_t FRAME_SAMPLES = static_cast<std::int64_t>(SIDE_DATA_SIZE);

// SplitMix64: a counter-based generator, so that a sample's dither
// depends on its number alone.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A uniform number in [0, 1) from 53 random bits.
double uniform(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

}  // namespace

std::uint8_t dithered_sample(std::int16_t sample, std::int64_t number) {
    const std::uint64_t bits = mixed(static_cast<std::uint64_t>(number));
    // Two uniform numbers less one: triangular, from -1 to 1 step.
    const double dither = uniform(bits) + uniform(mixed(bits)) - 1;
    const double value = std::floor(static_cast<double>(sample) / STEP + SILENT_SAMPLE + dither + 0.5);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

DitheredSound::DitheredSound(int fd, std::int64_t first_sample)
    : input_(std::make_unique<InputFile>()), first_sample_(first_sample) {
    start_input(*input_, fd);
}

bool DitheredSound::fill_to(std::int64_t end) {
    const std::int64_t have = window_start_ + static_cast<std::int64_t>(window_.size());
    if (end <= have)
        return true;
    const auto wanted = static_cast<std::size_t>(end - have);
    std::vector<std::uint8_t>& bytes = bytes_;
    bytes.resize(wanted * SAMPLE_BYTES);
    std::size_t got = 0;
    if (!input_ended_) {
        got = take_bytes(*input_, bytes.data(), bytes.size());
        if (got < bytes.size()) {
            if (input_->state == InputState::interrupted)
                return false;
            input_ended_ = true;
        }
    }
    const std::size_t samples = got / SAMPLE_BYTES;
    for (std::size_t i = 0; i < samples; ++i)
        window_.push_back(static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    received_ += static_cast<std::int64_t>(samples);
    window_.resize(window_.size() + (wanted - samples), 0);  // past the end: silence
    return true;
}

Result<bool> DitheredSound::read(std::int32_t frame_number, SideBlock& block) {
    const std::int64_t from = static_cast<std::int64_t>(frame_number) * FRAME_SAMPLES;
    const auto reach = static_cast<std::int64_t>(SILENCE_REACH);
    if (!fill_to(from + FRAME_SAMPLES + reach))
        return false;
    if (input_ended_ && received_ < from + FRAME_SAMPLES && !ended_in_)
        ended_in_ = frame_number;
    // Only what this frame and the next need stays.
    const std::int64_t keep_from = std::max<std::int64_t>(0, from - reach);
    if (keep_from > window_start_) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(keep_from - window_start_));
        window_start_ = keep_from;
    }
    // Nonzero samples counted up to each place, for the silence around each sample.
    std::vector<std::int32_t>& nonzero = nonzero_;
    nonzero.assign(window_.size() + 1, 0);
    for (std::size_t i = 0; i < window_.size(); ++i)
        nonzero[i + 1] = nonzero[i] + (window_[i] != 0 ? 1 : 0);
    for (std::int64_t n = from; n < from + FRAME_SAMPLES; ++n) {
        const auto at = static_cast<std::size_t>(n - window_start_);
        const std::size_t low = static_cast<std::size_t>(std::max(window_start_, n - reach) - window_start_);
        const std::size_t high = std::min(window_.size(), at + static_cast<std::size_t>(reach) + 1);
        const bool silent = nonzero[high] == nonzero[low];
        block[static_cast<std::size_t>(n - from)] =
            silent ? SILENT_SAMPLE : dithered_sample(window_[at], first_sample_ + n);
    }
    return true;
}
