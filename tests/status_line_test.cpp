// Show that the status line fits every width by leaving out its parts in
// order of least use (the speed, the clock, the time left; the frames
// done stay, cut if need be), and that the time left shows only once the
// rate means something.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "status_text.h"

namespace {

TEST(StatusLine, PartsGoInOrderOfLeastUse) {
    // 816 of about 6000 frames at 25 fps, 33 s into the run.
    const std::vector<StatusPart> parts = status_parts(816, 6000, 25, 33);
    const struct {
        std::size_t width;
        std::string shown;
    } cases[] = {
        {0, "frame 816 of about 6000 (0:33 of 4:00), 25 frames/s, 3:30 left"},
        {79, "frame 816 of about 6000 (0:33 of 4:00), 25 frames/s, 3:30 left"},
        {60, "frame 816 of about 6000 (0:33 of 4:00), 3:30 left"},
        {49, "frame 816 of about 6000 (0:33 of 4:00), 3:30 left"},
        {48, "frame 816 of about 6000, 3:30 left"},
        {39, "frame 816 of about 6000, 3:30 left"},
        {33, "frame 816 of about 6000"},
        {19, "frame 816 of about "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string line = fit_status_line(parts, c.width);
        EXPECT_EQ(line, c.shown);
        if (c.width > 0) {
            EXPECT_LE(line.size(), c.width);
        }
    }
}

TEST(StatusLine, TimeLeftOnlyOnceTheRateMeansSomething) {
    const auto joined = [](const std::vector<StatusPart>& parts) { return fit_status_line(parts, 0); };
    EXPECT_EQ(joined(status_parts(50, 500, 25, SECONDS_BEFORE_ESTIMATE - 0.1)),
              "frame 50 of about 500 (0:02 of 0:20), 26 frames/s");
    EXPECT_EQ(joined(status_parts(50, 500, 25, SECONDS_BEFORE_ESTIMATE)), "frame 50 of about 500 (0:02 of 0:20), 25 frames/s, 0:18 left");
    EXPECT_EQ(joined(status_parts(500, 500, 25, 30)), "frame 500 of about 500 (0:20 of 0:20), 17 frames/s");
    EXPECT_EQ(joined(status_parts(7, std::nullopt, 25, 3)), "frame 7 (0:00), 2 frames/s");
    EXPECT_EQ(joined(status_parts(0, 100, 25, 0)), "frame 0 of about 100 (0:00 of 0:04)");
}

TEST(StatusLine, ControlBytesAreShownEscaped) {
    EXPECT_EQ(fit_status_line({{"a\x1b[2Jb", 0}}, 0), "a\\033[2Jb");
}

}  // namespace
