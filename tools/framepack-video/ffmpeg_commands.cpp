// Building the commands.  The picture: the user's filters, the exact frame
// rate (the fps filter, which gives exact counts where -r would drift), the
// fit to the screen's 304x39 in grey (or larger, for a band that follows
// the action); the rest is done on the frames as they arrive
// (picture_shaping.h).  The sound:
// resampled in step with the picture (async keeps sound that starts late in
// its place, apad fills a short one with silence), louder if asked, as
// 16-bit samples that the run dithers to 8 bits (sound_dither.h).
#include "ffmpeg_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "ffmpeg_child.h"
#include "frame_format.h"
#include "picture/frame_stream_reader.h"

namespace {

const std::string WIDTH = std::to_string(SCREEN_WIDTH);  // as the filters' text takes them
const std::string ROWS = std::to_string(SCREEN_ROWS);

std::string fit_filters(const VideoOptions& options);

// A series is read as ffmpeg reads a numbered series, a picture a frame; a
// still picture is read again and again, for as long as asked.
std::vector<std::string> picture_input_options(const VideoOptions& options, const VideoPlan& plan) {
    if (plan.kind == VideoKind::series)
        return {"-f", "image2", "-start_number", std::to_string(plan.series_start), "-framerate", options.fps_text};
    std::vector<std::string> argv;
    if (plan.literal_name)  // the name as it is, not a pattern
        argv = {"-pattern_type", "none"};
    if (plan.kind == VideoKind::still)  // the picture again and again, for as long as asked
        argv.insert(argv.end(), {"-loop", "1", "-framerate", options.fps_text});
    return argv;
}


std::vector<std::string> common_start(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part) {
    std::vector<std::string> argv = ffmpeg_quiet_start();
    // The filters on the thread that runs them: a pool of a thread a core
    // for filters that split a frame, on frames of 304 samples, costs more
    // than it gives and keeps the decoder's threads waiting (one process on
    // a 1080p clip in 0.6 of the time, the same frames).
    argv.insert(argv.end(), {"-filter_threads", "1"});
    if (part.stop_on_error)
        argv.push_back("-xerror");
    if (!part.seek.empty())
        argv.insert(argv.end(), {"-ss", part.seek});
    if (!part.bound.empty())
        argv.insert(argv.end(), {"-t", part.bound});
    if (!part.grid_start.empty())
        argv.push_back("-copyts");
    if (part.threads > 0)
        argv.insert(argv.end(), {"-threads", std::to_string(part.threads)});
    const std::vector<std::string> pictures = picture_input_options(options, plan);
    argv.insert(argv.end(), pictures.begin(), pictures.end());
    argv.insert(argv.end(), {"-i", ffmpeg_file_name(plan.input)});
    return argv;
}

std::string picture_chain(const VideoOptions& options, const DecoderPart& part) {
    std::string chain = options.filter.empty() ? "" : options.filter + ",";
    chain += "fps=" + options.fps_text + (part.grid_start.empty() ? "" : ":start_time=" + part.grid_start) + ",";
    if (part.drop_frames > 0)
        chain += "trim=start_frame=" + std::to_string(part.drop_frames) + ",";
    chain += fit_filters(options);
    return chain;
}

std::vector<std::string> picture_output(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part) {
    std::vector<std::string> argv = {"-vf", picture_chain(options, part)};
    // A still picture without --duration is one frame.
    const bool one_frame = plan.kind == VideoKind::still && options.duration.empty();
    if (one_frame)
        argv.insert(argv.end(), {"-frames:v", "1"});
    else if (part.last_frame && *part.last_frame >= 0)
        argv.insert(argv.end(), {"-frames:v", std::to_string(static_cast<long long>(*part.last_frame) + 1)});
    argv.insert(argv.end(), {"-f", "image2pipe", "-c:v", "pgm", "pipe:1"});
    return argv;
}

// Resampled in step with the picture (async keeps sound that starts late
// in its place), louder if asked, then 16 bits for the run's own dither.
std::string sound_chain(const VideoOptions& options, const DecoderPart& part) {
    const std::string rate = std::to_string(sound_rate(options));
    // On the video's clock, the first sample is the one at the grid's
    // start: what comes before is dropped, a gap filled with silence.
    // (first_pts counts samples at the filter's input rate: the sound is
    // resampled first.)
    std::string first = "0";
    if (!part.grid_start.empty())
        first = std::to_string(std::llround(seconds_of(part.grid_start) * static_cast<double>(sound_rate(options))));
    // The loudness before all, at the source's rate, where its limiter
    // sees the peaks between the device's samples best.
    std::string chain = part.loudness_filters.empty() ? "" : part.loudness_filters + ",";
    chain += "aresample=" + rate + ",aresample=" + rate + ":async=1:first_pts=" + first;
    if (!options.gain.empty())
        chain += ",volume=" + options.gain + "dB";
    return chain + ",aresample=" + rate + ":osf=s16";
}

// The scaled sizes honour the video's pixel shape (dar, its shape as
// shown), and scale straight to full-range grey, so the video's black is 0.
// A pad is left to the picture shaping, which fills it with level 0: ffmpeg
// would pad with the video's black in its own range.
std::string fit_filters(const VideoOptions& options) {
    const std::string wider = "gt(dar," + WIDTH + "/" + ROWS + ")";  // than the screen
    const std::string grey = ":flags=area,format=gray";
    switch (options.fit) {
    case Fit::stretch: return "scale=" + WIDTH + ":" + ROWS + grey;
    case Fit::pad:
        return "scale=w='if(" + wider + "," + WIDTH + ",max(1,round(" + ROWS + "*dar)))':h='if(" + wider +
               ",max(1,round(" + WIDTH + "/dar))," + ROWS + ")'" + grey;
    case Fit::crop: break;
    }
    const std::string cover = "scale=w='if(" + wider + ",max(" + WIDTH + ",round(" + ROWS + "*dar))," + WIDTH +
                              ")':h='if(" + wider + "," + ROWS + ",max(" + ROWS + ",round(" + WIDTH + "/dar)))'" + grey;
    const std::string largest = std::to_string(MAX_STREAM_PICTURE_SIDE);
    if (options.at_auto)  // the whole picture: the shaping chooses the band
        return cover + ",crop='min(iw," + largest + ")':'min(ih," + largest + ")'";
    char at[32];
    std::snprintf(at, sizeof at, "%.6g", options.at);
    return cover + ",crop=" + WIDTH + ":" + ROWS + ":(iw-ow)/2:(ih-oh)*" + at;
}

}  // namespace

double start_seconds(const VideoOptions& options) { return options.start.empty() ? 0 : seconds_of(options.start); }

double part_length(const VideoOptions& options, const VideoContents& contents, double start) {
    double length = contents.duration_seconds - start;
    if (!contents.picture_times.empty() && contents.picture_rate > 0)
        length = std::min(length, contents.picture_times.back() + 1.0 / static_cast<double>(contents.picture_rate) -
                                      contents.picture_start - start);
    if (!options.duration.empty())
        length = std::min(length, seconds_of(options.duration));
    if (options.last_frame)
        length = std::min(length, (static_cast<double>(*options.last_frame) + 1) / options.fps);
    return length;
}

std::string picture_grid_start(const VideoOptions& options, double picture_start) {
    return seconds_text(picture_start + start_seconds(options));
}

std::optional<std::int32_t> last_frame_of_part(const VideoOptions& options) {
    if (options.duration.empty())
        return options.last_frame;
    // A grid point just at the end is not in the part, whatever the rounding of D x fps.
    constexpr double ROUNDING = 1e-6;
    const double frames = std::ceil(seconds_of(options.duration) * options.fps - ROUNDING);
    const auto last = static_cast<std::int32_t>(std::min(frames, static_cast<double>(INT32_MAX)) - 1);
    return options.last_frame ? std::min(*options.last_frame, last) : last;
}

namespace {

// A rate as a fraction in lowest terms; {0, 0} when it is none that fits.
struct Ratio {
    std::int64_t num = 0, den = 0;
};

Ratio lowest_terms(std::int64_t num, std::int64_t den) {
    if (num <= 0 || den <= 0)
        return {};
    const std::int64_t common = std::gcd(num, den);
    return {num / common, den / common};
}

// --fps, a decimal, as a fraction.
Ratio fps_ratio(double fps) {
    constexpr int MOST_DECIMALS = 6;
    double scale = 1;
    for (int decimals = 0; decimals <= MOST_DECIMALS; ++decimals, scale *= 10)
        if (std::fabs(fps * scale - std::round(fps * scale)) < 1e-9)
            return lowest_terms(std::llround(fps * scale), std::llround(scale));
    return {};
}

// The shortest time that is a whole number of both periods (den/num
// seconds each), as a fraction of seconds; {0, 0} when it is too long to matter.
Ratio common_period(const Ratio& a, const Ratio& b) {
    constexpr std::int64_t LARGEST = std::int64_t{1} << 40;
    if (a.num <= 0 || b.num <= 0 || a.den > LARGEST || b.den > LARGEST)
        return {};
    const std::int64_t top = a.den / std::gcd(a.den, b.den) * b.den;  // lcm of the periods' numerators
    if (top > LARGEST)
        return {};
    return lowest_terms(top, std::gcd(a.num, b.num));
}

// Decoding from LEAD_IN_SECONDS before `from` (seconds after the file's
// start), or from the start where it is not that far in or the container
// cannot seek exactly; -t counts from the first frame kept: a bound past
// the part's end.
void decode_with_lead_in(DecoderPart& part, const VideoOptions& options, const VideoContents& contents, double from) {
    const double seek = from - LEAD_IN_SECONDS;
    const bool seeks = seek > 0 && seeks_by_index(contents);
    part.seek = seeks ? seconds_text(seek) : "";
    part.bound = options.duration.empty()
                        ? ""
                        : seconds_text(start_seconds(options) - (seeks ? seek : 0) + seconds_of(options.duration) +
                                       LEAD_IN_SECONDS);
}

}  // namespace

bool whole_in_time_base(double seconds, const VideoContents& contents) {
    if (contents.time_base_den <= 0)
        return true;
    const double ticks = seconds * static_cast<double>(contents.time_base_den);
    return std::fabs(ticks - std::round(ticks)) < 1e-3;
}

DecoderPart asked_part(const VideoOptions& options) {
    DecoderPart part;
    part.seek = options.start;
    part.bound = options.duration;
    part.last_frame = options.last_frame;
    return part;
}

DecoderPart one_process_picture(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents) {
    DecoderPart picture = asked_part(options);
    if (plan.kind == VideoKind::still)  // a looped picture's frames start at 0 whatever the file says
        return picture;
    picture.grid_start = picture_grid_start(options, contents.picture_start);
    picture.last_frame = last_frame_of_part(options);
    const double start = start_seconds(options);
    double grid_from = start;  // after the picture's first frame
    const double steps = start * options.fps;
    const Ratio tick = {contents.time_base_den, 1};
    const Ratio period = common_period(fps_ratio(options.fps), tick);
    if (start > 0 && std::fabs(steps - std::round(steps)) < 1e-6 &&
        !whole_in_time_base(contents.picture_start + start, contents) && period.num > 0) {
        const double seconds = static_cast<double>(period.num) / static_cast<double>(period.den);
        grid_from = std::floor(start / seconds + 1e-9) * seconds;
        picture.drop_frames = std::llround((start - grid_from) * options.fps);
        picture.grid_start = seconds_text(contents.picture_start + grid_from);
    }
    // A lead-in before the grid; the frame count ends the decoding.
    decode_with_lead_in(picture, options, contents, grid_from);
    return picture;
}

DecoderPart sound_part(const VideoOptions& options, const VideoPlan& plan, const VideoContents& contents) {
    DecoderPart sound = asked_part(options);
    if (plan.kind == VideoKind::still || !contents.has_picture)
        return sound;
    sound.grid_start = picture_grid_start(options, contents.picture_start);
    // A lead-in too: a decoder that starts at a seek has no frame before
    // to overlap with (AAC's first samples after a seek differ).
    decode_with_lead_in(sound, options, contents, start_seconds(options));
    return sound;
}

long sound_rate(const VideoOptions& options) {
    return sound_sample_rate(options.fps);
}

std::vector<std::string> picture_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part) {
    std::vector<std::string> argv = common_start(options, plan, part);
    argv.insert(argv.end(), {"-an", "-sn", "-dn"});
    const std::vector<std::string> output = picture_output(options, plan, part);
    argv.insert(argv.end(), output.begin(), output.end());
    return argv;
}

std::vector<std::string> seek_check_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part) {
    DecoderPart checked = part;
    checked.stop_on_error = true;
    std::vector<std::string> argv = common_start(options, plan, checked);
    // From the key frame the seek lands on, not from the frame at the seek
    // (which decodes all between): that frame and one that refers to it.
    argv.insert(std::find(argv.begin(), argv.end(), "-i"), "-noaccurate_seek");
    argv.insert(argv.end(), {"-an", "-sn", "-dn", "-frames:v", "2", "-f", "null", "-"});
    return argv;
}

DecoderPart from_file_start(const DecoderPart& part) {
    DecoderPart whole = part;
    whole.seek.clear();
    if (!part.bound.empty() && !part.seek.empty())
        whole.bound = seconds_text(seconds_of(part.bound) + seconds_of(part.seek));
    return whole;
}

std::vector<std::string> sound_command(const VideoOptions& options, const VideoPlan& plan, const DecoderPart& part) {
    std::vector<std::string> argv = common_start(options, plan, part);
    // apad: a short sound is filled with silence for as long as it is read.
    // 16 bits: the 8-bit dither is made here (sound_dither.h).
    argv.insert(argv.end(), {"-vn", "-sn", "-dn", "-ac", "1", "-af", sound_chain(options, part) + ",apad", "-f", "s16le", "pipe:1"});
    return argv;
}

std::vector<std::string> probe_command(const VideoOptions& options, const VideoPlan& plan) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    // ffprobe, unlike ffmpeg, takes an option that the demuxer it finds
    // has not: a name with a '%' is taken as it is, whatever the demuxer.
    if (plan.kind != VideoKind::series && plan.input.find('%') != std::string::npos)
        argv.insert(argv.end(), {"-pattern_type", "none"});
    const std::vector<std::string> pictures = picture_input_options(options, plan);
    argv.insert(argv.end(), pictures.begin(), pictures.end());
    argv.insert(argv.end(), {"-show_entries",
                             "format=duration,start_time,format_name:stream=codec_type,r_frame_rate,start_time,width,"
                             "height,pix_fmt,time_base,duration:stream_tags=DURATION",
                             "-of", "default", ffmpeg_file_name(plan.input)});
    return argv;
}

std::vector<std::string> picture_times_command(const VideoPlan& plan) {
    return {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0",
            ffmpeg_file_name(plan.input)};
}
