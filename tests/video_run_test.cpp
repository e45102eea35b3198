// Show that framepack-video keeps every guarantee framepack keeps: a frame
// file that is the video, by any name, is refused with the video intact;
// names of every kind reach ffmpeg as files; numbers are read as framepack
// reads them; ffmpeg's failures (missing, at the start, half-way, killed)
// are one line; an interrupt leaves whole records and no child; a status
// line shows on a terminal only; the dither gives the four greys; a part of
// the video keeps its sound in step; and TV range is full range.  Segments
// are shown in video_segments_test.cpp, pipes in video_pipe_test.cpp.
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "picture/level_tables.h"
#include "platform/files.h"

#ifdef _WIN32

TEST(VideoRun, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg, links and POSIX signals (see WindowsVideo)"; }

#else

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

namespace fs = std::filesystem;

namespace {


class VideoRun : public VideoFiles {};

TEST_F(VideoRun, FrameFileThatIsTheVideoIsRefusedByAnyName) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=1", "sine=d=1", "-c:v ffv1 -c:a flac");
    const Bytes video = read_file(clip);
    fs::create_directory(dir / "sub");
    fs::create_symlink(clip, dir / "link.frames");
    fs::create_hard_link(clip, dir / "hard.frames");
    for (const std::string& name : {clip, std::string("./clip.mkv"), std::string("sub/../clip.mkv"),
                                    std::string("link.frames"), std::string("hard.frames")})
        for (const char* sound : {"--audio", "--no-sound"}) {
            SCOPED_TRACE(name + " " + sound);
            RunResult run = run_video({sound, "clip.mkv", name}, in_folder(dir.path()));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "framepack-video: " + name + ": is the video; choose another name for the frame file\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(read_file(clip), video);
        }
    // And the side data, as for framepack.
    write_file(dir / "side.dat", side_data(SIDE_DATA_SIZE));
    RunResult run = run_video({"--side", "side.dat", "clip.mkv", "side.dat"}, in_folder(dir.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: side.dat: is also the side-data file\n");
}

TEST_F(VideoRun, NamesOfEveryKindAreFiles) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=0.4", "", "-c:v ffv1");
    const struct {
        const char* name;
        const char* shown;  // in the note about the missing sound
    } names[] = {{"take:1.mkv", "take:1.mkv"}, {"2024-05-01T12:30:00.mkv", "2024-05-01T12:30:00.mkv"},
                 {"./-", "./-"}, {"a b.mkv", "a b.mkv"}, {"it's \"quoted\".mkv", "it's \"quoted\".mkv"},
                 {"line\nfeed.mkv", "line\\nfeed.mkv"}, {"esc\033[31m.mkv", "esc\\033[31m.mkv"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        fs::copy_file(clip, dir / n.name, fs::copy_options::overwrite_existing);
        fs::remove(frames);
        RunResult run = run_video({"--", n.name, frames}, in_folder(dir.path()));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "framepack-video: " + std::string(n.shown) + ": has no sound; the side data is silence\n");
        EXPECT_EQ(read_file(frames).size(), 10 * RECORD_SIZE);
    }
}

TEST_F(VideoRun, NumbersAreReadAsFramepackReadsThem) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=2", "sine=d=2,volume=4", "-c:v ffv1 -c:a flac");  // loud enough: no note
    const struct {
        std::vector<std::string> options;
        int status;
        std::size_t records;
        std::string err;  // "" for none; "usage" for a usage error
    } cases[] = {
        {{"--last", "010"}, 0, 11, ""},
        {{"--last", "08"}, 0, 9, ""},
        {{"--last", "08", "--no-sound"}, 0, 9, ""},
        {{"--last", "-1"}, 0, 0, ""},
        // The video ends first: its records are kept, and the run fails.
        {{"--last", "9223372036854775807"}, 1, 50,
         "framepack-video: " + clip + ": too short: ends after frames 0 to 49 of 0 to 2147483647\n"},
        {{"--fps", "025"}, 0, 50, ""},
        {{"--fps", "0.4", "--no-sound"}, 0, 1, ""},
        {{"--fps", "0.4"}, 2, 0, "usage"},
        {{"--fps", "0"}, 2, 0, "usage"},
        {{"--fps", "1001"}, 2, 0, "usage"},
        {{"--fps", "1e1"}, 0, 20, ""},
        {{"--fps", "1000", "--no-sound", "--last", "2"}, 0, 3, ""},
        {{"--fps", "1000.5"}, 2, 0, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        fs::remove(frames);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {clip, frames});
        RunResult run = run_video(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.err == "usage") {
            EXPECT_NE(run.err.find("usage: framepack-video"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(file_exists(frames) ? read_file(frames).size() : 0, c.records * RECORD_SIZE);
    }
}

// Stand-ins for ffmpeg and ffprobe, first on the PATH: ffprobe says the
// video has a picture; ffmpeg writes `good` PGM frames of black, then does
// as `ending` says.
std::string stand_in_tools(const TempDir& dir, int good, const std::string& ending) {
    return write_stand_ins(dir, "echo codec_type=video\necho duration=1.000000", black_pgm_frames(good) + "\n" + ending);
}

TEST_F(VideoRun, FfmpegFailuresAreOneLine) {
    write_file(clip, Bytes(100, 1));  // the stand-ins never read it
    const struct {
        const char* what;
        int good;
        std::string ending;
        std::string err;
    } cases[] = {
        {"failing at the start", 0, "echo 'Error opening input' >&2; exit 1", "ffmpeg: Error opening input"},
        {"failing half-way", 3, "echo 'frame 3: decoding error' >&2; echo 'Conversion failed!' >&2; exit 69",
         "ffmpeg: frame 3: decoding error"},
        {"a filter's failure and its follow-ons", 0,
         "echo \"[AVFilterGraph @ 0x5651195537c0] No such filter: 'nosuch'\" >&2; echo 'Error reinitializing filters!' >&2; "
         "echo 'Failed to inject frame into filter network: Invalid argument' >&2; "
         "echo 'Error while processing the decoded data for stream #0:0' >&2; exit 1",
         "ffmpeg: No such filter: 'nosuch'"},
        {"follow-ons only", 0, "echo 'Error reinitializing filters!' >&2; echo 'Conversion failed!' >&2; exit 1",
         "ffmpeg: Conversion failed!"},
        {"killed half-way", 2, "printf 'P5\\n304 40\\n255\\n'; head -c 100 /dev/zero; kill -9 $$",
         "ffmpeg: too short: ends after 100 of 12160 bytes, in frame 2"},
        {"killed silently", 2, "kill -9 $$", "ffmpeg: killed by signal 9"},
        {"silent failure", 1, "exit 3", "ffmpeg: failed with status 3"},
        {"a chatty failure", 0, "echo 'the cause' >&2; i=0; while [ $i -lt 2000 ]; do echo \"Error while filtering: $i\" >&2; i=$((i+1)); done; exit 1",
         "ffmpeg: the cause"},
        {"control bytes in its line", 0, "printf 'bad\\tline\\033[2J\\b\\n' >&2; exit 1", "ffmpeg: bad\\tline\\033[2J\\010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tools;
        const std::string bin = stand_in_tools(tools, c.good, c.ending);
        // The last good frame file stays as it was, whatever failed.
        const Bytes old(3 * RECORD_SIZE, 0x3C);
        write_file(frames, old);
        RunResult run = run_shell("PATH=\"$1:$PATH\" exec \"$2\" --no-sound \"$3\" \"$4\"",
                                  {bin, FRAMEPACK_VIDEO_PATH, clip, frames});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack-video: " + clip + ": " + c.err + "\n");
        EXPECT_EQ(read_file(frames), old);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

// A file cut short (a download that stopped) is no whole video: its
// records are kept, the run says where it ended and what the file states,
// and exits 1.  A whole file of the same kind is not taken for one.
TEST_F(VideoRun, CutVideoIsSaidAndKeepsItsRecords) {
    SKIP_WITHOUT_FFMPEG();
    const struct {
        const char* what;
        const char* name;
        const char* codecs;
    } cases[] = {
        {"an MP4 with its index first", "clip.mp4", "-c:v libx264 -preset ultrafast -c:a aac -movflags +faststart"},
        {"a Matroska file", "clip.mkv", "-c:v libx264 -preset ultrafast -c:a aac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = dir / c.name, cut = dir / (std::string("cut-") + c.name);
        make_lavfi_clip(whole, "testsrc2=s=320x180:r=25:d=8", "sine=d=8,volume=4", c.codecs);
        RunResult run = run_video({"--dither", "ordered", whole, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(frames).size(), 200 * RECORD_SIZE);
        Bytes bytes = read_file(whole);
        bytes.resize(bytes.size() * 4 / 10);
        write_file(cut, bytes);
        run = run_video({"--dither", "ordered", cut, frames});
        EXPECT_EQ(run.status, 1);
        std::smatch said;
        ASSERT_TRUE(std::regex_match(run.err, said,
                                     std::regex("framepack-video: " + cut +
                                                ": ends at 0:0([0-9]\\.[0-9]{2}) of 0:08\\.0[0-9]: the file may be cut\n")))
            << run.err;
        const std::size_t records = read_file(frames).size() / RECORD_SIZE;
        EXPECT_GT(records, 10u);
        EXPECT_LT(records, 180u);
        EXPECT_NEAR(std::stod(said[1]) * 25, static_cast<double>(records), 1.0) << "where it ended";
    }
}

// A video damaged inside, which ffmpeg decodes to its end all the same:
// every frame, exit 0, and a note of how many errors ffmpeg met and the
// first of them.
TEST_F(VideoRun, DamagedVideoThatGoesOnGivesANote) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x180:r=25:d=8", "", "-c:v libx264 -preset ultrafast -g 25");
    damage_clip(clip);
    RunResult run = run_video({"--no-sound", "--dither", "ordered", "--jobs", "1", clip, frames});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(frames).size(), 200 * RECORD_SIZE);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(decoding_errors_note(clip))))
        << run.err;
}

// Digital silence in the source stays 128 in every sample, with sound on
// both sides dithered as ever.
TEST_F(VideoRun, DigitalSilenceStaysSilent) {
    SKIP_WITHOUT_FFMPEG();
    // A quiet tone (a few 8-bit steps), silent from 1 s to 2 s.
    make_lavfi_clip(clip, "color=c=gray:s=160x90:r=25:d=3",
                    "sine=f=440:sample_rate=48000:d=3,volume=0.3,volume=0:enable='between(t,1,2)'",
                    "-c:v ffv1 -c:a pcm_s16le");
    RunResult run = run_video({"--dither", "ordered", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 75 * RECORD_SIZE);
    const auto side_of = [&](std::size_t k) {
        const auto at = written.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
        return Bytes(at, at + static_cast<std::ptrdiff_t>(SIDE_DATA_SIZE));
    };
    for (std::size_t k = 27; k < 48; ++k) {  // 1.08 s to 1.92 s: clear of the edges' few milliseconds
        SCOPED_TRACE(k);
        EXPECT_EQ(side_of(k), Bytes(SIDE_DATA_SIZE, 128)) << "hiss in the silence";
    }
    for (std::size_t k : {5u, 15u, 55u, 65u}) {
        SCOPED_TRACE(k);
        const Bytes side = side_of(k);
        EXPECT_GE(*std::max_element(side.begin(), side.end()) - *std::min_element(side.begin(), side.end()), 4)
            << "no tone";
        EXPECT_GT(peak_loudness(written, k), 1);
    }
}

TEST_F(VideoRun, InterruptStopsTheChildrenAndKeepsWholeRecords) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=640x360:r=30:d=40", "sine=d=40,volume=4", "-c:v libx264 -preset ultrafast -c:a aac");
    const ProcessMark mark;
    // One process, and segments in parallel (three of them at once).
    const struct {
        int signal_number;
        const char* jobs;
    } cases[] = {{SIGINT, "1"}, {SIGTERM, "1"}, {SIGTERM, "3"}};
    for (const auto& [signal_number, jobs] : cases) {
        SCOPED_TRACE(std::to_string(signal_number) + " with " + jobs + " jobs");
        fs::remove(frames);
        RunningProgram run = start_program(FRAMEPACK_VIDEO_PATH, {"--jobs", jobs, clip, frames});
        // Records are being made: the frame loop, and its decoders, run.
        EXPECT_TRUE(wait_for_output(run, "\nFrame: 1\n"));
        kill(run.pid, signal_number);
        RunResult result = finish_program(run, 30);
        EXPECT_EQ(result.status, 128 + signal_number) << "the signal came too late to test";
        const Bytes written = file_exists(frames) ? read_file(frames) : Bytes();
        ASSERT_EQ(written.size() % RECORD_SIZE, 0u);
        const std::size_t held = written.size() / RECORD_SIZE;
        EXPECT_EQ(result.err, "framepack-video: " + frames + ": interrupted: " +
                                  (held == 0 ? std::string("no frame made; the file is as it was")
                                             : "holds frames 0 to " + std::to_string(held - 1)) + "\n");
        EXPECT_EQ(temporary_files(dir.path()), 0u);
        // No ffmpeg of this run is left.
        EXPECT_EQ(mark.living(), std::vector<std::string>{}) << "an ffmpeg is still running";
    }
}

TEST_F(VideoRun, StatusLineShowsOnATerminalOnly) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=1", "sine=d=1,volume=4", "-c:v ffv1 -c:a flac");
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    RunResult shown = run_video({clip, frames}, on_terminal);
    ASSERT_EQ(shown.status, 0) << shown.terminal;
    EXPECT_NE(shown.terminal.find("\rframe "), std::string::npos) << shown.terminal;
    EXPECT_NE(shown.terminal.find(" of about 25 (0:"), std::string::npos) << shown.terminal;
    // The summary, whole, however long the folder's name: where it is wider
    // than the terminal it goes on after a comma on a line of its own.
    std::string summary = shown.terminal.substr(shown.terminal.rfind('\r') + 1);
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    EXPECT_EQ(summary.substr(0, summary.find_last_not_of(' ') + 1), frames + ": 25 frames, 0:01 at 25 fps, 0.1 MB")
        << shown.terminal;
    EXPECT_EQ(shown.out, progress_text(24));  // standard output is a file: the progress text as ever

    RunResult piped = run_video({clip, frames});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, progress_text(24));
    RunResult quiet = run_video({"--quiet", clip, frames}, on_terminal);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.terminal, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(VideoRun, DitherGivesEachSampleTheLevelOfItsGrey) {
    SKIP_WITHOUT_FFMPEG();
    // Flat grey 128: the device's own thresholds give the left half's
    // columns 2, 1, 2, 1 and the right half's 2, 2, ...; dithered to 85 and
    // 170, every column of both halves mixes levels 1 and 2 alike.
    make_lavfi_clip(clip, "color=c=0x808080:s=320x240:r=25:d=0.2", "", "-c:v ffv1 -pix_fmt yuv444p");
    std::map<std::string, Bytes> made;
    for (const char* dither : {"none", "ordered", "diffusion"}) {
        SCOPED_TRACE(dither);
        RunResult run = run_video({"--dither", dither, "--no-sound", clip, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        made[dither] = read_file(frames);
    }
    const Bytes& none = made["none"];
    EXPECT_EQ(level_of(none, 0, 20, 0), 2u);
    EXPECT_EQ(level_of(none, 0, 20, 1), 1u);
    EXPECT_EQ(level_of(none, 0, 20, ROW_SAMPLES / 2 + 1), 2u);
    for (const char* dither : {"ordered", "diffusion"}) {
        SCOPED_TRACE(dither);
        const Bytes& file = made[dither];
        EXPECT_NE(file, none);
        int twos[2] = {0, 0};
        for (std::size_t y = 0; y < PACKED_ROWS; ++y)
            for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
                const unsigned level = level_of(file, 0, y, x);
                ASSERT_TRUE(level == 1 || level == 2) << y << " " << x;
                twos[x < ROW_SAMPLES / 2] += level == 2;
            }
        const int half = PACKED_ROWS * ROW_SAMPLES / 2;
        EXPECT_NEAR(twos[0], twos[1], half / 10);
        EXPECT_NEAR(twos[0], half / 2, half / 5);
    }
}

TEST_F(VideoRun, PartOfTheVideoKeepsItsSoundInStep) {
    SKIP_WITHOUT_FFMPEG();
    // White frame 50 and its tone (2.00 s to 2.04 s); from 1 s on, for 2 s.
    make_lavfi_clip(clip, "color=c=black:s=320x240:r=25:d=4,drawbox=c=white:t=fill:enable='eq(n,50)'",
              "sine=f=1000:sample_rate=48000:d=4,volume=0:enable='not(between(t,2,2.04))'", "-c:v ffv1 -c:a pcm_s16le");
    RunResult run = run_video({"--start", "1", "--duration", "2", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    ASSERT_EQ(written.size(), 50 * RECORD_SIZE);
    for (std::size_t k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(level_of(written, k, 20, 150), k == 25 ? 3u : 0u);
        if (k == 25) {
            EXPECT_GT(peak_loudness(written, k), 5);
        } else if (k < 24 || k > 26) {
            EXPECT_LT(peak_loudness(written, k), 2);
        }
    }
}

TEST_F(VideoRun, AtFilterAndGainDoWhatTheySay) {
    SKIP_WITHOUT_FFMPEG();
    // 16:9, white in its top tenth, black below; a quiet tone (-48 dBFS).
    make_lavfi_clip(clip, "color=c=black:s=640x360:r=25:d=0.4,drawbox=c=white:t=fill:x=0:y=0:w=640:h=36",
              "sine=f=440:sample_rate=48000:d=0.4,volume=-30dB", "-c:v ffv1 -c:a pcm_s16le");
    const struct {
        std::vector<std::string> options;
        unsigned top_level;   // of the first row, in the middle
        bool loud;            // the tone reaches a quarter of full scale
    } cases[] = {
        {{}, 0, false},                                   // crop keeps the middle: no white
        {{"--at", "top"}, 3, false},                      // the top rows
        {{"--at", "0%"}, 3, false},
        {{"--at", "bottom"}, 0, false},
        {{"--filter", "negate"}, 3, false},               // the user's filter before the scaling
        {{"--gain", "40"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dither", "none", clip, frames});
        RunResult run = run_video(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes written = read_file(frames);
        ASSERT_EQ(written.size(), 10 * RECORD_SIZE);
        EXPECT_EQ(level_of(written, 5, 0, ROW_SAMPLES / 2), c.top_level);
        EXPECT_EQ(peak_loudness(written, 5) > 32, c.loud) << peak_loudness(written, 5);
        EXPECT_GT(peak_loudness(written, 5), 0) << "the tone is dithered, not cut to silence";
    }
}

TEST_F(VideoRun, TvRangeAndFullRangeGiveTheSameLevels) {
    SKIP_WITHOUT_FFMPEG();
    // The same ramp from black to white, stored in the two ranges.
    // (16 to 235 in TV range, the usual H.264; 0 to 255 in full range.)
    const std::string ramp = "nullsrc=s=304x39:r=25:d=0.2,format=gray,geq=lum='X*255/303'";
    const std::string tv = dir / "tv.mkv", full = dir / "full.mkv";
    make_lavfi_clip(tv, ramp, "", "-vf scale=out_range=tv,format=yuv420p -color_range tv -c:v ffv1");
    make_lavfi_clip(full, ramp, "", "-vf format=yuvj420p -c:v ffv1");
    Bytes levels[2];
    const std::string* clips[2] = {&tv, &full};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(*clips[i]);
        RunResult run = run_video({"--dither", "none", "--fit", "stretch", *clips[i], frames});
        ASSERT_EQ(run.status, 0) << run.err;
        levels[i] = read_file(frames);
        for (std::size_t y : {std::size_t{0}, std::size_t{20}}) {
            for (std::size_t x = 0; x < 4; ++x)
                EXPECT_EQ(level_of(levels[i], 0, y, x), 0u) << "black at " << x;
            for (std::size_t x = ROW_SAMPLES - 4; x < ROW_SAMPLES; ++x)
                EXPECT_EQ(level_of(levels[i], 0, y, x), 3u) << "white at " << x;
        }
    }
    // Both are the ramp's own greys under the device's thresholds (column x
    // is grey x * 255 / 303), but where rounding moves a sample across one.
    for (int i = 0; i < 2; ++i) {
        std::size_t off = 0;
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x) {
            const bool left = x < ROW_SAMPLES / 2, even = x % 2 == 0;
            const ThresholdSet& set = left ? (even ? THRESHOLD_SET_A : THRESHOLD_SET_B) : (even ? THRESHOLD_SET_C : THRESHOLD_SET_A);
            const auto grey = static_cast<std::uint8_t>(x * 255 / 303);
            const unsigned expected = level_of(set, grey);
            off += level_of(levels[i], 0, 20, x) != expected;
        }
        EXPECT_LE(off, ROW_SAMPLES / 20) << *clips[i] << ": " << off << " samples off the ramp";
    }
    std::size_t differ = 0;
    for (std::size_t y = 0; y < PACKED_ROWS; ++y)
        for (std::size_t x = 0; x < ROW_SAMPLES; ++x)
            differ += level_of(levels[0], 0, y, x) != level_of(levels[1], 0, y, x);
    // Rounding may move a sample across a threshold; a range taken for the
    // other would move a tenth of them.
    EXPECT_LE(differ, PACKED_ROWS * 4) << "the ranges differ in " << differ << " samples";
}

}  // namespace

#endif  // _WIN32
