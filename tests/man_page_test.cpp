// Each program's --help opens with the synopsis of its man page, line for
// line, so the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "version.h"

namespace {

// The lines between .nf and .fi after .SH SYNOPSIS, with roff's \- unescaped
// and without their indent (a usage's continued lines are indented).
std::vector<std::string> man_synopsis(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    std::string line;
    bool in_synopsis = false, in_block = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0)
            in_synopsis = line == ".SH SYNOPSIS";
        else if (in_synopsis && line == ".nf")
            in_block = true;
        else if (in_block && line == ".fi")
            break;
        else if (in_block) {
            for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
                line.erase(at, 1);
            lines.push_back(line.substr(std::min(line.size(), line.find_first_not_of(' '))));
        }
    }
    return lines;
}

// The usage lines that open --help, without "usage: " and the indent.
std::vector<std::string> help_synopsis(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        std::size_t start = line.rfind("usage: ", 0) == 0 ? 7 : line.find_first_not_of(' ');
        lines.push_back(line.substr(start));
    }
    return lines;
}

TEST(Version, EachProgramPrintsItsNameAndTheProjectsVersion) {
    // The version as the build states it, apart from the header the
    // programs take it from.
    const std::string version = FRAMEPACK_VERSION;  // as the build read it
    ASSERT_NE(version.find_first_of("0123456789"), std::string::npos) << version;
    for (const auto& [program, name] : {std::pair{FRAMEPACK_PATH, "framepack"}, std::pair{FRAMEVIEW_PATH, "frameview"},
                                        std::pair{FRAMEPACK_VIDEO_PATH, "framepack-video"},
                                        std::pair{FRAMEPACK_SAMPLE_PATH, "framepack-sample"}}) {
        SCOPED_TRACE(name);
        RunResult run = run_program(program, {"--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(name) + " " + version + "\n");
    }
}

TEST(ManPages, HelpMatchesTheSynopsis) {
    struct {
        const char* program;
        std::string man_page;
    } cases[] = {
        {FRAMEPACK_PATH, std::string(SOURCE_DIR) + "/docs/man/framepack.1"},
        {FRAMEVIEW_PATH, std::string(SOURCE_DIR) + "/docs/man/frameview.1"},
        {FRAMEPACK_VIDEO_PATH, std::string(SOURCE_DIR) + "/docs/man/framepack-video.1"},
        {FRAMEPACK_SAMPLE_PATH, std::string(SOURCE_DIR) + "/docs/man/framepack-sample.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.man_page);
        RunResult run = run_program(c.program, {"--help"});
        EXPECT_EQ(run.status, 0);
        std::vector<std::string> synopsis = man_synopsis(c.man_page);
        EXPECT_GE(synopsis.size(), 1u);
        EXPECT_EQ(help_synopsis(run.out), synopsis);
        // The usage fits a terminal of 80 columns, and so does the manual.
        for (const std::string& line : help_synopsis(run.out))
            EXPECT_LE(line.size() + 11, 80u) << line;
    }
}

#ifndef _WIN32
// Each manual reads on a terminal of 80 columns: no line of it, as man
// lays it out there, is wider.
TEST(ManPages, FitEightyColumns) {
    if (run_shell("command -v man >/dev/null", {}).status != 0)
        GTEST_SKIP() << "no man here";
    for (const char* page : {"framepack.1", "frameview.1", "framepack-video.1", "framepack-sample.1"}) {
        SCOPED_TRACE(page);
        RunResult run = run_shell("MANWIDTH=80 MAN_KEEP_FORMATTING= exec man -l \"$1\" 2>/dev/null | col -b",
                                  {std::string(SOURCE_DIR) + "/docs/man/" + page});
        ASSERT_EQ(run.status, 0);
        EXPECT_GT(run.out.size(), 1000u);
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
}
#endif

}  // namespace
