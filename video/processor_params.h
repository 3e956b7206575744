#pragma once

#include <cstdint>

namespace processing {

// How far a sequence processor decodes ahead; its slot count is
// BackwardBatch + ForwardBatch.
struct ProcessorParams
{
    std::int32_t BackwardLimit = 0;
    std::int32_t BackwardBatch = 0;
    std::int32_t ForwardLimit = 0; // decoding pauses while more pictures than this wait ahead
    std::int32_t ForwardBatch = 0; // most pictures decoded in one step

    bool operator==(const ProcessorParams& other) const
    {
        return BackwardLimit == other.BackwardLimit && BackwardBatch == other.BackwardBatch
               && ForwardLimit == other.ForwardLimit && ForwardBatch == other.ForwardBatch;
    }
};

} // namespace processing
