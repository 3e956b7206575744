/*
 * Feeds stream blocks through the parser into one decoder and collects the decoded pictures in
 * output order. A block that fails to parse or that the decoder refuses is skipped, and the next
 * one is tried.
 */
#pragma once

#include "video/mpeg4_decoder.h"
#include "video/stream_block_parser.h"

#include <cstdint>
#include <vector>

// Runs blocks through a decoder the way the sequence processors do and keeps
// every picture that comes out.
namespace decoded_stream {

// Data holds one byte a pixel when Type is 1, otherwise two.
struct Picture
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Type = 0;
    std::vector<std::uint8_t> Data;
};

inline std::vector<Picture> DecodeBlocks(processing::MPEG4Decoder& decoder,
                                         const std::vector<std::vector<std::uint8_t>>& blocks)
{
    std::vector<Picture> pictures;
    processing::Sequence sequence;
    std::int32_t openedKind = 0;
    for (const auto& block : blocks) {
        if (!processing::ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &sequence, true))
            continue;
        // The decoder is opened again only when the kind changes, so consecutive blocks of one
        // kind share its state.
        if (sequence.DecoderKind != openedKind) {
            decoder.Open(sequence.DecoderKind);
            openedKind = sequence.DecoderKind;
        }
        if (decoder.SetBytes(sequence.Bytes.data(), static_cast<std::int32_t>(sequence.Bytes.size()), 0,
                             sequence.SingleTable)
            != 0)
            continue;
        Picture picture;
        // One block may yield several pictures, so it is drained before the next SetBytes.
        while (decoder.GetFrameInfo(picture.Width, picture.Height, picture.Type) == 0 && picture.Width > 0) {
            // A 4 x 2 picture takes 8 bytes as type 1, otherwise 16.
            picture.Data.resize(static_cast<std::size_t>(picture.Width) * picture.Height * (picture.Type == 1 ? 1 : 2));
            if (decoder.GetFrame(picture.Data.data(), static_cast<std::int32_t>(picture.Data.size())) != 0)
                break;
            pictures.push_back(picture);
        }
    }
    return pictures;
}

} // namespace decoded_stream
