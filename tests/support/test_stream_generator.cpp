/*
 * Draws numbered test pictures, encodes them with libavcodec and packs the packets into stamped
 * blocks. GenerateStream opens an encoder, then draws each picture into one reused frame, sends it
 * and drains the packets that are ready. ToSingleTableBlocks and ToChunkedBlocks cut that list
 * into groups and pass them to the block writer. An encoder that cannot be opened or a picture it
 * refuses gives an empty list, not an error.
 */
#include "tests/support/test_stream_generator.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace test_streams {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr int kMpeg4Quantiser = 2;
// The coarser coding of a noisy stream, which keeps its rate low.
constexpr int kMpeg4NoisyQuantiser = 12;
constexpr char kH264NoisyCrf[] = "32";
constexpr const char* kH264Encoder = "libx264";
constexpr std::uint8_t kNeutralChroma = 128;

struct ContextFree
{
    // The free function nulls the pointer whose address it gets; here that is the parameter's
    // copy, as in the two deleters below.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// H.264 is looked up by name because OpenEncoder sets options that belong to libx264.
const AVCodec* FindEncoder(Codec codec)
{
    return codec == Codec::Mpeg4 ? avcodec_find_encoder(AV_CODEC_ID_MPEG4) : avcodec_find_encoder_by_name(kH264Encoder);
}

// Not instrumented, nor the pixel values it asks for: a frame of one thread,
// and under the sanitizers the checks alone took seconds at each start of the
// fake server.
template <typename ValueAt>
__attribute__((no_sanitize("address", "thread"))) void SetPlane(AVFrame* frame, int plane, int columns, int rows,
                                                                ValueAt valueAt)
{
    // Rows lie linesize bytes apart, which padding can make more than columns. The order, row by
    // row and left to right, matters to DrawPattern, whose noise carries over from pixel to pixel.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            frame->data[plane][y * frame->linesize[plane] + x] = valueAt(x, y);
}

// Keeps the flat areas the tests measure and adds detail that moves.
std::uint8_t Texture(int x, int y, int index)
{
    // Adds 0 to 23. For x 8, y 4, index 1: 56 + 52 + 5 = 113, xor 2 gives 115, and 115 % 24 = 19.
    constexpr int kAmplitude = 24;
    return static_cast<std::uint8_t>(((x * 7 + y * 13 + index * 5) ^ (x * y / 16)) % kAmplitude);
}

// The lower half is flat grey at a level that depends on index; the upper half is blue on the left
// and red on the right. A noisy picture gets the square and noise but no texture, as that branch
// returns first.
void DrawPattern(AVFrame* frame, int index, const StreamParams& params)
{
    const int w = frame->width, h = frame->height;
    const std::uint8_t level = PatternLumaLevel(index);
    // A square a sixth of the height, moving right a few pixels a picture.
    const int side = std::max(h / 6, 1);
    // At 320 x 240 the side is 40 and the range 280, so picture 41 starts again at 287 % 280 = 7.
    // The inner max keeps the divisor above zero for narrow pictures.
    const int squareX = index * 7 % std::max(w - side, 1);
    const int squareY = h / 2;
    // Seeded from index alone, so a picture has the same noise in each run.
    std::uint32_t noise = 0x9E3779B9u * static_cast<std::uint32_t>(index + 1);
    SetPlane(
        frame, 0, w, h, [&](int x, int y) __attribute__((no_sanitize("address", "thread"))) {
            const std::uint8_t base = y >= h / 2 ? level : (x < w / 2 ? kBlueY : kRedY);
            if (params.noisy) {
                noise = noise * 1664525u + 1013904223u;
                const bool inSquare = x >= squareX && x < squareX + side && y >= squareY && y < squareY + side;
                // The top two bits give 0 to 3, so the noise is -2 to 1 and the square stays
                // within 218 to 221.
                const int value = (inSquare ? 220 : base) + static_cast<int>(noise >> 30) - 2;
                return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
            return params.textured && y < h / 4 ? static_cast<std::uint8_t>(base + Texture(x, y, index)) : base;
        });
    // GRAY8 has a single plane; there is no chroma to fill.
    if (params.monochrome)
        return;
    // Chroma is halved both ways and rounded up, so an odd width of 321 still gets 161 columns.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    SetPlane(frame, 1, cw, ch,
             [&](int x, int y) { return y >= ch / 2 ? kNeutralChroma : (x < cw / 2 ? kBlueCb : kRedCb); });
    SetPlane(frame, 2, cw, ch,
             [&](int x, int y) { return y >= ch / 2 ? kNeutralChroma : (x < cw / 2 ? kBlueCr : kRedCr); });
}

std::unique_ptr<AVCodecContext, ContextFree> OpenEncoder(const StreamParams& params)
{
    const AVCodec* codec = FindEncoder(params.codec);
    if (!codec || (params.monochrome && params.codec != Codec::H264))
        return nullptr;
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    context->width = params.width;
    context->height = params.height;
    // One tick is one picture, which lets GenerateStream use the picture index as pts.
    context->time_base = AVRational {1, params.fps};
    context->framerate = AVRational {params.fps, 1};
    context->gop_size = params.gop;
    // Without B-frames packets come out in display order, so the stamps rise through the list.
    context->max_b_frames = 0;
    context->pix_fmt = params.monochrome ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P;
    if (params.codec == Codec::Mpeg4) {
        // Fixes the quantiser instead of aiming at a bit rate; global_quality is in lambda units,
        // hence the factor.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * (params.noisy ? kMpeg4NoisyQuantiser : kMpeg4Quantiser);
    } else {
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        av_opt_set(context->priv_data, "crf", params.noisy ? kH264NoisyCrf : "16", 0);
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

void Drain(AVCodecContext* context, AVPacket* packet, const StreamParams& params, std::vector<EncodedPicture>& out)
{
    // Ends when the encoder wants another frame as well as when it is flushed.
    while (avcodec_receive_packet(context, packet) == 0) {
        EncodedPicture picture;
        // Stamps are in days: at 25 pictures a second, pts 50 is 2 s, so 2 / 86400 is added to
        // startTime.
        picture.Time = params.startTime + static_cast<double>(packet->pts) / params.fps / kSecondsPerDay;
        picture.Payload.assign(packet->data, packet->data + packet->size);
        out.push_back(std::move(picture));
        av_packet_unref(packet);
    }
}

template <typename Wrap>
std::vector<Bytes> Group(const std::vector<EncodedPicture>& pictures, int picturesPerBlock, Wrap wrap)
{
    std::vector<Bytes> blocks;
    // Five pictures at two a block give groups of 2, 2 and 1. picturesPerBlock must be at least 1,
    // or first would not advance.
    for (std::size_t first = 0; first < pictures.size(); first += static_cast<std::size_t>(picturesPerBlock)) {
        const std::size_t last = std::min(pictures.size(), first + static_cast<std::size_t>(picturesPerBlock));
        blocks.push_back(wrap(pictures.begin() + static_cast<std::ptrdiff_t>(first),
                              pictures.begin() + static_cast<std::ptrdiff_t>(last)));
    }
    return blocks;
}

} // namespace

std::uint8_t PatternLumaLevel(int pictureIndex)
{
    constexpr int kLowest = 40, kStep = 13, kSpan = 160;
    // Stays within 40 to 199: picture 12 gives 196 and picture 13 wraps to 40 + 169 % 160 = 49.
    // Levels repeat after 160 pictures.
    return static_cast<std::uint8_t>(kLowest + (pictureIndex * kStep) % kSpan);
}

bool EncoderAvailable(Codec codec)
{
    return FindEncoder(codec) != nullptr;
}

std::vector<EncodedPicture> GenerateStream(const StreamParams& params)
{
    std::vector<EncodedPicture> pictures;
    auto context = OpenEncoder(params);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return pictures;
    frame->format = context->pix_fmt;
    frame->width = params.width;
    frame->height = params.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return pictures;
    for (int i = 0; i < params.frames; ++i) {
        // The encoder may still hold the last picture's buffer; this gives the frame its own copy
        // before it is drawn over.
        if (av_frame_make_writable(frame.get()) < 0)
            return {};
        DrawPattern(frame.get(), i, params);
        frame->pts = i;
        if (avcodec_send_frame(context.get(), frame.get()) < 0)
            return {};
        Drain(context.get(), packet.get(), params, pictures);
    }
    // A null frame tells the encoder that the input is over, so the second drain gets the packets
    // it held back.
    avcodec_send_frame(context.get(), nullptr);
    Drain(context.get(), packet.get(), params, pictures);
    return pictures;
}

std::vector<Bytes> ToSingleTableBlocks(const std::vector<EncodedPicture>& pictures, int picturesPerBlock)
{
    return Group(pictures, picturesPerBlock, [](auto first, auto last) {
        std::vector<double> times;
        Bytes payload;
        for (auto it = first; it != last; ++it) {
            times.push_back(it->Time);
            // Payloads are joined with no lengths between them; the block records only their total
            // size and the number of stamps.
            payload.insert(payload.end(), it->Payload.begin(), it->Payload.end());
        }
        return MakeSingleTableBlock(times, payload);
    });
}

std::vector<Bytes> ToChunkedBlocks(const std::vector<EncodedPicture>& pictures, int picturesPerBlock)
{
    return Group(pictures, picturesPerBlock, [](auto first, auto last) {
        // Here each picture keeps its own stamp and payload size, so its bounds can be read from
        // the headers.
        std::vector<Chunk> chunks;
        for (auto it = first; it != last; ++it)
            chunks.push_back(Chunk {it->Time, it->Payload});
        return MakeChunkedBlock(chunks);
    });
}

} // namespace test_streams
