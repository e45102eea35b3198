// The picture's way from ffmpeg's frame to the dithered screen, and the
// three things that follow the frames: scene cuts, the action's band and
// the scene's levels.
#include "picture_shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A frame whose samples differ from the frame before by this much on
// average (every fourth sample each way) starts a new scene.
constexpr int SCENE_CUT_DIFFERENCE = 40;
constexpr std::size_t SCENE_SAMPLE_STEP = 4;
// --levels auto: the share of the picture allowed darker than the darkest
// level and brighter than the brightest; how fast the levels follow (a
// share of the way each frame); the narrowest range spread over the four
// levels, so that a flat picture is not blown up into noise.
constexpr double LEVELS_CLIPPED = 0.01;
constexpr double LEVELS_FOLLOW = 0.08;
constexpr double LEVELS_NARROWEST = 48;
// --at auto: how long the motion is remembered (its share kept each frame);
// the share of the best band's action the band may hold without moving; how
// fast it moves and speeds up, in shares of the picture's length a frame.
constexpr double ACTION_KEPT = 0.5;
constexpr double ACTION_HOLD = 0.9;
constexpr double HOLD_OFF_CENTRE = 0.25;
// A change of a few greys is grain or noise, not action; and motion is
// measured on the means of blocks of samples, where grain averages out and
// a moving thing does not.
constexpr int MOTION_FLOOR = 6;
constexpr std::size_t MOTION_BLOCK = 4;
constexpr double BAND_FOLLOW = 0.5;
constexpr double BAND_TOP_SPEED = 1.0 / 20;
constexpr double BAND_SPEED_UP = 1.0 / 60;
constexpr double DETAIL_WEIGHT = 0.05;  // a new scene's detail against motion

std::uint8_t clamp_grey(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, static_cast<long>(WHITE_GREY))); }

// Where along one axis the picture's part that is shown starts, and where
// on the screen it lands: centred when shorter than the screen, a band of
// it when longer.
struct AxisFit {
    std::size_t from = 0, to = 0, length = 0;
};

AxisFit fit_axis(std::size_t picture, std::size_t screen, std::size_t band_start) {
    if (picture <= screen)
        return {0, (screen - picture) / 2, picture};
    return {std::min(band_start, picture - screen), 0, screen};
}

}  // namespace

bool is_scene_cut(const StreamPicture& picture, const StreamPicture& last) {
    if (picture.width != last.width || picture.height != last.height)
        return true;
    long long difference = 0, count = 0;
    for (std::size_t y = 0; y < picture.height; y += SCENE_SAMPLE_STEP)
        for (std::size_t x = 0; x < picture.width; x += SCENE_SAMPLE_STEP, ++count) {
            const std::size_t i = y * picture.width + x;
            difference += std::abs(picture.samples[i] - last.samples[i]);
        }
    return difference > SCENE_CUT_DIFFERENCE * count;
}

namespace {

// What moved since the frame before, at each place along the band's axis:
// the change of each block's mean grey where it is more than grain's,
// weighed by the samples the block holds there.
void add_block_motion(const StreamPicture& picture, const StreamPicture& last, bool across, std::vector<double>& motion) {
    const std::size_t columns = (picture.width + MOTION_BLOCK - 1) / MOTION_BLOCK;
    const std::size_t rows = (picture.height + MOTION_BLOCK - 1) / MOTION_BLOCK;
    std::vector<long> now(columns * rows, 0), before(columns * rows, 0), count(columns * rows, 0);
    for (std::size_t y = 0; y < picture.height; ++y)
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::size_t i = y * picture.width + x, block = (y / MOTION_BLOCK) * columns + x / MOTION_BLOCK;
            now[block] += picture.samples[i];
            before[block] += last.samples[i];
            ++count[block];
        }
    for (std::size_t block = 0; block < now.size(); ++block) {
        const double change = std::abs(static_cast<double>(now[block] - before[block])) / static_cast<double>(count[block]);
        if (change <= MOTION_FLOOR)
            continue;
        const std::size_t bx = block % columns, by = block / columns;
        const std::size_t first = (across ? bx : by) * MOTION_BLOCK;
        const std::size_t end = std::min(first + MOTION_BLOCK, across ? picture.width : picture.height);
        const double across_axis = static_cast<double>(count[block]) / static_cast<double>(end - first);
        for (std::size_t u = first; u < end; ++u)
            motion[u] += change * across_axis;
    }
}

}  // namespace

std::size_t ActionBand::place(const std::vector<double>& motion, const std::vector<double>& detail, std::size_t shown,
                              bool scene_cut) {
    const std::size_t length = motion.size();
    if (scene_cut || interest_.size() != length) {
        interest_.assign(length, 0);
        for (std::size_t u = 0; u < length; ++u)
            interest_[u] = DETAIL_WEIGHT * detail[u];
    }
    for (std::size_t u = 0; u < length; ++u)
        interest_[u] = ACTION_KEPT * interest_[u] + motion[u];
    // The interest in each band, by running sums.
    std::vector<double> sum(length + 1, 0);
    for (std::size_t u = 0; u < length; ++u)
        sum[u + 1] = sum[u] + interest_[u];
    const std::size_t bands = length - shown + 1;
    auto band_interest = [&](std::size_t first) { return sum[first + shown] - sum[first]; };
    std::size_t best = static_cast<std::size_t>(std::lround(position_));
    best = std::min(best, bands - 1);
    const std::size_t held = best;
    for (std::size_t first = 0; first < bands; ++first)
        if (band_interest(first) > band_interest(best))
            best = first;
    // The best band, centred on the middle of the action inside it (a
    // subject smaller than the band is not left at its edge).
    double weighted = 0;
    for (std::size_t u = best; u < best + shown; ++u)
        weighted += interest_[u] * static_cast<double>(u);
    const double interest = band_interest(best);
    const double centred = interest > 0 ? std::clamp(weighted / interest - static_cast<double>(shown) / 2, 0.0,
                                                     static_cast<double>(bands - 1))
                                        : static_cast<double>(best);
    const double top_speed = BAND_TOP_SPEED * static_cast<double>(length);
    if (scene_cut) {
        position_ = centred, speed_ = 0;
    } else {
        // Held while it has the action, the action's middle not far from its own.
        const bool hold = band_interest(held) >= ACTION_HOLD * interest &&
                          std::abs(centred - position_) <= static_cast<double>(shown) * HOLD_OFF_CENTRE;
        const double target = hold ? position_ : centred;
        const double wanted = std::clamp((target - position_) * BAND_FOLLOW, -top_speed, top_speed);
        const double speed_up = BAND_SPEED_UP * static_cast<double>(length);
        speed_ += std::clamp(wanted - speed_, -speed_up, speed_up);
        position_ = std::clamp(position_ + speed_, 0.0, static_cast<double>(bands - 1));
    }
    return static_cast<std::size_t>(std::lround(position_));
}

void SceneLevels::follow(const StreamPicture& picture, bool scene_cut, double& low, double& high) {
    std::array<std::size_t, 256> histogram{};
    for (std::uint8_t s : picture.samples)
        ++histogram[s];
    const double clipped = LEVELS_CLIPPED * static_cast<double>(picture.samples.size());
    int darkest = 0, brightest = WHITE_GREY;
    for (double seen = 0; darkest < WHITE_GREY && (seen += static_cast<double>(histogram[static_cast<std::size_t>(darkest)])) <= clipped;)
        ++darkest;
    for (double seen = 0; brightest > 0 && (seen += static_cast<double>(histogram[static_cast<std::size_t>(brightest)])) <= clipped;)
        --brightest;
    double wanted_low = darkest, wanted_high = brightest;
    if (wanted_high - wanted_low < LEVELS_NARROWEST) {
        const double middle = (wanted_low + wanted_high) / 2;
        wanted_low = std::max(0.0, middle - LEVELS_NARROWEST / 2);
        wanted_high = std::min(static_cast<double>(WHITE_GREY), wanted_low + LEVELS_NARROWEST);
        wanted_low = wanted_high - LEVELS_NARROWEST;
    }
    if (scene_cut) {
        low_ = wanted_low, high_ = wanted_high;
    } else {
        low_ += LEVELS_FOLLOW * (wanted_low - low_);
        high_ += LEVELS_FOLLOW * (wanted_high - high_);
    }
    low = low_, high = high_;
}

std::array<std::uint8_t, 256> tone_curve(double low, double high, double gamma) {
    std::array<std::uint8_t, 256> curve{};
    for (int v = 0; v < 256; ++v) {
        const double spread = std::clamp((v - low) / (high - low), 0.0, 1.0);
        curve[static_cast<std::size_t>(v)] = clamp_grey(WHITE_GREY * std::pow(spread, 1 / gamma));
    }
    return curve;
}

void sharpen(ScreenSamples& screen, std::size_t left, std::size_t top, std::size_t width, std::size_t height,
             double amount) {
    if (amount == 0 || width == 0 || height == 0)
        return;
    const ScreenSamples before = screen;
    for (std::size_t y = top; y < top + height; ++y)
        for (std::size_t x = left; x < left + width; ++x) {
            // The mean and the range of the 3x3 neighbourhood, within the picture.
            int sum = 0, count = 0, darkest = WHITE_GREY, brightest = 0;
            for (std::size_t ny = std::max(y, top + 1) - 1; ny <= std::min(y + 1, top + height - 1); ++ny)
                for (std::size_t nx = std::max(x, left + 1) - 1; nx <= std::min(x + 1, left + width - 1); ++nx) {
                    const int grey = before[ny * SCREEN_WIDTH + nx];
                    sum += grey, ++count;
                    darkest = std::min(darkest, grey), brightest = std::max(brightest, grey);
                }
            const double sample = before[y * SCREEN_WIDTH + x];
            const double sharpened = sample + amount * (sample - static_cast<double>(sum) / count);
            screen[y * SCREEN_WIDTH + x] = clamp_grey(std::clamp(sharpened, static_cast<double>(darkest), static_cast<double>(brightest)));
        }
}

unsigned search_threads_for(unsigned jobs) {
    return jobs == 0 ? search_threads_here() : std::min(jobs, MAX_SEARCH_THREADS);
}

void PictureShaping::shape(const StreamPicture& picture, BitmapBuffer& bitmap) {
    const bool scene_cut = is_scene_cut(picture, last_picture_);
    // The band a longer picture shows: fixed (ffmpeg cut it already, or a
    // picture that is not ours, cut at its top left) or following the action.
    std::size_t band_x = 0, band_y = 0;
    if (options_.at_auto && (picture.width > SCREEN_WIDTH || picture.height > SCREEN_ROWS)) {
        const bool across = picture.width > SCREEN_WIDTH;  // the band moves from side to side
        const std::size_t length = across ? picture.width : picture.height;
        // How much moved at each place along the axis since the frame
        // before; at a scene cut, where there is none, how much detail.
        std::vector<double> motion(length, 0), detail(length, 0);
        double mean = 0;
        if (scene_cut) {
            for (std::uint8_t s : picture.samples)
                mean += s;
            mean /= static_cast<double>(picture.samples.size());
        }
        if (scene_cut)
            for (std::size_t y = 0; y < picture.height; ++y)
                for (std::size_t x = 0; x < picture.width; ++x)
                    detail[across ? x : y] += std::abs(picture.samples[y * picture.width + x] - mean);
        else
            add_block_motion(picture, last_picture_, across, motion);
        const std::size_t first = band_.place(motion, detail, across ? SCREEN_WIDTH : SCREEN_ROWS, scene_cut);
        (across ? band_x : band_y) = first;
    }
    const AxisFit columns = fit_axis(picture.width, SCREEN_WIDTH, band_x);
    const AxisFit rows = fit_axis(picture.height, SCREEN_ROWS, band_y);

    std::array<std::uint8_t, 256> curve{};
    const bool toned = options_.levels != Levels::unchanged || options_.gamma != 1;
    if (toned) {
        double low = options_.levels_low, high = options_.levels_high;
        if (options_.levels == Levels::automatic)
            levels_.follow(picture, scene_cut, low, high);
        curve = tone_curve(low, high, options_.gamma);
    }
    ScreenSamples screen{};  // black where the picture does not reach
    for (std::size_t y = 0; y < rows.length; ++y)
        for (std::size_t x = 0; x < columns.length; ++x) {
            const std::uint8_t s = picture.samples[(rows.from + y) * picture.width + columns.from + x];
            screen[(rows.to + y) * SCREEN_WIDTH + columns.to + x] = toned ? curve[s] : s;
        }
    sharpen(screen, columns.to, rows.to, columns.length, rows.length, options_.sharpen);
    dither_.dither(screen, scene_cut);
    last_picture_ = picture;
    std::fill(bitmap.begin() + BITMAP_HEADER_SIZE, bitmap.end(), 0);
    std::copy(screen.begin(), screen.end(), bitmap.begin() + BITMAP_HEADER_SIZE);
}
