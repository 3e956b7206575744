#include "video/avc_decoder/decoder_handle_table.h"

#include <limits>

namespace avc_decoder {

DecoderHandleTable& DecoderHandleTable::Instance()
{
    static DecoderHandleTable table;
    return table;
}

std::int32_t DecoderHandleTable::Add(std::shared_ptr<AvcDecoder> decoder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!decoder || decoders_.size() >= kMaxDecoders)
        return 0;
    // Ids still in use are skipped when the counter wraps; 0 is never handed out.
    while (true) {
        const std::int32_t candidate = nextHandle_;
        nextHandle_ = candidate == std::numeric_limits<std::int32_t>::max() ? 1 : candidate + 1;
        if (decoders_.count(candidate) == 0) {
            decoders_.emplace(candidate, std::move(decoder));
            return candidate;
        }
    }
}

std::shared_ptr<AvcDecoder> DecoderHandleTable::Find(std::int32_t handle) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = decoders_.find(handle);
    return found == decoders_.end() ? nullptr : found->second;
}

bool DecoderHandleTable::Remove(std::int32_t handle)
{
    std::shared_ptr<AvcDecoder> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = decoders_.find(handle);
        if (found == decoders_.end())
            return false;
        removed = std::move(found->second);
        decoders_.erase(found);
    }
    // The decoder is freed here, outside the lock, unless a caller still uses it.
    return true;
}

std::size_t DecoderHandleTable::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return decoders_.size();
}

} // namespace avc_decoder
