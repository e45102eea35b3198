// Show that framepack-video's command-line mistakes are usage errors: one
// line that says what is wrong, control bytes escaped, then the usage, exit
// status 2, and nothing made.  None of them needs ffmpeg.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

namespace {

TEST(VideoCommandLine, MistakesAreUsageErrorsAndMakeNothing) {
    TempDir dir;
    const std::string clip = dir / "clip.mkv", frames = dir / "out.frames";
    write_file(clip, Bytes(100, 1));
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{clip, frames, "--fps"}, "--fps needs a value"},
        {{"--side", clip, "--no-sound", clip, frames}, "--side and --no-sound do not go together"},
        {{"--side", clip, "--audio", clip, frames}, "--audio and --side do not go together"},
        {{"--no-sound", "--audio", clip, frames}, "--audio and --no-sound do not go together"},
        {{"--duration", "0", clip, frames}, "--duration: expects a time above 0: 0"},
        {{"--duration", "0:00.000", clip, frames}, "--duration: expects a time above 0: 0:00.000"},
        {{clip, frames, "more\x1b[2J\n"}, "too many file names: more\\033[2J\\n"},
        {{"--fit\t", clip, frames}, "unknown option: --fit\\t"},
        {{clip}, "expects VIDEO and FRAME_FILE"},
        {{"--fit", "pad", "--at", "top", clip, frames}, "--at is for --fit crop: --fit pad and --fit stretch keep the whole picture"},
        {{"--at", "30%", "--fit", "stretch", clip, frames}, "--at is for --fit crop: --fit pad and --fit stretch keep the whole picture"},
        // A new FRAME_FILE named like a video, a picture or a sound.
        {{clip, dir / "out.mp4"}, dir / "out.mp4" + ": FRAME_FILE's name is that of a video; name it .frames (or give "
                                  "--force); frameview --video makes a video of a frame file"},
        {{clip, dir / "Out.MKV"}, dir / "Out.MKV" + ": FRAME_FILE's name is that of a video; name it .frames (or give "
                                  "--force); frameview --video makes a video of a frame file"},
        {{clip, dir / "out.png"}, dir / "out.png" + ": FRAME_FILE's name is that of a picture; name it .frames (or give --force)"},
        {{clip, dir / "out.wav"}, dir / "out.wav" + ": FRAME_FILE's name is that of a sound; name it .frames (or give --force)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "framepack-video: " + c.problem + "\n");
        EXPECT_NE(run.err.find("\nusage: framepack-video"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(file_exists(frames));
        if (c.args.back() != clip) {
            EXPECT_FALSE(file_exists(c.args.back())) << "a frame file was made";
        }
    }
    // With --force a frame file takes any name; an existing file is checked
    // for what it holds, as every FRAME_FILE is (the video missing here:
    // exit 1, not a usage error).
    for (const std::string& name : {dir / "forced.mp4", dir / "clip.mkv"}) {
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, {"--force", dir / "missing.mkv", name});
        EXPECT_EQ(run.status, 1) << run.err;
    }
}

// Every number option takes the decimal and exponent forms alike, each
// within its range, and says what it expects in one form.  A number taken
// reaches the video, which is missing here: exit 1, not a usage error.
TEST(VideoCommandLine, EveryNumberOptionReadsEveryForm) {
    TempDir dir;
    const std::string missing = dir / "missing.mkv", frames = dir / "out.frames";
    // The values sit on or just past the limits: --fps takes 1000 but not 1001, and 0 is refused
    // for --fps and --gamma but taken for --sharpen. "1e1" is a whole number, 10, so --jobs takes
    // it, while 2.5 is within the range and still refused. For --levels both greys must fit 0 to
    // 255 with the lower one first, so 16:256 and 200:100 fail alike.
    const struct {
        const char* option;
        const char* value;
        std::string problem;  // "" when taken
    } cases[] = {
        {"--fps", "29.97", ""},
        {"--fps", "2.5e1", ""},
        {"--fps", "1000", ""},
        {"--fps", "1e-1", ""},
        {"--fps", "0", "--fps: expects a number above 0 and up to 1000: 0"},
        {"--fps", "1001", "--fps: expects a number above 0 and up to 1000: 1001"},
        {"--fps", "30000/1001", "--fps: expects a number above 0 and up to 1000: 30000/1001"},
        {"--gamma", "1e-1", ""},
        {"--gamma", "0.1", ""},
        {"--gamma", "0", "--gamma: expects a number above 0 and up to 10: 0"},
        {"--gamma", "11", "--gamma: expects a number above 0 and up to 10: 11"},
        {"--sharpen", "5E-1", ""},
        {"--sharpen", "0", ""},
        {"--sharpen", "-1", "--sharpen: expects a number from 0 to 10: -1"},
        {"--gain", "-6", ""},
        {"--gain", "1.2e1", ""},
        {"--gain", "12dB", "--gain: expects a number from -100 to 100: 12dB"},
        {"--jobs", "1e1", ""},
        {"--jobs", "999", ""},
        {"--jobs", "0", "--jobs: expects a whole number from 1 to 999: 0"},
        {"--jobs", "2.5", "--jobs: expects a whole number from 1 to 999: 2.5"},
        {"--at", "3e1%", ""},
        {"--at", "100%", ""},
        {"--at", "150%", "--at: expects top, middle, bottom, auto or a share such as 30%: 150%"},
        {"--at", "-5%", "--at: expects top, middle, bottom, auto or a share such as 30%: -5%"},
        {"--levels", "1.6e1:235", ""},
        {"--levels", "16:255", ""},
        {"--levels", "16:256", "--levels: expects auto or two greys LOW:HIGH, such as 16:235: 16:256"},
        {"--levels", "200:100", "--levels: expects auto or two greys LOW:HIGH, such as 16:235: 200:100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        // (--gain is for the video's sound; every other option without it.)
        const std::string sound = std::string(c.option) == "--gain" ? "--audio" : "--no-sound";
        // The options are read before the video is opened, so a refused value gives its own
        // message even though the video is missing too.
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, {sound, c.option, c.value, missing, frames});
        if (c.problem.empty()) {
            EXPECT_EQ(run.status, 1) << run.err;
            // Getting as far as the missing file proves that the value was taken; the exit status
            // alone would not tell which failure came up.
            EXPECT_NE(run.err.find(missing + ": cannot open"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, 2);
            // The value is repeated just as it was typed, such as 12dB or 30000/1001, after the
            // range that the option expects.
            EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "framepack-video: " + c.problem + "\n");
        }
    }
}

}  // namespace
