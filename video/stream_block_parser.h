#pragma once

#include "video/sequence.h"

#include <cstdint>

// The compressed-video blocks of the video servers. A single-table block
// ("Rd8") carries all time stamps, then one payload; a chunked block ("Sd8")
// is a run of 24-byte chunk headers, each followed by one picture's payload.
// Every length in a block comes from the network and is checked before use.
namespace processing {

constexpr std::uint32_t kSingleTableTag = 0x00386452; // "Rd8\0"
constexpr std::uint32_t kChunkedTag = 0x00386453;     // "Sd8\0"
constexpr std::uint32_t kSingleTableCountOffset = 20;
constexpr std::uint32_t kSingleTableLengthOffset = 8;
constexpr std::uint32_t kSingleTableHeaderSize = 28;
constexpr std::uint32_t kChunkHeaderSize = 24;
constexpr std::uint32_t kChunkTimeOffset = 8;
constexpr std::uint32_t kChunkLengthOffset = 16;
constexpr std::uint32_t kMinimumPayload = 4;
constexpr std::uint32_t kStampSize = 8;

// 2: 00 00 00 01, 1: 00 00 01, 0: no start code (also for fewer than 4 bytes).
std::int32_t StartCodeKind(const std::uint8_t* payload, std::uint32_t size);

// Parses a block into target (cleared first). copy: the payload goes into
// Bytes; otherwise Payload points into the block, which must outlive its use.
bool ParseSequenceSideData(const std::uint8_t* block, std::uint32_t size, Sequence* target, bool copy);

// The stamp that stands for a block: the only one, or the upper middle one.
struct RepresentativeTime
{
    double Time = 0.0;
    bool SingleStamp = false;
};
RepresentativeTime RepresentativeTimeOf(const Sequence& sequence);

} // namespace processing
