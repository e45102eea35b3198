// Show that a video through a pipe gives the records of the same video
// read as a file, byte for byte, whatever the container and the options;
// that one whose index is at its end works too, or says what to do when
// there is no room for its copy; that an empty pipe, or a pipe that is the
// frame file, fails; and that a still picture and a numbered series of
// pictures are videos like any other.
#include <gtest/gtest.h>

#include <cctype>

#include "e2e_helpers.h"
#include "platform/files.h"

#ifdef _WIN32

TEST(VideoPipe, Posix) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and a POSIX shell"; }

#else

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class VideoPipe : public VideoFiles {
protected:
    // framepack-video with the video on its standard input through cat.
    RunResult run_piped(const std::string& video, const std::vector<std::string>& options, const std::string& out) {
        std::string script = "cat \"$1\" | exec timeout 60 \"$2\"";
        std::vector<std::string> args = {video, FRAMEPACK_VIDEO_PATH};
        for (const std::string& o : options) {
            args.push_back(o);
            script += " \"$" + std::to_string(args.size()) + "\"";
        }
        args.push_back(out);
        script += " - \"$" + std::to_string(args.size()) + "\"";
        return run_shell(script, args);
    }
};

// A video of each kind, made by an ffmpeg command line's end (inputs and
// codecs); each a test of its own, so that they run at once.
struct PipedVideoCase {
    const char* what;
    const char* name;
    std::string make;
};

void PrintTo(const PipedVideoCase& c, std::ostream* os) { *os << c.what; }

class PipeGivesTheRecordsOfTheFile : public VideoPipe, public ::testing::WithParamInterface<PipedVideoCase> {};

TEST_P(PipeGivesTheRecordsOfTheFile, WithEveryOptionSet) {
    SKIP_WITHOUT_FFMPEG();
    const PipedVideoCase& v = GetParam();
    SCOPED_TRACE(v.what);
    const std::vector<std::string> option_sets[] = {
        {},
        {"--start", "0.7", "--duration", "1.5", "--dither", "diffusion"},
        {"--last", "20", "--fps", "10", "--at", "top"},
    };
    const std::string video = dir / v.name;
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y " + std::string(v.make) + " \"$1\"", {video});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto& options : option_sets) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args = options;
        args.insert(args.end(), {video, frames});
        RunResult from_file = run_video(args);
        ASSERT_EQ(from_file.status, 0) << from_file.err;
        const Bytes expected = read_file(frames);
        ASSERT_GT(expected.size(), 0u);
        const std::string piped_frames = dir / "piped.frames";
        RunResult piped = run_piped(video, options, piped_frames);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(read_file(piped_frames) == expected)
            << "the pipe gave " << read_file(piped_frames).size() / RECORD_SIZE << " records, the file "
            << expected.size() / RECORD_SIZE;
        // The same notes as the file's, and the copy's.
        EXPECT_EQ(piped.err.find(v.name), std::string::npos) << piped.err;
        const bool mute = std::string(v.name) == "mute.mkv";
        EXPECT_EQ(piped.err.find("-: has no sound; the side data is silence") != std::string::npos, mute) << piped.err;
        EXPECT_EQ(from_file.err.find("has no sound") != std::string::npos, mute) << from_file.err;
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

// (Key frames often: ffmpeg seeks in a transport stream by its bytes.)
// AAC's priming puts the sound 23 ms before the picture.
INSTANTIATE_TEST_SUITE_P(
    VideoPipe, PipeGivesTheRecordsOfTheFile,
    ::testing::Values(
        PipedVideoCase{"Matroska, H.264 and AAC", "a.mkv",
                       "-f lavfi -i testsrc2=s=160x120:r=30:d=3 -f lavfi -i sine=d=3 -c:v libx264 -preset ultrafast -c:a aac"},
        PipedVideoCase{"MPEG-TS, H.264 and AAC", "a.ts",
                       "-f lavfi -i testsrc2=s=160x120:r=25:d=3 -f lavfi -i sine=d=3 -c:v libx264 -preset ultrafast -g 10 -c:a aac"},
        PipedVideoCase{"WebM, VP9 and Opus", "a.webm",
                       "-f lavfi -i testsrc2=s=160x120:r=24:d=3 -f lavfi -i sine=d=3 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus"},
        PipedVideoCase{"NUT, FFV1 and FLAC", "a.nut", "-f lavfi -i testsrc2=s=160x120:r=25:d=3 -f lavfi -i sine=d=3 -c:v ffv1 -c:a flac"},
        PipedVideoCase{"the sound half a second after the picture", "late.mkv",
                       "-f lavfi -i testsrc2=s=160x120:r=25:d=3 -itsoffset 0.5 -f lavfi -i sine=d=2 -c:v ffv1 -c:a flac"},
        PipedVideoCase{"no sound", "mute.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=3 -c:v libx264 -preset ultrafast"}),
    [](const ::testing::TestParamInfo<PipedVideoCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(VideoPipe, Mp4WithItsIndexAtTheEndIsCopiedOrSaysWhatToDo) {
    SKIP_WITHOUT_FFMPEG();
    const std::string mp4 = dir / "camera.mp4";
    make_lavfi_clip(mp4, "testsrc2=s=320x240:r=25:d=4", "sine=d=4", "-c:v libx264 -preset ultrafast -c:a aac");
    RunResult from_file = run_video({mp4, frames});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    const Bytes expected = read_file(frames);
    RunResult piped = run_piped(mp4, {}, dir / "piped.frames");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(read_file(dir / "piped.frames") == expected);

    // No room for the copy (a file size limit, as a full disk): one line
    // that says what to do, the old frame file as it was.
    const Bytes old(3 * RECORD_SIZE, 0x61);
    write_file(frames, old);
    RunResult no_room = run_shell("ulimit -f 200; trap '' XFSZ; cat \"$1\" | exec \"$2\" - \"$3\"", {mp4, FRAMEPACK_VIDEO_PATH, frames});
    EXPECT_EQ(no_room.status, 1);
    EXPECT_EQ(no_room.err.rfind("framepack-video: -: cannot copy the piped video beside " + frames + " (", 0), 0u) << no_room.err;
    const std::string advice = "; the MP4's index is at its end: give the file's name, or remux it with -movflags +faststart\n";
    EXPECT_GE(no_room.err.size(), advice.size());
    EXPECT_EQ(no_room.err.substr(no_room.err.size() - advice.size()), advice) << no_room.err;
    EXPECT_EQ(std::count(no_room.err.begin(), no_room.err.end(), '\n'), 1) << no_room.err;
    EXPECT_TRUE(read_file(frames) == old);
    EXPECT_EQ(temporary_files(dir.path()), 0u);
}

TEST_F(VideoPipe, InterruptWhileAPipedVideoConvertsRemovesItsCopy) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=1280x720:r=30:d=20", "sine=d=20", "-c:v libx264 -preset ultrafast -c:a aac");
    // (Through a FIFO, so that the run is the process signalled.)
    const std::string fifo = dir / "video.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram run = start_program("/bin/sh", {"-c", "cat \"$1\" > \"$3\" & exec \"$0\" --jobs 1 \"$3\" \"$2\"",
                                                   FRAMEPACK_VIDEO_PATH, clip, frames, fifo});
    // Until records reach the frame file's temporary file.  The copy has
    // no name in the folder (it is read through its descriptor): no kill
    // could leave it.
    std::size_t most_seen = 0;
    for (int waited = 0; waited < 200; ++waited) {
        std::uintmax_t largest = 0;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().extension() == ".tmp") {
                ++count;
                largest = std::max(largest, fs::file_size(entry.path()));
            }
        most_seen = std::max(most_seen, count);
        if (count == 1 && largest > 0 && largest % RECORD_SIZE == 0)
            break;
        usleep(50 * 1000);
    }
    EXPECT_EQ(most_seen, 1u) << "the copy had a name in the folder";
    kill(run.pid, SIGINT);
    RunResult result = finish_program(run, 10);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    EXPECT_NE(result.err.find(": interrupted: holds frames 0 to "), std::string::npos) << result.err;
    EXPECT_GT(read_file(frames).size(), 0u);
    std::string left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left += " " + entry.path().filename().string();
    EXPECT_EQ(temporary_files(dir.path()), 0u) << "left:" << left;
}

TEST_F(VideoPipe, PipedVideoOntoADeviceIsCopiedToTheTemporaryFolder) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=160x120:r=25:d=1", "sine=d=1", "-c:v ffv1 -c:a flac");
    const std::string temporary = dir / "tmp";
    fs::create_directory(temporary);
    RunResult run = run_shell("cat \"$1\" | TMPDIR=\"$3\" exec \"$2\" - /dev/null", {clip, FRAMEPACK_VIDEO_PATH, temporary});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("-: read from a copy in " + temporary + " ("), std::string::npos) << run.err;
    EXPECT_EQ(temporary_files(temporary), 0u);
}

TEST_F(VideoPipe, EmptyPipeAndAPipedFrameFileFail) {
    SKIP_WITHOUT_FFMPEG();
    RunResult empty = run_shell(": | exec \"$1\" - \"$2\"", {FRAMEPACK_VIDEO_PATH, frames});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "framepack-video: -: the piped video is empty\n");
    EXPECT_FALSE(file_exists(frames));
    EXPECT_EQ(temporary_files(dir.path()), 0u);

    // Standard input that is the frame file itself: refused, untouched.
    const Bytes old(2 * RECORD_SIZE, 0x5A);
    write_file(frames, old);
    RunResult same = run_shell("exec \"$1\" - \"$2\" < \"$2\"", {FRAMEPACK_VIDEO_PATH, frames});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "framepack-video: " + frames + ": is the video; choose another name for the frame file\n");
    EXPECT_TRUE(read_file(frames) == old);
}

TEST_F(VideoPipe, StillPictureIsOneFrameOrLastsItsDuration) {
    SKIP_WITHOUT_FFMPEG();
    const std::string shot = dir / "shot.png";
    make_lavfi_clip(shot, "testsrc2=s=640x360:d=1", "", "-frames:v 1");
    const struct {
        std::vector<std::string> options;
        std::size_t records;
    } cases[] = {
        {{}, 1},
        {{"--fps", "10"}, 1},
        {{"--duration", "5", "--fps", "10"}, 50},
        {{"--duration", "2"}, 50},
        {{"--duration", "3", "--fps", "29.97", "--no-sound"}, 90},
        {{"--duration", "5", "--last", "9"}, 10},
    };
    Bytes first;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {shot, frames});
        RunResult run = run_video(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // a picture has no sound to miss
        const Bytes made = read_file(frames);
        ASSERT_EQ(made.size(), c.records * RECORD_SIZE);
        if (first.empty())
            first = made;
        // Every frame the same picture, with silence.
        for (std::size_t k = 0; k < c.records; ++k)
            EXPECT_TRUE(std::equal(first.begin(), first.begin() + SIDE_DATA_OFFSET, made.begin() + k * RECORD_SIZE))
                << "record " << k;
    }
    EXPECT_NE(std::count(first.begin(), first.begin() + SIDE_DATA_OFFSET, 0), SIDE_DATA_OFFSET) << "a black picture";
}

TEST_F(VideoPipe, NumberedSeriesIsAVideoOfItsPictures) {
    SKIP_WITHOUT_FFMPEG();
    // Pictures 1 to 6 of a moving test card, as an editor exports them.
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=400x300:r=25:d=0.24 -start_number 1 \"$1\"",
                               {dir / "shot%04d.png"});
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult run = run_video({"--dither", "ordered", dir / "shot%04d.png", frames});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes series = read_file(frames);
    ASSERT_EQ(series.size(), 6 * RECORD_SIZE);
    // Record k is picture k + 1 converted alone.
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.png", k + 1);
        const std::string alone = dir / "alone.frames";
        ASSERT_EQ(run_video({"--dither", "ordered", dir / name, alone}).status, 0);
        const Bytes one = read_file(alone);
        EXPECT_TRUE(std::equal(one.begin(), one.begin() + SIDE_DATA_OFFSET, series.begin() + k * RECORD_SIZE));
    }
    // At --fps 10, each picture is still one frame.
    ASSERT_EQ(run_video({"--fps", "10", dir / "shot%04d.png", frames}).status, 0);
    EXPECT_EQ(read_file(frames).size(), 6 * RECORD_SIZE);

    RunResult missing = run_video({dir / "take%03d.png", frames});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "framepack-video: " + dir / "take%03d.png" + ": no picture of the series is there (" +
                               dir / "take000.png" + ", " + dir / "take001.png" + ", ...)\n");
}

// A name is the file it names, whatever '%' it holds; a pattern only where
// no file has that name, its series from its lowest number there, however
// high, and ended at a gap with a note.
TEST_F(VideoPipe, NamesWithAPercentSignAreTheFilesTheyName) {
    SKIP_WITHOUT_FFMPEG();
    // Six different pictures of a moving test card.
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=400x300:r=25:d=0.24 \"$1\"",
                               {dir / "card%d.png"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto picture_of = [&](const std::string& name) {
        const std::string plain = dir / "plain.png", alone = dir / "alone.frames";
        fs::copy_file(dir / name, plain, fs::copy_options::overwrite_existing);
        EXPECT_EQ(run_video({"--dither", "ordered", plain, alone}).status, 0);
        const Bytes one = read_file(alone);
        return Bytes(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(SIDE_DATA_OFFSET));
    };
    const auto record = [](const Bytes& frames, std::size_t k) {
        return Bytes(frames.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE),
                     frames.begin() + static_cast<std::ptrdiff_t>(k * RECORD_SIZE + SIDE_DATA_OFFSET));
    };
    const auto place = [&](const std::string& from, const std::string& to) {
        fs::copy_file(dir / from, dir / to, fs::copy_options::overwrite_existing);
    };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // card picture, name
        std::string video;
        std::vector<std::string> records;  // each the picture of this card
        std::string note;
    } cases[] = {
        {"a file named like a pattern, beside the series it would be",
         {{"card1.png", "shot%d.png"}, {"card2.png", "shot0.png"}, {"card3.png", "shot1.png"}}, "shot%d.png", {"card1.png"}, ""},
        {"a file named like a pattern, alone", {{"card4.png", "x%03d.png"}}, "x%03d.png", {"card4.png"}, ""},
        {"a series from 0", {{"card1.png", "s0.png"}, {"card2.png", "s1.png"}}, "s%d.png", {"card1.png", "card2.png"}, ""},
        {"a series from 100",
         {{"card1.png", "t0100.png"}, {"card2.png", "t0101.png"}, {"card3.png", "t0102.png"}},
         "t%04d.png", {"card1.png", "card2.png", "card3.png"}, ""},
        {"a series with a gap",
         {{"card1.png", "g1.png"}, {"card2.png", "g2.png"}, {"card4.png", "g4.png"}, {"card5.png", "g5.png"}},
         "g%d.png", {"card1.png", "card2.png"},
         "the series ends at a gap: DIR/g3.png is missing; the 2 pictures from DIR/g4.png on are left out"},
        {"%% is a percent sign", {{"card5.png", "p%7.png"}, {"card6.png", "p%8.png"}}, "p%%%d.png", {"card5.png", "card6.png"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [card, name] : c.files)
            place(card, name);
        RunResult run = run_video({"--dither", "ordered", dir / c.video, frames});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string note = c.note;  // DIR/ for the folder
        for (std::size_t at = note.find("DIR/"); at != std::string::npos; at = note.find("DIR/", at))
            note.replace(at, 3, dir.path());
        EXPECT_EQ(run.err, note.empty() ? "" : "framepack-video: " + dir / c.video + ": " + note + "\n");
        const Bytes got = read_file(frames);
        ASSERT_EQ(got.size(), c.records.size() * RECORD_SIZE);
        for (std::size_t k = 0; k < c.records.size(); ++k)
            EXPECT_EQ(record(got, k), picture_of(c.records[k])) << "record " << k;
        for (const auto& file : c.files)
            fs::remove(dir / file.second);
    }
    // A picture that ffmpeg's image2 demuxer reads (its name holds a '%') is
    // a still all the same: --duration makes it last.
    place("card2.png", "y%02d.png");
    RunResult held = run_video({"--dither", "ordered", "--duration", "2", dir / "y%02d.png", frames});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(read_file(frames).size(), 50 * RECORD_SIZE);
    // Two numbers are no series ffmpeg reads, nor the name of a file here.
    place("card1.png", "two0-0.png");
    RunResult two = run_video({dir / "two%d-%d.png", frames});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "framepack-video: " + dir / "two%d-%d.png" + ": cannot open: No such file or directory\n");
}

// An animated WebP, which ffmpeg takes for a still and cannot decode (its
// loop would try for ever): refused with one line, at once.
TEST_F(VideoPipe, AnimatedWebpIsRefusedAtOnce) {
    SKIP_WITHOUT_FFMPEG();
    const std::string webp = dir / "anim.webp";
    RunResult made = run_shell("exec ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=160x90:r=10:d=2 "
                               "-c:v libwebp_anim -loop 0 \"$1\"", {webp});
    if (made.status != 0)
        GTEST_SKIP() << "this ffmpeg makes no animated WebP: " << made.err;
    RunningProgram started = start_program(FRAMEPACK_VIDEO_PATH, {webp, frames});
    RunResult run = finish_program(started, 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: " + webp + ": is an animated WebP, which ffmpeg cannot decode; make it a video or a GIF first\n");
    EXPECT_FALSE(file_exists(frames));
    EXPECT_EQ(temporary_files(dir.path()), 0u);
}

TEST_F(VideoPipe, VideoFromAPipeIsDecodedOnceWithItsSound) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=3", "sine=f=440:d=3,volume=4", "-c:v ffv1 -c:a flac");  // no loudness note
    RunResult from_file = run_video({clip, frames});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    const Bytes expected = read_file(frames);
    ASSERT_EQ(expected.size(), 75 * RECORD_SIZE);
    const struct {
        const char* what;
        std::string script;  // $1 framepack-video, $2 clip, $3 frame file, $4 a FIFO's name
        bool copied;         // through a pipe; a file is read as itself
    } ways[] = {
        {"standard input as -, a file", "exec timeout 20 \"$1\" - \"$3\" < \"$2\"", false},
        {"standard input as -, a pipe", "cat \"$2\" | timeout 20 \"$1\" - \"$3\"", true},
        {"/dev/stdin, a pipe", "cat \"$2\" | timeout 20 \"$1\" /dev/stdin \"$3\"", true},
        {"/dev/stdin, a file", "exec timeout 20 \"$1\" /dev/stdin \"$3\" < \"$2\"", false},
        {"/dev/fd/5, a file", "exec 5< \"$2\"; exec timeout 20 \"$1\" /dev/fd/5 \"$3\"", false},
        {"a FIFO", "mkfifo \"$4\" && { timeout 20 cat \"$2\" > \"$4\" & } && timeout 20 \"$1\" \"$4\" \"$3\"; s=$?; wait; exit $s", true},
    };
    // (Bounded: a run that deadlocks fails the test rather than hang it.)
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        fs::remove(frames);
        fs::remove(dir / "video.fifo");
        RunResult run = run_shell(way.script, {FRAMEPACK_VIDEO_PATH, clip, frames, dir / "video.fifo"});
        EXPECT_EQ(run.status, 0) << run.err;
        if (way.copied) {
            EXPECT_NE(run.err.find(": read from a copy beside " + frames + " (0."), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(temporary_files(dir.path()), 0u) << "the copy is left behind";
        EXPECT_TRUE(read_file(frames) == expected) << "differs from the video read as a file";
    }
}

// A piped video is copied whole before its first frame: an interrupt
// while it comes ends the run at once, the old frame file as it was and
// the copy gone.
TEST_F(VideoPipe, InterruptOfAVideoFromAFifoLeavesTheFileAsItWas) {
    SKIP_WITHOUT_FFMPEG();
    make_lavfi_clip(clip, "testsrc2=s=320x240:r=25:d=20", "sine=f=440:d=20", "-c:v libx264 -preset ultrafast -c:a aac -f matroska");
    const std::string fifo = dir / "video.fifo";
    const Bytes old(2 * RECORD_SIZE, 0x2D);
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        write_file(frames, old);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // A writer that gives half the video, then waits.
        RunningProgram writer = start_program("/bin/sh", {"-c", "exec > \"$1\"; head -c $(( $(wc -c < \"$0\") / 2 )) \"$0\"; exec sleep 30",
                                                          clip, fifo});
        RunningProgram run = start_program(FRAMEPACK_VIDEO_PATH, {fifo, frames});
        // Until the copy has begun (or ten seconds): it has no name in the
        // folder, and is seen through the run's descriptors.
        for (int waited = 0; waited < 200; ++waited) {
            std::uintmax_t held = 0;
            std::error_code error;
            for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(run.pid) + "/fd", error))
                if (fs::read_symlink(fd.path(), error).string().find(".tmp (deleted)") != std::string::npos)
                    held = std::max(held, fs::file_size(fd.path(), error));
            if (held > 0)
                break;
            usleep(50 * 1000);
        }
        usleep(200 * 1000);
        kill(run.pid, signal_number);
        RunResult result = finish_program(run, 5);
        kill(writer.pid, SIGKILL);
        finish_program(writer, 5);
        EXPECT_EQ(result.status, 128 + signal_number) << result.err;
        EXPECT_EQ(result.err, "framepack-video: " + frames + ": interrupted: no frame made; the file is as it was\n");
        EXPECT_TRUE(read_file(frames) == old);
        EXPECT_EQ(temporary_files(dir.path()), 0u);
    }
}

}  // namespace

#endif
