#pragma once

#include "video/reusable_storage.h"
#include "video/sequence.h"

#include <cstdint>

namespace helpers {

// The sequence pool: hands out the free sequence whose byte buffer fits the
// new block best, so steady streams reuse buffers without growing them.
class SequenceReusableStorage : public ReusableStorage<processing::Sequence>
{
public:
    using ReusableStorage::ReusableStorage;

    // A sequence with Bytes sized to size, or empty when all are out.
    virtual std::shared_ptr<processing::Sequence> AcquireOrCreate(std::uint32_t size);

private:
    std::size_t BestFitIndex(std::uint32_t size) const;
};

} // namespace helpers
