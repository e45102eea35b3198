// Show that the command-line grammar the programs share reads what its
// table says and nothing else: a value after the name or after "=", flags
// without one, "--" and a lone "-", names in any place, help and version
// only when alone, and one message for each mistake; and that --help's
// option lines come from the same table.
#include <gtest/gtest.h>

#include "option_table.h"

namespace {

const std::vector<OptionDeclaration> TABLE = {
    {"--fps", "N", "frames a second"},
    {"--quiet", nullptr, "say nothing"},
    {"--fit", "crop|pad|stretch|a-very-long-value", "how it fits\nto the screen"},
};

OptionScan scan(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return scan_options(TABLE, static_cast<int>(args.size()), args.data());
}

// "--fps=7 a" as "fps:7 | a": what was given, then the names.
std::string read_back(const OptionScan& s) {
    std::string text;
    for (const GivenOption& g : s.given)
        text += std::string(TABLE[g.option].name + 2) + (g.value != nullptr ? std::string(":") + g.value : "") + " ";
    text += "|";
    for (const char* name : s.operands)
        text += std::string(" ") + name;
    return text;
}

TEST(OptionTable, ReadsWhatTheTableSays) {
    const struct {
        std::vector<const char*> args;
        std::string read;
    } cases[] = {
        {{"--fps", "30", "in", "out"}, "fps:30 | in out"},
        {{"in", "--fps=30", "out", "--quiet"}, "fps:30 quiet | in out"},
        {{"--fps=", "in"}, "fps: | in"},
        {{"--fps", "--quiet"}, "fps:--quiet |"},  // a value may look like an option
        {{"--fit=a=b"}, "fit:a=b |"},
        {{"-", "--", "--quiet", "-x"}, "| - --quiet -x"},
        {{"--fps", "1", "--fps", "2"}, "fps:1 fps:2 |"},  // in order: the last one counts where it matters
        {{"--help", "in"}, "unknown option: --help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const OptionScan s = scan(c.args);
        EXPECT_EQ(s.outcome == ScanOutcome::usage_error ? s.problem : read_back(s), c.read);
    }
}

TEST(OptionTable, MistakesAreUsageErrorsWithOneMessage) {
    const struct {
        std::vector<const char*> args;
        std::string problem;
    } cases[] = {
        {{"in", "--fps"}, "--fps needs a value"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--fp", "1"}, "unknown option: --fp"},
        {{"-q"}, "unknown option: -q"},
        {{"--Fps=1"}, "unknown option: --Fps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const OptionScan s = scan(c.args);
        EXPECT_EQ(s.outcome, ScanOutcome::usage_error);
        EXPECT_EQ(s.problem, c.problem);
    }
}

TEST(OptionTable, HelpAndVersionAnswerWhenAlone) {
    EXPECT_EQ(scan({"-h"}).outcome, ScanOutcome::help);
    EXPECT_EQ(scan({"--help"}).outcome, ScanOutcome::help);
    EXPECT_EQ(scan({"--version"}).outcome, ScanOutcome::version);
    EXPECT_EQ(scan({"--version", "x"}).outcome, ScanOutcome::usage_error);
    EXPECT_EQ(scan({}).outcome, ScanOutcome::options);
}

TEST(OptionTable, HelpLinesComeFromTheTable) {
    EXPECT_EQ(option_help(TABLE),
              "  --fps N     frames a second\n"
              "  --quiet     say nothing\n"
              "  --fit crop|pad|stretch|a-very-long-value\n"
              "              how it fits\n"
              "              to the screen\n"
              "  -h, --help  show this help and exit\n"
              "  --version   show the version and exit\n");
}

}  // namespace
