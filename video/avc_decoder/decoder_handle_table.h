#pragma once

#include "video/avc_decoder/avc_decoder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace avc_decoder {

// The library's handles: 32-bit ids, never pointers, so a stale or forged
// handle finds nothing. A lookup hands out shared ownership, so a release on
// another thread cannot free a decoder in use.
class DecoderHandleTable
{
public:
    static constexpr std::size_t kMaxDecoders = 4096;

    static DecoderHandleTable& Instance();

    // 0 when the table is full.
    std::int32_t Add(std::shared_ptr<AvcDecoder> decoder);
    std::shared_ptr<AvcDecoder> Find(std::int32_t handle) const;
    bool Remove(std::int32_t handle);
    std::size_t Count() const;

private:
    mutable std::mutex mutex_; // guards decoders_ and nextHandle_; a leaf lock
    std::unordered_map<std::int32_t, std::shared_ptr<AvcDecoder>> decoders_;
    std::int32_t nextHandle_ = 1;
};

} // namespace avc_decoder
