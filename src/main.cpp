// framepack: converts a numbered series of greyscale bitmaps and a side-data
// file into one frame file of fixed-size records.  main is the outline of a
// run; the work is in the frame file writer and the picture code.
#include <cstdint>
#include <cstdio>

#include "command_line.h"
#include "console.h"
#include "frame_file.h"
#include "picture/level_tables.h"
#include "picture/pack_picture.h"
#include "picture/source_bitmap.h"
#include "platform.h"

namespace {

PictureBlock picture_block;  // carries the last good picture into a frame whose bitmap is bad

}  // namespace

int main(int argc, char** argv) {
    init_console("framepack");
    switch (classify_command_line(argc, argv)) {
    case Request::help: std::fputs(HELP_TEXT, stdout); return 0;
    case Request::version: std::fputs(VERSION_TEXT, stdout); return 0;
    case Request::usage_error: std::fputs(USAGE_TEXT, stderr); return 2;
    case Request::convert: break;
    }
    const char* frame_file_name = argv[1];
    const char* side_file_name = argv[2];
    const char* bitmap_prefix = argv[3];

    build_level_tables();
    const std::int32_t last_frame = parse_last_frame_number(argv[4]);
    catch_interrupts();
    if (open_side_and_frame_files(frame_file_name, side_file_name, {bitmap_prefix, last_frame})) {
        // k never steps past last_frame, so a last frame of INT32_MAX ends cleanly.
        for (std::int32_t k = 0; k <= last_frame && interrupt_received() == 0; ++k) {
            print_progress(k);
            if (read_source_bitmap(bitmap_prefix, k))
                pack_picture(bitmap_buffer(), picture_block);
            close_source_bitmap();
            if (!append_frame_record(picture_block) || k == last_frame)
                break;
        }
    }
    close_frame_and_side_files();
    if (interrupt_received() != 0) {
        report_interrupted_run(last_frame);
        std::fflush(stdout);
        end_by_signal(interrupt_received());
    }
    return failure_seen() ? 1 : 0;
}
