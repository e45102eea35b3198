// Show that the messages the user's documents quote are the programs' own:
// each quote, found in the README or the programs' pages in docs/ as it is
// written there, is what the program says in the case the page gives it
// for (names in the quote, such as OUT.png or shots/f12.bmp, stand for the
// test's own).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(ReadmeMessages, Posix) { GTEST_SKIP() << "skipped on Windows: needs a POSIX shell"; }

#else

namespace {

// The README and the programs' pages with every run of white space one
// blank, as a quote that breaks across lines reads.
std::string readme_text() {
    std::stringstream whole;
    for (const char* page : {"/README.md", "/docs/framepack.md", "/docs/frameview.md", "/docs/video.md"}) {
        std::ifstream in(std::string(SOURCE_DIR) + page);
        EXPECT_TRUE(in) << "cannot read " << page;
        whole << in.rdbuf() << "\n";
    }
    std::string text;
    bool blank = false;
    for (char c : whole.str()) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && !blank)
            text += ' ';
        else if (!space)
            text += c;
        blank = space;
    }
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Quote {
    const char* what;
    std::string quoted;                   // as the README has it, between backticks
    std::vector<std::pair<std::string, std::string>> names;  // the quote's names, and the test's
    std::string script;                   // the case; $D is the test's folder
};

TEST(ReadmeMessages, QuotedMessagesAreThePrograms) {
    const std::string readme = readme_text();
    TempDir dir;
    const std::string d = dir.path();
    // A sample of three frames to look at, and a video-like file.
    ASSERT_EQ(run_program(FRAMEPACK_SAMPLE_PATH, {d + "/s", "2"}).status, 0);
    ASSERT_EQ(run_framepack({d + "/s.frames", d + "/s/side.dat", d + "/s/frame", "2"}).status, 0);
    const std::string env = "D=\"$1\"; P=\"$2\"; V=\"$3\"; S=\"$4\"; ";
    const Quote quotes[] = {
        {"a bitmap that is not there", "framepack: shots/f12.bmp: cannot open: No such file or directory",
         {{"shots/f12.bmp", d + "/s/none12.bmp"}},
         "\"$P\" \"$D/x.frames\" \"$D/s/side.dat\" \"$D/s/none\" 12 2>&1 >/dev/null | grep none12"},
        {"a frame of the wrong size on standard input",
         "standard input: frame 0 is 640x360; frames must be 304x40 or 304x39 (scale them first)", {},
         "{ printf 'P5\\n640 360\\n255\\n'; head -c 230400 /dev/zero; } | \"$P\" --stdin pgm \"$D/x.frames\" \"$D/s/side.dat\" "
         "2>&1 >/dev/null | sed 's/^framepack: //'"},
        {"a raw stream that ends inside a frame", "standard input: too short: ends after R of 12160 bytes, in frame K",
         {{"R", "100"}, {"K", "1"}},
         "head -c 12260 /dev/zero | \"$P\" --stdin raw \"$D/x.frames\" \"$D/s/side.dat\" 2>&1 >/dev/null | sed 's/^framepack: //'"},
        {"the picture named as the frame file",
         "frameview: OUT.png: is the frame file; choose another name for the picture", {{"OUT.png", d + "/s.frames"}},
         "\"$V\" \"$D/s.frames\" \"$D/s.frames\" 2>&1"},
        {"the listing sent into the frame file", "standard output: is the frame file; send the listing elsewhere", {},
         "cp \"$D/s.frames\" \"$D/t.frames\"; \"$V\" --info \"$D/t.frames\" 2>&1 >>\"$D/t.frames\" | sed 's/^frameview: //'"},
        {"the listing onto a closed standard output", "standard output: cannot write: it is closed", {},
         "\"$V\" --info \"$D/s.frames\" 2>&1 >&- | sed 's/^frameview: //'"},
        {"ffmpeg missing for a preview",
         "frameview: ffmpeg: not found; install it (Debian: apt-get install ffmpeg; Windows: put ffmpeg.exe on the PATH)", {},
         "PATH=/nonexistent \"$V\" --video \"$D/s.frames\" \"$D/v.mp4\" 2>&1"},
        {"a sheet named as another kind of picture",
         "the contact sheet writes PNG, not jpg; name the file .png (or give it no extension)", {},
         "\"$V\" \"$D/s.frames\" \"$D/x.jpg\" 2>&1 | head -1 | sed \"s|^frameview: ||; s|: $D/x.jpg\\$||\""},
        {"a video given as the frame file", "is a video, not a frame file; framepack-video makes a frame file of it", {},
         "printf '\\032\\105\\337\\243matroska' > \"$D/v.mkv\"; \"$V\" \"$D/v.mkv\" \"$D/x.png\" 2>&1 | sed 's/^frameview: [^:]*: //'"},
    };
    for (const Quote& q : quotes) {
        SCOPED_TRACE(q.what);
        EXPECT_NE(readme.find("`" + q.quoted + "`"), std::string::npos) << "no page quotes any longer: " << q.quoted;
        std::string expected = q.quoted;
        for (const auto& [from, to] : q.names)
            expected = replaced(expected, from, to);
        RunResult run = run_shell(env + q.script, {d, FRAMEPACK_PATH, FRAMEVIEW_PATH, FRAMEPACK_SAMPLE_PATH});
        EXPECT_EQ(run.out, expected + "\n");
    }
}

}  // namespace

#endif
