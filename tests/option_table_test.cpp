// Show that the command-line grammar the programs share reads what its
// table says and nothing else: a value after the name or after "=", flags
// without one, "--" and a lone "-", names in any place, help and version
// only when alone, and one message for each mistake; and that --help's
// option lines come from the same table.
#include <gtest/gtest.h>

#include "option_table.h"

#include <functional>
#include <stdexcept>

namespace {

// Feeds made-up command lines to the scanner and compares the outcome, the options given, the
// names and the messages with literal expectations. Tests of the grammar go through scan and TABLE
// and look only at the returned OptionScan, so the variables here merely give the table places to
// store into and are not reset between tests. Tests of stored values build their table with kinds
// around a fresh Taken instead. The rest check the texts made from a table (help, usage, number
// messages) and the exit codes that answer a command line.
std::string fps_text, fit_text;
bool quiet = false;
const std::vector<OptionDeclaration> TABLE = {
    text_option("--fps", "N", "frames a second", fps_text),
    flag_option("--quiet", "say nothing", quiet),
    text_option("--fit", "crop|pad|stretch|a-very-long-value", "how it fits\nto the screen", fit_text),
};

// Puts a program name in front, as main receives it, so callers list only what the user would type
// and an empty list still gives an argc of 1. The vector dies on return, but the callers pass
// string literals, which outlive the result.
OptionScan scan(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return scan_options(TABLE, static_cast<int>(args.size()), args.data());
}

// "--fps=7 a" as "fps:7 | a": what was given, then the names.
std::string read_back(const OptionScan& s) {
    std::string text;
    // g.option is an index into TABLE, so this works only for scans made with TABLE. A null value
    // marks a flag, while an empty one still prints its colon: "--fps=" reads back as "fps:".
    // Options come out in the order given, not in table order.
    for (const GivenOption& g : s.given)
        text += TABLE[g.option].name.substr(2) + (g.value != nullptr ? std::string(":") + g.value : "") + " ";
    text += "|";
    for (const char* name : s.operands)
        text += std::string(" ") + name;
    return text;
}

TEST(OptionTable, ReadsWhatTheTableSays) {
    // The read field holds either the read-back text or, for a line that is refused, the problem.
    // In the row with "--", the marker itself disappears and both "--quiet" and "-x" after it
    // become names; the lone "-" before it is a name as well.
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
    // Names must match in full and in case: "--fp" is not taken as short for "--fps", nor "--Fps"
    // as the same option. The message names the option without its "=1".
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
    // With company, "--version" is no longer special and falls through to the table, which does
    // not list it. An empty command line is not a mistake to the scanner; it reports options with
    // nothing given.
    EXPECT_EQ(scan({"--version", "x"}).outcome, ScanOutcome::usage_error);
    EXPECT_EQ(scan({}).outcome, ScanOutcome::options);
}

TEST(OptionTable, HelpLinesComeFromTheTable) {
    // Descriptions start in column 14 counted from 0. The --fit entry is too wide for that, so its
    // description moves to the next line, and the line break inside the description returns to the
    // same column. The help and version lines are added after the table's own.
    EXPECT_EQ(option_help(TABLE),
              "  --fps N     frames a second\n"
              "  --quiet     say nothing\n"
              "  --fit crop|pad|stretch|a-very-long-value\n"
              "              how it fits\n"
              "              to the screen\n"
              "  -h, --help  show this help and exit\n"
              "  --version   show the version and exit\n");
}

TEST(OptionTable, NumbersAreReadInOneWayByEveryOption) {
    // The third member excludes the lower bound, so "0" is refused by above_zero but read by
    // from_zero. The fourth asks for a whole value, not for a plain spelling: whole reads "1e1" as
    // 10 and refuses "2.5".
    const NumberRange above_zero{0, 1000, true};
    const NumberRange from_zero{0, 10};
    const NumberRange signed_range{-100, 100};
    const NumberRange whole{1, 999, false, true};
    const struct {
        const char* text;
        const NumberRange* range;
        std::optional<double> value;  // nothing: refused
    } cases[] = {
        {"25", &above_zero, 25},
        {"025", &above_zero, 25},
        {"29.97", &above_zero, 29.97},
        {"2.5e1", &above_zero, 25},
        {"1E3", &above_zero, 1000},
        {"1000", &above_zero, 1000},
        {"1e-1", &above_zero, 0.1},
        {".5", &above_zero, 0.5},
        {"5.", &above_zero, 5},
        {"+7", &above_zero, 7},
        {"0", &above_zero, std::nullopt},
        {"1000.5", &above_zero, std::nullopt},
        {"1e4", &above_zero, std::nullopt},
        {"0", &from_zero, 0},
        {"-0.5", &from_zero, std::nullopt},
        {"-6", &signed_range, -6},
        {"-1e1", &signed_range, -10},
        {"1e1", &whole, 10},
        {"0", &whole, std::nullopt},
        {"2.5", &whole, std::nullopt},
        {"1000", &whole, std::nullopt},
        // Not numbers, whatever strtod would make of them.
        {"", &above_zero, std::nullopt},
        {".", &above_zero, std::nullopt},
        {"e5", &above_zero, std::nullopt},
        {"1e", &above_zero, std::nullopt},
        {"1e+", &above_zero, std::nullopt},
        {"inf", &above_zero, std::nullopt},
        {"nan", &above_zero, std::nullopt},
        {"0x10", &above_zero, std::nullopt},
        {" 5", &above_zero, std::nullopt},
        {"5 ", &above_zero, std::nullopt},
        {"1/2", &above_zero, std::nullopt},
        {"1,5", &above_zero, std::nullopt},
        {"--5", &signed_range, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> read = read_number(c.text, *c.range);
        EXPECT_EQ(read.has_value(), c.value.has_value());
        // The check above does not stop the test when it fails, so both sides must hold a value
        // before either is dereferenced.
        if (read && c.value) {
            EXPECT_DOUBLE_EQ(*read, *c.value);
        }
    }
}

TEST(OptionTable, NumberMessagesHaveOneForm) {
    // The wording follows the range: an excluded lower bound gives "above 0 and up to 1000", an
    // included one "from 0 to 10", and the whole flag adds "whole". The refused text is repeated
    // as typed, so "1e9" is not rewritten as a number.
    EXPECT_EQ(number_problem("--fps", {0, 1000, true}, "x"), "--fps: expects a number above 0 and up to 1000: x");
    EXPECT_EQ(number_problem("--sharpen", {0, 10}, "11"), "--sharpen: expects a number from 0 to 10: 11");
    EXPECT_EQ(number_problem("--jobs", {1, 999, false, true}, "0"), "--jobs: expects a whole number from 1 to 999: 0");
    EXPECT_EQ(number_problem("--gain", {-100, 100}, "1e9"), "--gain: expects a number from -100 to 100: 1e9");
    EXPECT_EQ(number_text(29.97), "29.97");
    EXPECT_EQ(number_text(25), "25");
    EXPECT_EQ(number_text(0.1), "0.1");
}

// Each kind of declaration takes its value into its place, or says what it
// expects, in one form for all.
enum class Fit { crop, pad, stretch };

// The places that the options built by kinds store into. The initial values are what remains when
// an option is not given, and a null side tells "not given" apart from any text.
struct Taken {
    double fps = 25;
    unsigned jobs = 0;
    Fit fit = Fit::crop;
    std::string start, filter;
    const char* side = nullptr;
    bool quiet = false;
    std::string odd;
};

// The declarations refer to the members of t, and the lambda captures t by reference, so t must
// outlive every use of the returned table.
std::vector<OptionDeclaration> kinds(Taken& t) {
    return {
        number_option("--fps", "N", "", NumberRange{0, 1000, true}, t.fps),
        number_option("--jobs", "N", "", NumberRange{1, 999, false, true}, t.jobs),
        choice_option("--fit", "", {{"crop", Fit::crop}, {"pad", Fit::pad}, {"stretch", Fit::stretch}}, t.fit),
        time_option("--start", "TIME", "", t.start),
        text_option("--filter", "FILTERS", "", t.filter),
        text_option("--side", "FILE", "", t.side),
        flag_option("--quiet", "", t.quiet),
        other_option("--odd", "X", "", [&t](const char* value) {
            if (std::string(value) == "no")
                return std::string("--odd: expects anything but no");
            t.odd = value;
            return std::string();
        }),
    };
}

TEST(OptionTable, EachKindTakesItsValueOrSaysWhatItExpects) {
    // Rows that expect a problem carry no check function. Calling an empty std::function throws,
    // so check may run only in the branch where problem is empty.
    const struct {
        std::vector<const char*> args;
        std::string problem;  // "" when taken
        std::function<bool(const Taken&)> check;
    } cases[] = {
        {{"--fps", "29.97"}, "", [](const Taken& t) { return t.fps == 29.97; }},
        {{"--fps=2.5e1"}, "", [](const Taken& t) { return t.fps == 25; }},
        {{"--fps", "0"}, "--fps: expects a number above 0 and up to 1000: 0", nullptr},
        {{"--jobs", "1e1"}, "", [](const Taken& t) { return t.jobs == 10; }},
        {{"--jobs", "2.5"}, "--jobs: expects a whole number from 1 to 999: 2.5", nullptr},
        {{"--fit", "pad"}, "", [](const Taken& t) { return t.fit == Fit::pad; }},
        {{"--fit", "Pad"}, "--fit: expects crop, pad or stretch: Pad", nullptr},
        {{"--start", "0:01:30.5"}, "", [](const Taken& t) { return t.start == "0:01:30.5"; }},
        {{"--start", "1m"}, "--start: expects a time such as 90, 1:30 or 0:01:30.5: 1m", nullptr},
        {{"--start="}, "--start: expects a time such as 90, 1:30 or 0:01:30.5: ", nullptr},
        {{"--filter", "eq=contrast=1.3"}, "", [](const Taken& t) { return t.filter == "eq=contrast=1.3"; }},
        {{"--side", "s.dat"}, "", [](const Taken& t) { return t.side != nullptr && std::string(t.side) == "s.dat"; }},
        {{"--quiet"}, "", [](const Taken& t) { return t.quiet; }},
        {{"--quiet=1"}, "--quiet takes no value", nullptr},
        {{"--odd", "yes"}, "", [](const Taken& t) { return t.odd == "yes"; }},
        {{"--odd", "no"}, "--odd: expects anything but no", nullptr},
        // The first refusal is the one said, in the order given.
        {{"--fit", "x", "--fps", "0"}, "--fit: expects crop, pad or stretch: x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A fresh Taken for each row keeps a value stored by one row from satisfying the check of
        // a later one.
        Taken taken;
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "prog");
        // The scan itself stores the values through the table, so taken can be checked as soon as
        // it returns. The table is a temporary that is gone after this statement; only the outcome
        // and the problem are used from then on.
        const OptionScan s = scan_options(kinds(taken), static_cast<int>(args.size()), args.data());
        if (c.problem.empty()) {
            EXPECT_EQ(s.outcome, ScanOutcome::options) << s.problem;
            EXPECT_TRUE(c.check(taken));
        } else {
            EXPECT_EQ(s.outcome, ScanOutcome::usage_error);
            EXPECT_EQ(s.problem, c.problem);
        }
    }
    Taken unused;
    EXPECT_NE(option_help(kinds(unused)).find("  --fit crop|pad|stretch"), std::string::npos) << "a choice's names in --help";
}

TEST(OptionTable, HelpVersionAndUsageAnsweredInOnePlace) {
    const ProgramTexts texts{"usage: prog\n", "help\n", "prog 1\n"};
    // An empty optional tells the program to carry on; a number is the status to exit with.
    EXPECT_EQ(answer_command_line(CommandOutcome::run, "", texts), std::nullopt);
    // Reading the captured text also ends the capture, so each call that prints needs a new one
    // started before it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(answer_command_line(CommandOutcome::help, "", texts), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "help\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(answer_command_line(CommandOutcome::version, "", texts), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog 1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(answer_command_line(CommandOutcome::usage_error, "--x: no", texts), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    // Searches for the text instead of comparing all of stderr, which leaves room for a prefix
    // before the problem. The usage must follow directly on the next line.
    EXPECT_NE(err.find("--x: no\nusage: prog\n"), std::string::npos) << err;
}

// The usage lines come from the table: each option's value as declared,
// "{options}" for all of them with the alternatives joined, each line's
// words within USAGE_WIDTH, broken only between groups.
TEST(OptionTable, UsageLinesComeFromTheTable) {
    bool silent = false, loud = false;
    const std::vector<OptionDeclaration> table = {
        text_option("--fps", "N", "frames a second", fps_text),
        flag_option("--quiet", "say nothing", quiet),
        flag_option("--silent", "no sound", silent),
        joining(flag_option("--loud", "all the sound", loud)),
        text_option("--fit", "crop|pad|stretch", "how it fits", fit_text),
    };
    // In the second case the words of the first line take 69 columns and " IN" would make 72, so
    // IN moves down. In the third, the whole "[--quiet ...]" group moves to a new line because a
    // break inside its brackets is not allowed.
    const struct {
        const char* what;
        std::vector<std::string> forms;
        std::string usage;
    } cases[] = {
        {"a form written from the table", {"--fit [--fps] [--quiet [--fps]] IN OUT"},
         "usage: prog --fit crop|pad|stretch [--fps N] [--quiet [--fps N]] IN OUT\n"
         "       prog -h | --help\n"
         "       prog --version\n"},
        {"every option, alternatives joined", {"{options} IN"},
         "usage: prog [--fps N] [--quiet] [--silent | --loud] [--fit crop|pad|stretch]\n"
         "           IN\n"
         "       prog -h | --help\n"
         "       prog --version\n"},
        {"a long form broken between groups",
         {"[--fps] [--fit] [--fps] [--fit] [--fps] [--quiet [--fps] [--fit]] LONG_INPUT_NAME OUT"},
         "usage: prog [--fps N] [--fit crop|pad|stretch] [--fps N]\n"
         "           [--fit crop|pad|stretch] [--fps N]\n"
         "           [--quiet [--fps N] [--fit crop|pad|stretch]] LONG_INPUT_NAME OUT\n"
         "       prog -h | --help\n"
         "       prog --version\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string usage = usage_text("prog", table, c.forms);
        EXPECT_EQ(usage, c.usage);
        std::size_t from = 0;
        for (std::size_t end; (end = usage.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string line = usage.substr(from, end - from);
            // Only the words count towards the width, so the 7 characters of "usage: " or the
            // indent of a later line are left out.
            const std::size_t words = line.rfind("usage: ", 0) == 0 ? 7 : line.find_first_not_of(' ');
            EXPECT_LE(line.size() - words, USAGE_WIDTH) << line;
        }
    }
    // A form naming an undeclared option is a mistake in the program, not in what the user typed,
    // so it throws instead of giving a usage error.
    EXPECT_THROW(usage_text("prog", table, {"[--gamma] IN"}), std::logic_error) << "an option the table lacks";
}

TEST(OptionTable, ExitStatusLineFromTheStatuses) {
    EXPECT_EQ(exit_status_text(), "Exit status: 0 on success, 1 on failure, 2 on usage errors.\n");
    // The failure wording is the first argument and the success wording the second, the reverse of
    // their order in the sentence.
    EXPECT_EQ(exit_status_text("if any file failed", "on complete success"),
              "Exit status: 0 on complete success, 1 if any file failed, 2 on usage errors.\n");
}

}  // namespace
