#pragma once

#include <cstdint>
#include <vector>

// Builds compressed-video blocks the way the video servers send them.
namespace test_streams {

using Bytes = std::vector<std::uint8_t>;

// "Rd8": all stamps in one table, then the payload.
Bytes MakeSingleTableBlock(const std::vector<double>& times, const Bytes& payload);

struct Chunk
{
    double Time = 0.0;
    Bytes Payload;
};
// "Sd8": one 24-byte header per chunk, the tag in the first.
Bytes MakeChunkedBlock(const std::vector<Chunk>& chunks);

// Gives a single-table block's pictures new stamps, firstTime and on by step;
// false, leaving it as it was, when the block is not one.
bool RestampSingleTableBlock(Bytes& block, double firstTime, double step);

// Writes a little-endian value at offset (the block must be large enough).
void PutUint32(Bytes& block, std::size_t offset, std::uint32_t value);

} // namespace test_streams
