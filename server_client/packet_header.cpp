/*
 * Converts the header between its host-value fields and its wire bytes, one field at a time at
 * fixed offsets, so the compiler's struct layout has no influence on what is sent. Encode and
 * Decode share one offset list and mirror each other, so a field that is added or moved must
 * change in both. Neither judges the values: setting Magic, Version and TotalLength before
 * sending, and checking them after receipt, is left to the caller.
 */
#include "server_client/packet_header.h"

#include "server_client/wire_bytes.h"

#include <cstring>

namespace {

// Each field starts where the one before it ends: Command takes two bytes at 8, so Version stands
// at 10 and Camera at 12.
enum Offset : std::size_t
{
    kMagicAt = 0,
    kTotalLengthAt = 4,
    kCommandAt = 8,
    kVersionAt = 10,
    kCameraAt = 12,
    kTimeAt = 16,
    kParam24At = 24,
    kParam28At = 28,
    kParam32At = 32,
    kParam36At = 36,
    kParam40At = 40,
    kParam44At = 44,
    kParam48At = 48,
    kParam52At = 52,
    kRangeStartAt = 56,
    kRangeEndAt = 64,
    kTextAt = 72,
};

// 72 + 8 = 80. This ties only the end of the list to the header size; an overlap between two
// earlier offsets would still compile.
static_assert(kTextAt + TPacketHeader::kTextSize == TPacketHeader::kSize, "the header has no padding");

} // namespace

TPacketHeader::Bytes TPacketHeader::Encode() const
{
    Bytes bytes {};
    auto* span = bytes.data();
    const auto size = bytes.size();
    // Magic starts as 0, not kMagic, and is written as the field holds it.
    wire_bytes::Store(span, size, kMagicAt, Magic);
    wire_bytes::Store(span, size, kTotalLengthAt, TotalLength);
    wire_bytes::Store(span, size, kCommandAt, Command);
    wire_bytes::Store(span, size, kVersionAt, Version);
    wire_bytes::Store(span, size, kCameraAt, Camera);
    wire_bytes::Store(span, size, kTimeAt, Time);
    wire_bytes::Store(span, size, kParam24At, Param24);
    wire_bytes::Store(span, size, kParam28At, Param28);
    wire_bytes::Store(span, size, kParam32At, Param32);
    wire_bytes::Store(span, size, kParam36At, Param36);
    wire_bytes::Store(span, size, kParam40At, Param40);
    wire_bytes::Store(span, size, kParam44At, Param44);
    wire_bytes::Store(span, size, kParam48At, Param48);
    wire_bytes::Store(span, size, kParam52At, Param52);
    wire_bytes::Store(span, size, kRangeStartAt, RangeStart);
    wire_bytes::Store(span, size, kRangeEndAt, RangeEnd);
    wire_bytes::Store(span, size, kTextAt, Text);
    return bytes;
}

TPacketHeader TPacketHeader::Decode(const Bytes& bytes)
{
    const auto* span = bytes.data();
    const auto size = bytes.size();
    TPacketHeader header;
    header.Magic = wire_bytes::Load<std::uint32_t>(span, size, kMagicAt);
    header.TotalLength = wire_bytes::Load<std::int32_t>(span, size, kTotalLengthAt);
    header.Command = wire_bytes::Load<std::uint16_t>(span, size, kCommandAt);
    header.Version = wire_bytes::Load<std::uint16_t>(span, size, kVersionAt);
    header.Camera = wire_bytes::Load<std::int32_t>(span, size, kCameraAt);
    header.Time = wire_bytes::Load<double>(span, size, kTimeAt);
    header.Param24 = wire_bytes::Load<std::int32_t>(span, size, kParam24At);
    header.Param28 = wire_bytes::Load<std::int32_t>(span, size, kParam28At);
    header.Param32 = wire_bytes::Load<std::int32_t>(span, size, kParam32At);
    header.Param36 = wire_bytes::Load<std::int32_t>(span, size, kParam36At);
    header.Param40 = wire_bytes::Load<std::int32_t>(span, size, kParam40At);
    header.Param44 = wire_bytes::Load<std::int32_t>(span, size, kParam44At);
    header.Param48 = wire_bytes::Load<std::int32_t>(span, size, kParam48At);
    header.Param52 = wire_bytes::Load<std::int32_t>(span, size, kParam52At);
    header.RangeStart = wire_bytes::Load<double>(span, size, kRangeStartAt);
    header.RangeEnd = wire_bytes::Load<double>(span, size, kRangeEndAt);
    // All eight bytes are taken as they are, so a text that fills the field has no terminating
    // zero and must be read with kTextSize as its limit.
    header.Text = wire_bytes::Load<std::array<char, kTextSize>>(span, size, kTextAt);
    return header;
}

void TPacketHeader::SetText(const char* text)
{
    // Clearing first keeps the tail of an earlier, longer text from showing behind a shorter one;
    // a null text leaves the field all zero.
    Text.fill('\0');
    // strnlen stops at eight: "CAM" copies 3 bytes and leaves 5 zeros, a ten-letter text copies 8
    // and leaves no terminator.
    if (text)
        std::memcpy(Text.data(), text, strnlen(text, kTextSize));
}
