// bench/dither's scores for one dithered clip against its source, both
// frames of 304 samples a row: the RMS error (grey values) after a 3x3 box
// blur of each, as an eye at a little distance sees them; the tone error,
// the mean grey of the result less the source's; and the shimmer, the share
// of samples that change from one frame to the next.
//   dither_score SOURCE ROWS RESULT ROWS  (raw grey frames, ROWS rows each;
//   the first 39 rows of each frame are scored)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int WIDTH = 304, SHOWN_ROWS = 39;

std::vector<unsigned char> read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double blurred(const unsigned char* frame, int x, int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Beyond an edge the edge's own sample stands in.
            const int nx = x + dx < 0 || x + dx >= WIDTH ? x : x + dx;
            const int ny = y + dy < 0 || y + dy >= SHOWN_ROWS ? y : y + dy;
            sum += frame[ny * WIDTH + nx];
        }
    return sum / 9.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dither_score SOURCE ROWS RESULT ROWS\n");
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
    double squared = 0, tone = 0, changed = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* s = source.data() + f * source_frame;
        const unsigned char* r = result.data() + f * result_frame;
        for (int y = 0; y < SHOWN_ROWS; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                const double e = blurred(r, x, y) - blurred(s, x, y);
                squared += e * e;
                tone += r[y * WIDTH + x] - s[y * WIDTH + x];
                if (f > 0 && r[y * WIDTH + x] != r[y * WIDTH + x - result_frame])
                    ++changed;
            }
    }
    const double samples = static_cast<double>(frames) * WIDTH * SHOWN_ROWS;
    const double pairs = static_cast<double>(frames > 1 ? frames - 1 : 1) * WIDTH * SHOWN_ROWS;
    std::printf("%.2f %+.2f %.3f\n", std::sqrt(squared / samples), tone / samples, changed / pairs);
}
