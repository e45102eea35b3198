// Show, in-process, that the segments hand on every frame a segment sent,
// whole, and that ending the run ends the wait for a segment's process
// that closed its output and stays: the run never waits for a decoder
// slow to end.  ffmpeg is a stand-in first on the PATH.
#include <gtest/gtest.h>

#include "e2e_helpers.h"

#ifdef _WIN32

TEST(Segments, Posix) { GTEST_SKIP() << "skipped on Windows: needs shell stand-ins for ffmpeg"; }

#else

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "segments.h"

namespace {

constexpr int FRAMES_SENT = 40;

// The stand-in ffmpeg, which sends FRAMES_SENT frames and then does
// `then`, first on the PATH.
void put_stand_in_first(const TempDir& tools, const std::string& then) {
    const std::string bin = write_stand_ins(tools, "exit 1", black_pgm_frames(FRAMES_SENT) + "\n" + then);
    const std::string path = bin + ":" + std::getenv("PATH");
    ASSERT_EQ(setenv("PATH", path.c_str(), 1), 0);
}

// Two segments of a clip the stand-in never reads.
SegmentPlan two_segments(unsigned jobs) {
    SegmentPlan plan;
    plan.jobs = jobs;
    plan.segments.resize(2);
    return plan;
}

// The stand-in takes no arguments to heed.
std::vector<std::string> stand_in_command(const DecoderPart&) { return {"ffmpeg"}; }

TEST(Segments, EndingTheRunEndsTheWaitForASegmentThatStays) {
    TempDir tools;
    const ProcessMark mark;
    const std::string sleeper = "sleep 58";
    put_stand_in_first(tools, "exec >&-; exec " + sleeper);
    const SegmentPlan plan = two_segments(1);
    JoinedSegments joined;
    joined.start(plan, stand_in_command);
    // All the first segment sent reaches the frame loop, whole.
    for (int k = 0; k < FRAMES_SENT; ++k) {
        StreamPicture picture;
        StreamProblem problem;
        ASSERT_EQ(joined.next_frame(picture, problem), JoinedSegments::FrameOutcome::frame)
            << "the first segment's frames stopped after " << k << " frames";
        EXPECT_EQ(picture.width, ROW_SAMPLES);
        EXPECT_EQ(picture.height, BITMAP_ROWS);
    }
    // The segments wait for the first segment's process, which stays.
    ASSERT_TRUE(mark.wait_for(sleeper)) << "the first segment's process did not reach its stay";
    const auto begun = std::chrono::steady_clock::now();
    joined.end();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LT(seconds, 10) << "the run waited for a segment's process (the stand-in stays 58 s)";
    EXPECT_EQ(mark.living(), std::vector<std::string>{}) << "a segment is still running";
}

// A segment that succeeds with fewer frames than its part holds would
// shift every frame after it: the run fails there instead, after the
// frames it did give.
TEST(Segments, ASegmentShortOfItsFramesFailsTheRun) {
    TempDir tools;
    put_stand_in_first(tools, "exit 0");
    SegmentPlan plan = two_segments(2);
    plan.segments[0].last_frame = FRAMES_SENT + 9;  // 50 planned, 40 given
    plan.first_frames = {0, FRAMES_SENT + 10};
    JoinedSegments joined;
    joined.start(plan, stand_in_command);
    StreamPicture picture;
    StreamProblem problem;
    int taken = 0;
    while (joined.next_frame(picture, problem) == JoinedSegments::FrameOutcome::frame)
        ++taken;
    joined.end();
    EXPECT_EQ(taken, FRAMES_SENT) << "no frame of the second segment follows the short one";
    EXPECT_EQ(joined.failure(), "a segment from frame 0 gave 40 frames, not 50");
}

}  // namespace

#endif
