// What reading one frame's picture gave, from either source of frames.
#pragma once

enum class FrameRead {
    whole,        // the buffer holds this frame's samples
    unusable,     // said; the frame repeats the previous picture, the run goes on
    cut,          // said; no record for this frame, and the run ends
    interrupted,  // a signal came while the run waited: no record, the run ends
};
