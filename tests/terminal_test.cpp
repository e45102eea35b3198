// framepack with a terminal as stdout and stderr: each progress text shows
// before that frame's work, and a message starts on a line of its own; with
// a terminal or a file on either side, messages are one line each and get a
// line feed before them only where they follow progress text.
#include <gtest/gtest.h>

#ifdef _WIN32

// A console cannot be faked for a child process here the way a
// pseudo-terminal can; the test says so rather than vanish.
TEST(Terminal, ProgressShowsBeforeEachFrameAndMessagesStartALine) {
    GTEST_SKIP() << "skipped on Windows: needs a pseudo-terminal";
}

TEST(Terminal, EveryMixOfTerminalsAndFilesGivesOneLinePerMessage) {
    GTEST_SKIP() << "skipped on Windows: needs a pseudo-terminal";
}

#else

#include <string>

#include "e2e_helpers.h"

namespace {

TEST(Terminal, ProgressShowsBeforeEachFrameAndMessagesStartALine) {
    TempDir dir;
    write_file(dir / "side.dat", side_data(3 * SIDE_DATA_SIZE));
    write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
    write_bitmap(dir.path(), "pic2.bmp", patterned_bitmap(2));
    RunOptions on_terminal;
    on_terminal.out = on_terminal.err = Output::terminal;
    RunResult run = run_framepack({dir / "out.frames", dir / "side.dat", dir / "pic", "2"}, on_terminal);
    EXPECT_EQ(run.status, 1);
    // Frame 1's text is on the terminal before its bitmap's failure, and the
    // message does not run on from "Frame: 1".
    EXPECT_EQ(run.terminal, "\nFrame: 0\nFrame: 1\nframepack: " + dir / "pic1.bmp" +
                         ": cannot open: No such file or directory\n\nFrame: 2");
}


TEST(Terminal, EveryMixOfTerminalsAndFilesGivesOneLinePerMessage) {
    using O = Output;
    const struct {
        const char* what;
        O out, err;
    } destinations[] = {
        {"both on the terminal", O::terminal, O::terminal},
        {"progress on the terminal, messages to a file", O::terminal, O::captured},
        {"progress to a file, messages on the terminal", O::captured, O::terminal},
        {"each to a file of its own", O::captured, O::captured},
        {"both to one file", O::captured, O::same_as_stdout},
    };
    for (bool two_failures : {false, true}) {
        TempDir dir;
        // Frame 1's bitmap is missing; with two failures its side data ends there too.
        write_file(dir / "side.dat", side_data((two_failures ? 1 : 3) * SIDE_DATA_SIZE + 10));
        write_bitmap(dir.path(), "pic0.bmp", patterned_bitmap(0));
        write_bitmap(dir.path(), "pic2.bmp", patterned_bitmap(2));
        std::string messages = "framepack: " + dir / "pic1.bmp" + ": cannot open: No such file or directory\n";
        if (two_failures)
            messages += "framepack: " + dir / "side.dat" +
                        ": too short: ends after 491 bytes, in frame 1; side data from there on is zero\n";
        for (const auto& d : destinations) {
            SCOPED_TRACE(std::string(d.what) + (two_failures ? ", two failures in frame 1" : ", one failure"));
            RunOptions options;
            options.out = d.out;
            options.err = d.err;
            RunResult shown = run_framepack({dir / "out.frames", dir / "side.dat", dir / "pic", "2"}, options);
            EXPECT_EQ(shown.status, 1);
            const bool shared = d.err == O::same_as_stdout || (d.out == O::terminal && d.err == O::terminal);
            const std::string together = progress_text(1) + "\n" + messages + "\nFrame: 2";
            const std::string& both = d.out == O::terminal ? shown.terminal : shown.out;
            if (shared) {
                EXPECT_EQ(both, together);
                continue;
            }
            // Apart, at most one of the two is the terminal.
            EXPECT_EQ(d.out == O::terminal ? shown.terminal : shown.out, progress_text(2));
            EXPECT_EQ(d.err == O::terminal ? shown.terminal : shown.err, messages);
        }
    }
}

}  // namespace

#endif  // _WIN32
