// Show that a part of a video is the same part of the whole run: the
// records of --start S --duration D are records S x fps to (S+D) x fps - 1
// of the run from the start, picture byte for byte and sound in step, in
// every container and at every key-frame spacing (MPEG-TS seeks by bytes
// and lands past the key frame it needs); and that picture and sound share
// one zero whatever each codec's own start (AAC's and MP3's priming).
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(VideoSeek, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell"; }

#else

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int SOURCE_FPS = 30;  // and the run's --fps 25: frames of the run fall between the source's

struct Container {
    const char* extension;
    const char* codecs;  // the picture's; the sound is the container's own choice
};

class VideoSeek : public VideoFiles, public ::testing::WithParamInterface<Container> {};

Bytes records_of(const Bytes& frames, std::size_t first, std::size_t count) {
    return Bytes(frames.begin() + static_cast<std::ptrdiff_t>(first * RECORD_SIZE),
                 frames.begin() + static_cast<std::ptrdiff_t>((first + count) * RECORD_SIZE));
}

// The side data of the records, one stream of samples.
Bytes sound_of(const Bytes& frames) {
    Bytes sound;
    for (std::size_t k = 0; (k + 1) * RECORD_SIZE <= frames.size(); ++k) {
        const auto at = frames.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
        sound.insert(sound.end(), at, at + static_cast<std::ptrdiff_t>(SIDE_DATA_SIZE));
    }
    return sound;
}

// How many samples the part's sound is late against the whole run's from
// `first` (early if below 0), within a tolerance: the lag at which the two
// noises match best.  The runs are dithered apart by a step or two.
int sound_lag(const Bytes& part, const Bytes& whole, std::size_t first) {
    constexpr int MOST = 400;            // a codec's priming is up to 2112 samples at 48 kHz
    constexpr std::size_t FROM = 1000, COUNT = 4000;
    int best = MOST + 1;
    long best_error = -1;
    for (int lag = -MOST; lag <= MOST; ++lag) {
        long error = 0;
        for (std::size_t i = FROM; i < FROM + COUNT; ++i)
            error += std::abs(int{part[i]} - int{whole[static_cast<std::size_t>(static_cast<long>(first + i) - lag)]});
        if (best_error < 0 || error < best_error) {
            best_error = error;
            best = lag;
        }
    }
    return best;
}

TEST_P(VideoSeek, PartIsThatPartOfTheWholeRun) {
    SKIP_WITHOUT_FFMPEG();
    const Container& container = GetParam();
    const std::string source = dir / (std::string("clip.") + container.extension);
    const struct {
        int key_every;  // frames; more than the clip has: one key frame
        double start;
    } cases[] = {{1, 2.4}, {30, 2.4}, {30, 4.84}, {250, 2.4}, {250, 8.6}, {100000, 6.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(container.extension) + ", a key frame every " + std::to_string(c.key_every) +
                     " frames, from " + std::to_string(c.start) + " s");
        const std::string g = std::to_string(c.key_every);
        make_lavfi_clip(source, "testsrc2=size=96x54:rate=" + std::to_string(SOURCE_FPS) + ":duration=10",
                        "anoisesrc=color=pink:amplitude=0.5:seed=7:sample_rate=44100:duration=10",
                        std::string(container.codecs) + " -g " + g + " -keyint_min " + g);
        RunResult whole = run_video({"--dither", "ordered", "--jobs", "1", source, frames});
        ASSERT_EQ(whole.status, 0) << whole.err;
        const Bytes all = read_file(frames);
        const std::string part_frames = dir / "part.frames";
        RunResult part = run_video({"--dither", "ordered", "--jobs", "1", "--start", std::to_string(c.start),
                                    "--duration", "1.2", source, part_frames});
        ASSERT_EQ(part.status, 0) << part.err;
        const Bytes got = read_file(part_frames);
        const auto first = static_cast<std::size_t>(c.start * 25 + 0.5);
        ASSERT_EQ(got.size(), 30 * RECORD_SIZE);
        ASSERT_GE(all.size(), (first + 30) * RECORD_SIZE);
        const Bytes want = records_of(all, first, 30);
        for (std::size_t k = 0; k < 30; ++k) {
            const auto picture = [&](const Bytes& f) {
                return Bytes(f.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE),
                             f.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE + PICTURE_USED_SIZE));
            };
            ASSERT_EQ(picture(got), picture(want)) << "record " << k << " of the part";
        }
        // In step within a millisecond, the tick of Matroska's timestamps,
        // which a seek lands on: 12 samples.
        EXPECT_LE(std::abs(sound_lag(sound_of(got), sound_of(all), first * SIDE_DATA_SIZE)), 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSeek,
                         ::testing::Values(Container{"mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
                                           Container{"mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
                                           Container{"ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
                                           Container{"webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8"},
                                           Container{"avi", "-c:v mpeg4"}, Container{"nut", "-c:v mpeg4"}),
                         [](const ::testing::TestParamInfo<Container>& info) { return info.param.extension; });

// A white frame and a 1 kHz beep, both from 2.000 s of the source: the
// beep starts in the record of the frame, at its first sample.
struct Codec {
    const char* name;
    const char* file;
    const char* codecs;
};

class VideoStep : public VideoFiles, public ::testing::WithParamInterface<Codec> {};

TEST_P(VideoStep, FlashAndBeepFallTogether) {
    SKIP_WITHOUT_FFMPEG();
    const Codec& codec = GetParam();
    const std::string source = dir / codec.file;
    make_lavfi_clip(source,
                    "color=black:size=160x90:rate=25:duration=4,"
                    "drawbox=color=white:t=fill:enable='between(t,2,2.199)'",
                    "aevalsrc='if(between(t,2,2.2),0.8*sin(2*PI*1000*t),0)':s=48000:d=4", codec.codecs);
    RunResult run = run_video({"--dither", "ordered", source, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    std::size_t flash = 0;
    while ((flash + 1) * RECORD_SIZE <= written.size() && level_of(written, flash, 20, 150) == 0)
        ++flash;
    ASSERT_EQ(flash, 50u);
    std::size_t beep = 0;
    for (;; ++beep) {
        ASSERT_LT(beep, written.size() / RECORD_SIZE * SIDE_DATA_SIZE) << "no beep";
        const std::size_t at = beep / SIDE_DATA_SIZE * RECORD_SIZE + SIDE_DATA_OFFSET + beep % SIDE_DATA_SIZE;
        if (std::abs(int{written[at]} - 128) > 20)
            break;
    }
    // Within a millisecond, the step of Matroska's timestamps (AAC's
    // priming is 21.33 ms, written as 21): 12 samples.
    EXPECT_NEAR(static_cast<double>(beep), static_cast<double>(flash * SIDE_DATA_SIZE), 12.0);
}

// (Opus is left out: ffmpeg's own Matroska and WebM files put its picture
// 7 ms after its sound, and the run keeps to the file's clock.)
INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoStep,
    ::testing::Values(Codec{"aac_mp4", "c.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
                      Codec{"aac_mkv", "c.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
                      Codec{"aac_ts", "c.ts", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
                      Codec{"mp3_mkv", "c.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libmp3lame"},
                      Codec{"mp3_mp4", "c.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libmp3lame"},
                      Codec{"vorbis_ogg", "c.ogg", "-c:v libtheora -c:a libvorbis"},
                      Codec{"flac_mkv", "c.mkv", "-c:v ffv1 -c:a flac"},
                      Codec{"pcm_mkv", "c.mkv", "-c:v ffv1 -c:a pcm_s16le"}),
    [](const ::testing::TestParamInfo<Codec>& info) { return info.param.name; });

}  // namespace

#endif
