// How the Windows build behaves where Windows differs: CR LF line ends on
// standard output, what counts as a console, names with / or \, relative
// and absolute, the 259-character limit, and names outside the ANSI code
// page; frameview's outputs refused as the frame file by another spelling,
// and its preview through an ffmpeg stand-in, the sound through a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"
#include "sound_dither.h"
#include "platform/terminal.h"

namespace {

constexpr std::size_t LONGEST_NAME = MAX_PATH - 1;

std::string with_backslashes(std::string name) {
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

class WindowsNames : public ::testing::Test {
protected:
    TempDir dir;
    Bytes side_bytes = side_data(2 * SIDE_DATA_SIZE);

    void SetUp() override { write_file(dir / "side.dat", side_bytes); }

    Bytes expected_frames() const { return expected_patterned_frames(1, side_bytes); }
};

TEST_F(WindowsNames, ProgressLinesEndInCrLf) {
    write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
    write_bitmap(dir.path(), "pic1.bmp", patterned_bitmap(1));
    RunResult run = run_framepack({dir / "out.frames", dir / "side.dat", dir / "pic", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.raw_out, "\r\nFrame: 0\r\nFrame: 1");
    EXPECT_EQ(read_file(dir / "out.frames"), expected_frames());  // the file itself is binary
}

std::string upper_case(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

TEST_F(WindowsNames, BitmapByAnotherSpellingIsRefusedAsTheFrameFile) {
    // Windows names a file regardless of case, and by a short 8.3 name too:
    // no comparison of names tells the frame file from the bitmap, its
    // identity does, before the bitmap is cut.
    std::filesystem::create_directories(dir / "sub");
    const std::string bitmap = dir / "sub/longframename0.bmp";
    write_bitmap(dir / "sub", "longframename0.bmp", patterned_bitmap(0));
    char short_name[MAX_PATH];
    const DWORD short_length = GetShortPathNameA(with_backslashes(bitmap).c_str(), short_name, MAX_PATH);
    struct {
        const char* what;
        std::string frame_file;
        std::string cwd;
    } cases[] = {
        {"upper case", "sub\\LONGFRAMENAME0.BMP", dir.path()},
        {"absolute, upper case", upper_case(with_backslashes(bitmap)), ""},
        {"forward slashes", "sub/longframename0.bmp", dir.path()},
        {"the short name", short_length > 0 ? std::string(short_name) : "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frame_file.empty())
            continue;  // no short names on this file system
        RunOptions options;
        options.cwd = c.cwd;
        RunResult run = run_framepack({c.frame_file, dir / "side.dat", with_backslashes(dir / "sub/longframename"), "0"}, options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "framepack: " + c.frame_file + ": is also the bitmap of frame 0\n");
        EXPECT_EQ(read_file(bitmap), patterned_bitmap(0));
    }
}

TEST_F(WindowsNames, SlashesAndBackslashesRelativeAndAbsolute) {
    std::filesystem::create_directories(dir / "sub/deeper");
    write_bitmap(dir / "sub/deeper", "pic0.bmp", patterned_bitmap(0));
    write_bitmap(dir / "sub/deeper", "pic1.bmp", patterned_bitmap(1));
    struct {
        std::vector<std::string> args;
        std::string cwd;
    } cases[] = {
        {{with_backslashes(dir / "a.frames"), with_backslashes(dir / "side.dat"),
          with_backslashes(dir / "sub/deeper/pic"), "1"}, ""},
        {{"a.frames", "side.dat", "sub\\deeper\\pic", "1"}, dir.path()},
        {{"a.frames", "side.dat", "sub/deeper/pic", "1"}, dir.path()},
        {{"..\\a.frames", "../side.dat", "deeper\\pic", "1"}, dir / "sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2]);
        std::filesystem::remove(dir / "a.frames");
        RunResult run = run_program(FRAMEPACK_PATH, c.args, in_folder(c.cwd));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir / "a.frames"), expected_frames());
    }
}

TEST_F(WindowsNames, NamesStopAt259Characters) {
    // Bitmap names of exactly the longest length, then one character more.
    const std::string base = dir.path() + "\\";
    const std::string prefix = base + std::string(LONGEST_NAME - base.size() - 5, 'p');  // + "0.bmp"
    ASSERT_EQ((prefix + "0.bmp").size(), LONGEST_NAME);
    write_file(prefix + "0.bmp", patterned_bitmap(0));
    write_file(prefix + "1.bmp", patterned_bitmap(1));
    RunResult run = run_framepack({dir / "out.frames", dir / "side.dat", prefix, "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "out.frames"), expected_frames());

    const std::string too_long = std::string(std::strerror(ENAMETOOLONG));
    run = run_framepack({dir / "out.frames", dir / "side.dat", prefix + "x", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack: " + prefix + "x0.bmp: cannot open: " + too_long + "\n" +
                           "framepack: " + prefix + "x1.bmp: cannot open: " + too_long + "\n");

    const std::string long_frame_file = base + std::string(LONGEST_NAME + 1 - base.size(), 'f');
    run = run_framepack({long_frame_file, dir / "side.dat", prefix, "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "framepack: " + long_frame_file + ": cannot create: " + too_long + "\n");
}

TEST(WindowsConsole, OnlyAConsoleCountsAsATerminal) {
    // NUL is a character device, which _isatty takes for a terminal; a
    // flush per frame into NUL would be a system call per frame for nothing.
    std::FILE* nul = std::fopen("NUL", "w");
    ASSERT_NE(nul, nullptr);
    EXPECT_FALSE(is_terminal(nul));
    std::fclose(nul);
    TempDir dir;
    std::FILE* file = std::fopen((dir / "plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(is_terminal(file));
    std::fclose(file);
}

// Runs framepack with a wide command line, as Explorer or PowerShell would
// pass a name with characters of any script.
int run_framepack_wide(const std::wstring& arguments) {
    std::wstring command = L"\"" + std::filesystem::path(FRAMEPACK_PATH).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(exit_code);
}

TEST_F(WindowsNames, NamesOutsideTheAnsiCodePageAreReportedNotGuessed) {
    // A prefix with Greek and CJK letters: it works exactly when the ANSI
    // code page can spell it; otherwise the bitmaps are reported missing.
    const std::wstring letters = L"\u03bb\u4e2d";
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, letters.c_str(), -1, nullptr, 0, nullptr, &lost);
    const std::filesystem::path folder = std::filesystem::path(dir.path()) / letters;
    std::filesystem::create_directory(folder);
    for (int k = 0; k < 2; ++k) {
        Bytes bitmap = patterned_bitmap(k);
        FILE* out = _wfopen((folder / (L"pic" + std::to_wstring(k) + L".bmp")).c_str(), L"wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bitmap.data(), 1, bitmap.size(), out);
        std::fclose(out);
    }
    const std::wstring wide_dir = std::filesystem::path(dir.path()).wstring();
    int status = run_framepack_wide(L"\"" + wide_dir + L"\\out.frames\" \"" + wide_dir + L"\\side.dat\" \"" +
                                    folder.wstring() + L"\\pic\" 1");
    if (lost) {
        EXPECT_EQ(status, 1) << "the code page cannot spell the name, so the bitmaps cannot be found";
        EXPECT_EQ(read_file(dir / "out.frames").size(), 2 * RECORD_SIZE);
    } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(dir / "out.frames"), expected_frames());
    }
}

// framepack-video.exe with stand-ins for ffmpeg.exe and ffprobe.exe first
// on the PATH: the processes are started, their arguments quoted so that
// they arrive as they were, their pipes read in binary, their failures and
// statuses reported.
class WindowsVideo : public ::testing::Test {
protected:
    TempDir dir;
    std::string log = dir / "arguments.txt";
    std::string frames = dir / "out.frames";
    std::string old_path;

    void SetUp() override {
        char full[MAX_PATH];
        GetFullPathNameA(STAND_IN_DIR, MAX_PATH, full, nullptr);
        const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
        old_path.resize(size);
        GetEnvironmentVariableA("PATH", old_path.data(), size);
        old_path.resize(size > 0 ? size - 1 : 0);
        SetEnvironmentVariableA("PATH", (with_backslashes(full) + ";" + old_path).c_str());
        SetEnvironmentVariableA("STAND_IN_LOG", log.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("PATH", old_path.c_str());
        SetEnvironmentVariableA("STAND_IN_LOG", nullptr);
    }
    std::string arguments() const {
        const Bytes bytes = file_exists(log) ? read_file(log) : Bytes{};
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(WindowsVideo, ConvertsThroughTheStandInWithArgumentsIntact) {
    const std::string video = dir / "my holiday, it's 50% & more.mkv";
    write_file(video, Bytes(10, 1));
    const std::string filter = "eq=contrast=1.3 \"quoted\" \\ back\\";
    RunResult run = run_program(FRAMEPACK_VIDEO_PATH, {"--filter", filter, video, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Bytes expected;
    for (int k = 0; k < 10; ++k) {
        const std::uint8_t levels[4] = {0x00, 0x55, 0xAA, 0xFF};
        // The stand-in's sound, (k + i) % 256 in 16 bits, as the run dithers it
        // to 8 (no stretch of it is silent).
        Bytes side(SIDE_DATA_SIZE);
        for (std::size_t i = 0; i < SIDE_DATA_SIZE; ++i) {
            const auto sample = static_cast<std::int16_t>((static_cast<int>((static_cast<std::size_t>(k) + i) % 256) - 128) * 256);
            side[i] = dithered_sample(sample, static_cast<std::int64_t>(static_cast<std::size_t>(k) * SIDE_DATA_SIZE + i));
        }
        const Bytes record = uniform_record(levels[k % 4], levels[k % 4], side);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(read_file(frames), expected);
    const std::string said = arguments();
    EXPECT_NE(said.find("\nfile:" + video + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find(filter + ",fps=25"), std::string::npos) << said;

    // Again, over the frame file just made: the new one takes its place.
    write_file(frames, Bytes(RECORD_SIZE, 0x3C));
    run = run_program(FRAMEPACK_VIDEO_PATH, {"--filter", filter, video, frames});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(frames), expected);
}

TEST_F(WindowsVideo, FailuresOfTheChildAreOneLine) {
    const std::string video = dir / "fail here.mkv";
    write_file(video, Bytes(10, 1));
    RunResult run = run_program(FRAMEPACK_VIDEO_PATH, {"--no-sound", video, frames});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: " + video + ": ffmpeg: Error: the stand-in was asked to fail\n");
    EXPECT_FALSE(file_exists(frames));  // a failed run makes none

    SetEnvironmentVariableA("PATH", old_path.c_str());  // no stand-in, no ffmpeg
    run = run_program(FRAMEPACK_VIDEO_PATH, {video, frames});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "framepack-video: ffprobe: not found; install it (Debian: apt-get install ffmpeg; "
                       "Windows: put ffprobe.exe on the PATH)\n");
}

#ifdef FRAMEVIEW_PATH
TEST_F(WindowsNames, FrameviewOutputByAnotherSpellingIsRefusedAsTheFrameFile) {
    const std::string frames = dir / "longframefile.frames";
    const Bytes records = Bytes(2 * RECORD_SIZE, 0x1B);
    write_file(frames, records);
    char short_name[MAX_PATH];
    const DWORD short_length = GetShortPathNameA(with_backslashes(frames).c_str(), short_name, MAX_PATH);
    const struct {
        const char* what;
        std::string output;
    } cases[] = {
        {"upper case", upper_case(with_backslashes(frames))},
        {"forward slashes", frames},
        {"the short name", short_length > 0 ? std::string(short_name) : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.output.empty())
            continue;  // no short names on this file system
        for (const char* mode : {"", "--animate"}) {
            std::vector<std::string> args = {with_backslashes(frames), c.output};
            if (*mode != '\0')
                args.insert(args.begin(), mode);
            const RunResult run = run_program(FRAMEVIEW_PATH, args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "frameview: " + c.output + ": is the frame file; choose another name for the picture\n");
            EXPECT_EQ(read_file(frames), records);
        }
    }
}

TEST_F(WindowsVideo, PreviewSendsEveryPictureAndTheSoundThroughAFile) {
    // A sample of 8 frames, its pictures and sound as frameview exports them.
    const std::string sample = dir / "sample";
    ASSERT_EQ(run_program(FRAMEPACK_SAMPLE_PATH, {sample, "7"}).status, 0);
    ASSERT_EQ(run_framepack({frames, sample + "/side.dat", sample + "/frame", "7"}).status, 0);
    const RunResult pictures = run_program(FRAMEVIEW_PATH, {"--export", "raw", frames});
    const RunResult sound = run_program(FRAMEVIEW_PATH, {"--export-side", frames});
    ASSERT_EQ(pictures.status, 0);
    ASSERT_EQ(sound.status, 0);
    std::string shown;  // the 39 rows of each, as the preview sends them
    for (std::size_t at = 0; at < pictures.out.size(); at += BITMAP_ROWS * ROW_SAMPLES)
        shown += pictures.out.substr(at, PACKED_ROWS * ROW_SAMPLES);

    const std::string got_pictures = dir / "pictures.got", got_sound = dir / "sound.got";
    SetEnvironmentVariableA("STAND_IN_PICTURE", got_pictures.c_str());
    SetEnvironmentVariableA("STAND_IN_SOUND", got_sound.c_str());
    const std::string video = dir / "my preview.mkv";
    const RunResult run = run_program(FRAMEVIEW_PATH, {"--video", "--scale", "1", frames, video});
    SetEnvironmentVariableA("STAND_IN_PICTURE", nullptr);
    SetEnvironmentVariableA("STAND_IN_SOUND", nullptr);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes sent = read_file(got_pictures), heard = read_file(got_sound);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), shown);
    EXPECT_EQ(std::string(heard.begin(), heard.end()), sound.out);
    EXPECT_EQ(read_file(video), Bytes({'s', 't', 'a', 'n', 'd', '-', 'i', 'n', ' ', 'v', 'i', 'd', 'e', 'o', '\n'}));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path().filename();
}
#endif

}  // namespace
