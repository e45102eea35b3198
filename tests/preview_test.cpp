// Show that frameview --video writes a video that plays the records with
// their sound in step: what ffmpeg decodes from it has every record, at the
// rate asked for, the pictures of the records (exactly, in a lossless .mkv)
// and the side data as sound (exactly, in a .mkv), a white record and its
// tone at the same time, and that its failures are one line each and leave
// no video behind.
#include <gtest/gtest.h>

#include "e2e_helpers.h"
#include "frame_model.h"

#ifdef _WIN32

// A plain TEST may use the suite name Preview only because the fixture of that name is compiled in
// the other branch: googletest fails a suite that mixes TEST and TEST_F.
TEST(Preview, VideoWithSound) { GTEST_SKIP() << "skipped on Windows: needs ffmpeg and POSIX signals (see WindowsVideo)"; }

#else

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The rate the tests expect when they pass no --fps. One record then lasts 1/25 s, 40 ms, and its
// SIDE_DATA_SIZE samples fill just that time at SIDE_DATA_SIZE * FPS samples a second.
constexpr int FPS = 25;
// The middle of unsigned 8-bit sound; a sample of 0 is the lowest point of the wave, not silence.
constexpr std::uint8_t SILENCE = 128;


// Records of frame_pattern's levels, each with side data of its own.
Bytes patterned_records(int count) {
    Bytes file = frame_file_of(count);
    // One run of sound for the whole file, cut into pieces: record k gets the bytes from k *
    // SIDE_DATA_SIZE on, so the pieces joined in order give the run again.
    const Bytes side = side_data(static_cast<std::size_t>(count) * SIDE_DATA_SIZE);
    for (int k = 0; k < count; ++k)
        std::copy_n(side.begin() + k * SIDE_DATA_SIZE, SIDE_DATA_SIZE, file.begin() + k * RECORD_SIZE + SIDE_DATA_OFFSET);
    return file;
}

// What ffprobe says of each stream of a video: "video.nb_read_frames" -> "12".
std::map<std::string, std::string> probe(const std::string& video) {
    // With -count_frames ffprobe decodes the streams, so nb_read_frames is what can really be
    // read, not what a header claims. The exec makes ffprobe's status the shell's.
    RunResult run = run_shell(
        "exec ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,pix_fmt,sample_rate,nb_read_frames,r_frame_rate,width,height "
        "-of default \"$1\"",
        {video});
    EXPECT_EQ(run.status, 0) << run.err;
    // A stream's keys wait in `stream` until its closing line, since the codec_type that prefixes
    // them need not come first. A key that was not reported reads as an empty string through [],
    // which fails a comparison with the expected value.
    std::map<std::string, std::string> found, stream;
    std::string line;
    std::istringstream lines(run.out);
    while (std::getline(lines, line)) {
        if (line == "[/STREAM]") {
            for (const auto& [key, value] : stream)
                found[stream["codec_type"] + "." + key] = value;
            stream.clear();
        }
        // Split at the first '=' only; the [STREAM] and [/STREAM] lines have none and add no key.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            stream[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return found;
}

// Every picture of the video as grey samples, frame after frame.
Bytes decoded_pictures(const std::string& video) {
    // Raw grey video has no headers between frames, so picture k starts at byte k times the
    // picture's size; the tests index the result that way.
    RunResult run = run_shell("exec ffmpeg -v error -i \"$1\" -map 0:v -f rawvideo -pix_fmt gray -", {video});
    EXPECT_EQ(run.status, 0) << run.err;
    return Bytes(run.raw_out.begin(), run.raw_out.end());
}

// The sound as unsigned 8-bit mono samples at `rate`.
Bytes decoded_sound(const std::string& video, int rate) {
    // Callers pass the rate the stream should already have, so that ffmpeg need not resample; only
    // then can the bytes be compared with the side data one by one.
    RunResult run = run_shell("exec ffmpeg -v error -i \"$1\" -map 0:a -f u8 -ac 1 -ar \"$2\" -", {video, std::to_string(rate)});
    EXPECT_EQ(run.status, 0) << run.err;
    return Bytes(run.raw_out.begin(), run.raw_out.end());
}

// Record k as the device shows it: level L as grey 85 L, each sample a
// square of `scale`, then `extra_rows` black rows.
Bytes expected_picture(const Bytes& file, int k, int scale, int extra_rows = 0) {
    const std::size_t width = ROW_SAMPLES * static_cast<std::size_t>(scale);
    // Filled with black first: the loops below write only the scaled rows, which leaves the extra
    // rows at 0.
    Bytes picture(width * (PACKED_ROWS * static_cast<std::size_t>(scale) + static_cast<std::size_t>(extra_rows)), 0);
    for (std::size_t y = 0; y < PACKED_ROWS * static_cast<std::size_t>(scale); ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // Whole-number division repeats a sample: at scale 3, x of 0, 1 and 2 all read sample
            // 0, and x of 3 reads sample 1.
            const std::size_t sy = y / static_cast<std::size_t>(scale), sx = x / static_cast<std::size_t>(scale);
            const std::uint8_t packed = file[static_cast<std::size_t>(k) * RECORD_SIZE + sy * PACKED_ROW_SIZE + sx / 4];
            // Four samples share a byte, two bits each, the leftmost in the highest bits. Byte
            // 0x1B is 00 01 10 11: levels 0, 1, 2, 3, thus greys 0, 85, 170, 255.
            picture[y * width + x] = static_cast<std::uint8_t>(85 * ((packed >> (6 - 2 * (sx % 4))) & 3));
        }
    return picture;
}

// The mean distance between two pictures in grey steps, for lossy codecs, where samples may not
// match exactly. Both must hold `size` samples, and size must not be 0.
double mean_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    double total = 0;
    for (std::size_t i = 0; i < size; ++i)
        total += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return total / static_cast<double>(size);
}

class Preview : public ::testing::Test {
protected:
    // Must stay declared before `frames`, whose initialiser uses it: members are built in the
    // order of their declaration.
    TempDir dir;
    std::string frames = dir / "in.frames";
};

TEST_F(Preview, LosslessVideoHoldsEveryPictureAndTheSoundExactly) {
    SKIP_WITHOUT_FFMPEG();
    const int count = 12, scale = 3;
    const Bytes file = patterned_records(count);
    write_file(frames, file);
    const std::string video = dir / "out.mkv";
    RunResult run = run_frameview({"--video", "--scale", std::to_string(scale), frames, video});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    auto streams = probe(video);
    EXPECT_EQ(streams["video.codec_name"], "ffv1");
    EXPECT_EQ(streams["video.nb_read_frames"], std::to_string(count));
    EXPECT_EQ(streams["video.r_frame_rate"], "25/1");
    EXPECT_EQ(streams["video.width"], std::to_string(ROW_SAMPLES * scale));
    EXPECT_EQ(streams["video.height"], std::to_string(PACKED_ROWS * scale));
    // The sound keeps the rate of the side data, which is what allows the comparison byte for byte
    // at the end of this test.
    EXPECT_EQ(streams["audio.sample_rate"], std::to_string(SIDE_DATA_SIZE * FPS));

    const Bytes pictures = decoded_pictures(video);
    const std::size_t picture_size = ROW_SAMPLES * PACKED_ROWS * scale * scale;
    // Stops the test here if a picture is missing; the loop below would otherwise read past the
    // end of the decoded bytes.
    ASSERT_EQ(pictures.size(), count * picture_size);
    // Compared record by record, so that a failure names the record that differs.
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE(std::equal(pictures.begin() + k * picture_size, pictures.begin() + (k + 1) * picture_size,
                               expected_picture(file, k, scale).begin()))
            << "record " << k;

    Bytes side;
    for (int k = 0; k < count; ++k)
        side.insert(side.end(), file.begin() + k * RECORD_SIZE + SIDE_DATA_OFFSET,
                    file.begin() + k * RECORD_SIZE + SIDE_DATA_OFFSET + SIDE_DATA_SIZE);
    // Comparing whole vectors checks the length too: a sample of padding before or after the sound
    // fails as much as a changed one.
    EXPECT_EQ(decoded_sound(video, SIDE_DATA_SIZE * FPS), side);
}

// On a terminal the preview shows framepack-video's status line and
// summary; into a file or a pipe, nothing.
TEST_F(Preview, StatusLineShowsOnATerminalOnly) {
    SKIP_WITHOUT_FFMPEG();
    write_file(frames, patterned_records(50));
    const std::string video = dir / "v.mkv";
    // Standard error becomes a terminal for this run, and what is written there is read from
    // `terminal` instead of `err`.
    RunOptions on_terminal;
    on_terminal.err = Output::terminal;
    RunResult shown = run_program(FRAMEVIEW_PATH, {"--video", frames, video}, on_terminal);
    ASSERT_EQ(shown.status, 0) << shown.terminal;
    // 50 records at 25 a second are 2 seconds, hence 0:02 here and in the summary. The leading \r
    // returns to the start of the line, so that each status can overwrite the last.
    EXPECT_NE(shown.terminal.find("\rframe 0 of about 50 (0:00 of 0:02)"), std::string::npos) << shown.terminal;
    EXPECT_NE(shown.terminal.find(video + ": 50 frames, 0:02 at 25 fps\n"), std::string::npos) << shown.terminal;
    // The same command over the same video, now with standard error captured and not a terminal:
    // the only difference that matters is where the messages go.
    RunResult quiet = run_frameview({"--video", frames, video});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Preview, Mp4IsH264AndAacOfEveryRecord) {
    SKIP_WITHOUT_FFMPEG();
    const int count = 12;
    const Bytes file = patterned_records(count);
    write_file(frames, file);
    // Scale 4 makes the height even whatever PACKED_ROWS is; scale 3 keeps its parity, so an odd
    // PACKED_ROWS also tries the added black row.
    for (int scale : {4, 3}) {
        SCOPED_TRACE(scale);
        const std::string video = dir / "out.mp4";
        RunResult run = run_frameview({"--video", "--scale", std::to_string(scale), frames, video});
        ASSERT_EQ(run.status, 0) << run.err;
        auto streams = probe(video);
        EXPECT_EQ(streams["video.codec_name"], "h264");
        EXPECT_EQ(streams["video.pix_fmt"], "yuv420p");
        EXPECT_EQ(streams["video.nb_read_frames"], std::to_string(count));
        EXPECT_EQ(streams["video.r_frame_rate"], "25/1");
        EXPECT_EQ(streams["audio.codec_name"], "aac");
        EXPECT_EQ(streams["audio.sample_rate"], "48000");
        // An odd height gets one black row, as yuv420p needs.
        const int extra_rows = (PACKED_ROWS * scale) % 2;
        EXPECT_EQ(streams["video.height"], std::to_string(PACKED_ROWS * scale + extra_rows));
        const Bytes pictures = decoded_pictures(video);
        const std::size_t picture_size = ROW_SAMPLES * scale * (PACKED_ROWS * scale + extra_rows);
        ASSERT_EQ(pictures.size(), count * picture_size);
        // The first, one near the middle and the last of the 12 records. H.264 is lossy here, so
        // the mean difference is bounded at 6 of 255 grey steps instead of asking for equal
        // samples.
        for (int k : {0, 5, 11}) {
            const Bytes expected = expected_picture(file, k, scale, extra_rows);
            EXPECT_LT(mean_difference(pictures.data() + k * picture_size, expected.data(), picture_size), 6.0)
                << "record " << k;
        }
    }
}

TEST_F(Preview, WhiteRecordAndItsToneComeAtTheSameTime) {
    SKIP_WITHOUT_FFMPEG();
    // Black, silent records but one, which is white and carries a tone.
    const int count = 30, lit = 17;
    // The function gives the level of each sample: 3, the brightest, in record 17 and 0 in all
    // others. Record 17 starts at 17/25 = 0.68 s.
    Bytes file = frame_file_from(count, [](int k, std::size_t, std::size_t) { return k == lit ? 3u : 0u; });
    // The tone is a square wave of full swing, four samples at 0 and then four at 255. It is loud
    // from its first sample, so its start marks the start of the record.
    for (int k = 0; k < count; ++k)
        for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i)
            file[k * RECORD_SIZE + SIDE_DATA_OFFSET + i] = k == lit ? (i / 4 % 2 ? 255 : 0) : SILENCE;
    write_file(frames, file);
    const struct {
        const char* name;
        int rate;  // the sound's rate in the video
    } videos[] = {{"out.mkv", SIDE_DATA_SIZE * FPS}, {"out.mp4", 48000}};
    for (const auto& v : videos) {
        SCOPED_TRACE(v.name);
        const std::string video = dir / v.name;
        RunResult run = run_frameview({"--video", "--scale", "1", frames, video});
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes pictures = decoded_pictures(video);
        // The size is taken from the decoded bytes, not from the scale; the assertion then
        // requires that they divide evenly into 30 pictures.
        const std::size_t picture_size = pictures.size() / count;
        ASSERT_EQ(pictures.size(), count * picture_size);
        int white = -1;
        // Looks at one sample half-way through each picture. The threshold of 200 leaves room for
        // lossy coding, and `white` stays -1, which cannot equal `lit`, if no picture is bright.
        for (int k = 0; k < count && white < 0; ++k)
            if (pictures[k * picture_size + picture_size / 2] > 200)
                white = k;
        EXPECT_EQ(white, lit);
        const Bytes sound = decoded_sound(video, v.rate);
        // Passes over samples less than 64 from silence, half of the full swing, so that faint
        // noise a lossy codec adds before the tone is not taken for its start.
        std::size_t loud = 0;
        while (loud < sound.size() && std::abs(sound[loud] - SILENCE) < 64)
            ++loud;
        ASSERT_LT(loud, sound.size()) << "no tone";
        const double tone_starts = static_cast<double>(loud) / v.rate;
        // Half a record, 0.02 s, is allowed either way: for record 17 the tone must start between
        // 0.66 s and 0.70 s. A shift by a whole record, 0.04 s, fails.
        EXPECT_NEAR(tone_starts, static_cast<double>(white) / FPS, 1.0 / FPS / 2);
    }
}

TEST_F(Preview, ToneAndPictureStartTogetherOnTheVideosClock) {
    SKIP_WITHOUT_FFMPEG();
    // Silence but record 10, whose sound is a loud square wave.
    const int count = 25, loud_record = 10;
    Bytes file = frame_file_from(count, [](int, std::size_t, std::size_t) { return 0u; });
    // The wave starts at 255 and changes every 20 samples, so record 10 is loud from its first
    // sample.
    for (int k = 0; k < count; ++k)
        for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i)
            file[k * RECORD_SIZE + SIDE_DATA_OFFSET + i] = k == loud_record ? (i / 20 % 2 ? 0 : 255) : SILENCE;
    write_file(frames, file);
    for (const char* name : {"out.mkv", "out.mp4", "out.webm"}) {
        SCOPED_TRACE(name);
        const std::string video = dir / name;
        RunResult run = run_frameview({"--video", frames, video});
        ASSERT_EQ(run.status, 0) << run.err;
        // The sound on the file's own clock, from time 0, and where the
        // picture starts on that clock.
        RunResult sound = run_shell("exec ffmpeg -nostdin -v error -copyts -i \"$1\" -vn -ac 1 "
                                    "-af aresample=48000:async=1:first_pts=0 -f s16le -",
                                    {video});
        ASSERT_EQ(sound.status, 0) << sound.err;
        // A container may start its picture later than time 0, so the start is read from the file
        // and added below; assuming 0 would blame the sound for such an offset.
        RunResult start = run_shell("exec ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 \"$1\"",
                                    {video});
        const double picture_start = std::strtod(start.out.c_str(), nullptr);
        std::size_t first_loud = 0;
        const std::string& raw = sound.raw_out;
        // Joins two bytes, low byte first, into a signed sample. The casts to uint8_t keep a char
        // above 127 from spreading its sign over the high byte: 0x00 0x80 gives -32768. The bound
        // requires both bytes to be there.
        for (; 2 * first_loud + 1 < raw.size(); ++first_loud) {
            const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * first_loud]) |
                                                         static_cast<std::uint8_t>(raw[2 * first_loud + 1]) << 8);
            // About a quarter of the full swing of 32768, well above noise from coding.
            if (std::abs(value) > 8000)
                break;
        }
        ASSERT_LT(2 * first_loud + 1, raw.size()) << "no tone";
        // The resampler was told to begin at time 0 and fill gaps with silence, so an index is a
        // time on the file's clock: sample 19200 is 0.4 s. The 0.0002 s allowed below is under 10
        // samples.
        const double tone_at = static_cast<double>(first_loud) / 48000;
        const double picture_at = picture_start + static_cast<double>(loud_record) / FPS;
        // Within a few samples, which the resampler's first ramp takes.
        EXPECT_NEAR(tone_at, picture_at, 0.0002) << "tone " << tone_at << " s, its picture " << picture_at << " s";
    }
}

TEST_F(Preview, NoSoundLeavesTheSoundOut) {
    SKIP_WITHOUT_FFMPEG();
    write_file(frames, patterned_records(3));
    const std::string video = dir / "out.mkv";
    // A rate other than the 25 of the other tests, so that the check of r_frame_rate shows --fps
    // is followed.
    RunResult run = run_frameview({"--video", "--no-sound", "--fps", "10", frames, video});
    ASSERT_EQ(run.status, 0) << run.err;
    auto streams = probe(video);
    EXPECT_EQ(streams["video.nb_read_frames"], "3");
    EXPECT_EQ(streams["video.r_frame_rate"], "10/1");
    // Asks with count, since [] would add the missing key and could not tell it from an empty
    // value.
    EXPECT_EQ(streams.count("audio.sample_rate"), 0u);
}

TEST_F(Preview, CutSideDataIsPlayedWithWhatItHasThenSilence) {
    SKIP_WITHOUT_FFMPEG();
    Bytes file = patterned_records(3);
    file.resize(2 * RECORD_SIZE + SIDE_DATA_OFFSET + 100);  // record 2: the picture and 100 bytes of sound
    write_file(frames, file);
    const std::string video = dir / "out.mkv";
    RunResult run = run_frameview({"--video", frames, video});
    EXPECT_EQ(run.status, 1);  // the cut is reported, as for every rendering
    EXPECT_NE(run.err.find("ends inside a record"), std::string::npos) << run.err;
    // Status 1 does not mean no video here: the cut record still has its whole picture and is
    // played as the third frame.
    EXPECT_EQ(probe(video)["video.nb_read_frames"], "3");
    const Bytes sound = decoded_sound(video, SIDE_DATA_SIZE * FPS);
    // The sound is filled up to three whole records, so that it stays as long as the pictures.
    ASSERT_EQ(sound.size(), 3 * SIDE_DATA_SIZE);
    EXPECT_TRUE(std::equal(sound.begin() + 2 * SIDE_DATA_SIZE, sound.begin() + 2 * SIDE_DATA_SIZE + 100,
                           file.begin() + 2 * RECORD_SIZE + SIDE_DATA_OFFSET));
    EXPECT_TRUE(std::all_of(sound.begin() + 2 * SIDE_DATA_SIZE + 100, sound.end(), [](std::uint8_t s) { return s == SILENCE; }));
}

// A stand-in for ffmpeg, first on the PATH: it says two lines and fails.
std::string failing_ffmpeg(const TempDir& dir, const std::string& folder = "bin",
                           const std::string& last_line = "echo 'Error: the encoder is broken' >&2") {
    const std::string bin = dir / folder;
    fs::create_directory(bin);
    const std::string script = bin + "/ffmpeg";
    // `last_line` is a shell command, not the text to print. It should use shell builtins only, as
    // echo and for are, because the PATH in these tests holds nothing but this folder.
    const std::string text = "#!/bin/sh\necho 'ffmpeg version of a test' >&2\n" + last_line + "\nexit 1\n";
    write_file(script, Bytes(text.begin(), text.end()));
    // The file needs its execute permission, or a search of the PATH would not run it.
    fs::permissions(script, fs::perms::owner_all);
    return bin;
}

TEST_F(Preview, FailuresAreOneLineAndLeaveNoVideo) {
    write_file(frames, patterned_records(3));
    const std::string video = dir / "out.mp4";
    const Bytes old_video = {'o', 'l', 'd'};
    const std::string stand_in = failing_ffmpeg(dir);
    // ffmpeg names the file it writes, which is the temporary file.
    const std::string naming = failing_ffmpeg(dir, "naming", "for a; do last=$a; done; echo \"$last: Invalid argument\" >&2");
    const struct {
        const char* what;
        std::string path;  // the PATH frameview looks for ffmpeg on
        std::string err;
    } cases[] = {
        {"no ffmpeg", dir / "nowhere",
         "frameview: ffmpeg: not found; install it (Debian: apt-get install ffmpeg; Windows: put ffmpeg.exe on the PATH)\n"},
        {"ffmpeg fails", stand_in, "frameview: " + video + ": ffmpeg: Error: the encoder is broken\n"},
        {"ffmpeg names its output", naming, "frameview: " + video + ": ffmpeg: file:" + video + ": Invalid argument\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back before each case, so that every failure is tested against an old video that
        // must survive.
        write_file(video, old_video);
        // The assignment before exec sets the PATH for frameview alone and replaces the whole of
        // it, so an ffmpeg installed on the system is not found.
        RunResult run = run_shell("PATH=\"$1\" exec \"$2\" --video \"$3\" \"$4\"", {c.path, FRAMEVIEW_PATH, frames, video});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(video), old_video);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().extension() == ".tmp", false) << "left behind: " << entry.path();
    }
    // A second name for the frame file: comparing the two names as text would not show that the
    // video would replace its own input.
    fs::create_symlink(frames, dir / "same.mp4");
    // Status 2 is for a command line that is wrong in itself, 1 for files that cannot be used. In
    // the messages `/` binds before `+`, so each dir / "name" is a full path before it is joined.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err_starts;
    } refusals[] = {
        {{"--video", frames, dir / "same.mp4"}, 1, "frameview: " + dir / "same.mp4" + ": is the frame file; choose another name"},
        {{"--video", frames, dir / "out.avi"}, 2, "frameview: --video: the name of the video must end in"},
        {{"--video", frames, dir / "no/such/out.mp4"}, 1, "frameview: " + dir / "no/such/out.mp4" + ": cannot create"},
        {{"--no-sound", frames, dir / "out.png"}, 2, "frameview: --no-sound goes with --video"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.args.back());
        RunResult run = run_frameview(r.args);
        EXPECT_EQ(run.status, r.status);
        // rfind with position 0 tries only the start of the text, so 0 means that the message
        // begins with these words; the rest of it is left open.
        EXPECT_EQ(run.err.rfind(r.err_starts, 0), 0u) << run.err;
    }
}

TEST_F(Preview, InterruptedVideoLeavesNothingBehind) {
    SKIP_WITHOUT_FFMPEG();
    // 3000 records are two minutes of video, enough work that frameview should still be writing
    // when the signal comes 0.3 s later.
    write_file(frames, patterned_records(3000));
    const std::string video = dir / "out.mp4";
    const Bytes old_video = {'o', 'l', 'd'};
    write_file(video, old_video);
    RunningProgram run = start_program(FRAMEVIEW_PATH, {"--video", frames, video});
    usleep(300 * 1000);
    kill(run.pid, SIGTERM);
    RunResult result = finish_program(run, 30);
    // A run that finished before the signal would end with 0 instead of 143, 128 + 15, and show
    // nothing about interruption; hence the words added to the failure.
    EXPECT_EQ(result.status, 128 + SIGTERM) << "the signal came too late to test";
    EXPECT_EQ(result.err, "frameview: " + video + ": interrupted: the picture was not written\n");
    EXPECT_EQ(read_file(video), old_video);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
}

}  // namespace

#endif  // _WIN32
