/*
 * Times the decoding of generated 1080p streams two ways, through the library's decoder and
 * through a plain libavcodec loop, each with and without a conversion to B,G,R. Both ways take the
 * same parsed sequences, prepared before the timed loop, so generating and parsing cost nothing in
 * the results. The generated blocks are cached per stream and shared by the benchmarks of that
 * stream. main pairs each library run with its bare counterpart by benchmark name, so the strings
 * there must match the names the macro registers.
 */
#include "bench/ratio_reporter.h"
#include "video/decoded_frame_slots.h"
#include "video/detail/planar_row_to_bgr.h"
#include "video/mpeg4_decoder.h"
#include "video/pixel_converters.h"
#include "video/stream_block_parser.h"

#include "tests/support/test_stream_generator.h"

#include <map>
#include <tuple>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using test_streams::Bytes;
using test_streams::Codec;

constexpr int kPictures = 50;
// As live video comes: one picture a block.
constexpr int kPicturesPerBlock = 1;

constexpr int kSlots = 10;
constexpr std::size_t kPackedBytes = 2;
constexpr std::size_t kBgrBytes = 3;

// A textured stream runs at a realistic bit rate; the plain pattern is a
// low-rate one (a few KB a picture) and nearly still, where the work per
// pixel outside the decoder weighs most; the noisy one is low-rate too, but
// with motion and noise over the whole picture, as a camera's.
struct Stream
{
    Codec codec;
    bool textured;
    bool noisy;
    // The map in Blocks orders its keys by this, so it must compare all three fields. Were noisy
    // left out, the low-rate and noisy streams of one codec would count as equal and share one
    // cache entry.
    bool operator<(const Stream& other) const
    {
        return std::tie(codec, textured, noisy) < std::tie(other.codec, other.textured, other.noisy);
    }
};

// Generates a stream on its first request and afterwards returns the cached blocks. The reference
// stays valid while other streams are added, because std::map does not move its elements. The
// lookup and the insertion take no lock, so calls must not overlap.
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
        params.noisy = stream.noisy;
        found = cache
                    .emplace(stream,
                             test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), kPicturesPerBlock))
                    .first;
    }
    return found->second;
}

// Gives one sequence for each block, in stream order, and an empty vector when there are no
// blocks. The output pointer is taken afresh for each block, since growing the vector may move the
// earlier elements.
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

// Divides by the nominal picture count, not by the number decoded: 500,000 bytes in all give
// 10,000 a picture.
double BytesPerPicture(const std::vector<processing::Sequence>& sequences)
{
    std::size_t bytes = 0;
    for (const auto& sequence : sequences)
        bytes += sequence.Bytes.size();
    return static_cast<double>(bytes) / kPictures;
}

// Through our library, with the packed 4:2:2 hand-out the frame store uses;
// with toBgr also the rest of a live picture's road in the sequence
// processor: to B,G,R, into the decoded-picture slots and handed out. The
// slots and buffers live across iterations, as a stream's do.
void DecodeThroughLibrary(benchmark::State& state, Stream stream, bool toBgr)
{
    const auto sequences = Parsed(stream);
    // Both tests come before the loop because it reads the decoder kind from the first sequence;
    // front() on an empty vector would be undefined.
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    processing::DecodedFrameSlots slots(kSlots, [] { return 1.0; });
    std::vector<std::uint8_t> decoded;
    TQuvFrame picture;
    TQuvFrame handedOut;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        // A new decoder for each iteration puts the cost of opening it into the measured time,
        // just as DecodeBare opens its context inside the loop.
        processing::MPEG4Decoder decoder(processing::LoadDecoderApi());
        decoder.Open(sequences.front().DecoderKind);
        for (const auto& sequence : sequences) {
            decoder.SetBytes(sequence.Bytes.data(), static_cast<std::int32_t>(sequence.Bytes.size()), 0, 1);
            std::int32_t w = 0, h = 0, type = 0;
            // One block may yield no picture or several, so the loop asks until the answer is no
            // longer 0.
            while (decoder.GetFrameInfo(w, h, type) == 0) {
                const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
                // A 1920x1080 picture has 2,073,600 pixels, which makes 2,073,600 bytes for type 1
                // and 4,147,200 for the packed form.
                decoded.resize(pixels * (type == 1 ? 1 : kPackedBytes));
                decoder.GetFrame(decoded.data(), static_cast<std::int32_t>(decoded.size()));
                ++pictures;
                if (!toBgr)
                    continue;
                picture.Data.resize(pixels * kBgrBytes);
                processing::ConvertYuyvToBgr24(decoded.data(), picture.Data.data(), w, h);
                picture.Width = w;
                picture.Height = h;
                // The running count serves as the time. It is not reset between iterations, so
                // each picture stored is later than the one before, even though the slots outlive
                // the decoder.
                picture.Time = static_cast<double>(pictures);
                slots.Store(picture);
                slots.Take(true, handedOut);
                benchmark::DoNotOptimize(handedOut.Data.data());
            }
        }
    }
    // The count covers all iterations, so the reported rate is pictures per second.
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

// The plain single-thread libavcodec loop: parse, send, receive; with toBgr
// each picture then goes once from its planes to B,G,R, into one buffer.
void DecodeBare(benchmark::State& state, Stream stream, bool toBgr)
{
    const auto sequences = Parsed(stream);
    if (sequences.empty() || sequences.front().Bytes.empty()) {
        state.SkipWithError("no encoder for this codec");
        return;
    }
    static const bool useAvx2 = __builtin_cpu_supports("avx2");
    const AVCodecID id = stream.codec == Codec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264;
    std::int64_t pictures = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<Bytes> padded;
    // libavcodec may read past the end of its input, so each copy gets zeroed padding behind the
    // data. The size passed to the parser below is still the unpadded one.
    for (const auto& sequence : sequences) {
        padded.push_back(sequence.Bytes);
        padded.back().resize(sequence.Bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    std::vector<std::uint8_t> bgr;
    // Empties the decoder after a packet: it stops at the first non-zero result, which also covers
    // "needs more input". The one frame is reused, since avcodec_receive_frame releases its former
    // contents first.
    const auto receive = [&](AVCodecContext* context) {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++pictures;
            if (!toBgr)
                continue;
            bgr.resize(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * kBgrBytes);
            // Two picture rows share one chroma row: rows 4 and 5 both read chroma row 2. The
            // source steps by linesize, which may be wider than the picture, while the output rows
            // are packed tight, 5760 bytes each at a width of 1920.
            for (int y = 0; y < frame->height; ++y)
                processing::detail::ConvertPlanarRowToBgr24(
                    frame->data[0] + y * frame->linesize[0], frame->data[1] + y / 2 * frame->linesize[1],
                    frame->data[2] + y / 2 * frame->linesize[2],
                    bgr.data() + static_cast<std::size_t>(y) * frame->width * kBgrBytes, frame->width, useAvx2);
            benchmark::DoNotOptimize(bgr.data());
        }
    };
    for (auto _ : state) {
        const AVCodec* decoderCodec = avcodec_find_decoder(id);
        AVCodecContext* context = avcodec_alloc_context3(decoderCodec);
        // This must be set before avcodec_open2, which sets up the threading.
        context->thread_count = 1;
        avcodec_open2(context, decoderCodec, nullptr);
        AVCodecParserContext* parser = av_parser_init(id);
        // Runs one turn more than there are sequences. The parser knows a picture is complete when
        // it sees the next one begin, so the extra turn, with no data, makes it release the last
        // picture it holds.
        for (std::size_t b = 0; b <= sequences.size(); ++b) {
            const bool last = b == sequences.size();
            const std::uint8_t* data = last ? nullptr : padded[b].data();
            int size = last ? 0 : static_cast<int>(sequences[b].Bytes.size());
            bool flushed = false;
            // An ordinary block loops until its bytes are used up. On the extra turn size is 0
            // from the start, so flushed becomes true at once and the parser is called exactly
            // once.
            while (!flushed && (last || size > 0)) {
                flushed = size == 0;
                const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, size,
                                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
                data += used;
                size -= used;
                // The parser leaves the packet size at 0 while a picture is still incomplete; such
                // a packet must not be sent, because empty input tells the decoder that the stream
                // has ended.
                if (packet->size > 0 && avcodec_send_packet(context, packet) == 0)
                    receive(context);
            }
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    // The packet only borrowed its data from the parser or the padded input, and the parser is
    // already closed, so the pointer is dropped before the packet is freed.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    state.SetItemsProcessed(pictures);
}

void BM_BareLibavcodec(benchmark::State& state, Stream stream)
{
    DecodeBare(state, stream, false);
}

void BM_BareLibavcodecToBgr(benchmark::State& state, Stream stream)
{
    DecodeBare(state, stream, true);
}

// The flags are textured, then noisy; the low-rate streams have both off.
constexpr Stream kH264 {Codec::H264, true, false};
constexpr Stream kH264LowRate {Codec::H264, false, false};
constexpr Stream kH264Noisy {Codec::H264, false, true};
constexpr Stream kMpeg4 {Codec::Mpeg4, true, false};
constexpr Stream kMpeg4LowRate {Codec::Mpeg4, false, false};
constexpr Stream kMpeg4Noisy {Codec::Mpeg4, false, true};

// Registers four benchmarks for a stream, named like BM_OurLibrary/H264_1080p. The last line has
// no semicolon, as the line that uses the macro supplies it.
#define QUVMAP_DECODER_CASES(name, stream)                                                                             \
    BENCHMARK_CAPTURE(BM_OurLibrary, name, stream)->Unit(benchmark::kMillisecond);                                     \
    BENCHMARK_CAPTURE(BM_OurPathToBgr, name, stream)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(BM_BareLibavcodec, name, stream)->Unit(benchmark::kMillisecond);                                 \
    BENCHMARK_CAPTURE(BM_BareLibavcodecToBgr, name, stream)->Unit(benchmark::kMillisecond)

QUVMAP_DECODER_CASES(H264_1080p, kH264);
QUVMAP_DECODER_CASES(H264_1080p_low_rate, kH264LowRate);
QUVMAP_DECODER_CASES(H264_1080p_low_rate_noisy, kH264Noisy);
QUVMAP_DECODER_CASES(Mpeg4_1080p, kMpeg4);
QUVMAP_DECODER_CASES(Mpeg4_1080p_low_rate, kMpeg4LowRate);
QUVMAP_DECODER_CASES(Mpeg4_1080p_low_rate_noisy, kMpeg4Noisy);

} // namespace

int main(int argc, char** argv)
{
    // With 1.15, a bare run of 100 ms corresponds to 115 ms for the library.
    constexpr double kTarget = 1.15;
    std::vector<bench::Ratio> ratios;
    // These are the names given to QUVMAP_DECODER_CASES; a stream added there needs its name here
    // to get its two ratios.
    for (const char* stream : {"H264_1080p", "H264_1080p_low_rate", "H264_1080p_low_rate_noisy", "Mpeg4_1080p",
                               "Mpeg4_1080p_low_rate", "Mpeg4_1080p_low_rate_noisy"}) {
        ratios.push_back({std::string(stream) + ": our library / bare libavcodec",
                          std::string("BM_OurLibrary/") + stream, std::string("BM_BareLibavcodec/") + stream, kTarget});
        ratios.push_back({std::string(stream) + ": our road to B,G,R handed out / bare decode + one pass to B,G,R",
                          std::string("BM_OurPathToBgr/") + stream, std::string("BM_BareLibavcodecToBgr/") + stream,
                          kTarget});
    }
    return bench::RunWithRatios(argc, argv, ratios);
}
