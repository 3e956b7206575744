#pragma once

#include <cstdint>

// The entry points of the decoder library "QUVAVCDec2", shared by the binding
// and by our own library behind it. Handles are 32-bit ids; 0 is no decoder.
namespace processing::decoder_entries {

constexpr const char* kLibraryName = "QUVAVCDec2";

// GetDecoder kind codes.
constexpr std::int32_t kKindCode3ByteStartCodes = 400; // MPEG-4 Part 2 Visual
constexpr std::int32_t kKindCode4ByteStartCodes = 100; // H.264 Annex B

// GetFrameInfo picture types.
constexpr std::int32_t kPictureLuma = 1;      // width x height bytes
constexpr std::int32_t kPicturePacked422 = 2; // Y0 Cb Y1 Cr, width x height x 2 bytes

// SetParams values.
constexpr std::int32_t kParamKeepRange = 0;
constexpr std::int32_t kParamExpandToFullRange = 1; // the default

constexpr std::int32_t kOk = 0;

using GetDecoderFn = std::int32_t (*)(std::int32_t kindCode);
using ReleaseDecoderFn = std::int32_t (*)(std::int32_t handle);
using SetParamsFn = std::int32_t (*)(std::int32_t handle, std::int32_t value);
using SetBytesFn = std::int32_t (*)(std::int32_t handle, const std::uint8_t* bytes, std::int32_t size, std::int32_t one,
                                    std::int32_t flagA, std::int32_t flagB);
using GetFrameInfoFn
    = std::int32_t (*)(std::int32_t handle, std::int32_t* width, std::int32_t* height, std::int32_t* type);
using GetFrameFn = std::int32_t (*)(std::int32_t handle, std::uint8_t* buffer, std::int32_t size);
// Level 2: looked up, never called; their arguments are unsettled.
using LevelTwoFn = std::int32_t (*)();

} // namespace processing::decoder_entries
