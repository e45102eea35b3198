// The ffmpeg and ffprobe commands of framepack-video, as argument vectors:
// the picture as binary PGM frames of 304x40, the sound as unsigned 8-bit
// mono samples at 481 x fps a second, and what the video holds.  Every size
// comes from the frame format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video_contents.h"
#include "video_options.h"
#include "video_plan.h"
#include "video_time.h"

// The picture and the sound of `part` of the video.
std::vector<std::string> picture_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part);
std::vector<std::string> sound_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part);
std::vector<std::string> probe_command(const VideoOptions& options, const VideoPlan& plan);
// The first frames of `part` decoded from its seek into nothing, stopping
// at a decoding error: whether the picture decodes from there alone.
std::vector<std::string> seek_check_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part);
// `part` decoded from the file's start instead of from its seek: the same
// frames (its grid drops those before), its bound counted from the start.
DecoderPart from_file_start(const DecoderPart& part);
// The time of every packet of the picture and whether it is a key frame,
// one a line ("8.333333,K_"): read from the container, nothing decoded.
std::vector<std::string> picture_times_command(const VideoPlan& plan);

// The part as the user asked for it: from --start, for --duration, to LAST.
DecoderPart asked_part(const VideoOptions& options);

// Where the part starts, seconds into the video: --start, or 0.
double start_seconds(const VideoOptions& options);
// How many seconds of picture the run takes from `start`: to the end of the
// video, or --duration, or --last, but never past the end of the picture.
double part_length(const VideoOptions& options, const VideoContents& contents, double start);

// How far before its first frame a picture's decoding starts, so that the
// fps filter has the frames before it to choose from, as in a run from the
// start; the filter drops them.  Past its last frame too, so that the
// filter sees the frame after it; the frame count ends the decoding.
constexpr double LEAD_IN_SECONDS = 1;

// The run's last frame by --last and --duration: --duration D takes the
// frames of the grid points in its D seconds, ceil(D x fps).
std::optional<std::int32_t> last_frame_of_part(const VideoOptions& options);

// Whether `seconds` on the video's clock is a whole number of ticks of
// the picture's time base (true where it is not known).  The fps filter
// counts its grid from its start time in that time base: a start between
// two ticks rounds a frame halfway between two grid points otherwise than
// a run from the picture's first frame does.
bool whole_in_time_base(double seconds, const VideoContents& contents);

// The part of a picture decoded by one process: its grid on the
// video's own clock, decoding from a lead-in before --start (from the
// start where the container cannot seek exactly), and ending at the frame
// count.  A start between two ticks of the time base takes its grid from
// the latest grid point before it that is on a tick, and drops the frames
// up to the start (`drop_frames`).
DecoderPart one_process_picture(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents);

// The part of the sound's ffmpeg: on the video's own clock, its sample
// 0 at the picture's first grid point, so that picture and sound share
// one zero whatever each stream's own start (an encoder's priming before
// the picture is dropped, sound that starts after it preceded by silence);
// decoded from the start where the container cannot seek exactly.
DecoderPart sound_part(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents);

// Where the picture's frame grid starts on the video's own clock: its
// first frame, or the start asked for.  One process and the segments both
// take their frames from this grid, so they give the same frames.
std::string picture_grid_start(const VideoOptions& options, double picture_start);

// Samples of sound a second: SIDE_DATA_SIZE a frame.
long sound_rate(const VideoOptions& options);
