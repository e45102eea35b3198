// The command-line grammar every program but framepack shares (framepack's
// four positional arguments are read as they always were): a table of
// options, each declared once with its name, whether it takes a value and
// its help line, from which come the scan, the option lines of --help and
// the errors.  `--name VALUE` and `--name=VALUE` both work, `--` ends the
// options, a lone `-` is a name like any other, `-h`, `--help` and
// `--version` answer when given alone.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What an option's value is: none (a flag), a text, a number in a range,
// one of a list of names, a time in ffmpeg's syntax, or a form of its own.
enum class OptionKind { flag, text, number, choice, time, other };

// One option: its name, its value's name and its help line, its kind, and
// where its value goes.  Made by the functions below, each for its kind.
struct OptionDeclaration {
    std::string name;        // "--fps"
    std::string value_name;  // "N"; empty for a flag
    std::string help;        // its text in --help; lines after the first start with "\n"
    OptionKind kind = OptionKind::flag;
    // Takes the value (nullptr for a flag) into its place: "" when taken,
    // or the usage error ("--fps: expects a number above 0 and up to 1000: x").
    std::function<std::string(const char* value)> take;
    // Shown in the usage with the option before it, as its alternative.
    bool joins = false;
};

enum class ScanOutcome { options, help, version, usage_error };

struct GivenOption {
    std::size_t option;  // its place in the table
    const char* value;   // nullptr for a flag
};

struct OptionScan {
    ScanOutcome outcome = ScanOutcome::options;
    std::vector<GivenOption> given;     // in the order given
    std::vector<const char*> operands;  // the names, in order
    std::string problem;                // for usage_error: "unknown option: --x", "--fps needs a value"
};

// Scans the command line, and gives each option's value to its declaration,
// in the order given: the first value a declaration refuses is the scan's
// usage error.
OptionScan scan_options(const std::vector<OptionDeclaration>& table, int argc, const char* const* argv);

// The table as --help shows it: "  --fps N       frames a second ...", the
// help texts lined up, then -h/--help and --version.
std::string option_help(const std::vector<OptionDeclaration>& table);

// The one reader of the numbers options take, in every program: a decimal
// ("12", "0.5", "-6") or its exponent form ("1e-1", "2.5E3"), within a
// range; the same message form for all.
struct NumberRange {
    double low = 0, high = 0;
    bool above_low = false;  // low itself is not taken
    bool whole = false;      // a whole number only
};
// The number, or nothing when `text` is not one in `range`.
std::optional<double> read_number(const char* text, const NumberRange& range);
// "--gamma: expects a number above 0 and up to 10: TEXT", for a usage error.
std::string number_problem(const char* option, const NumberRange& range, const char* text);
// A number as ffmpeg and messages take it: "29.97", "10", "0.1".
std::string number_text(double value);

// The declarations, one function a kind.
OptionDeclaration flag_option(const char* name, const char* help, bool& on);
OptionDeclaration text_option(const char* name, const char* value_name, const char* help, std::string& into);
OptionDeclaration text_option(const char* name, const char* value_name, const char* help, const char*& into);
// A time in ffmpeg's syntax, [[HH:]MM:]SS[.m].
OptionDeclaration time_option(const char* name, const char* value_name, const char* help, std::string& into);
OptionDeclaration other_option(const char* name, const char* value_name, const char* help,
                               std::function<std::string(const char* value)> take);

template <typename Number>
OptionDeclaration number_option(const char* name, const char* value_name, const char* help, NumberRange range,
                                Number& into) {
    OptionDeclaration option{name, value_name, help, OptionKind::number, nullptr};
    const std::string option_name = name;
    option.take = [option_name, range, &into](const char* value) {
        const std::optional<double> number = read_number(value, range);
        if (!number)
            return number_problem(option_name.c_str(), range, value);
        into = static_cast<Number>(*number);
        return std::string();
    };
    return option;
}

// An option shown in the usage as the alternative of the one before it.
inline OptionDeclaration joining(OptionDeclaration option) {
    option.joins = true;
    return option;
}

// The name that stands for `value` among `choices` (for a default in --help).
template <typename Choice>
std::string name_of(const std::vector<std::pair<std::string, Choice>>& choices, Choice value) {
    for (const auto& choice : choices)
        if (choice.second == value)
            return choice.first;
    return "";
}

// "crop, pad or stretch": the names as a message lists them.
std::string listed_names(const std::vector<std::string>& names);

// One of a list of names, each with the value it stands for; the value's
// name in --help is the names ("crop|pad|stretch").
template <typename Choice>
OptionDeclaration choice_option(const char* name, const char* help, std::vector<std::pair<std::string, Choice>> choices,
                                Choice& into) {
    std::vector<std::string> names;
    for (const auto& choice : choices)
        names.push_back(choice.first);
    std::string value_name;
    for (const std::string& n : names)
        value_name += (value_name.empty() ? "" : "|") + n;
    OptionDeclaration option{name, value_name, help, OptionKind::choice, nullptr};
    const std::string expected = std::string(name) + ": expects " + listed_names(names) + ": ";
    option.take = [choices, expected, &into](const char* value) {
        for (const auto& choice : choices)
            if (choice.first == value) {
                into = choice.second;
                return std::string();
            }
        return expected + value;
    };
    return option;
}

// The exit statuses every program gives (128 + n when signal n ends it).
constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The usage lines that open --help and follow a usage error: one line for
// each form of the command (the words after the program's name), its
// options written from the table ("[--fps]" becomes "[--fps N]", a
// choice's names as its value), "{options}" standing for every option of
// the table in its order, each in brackets and an option that `joins` the
// one before shown with it ("[--side FILE | --no-sound]"); each broken
// between groups to fit USAGE_WIDTH, then -h | --help and --version.  An
// option the table lacks is a mistake of the program's: it throws.
std::string usage_text(const std::string& program, const std::vector<OptionDeclaration>& table,
                       const std::vector<std::string>& forms);
// A usage line's words fit a manual's synopsis, indented, on 80 columns.
constexpr std::size_t USAGE_WIDTH = 69;
// "Exit status: 0 on success, 1 on failure, 2 on usage errors." with what
// success and failure are for the program ("if any file failed").
std::string exit_status_text(const char* failure = "on failure", const char* success = "on success");

// What a command line asks of every program alike, besides its own work.
enum class CommandOutcome { run, help, version, usage_error };
struct ProgramTexts {
    std::string usage;
    std::string help;
    const char* version;
};
// The one place that answers -h, --help, --version and a usage error, for
// every program: the help or the version on standard output, the problem
// and the usage on standard error.  The status to exit with, or nothing
// when the program is to run.
std::optional<int> answer_command_line(CommandOutcome outcome, const std::string& problem, const ProgramTexts& texts);
// The outcome a scan gives before the program looks at what it found.
CommandOutcome outcome_of(const OptionScan& scan);
// A program's options that say only how its command line ends (help,
// version, or a usage error and its problem): any struct with `outcome`
// and `problem`.
template <typename Options>
Options options_ending(CommandOutcome outcome, std::string problem) {
    Options options;
    options.outcome = outcome;
    options.problem = std::move(problem);
    return options;
}
