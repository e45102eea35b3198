// The command-line grammar every program but framepack shares (framepack's
// four positional arguments are read as they always were): a table of
// options, each declared once with its name, whether it takes a value and
// its help line, from which come the scan, the option lines of --help and
// the errors.  `--name VALUE` and `--name=VALUE` both work, `--` ends the
// options, a lone `-` is a name like any other, `-h`, `--help` and
// `--version` answer when given alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct OptionDeclaration {
    const char* name;        // "--fps"
    const char* value_name;  // "N" for an option with a value; nullptr for a flag
    const char* help;        // its text in --help; lines after the first start with "\n"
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
