#pragma once

#include "server_manager/detail/jpeg_frame_info.h"
#include "server_manager/detail/stream_state.h"
#include "server_manager/detail/update_block.h"

#include "video/jpeg_decoder.h"
#include "video/jpeg_encoder.h"
#include "video/tquv_frame.h"

#include <cstdint>
#include <vector>

// Turns the JPEG pictures the manager fetches, and the video frames its frame
// storage decodes, into the form a caller asked for (asked_frame_format.h).
// Owns the manager's JPEG coders, one decoder and one encoder for each road,
// the update-block record and the conversion buffers; a conversion writes
// into a buffer of its own and swaps it with the frame's data.
//
// Not locked: the manager calls it under its main lock only.
class CameraFrameDecoder
{
public:
    enum class Road
    {
        Live,
        Archive
    };

    static constexpr std::int32_t kLiveQuality = 75;
    static constexpr std::int32_t kArchiveQuality = 78;

    // Whether DecodeJpegFrame decodes the picture for this format, and so
    // reads and writes the camera's stream state.
    static bool DecodesPicture(std::int32_t format, std::int32_t sideLength);

    // state: the camera's live stream state, which keeps the last full
    // picture and takes the frame's id and time; null decodes straight into
    // out. False, with out's picture cleared, for a picture whose header is
    // refused or a format that is not served.
    bool DecodeJpegFrame(std::int32_t format, Road road, const JpegFrameInfo& info, TQuvFrame& out, StreamState* state);
    // Decodes the picture into out's data (writeDirect) or into the state's
    // picture, then patches a copy with the side data's update block. A
    // picture of length 0 reuses the state's last one. False when the header
    // is refused; a body that fails to decode gives an empty picture.
    bool DecodeJpegToState(Road road, StreamState& state, const JpegFrameInfo& info, TQuvFrame& out, bool writeDirect);

    // A live video frame as the frame storage hands it out (B,G,R).
    void ConvertLiveVideoFrame(std::int32_t format, TQuvFrame& frame);
    // An archive video frame as decoded (packed 4:2:2 or luma).
    void ConvertArchiveVideoFrame(std::int32_t format, TQuvFrame& frame);

private:
    struct Coders
    {
        processing::JpegDecoder Decoder;
        processing::JpegEncoder Encoder;
        std::vector<std::uint8_t> Conversion;
    };

    Coders& CodersOf(Road road) { return road == Road::Live ? live_ : archive_; }
    bool ServeAsJpeg(Coders& coders, const JpegFrameInfo& info, TQuvFrame& out);
    // A new picture without side data asked as B,G,R: straight from its planes
    // into out, the state (when there is one) keeping the JPEG. False when the
    // header is refused.
    bool DecodeToBgr(Coders& coders, const JpegFrameInfo& info, TQuvFrame& out, StreamState* state);
    // Decodes the state's kept JPEG into its picture, if it has one.
    static void MakeKeptPicture(processing::JpegDecoder& decoder, StreamState& state);
    // DecodeJpegToState without the copy out of the state: picture says where
    // the result lies, in out's data or, when nothing patched it, in the
    // state's picture.
    bool Decode(Road road, StreamState& state, const JpegFrameInfo& info, TQuvFrame& out, bool writeDirect,
                const std::vector<std::uint8_t>*& picture);
    // Reads the side data's update block and decodes its patch; true when it
    // fits the state's picture and can be applied.
    bool ReadUpdateBlock(processing::JpegDecoder& decoder, const StreamState& state, const JpegFrameInfo& info);
    bool Reencode(Coders& coders, TQuvFrame& frame, std::int32_t quality);
    static void ClearPicture(TQuvFrame& frame);

    Coders live_;
    Coders archive_;
    UpdateBlock update_;
    std::vector<std::uint8_t> reencoded_;
};
