#pragma once

#include "tests/support/stream_block_writer.h"

#include <cstdint>
#include <vector>

// Encodes a synthetic pattern with libavcodec (its own mpeg4 encoder, or
// libx264 for H.264; no B-frames) and wraps the pictures into stream blocks.
//
// Pattern of picture i, in limited-range YCbCr: the top-left quadrant
// saturated blue, the top-right quadrant saturated red, the bottom half grey
// at PatternLumaLevel(i). A monochrome stream carries the same luma.
namespace test_streams {

enum class Codec
{
    Mpeg4 = 1,
    H264 = 2
}; // the stream blocks' decoder kinds

struct StreamParams
{
    Codec codec = Codec::Mpeg4;
    int width = 176;
    int height = 144;
    int frames = 10;
    int fps = 25;
    bool monochrome = false; // H.264 only
    int gop = 12;
    bool textured = false; // a moving luma texture on top, for realistic bit rates
    // Camera-like at a low rate: faint noise over the whole picture and a
    // square that moves, coded coarsely, so most of each picture changes a little.
    bool noisy = false;
    double startTime = 45000.0; // OLE date of picture 0
};

struct EncodedPicture
{
    double Time = 0.0;
    Bytes Payload; // start-code delimited
};

constexpr std::uint8_t kBlueY = 41, kBlueCb = 240, kBlueCr = 110;
constexpr std::uint8_t kRedY = 81, kRedCb = 90, kRedCr = 240;
std::uint8_t PatternLumaLevel(int pictureIndex);

bool EncoderAvailable(Codec codec);
// Empty when the encoder is missing or refuses the params.
std::vector<EncodedPicture> GenerateStream(const StreamParams& params);

// Blocks of up to picturesPerBlock pictures each, in stream order.
std::vector<Bytes> ToSingleTableBlocks(const std::vector<EncodedPicture>& pictures, int picturesPerBlock);
std::vector<Bytes> ToChunkedBlocks(const std::vector<EncodedPicture>& pictures, int picturesPerBlock);

} // namespace test_streams
