// Scanning a command line by a program's option table, and the table's
// lines for --help.
#include "option_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char HELP_LINE[] = "-h, --help";
constexpr char HELP_TEXT[] = "show this help and exit";
constexpr char VERSION_LINE[] = "--version";
constexpr char VERSION_TEXT[] = "show the version and exit";
constexpr std::size_t HELP_COLUMN_GAP = 2;
// Wider option lines put their help on the line below, at this column.
constexpr std::size_t WIDEST_OPTION_LINE = 20;

OptionScan usage_error(std::string problem) {
    OptionScan scan;
    scan.outcome = ScanOutcome::usage_error;
    scan.problem = std::move(problem);
    return scan;
}

std::string option_line(const OptionSpec& option) {
    return std::string(option.name) + (option.value_name != nullptr ? std::string(" ") + option.value_name : "");
}

}  // namespace

OptionScan scan_options(const std::vector<OptionSpec>& table, int argc, const char* const* argv) {
    OptionScan scan;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        scan.outcome = ScanOutcome::help;
        return scan;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        scan.outcome = ScanOutcome::version;
        return scan;
    }
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            scan.operands.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        const char* equals = std::strchr(arg, '=');
        const std::string name = equals != nullptr ? std::string(arg, equals) : std::string(arg);
        const auto known = std::find_if(table.begin(), table.end(),
                                        [&name](const OptionSpec& option) { return name == option.name; });
        if (known == table.end())
            return usage_error("unknown option: " + name);
        GivenOption given{static_cast<std::size_t>(known - table.begin()), nullptr};
        if (known->value_name == nullptr) {
            if (equals != nullptr)
                return usage_error(name + " takes no value");
        } else if (equals != nullptr) {
            given.value = equals + 1;
        } else if (i + 1 < argc) {
            given.value = argv[++i];
        } else {
            return usage_error(name + " needs a value");
        }
        scan.given.push_back(given);
    }
    return scan;
}

std::string option_help(const std::vector<OptionSpec>& table) {
    std::size_t width = std::strlen(HELP_LINE);
    for (const OptionSpec& option : table)
        if (option_line(option).size() <= WIDEST_OPTION_LINE)
            width = std::max(width, option_line(option).size());
    const std::size_t column = width + HELP_COLUMN_GAP;
    std::string text;
    auto add = [&](const std::string& left, const char* help) {
        text += "  " + left;
        if (left.size() > width)
            text += "\n  " + std::string(column, ' ');
        else
            text += std::string(column - left.size(), ' ');
        // A help text's later lines are indented to its column.
        for (const char* c = help; *c != '\0'; ++c) {
            text += *c;
            if (*c == '\n')
                text += std::string(column + 2, ' ');
        }
        text += '\n';
    };
    for (const OptionSpec& option : table)
        add(option_line(option), option.help);
    add(HELP_LINE, HELP_TEXT);
    add(VERSION_LINE, VERSION_TEXT);
    return text;
}
