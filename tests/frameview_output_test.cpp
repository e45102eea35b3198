// Show that each of frameview's outputs is whole or not there: a write that
// fails anywhere fails the picture, even where the encoder carried on and
// the last flush succeeded, and a disk that fills at any of the last
// blocks keeps the older file; that --fps takes a decimal rate such as
// 29.97 in every mode that uses it; and that an OUT whose extension names
// another picture format than the mode writes is refused.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "frame_model.h"
#include "output_file.h"

#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

class FrameviewOutput : public ::testing::Test {
protected:
    TempDir dir;
    std::string frames = dir / "in.frames";
    void SetUp() override { write_file(frames, frame_file_of(30)); }
};

#ifndef _WIN32
// A stream whose first write fails: what a disk that fills under the
// encoder does, when the encoder does not look (giflib's trailer).
ssize_t fail_first_write(void* cookie, const char*, size_t size) {
    int& writes = *static_cast<int*>(cookie);
    if (writes++ == 0) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

TEST_F(FrameviewOutput, WriteThatFailedOnTheWayFailsThePicture) {
    OutputFile file;
    const std::string name = dir / "out.png";  // the file keeps the name's address
    ASSERT_TRUE(create_output_file(name.c_str(), file));
    int writes = 0;
    file.stream.reset(fopencookie(&writes, "w", {nullptr, fail_first_write, nullptr, nullptr}));
    ASSERT_NE(file.stream, nullptr);
    std::setvbuf(file.stream.get(), nullptr, _IONBF, 0);
    EXPECT_FALSE(write_output(file, "lost", 4));
    write_output(file, "more", 4);
    // Nothing is left to flush, and the encoder said nothing: still a failure.
    EXPECT_FALSE(finish_output_file(file, true, ""));
    EXPECT_FALSE(file_exists(dir / "out.png"));
    EXPECT_EQ(temporary_files(dir.path()), 0u);
}

TEST_F(FrameviewOutput, DiskThatFillsAtTheLastBlocksKeepsTheOlderFile) {
    const struct {
        const char* what;
        std::vector<std::string> args;  // the output is $OUT
        bool to_stdout;
    } outputs[] = {
        {"an animation", {"--animate", "--scale", "3"}, false},
        {"a contact sheet", {"--columns", "3", "--frames", "0-29"}, false},
        {"an export", {"--export", "pgm"}, true},
    };
    constexpr std::size_t BLOCK = 512;  // the unit of the shell's ulimit -f
    const Bytes older = {'o', 'l', 'd'};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.what);
        const std::string out = dir / "out";
        std::vector<std::string> args = o.args;
        args.push_back(frames);
        if (!o.to_stdout)
            args.push_back(out);
        std::string script = "ulimit -f \"$1\"; trap '' XFSZ; shift; exec \"$@\"";
        if (o.to_stdout)
            script = "ulimit -f \"$1\"; trap '' XFSZ; shift; exec \"$@\" > '" + out + "'";
        std::vector<std::string> whole_args = {"unlimited", FRAMEVIEW_PATH};
        whole_args.insert(whole_args.end(), args.begin(), args.end());
        ASSERT_EQ(run_shell(script, whole_args).status, 0);
        const std::size_t size = read_file(out).size();
        // Every limit that cuts one of the last eight blocks.
        const std::size_t last = (size - 1) / BLOCK;
        for (std::size_t blocks = last; blocks + 8 > last && blocks > 0; --blocks) {
            SCOPED_TRACE(blocks);
            write_file(out, older);
            std::vector<std::string> limited = {std::to_string(blocks), FRAMEVIEW_PATH};
            limited.insert(limited.end(), args.begin(), args.end());
            RunResult run = run_shell(script, limited);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find(": cannot write: File too large"), std::string::npos) << run.err;
            if (!o.to_stdout) {
                EXPECT_TRUE(read_file(out) == older);
            }
            EXPECT_EQ(temporary_files(dir.path()), 0u);
        }
    }
}
#endif

std::vector<int> gif_delays(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    std::vector<int> delays;
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK)
        return delays;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
            delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return delays;
}

TEST_F(FrameviewOutput, FpsTakesADecimalRateInEveryMode) {
    // The GIF's delays add up to the frames' time at 29.97 a second.
    const std::string many = dir / "many.frames";
    write_file(many, frame_file_of(300));
    RunResult animated = run_frameview({"--animate", "--fps", "29.97", many, dir / "a.gif"});
    ASSERT_EQ(animated.status, 0) << animated.err;
    const std::vector<int> delays = gif_delays(dir / "a.gif");
    ASSERT_EQ(delays.size(), 300u);
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 1001);  // 300 / 29.97 s, to the hundredth
    EXPECT_EQ(*std::max_element(delays.begin(), delays.end()) - *std::min_element(delays.begin(), delays.end()), 1);

    RunResult summary = run_frameview({"--info", "--summary", "--fps", "29.97", frames});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find(" duration_seconds 1.001 "), std::string::npos) << summary.out;
    RunResult exponent = run_frameview({"--info", "--summary", "--fps", "1.5e1", frames});
    EXPECT_NE(exponent.out.find(" duration_seconds 2.000 "), std::string::npos) << exponent.out;

    SKIP_WITHOUT_FFMPEG();
    RunResult video = run_frameview({"--video", "--fps", "29.97", frames, dir / "v.mkv"});
    ASSERT_EQ(video.status, 0) << video.err;
    RunResult rate = run_shell("exec ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 \"$1\"",
                               {dir / "v.mkv"});
    EXPECT_EQ(rate.out, "2997/100\n");
}

TEST_F(FrameviewOutput, FpsOutOfRangeIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        // A GIF's delay is 16 bits of hundredths: no slower than 0.0016 fps.
        {{"--animate", "--fps", "0"}, "--fps: expects a number from 0.0016 to 100: 0"},
        {{"--animate", "--fps", "0.001"}, "--fps: expects a number from 0.0016 to 100: 0.001"},
        {{"--animate", "--fps", "100.5"}, "--fps: expects a number from 0.0016 to 100: 100.5"},
        {{"--video", "--fps", "1e4"}, "--fps: expects a number above 0 and up to 1000: 1e4"},
        // Too small to be a normal number: no rate at all.
        {{"--info", "--summary", "--fps", "1e-320"}, "--fps: expects a number above 0 and up to 1000: 1e-320"},
        {{"--every", "0"}, "--every: expects a whole number from 1 to 1000000: 0"},
        {{"--scale", "2.5"}, "--scale: expects a whole number from 1 to 16: 2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back(frames);
        if (c.args[0] != "--info")
            args.push_back(dir / (c.args[0] == "--video" ? "v.mkv" : c.args[0] == "--animate" ? "a.gif" : "s.png"));
        RunResult run = run_frameview(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "frameview: " + c.problem + "\n");
    }
}

TEST_F(FrameviewOutput, ExtensionOfAnotherPictureFormatIsRefused) {
    const struct {
        std::vector<std::string> mode;
        const char* out;
        std::string problem;  // "" when taken
    } cases[] = {
        {{}, "s.jpg", "the contact sheet writes PNG, not jpg; name the file .png (or give it no extension): "},
        {{}, "s.GIF", "the contact sheet writes PNG, not GIF; name the file .png (or give it no extension): "},
        {{}, "s.webp", "the contact sheet writes PNG, not webp; name the file .png (or give it no extension): "},
        {{"--animate"}, "a.png", "--animate writes GIF, not PNG; name the file .gif (or give it no extension): "},
        {{"--animate"}, "a.jpeg", "--animate writes GIF, not jpeg; name the file .gif (or give it no extension): "},
        {{}, "s.png", ""},
        {{}, "s.PNG", ""},
        {{}, "sheet", ""},
        {{}, "s.backup", ""},
        {{"--animate"}, "a.gif", ""},
        {{"--animate"}, "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::vector<std::string> args = c.mode;
        args.insert(args.end(), {frames, dir / c.out});
        RunResult run = run_frameview(args);
        if (c.problem.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(file_exists(dir / c.out));
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "frameview: " + c.problem + dir / c.out + "\n");
            EXPECT_FALSE(file_exists(dir / c.out));
        }
    }
}

}  // namespace
