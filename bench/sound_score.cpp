// Scores an 8-bit sound (the frames' side data, unsigned, 128 silent)
// against the same programme in floating point at the same rate and on
// the same clock, for bench/sound.  The programme is the reference scaled
// by the gain that fits the 8-bit sound best (so a raised programme is
// judged as raised); what is left is the noise the 8-bit road added, its
// dither and rounding and any limiting.  Prints one line:
//   noise_db noise_a_db quiet_tenth_a_db clipped [snr_db h2_dbc h3_dbc]
// noise relative to the programme, unweighted and A-weighted, the same in
// the quietest tenth of 400 ms blocks that hold sound, the samples at 0 or
// 255; with --tone F, the tone's SNR and its 2nd and 3rd harmonics.
//   sound_score [--tone F] RATE SOUND.u8 REFERENCE.f32
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double BLOCK_SECONDS = 0.4;
constexpr double QUIET_SHARE = 0.1;
constexpr double SILENT_BLOCK_DB = -70;  // a block of the programme under this holds no sound

std::vector<double> read_u8(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        out.push_back((static_cast<double>(b) - 128) / 128);
    return out;
}

std::vector<double> read_f32(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<double> out;
    float value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        out.push_back(value);
    return out;
}

// A first-order section of the bilinear transform.
struct Section {
    double b0, b1, a1, x1 = 0, y1 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x, y1 = y;
        return y;
    }
};

// IEC 61672 A-weighting, its analog poles through the bilinear transform,
// 0 dB at 1 kHz.
std::vector<double> a_weighted(const std::vector<double>& x, double rate) {
    const double f[4] = {20.598997, 107.65265, 737.86223, 12194.217};
    const double k = 2 * rate;
    std::vector<Section> sections;
    const auto high = [&](double fc) {
        const double w = 2 * PI * fc;
        sections.push_back({k / (k + w), -k / (k + w), (w - k) / (k + w)});
    };
    const auto low = [&](double fc) {
        const double w = 2 * PI * fc;
        sections.push_back({w / (k + w), w / (k + w), (w - k) / (k + w)});
    };
    high(f[0]), high(f[0]), high(f[1]), high(f[2]), low(f[3]), low(f[3]);
    // The cascade's gain at 1 kHz, from its response to a long tone.
    std::vector<Section> probe = sections;
    double peak = 0;
    const int n = static_cast<int>(rate);
    for (int i = 0; i < 2 * n; ++i) {
        double y = std::sin(2 * PI * 1000 * i / rate);
        for (Section& s : probe)
            y = s.run(y);
        if (i >= n)
            peak = std::max(peak, std::fabs(y));
    }
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        double y = x[i];
        for (Section& s : sections)
            y = s.run(y);
        out[i] = y / peak;
    }
    return out;
}

double power(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

double db(double ratio) { return 10 * std::log10(std::max(ratio, 1e-30)); }

// The quietest tenth of the blocks that hold sound: their mean noise
// relative to their programme, in dB.
double quiet_tenth(const std::vector<double>& programme, const std::vector<double>& noise, double rate) {
    const auto block = static_cast<std::size_t>(BLOCK_SECONDS * rate);
    std::vector<std::pair<double, double>> blocks;  // programme, noise powers
    for (std::size_t at = 0; at + block <= programme.size(); at += block) {
        const double p = power(programme, at, at + block);
        if (db(p) > SILENT_BLOCK_DB)
            blocks.push_back({p, power(noise, at, at + block)});
    }
    if (blocks.empty())
        return 0;
    std::sort(blocks.begin(), blocks.end());
    const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(QUIET_SHARE * static_cast<double>(blocks.size())));
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += blocks[i].second / blocks[i].first;
    return db(sum / static_cast<double>(count));
}

// The power of `x` at frequency `f` (Goertzel), as a sine's mean square.
double tone_power(const std::vector<double>& x, std::size_t from, std::size_t to, double f, double rate) {
    const double w = 2 * PI * f / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        // A Hann window keeps the bins apart.
        const double hann = 0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i - from) / static_cast<double>(to - from));
        const double s = x[i] * hann + c * s1 - s2;
        s2 = s1, s1 = s;
    }
    const double n = static_cast<double>(to - from);
    const double magnitude2 = s1 * s1 + s2 * s2 - c * s1 * s2;
    // Amplitude A gives |X| = A n / 4 under a Hann window; a mean square of A^2 / 2.
    return magnitude2 * 16 / (n * n) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    double tone = 0;
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--tone") == 0) {
        tone = std::atof(argv[2]);
        arg = 3;
    }
    if (argc - arg != 3) {
        std::fprintf(stderr, "usage: sound_score [--tone F] RATE SOUND.u8 REFERENCE.f32\n");
        return 2;
    }
    const double rate = std::atof(argv[arg]);
    std::vector<double> y = read_u8(argv[arg + 1]);
    std::vector<double> r = read_f32(argv[arg + 2]);
    const std::size_t n = std::min(y.size(), r.size());
    y.resize(n), r.resize(n);
    // The gain that fits best.
    double yr = 0, rr = 0;
    for (std::size_t i = 0; i < n; ++i)
        yr += y[i] * r[i], rr += r[i] * r[i];
    const double gain = rr > 0 ? yr / rr : 0;
    std::vector<double> programme(n), noise(n);
    for (std::size_t i = 0; i < n; ++i) {
        programme[i] = gain * r[i];
        noise[i] = y[i] - programme[i];
    }
    const std::vector<double> programme_a = a_weighted(programme, rate), noise_a = a_weighted(noise, rate);
    std::size_t clipped = 0;
    for (double v : y)
        clipped += v <= -1 || v >= 127.0 / 128;
    const double noise_db = db(power(noise, 0, n) / power(programme, 0, n));
    std::printf("%.1f %.1f %.1f %zu", noise_db,
                db(power(noise_a, 0, n) / power(programme_a, 0, n)), quiet_tenth(programme_a, noise_a, rate), clipped);
    if (tone > 0) {
        // The steady middle of the tone.
        const std::size_t from = n / 4, to = 3 * n / 4;
        // Its SNR is the programme over the noise; the harmonics are the
        // 8-bit sound's own at twice and three times the tone.
        const double fundamental = tone_power(y, from, to, tone, rate);
        std::printf(" %.1f %.1f %.1f", -noise_db, db(tone_power(y, from, to, 2 * tone, rate) / fundamental),
                    db(tone_power(y, from, to, 3 * tone, rate) / fundamental));
    }
    std::printf("\n");
    return 0;
}
