/*
 * Turns camera frames into the form a caller asks for. A received JPEG is handed on as it came,
 * served with its header data, decoded straight to B,G,R, or decoded to 4:2:2 or luma and
 * converted from there. A stream state keeps the last picture between calls, as pixels or as its
 * JPEG, so that a later update block can patch a copy of it. Live and archive video frames arrive
 * as pixels and are converted or encoded in place. The update block and the encoder's output
 * buffer are shared by all roads, so calls on one object must not overlap.
 */
#include "server_manager/detail/camera_frame_decoder.h"

#include "server_manager/asked_frame_format.h"

#include "video/frame_conversion.h"
#include "video/jpeg_codes.h"
#include "video/pixel_converters.h"

namespace {

constexpr std::size_t kBgrBytes = 3;
constexpr std::size_t kPackedBytes = 2;

// The forms that need pixels whatever the side data. kDecodedWhenUpdated is missing because it
// also depends on the side length.
bool IsJpegDecoded(std::int32_t format)
{
    switch (format) {
    case asked_format::kDecoded:
    case asked_format::kYuyv422:
    case asked_format::kBgr24:
    case asked_format::kGrey8:
        return true;
    default:
        return false;
    }
}

std::size_t PixelsOf(const TQuvFrame& frame)
{
    // Each side is widened before multiplying, so the product is not formed in a narrower type.
    return static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height);
}

bool HasBgrPicture(const TQuvFrame& frame)
{
    // The sides are tested first because a negative one would turn into a huge pixel count. A
    // longer buffer is accepted: 640 x 480 needs at least 921600 bytes.
    return frame.Format == FrameFormat::Bgr24 && frame.Width > 0 && frame.Height > 0
           && frame.Data.size() >= PixelsOf(frame) * kBgrBytes;
}

FrameFormat DecodedFormat(bool packed422)
{
    return packed422 ? FrameFormat::Yuyv422 : FrameFormat::Grey8;
}

} // namespace

bool CameraFrameDecoder::DecodesPicture(std::int32_t format, std::int32_t sideLength)
{
    return IsJpegDecoded(format) || (format == asked_format::kDecodedWhenUpdated && sideLength > 0);
}

// Format and the other fields keep their values, and the vector keeps its capacity for the next
// frame in this slot.
void CameraFrameDecoder::ClearPicture(TQuvFrame& frame)
{
    frame.Data.clear();
    frame.Width = 0;
    frame.Height = 0;
}

bool CameraFrameDecoder::DecodeJpegFrame(std::int32_t format, Road road, const JpegFrameInfo& info, TQuvFrame& out,
                                         StreamState* state)
{
    Coders& coders = CodersOf(road);
    // A missing picture is allowed with length 0, which means that only side data came. Negative
    // lengths must stop here, before they are cast to unsigned sizes.
    if (info.Length < 0 || info.SideLength < 0 || (!info.Picture && info.Length > 0)) {
        ClearPicture(out);
        return false;
    }
    // The bytes are not parsed, so the size is unknown and reported as 0 x 0.
    if (format == asked_format::kReceived) {
        out.Data.assign(info.Picture, info.Picture + info.Length);
        out.Width = 0;
        out.Height = 0;
        out.Format = FrameFormat::Unchanged;
        return true;
    }
    if (format == asked_format::kJpeg || (format == asked_format::kDecodedWhenUpdated && info.SideLength <= 0))
        return ServeAsJpeg(coders, info, out);
    // Any other format would hand back whatever the reused slot held before.
    if (!DecodesPicture(format, info.SideLength)) {
        ClearPicture(out);
        return false;
    }

    // Noted before decoding, so the id and time move on even when this picture turns out to be
    // unreadable.
    if (state) {
        state->LastId = info.Id;
        state->LastTime = info.Time;
    }
    // With no update block to patch, the packed picture would only stand
    // between the planes and B,G,R.
    if (format == asked_format::kBgr24 && info.SideLength <= 0 && info.Length > 0) {
        // Reached only with JPEG bytes; a frame without them needs the general path, which can
        // fall back on the kept picture.
        if (DecodeToBgr(coders, info, out, state))
            return true;
        ClearPicture(out);
        return false;
    }
    bool decoded = false;
    // Will point at out.Data or at the state's kept pixels, so a conversion can read the latter
    // without copying them first.
    const std::vector<std::uint8_t>* picture = nullptr;
    StreamState temporary;
    if (state) {
        decoded = Decode(road, *state, info, out, false, picture);
    } else {
        // Nothing is kept for later without a state, so the pixels are decoded directly into the
        // frame.
        temporary.Camera = info.Camera;
        decoded = Decode(road, temporary, info, out, true, picture);
    }
    if (!decoded) {
        ClearPicture(out);
        return false;
    }
    // A conversion reads the kept picture itself when nothing patched a copy.
    const bool packed = out.Packed422;
    const std::size_t pixels = PixelsOf(out);
    if (format == asked_format::kBgr24) {
        // No pixels is still a success here: the frame goes out empty, with the 0 x 0 size that
        // Decode gave it.
        if (!picture->empty()) {
            coders.Conversion.resize(pixels * kBgrBytes);
            if (packed)
                processing::ConvertYuyvToBgr24(picture->data(), coders.Conversion.data(), out.Width, out.Height);
            else
                processing::ConvertGreyToBgr24(picture->data(), coders.Conversion.data(), out.Width, out.Height);
            // Swapping hands over the result without a copy and leaves the frame's old buffer for
            // the next conversion.
            out.Data.swap(coders.Conversion);
        }
        out.Format = FrameFormat::Bgr24;
        return true;
    }
    if (format == asked_format::kGrey8 && packed && !picture->empty()) {
        coders.Conversion.resize(pixels);
        processing::ConvertYuyvToGrey(picture->data(), coders.Conversion.data(), out.Width, out.Height);
        out.Data.swap(coders.Conversion);
    } else if (picture != &out.Data) {
        // Copied and not moved, because the state needs its picture for later update blocks. Luma
        // asked for as grey also comes this way, since it already has one byte per pixel.
        out.Data = *picture;
    }
    if (format == asked_format::kGrey8)
        out.Format = FrameFormat::Grey8;
    return true;
}

// Reads only the header, for the size and subsampling, and leaves the pixels undecoded and any
// stream state untouched.
bool CameraFrameDecoder::ServeAsJpeg(Coders& coders, const JpegFrameInfo& info, TQuvFrame& out)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t subsampling = 0;
    if (coders.Decoder.ReadHeaderWithSubsampling(info.Picture, static_cast<std::size_t>(info.Length), width, height,
                                                 subsampling)
        != processing::kJpegOk) {
        ClearPicture(out);
        return false;
    }
    out.Data.assign(info.Picture, info.Picture + info.Length);
    out.Width = width;
    out.Height = height;
    out.JpegSubsampling = subsampling;
    out.Format = FrameFormat::Jpeg;
    return true;
}

// Returns false only for an unreadable header, which leaves the state as it was. If the pixels
// fail to decode, the result is true with an empty 0 x 0 frame.
bool CameraFrameDecoder::DecodeToBgr(Coders& coders, const JpegFrameInfo& info, TQuvFrame& out, StreamState* state)
{
    processing::JpegDecoder& decoder = coders.Decoder;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    const auto length = static_cast<std::size_t>(info.Length);
    if (decoder.ReadHeader(info.Picture, length, width, height, packed) != processing::kJpegOk)
        return false;
    // Straight into the frame: a buffer between would be one more full-size
    // picture a decoder holds, for nothing.
    out.Data.resize(decoder.BgrOutputSize());
    const bool decoded
        = decoder.DecodeToBgr24(info.Picture, length, out.Data.data(), out.Data.size()) == processing::kJpegOk;
    if (state) {
        // These pixels belong to an earlier picture. Left here, they could be patched by an update
        // block meant for the new one.
        state->Picture.clear();
        if (decoded) {
            state->Width = width;
            state->Height = height;
            state->Packed422 = packed;
            // Keeping the compressed bytes puts off the packed decoding until an update block or
            // another format needs it; MakeKeptPicture does it then.
            state->Jpeg.assign(info.Picture, info.Picture + length);
        } else {
            state->Width = 0;
            state->Height = 0;
            state->Jpeg.clear();
        }
    }
    if (decoded) {
        out.Width = width;
        out.Height = height;
        out.Packed422 = packed;
    } else {
        out.Data.clear();
        out.Width = 0;
        out.Height = 0;
    }
    out.Format = FrameFormat::Bgr24;
    return true;
}

void CameraFrameDecoder::MakeKeptPicture(processing::JpegDecoder& decoder, StreamState& state)
{
    // Either the pixels are already in Picture or nothing has been kept.
    if (state.Jpeg.empty())
        return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    // It decoded once already, so it decodes again to the same picture.
    if (decoder.ReadHeader(state.Jpeg.data(), state.Jpeg.size(), width, height, packed) == processing::kJpegOk) {
        state.Picture.resize(decoder.YuyvOutputSize());
        if (decoder.DecodeToYuyv(state.Jpeg.data(), state.Jpeg.size(), state.Picture.data(), state.Picture.size())
            != processing::kJpegOk)
            state.Picture.clear();
    }
    if (state.Picture.empty()) {
        state.Width = 0;
        state.Height = 0;
    }
    // Dropped on failure too, so the same bytes are not tried again on the next call.
    state.Jpeg.clear();
}

bool CameraFrameDecoder::DecodeJpegToState(Road road, StreamState& state, const JpegFrameInfo& info, TQuvFrame& out,
                                           bool writeDirect)
{
    const std::vector<std::uint8_t>* picture = nullptr;
    if (!Decode(road, state, info, out, writeDirect, picture))
        return false;
    // Without a patch the picture may still lie in the state, and the caller's frame needs its own
    // copy.
    if (picture != &out.Data)
        out.Data = *picture;
    return true;
}

// Decodes a new picture or takes the kept one, then applies a fitting update block. False means
// that the new picture's header was unreadable, and in that case the state is unchanged. Failed
// pixels give true with an empty frame. On true, picture points at the pixels to use, which may be
// the state's own.
bool CameraFrameDecoder::Decode(Road road, StreamState& state, const JpegFrameInfo& info, TQuvFrame& out,
                                bool writeDirect, const std::vector<std::uint8_t>*& picture)
{
    processing::JpegDecoder& decoder = CodersOf(road).Decoder;
    std::vector<std::uint8_t>& target = writeDirect ? out.Data : state.Picture;
    if (info.Length > 0) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool packed = false;
        const auto length = static_cast<std::size_t>(info.Length);
        if (decoder.ReadHeader(info.Picture, length, width, height, packed) != processing::kJpegOk)
            return false;
        // A JPEG kept by DecodeToBgr is now outdated. It is dropped only once the new header has
        // proved readable.
        if (!writeDirect)
            state.Jpeg.clear();
        target.resize(decoder.YuyvOutputSize());
        if (decoder.DecodeToYuyv(info.Picture, length, target.data(), target.size()) == processing::kJpegOk) {
            state.Width = width;
            state.Height = height;
            state.Packed422 = packed;
        } else {
            state.Width = 0;
            state.Height = 0;
            target.clear();
        }
    } else if (!writeDirect) {
        // Only side data came, so the last picture is its base, and that may exist only as a JPEG
        // so far.
        MakeKeptPicture(decoder, state);
    }
    // The order matters: the block is compared with the state's size, which is set above. A block
    // that does not fit is passed over and the picture goes out unpatched, for example a 352 x 288
    // block on a 704 x 576 picture.
    const bool patched = info.SideLength > 0 && !target.empty() && ReadUpdateBlock(decoder, state, info);

    picture = &target;
    if (target.empty()) {
        out.Data.clear();
        out.Width = 0;
        out.Height = 0;
        picture = &out.Data;
    } else {
        out.Width = state.Width;
        out.Height = state.Height;
        out.Packed422 = state.Packed422;
        // The state keeps the full picture: every update block patches a copy.
        if (patched) {
            // A direct decode already has its pixels in out.Data.
            if (!writeDirect)
                out.Data = state.Picture;
            ApplyUpdateBlock(out.Data, state.Width, state.Height, state.Packed422, update_);
            picture = &out.Data;
        }
    }
    out.Format = DecodedFormat(out.Packed422);
    return true;
}

bool CameraFrameDecoder::ReadUpdateBlock(processing::JpegDecoder& decoder, const StreamState& state,
                                         const JpegFrameInfo& info)
{
    // The block names the full picture it belongs to, and both sides must match before its patch
    // is decoded.
    if (!update_.Read(info.Side, static_cast<std::size_t>(info.SideLength)) || update_.Width != state.Width
        || update_.Height != state.Height)
        return false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool packed = false;
    // The patch is a JPEG of its own, so its size and packing are read separately and may differ
    // from the picture's.
    if (decoder.ReadHeader(update_.PatchJpeg, update_.PatchJpegLength, width, height, packed) != processing::kJpegOk)
        return false;
    update_.Patch.resize(decoder.YuyvOutputSize());
    if (decoder.DecodeToYuyv(update_.PatchJpeg, update_.PatchJpegLength, update_.Patch.data(), update_.Patch.size())
        != processing::kJpegOk) {
        update_.Patch.clear();
        return false;
    }
    update_.PatchWidth = width;
    update_.PatchHeight = height;
    update_.PatchPacked = packed;
    return true;
}

// Expects B,G,R pixels. A frame without a full B,G,R picture is left as it is, and so is one asked
// for in a form not listed here, so callers must read Format to learn what they got.
void CameraFrameDecoder::ConvertLiveVideoFrame(std::int32_t format, TQuvFrame& frame)
{
    Coders& coders = live_;
    switch (format) {
    case asked_format::kJpeg:
        // If encoding fails, the frame stays B,G,R and its format still says so.
        Reencode(coders, frame, kLiveQuality);
        return;
    case asked_format::kDecoded:
    case asked_format::kYuyv422:
    case asked_format::kDecodedWhenUpdated:
        if (!HasBgrPicture(frame))
            return;
        // Packed 4:2:2 takes two bytes a pixel: 640 x 480 gives 614400 bytes in place of 921600.
        coders.Conversion.resize(PixelsOf(frame) * kPackedBytes);
        processing::ConvertBgrToYuyv(frame.Data.data(), coders.Conversion.data(), frame.Width, frame.Height);
        frame.Data.swap(coders.Conversion);
        frame.Format = FrameFormat::Yuyv422;
        return;
    case asked_format::kGrey8:
        if (!HasBgrPicture(frame))
            return;
        coders.Conversion.resize(PixelsOf(frame));
        processing::ConvertBgrToGrey(frame.Data.data(), coders.Conversion.data(), frame.Width, frame.Height);
        frame.Data.swap(coders.Conversion);
        frame.Format = FrameFormat::Grey8;
        return;
    default:
        return;
    }
}

void CameraFrameDecoder::ConvertArchiveVideoFrame(std::int32_t format, TQuvFrame& frame)
{
    // The format follows the packed flag first, and for forms other than B,G,R and JPEG this is
    // the whole result.
    frame.Format = DecodedFormat(frame.Packed422);
    if (format != asked_format::kBgr24 && format != asked_format::kJpeg)
        return;
    processing::ConvertFrameToBgr24(frame, archive_.Conversion);
    frame.Format = FrameFormat::Bgr24;
    // Encoding takes only B,G,R, so a JPEG is made from the conversion above. If it fails, the
    // frame remains B,G,R.
    if (format == asked_format::kJpeg)
        Reencode(archive_, frame, kArchiveQuality);
}

bool CameraFrameDecoder::Reencode(Coders& coders, TQuvFrame& frame, std::int32_t quality)
{
    if (!HasBgrPicture(frame))
        return false;
    // Sized for the largest possible result, so the encoder has room without allocating its own
    // buffer.
    reencoded_.resize(processing::JpegEncoder::MaxJpegSize(frame.Width, frame.Height));
    // The encoder receives the pointer and the size by address and may change both. The result
    // counts only if it still lies in this buffer and within its length.
    std::uint8_t* jpeg = reencoded_.data();
    unsigned long size = reencoded_.size();
    if (coders.Encoder.Encode(frame.Data.data(), frame.Width, frame.Height, &jpeg, &size, quality)
            != processing::kJpegOk
        || jpeg != reencoded_.data() || size > reencoded_.size())
        return false;
    reencoded_.resize(size);
    // The frame takes the JPEG, and its old pixel buffer becomes the next encoder output.
    frame.Data.swap(reencoded_);
    frame.Format = FrameFormat::Jpeg;
    return true;
}
