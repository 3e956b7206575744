#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 80-byte header that opens every request and every answer of the wire
// protocol. Fields hold host values; Encode and Decode fix the little-endian
// byte order, so the struct itself is never sent as it lies in memory.
struct TPacketHeader
{
    static constexpr std::uint32_t kMagic = 0x00171196;
    static constexpr std::size_t kSize = 80;
    static constexpr std::size_t kTextSize = 8;

    using Bytes = std::array<std::uint8_t, kSize>;

    std::uint32_t Magic = 0;
    std::int32_t TotalLength = 0;
    std::uint16_t Command = 0;
    std::uint16_t Version = 0;
    std::int32_t Camera = 0;
    double Time = 0.0;
    std::int32_t Param24 = 0;
    std::int32_t Param28 = 0;
    std::int32_t Param32 = 0;
    std::int32_t Param36 = 0;
    std::int32_t Param40 = 0;
    std::int32_t Param44 = 0;
    std::int32_t Param48 = 0;
    std::int32_t Param52 = 0;
    double RangeStart = 0.0;
    double RangeEnd = 0.0;
    std::array<char, kTextSize> Text {};

    Bytes Encode() const;
    static TPacketHeader Decode(const Bytes& bytes);

    // Copies the first eight bytes of a zero-terminated text; the rest stays zero.
    void SetText(const char* text);
};
