#include "bench/ratio_reporter.h"
#include "video/mpeg4_decoder.h"
#include "video/stream_block_parser.h"

#include "tests/support/test_stream_generator.h"

#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using test_streams::Bytes;
using test_streams::Codec;

constexpr int kPictures = 50;
constexpr int kPicturesPerBlock = 25;

const std::vector<Bytes>& Blocks(Codec codec)
{
    static std::map<Codec, std::vector<Bytes>> cache;
    auto found = cache.find(codec);
    if (found == cache.end()) {
        test_streams::StreamParams params;
        params.codec = codec;
        params.width = 1920;
        params.height = 1080;
        params.frames = kPictures;
        params.gop = kPictures;
        params.textured = true;
        found = cache
                    .emplace(codec,
                             test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), kPicturesPerBlock))
                    .first;
    }
    return found->second;
}

std::vector<processing::Sequence> Parsed(Codec codec)
{
    std::vector<processing::Sequence> sequences;
    for (const Bytes& block : Blocks(codec)) {
        sequences.emplace_back();
        processing::ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &sequences.back(),
                                          true);
    }
    return sequences;
}

// Through our library, with the packed 4:2:2 hand-out the frame store uses.
void BM_OurLibrary(benchmark::State& state, Codec codec)
{
    const auto sequences = Parsed(codec);
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    std::vector<std::uint8_t> picture;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        processing::MPEG4Decoder decoder(processing::LoadDecoderApi());
        decoder.Open(sequences.front().DecoderKind);
        for (const auto& sequence : sequences) {
            decoder.SetBytes(sequence.Bytes.data(), static_cast<std::int32_t>(sequence.Bytes.size()), 0, 1);
            std::int32_t w = 0, h = 0, type = 0;
            while (decoder.GetFrameInfo(w, h, type) == 0) {
                picture.resize(static_cast<std::size_t>(w) * h * (type == 1 ? 1 : 2));
                decoder.GetFrame(picture.data(), static_cast<std::int32_t>(picture.size()));
                ++pictures;
            }
        }
    }
    state.SetItemsProcessed(pictures);
}

// The plain single-thread libavcodec loop: parse, send, receive; no copy-out.
void BM_BareLibavcodec(benchmark::State& state, Codec codec)
{
    const auto sequences = Parsed(codec);
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    const AVCodecID id = codec == Codec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264;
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

BENCHMARK_CAPTURE(BM_OurLibrary, H264_1080p, Codec::H264)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, H264_1080p, Codec::H264)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurLibrary, Mpeg4_1080p, Codec::Mpeg4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareLibavcodec, Mpeg4_1080p, Codec::Mpeg4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {
                                    {"H.264 1080p: our library / bare libavcodec", "BM_OurLibrary/H264_1080p",
                                     "BM_BareLibavcodec/H264_1080p", 1.15},
                                    {"MPEG-4 1080p: our library / bare libavcodec", "BM_OurLibrary/Mpeg4_1080p",
                                     "BM_BareLibavcodec/Mpeg4_1080p", 1.15},
                                });
}
