// The exported entries of libQUVAVCDec2.so, with C linkage. No exception
// leaves the library.
#include "video/avc_decoder/decoder_handle_table.h"
#include "video/decoder_entries.h"

#include <type_traits>

// C linkage keeps the names unmangled, so a lookup by the plain name finds them; default
// visibility exports them even when the library is built with hidden symbols.
#define QUV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using avc_decoder::AvcDecoder;
using avc_decoder::DecoderHandleTable;
// Handles start at 1 and a full table's Add gives 0, so 0 can't be mistaken for a decoder.
constexpr std::int32_t kNoHandle = 0;
constexpr std::int32_t kUnknownHandle = -5;
constexpr std::int32_t kFailed = -1;

// Runs call on the decoder behind handle. The local shared_ptr keeps that decoder alive until call
// returns, even if ReleaseDecoder drops the table's reference meanwhile. An unknown handle gives
// -5, an exception -1; otherwise call's own result passes through.
template <typename Call>
std::int32_t WithDecoder(std::int32_t handle, Call call)
{
    try {
        const auto decoder = DecoderHandleTable::Instance().Find(handle);
        return decoder ? call(*decoder) : kUnknownHandle;
    } catch (...) {
        return kFailed;
    }
}

} // namespace

// A null from Create, a full table and an exception all come back as 0, so the caller can't tell
// them apart.
QUV_EXPORT std::int32_t GetDecoder(std::int32_t kindCode)
{
    try {
        std::shared_ptr<AvcDecoder> decoder = AvcDecoder::Create(kindCode);
        return decoder ? DecoderHandleTable::Instance().Add(std::move(decoder)) : kNoHandle;
    } catch (...) {
        return kNoHandle;
    }
}

// Drops the table's reference only; a call still running in WithDecoder holds its own. A handle
// not in the table gives -5.
QUV_EXPORT std::int32_t ReleaseDecoder(std::int32_t handle)
{
    try {
        return DecoderHandleTable::Instance().Remove(handle) ? AvcDecoder::kOk : kUnknownHandle;
    } catch (...) {
        return kFailed;
    }
}

QUV_EXPORT std::int32_t SetParams(std::int32_t handle, std::int32_t value)
{
    return WithDecoder(handle, [&](AvcDecoder& decoder) { return decoder.SetParams(value); });
}

// The table count and the two flags carry nothing for this decoder.
QUV_EXPORT std::int32_t SetBytes(std::int32_t handle, const std::uint8_t* bytes, std::int32_t size, std::int32_t,
                                 std::int32_t, std::int32_t)
{
    return WithDecoder(handle, [&](AvcDecoder& decoder) { return decoder.SetBytes(bytes, size); });
}

QUV_EXPORT std::int32_t GetFrameInfo(std::int32_t handle, std::int32_t* width, std::int32_t* height, std::int32_t* type)
{
    return WithDecoder(handle, [&](AvcDecoder& decoder) { return decoder.GetFrameInfo(width, height, type); });
}

QUV_EXPORT std::int32_t GetFrame(std::int32_t handle, std::uint8_t* buffer, std::int32_t size)
{
    return WithDecoder(handle, [&](AvcDecoder& decoder) { return decoder.GetFrame(buffer, size); });
}

namespace entries = processing::decoder_entries;
// The binding casts raw symbols to these types without a check, so a signature that drifts from
// decoder_entries.h has to fail here, at compile time.
static_assert(std::is_same_v<decltype(&GetDecoder), entries::GetDecoderFn>);
static_assert(std::is_same_v<decltype(&ReleaseDecoder), entries::ReleaseDecoderFn>);
static_assert(std::is_same_v<decltype(&SetParams), entries::SetParamsFn>);
static_assert(std::is_same_v<decltype(&SetBytes), entries::SetBytesFn>);
static_assert(std::is_same_v<decltype(&GetFrameInfo), entries::GetFrameInfoFn>);
static_assert(std::is_same_v<decltype(&GetFrame), entries::GetFrameFn>);
