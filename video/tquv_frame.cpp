/*
 * Returns a used frame to its default member values.
 */
#include "video/tquv_frame.h"

void TQuvFrame::Clear()
{
    Camera = 0;
    Time = 0.0;
    Width = 0;
    Height = 0;
    Packed422 = false;
    Format = FrameFormat::Unchanged;
    Spare1 = 0;
    Spare2 = 0;
    Decoded = 0;
    Spare3 = 0.0;
    JpegSubsampling = kNoJpegSubsampling;
    // Capacity stays allocated, so a refill can avoid reallocating.
    Data.clear();
}
