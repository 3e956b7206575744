/*
 * Builds byte blocks in two layouts by copying values to fixed offsets in a zero-filled vector, so
 * header bytes that no line sets stay 0. Both builders make room before they write, because Put
 * checks no bounds. A finished single-table block can be given new stamps in place, with its
 * payload untouched.
 */
#include "tests/support/stream_block_writer.h"

#include <algorithm>
#include <cstring>

namespace test_streams {
namespace {

constexpr std::uint32_t kSingleTableTag = 0x00386452;
constexpr std::uint32_t kChunkedTag = 0x00386453;
constexpr std::size_t kSingleTableHeader = 28;
constexpr std::size_t kChunkHeader = 24;
constexpr std::size_t kCountOffset = 20;

template <typename T>
void Put(Bytes& block, std::size_t offset, T value)
{
    // A copy rather than a cast, since offsets need not suit T's alignment: the first stamp of a
    // table sits at byte 28.
    std::memcpy(block.data() + offset, &value, sizeof(T));
}

} // namespace

void PutUint32(Bytes& block, std::size_t offset, std::uint32_t value)
{
    Put(block, offset, value);
}

Bytes MakeSingleTableBlock(const std::vector<double>& times, const Bytes& payload)
{
    // Two stamps and 100 payload bytes give 28 + 16 + 100 = 144 bytes, with the payload from byte
    // 44.
    Bytes block(kSingleTableHeader + times.size() * sizeof(double) + payload.size());
    Put(block, 0, kSingleTableTag);
    Put(block, 8, static_cast<std::uint32_t>(payload.size()));
    Put(block, kCountOffset, static_cast<std::uint32_t>(times.size()));
    for (std::size_t i = 0; i < times.size(); ++i)
        Put(block, kSingleTableHeader + i * sizeof(double), times[i]);
    std::copy(payload.begin(), payload.end(),
              block.begin() + static_cast<std::ptrdiff_t>(kSingleTableHeader + times.size() * sizeof(double)));
    return block;
}

bool RestampSingleTableBlock(Bytes& block, double firstTime, double step)
{
    std::uint32_t tag = 0;
    std::uint32_t count = 0;
    if (block.size() < kSingleTableHeader)
        return false;
    std::memcpy(&tag, block.data(), sizeof(tag));
    std::memcpy(&count, block.data() + kCountOffset, sizeof(count));
    // Bounds count before the loop writes: 60 bytes leave room for (60 - 28) / 8 = 4 stamps, so a
    // count of 5 is refused.
    if (tag != kSingleTableTag || count > (block.size() - kSingleTableHeader) / sizeof(double))
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        Put(block, kSingleTableHeader + i * sizeof(double), firstTime + i * step);
    return true;
}

Bytes MakeChunkedBlock(const std::vector<Chunk>& chunks)
{
    Bytes block;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t start = block.size();
        block.resize(start + kChunkHeader + chunks[i].Payload.size());
        // Later chunks keep zeros where the first has its tag.
        if (i == 0)
            Put(block, start, kChunkedTag);
        Put(block, start + 8, chunks[i].Time);
        Put(block, start + 16, static_cast<std::uint32_t>(chunks[i].Payload.size()));
        std::copy(chunks[i].Payload.begin(), chunks[i].Payload.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(start + kChunkHeader));
    }
    return block;
}

} // namespace test_streams
