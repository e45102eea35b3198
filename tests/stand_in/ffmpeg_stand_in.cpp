// A stand-in for ffmpeg and ffprobe, built for the platform under test, so
// that framepack-video can be run where no ffmpeg is (Windows under Wine):
// as ffprobe it says the video has a picture and sound; as ffmpeg it writes
// STAND_IN_FRAMES frames of binary PGM (frame k all grey 85 * (k % 4)) or
// the sound (sample i of frame k is (k + i) % 256) to standard output,
// byte for byte.  It writes its arguments, one a line, to the file named
// by STAND_IN_LOG, and fails with one error line when the name it was
// given after -i holds "fail".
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

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string self = argv[0];
    if (self.find("ffprobe") != std::string::npos) {
        std::printf("codec_type=video\ncodec_type=audio\nduration=1.000000\n");
        return 0;
    }
    std::string input;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-i") == 0)
            input = argv[i + 1];
    if (const char* log = std::getenv("STAND_IN_LOG")) {
        if (std::FILE* f = std::fopen(log, "ab")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    if (input.find("fail") != std::string::npos) {
        std::fprintf(stderr, "stand-in: starting\nError: the stand-in was asked to fail\n");
        return 1;
    }
    const char* count_text = std::getenv("STAND_IN_FRAMES");
    const int frames = count_text != nullptr ? std::atoi(count_text) : 10;
    if (has(argc, argv, "u8")) {
        // Sound goes on until it is stopped, as apad makes it.
        std::vector<unsigned char> sound(SAMPLES_PER_FRAME);
        for (int k = 0;; ++k) {
            for (int i = 0; i < SAMPLES_PER_FRAME; ++i)
                sound[static_cast<std::size_t>(i)] = static_cast<unsigned char>((k + i) % 256);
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
