// What follows from a video's contents alone.
#include "video_contents.h"

bool seeks_by_index(const VideoContents& contents) {
    // The demuxers that keep or read an index of key frames.
    for (const char* name : {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi", "nut", "asf"})
        if (contents.format_name == name)
            return true;
    return false;
}
