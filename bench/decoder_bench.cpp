#include "bench/ratio_reporter.h"
#include "video/decoded_frame_slots.h"
#include "video/mpeg4_decoder.h"
#include "video/pixel_converters.h"
#include "video/stream_block_parser.h"

#include "tests/support/test_stream_generator.h"

#include <map>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using test_streams::Bytes;
using test_streams::Codec;

constexpr int kPictures = 50;
constexpr int kPicturesPerBlock = 25;

constexpr int kSlots = 10;
constexpr std::size_t kPackedBytes = 2;
constexpr std::size_t kBgrBytes = 3;

// A textured stream runs at a realistic bit rate; the plain pattern is a
// low-rate one (a few KB a picture), where the work per pixel outside the
// decoder weighs most.
struct Stream
{
    Codec codec;
    bool textured;
    bool operator<(const Stream& other) const
    {
        return std::make_pair(codec, textured) < std::make_pair(other.codec, other.textured);
    }
};

const std::vector<Bytes>& Blocks(Stream stream)
{
    static std::map<Stream, std::vector<Bytes>> cache;
    auto found = cache.find(stream);
    if (found == cache.end()) {
        test_streams::StreamParams params;
        params.codec = stream.codec;
        params.width = 1920;
        params.height = 1080;
        params.frames = kPictures;
        params.gop = kPictures;
        params.textured = stream.textured;
        found = cache
                    .emplace(stream,
                             test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), kPicturesPerBlock))
                    .first;
    }
    return found->second;
}

std::vector<processing::Sequence> Parsed(Stream stream)
{
    std::vector<processing::Sequence> sequences;
    for (const Bytes& block : Blocks(stream)) {
        sequences.emplace_back();
        processing::ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &sequences.back(),
                                          true);
    }
    return sequences;
}

double BytesPerPicture(const std::vector<processing::Sequence>& sequences)
{
    std::size_t bytes = 0;
    for (const auto& sequence : sequences)
        bytes += sequence.Bytes.size();
    return static_cast<double>(bytes) / kPictures;
}

// Through our library, with the packed 4:2:2 hand-out the frame store uses;
// with toBgr also the rest of a live picture's road in the sequence
// processor: to B,G,R, into the decoded-picture slots and handed out.
void DecodeThroughLibrary(benchmark::State& state, Stream stream, bool toBgr)
{
    const auto sequences = Parsed(stream);
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    processing::DecodedFrameSlots slots(kSlots, [] { return 1.0; });
    TQuvFrame picture;
    TQuvFrame handedOut;
    std::vector<std::uint8_t> conversion;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        processing::MPEG4Decoder decoder(processing::LoadDecoderApi());
        decoder.Open(sequences.front().DecoderKind);
        for (const auto& sequence : sequences) {
            decoder.SetBytes(sequence.Bytes.data(), static_cast<std::int32_t>(sequence.Bytes.size()), 0, 1);
            std::int32_t w = 0, h = 0, type = 0;
            while (decoder.GetFrameInfo(w, h, type) == 0) {
                const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
                picture.Data.resize(pixels * (type == 1 ? 1 : kPackedBytes));
                decoder.GetFrame(picture.Data.data(), static_cast<std::int32_t>(picture.Data.size()));
                ++pictures;
                if (!toBgr)
                    continue;
                conversion.resize(pixels * kBgrBytes);
                processing::ConvertYuyvToBgr24(picture.Data.data(), conversion.data(), w, h);
                picture.Data.swap(conversion);
                picture.Width = w;
                picture.Height = h;
                picture.Time = static_cast<double>(pictures);
                slots.Store(picture);
                slots.Take(true, handedOut);
                benchmark::DoNotOptimize(handedOut.Data.data());
            }
        }
    }
    state.SetItemsProcessed(pictures);
    state.counters["bytes/picture"] = BytesPerPicture(sequences);
}

void BM_OurLibrary(benchmark::State& state, Stream stream)
{
    DecodeThroughLibrary(state, stream, false);
}

void BM_OurPathToBgr(benchmark::State& state, Stream stream)
{
    DecodeThroughLibrary(state, stream, true);
}

// The plain single-thread libavcodec loop: parse, send, receive; no copy-out.
void BM_BareLibavcodec(benchmark::State& state, Stream stream)
{
    const auto sequences = Parsed(stream);
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    const AVCodecID id = stream.codec == Codec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264;
    std::int64_t pictures = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        const AVCodec* decoderCodec = avcodec_find_decoder(id);
        AVCodecContext* context = avcodec_alloc_context3(decoderCodec);
        context->thread_count = 1;
        avcodec_open2(context, decoderCodec, nullptr);
        for (const auto& sequence : sequences) {
            AVCodecParserContext* parser = av_parser_init(id);
            Bytes padded(sequence.Bytes);
            padded.resize(sequence.Bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            const std::uint8_t* data = padded.data();
            int size = static_cast<int>(sequence.Bytes.size());
            bool flushed = false;
            while (!flushed) {
                flushed = size == 0;
                const int used = av_parser_parse2(parser, context, &packet->data, &packet->size,
                                                  flushed ? nullptr : data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
                data += used;
                size -= used;
                if (packet->size > 0 && avcodec_send_packet(context, packet) == 0)
                    while (avcodec_receive_frame(context, frame) == 0)
                        ++pictures;
            }
            av_parser_close(parser);
        }
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    state.SetItemsProcessed(pictures);
}

constexpr Stream kH264 {Codec::H264, true};
constexpr Stream kH264LowRate {Codec::H264, false};
constexpr Stream kMpeg4 {Codec::Mpeg4, true};
constexpr Stream kMpeg4LowRate {Codec::Mpeg4, false};

BENCHMARK_CAPTURE(BM_OurLibrary, H264_1080p, kH264)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurPathToBgr, H264_1080p, kH264)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, H264_1080p, kH264)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLibrary, H264_1080p_low_rate, kH264LowRate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurPathToBgr, H264_1080p_low_rate, kH264LowRate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, H264_1080p_low_rate, kH264LowRate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLibrary, Mpeg4_1080p, kMpeg4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurPathToBgr, Mpeg4_1080p, kMpeg4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, Mpeg4_1080p, kMpeg4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLibrary, Mpeg4_1080p_low_rate, kMpeg4LowRate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurPathToBgr, Mpeg4_1080p_low_rate, kMpeg4LowRate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, Mpeg4_1080p_low_rate, kMpeg4LowRate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    constexpr double kTarget = 1.15;
    std::vector<bench::Ratio> ratios;
    for (const char* stream : {"H264_1080p", "H264_1080p_low_rate", "Mpeg4_1080p", "Mpeg4_1080p_low_rate"}) {
        const std::string bare = std::string("BM_BareLibavcodec/") + stream;
        ratios.push_back({std::string(stream) + ": our library / bare libavcodec",
                          std::string("BM_OurLibrary/") + stream, bare, kTarget});
        ratios.push_back({std::string(stream) + ": our road to B,G,R handed out / bare libavcodec",
                          std::string("BM_OurPathToBgr/") + stream, bare, kTarget});
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
