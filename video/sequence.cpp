/*
 * Puts a recycled block back to its default field values, so no stamp, counter or payload pointer
 * survives into its next use.
 */
#include "video/sequence.h"

namespace processing {

void Sequence::Clear()
{
    DecodeCounter = 0;
    FrameIndex = 0;
    DecoderKind = 0;
    FramesPerSecond = 0;
    Duration = 0.0;
    Spare = 0;
    SingleTable = 1;
    ExtraFlag = 0;
    Submitted = 0;
    Times.clear();
    Bytes.clear();
    Payload = nullptr;
    PayloadSize = 0;
}

} // namespace processing
