#pragma once

#include "video/decoder_binding.h"

#include <cstdint>
#include <memory>

namespace processing {

// One decoder instance of the decoder library. Used by one thread at a time;
// every call answers kNoDecoder while no instance is open.
class MPEG4Decoder
{
public:
    static constexpr std::int32_t kNoDecoder = -998;
    // Decoder kinds: the start-code kinds of the stream blocks.
    static constexpr std::int32_t kKind3ByteStartCodes = 1;
    static constexpr std::int32_t kKind4ByteStartCodes = 2;

    explicit MPEG4Decoder(std::shared_ptr<const DecoderBinding> binding);
    ~MPEG4Decoder();
    MPEG4Decoder(const MPEG4Decoder&) = delete;
    MPEG4Decoder& operator=(const MPEG4Decoder&) = delete;

    // Releases any open instance first; true when an instance of the kind is open.
    bool Open(std::int32_t kind);
    void Close();
    bool IsOpen() const { return handle_ != 0; }

    std::int32_t SetParams(std::int32_t value);
    std::int32_t SetBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t flagA, std::int32_t flagB);
    std::int32_t GetFrameInfo(std::int32_t& width, std::int32_t& height, std::int32_t& type);
    std::int32_t GetFrame(std::uint8_t* buffer, std::int32_t size);

private:
    bool LibraryLoaded() const { return binding_ && binding_->Loaded(); }

    std::shared_ptr<const DecoderBinding> binding_;
    std::int32_t handle_ = 0;
};

} // namespace processing
