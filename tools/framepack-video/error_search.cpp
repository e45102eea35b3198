// The search dither, in integers, so that every build and every run gives
// the same levels.  What a change at one sample does to the blurred error
// needs only the error blurred by the blur correlated with itself (kept in
// correlation_, updated over the blur's reach by each change): raising
// sample m's grey by a changes the error by 2 a correlation(m) + a^2 centre.
#include "error_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int WIDTH = static_cast<int>(SCREEN_WIDTH);  // in the signed arithmetic of the grid
constexpr int ROWS = static_cast<int>(SCREEN_ROWS);
constexpr int REACH = ErrorSearchDither::REACH;
constexpr int SIDE = ErrorSearchDither::KERNEL_SIDE;
constexpr int STEP = DISPLAY_GREY_STEP;
constexpr int TOP_LEVEL = static_cast<int>(LEVEL_COUNT) - 1;
// The eye's blur: Gaussians for viewing from close (a deviation of 0.7
// samples) to far (1.5), weighted and summed, each cut off at BLUR_REACH.
// Unlike a 3x3 mean, which passes nothing at a period of 3 samples, it
// sees every period the screen can show (docs/dither.md has its response),
// so the search cannot hide its error at one it is blind to.
struct EyeScale {
    double sigma, weight;
};
constexpr EyeScale EYE_MODEL[] = {{0.7, 0.5}, {1.0, 0.3}, {1.5, 0.2}};
constexpr int BLUR_REACH = 2;
constexpr int BLUR_SIDE = 2 * BLUR_REACH + 1;
constexpr double KERNEL_SCALE = 1 << 16;  // the blur correlated with itself, in integers
constexpr double PI = 3.14159265358979323846;
// A sample that takes another level than in the frame before must save
// this share of one level step's own blurred error: grain and noise of a
// grey or two never pay for it, a moving edge does.
constexpr double HOLD_SHARE = 0.05;
// A sample whose own grey changed by less than STILL_GREYS since the frame
// before keeps its level even where the picture around it moves, unless
// leaving it saves STILL_SHARE of a step's error: otherwise a pan's calm
// parts crawl as the levels around them change (measured on pans over
// photographs: 4-10 % of such samples changed level each frame without
// this, 0.5-2.5 % with it).
constexpr int STILL_GREYS = 2;
constexpr double STILL_SHARE = 0.1;
// Where a sample's source moved by more than this since its level was last
// chosen afresh, or the mean of its block of BLOCK x BLOCK samples by more
// than BLOCK_MOVED (grain averages out there, motion does not), its old
// level says nothing: it starts from error diffusion's and owes the frame
// before nothing, so a pan is searched much as a fresh frame would be.
constexpr int MOVED = 16;
constexpr int BLOCK = ErrorSearchDither::MOTION_BLOCK;
constexpr double BLOCK_MOVED = 2.25;
constexpr std::uint8_t NO_LEVEL = FREE_LEVEL;  // a moved sample's "frame before"
constexpr int MAX_PASSES = 12;
// How near a display grey a source grey is for its dots to be further
// apart than the blur reaches: one sample in twenty or fewer.
constexpr int SPARSE_OFF = 4;

// The neighbours a sample's level may be swapped with: those after it, so
// that each pair is weighed once a pass (as fast again as all eight, for the
// same error, measured).
constexpr int GRID_WIDTH = ErrorSearchDither::GRID_WIDTH;
constexpr std::size_t NEIGHBOURS = 4;
constexpr int NEIGHBOUR_STEPS[NEIGHBOURS][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr std::size_t NEIGHBOUR_OFFSETS[NEIGHBOURS] = {1, GRID_WIDTH - 1, GRID_WIDTH, GRID_WIDTH + 1};

using EyeBlur = std::array<double, BLUR_SIDE * BLUR_SIDE>;

std::size_t at(int y, int x) { return static_cast<std::size_t>(y * WIDTH + x); }
std::size_t grid_at(int y, int x) { return static_cast<std::size_t>((y + REACH) * GRID_WIDTH + x + REACH); }

// The lower of the two levels around a grey: a sample takes it or the one
// above.
int lower_level(int grey) { return std::min(grey / STEP, TOP_LEVEL - 1); }

EyeBlur eye_blur() {
    EyeBlur blur{};
    for (const EyeScale& scale : EYE_MODEL) {
        double line[BLUR_SIDE], total = 0;
        for (int x = -BLUR_REACH; x <= BLUR_REACH; ++x)
            total += line[x + BLUR_REACH] = std::exp(-x * x / (2 * scale.sigma * scale.sigma));
        for (int y = 0; y < BLUR_SIDE; ++y)
            for (int x = 0; x < BLUR_SIDE; ++x)
                blur[static_cast<std::size_t>(y * BLUR_SIDE + x)] += scale.weight * line[y] * line[x] / (total * total);
    }
    return blur;
}

}  // namespace

double ErrorSearchDither::eye_response(double period) {
    const EyeBlur blur = eye_blur();
    double response = 0;
    for (int y = 0; y < BLUR_SIDE; ++y)
        for (int x = 0; x < BLUR_SIDE; ++x)
            response += blur[static_cast<std::size_t>(y * BLUR_SIDE + x)] * std::cos(2 * PI * (x - BLUR_REACH) / period);
    return response;
}

ErrorSearchDither::ErrorSearchDither() {
    // The blur correlated with itself: what a change at one sample does to
    // the blurred error at another, REACH away at most.
    // It is the same mirrored either way (the blur is): computed for one
    // quarter and mirrored, so that compute_correlation may rely on it.
    const EyeBlur blur = eye_blur();
    for (int dy = 0; dy <= REACH; ++dy)
        for (int dx = 0; dx <= REACH; ++dx) {
            double sum = 0;
            for (int y = -BLUR_REACH; y <= BLUR_REACH; ++y)
                for (int x = -BLUR_REACH; x <= BLUR_REACH; ++x)
                    if (std::abs(y + dy) <= BLUR_REACH && std::abs(x + dx) <= BLUR_REACH)
                        sum += blur[static_cast<std::size_t>((y + BLUR_REACH) * BLUR_SIDE + x + BLUR_REACH)] *
                               blur[static_cast<std::size_t>((y + dy + BLUR_REACH) * BLUR_SIDE + x + dx + BLUR_REACH)];
            const auto value = static_cast<std::int32_t>(std::lround(sum * KERNEL_SCALE));
            for (const int y : {dy, -dy})
                for (const int x : {dx, -dx})
                    blur_kernel_[static_cast<std::size_t>((y + REACH) * SIDE + x + REACH)] = value;
        }
    centre_ = blur_kernel_[static_cast<std::size_t>(REACH * SIDE + REACH)];
    hold_costs_[static_cast<std::size_t>(Hold::kept)] = std::llround(HOLD_SHARE * STEP * STEP * centre_);
    hold_costs_[static_cast<std::size_t>(Hold::still)] = std::llround(STILL_SHARE * STEP * STEP * centre_);
    own_cost_ = static_cast<std::int64_t>(STEP) * STEP * centre_;
    for (std::size_t n = 0; n < NEIGHBOURS; ++n) {
        const std::int32_t kernel =
            blur_kernel_[static_cast<std::size_t>((NEIGHBOUR_STEPS[n][1] + REACH) * SIDE + NEIGHBOUR_STEPS[n][0] + REACH)];
        swap_costs_[n] = 2 * static_cast<std::int64_t>(STEP) * STEP * (centre_ - kernel);
    }
}

// The error blurred by the kernel; the picture's edges end it.  The
// errors are widened to 32 bits with REACH zeros all round, so that every
// row of the sum is the same loop; the kernel is the same mirrored either
// way, so the rows REACH above and below are added first, and so are the
// columns either side: a third of the products.
void ErrorSearchDither::compute_correlation() {
    constexpr int PADDED = WIDTH + 2 * REACH;
    std::array<std::int32_t, static_cast<std::size_t>((ROWS + 2 * REACH) * PADDED)> errors{};
    const auto padded_row = [&errors](int y) { return &errors[static_cast<std::size_t>((y + REACH) * PADDED + REACH)]; };
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x)
            padded_row(y)[x] = error_[at(y, x)];
    std::array<std::int32_t, GRID_SAMPLES> sums{};
    std::array<std::int32_t, PADDED> rows{};
    std::int32_t* pair = &rows[REACH];
    for (int y = 0; y < ROWS; ++y) {
        std::int32_t* out = &sums[grid_at(y, 0)];
        for (int dy = 0; dy <= REACH; ++dy) {
            const std::int32_t* above = padded_row(y - dy) - REACH;
            const std::int32_t* below = padded_row(y + dy) - REACH;
            if (dy == 0)
                std::copy(above, above + PADDED, rows.begin());
            else
                for (int i = 0; i < PADDED; ++i)
                    rows[static_cast<std::size_t>(i)] = above[i] + below[i];
            const std::int32_t* kernel = &blur_kernel_[static_cast<std::size_t>((dy + REACH) * SIDE + REACH)];
            for (int x = 0; x < WIDTH; ++x)
                out[x] += kernel[0] * pair[x];
            for (int dx = 1; dx <= REACH; ++dx)
                for (int x = 0; x < WIDTH; ++x)
                    out[x] += kernel[dx] * (pair[x + dx] + pair[x - dx]);
        }
    }
    correlation_ = sums;
}

// Marks for the next pass every sample within reach of a sample of
// `changed`: a row's marks spread along the row, then down and up the
// rows.
void ErrorSearchDither::mark_within_reach(const GridFlags& changed) {
    GridFlags along{};
    for (int y = 0; y < ROWS; ++y)
        for (std::size_t g = grid_at(y, 0), end = g + WIDTH; g < end; ++g)
            if (changed[g])
                std::fill_n(&along[g - REACH], SIDE, 1);
    next_dirty_.fill(0);
    for (int y = 0; y < ROWS; ++y) {
        const std::uint8_t* row = &along[grid_at(y, -REACH)];
        for (int dy = -REACH; dy <= REACH; ++dy) {
            std::uint8_t* out = &next_dirty_[grid_at(y + dy, -REACH)];
            for (int x = 0; x < GRID_WIDTH; ++x)
                out[x] |= row[x];
        }
    }
}

// Grid sample g's grey goes up by `delta`: the blurred error within reach
// follows, and every sample there may now do better.
void ErrorSearchDither::change_grey(std::size_t g, int delta) {
    grid_levels_[g] = static_cast<std::uint8_t>(grid_levels_[g] + delta / STEP);
    for (int dy = -REACH; dy <= REACH; ++dy) {
        const std::int32_t* kernel = &blur_kernel_[static_cast<std::size_t>((dy + REACH) * SIDE + REACH)];
        const std::size_t row = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(g) + dy * GRID_WIDTH);
        std::int32_t* correlation = &correlation_[row];
        std::uint8_t* dirty = &next_dirty_[row];
        for (int dx = -REACH; dx <= REACH; ++dx) {
            correlation[dx] += delta * kernel[dx];
            dirty[dx] = 1;
        }
    }
}

// What moving grid sample g from level `from` to `to` costs in holding
// still: leaving its last frame's level costs, coming back to it saves.
std::int64_t ErrorSearchDither::leaving_cost(std::size_t g, int from, int to) const {
    const int last = grid_last_[g];
    return static_cast<std::int64_t>(hold_cost_[g]) * ((to != last) - (from != last));
}

// One pass over the samples that may do better; whether anything changed.
// Each sample keeps to the two levels around its source's grey: the search
// then finds lower errors (measured) and a calmer picture.  So a change is
// always one step, +-STEP: a sample's own change costs 2 a c + a^2 centre,
// a swap with neighbour n 2 a (c - c_h) + 2 a^2 (centre - kernel_n), and
// the squares are the same for every sample (own_cost_, swap_costs_).
bool ErrorSearchDither::search_pass() {
    bool changed = false;
    dirty_ = next_dirty_;
    next_dirty_.fill(0);
    for (int y = 0; y < ROWS; ++y)
        for (std::size_t g = grid_at(y, 0), end = g + WIDTH; g < end; ++g) {
            if (!dirty_[g] || fixed_[g])
                continue;
            const std::int64_t c = correlation_[g];
            const int level = grid_levels_[g];
            const int low = lowest_[g];
            // Up or down a step: towards the one level of the two it has not.
            const int up = level == low ? 1 : -1;
            const std::int64_t a = up * STEP;
            const int other_level = level + up;
            // A level of its own (the cost is below 0 where the other level
            // is the nearer to level - c / (STEP centre)); the frame before's
            // is one of the two, so it is this one or the level it has.
            std::int64_t best = 0;
            int best_delta = 0;
            std::size_t partner = g;
            // (A sparse sample is fixed: its dots stay as diffusion made them.)
            const std::int64_t own = 2 * a * c + leaving_cost(g, level, other_level);
            if (own + own_cost_ < 0)
                best = own + own_cost_, best_delta = static_cast<int>(a);
            for (std::size_t n = 0; n < NEIGHBOURS; ++n) {
                const std::size_t h = g + NEIGHBOUR_OFFSETS[n];
                // g takes h's level and h takes g's: +a at g, -a at h; only
                // where h has g's other level and may take g's.
                if (grid_levels_[h] != other_level || ((allowed_[h] >> level) & 1) == 0)
                    continue;
                const std::int64_t cost = own - 2 * a * correlation_[h] + swap_costs_[n] + leaving_cost(h, other_level, level);
                if (cost < best)
                    best = cost, best_delta = static_cast<int>(a), partner = h;
            }
            if (best_delta == 0)
                continue;
            change_grey(g, best_delta);
            if (partner != g)
                change_grey(partner, -best_delta);
            changed = true;
        }
    return changed;
}

// Whether each block's mean moved since its samples' levels were chosen
// afresh: a slow pan moves little from one frame to the next, but far in a
// few.
void ErrorSearchDither::find_moved_blocks(const ScreenSamples& samples) {
    for (int by = 0; by * BLOCK < ROWS; ++by)
        for (int bx = 0; bx * BLOCK < WIDTH; ++bx) {
            int now = 0, before = 0, count = 0;
            for (int y = by * BLOCK; y < std::min(ROWS, (by + 1) * BLOCK); ++y)
                for (int x = bx * BLOCK; x < (bx + 1) * BLOCK; ++x, ++count) {
                    now += samples[at(y, x)];
                    before += anchor_[at(y, x)];
                }
            moved_blocks_[static_cast<std::size_t>(by * BLOCKS_ACROSS + bx)] = std::abs(now - before) > BLOCK_MOVED * count;
        }
}

// How much a sample owes the level it had in the frame before.
ErrorSearchDither::Hold ErrorSearchDither::hold_of(const ScreenSamples& samples, int y, int x) const {
    const std::size_t i = at(y, x);
    if (std::abs(samples[i] - last_source_[i]) < STILL_GREYS)
        return Hold::still;
    const bool moved = std::abs(samples[i] - anchor_[i]) > MOVED ||
                       moved_blocks_[static_cast<std::size_t>(y / BLOCK * BLOCKS_ACROSS + x / BLOCK)];
    return moved ? Hold::none : Hold::kept;
}

// Which samples start from the frame before's level (FREE_LEVEL where
// none does), and what each owes the frame before's level.
ScreenSamples ErrorSearchDither::held_levels(const ScreenSamples& samples, bool fresh) {
    ScreenSamples kept;
    kept.fill(FREE_LEVEL);
    hold_cost_.fill(0);  // a fresh frame owes nothing
    if (fresh)
        return kept;
    find_moved_blocks(samples);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const std::size_t i = at(y, x), g = grid_at(y, x);
            const Hold hold = hold_of(samples, y, x);
            hold_cost_[g] = static_cast<std::int32_t>(hold_costs_[static_cast<std::size_t>(hold)]);
            const int low = lower_level(samples[i]);
            if (hold != Hold::none)
                kept[i] = static_cast<std::uint8_t>(std::clamp<int>(grid_levels_[g], low, low + 1));
        }
    return kept;
}

// Each sample's level to start the search from (its kept one, or
// diffusion's), its error and what it may become; which samples' errors
// changed from the frame before.
ErrorSearchDither::GridFlags ErrorSearchDither::start_levels(const ScreenSamples& samples, const ScreenSamples& kept,
                                                             const ScreenSamples& diffused, bool fresh) {
    GridFlags changed{};
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const std::size_t i = at(y, x), g = grid_at(y, x);
            const bool moved = kept[i] == FREE_LEVEL;
            const int last = moved ? NO_LEVEL : grid_levels_[g];
            int level = diffused[i] / STEP;  // a kept sample's own
            if (moved)
                anchor_[i] = samples[i];
            // The two levels around the source's grey, and no other: a
            // grey between 85 and 170 is never shown as 0 and 255.
            const int low = lower_level(samples[i]);
            lowest_[g] = static_cast<std::uint8_t>(low);
            level = std::clamp(level, low, low + 1);
            // Dots of a grey close to a display grey stay where diffusion
            // put them: the blur's reach is shorter than their spacing,
            // and the search would clear them away.
            const int off = samples[i] - low * STEP;
            const bool sparse = std::min(off, STEP - off) <= SPARSE_OFF;
            const bool extreme = is_black_or_white(samples[i]);
            if (extreme)
                level = samples[i] == 0 ? 0 : TOP_LEVEL;
            fixed_[g] = extreme || sparse;
            allowed_[g] = static_cast<std::uint8_t>(fixed_[g] ? 0 : (1u << low) | (1u << (low + 1)));
            grid_levels_[g] = static_cast<std::uint8_t>(level);
            grid_last_[g] = static_cast<std::uint8_t>(last);
            error_[i] = static_cast<std::int16_t>(level * STEP - samples[i]);
            changed[g] = fresh || moved || error_[i] != last * STEP - last_source_[i];
        }
    return changed;
}

void ErrorSearchDither::search_levels(const ScreenSamples& samples, bool fresh) {
    // The samples not kept start from Floyd-Steinberg, diffused around the
    // kept ones so that it makes up for their error.
    const ScreenSamples kept = held_levels(samples, fresh);
    ScreenSamples diffused;
    diffuse_to_greys(samples, ScreenRect(), diffused, DiffusionStart::settled, fresh ? nullptr : &kept);
    fixed_.fill(1);  // the border, and black and white
    allowed_.fill(0);
    // Only samples within reach of an error that changed may do better
    // than they did: elsewhere the frame before's levels stand.
    const GridFlags changed = start_levels(samples, kept, diffused, fresh);
    if (fresh)
        next_dirty_.fill(1);
    else
        mark_within_reach(changed);
    last_source_ = samples;
    have_last_ = true;
    compute_correlation();
    for (int pass = 0; pass < MAX_PASSES && search_pass(); ++pass) {
    }
}

void ErrorSearchDither::dither(ScreenSamples& samples, bool scene_cut) {
    const bool fresh = !have_last_ || scene_cut;
    // The same source as the frame before keeps the same levels: nothing
    // could do better than last time.
    if (fresh || samples != last_source_)
        search_levels(samples, fresh);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x)
            samples[at(y, x)] = static_cast<std::uint8_t>(grid_levels_[grid_at(y, x)] * STEP);
}
