/*
 * Recognises a block by its leading tag and fills a Sequence with its stamps, start-code kind and
 * payload. ParseSequenceSideData clears the target, makes sure the fixed fields can be read, hands
 * over to the parser for that layout and finally rejects results without pictures. Both parsers
 * check lengths in 64 bits against the block size before touching the bytes they describe.
 */
#include "video/stream_block_parser.h"

#include <cstring>
#include <limits>

namespace processing {
namespace {

constexpr double kSecondInDays = 1.0 / 86400.0;
constexpr double kRoundHalf = 0.5;
// Covers the tag and both single-table fields read before that parser checks its own header size:
// the count ends at 20 + 4 = 24.
constexpr std::uint32_t kMinimumBlock = 24;

// Stamps and lengths sit at unaligned offsets.
template <typename T>
T ReadAt(const std::uint8_t* block, std::uint64_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

bool ParseSingleTable(const std::uint8_t* block, std::uint32_t size, Sequence& target, bool copy)
{
    const std::uint64_t count = ReadAt<std::uint32_t>(block, kSingleTableCountOffset);
    const std::uint64_t length = ReadAt<std::uint32_t>(block, kSingleTableLengthOffset);
    // The size test comes first so that the subtraction cannot wrap. Dividing then bounds the
    // count: a 100-byte block has room for (100 - 28) / 8 = 9 stamps at most.
    if (size < kSingleTableHeaderSize || count == 0 || count > (size - kSingleTableHeaderSize) / kStampSize)
        return false;
    const std::uint64_t payloadOffset = kSingleTableHeaderSize + count * kStampSize;
    // Bytes left over after the payload are accepted; a payload reaching past the end is not.
    if (length < kMinimumPayload || payloadOffset + length > size)
        return false;
    const std::uint8_t* payload = block + payloadOffset;
    const std::int32_t kind = StartCodeKind(payload, static_cast<std::uint32_t>(length));
    if (kind == 0)
        return false;

    target.Times.resize(count);
    std::memcpy(target.Times.data(), block + kSingleTableHeaderSize, count * kStampSize);
    const double span = target.Times.back() - target.Times.front();
    if (count > 1 && span > 0) {
        // Five stamps 40 ms apart span 160 ms: 4 intervals / 0.16 s = 25, and the added half makes
        // the cast round to nearest.
        const double rate = static_cast<double>(count - 1) * kSecondInDays / span + kRoundHalf;
        // A tiny span from the network must not make the conversion undefined.
        const double limit = std::numeric_limits<std::uint32_t>::max();
        target.FramesPerSecond = static_cast<std::uint32_t>(rate < limit ? rate : limit);
    }
    if (count > 1)
        target.Duration = span / static_cast<double>(count - 1) * static_cast<double>(count);
    target.SingleTable = 1;
    target.DecoderKind = kind;
    if (copy) {
        target.Bytes.assign(payload, payload + length);
    } else {
        target.Payload = payload;
        target.PayloadSize = static_cast<std::uint32_t>(length);
    }
    return true;
}

bool ParseChunked(const std::uint8_t* block, std::uint32_t size, Sequence& target, bool copy)
{
    std::uint64_t position = 0;
    while (position < size) {
        const std::uint64_t remaining = size - position;
        if (remaining < kChunkHeaderSize)
            return false;
        const std::uint64_t length = ReadAt<std::uint32_t>(block, position + kChunkLengthOffset);
        // A truncated chunk makes the whole block invalid.
        if (remaining - kChunkHeaderSize < length)
            return false;
        const std::uint8_t* payload = block + position + kChunkHeaderSize;
        const std::int32_t kind = StartCodeKind(payload, static_cast<std::uint32_t>(length));
        // A chunk without a start code is passed over together with its stamp, so Times lists only
        // chunks recognised as pictures.
        if (kind != 0) {
            target.Times.push_back(ReadAt<double>(block, position + kChunkTimeOffset));
            target.DecoderKind = kind;
            if (copy) {
                target.Bytes.insert(target.Bytes.end(), payload, payload + length);
            } else if (!target.Payload) {
                target.Payload = payload;
                target.PayloadSize = static_cast<std::uint32_t>(length);
            }
        }
        // Even an empty chunk advances by its 24-byte header, so the loop ends.
        position += kChunkHeaderSize + length;
    }
    target.FramesPerSecond = 0;
    target.Duration = 0.0;
    target.SingleTable = 0;
    return true;
}

} // namespace

std::int32_t StartCodeKind(const std::uint8_t* payload, std::uint32_t size)
{
    if (!payload || size < kMinimumPayload || payload[0] != 0 || payload[1] != 0)
        return 0;
    if (payload[2] == 0 && payload[3] == 1)
        return 2;
    return payload[2] == 1 ? 1 : 0;
}

bool ParseSequenceSideData(const std::uint8_t* block, std::uint32_t size, Sequence* target, bool copy)
{
    if (!block || !target)
        return false;
    // Clearing comes before the size check, so a refused block leaves nothing of the previous one.
    // A chunked block that fails midway can still leave the chunks read before the failure.
    target->Clear();
    if (size < kMinimumBlock)
        return false;
    const std::uint32_t tag = ReadAt<std::uint32_t>(block, 0);
    bool parsed = false;
    if (tag == kSingleTableTag)
        parsed = ParseSingleTable(block, size, *target, copy);
    else if (tag == kChunkedTag)
        parsed = ParseChunked(block, size, *target, copy);
    // A chunked block made up solely of chunks without start codes parses, but has no stamps and
    // is refused here.
    return parsed && !target->Times.empty() && (!copy || !target->Bytes.empty());
}

RepresentativeTime RepresentativeTimeOf(const Sequence& sequence)
{
    RepresentativeTime result;
    if (sequence.Times.empty())
        return result;
    result.SingleStamp = sequence.Times.size() == 1;
    // Four stamps give index 2, a single one index 0; an empty sequence has already returned time
    // 0.
    result.Time = sequence.Times[sequence.Times.size() / 2];
    return result;
}

} // namespace processing
