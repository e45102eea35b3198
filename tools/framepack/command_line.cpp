// Reading framepack's command line.  Every text is a valid last frame number:
// scripts rely on "7abc" meaning 7 and "abc" meaning 0, so nothing is rejected.
#include "command_line.h"

#include <cstring>

#include "option_table.h"
#include "version.h"

// Sorts the arguments into one of four forms, by their number and the first of them, and fills a
// CommandLine for it. Arguments that fit no form come back with the outcome a new CommandLine
// starts with. The usage is a macro so that the compiler can join it both to the usage text and to
// the longer help.
#define FRAMEPACK_USAGE                                                       \
    "usage: framepack FRAME_FILE SIDE_DATA_FILE BITMAP_PREFIX LAST_FRAME\n"       \
    "       framepack --stdin pgm|raw FRAME_FILE SIDE_DATA_FILE [LAST_FRAME]\n"   \
    "       framepack -h | --help\n"                                            \
    "       framepack --version\n"

const char USAGE_TEXT[] = FRAMEPACK_USAGE;

std::string help_text() {
    // framepack's arguments are positional; -h, --help and --version alone
    // are read as every program reads them (option_table.h).
    return FRAMEPACK_USAGE
           "\n"
           "Converts the bitmaps BITMAP_PREFIX0.bmp .. BITMAP_PREFIX<LAST_FRAME>.bmp and\n"
           "the side-data file into FRAME_FILE, one fixed-size record per frame.\n"
           "With --stdin the frames come back to back from standard input instead:\n"
           "binary PGM frames of 304x40 or 304x39 (pgm), or 12160-byte frames of\n"
           "304x40 samples (raw); all of them, or frames 0 to LAST_FRAME.\n"
           "\n" +
           option_help({}) +
           "\n" +
           exit_status_text("if any file failed", "on complete success");
}
const char VERSION_TEXT[] = "framepack " FRAMEPACK_VERSION "\n";

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine line;
    // Help and version count only as the sole argument: beside others, "-h" is an ordinary name in
    // its position.
    const ScanOutcome alone = argc == 2 ? scan_options({}, argc, argv).outcome : ScanOutcome::options;
    if (alone == ScanOutcome::help) {
        line.outcome = CommandOutcome::help;
    } else if (alone == ScanOutcome::version) {
        line.outcome = CommandOutcome::version;
    } else if (argc >= 2 && std::strcmp(argv[1], STDIN_OPTION) == 0) {
        // --stdin FORMAT FRAME_FILE SIDE_DATA_FILE [LAST_FRAME]
        if (argc < 5)
            return line;
        if (!parse_stream_format(argv[2], line.stream_format)) {
            // The outcome is left alone here; the problem text is what sets this apart from too
            // few arguments.
            line.problem = std::string("--stdin: unknown frame format: ") + argv[2] + " (pgm or raw)";
            return line;
        }
        line.outcome = CommandOutcome::run;
        line.request = Request::convert_stream;
        line.frame_file = argv[3];
        line.side_file = argv[4];
        // Without a sixth argument last_frame stays unset, and the whole stream is converted.
        if (argc > 5)
            line.last_frame = parse_last_frame_number(argv[5]);
    } else if (argc >= CONVERT_ARGUMENT_COUNT) {
        line.outcome = CommandOutcome::run;
        line.request = Request::convert;
        line.frame_file = argv[1];
        line.side_file = argv[2];
        line.bitmap_prefix = argv[3];
        // The argument count checked above has to cover argv[4]. Any text is accepted here, so
        // this form cannot fail once there are enough arguments.
        line.last_frame = parse_last_frame_number(argv[4]);
    }
    return line;
}
