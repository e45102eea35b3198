// bench/dither's scores for one dithered clip against its source, both
// frames of 304 samples a row, on measures that no dither here minimises
// alone, so that none wins by its own yardstick:
//   box     RMS error (grey values) after a 3x3 box blur of each
//   g0.5 .. g2.0  RMS error after a Gaussian blur of that deviation in
//           samples (close to far viewing)
//   ssim    mean structural similarity (11-tap window, deviation 1.5) of
//           the two blurred by a Gaussian of 1.0
//   tone8   mean difference of 8x8 blocks' means after a Gaussian of 2.0
//   flicker the share of samples whose grey changes from one frame to the
//           next where the source changed by less than 2 greys
//   hf      the share of the error's power (along rows) above 0.25 cycles
//           a sample: a period under 4 samples, the finest grain
//   shimmer the share of samples that change from one frame to the next
//   mean    the mean grey of the result less the source's
//   dither_score SOURCE ROWS RESULT ROWS  (raw grey frames, ROWS rows each;
//   the first 39 rows of each frame are scored)
//   dither_score --header                 (the columns' names)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int WIDTH = 304, SHOWN_ROWS = 39;
constexpr double PI = 3.14159265358979323846;
constexpr double SIGMAS[] = {0.5, 0.7, 1.0, 1.5, 2.0};
constexpr double SSIM_PRE_BLUR = 1.0, SSIM_WINDOW = 1.5;
constexpr double TONE_BLUR = 2.0;
constexpr int TONE_BLOCK = 8;
constexpr double FLICKER_STILL = 2;  // greys: a source this still should not flicker
constexpr double FINE_CYCLES = 0.25;
constexpr double SSIM_C1 = (0.01 * 255) * (0.01 * 255), SSIM_C2 = (0.03 * 255) * (0.03 * 255);

using Picture = std::vector<double>;  // SHOWN_ROWS rows of WIDTH

std::vector<unsigned char> read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Picture picture_of(const unsigned char* frame) { return Picture(frame, frame + WIDTH * SHOWN_ROWS); }

int clamped(int v, int n) { return std::min(std::max(v, 0), n - 1); }  // the edge's own sample beyond it

// A separable Gaussian blur of deviation `sigma` (3 deviations each way).
Picture gaussian(const Picture& in, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& k : kernel)
        k /= total;
    Picture across(in.size()), out(in.size());
    for (int y = 0; y < SHOWN_ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[i + radius] * in[y * WIDTH + clamped(x + i, WIDTH)];
            across[y * WIDTH + x] = sum;
        }
    for (int y = 0; y < SHOWN_ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[i + radius] * across[clamped(y + i, SHOWN_ROWS) * WIDTH + x];
            out[y * WIDTH + x] = sum;
        }
    return out;
}

Picture box3(const Picture& in) {
    Picture out(in.size());
    for (int y = 0; y < SHOWN_ROWS; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += in[clamped(y + dy, SHOWN_ROWS) * WIDTH + clamped(x + dx, WIDTH)];
            out[y * WIDTH + x] = sum / 9;
        }
    return out;
}

double squared_error(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

Picture product(const Picture& a, const Picture& b) {
    Picture out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] * b[i];
    return out;
}

// The sum of SSIM over the samples, with a Gaussian window.
double ssim_sum(const Picture& result, const Picture& source) {
    const Picture r = gaussian(result, SSIM_PRE_BLUR), s = gaussian(source, SSIM_PRE_BLUR);
    const Picture mr = gaussian(r, SSIM_WINDOW), ms = gaussian(s, SSIM_WINDOW);
    const Picture rr = gaussian(product(r, r), SSIM_WINDOW), ss = gaussian(product(s, s), SSIM_WINDOW),
                  rs = gaussian(product(r, s), SSIM_WINDOW);
    double sum = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double vr = rr[i] - mr[i] * mr[i], vs = ss[i] - ms[i] * ms[i], c = rs[i] - mr[i] * ms[i];
        sum += (2 * mr[i] * ms[i] + SSIM_C1) * (2 * c + SSIM_C2) /
               ((mr[i] * mr[i] + ms[i] * ms[i] + SSIM_C1) * (vr + vs + SSIM_C2));
    }
    return sum;
}

// The sum over 8x8 blocks (the last ones partial) of their means' difference, and their count.
void tone_blocks(const Picture& result, const Picture& source, double& sum, double& blocks) {
    const Picture r = gaussian(result, TONE_BLUR), s = gaussian(source, TONE_BLUR);
    for (int by = 0; by < SHOWN_ROWS; by += TONE_BLOCK)
        for (int bx = 0; bx < WIDTH; bx += TONE_BLOCK) {
            double difference = 0;
            int n = 0;
            for (int y = by; y < std::min(by + TONE_BLOCK, SHOWN_ROWS); ++y)
                for (int x = bx; x < std::min(bx + TONE_BLOCK, WIDTH); ++x, ++n)
                    difference += r[y * WIDTH + x] - s[y * WIDTH + x];
            sum += std::fabs(difference / n);
            ++blocks;
        }
}

// The error's power along the rows: all of it, and above FINE_CYCLES.
void error_power(const Picture& result, const Picture& source, double& all, double& fine) {
    std::vector<double> e(WIDTH);
    for (int y = 0; y < SHOWN_ROWS; ++y) {
        double mean = 0;
        for (int x = 0; x < WIDTH; ++x)
            mean += e[x] = result[y * WIDTH + x] - source[y * WIDTH + x];
        mean /= WIDTH;
        for (int k = 1; k <= WIDTH / 2; ++k) {
            double re = 0, im = 0;
            for (int x = 0; x < WIDTH; ++x) {
                const double angle = 2 * PI * k * x / WIDTH;
                re += (e[x] - mean) * std::cos(angle);
                im -= (e[x] - mean) * std::sin(angle);
            }
            const double power = re * re + im * im;
            all += power;
            if (static_cast<double>(k) / WIDTH > FINE_CYCLES)
                fine += power;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--header") == 0) {
        std::printf("box g0.5 g0.7 g1.0 g1.5 g2.0 ssim tone8 flicker hf shimmer mean\n");
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: dither_score SOURCE ROWS RESULT ROWS\n       dither_score --header\n");
        return 2;
    }
    const std::vector<unsigned char> source = read_all(argv[1]), result = read_all(argv[3]);
    const std::size_t source_frame = static_cast<std::size_t>(WIDTH * std::atoi(argv[2]));
    const std::size_t result_frame = static_cast<std::size_t>(WIDTH * std::atoi(argv[4]));
    const std::size_t frames = std::min(source.size() / source_frame, result.size() / result_frame);
    if (frames == 0) {
        std::fprintf(stderr, "dither_score: no frames\n");
        return 1;
    }
    double box = 0, gauss[std::size(SIGMAS)] = {}, ssim = 0, tone = 0, blocks = 0, all_power = 0, fine_power = 0;
    double mean = 0, changed = 0, still = 0, flickered = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* s = source.data() + f * source_frame;
        const unsigned char* r = result.data() + f * result_frame;
        const Picture sp = picture_of(s), rp = picture_of(r);
        box += squared_error(box3(rp), box3(sp));
        for (std::size_t i = 0; i < std::size(SIGMAS); ++i)
            gauss[i] += squared_error(gaussian(rp, SIGMAS[i]), gaussian(sp, SIGMAS[i]));
        ssim += ssim_sum(rp, sp);
        tone_blocks(rp, sp, tone, blocks);
        error_power(rp, sp, all_power, fine_power);
        for (int i = 0; i < WIDTH * SHOWN_ROWS; ++i) {
            mean += r[i] - s[i];
            if (f == 0)
                continue;
            const bool moved = r[i] != r[i - static_cast<long>(result_frame)];
            changed += moved;
            if (std::abs(s[i] - s[i - static_cast<long>(source_frame)]) < FLICKER_STILL) {
                ++still;
                flickered += moved;
            }
        }
    }
    const double samples = static_cast<double>(frames) * WIDTH * SHOWN_ROWS;
    const double pairs = static_cast<double>(frames > 1 ? frames - 1 : 1) * WIDTH * SHOWN_ROWS;
    std::printf("%.2f", std::sqrt(box / samples));
    for (double g : gauss)
        std::printf(" %.2f", std::sqrt(g / samples));
    std::printf(" %.3f %.2f %.4f %.3f %.3f %+.2f\n", ssim / samples, tone / blocks, still > 0 ? flickered / still : 0,
                all_power > 0 ? fine_power / all_power : 0, changed / pairs, mean / samples);
}
