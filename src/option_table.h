// The command-line grammar every program but framepack shares (framepack's
// four positional arguments are read as they always were): a table of
// options, each declared once with its name, whether it takes a value and
// its help line, from which come the scan, the option lines of --help and
// the errors.  `--name VALUE` and `--name=VALUE` both work, `--` ends the
// options, a lone `-` is a name like any other, `-h`, `--help` and
// `--version` answer when given alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct OptionSpec {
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

OptionScan scan_options(const std::vector<OptionSpec>& table, int argc, const char* const* argv);

// The table as --help shows it: "  --fps N       frames a second ...", the
// help texts lined up, then -h/--help and --version.
std::string option_help(const std::vector<OptionSpec>& table);
