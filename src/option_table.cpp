// Scanning a command line by a program's option table, and the table's
// lines for --help.
#include "option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/console.h"

namespace {

constexpr char HELP_LINE[] = "-h, --help";
constexpr char HELP_TEXT[] = "show this help and exit";
constexpr char VERSION_LINE[] = "--version";
constexpr char VERSION_TEXT[] = "show the version and exit";
// The least space between an option line and its help. The widest line that still counts towards
// the width gets exactly this gap, and shorter ones get more.
constexpr std::size_t HELP_COLUMN_GAP = 2;
// Wider option lines put their help on the line below, at this column.
constexpr std::size_t WIDEST_OPTION_LINE = 20;

// The scan is built afresh, so options and operands gathered before the problem are not in the
// result.
OptionScan usage_error(std::string problem) {
    OptionScan scan;
    scan.outcome = ScanOutcome::usage_error;
    scan.problem = std::move(problem);
    return scan;
}

std::string option_line(const OptionDeclaration& option) {
    return option.name + (option.value_name.empty() ? "" : " " + option.value_name);
}

// ffmpeg's time syntax, loosely: digits, colons and points, and something.
bool is_time(const char* text) { return *text != '\0' && std::strspn(text, "0123456789:.") == std::strlen(text); }

}  // namespace

namespace {

// --help, -h or --version alone, or nothing.
std::optional<ScanOutcome> answer_alone(int argc, const char* const* argv) {
    // argv[0] is the program's name, so a count of 2 means exactly one argument. Beside other
    // arguments, -h or --version is looked up in the table like any other option.
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)
        return ScanOutcome::help;
    if (std::strcmp(argv[1], "--version") == 0)
        return ScanOutcome::version;
    return std::nullopt;
}

// Takes option `arg` (argv[i]) and its value, which may be the next
// argument; a usage problem, or "".
std::string take_option(const std::vector<OptionDeclaration>& table, int argc, const char* const* argv, int& i,
                        GivenOption& given) {
    const char* arg = argv[i];
    // The split is at the first equals sign, so a value may hold more of them: "--name=a=b" gives
    // the name "--name" and the value "a=b".
    const char* equals = std::strchr(arg, '=');
    const std::string name = equals != nullptr ? std::string(arg, equals) : std::string(arg);
    const auto known = std::find_if(table.begin(), table.end(),
                                    [&name](const OptionDeclaration& option) { return name == option.name; });
    if (known == table.end())
        return "unknown option: " + name;
    // The option is recorded by its position in the table, so a caller that reads the scan's
    // `given` must use the same table in the same order. The null value stays for a flag.
    given = {static_cast<std::size_t>(known - table.begin()), nullptr};
    if (known->value_name.empty()) {
        if (equals != nullptr)
            return name + " takes no value";
    } else if (equals != nullptr) {
        // "--name=" passes an empty text, which counts as a value given; whether it will do is up
        // to the declaration's `take`.
        given.value = equals + 1;
    } else if (i + 1 < argc) {
        // Moving the caller's index on keeps the scan from reading the value again as an option or
        // operand. The next argument is taken whatever it looks like, which lets "--name -6" pass
        // a negative number.
        given.value = argv[++i];
    } else {
        return name + " needs a value";
    }
    // An empty std::function throws when called, so a declaration without `take` accepts its value
    // here, and the caller finds it only in `given`.
    return known->take ? known->take(given.value) : std::string();
}

}  // namespace

// Values are stored as the scan goes. When a later option is refused, the places written by
// earlier ones keep their new values; an option given twice is taken twice and listed twice.
OptionScan scan_options(const std::vector<OptionDeclaration>& table, int argc, const char* const* argv) {
    OptionScan scan;
    if (const auto alone = answer_alone(argc, argv)) {
        scan.outcome = *alone;
        return scan;
    }
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The order of the tests matters: an empty argument fails the first-character test, so its
        // second character is not read. Once "--" has been seen, everything is an operand, even a
        // second "--".
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            scan.operands.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else {
            GivenOption given;
            const std::string problem = take_option(table, argc, argv, i, given);
            if (!problem.empty())
                return usage_error(problem);
            scan.given.push_back(given);
        }
    }
    return scan;
}

std::string option_help(const std::vector<OptionDeclaration>& table) {
    // The width starts from the -h line, 10 characters, which also covers the shorter --version
    // line. An option line of 26 characters does not widen it, since it is over the limit of 20.
    std::size_t width = std::strlen(HELP_LINE);
    for (const OptionDeclaration& option : table)
        if (option_line(option).size() <= WIDEST_OPTION_LINE)
            width = std::max(width, option_line(option).size());
    const std::size_t column = width + HELP_COLUMN_GAP;
    std::string text;
    // With a width of 10 the column is 12: "--fps N" has 7 characters and gets 5 spaces. The two
    // leading spaces put the help at offset 14, which is why the later lines of a help text are
    // indented by column + 2.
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
    for (const OptionDeclaration& option : table)
        add(option_line(option), option.help.c_str());
    add(HELP_LINE, HELP_TEXT);
    add(VERSION_LINE, VERSION_TEXT);
    return text;
}

namespace {

// "--fps N" for "--fps", from the table.
std::string with_value(const std::vector<OptionDeclaration>& table, const std::string& name) {
    for (const OptionDeclaration& option : table)
        if (option.name == name)
            return option.value_name.empty() ? name : name + " " + option.value_name;
    throw std::logic_error("a usage form names " + name + ", which the table lacks");
}

// A form's words with each option's value written in: "--" up to the next
// ' ', '[', ']' or '|' is an option's name.
std::string written_form(const std::vector<OptionDeclaration>& table, const std::string& form) {
    std::string written;
    for (std::size_t at = 0; at < form.size();) {
        // A name is recognised only at the start of the form, after a space or after an opening
        // bracket, so "--" inside a word is copied as it is. An alternative after '|' therefore
        // needs a space before it to have its value written in.
        if (form.compare(at, 2, "--") != 0 || (at > 0 && form[at - 1] != ' ' && form[at - 1] != '[')) {
            written += form[at++];
            continue;
        }
        // The search gives npos when the name ends the form, and the minimum turns that into the
        // form's length.
        const std::size_t end = std::min(form.find_first_of(" []|", at), form.size());
        written += with_value(table, form.substr(at, end - at));
        at = end;
    }
    return written;
}

// "{options}": every option in brackets, alternatives joined.
std::string every_option(const std::vector<OptionDeclaration>& table) {
    std::string words;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The closing bracket waits while the next option joins. With "--side" followed by a
        // joining "--no-sound", the result is "[--side | --no-sound]". The first option of a table
        // must not join, as it has no bracket to continue.
        const bool joined_next = i + 1 < table.size() && table[i + 1].joins;
        words += (table[i].joins ? " | " : (words.empty() ? "[" : " [")) + table[i].name + (joined_next ? "" : "]");
    }
    return words;
}

// The form's groups: the words between spaces outside brackets.
std::vector<std::string> usage_groups(const std::string& words) {
    // One empty group to start with keeps back() valid from the first character. "[--side FILE |
    // --no-sound] IN OUT" gives three groups, because spaces inside brackets do not split.
    std::vector<std::string> groups(1);
    int depth = 0;
    for (char c : words) {
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ' ' && depth == 0 && !groups.back().empty())
            groups.emplace_back();
        else if (c != ' ' || depth > 0)
            groups.back() += c;
    }
    return groups;
}

}  // namespace

std::string usage_text(const std::string& program, const std::vector<OptionDeclaration>& table,
                       const std::vector<std::string>& forms) {
    const std::string usage_start = "usage: ", form_start(usage_start.size(), ' ');
    // Continuation lines are indented by 7 + 4 = 11 columns; with the 69 of USAGE_WIDTH that makes
    // 80.
    const std::string continued(usage_start.size() + 4, ' ');
    std::string text;
    std::vector<std::string> written;
    // Each form is copied because "{options}" is replaced in place. That comes before
    // written_form, since every_option writes bare names and written_form adds their values.
    for (std::string form : forms) {
        const std::size_t every = form.find("{options}");
        if (every != std::string::npos)
            form.replace(every, 9, every_option(table));
        written.push_back(written_form(table, form));
    }
    // Every program's own, which the table does not hold.
    written.push_back("-h | --help");
    written.push_back("--version");
    for (std::size_t f = 0; f < written.size(); ++f) {
        std::string line = program;
        text += f == 0 ? usage_start : form_start;
        for (const std::string& group : usage_groups(written[f])) {
            // The count leaves out the indentation. A line of 8 characters takes a group of 60 (8
            // + 1 + 60 = 69), while one of 61 starts a new line. A group is not broken, so one
            // wider than the limit stands on a line of its own.
            if (line.size() + 1 + group.size() > USAGE_WIDTH) {
                text += line + "\n" + continued;
                line = group;
            } else {
                line += " " + group;
            }
        }
        text += line + "\n";
    }
    return text;
}

// The failure text is the first parameter although success is printed first; both have the same
// type, so the compiler will not notice a swap.
std::string exit_status_text(const char* failure, const char* success) {
    return "Exit status: " + std::to_string(EXIT_COMPLETE) + " " + success + ", " + std::to_string(EXIT_FAILED) + " " +
           failure + ", " + std::to_string(EXIT_USAGE) + " on usage errors.\n";
}

std::optional<double> read_number(const char* text, const NumberRange& range) {
    // Sign, digits with at most one point, then an exponent: nothing else
    // (no "inf", no hexadecimal, no blanks), whatever strtod would take.
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    const std::size_t whole_digits = std::strspn(p, "0123456789");
    p += whole_digits;
    std::size_t fraction_digits = 0;
    if (*p == '.') {
        fraction_digits = std::strspn(p + 1, "0123456789");
        p += 1 + fraction_digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and a lone sign do
    // not.
    if (whole_digits + fraction_digits == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        const std::size_t exponent_digits = std::strspn(p, "0123456789");
        if (exponent_digits == 0)
            return std::nullopt;
        p += exponent_digits;
    }
    // Anything left over refuses the whole text, such as "12x" or the second point of "1.2.3".
    if (*p != '\0')
        return std::nullopt;
    // An overflowing number such as "1e999" becomes infinity here and is refused by the finite
    // check below.
    const double value = std::strtod(text, nullptr);
    // A number too small to be normal (1e-320) is one no option means.
    if (!std::isfinite(value) || (value != 0 && !std::isnormal(value)) || value > range.high || value < range.low ||
        (range.above_low && value == range.low))
        return std::nullopt;
    // Wholeness is judged by the value and not the spelling: "12.0" and "1e3" pass, "2.5" does
    // not.
    if (range.whole && value != std::floor(value))
        return std::nullopt;
    return value;
}

std::string number_problem(const char* option, const NumberRange& range, const char* text) {
    const std::string kind = range.whole ? "a whole number" : "a number";
    const std::string span = range.above_low ? " above " + number_text(range.low) + " and up to " + number_text(range.high)
                                             : " from " + number_text(range.low) + " to " + number_text(range.high);
    return std::string(option) + ": expects " + kind + span + ": " + text;
}

std::string number_text(double value) {
    // Fifteen significant digits print 0.1 as "0.1", where 17 would show "0.10000000000000001".
    // Sign, digits, point and exponent fit well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// The declaration keeps a reference to `on`, which must outlive it and its copies. The flag is
// only ever set to true, so the caller gives it its starting value.
OptionDeclaration flag_option(const char* name, const char* help, bool& on) {
    return {name, "", help, OptionKind::flag, [&on](const char*) {
                on = true;
                return std::string();
            }};
}

OptionDeclaration text_option(const char* name, const char* value_name, const char* help, std::string& into) {
    return {name, value_name, help, OptionKind::text, [&into](const char* value) {
                into = value;
                return std::string();
            }};
}

// This overload keeps the pointer and not a copy of the text, so the result is valid only as long
// as the argument it points to.
OptionDeclaration text_option(const char* name, const char* value_name, const char* help, const char*& into) {
    return {name, value_name, help, OptionKind::text, [&into](const char* value) {
                into = value;
                return std::string();
            }};
}

OptionDeclaration time_option(const char* name, const char* value_name, const char* help, std::string& into) {
    const std::string expected = std::string(name) + ": expects a time such as 90, 1:30 or 0:01:30.5: ";
    // The message is captured by value because the function runs after this one has returned. An
    // accepted time is stored as the text given, and a refused one leaves `into` unchanged.
    return {name, value_name, help, OptionKind::time, [expected, &into](const char* value) {
                if (!is_time(value))
                    return expected + value;
                into = value;
                return std::string();
            }};
}

OptionDeclaration other_option(const char* name, const char* value_name, const char* help,
                               std::function<std::string(const char* value)> take) {
    return {name, value_name, help, OptionKind::other, std::move(take)};
}

std::string listed_names(const std::vector<std::string>& names) {
    std::string text;
    // The first name is tested before the last, so a single name stands alone without " or "; two
    // give "a or b", and an empty list gives an empty text.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

CommandOutcome outcome_of(const OptionScan& scan) {
    switch (scan.outcome) {
    case ScanOutcome::help: return CommandOutcome::help;
    case ScanOutcome::version: return CommandOutcome::version;
    case ScanOutcome::usage_error: return CommandOutcome::usage_error;
    case ScanOutcome::options: break;
    }
    return CommandOutcome::run;
}

std::optional<int> answer_command_line(CommandOutcome outcome, const std::string& problem, const ProgramTexts& texts) {
    switch (outcome) {
    case CommandOutcome::help: std::fputs(texts.help.c_str(), stdout); return EXIT_COMPLETE;
    case CommandOutcome::version: std::fputs(texts.version, stdout); return EXIT_COMPLETE;
    case CommandOutcome::usage_error: report_usage(problem, texts.usage.c_str()); return EXIT_USAGE;
    case CommandOutcome::run: break;
    }
    return std::nullopt;
}
