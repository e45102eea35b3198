// A stand-in for ffmpeg and ffprobe, built for the platform under test, so
// that framepack-video can be run where no ffmpeg is (Windows under Wine):
// as ffprobe it says the video has a picture and sound; as ffmpeg it writes
// STAND_IN_FRAMES frames of binary PGM (frame k all grey 85 * (k % 4)) or
// the sound (sample i of frame k is (k + i) % 256) to standard output,
// byte for byte.  It writes its arguments, one a line, to the file named
// by STAND_IN_LOG, and fails with one error line when the name it was
// given after -i holds "fail".  As the preview's ffmpeg (its first input
// rawvideo) it copies the pictures from standard input to the file named
// by STAND_IN_PICTURE and the sound, the file of its second input, to
// STAND_IN_SOUND, and writes a few bytes into the video it was asked for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int WIDTH = 304, HEIGHT = 40, SAMPLES_PER_FRAME = 481;

bool has(int argc, char** argv, const char* word) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0)
            return true;
    return false;
}

std::string read_all(std::FILE* in) {
    std::string all;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        all.append(buffer, got);
    return all;
}

void put_all(const char* name, const std::string& bytes) {
    if (name == nullptr)
        return;
    if (std::FILE* out = std::fopen(name, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string self = argv[0];
    if (self.find("ffprobe") != std::string::npos) {
        std::printf("codec_type=video\ncodec_type=audio\nduration=1.000000\n[FORMAT]\nformat_name=matroska,webm\n");
        return 0;
    }
    std::vector<std::string> inputs;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-i") == 0)
            inputs.push_back(argv[i + 1]);
    const std::string input = inputs.empty() ? "" : inputs.back();
    if (const char* log = std::getenv("STAND_IN_LOG")) {
        if (std::FILE* f = std::fopen(log, "ab")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    if (input.find("fail") != std::string::npos) {
        std::fprintf(stderr, "ffmpeg version of the stand-in\nError: the stand-in was asked to fail\n");
        return 1;
    }
    if (has(argc, argv, "rawvideo")) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        const std::string pictures = read_all(stdin);
        put_all(std::getenv("STAND_IN_PICTURE"), pictures);
        if (inputs.size() > 1 && inputs[1].rfind("file:", 0) == 0) {
            std::FILE* sound = std::fopen(inputs[1].c_str() + 5, "rb");
            put_all(std::getenv("STAND_IN_SOUND"), sound != nullptr ? read_all(sound) : "no sound file");
            if (sound != nullptr)
                std::fclose(sound);
        }
        const std::string output = argv[argc - 1];
        put_all(output.rfind("file:", 0) == 0 ? output.c_str() + 5 : output.c_str(), "stand-in video\n");
        return 0;
    }
    const char* count_text = std::getenv("STAND_IN_FRAMES");
    const int frames = count_text != nullptr ? std::atoi(count_text) : 10;
    if (has(argc, argv, "s16le")) {
        // Sound goes on until it is stopped, as apad makes it: sample i of
        // frame k is the 8-bit (k + i) % 256 as 16 bits.
        std::vector<unsigned char> sound(2 * SAMPLES_PER_FRAME);
        for (int k = 0;; ++k) {
            for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
                const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(((k + i) % 256 - 128) * 256));
                sound[2 * static_cast<std::size_t>(i)] = static_cast<unsigned char>(sample & 0xFF);
                sound[2 * static_cast<std::size_t>(i) + 1] = static_cast<unsigned char>(sample >> 8);
            }
            if (std::fwrite(sound.data(), 1, sound.size(), stdout) != sound.size())
                return 0;
        }
    }
    std::vector<unsigned char> picture(WIDTH * HEIGHT);
    for (int k = 0; k < frames; ++k) {
        std::printf("P5\n%d %d\n255\n", WIDTH, HEIGHT);
        std::memset(picture.data(), 85 * (k % 4), picture.size());
        std::fwrite(picture.data(), 1, picture.size(), stdout);
    }
    return 0;
}
