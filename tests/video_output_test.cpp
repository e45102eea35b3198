// Show that framepack-video never loses what the user has: names given the
// wrong way round leave the video as it was, an existing FRAME_FILE that is
// no frame file is refused unless --force, a run that fails (a full disk
// among the causes) leaves the old frame file exactly as it was and no
// temporary file, a link keeps pointing at the new file, and a name as long
// as the file system takes still works.  ffmpeg and ffprobe are stand-ins,
// first on the PATH, that write black frames.
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "platform/terminal.h"

#ifdef _WIN32

TEST(VideoOutput, Posix) { GTEST_SKIP() << "skipped on Windows: needs shell stand-ins for ffmpeg"; }

#else

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int FRAMES_MADE = 5;

class VideoOutput : public ::testing::Test {
protected:
    // Both folders must be declared before the strings below, whose initializers use them in
    // declaration order.
    TempDir dir;
    TempDir tools;
    std::string clip = dir / "clip.mkv";
    std::string frames = dir / "out.frames";
    // The first script plays ffprobe, the second ffmpeg. The result is the folder to put on the
    // PATH. No audio stream is reported here.
    std::string bin = write_stand_ins(tools, "echo codec_type=video\necho duration=0.2", black_pgm_frames(FRAMES_MADE));

    // framepack-video with the stand-ins first on the PATH, files limited to `limit` blocks.
    RunResult run_with_stand_ins(const std::vector<std::string>& args, const std::string& limit = "unlimited") {
        std::vector<std::string> all = {bin, limit, FRAMEPACK_VIDEO_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return run_shell("PATH=\"$1:$PATH\"; ulimit -f \"$2\"; trap '' XFSZ; shift 2; exec \"$@\"", all);
    }
};

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The first bytes of files that are not frame files, as their makers write them.
Bytes starting_with(const std::string& start, std::size_t size) {
    // The filler is there to reach the wanted size; size must be at least the length of start, or
    // the copy runs past the end.
    Bytes bytes(size, 0x11);
    std::copy(start.begin(), start.end(), bytes.begin());
    return bytes;
}

TEST_F(VideoOutput, ExistingFileThatIsNoFrameFileIsRefusedUnlessForced) {
    const std::string advice = "; are the names the wrong way round? (--force replaces it)\n";
    // Most of the foreign files are whole multiples of RECORD_SIZE, so their size alone cannot
    // give them away. The MP4 start passes its length of 4 because a plain C string would end at
    // the first zero byte.
    const struct {
        const char* what;
        Bytes old;
        std::string kind;  // what the message says it is; "" when it may be replaced
    } cases[] = {
        {"a Matroska video", starting_with("\x1A\x45\xDF\xA3", 7 * RECORD_SIZE), "a video, not a frame file"},
        {"an MP4 video", starting_with(std::string("\0\0\0\x20", 4) + "ftypisom", 2 * RECORD_SIZE), "a video, not a frame file"},
        {"a PNG picture", starting_with("\x89PNG\r\n\x1A\n", RECORD_SIZE), "a picture, not a frame file"},
        {"a WAV sound", starting_with("RIFF", RECORD_SIZE), "a video or sound, not a frame file"},
        {"a transport stream", [] {
             // 4 * 188 * 19 is 14288 bytes, or 76 transport stream packets of 188 bytes, each
             // opening with the sync byte 0x47.
             Bytes ts(4 * 188 * 19, 0);
             for (std::size_t i = 0; i < ts.size(); i += 188)
                 ts[i] = 0x47;
             return ts;
         }(),
         "a video, not a frame file"},
        {"a text of any size", text_bytes("my notes\n"), "not a frame file"},
        {"a frame file", Bytes(3 * RECORD_SIZE, 0x55), ""},
        {"an empty file", Bytes(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(clip, Bytes(100, 1));  // the stand-ins never read it
        // Written anew for each case, since the case before left a converted file under this name.
        write_file(frames, c.old);
        RunResult refused = run_with_stand_ins({"--no-sound", clip, frames});
        // For a replaceable file the first run, without --force, must already succeed; the new
        // size of five records shows that it was replaced.
        if (c.kind.empty()) {
            EXPECT_EQ(refused.status, 0) << refused.err;
            EXPECT_EQ(read_file(frames).size(), FRAMES_MADE * RECORD_SIZE);
            continue;
        }
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "framepack-video: " + frames + ": exists and is " + c.kind + advice);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(read_file(frames), c.old);
        // Same old file, same names: --force is the one difference from the refused run.
        RunResult forced = run_with_stand_ins({"--force", "--no-sound", clip, frames});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(read_file(frames).size(), FRAMES_MADE * RECORD_SIZE);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoOutput, SwappedNamesLeaveTheVideoAsItWas) {
    SKIP_WITHOUT_FFMPEG();
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=25:d=1 "
                               "-f lavfi -i sine=d=1 -c:v ffv1 -c:a flac \"$1\"",
                               {clip});
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes video = read_file(clip);
    // A proper conversion first, so that the swapped run gets a real frame file as its input and a
    // real video as its output.
    RunResult good = run_program(FRAMEPACK_VIDEO_PATH, {clip, frames});
    ASSERT_EQ(good.status, 0) << good.err;
    const Bytes converted = read_file(frames);

    RunResult swapped = run_program(FRAMEPACK_VIDEO_PATH, {frames, clip});
    EXPECT_EQ(swapped.status, 1);
    EXPECT_EQ(swapped.err, "framepack-video: " + clip +
                               ": exists and is a video, not a frame file; are the names the wrong way round? "
                               "(--force replaces it)\n");
    EXPECT_EQ(read_file(clip), video);
    EXPECT_EQ(read_file(frames), converted);
}

TEST_F(VideoOutput, FailedRunLeavesTheOldFrameFileAsItWas) {
    const Bytes old(2 * RECORD_SIZE, 0x3C);
    // The status test's summary gives 1.8 MB for 500 frames, about 3.6 kB a record. Five records
    // are then some 18 kB, more than 10 blocks whether the shell counts 512 or 1024 bytes. An
    // empty err means that the message is not compared.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string limit;
        std::string err;
    } cases[] = {
        {"a full disk", {"--no-sound", clip, frames}, "10", ": cannot write: File too large"},
        {"no video", {"--no-sound", dir / "missing.mkv", frames}, "unlimited", ""},
        {"side data missing", {"--side", dir / "missing.dat", clip, frames}, "unlimited", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(clip, Bytes(100, 1));
        write_file(frames, old);
        RunResult run = run_with_stand_ins(c.args, c.limit);
        EXPECT_EQ(run.status, 1);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, "framepack-video: " + frames + c.err + "\n");
        }
        EXPECT_EQ(read_file(frames), old);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

TEST_F(VideoOutput, LinkKeepsPointingAtTheNewFrameFile) {
    write_file(clip, Bytes(100, 1));
    fs::create_directory(dir / "store");
    const std::string target = dir / "store/real.frames";
    write_file(target, Bytes(RECORD_SIZE, 0x3C));
    // A relative link target is resolved from the link's own folder, so this reaches
    // dir/store/real.frames.
    fs::create_symlink("store/real.frames", frames);
    RunResult run = run_with_stand_ins({"--no-sound", clip, frames});
    EXPECT_EQ(run.status, 0) << run.err;
    // Renaming a finished file over the link itself would turn it into a regular file and leave
    // the target at its old single record.
    EXPECT_TRUE(fs::is_symlink(frames));
    EXPECT_EQ(read_file(target).size(), FRAMES_MADE * RECORD_SIZE);
    EXPECT_EQ(temporary_files(dir / "store"), 0u);
}

TEST_F(VideoOutput, NameAsLongAsTheFileSystemTakesWorks) {
    write_file(clip, Bytes(100, 1));
    // 248 letters and the 7 characters of ".frames" make 255, the usual limit for one name. A
    // temporary name made by adding to this one would be too long to create.
    const std::string longest = dir / (std::string(255 - 7, 'n') + ".frames");
    RunResult run = run_with_stand_ins({"--no-sound", clip, longest});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(longest).size(), FRAMES_MADE * RECORD_SIZE);
}

TEST_F(VideoOutput, SilenceFillsTheSideDataAndLeavesTheTailZero) {
    write_file(clip, Bytes(100, 1));
    RunResult run = run_with_stand_ins({"--no-sound", clip, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = read_file(frames);
    // Must stop the test on a wrong size: the iterators below would otherwise point past the end.
    ASSERT_EQ(written.size(), FRAMES_MADE * RECORD_SIZE);
    for (std::size_t k = 0; k < FRAMES_MADE; ++k) {
        // Side data of record k starts SIDE_DATA_OFFSET bytes into that record. Its first
        // SIDE_DATA_SIZE bytes must be 128, the midpoint of unsigned 8-bit sound, and the rest of
        // the block zero.
        const auto side = written.begin() + static_cast<long>(k * RECORD_SIZE + SIDE_DATA_OFFSET);
        EXPECT_EQ(std::count(side, side + SIDE_DATA_SIZE, 128), static_cast<long>(SIDE_DATA_SIZE));
        EXPECT_EQ(std::count(side + SIDE_DATA_SIZE, side + SIDE_BLOCK_SIZE, 0),
                  static_cast<long>(SIDE_BLOCK_SIZE - SIDE_DATA_SIZE));
    }
}

TEST_F(VideoOutput, SoundThatFailsIsItsOwnLineAndMakesNothing) {
    write_file(clip, Bytes(100, 1));
    write_file(frames, Bytes(RECORD_SIZE, 0x3C));
    // ffmpeg's -vn means no video, so just the call that decodes the sound fails; the picture's
    // call goes on to the black frames.
    const std::string sound_fails = "case \"$*\" in *-vn*) echo 'Error: sound stand-in failure' >&2; exit 1;; esac\n";
    // ffprobe now reports an audio stream too, and the run below leaves out --no-sound, so the
    // sound is really asked for.
    const std::string failing_bin = write_stand_ins(tools, "echo codec_type=video\necho codec_type=audio\necho duration=0.2",
                                                    sound_fails + black_pgm_frames(FRAMES_MADE));
    RunResult run = run_shell("PATH=\"$1:$PATH\" exec \"$2\" \"$3\" \"$4\"", {failing_bin, FRAMEPACK_VIDEO_PATH, clip, frames});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: " + clip +
                           ": ffmpeg: Error: sound stand-in failure; the sound is silence from frame 0 on\n");
    EXPECT_EQ(read_file(frames), Bytes(RECORD_SIZE, 0x3C));
}

TEST_F(VideoOutput, StatusLineFitsANarrowTerminal) {
    write_file(clip, Bytes(100, 1));
    // 20 s at 25 fps is 500 frames, which agrees with the pictures made.
    const std::string many = write_stand_ins(tools, "echo codec_type=video\necho duration=20", black_pgm_frames(500));
    RunOptions narrow;
    narrow.err = Output::terminal;
    narrow.terminal_columns = 40;
    RunResult run = run_program("/bin/sh", {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", many, FRAMEPACK_VIDEO_PATH, "--no-sound", clip, frames},
                                narrow);
    ASSERT_EQ(run.status, 0) << run.terminal;
    // Every state of the line, between carriage returns, fits in 39
    // columns; then the summary, whole, on lines that fit too.
    const std::size_t summary_at = run.terminal.rfind('\r');
    ASSERT_NE(summary_at, std::string::npos) << run.terminal;
    const std::string states = run.terminal.substr(0, summary_at);
    EXPECT_EQ(states.find('\n'), std::string::npos) << "a status wrapped or ended a line: " << run.terminal;
    std::size_t start = 0;
    // Walks the pieces between carriage returns; the last has none after it and is measured to the
    // end. For "ab\rcd" the pieces are 0 to 2 and 3 to 5. The bound of 39 leaves the last of the
    // 40 columns free.
    for (std::size_t cr = states.find('\r'); start < states.size(); cr = states.find('\r', start)) {
        const std::size_t end = cr == std::string::npos ? states.size() : cr;
        EXPECT_LE(end - start, 39u) << states.substr(start, end - start);
        start = end + 1;
    }
    std::string summary = run.terminal.substr(summary_at + 1);
    // (A piece without a comma, such as a long name, is never cut: the
    // terminal wraps it.)
    for (std::size_t from = 0, nl; (nl = summary.find('\n', from)) != std::string::npos; from = nl + 1)
        EXPECT_TRUE(nl - from <= 39u || summary.substr(from, nl - from).find(", ") == std::string::npos) << summary;
    // The lines joined again: a break takes the place of a blank.
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    const std::string whole = frames + ": 500 frames, 0:20 at 25 fps, 1.8 MB";
    // The final newline became a blank as well, so trailing blanks are cut before comparing.
    EXPECT_EQ(summary.substr(0, summary.find_last_not_of(' ') + 1), whole) << run.terminal;

    RunOptions wide = narrow;
    wide.terminal_columns = 200;
    run = run_program("/bin/sh", {"-c", "PATH=\"$0:$PATH\" exec \"$@\"", many, FRAMEPACK_VIDEO_PATH, "--no-sound", clip, frames},
                      wide);
    ASSERT_EQ(run.status, 0) << run.terminal;
    // The estimate comes from the probed duration, 20 s at 25 fps.
    EXPECT_NE(run.terminal.find(" of about 500 "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("\r" + whole + "\n"), std::string::npos) << run.terminal;
}

TEST_F(VideoOutput, SegmentThatFailsFailsTheRun) {
    write_file(clip, Bytes(100, 1));
    write_file(frames, Bytes(RECORD_SIZE, 0x3C));
    // A 30-second video at 25 fps whose every frame time ffprobe tells; the
    // ffmpeg of the first segment, which seeks before 5 s, fails (a later
    // one's failure gives way to the rest of the run in one process, which
    // seeks where the segment before it did).
    const std::string ffprobe =
        "case \"$*\" in *packet=pts_time*) i=0; while [ $i -lt 750 ]; do echo \"$i\" | awk '{print $1 / 25}'; i=$((i+1)); done; exit 0;; esac\n"
        "printf 'codec_type=video\\nr_frame_rate=25/1\\nstart_time=0\\n[FORMAT]\\nduration=30\\nstart_time=0\\nformat_name=matroska,webm\\n'";
    const std::string ffmpeg =
        "seek=0; prev=; for a; do [ \"$prev\" = -ss ] && seek=${a%%.*}; prev=$a; done\n"
        "if [ \"$seek\" -lt 5 ]; then echo 'Error: a segment failed' >&2; exit 1; fi\n" + black_pgm_frames(250);
    const std::string segment_bin = write_stand_ins(tools, ffprobe, ffmpeg);
    RunResult run = run_shell("PATH=\"$1:$PATH\" exec \"$2\" --jobs 2 --no-sound \"$3\" \"$4\"",
                              {segment_bin, FRAMEPACK_VIDEO_PATH, clip, frames});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: " + clip + ": ffmpeg: Error: a segment failed\n");
    EXPECT_EQ(read_file(frames), Bytes(RECORD_SIZE, 0x3C));
}

}  // namespace

#endif
