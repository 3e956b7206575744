/*
 * Wraps one integer handle of the decoder library, reached through a shared binding. Open gets a
 * handle for a start-code kind, SetBytes feeds it a block, GetFrameInfo and GetFrame read the
 * picture, and Close gives the handle back.
 */
#include "video/mpeg4_decoder.h"

namespace processing {
namespace {

// The library's calls answer 1 for the single picture table they take.
constexpr std::int32_t kOneTable = 1;

} // namespace

MPEG4Decoder::MPEG4Decoder(std::shared_ptr<const DecoderBinding> binding) : binding_(std::move(binding))
{
}

MPEG4Decoder::~MPEG4Decoder()
{
    Close();
}

bool MPEG4Decoder::Open(std::int32_t kind)
{
    if (!LibraryLoaded())
        return false;
    // Releasing first leaves handle_ at 0, so an unknown kind matches neither branch and Open
    // answers false with nothing open.
    Close();
    if (kind == kKind3ByteStartCodes)
        handle_ = binding_->Api().GetDecoder(decoder_entries::kKindCode3ByteStartCodes);
    else if (kind == kKind4ByteStartCodes)
        handle_ = binding_->Api().GetDecoder(decoder_entries::kKindCode4ByteStartCodes);
    return handle_ != 0;
}

void MPEG4Decoder::Close()
{
    if (LibraryLoaded() && handle_ != 0) {
        binding_->Api().ReleaseDecoder(handle_);
        // Zero marks the handle as released, so a second Close, such as the destructor's, does
        // nothing.
        handle_ = 0;
    }
}

std::int32_t MPEG4Decoder::SetParams(std::int32_t value)
{
    return handle_ ? binding_->Api().SetParams(handle_, value) : kNoDecoder;
}

std::int32_t MPEG4Decoder::SetBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t flagA,
                                    std::int32_t flagB)
{
    return handle_ ? binding_->Api().SetBytes(handle_, bytes, size, kOneTable, flagA, flagB) : kNoDecoder;
}

std::int32_t MPEG4Decoder::GetFrameInfo(std::int32_t& width, std::int32_t& height, std::int32_t& type)
{
    return handle_ ? binding_->Api().GetFrameInfo(handle_, &width, &height, &type) : kNoDecoder;
}

std::int32_t MPEG4Decoder::GetFrame(std::uint8_t* buffer, std::int32_t size)
{
    return handle_ ? binding_->Api().GetFrame(handle_, buffer, size) : kNoDecoder;
}

} // namespace processing
