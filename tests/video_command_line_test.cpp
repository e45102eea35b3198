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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult run = run_program(FRAMEPACK_VIDEO_PATH, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "framepack-video: " + c.problem + "\n");
        EXPECT_NE(run.err.find("\nusage: framepack-video"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(file_exists(frames));
    }
}

}  // namespace
