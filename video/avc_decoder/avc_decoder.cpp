#include "video/avc_decoder/avc_decoder.h"

#include "video/avc_decoder/h264_sps_reader.h"
#include "video/avc_decoder/packed_picture_writer.h"
#include "video/decoder_entries.h"

#include <cstring>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace avc_decoder {
namespace {

namespace entries = processing::decoder_entries;

// The frame store already decodes streams in parallel, one per strand.
constexpr int kDecoderThreads = 1;
constexpr int kMonochromeChromaFormat = 0;
constexpr std::uint8_t kFirstVolStartCode = 0x20;
constexpr std::uint8_t kLastVolStartCode = 0x2F;

bool HasMpeg4VolHeader(const std::uint8_t* packet, std::size_t size)
{
    for (std::size_t i = 0; i + 3 < size; ++i)
        if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1 && packet[i + 3] >= kFirstVolStartCode
            && packet[i + 3] <= kLastVolStartCode)
            return true;
    return false;
}

int CodecFor(std::int32_t kindCode)
{
    switch (kindCode) {
    case entries::kKindCode3ByteStartCodes:
        return AV_CODEC_ID_MPEG4;
    case entries::kKindCode4ByteStartCodes:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

struct ParserCloser
{
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

// A fresh parser complains about headers it has not seen, and a damaged
// network stream about much else; none of that belongs on stderr.
void SilenceLibav()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

std::unique_ptr<AvcDecoder> AvcDecoder::Create(std::int32_t kindCode)
{
    const int codecId = CodecFor(kindCode);
    const AVCodec* codec = codecId == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(AVCodecID(codecId));
    if (!codec)
        return nullptr;
    SilenceLibav();
    auto decoder = std::make_unique<AvcDecoder>();
    decoder->codecId_ = codecId;
    decoder->awaitingVol_ = codecId == AV_CODEC_ID_MPEG4;
    decoder->context_ = avcodec_alloc_context3(codec);
    decoder->frame_ = av_frame_alloc();
    if (!decoder->context_ || !decoder->frame_)
        return nullptr;
    decoder->context_->thread_count = kDecoderThreads;
    if (avcodec_open2(decoder->context_, codec, nullptr) < 0)
        return nullptr;
    return decoder;
}

AvcDecoder::~AvcDecoder()
{
    DropPending();
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

std::int32_t AvcDecoder::SetParams(std::int32_t value)
{
    if (value != entries::kParamKeepRange && value != entries::kParamExpandToFullRange)
        return kBadArgument;
    expandRange_ = value == entries::kParamExpandToFullRange;
    return kOk;
}

std::int32_t AvcDecoder::SetBytes(const std::uint8_t* bytes, std::int32_t size)
{
    if (!bytes || size <= 0)
        return kBadArgument;
    // A new block is what is to be decoded now: what is left of an earlier one
    // would come out under the new block's time stamps.
    DropPending();
    // Callers reuse their buffers: the block is copied before it is split.
    block_.resize(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(block_.data(), bytes, static_cast<std::size_t>(size));
    std::memset(block_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return Split(block_.data(), size) ? kOk : kBadArgument;
}

// Flushing the parser at the block's end hands out the block's last picture
// without touching the decoder's references. A flushed libavcodec parser
// loses pictures of the next block, so each block gets a parser of its own.
bool AvcDecoder::Split(const std::uint8_t* bytes, std::int32_t size)
{
    std::unique_ptr<AVCodecParserContext, ParserCloser> parser(av_parser_init(codecId_));
    if (!parser)
        return false;
    while (true) {
        std::uint8_t* packet = nullptr;
        int packetSize = 0;
        const int used = av_parser_parse2(parser.get(), context_, &packet, &packetSize, bytes, size, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0)
            return false;
        if (packetSize > 0)
            Enqueue(packet, packetSize);
        if (size == 0)
            return true;
        if (used == 0 && packetSize == 0)
            return false; // no progress: the parser cannot read this block
        bytes += used;
        size -= used;
        if (size == 0)
            bytes = nullptr; // the next round flushes
    }
}

void AvcDecoder::DropPending()
{
    for (AVPacket* packet : packets_)
        av_packet_free(&packet);
    packets_.clear();
    av_frame_unref(frame_);
    pictureReady_ = false;
}

void AvcDecoder::Enqueue(const std::uint8_t* data, int size)
{
    // libavcodec's MPEG-4 decoder fed a picture before any VOL header fails and
    // stays broken: later key frames come out blank. A viewer joining a live
    // stream mid-group starts at such pictures; they cannot be decoded anyway.
    if (awaitingVol_) {
        if (!HasMpeg4VolHeader(data, static_cast<std::size_t>(size)))
            return;
        awaitingVol_ = false;
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    if (av_new_packet(packet, size) < 0) {
        av_packet_free(&packet);
        return;
    }
    std::memcpy(packet->data, data, static_cast<std::size_t>(size));
    packets_.push_back(packet);
    int chromaFormat = 0;
    if (codecId_ == AV_CODEC_ID_H264
        && FindH264ChromaFormat(packet->data, static_cast<std::size_t>(size), chromaFormat))
        monochrome_ = chromaFormat == kMonochromeChromaFormat;
}

bool AvcDecoder::DecodeUntilPicture()
{
    while (!pictureReady_) {
        const int received = avcodec_receive_frame(context_, frame_);
        if (received == 0) {
            pictureReady_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN) || packets_.empty())
            return false;
        AVPacket* packet = packets_.front();
        packets_.pop_front();
        // A packet the decoder refuses is dropped; decoding goes on with the next.
        avcodec_send_packet(context_, packet);
        av_packet_free(&packet);
    }
    return true;
}

bool AvcDecoder::PictureSupported() const
{
    switch (frame_->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_GRAY8:
        return frame_->width > 0 && frame_->height > 0;
    default:
        return false;
    }
}

bool AvcDecoder::LumaOnly() const
{
    return frame_->format == AV_PIX_FMT_GRAY8 || monochrome_;
}

std::int64_t AvcDecoder::PictureBytes() const
{
    const std::int64_t pixels = static_cast<std::int64_t>(frame_->width) * frame_->height;
    return LumaOnly() ? pixels : 2 * pixels;
}

bool AvcDecoder::ExpandRange() const
{
    const bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG || frame_->format == AV_PIX_FMT_YUVJ420P
                           || frame_->format == AV_PIX_FMT_YUVJ422P;
    return expandRange_ && !fullRange;
}

std::int32_t AvcDecoder::GetFrameInfo(std::int32_t* width, std::int32_t* height, std::int32_t* type)
{
    if (!width || !height || !type)
        return kBadArgument;
    if (!DecodeUntilPicture())
        return kNoPicture;
    if (!PictureSupported() || PictureBytes() > std::numeric_limits<std::int32_t>::max()) {
        av_frame_unref(frame_);
        pictureReady_ = false;
        return kUnsupportedPicture;
    }
    *width = frame_->width;
    *height = frame_->height;
    *type = LumaOnly() ? entries::kPictureLuma : entries::kPicturePacked422;
    return kOk;
}

std::int32_t AvcDecoder::GetFrame(std::uint8_t* buffer, std::int32_t size)
{
    std::int32_t width = 0, height = 0, type = 0;
    const std::int32_t info = GetFrameInfo(&width, &height, &type);
    if (info != kOk)
        return info;
    if (!buffer || size < PictureBytes())
        return kBufferTooSmall;
    if (type == entries::kPictureLuma) {
        WriteLuma(frame_->data[0], frame_->linesize[0], width, height, buffer, ExpandRange());
    } else {
        PlanarPicture picture;
        for (int plane = 0; plane < 3; ++plane) {
            picture.Planes[plane] = frame_->data[plane];
            picture.Steps[plane] = frame_->linesize[plane];
        }
        picture.Width = width;
        picture.Height = height;
        picture.ChromaRowShift = frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
        WritePacked422(picture, buffer, ExpandRange());
    }
    av_frame_unref(frame_);
    pictureReady_ = false;
    return kOk;
}

} // namespace avc_decoder
