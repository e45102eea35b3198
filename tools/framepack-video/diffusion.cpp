// Floyd-Steinberg error diffusion to the display greys.
#include "diffusion.h"

void diffuse_to_greys(const ScreenSamples& samples, const ScreenRect& rect, ScreenSamples& greys) {
    std::array<int, SCREEN_SAMPLES> value;
    std::copy(samples.begin(), samples.end(), value.begin());
    for (std::size_t y = rect.top; y < rect.bottom; ++y)
        for (std::size_t x = rect.left; x < rect.right; ++x) {
            const std::size_t i = y * ROW_SAMPLES + x;
            const bool extreme = is_black_or_white(samples[i]);
            const int grey = extreme ? samples[i] : nearest_level(value[i]) * DISPLAY_GREY_STEP;
            const int error = extreme ? 0 : value[i] - grey;
            greys[i] = static_cast<std::uint8_t>(grey);
            if (x + 1 < rect.right)
                value[i + 1] += error * 7 / 16;
            if (y + 1 < rect.bottom) {
                if (x > rect.left)
                    value[i + ROW_SAMPLES - 1] += error * 3 / 16;
                value[i + ROW_SAMPLES] += error * 5 / 16;
                if (x + 1 < rect.right)
                    value[i + ROW_SAMPLES + 1] += error / 16;
            }
        }
}
