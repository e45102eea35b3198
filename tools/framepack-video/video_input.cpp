// Looking at the video and copying a piped one.
#include "video_input.h"

#include <cerrno>
#include <filesystem>

#include "picture_series.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "status_text.h"

std::optional<std::string> VideoFile::refusal(const FileIdentity& frame, const char*) const {
    if (frame.regular && same_file(frame, identity))
        return "is the video; choose another name for the frame file";
    return std::nullopt;
}

namespace {

// A name that reaches another file in a child than here: the child has
// descriptors of its own (/dev/stdin, /dev/fd/N, /proc/self/fd/N).
bool names_a_descriptor(const std::string& name) {
    for (const char* stream : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
        if (name == stream)
            return true;
    if (name.rfind("/dev/fd/", 0) == 0)
        return true;
    // /proc/self/fd/N, /proc/PID/fd/N
    const std::size_t fd = name.find("/fd/");
    return name.rfind("/proc/", 0) == 0 && fd != std::string::npos && name.find('/', 6) == fd;
}

// A regular file behind a descriptor's name is read by the name of the
// file itself, where the system tells it; otherwise it is copied.
bool has_own_name(const char* name, const VideoFile& video, VideoPlan& plan) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(name, error);
    if (!error && !names_a_descriptor(real.string()) && names_file(real.string().c_str(), video.identity)) {
        plan.input = real.string();
        return true;
    }
    return false;
}

}  // namespace

// Whether the video can be read, and which file it is, for the frame file
// to be told from it; whether it comes through a pipe ("-" is standard
// input) or is a numbered series of pictures.
bool look_at_video(const VideoOptions& options, VideoPlan& plan, VideoFile& file, PipedVideo& piped) {
    const char* video = options.video;
    FileIdentity& video_identity = file.identity;
    plan.input = video;
    if (std::string(video) == "-") {
        video_identity = identify_descriptor(0);
        set_binary_mode(0);
        if (!video_identity.regular || !has_own_name("/dev/stdin", file, plan))
            piped.fd = 0;
        return true;
    }
    video_identity = identify_file(video);
    if (!video_identity.known && is_series_name(video)) {
        plan.kind = VideoKind::series;
        const std::optional<long> start = series_start(video);
        plan.series_start = start.value_or(0);
        return start.has_value();
    }
    if (video_identity.known && video_identity.pipe) {
        piped.fifo = video;
        return true;
    }
    FileDescriptor opened(open_for_reading(video));
    if (!opened.is_open()) {
        report_failure(video, "cannot open", errno);
        return false;
    }
    video_identity = identify_descriptor(opened.get());
    if (names_a_descriptor(video) && video_identity.regular && !has_own_name(video, file, plan)) {
        piped.fd = opened.get();  // kept open, to be copied
        piped.opened = std::move(opened);
    }
    return true;
}

// A piped video to a file beside the frame file, then read as that file.
CopyEnd copy_piped_video(const VideoOptions& options, VideoPlan& plan, PipedVideo& piped) {
    if (!piped.fifo.empty()) {
        piped.opened = FileDescriptor(open_for_reading(piped.fifo.c_str()));  // the copy waits for its writer
        piped.fd = piped.opened.get();
        if (piped.fd < 0 && errno == EINTR && interrupt_received() != 0)
            return CopyEnd::interrupted;
        if (piped.fd < 0) {
            report_failure(options.video, "cannot open", errno);
            return CopyEnd::failed;
        }
    }
    const CopyEnd end = piped.copy.make(piped.fd, options.video, options.frame_file);
    piped.opened.close();
    if (end == CopyEnd::made) {
        plan.input = piped.copy.name();
        report_note(options.video, ("read from a copy " + piped.copy.place() + " (" + megabytes_text(piped.copy.size()) +
                                    (piped.copy.unnamed() ? "), which has no name: nothing is left of it"
                                                          : "), removed at the end"))
                                       .c_str());
    }
    return end;
}
