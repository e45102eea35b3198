// Building the commands.  The picture: the user's filters, the exact frame
// rate (the fps filter, which gives exact counts where -r would drift), the
// fit to the screen's 304x39 in grey (or larger, for a band that follows
// the action); the rest is done on the frames as they arrive
// (picture_shaping.h).  The sound:
// resampled in step with the picture (async keeps sound that starts late in
// its place, apad fills a short one with silence), louder if asked, then
// dithered to 8 bits.
#include "ffmpeg_commands.h"

#include <cmath>
#include <cstdlib>

#include "ffmpeg_child.h"
#include "frame_format.h"
#include "picture/frame_stream.h"

namespace {

const std::string WIDTH = std::to_string(SCREEN_WIDTH);  // as the filters' text takes them
const std::string ROWS = std::to_string(SCREEN_ROWS);

std::string fit_filters(const VideoOptions& options);

// A series is read as ffmpeg reads a numbered series, a picture a frame; a
// still picture is read again and again, for as long as asked.
std::vector<std::string> picture_input_options(const VideoOptions& options) {
    if (options.series)
        return {"-f", "image2", "-framerate", options.fps_text};
    if (options.still)  // the picture again and again, for as long as asked
        return {"-loop", "1", "-framerate", options.fps_text};
    return {};
}


std::vector<std::string> common_start(const VideoOptions& options) {
    std::vector<std::string> argv = ffmpeg_quiet_start();
    // The filters on the thread that runs them: a pool of a thread a core
    // for filters that split a frame, on frames of 304 samples, costs more
    // than it gives and keeps the decoder's threads waiting (one process on
    // a 1080p clip in 0.6 of the time, the same frames).
    argv.insert(argv.end(), {"-filter_threads", "1"});
    if (!options.start.empty())
        argv.insert(argv.end(), {"-ss", options.start});
    if (!options.duration.empty())
        argv.insert(argv.end(), {"-t", options.duration});
    if (!options.grid_start.empty())
        argv.push_back("-copyts");
    if (options.decoder_threads > 0)
        argv.insert(argv.end(), {"-threads", std::to_string(options.decoder_threads)});
    const std::vector<std::string> pictures = picture_input_options(options);
    argv.insert(argv.end(), pictures.begin(), pictures.end());
    argv.insert(argv.end(), {"-i", ffmpeg_file_name(options.input)});
    return argv;
}

std::string picture_chain(const VideoOptions& options) {
    std::string chain = options.filter.empty() ? "" : options.filter + ",";
    chain += "fps=" + options.fps_text + (options.grid_start.empty() ? "" : ":start_time=" + options.grid_start) + "," +
             fit_filters(options);
    return chain;
}

std::vector<std::string> picture_output(const VideoOptions& options) {
    std::vector<std::string> argv = {"-vf", picture_chain(options)};
    // A still picture without --duration is one frame.
    const bool one_frame = options.still && options.duration.empty();
    if (one_frame)
        argv.insert(argv.end(), {"-frames:v", "1"});
    else if (options.last_frame && *options.last_frame >= 0)
        argv.insert(argv.end(), {"-frames:v", std::to_string(static_cast<long long>(*options.last_frame) + 1)});
    argv.insert(argv.end(), {"-f", "image2pipe", "-c:v", "pgm", "pipe:1"});
    return argv;
}

// Resampled in step with the picture (async keeps sound that starts late
// in its place), louder if asked, then dithered, not cut, to 8 bits: quiet
// sound keeps more than a few values.
std::string sound_chain(const VideoOptions& options) {
    const std::string rate = std::to_string(sound_rate(options));
    std::string chain = "aresample=" + rate + ":async=1:first_pts=0";
    if (!options.gain.empty())
        chain += ",volume=" + options.gain + "dB";
    if (options.normalize)
        chain += ",loudnorm";
    return chain + ",aresample=" + rate + ":osf=u8:dither_method=triangular";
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

double seconds_of(const std::string& time) {
    double total = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = time.find(':', from);
        total = total * 60 + std::strtod(time.substr(from, colon - from).c_str(), nullptr);
        if (colon == std::string::npos)
            return total;
        from = colon + 1;
    }
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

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

long sound_rate(const VideoOptions& options) {
    return sound_sample_rate(options.fps);
}

std::vector<std::string> picture_command(const VideoOptions& options) {
    std::vector<std::string> argv = common_start(options);
    argv.insert(argv.end(), {"-an", "-sn", "-dn"});
    const std::vector<std::string> output = picture_output(options);
    argv.insert(argv.end(), output.begin(), output.end());
    return argv;
}

std::vector<std::string> sound_command(const VideoOptions& options) {
    std::vector<std::string> argv = common_start(options);
    // apad: a short sound is filled with silence for as long as it is read.
    argv.insert(argv.end(), {"-vn", "-sn", "-dn", "-ac", "1", "-af", sound_chain(options) + ",apad", "-f", "u8", "pipe:1"});
    return argv;
}

std::vector<std::string> probe_command(const VideoOptions& options) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    const std::vector<std::string> pictures = picture_input_options(options);
    argv.insert(argv.end(), pictures.begin(), pictures.end());
    argv.insert(argv.end(), {"-show_entries",
                             "format=duration,start_time,format_name:stream=codec_type,r_frame_rate,start_time,width,"
                             "height,pix_fmt,time_base",
                             "-of", "default", ffmpeg_file_name(options.input)});
    return argv;
}

std::vector<std::string> picture_times_command(const VideoOptions& options) {
    return {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0",
            ffmpeg_file_name(options.input)};
}
