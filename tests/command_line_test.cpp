// The last frame number's parsing rules and the command line's shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Out-of-range text is expected to clamp to these bounds, not wrap: "2147483648" gives MAX and
// "-2147483649" gives MIN.
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();

struct ParseCase {
    const char* text;
    std::int32_t value;
};

// The rows describe one left-to-right scan: leading blanks, at most one sign, then decimal digits
// up to the first other character. Without a digit in that place the value is 0, so "+-5" and "-
// 5" give 0. "0x10" stops at the x and gives 0, while "010" is plain decimal 10.
const ParseCase PARSE_CASES[] = {
    {"2", 2},
    {"0", 0},
    {"-1", -1},
    {"", 0},
    {"abc", 0},
    {"  +7", 7},
    {"7abc", 7},
    {"3.9", 3},
    {"0x10", 0},
    {"010", 10},
    {"1e3", 1},
    {"-0", 0},
    {"+-5", 0},
    {"--5", 0},
    {"- 5", 0},
    {"2147483647", MAX},
    {"2147483648", MAX},
    {"99999999999999999999999999999999999999", MAX},
    // Where a 64-bit accumulator would wrap: 2^63 - 1, 2^63, 2^64 and 2^64 + 1.
    {"9223372036854775807", MAX},
    {"9223372036854775808", MAX},
    {"18446744073709551616", MAX},
    {"18446744073709551617", MAX},
    {"-9223372036854775808", MIN},
    {"-9223372036854775809", MIN},
    {"-18446744073709551616", MIN},
    {"-2147483648", MIN},
    {"-2147483649", MIN},
    {"-99999999999999999999999999999999999999", MIN},
    {"000000000000000000000000000000000000042", 42},
    {" \t\n\v\f\r12", 12},
    {"12 34", 12},
    {"\xb2" "5", 0},  // a non-ASCII byte is no blank and no digit
};

TEST(ParseLastFrameNumber, FollowsTheTable) {
    for (const auto& c : PARSE_CASES)
        EXPECT_EQ(parse_last_frame_number(c.text), c.value) << '"' << c.text << '"';
}

struct ShapeCase {
    std::vector<std::string> args;  // after the program name
    CommandOutcome outcome;
    Request request;  // where the outcome is run
};

// Four arguments or more run a conversion whatever they say, with "--stdin" in first place
// choosing the stream request. With fewer, only the lone help and version words escape the usage
// error.
const ShapeCase SHAPE_CASES[] = {
    {{}, CommandOutcome::usage_error, Request::convert},
    {{"f", "s", "p"}, CommandOutcome::usage_error, Request::convert},
    {{"f", "s", "p", "3"}, CommandOutcome::run, Request::convert},
    {{"f", "s", "p", "3", "extra", "more"}, CommandOutcome::run, Request::convert},
    {{"--stdin", "pgm", "f", "s"}, CommandOutcome::run, Request::convert_stream},
    {{"--help"}, CommandOutcome::help, Request::convert},
    {{"-h"}, CommandOutcome::help, Request::convert},
    {{"--version"}, CommandOutcome::version, Request::convert},
    {{"--help", "s", "p", "3"}, CommandOutcome::run, Request::convert},  // four arguments are always a conversion
    {{"--verbose"}, CommandOutcome::usage_error, Request::convert},
};

TEST(ClassifyCommandLine, TellsTheShapes) {
    for (const auto& c : SHAPE_CASES) {
        std::vector<const char*> argv = {"framepack"};
        // The reference matters: argv keeps pointers into the table's own strings, and a copied
        // string would be gone before the call.
        for (const auto& a : c.args)
            argv.push_back(a.c_str());
        // The list ends in a null pointer, as main's argv does. It is not counted: argc is the
        // arguments plus the program name, so 1 for the empty row.
        argv.push_back(nullptr);
        const CommandLine line = read_command_line(static_cast<int>(c.args.size() + 1), argv.data());
        EXPECT_EQ(line.outcome, c.outcome) << c.args.size() << " arguments";
        // In the other rows the request is only a filler, so it is not compared.
        if (c.outcome == CommandOutcome::run) {
            EXPECT_EQ(line.request, c.request);
        }
    }
}

}  // namespace
