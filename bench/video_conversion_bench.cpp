/*
 * Times the YUYV, planar and JPEG conversions of the video code on 1920 x 1080 pictures, beside
 * libyuv, TurboJPEG, memcpy and the scalar forms of the same work. The input is generated from
 * fixed seeds, so both sides of a ratio read the same bytes and runs can be compared. Output
 * buffers, decoders and handles are made before the timing loops and reused by every iteration.
 * The main function then pairs the benchmarks by their registered names and leaves the running and
 * printing to RunWithRatios.
 */
#include "bench/ratio_reporter.h"
#include "tests/support/test_jpeg.h"
#include "video/detail/yuv_interleavers.h"
#include "video/jpeg_decoder.h"
#include "video/pixel_converters.h"

#include <cstring>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <random>
#include <turbojpeg.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kJpegQuality = 75;

// A ramp that restarts every 251 bytes, plus noise of 0 to 4. The largest sum is 250 + 4 = 254, so
// the cast to a byte never wraps; byte 500, for one, lies between 249 and 253.
Bytes NoisyPlane(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes plane(size);
    for (std::size_t i = 0; i < size; ++i)
        plane[i] = static_cast<std::uint8_t>((i % 251) + random() % 5);
    return plane;
}

// Built on the first call and then kept, so the YUYV converters all read one frame of 1920 * 1080
// * 2 = 4,147,200 bytes.
const Bytes& Yuyv1080()
{
    static const Bytes frame = NoisyPlane(static_cast<std::size_t>(kWidth) * kHeight * 2, 1);
    return frame;
}

// A camera-like picture: smooth gradients with a little noise.
const Bytes& Jpeg1080()
{
    static const Bytes jpeg = [] {
        Bytes bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
        std::mt19937 random(2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = bgr.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
                // The divisors keep each channel within a byte, noise included: blue reaches 1919
                // / 8 + 7 = 246, green 1079 / 5 + 7 = 222 and red 2998 / 12 = 249. A wrap would
                // put hard edges into the gradients and make the picture costlier to decode.
                p[0] = static_cast<std::uint8_t>(x / 8 + random() % 8);
                p[1] = static_cast<std::uint8_t>(y / 5 + random() % 8);
                p[2] = static_cast<std::uint8_t>((x + y) / 12);
            }
        // 4:2:0 decides which path the decode benchmarks measure, among them the interleaver
        // chosen in BM_BareTjDecompressToYuvThenInterleave.
        return EncodeTestJpeg(bgr, kWidth, kHeight, TJPF_BGR, TJSAMP_420, kJpegQuality);
    }();
    return jpeg;
}

// Makes the items per second of the report pixels per second, 2,073,600 pixels an iteration. It is
// called after the loop, when the iteration count is final; that 64-bit count stands first in the
// product, which would pass the range of an int at 1036 iterations.
void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ConvertYuyvToBgr24(benchmark::State& state)
{
    // The vector's zero fill touches the whole buffer here, so the loop does not pay for its first
    // use.
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        processing::ConvertYuyvToBgr24(Yuyv1080().data(), out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_ConvertYuyvToBgr24);

void BM_ConvertYuyvToBgr24Scalar(benchmark::State& state)
{
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        processing::ConvertYuyvToBgr24Scalar(Yuyv1080().data(), out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_ConvertYuyvToBgr24Scalar);

// libyuv has no direct YUY2-to-RGB24 here: it goes through ARGB row by row,
// as its own composite conversions do.
void BM_LibyuvYuy2ToRgb24(benchmark::State& state)
{
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // One ARGB row of 7680 bytes serves the whole picture and can stay in the cache, where a full
    // ARGB frame would take 8,294,400 bytes.
    Bytes row(static_cast<std::size_t>(kWidth) * 4);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            libyuv::YUY2ToARGB(Yuyv1080().data() + static_cast<std::size_t>(y) * kWidth * 2, kWidth * 2, row.data(),
                               kWidth * 4, kWidth, 1);
            // libyuv's RGB24 lies in memory as B,G,R, so this gives the same layout as
            // ConvertYuyvToBgr24. Row 2 is read at byte 7680 of the frame and written at byte
            // 11520.
            libyuv::ARGBToRGB24(row.data(), kWidth * 4, out.data() + static_cast<std::size_t>(y) * kWidth * 3,
                                kWidth * 3, kWidth, 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_LibyuvYuy2ToRgb24);

// The one-pass reference: no second step to three bytes, but a third more output, 8,294,400 bytes
// against 6,220,800.
void BM_LibyuvYuy2ToArgb(benchmark::State& state)
{
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        libyuv::YUY2ToARGB(Yuyv1080().data(), kWidth * 2, out.data(), kWidth * 4, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_LibyuvYuy2ToArgb);

void BM_MemcpyBgr24Size(benchmark::State& state)
{
    const Bytes source(static_cast<std::size_t>(kWidth) * kHeight * 3, 7);
    Bytes out(source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), out.size());
        // Makes the compiler treat the buffer as read, otherwise it could drop copies whose result
        // nobody uses.
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_MemcpyBgr24Size);

// Both choices are template arguments, so if constexpr leaves a single call in the timed loop and
// no branch is measured with it.
template <bool Vector, bool Yuv420>
void BM_Interleave(benchmark::State& state)
{
    // Chroma is 960 wide in both formats; 4:2:0 has 540 rows of it and 4:2:2 has 1080, so a chroma
    // plane takes 518,400 or 1,036,800 bytes.
    const int chromaRows = Yuv420 ? kHeight / 2 : kHeight;
    const Bytes y = NoisyPlane(static_cast<std::size_t>(kWidth) * kHeight, 3);
    const Bytes u = NoisyPlane(static_cast<std::size_t>(kWidth / 2) * chromaRows, 4);
    const Bytes v = NoisyPlane(static_cast<std::size_t>(kWidth / 2) * chromaRows, 5);
    // V goes before U, the same order as the Y, Cr, Cb sources of the bare TurboJPEG benchmark
    // below.
    const std::uint8_t* planes[3] = {y.data(), v.data(), u.data()};
    const std::int32_t steps[3] = {kWidth, kWidth / 2, kWidth / 2};
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 2);
    for (auto _ : state) {
        if constexpr (Vector && Yuv420)
            processing::InterleaveYuv420ToYuyv(planes, steps, out.data(), kWidth * 2, kWidth, kHeight);
        else if constexpr (Vector)
            processing::InterleaveYuv422ToYuyv(planes, steps, out.data(), kWidth * 2, kWidth, kHeight);
        else if constexpr (Yuv420)
            processing::InterleaveYuv420ToYuyvScalar(planes, steps, out.data(), kWidth * 2, kWidth, kHeight);
        else
            processing::InterleaveYuv422ToYuyvScalar(planes, steps, out.data(), kWidth * 2, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
// The arguments are Vector, then Yuv420. The names given here are the keys of the ratio table in
// main; a name changed in one place only makes its ratio print as not run.
BENCHMARK_TEMPLATE(BM_Interleave, true, true)->Name("BM_Interleave420Vector");
BENCHMARK_TEMPLATE(BM_Interleave, false, true)->Name("BM_Interleave420Scalar");
BENCHMARK_TEMPLATE(BM_Interleave, true, false)->Name("BM_Interleave422Vector");
BENCHMARK_TEMPLATE(BM_Interleave, false, false)->Name("BM_Interleave422Scalar");

void BM_DecodeToYuyv(benchmark::State& state)
{
    processing::JpegDecoder decoder;
    const Bytes& jpeg = Jpeg1080();
    std::int32_t width = 0, height = 0;
    bool packed = false;
    decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed);
    // Asked for only after ReadHeader, since the decoder knows the picture's size from there.
    Bytes out(decoder.YuyvOutputSize());
    for (auto _ : state) {
        decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeToYuyv)->Unit(benchmark::kMillisecond);

void BM_DecodeToBgrDirect(benchmark::State& state)
{
    processing::JpegDecoder decoder;
    const Bytes& jpeg = Jpeg1080();
    std::int32_t width = 0, height = 0;
    bool packed = false;
    decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed);
    Bytes out(static_cast<std::size_t>(width) * height * 3);
    for (auto _ : state) {
        decoder.DecodeToBgrDirect(jpeg.data(), jpeg.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeToBgrDirect)->Unit(benchmark::kMillisecond);

// Reads the header once; the decodes then use the size it stored.
void PrepareDecoder(processing::JpegDecoder& decoder, const Bytes& jpeg)
{
    std::int32_t width = 0, height = 0;
    bool packed = false;
    decoder.ReadHeader(jpeg.data(), jpeg.size(), width, height, packed);
}

// Stands in two ratios: against the two-step road through packed 4:2:2, and against TurboJPEG's
// own decode with fast upsampling.
void BM_DecodeToBgr24(benchmark::State& state)
{
    processing::JpegDecoder decoder;
    const Bytes& jpeg = Jpeg1080();
    PrepareDecoder(decoder, jpeg);
    Bytes out(decoder.BgrOutputSize());
    for (auto _ : state) {
        decoder.DecodeToBgr24(jpeg.data(), jpeg.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeToBgr24)->Unit(benchmark::kMillisecond);

// The road before the planes went to B,G,R at once: packed 4:2:2 between.
void BM_DecodeToYuyvThenBgr24(benchmark::State& state)
{
    processing::JpegDecoder decoder;
    const Bytes& jpeg = Jpeg1080();
    PrepareDecoder(decoder, jpeg);
    Bytes packed(decoder.YuyvOutputSize());
    Bytes out(decoder.BgrOutputSize());
    for (auto _ : state) {
        decoder.DecodeToYuyv(jpeg.data(), jpeg.size(), packed.data(), packed.size());
        // Takes the packed rows as exactly kWidth * 2 bytes apart, which fits because Jpeg1080 is
        // encoded at kWidth x kHeight.
        processing::ConvertYuyvToBgr24(packed.data(), out.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecodeToYuyvThenBgr24)->Unit(benchmark::kMillisecond);

void BM_BareTjDecompress2BgrFastUpsample(benchmark::State& state)
{
    tjhandle handle = tjInitDecompress();
    const Bytes& jpeg = Jpeg1080();
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        // Fast upsampling repeats chroma samples instead of interpolating them, which costs less
        // than the flagless decode in BM_BareTjDecompress2Bgr. The two are therefore separate
        // references.
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR,
                      TJFLAG_FASTUPSAMPLE);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    SetPixels(state);
}
BENCHMARK(BM_BareTjDecompress2BgrFastUpsample)->Unit(benchmark::kMillisecond);

// The same work as DecodeToYuyv done bare: TurboJPEG's planes, then one
// pass of the row interleaver to packed 4:2:2.
void BM_BareTjDecompressToYuvThenInterleave(benchmark::State& state)
{
    tjhandle handle = tjInitDecompress();
    const Bytes& jpeg = Jpeg1080();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                        &colourspace);
    constexpr int kPlanes = 3;
    std::vector<Bytes> planes(kPlanes);
    unsigned char* pointers[kPlanes] = {};
    int strides[kPlanes] = {};
    for (int i = 0; i < kPlanes; ++i) {
        strides[i] = tjPlaneWidth(i, width, subsampling);
        // Stride 0 means the plane's own width, the same value as strides[i]. For this picture the
        // planes take 2,073,600, 518,400 and 518,400 bytes. Each pointer is taken after its
        // plane's resize, which may move the data.
        planes[static_cast<std::size_t>(i)].resize(tjPlaneSizeYUV(i, width, 0, height, subsampling));
        pointers[i] = planes[static_cast<std::size_t>(i)].data();
    }
    const std::uint8_t* sources[kPlanes] = {pointers[0], pointers[2], pointers[1]}; // Y, Cr, Cb
    const std::int32_t steps[kPlanes] = {strides[0], strides[2], strides[1]};
    // Rounds the height up to even, as 4:2:0 rows go in pairs: 1080 stays 1080, while 1079 would
    // also get 1080 rows.
    Bytes out(static_cast<std::size_t>(width) * ((height + 1) & ~1) * 2);
    for (auto _ : state) {
        tjDecompressToYUVPlanes(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pointers, width, strides,
                                height, TJFLAG_FASTUPSAMPLE);
        // Jpeg1080 takes the first branch, where each chroma row serves two picture rows.
        if (subsampling == TJSAMP_420)
            processing::InterleaveYuv420ToYuyv(sources, steps, out.data(), width * 2, width, height);
        else
            processing::InterleaveYuv422ToYuyv(sources, steps, out.data(), width * 2, width, height);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    SetPixels(state);
}
BENCHMARK(BM_BareTjDecompressToYuvThenInterleave)->Unit(benchmark::kMillisecond);

void BM_BareTjDecompress2Bgr(benchmark::State& state)
{
    tjhandle handle = tjInitDecompress();
    const Bytes& jpeg = Jpeg1080();
    Bytes out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    SetPixels(state);
}
BENCHMARK(BM_BareTjDecompress2Bgr)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The second and third strings must equal registered benchmark names. The last number is the
    // highest ratio that counts as met, so 1.1 allows ten per cent over the reference, and 0
    // prints the ratio without a verdict. WallTime keeps its default, as these loops do their work
    // on the benchmark's own thread.
    return bench::RunWithRatios(
        argc, argv,
        {
            {"ConvertYuyvToBgr24 / libyuv YUY2 to RGB24", "BM_ConvertYuyvToBgr24", "BM_LibyuvYuy2ToRgb24", 1.5},
            {"ConvertYuyvToBgr24 / libyuv YUY2 to ARGB (one pass)", "BM_ConvertYuyvToBgr24", "BM_LibyuvYuy2ToArgb",
             1.5},
            {"ConvertYuyvToBgr24 / memcpy of the output size", "BM_ConvertYuyvToBgr24", "BM_MemcpyBgr24Size", 0},
            {"ConvertYuyvToBgr24 vector / table form", "BM_ConvertYuyvToBgr24", "BM_ConvertYuyvToBgr24Scalar", 0},
            {"InterleaveYuv420ToYuyv vector / scalar", "BM_Interleave420Vector", "BM_Interleave420Scalar", 0},
            {"InterleaveYuv422ToYuyv vector / scalar", "BM_Interleave422Vector", "BM_Interleave422Scalar", 0},
            {"DecodeToYuyv / bare tjDecompressToYUV2 (planes) plus one interleave", "BM_DecodeToYuyv",
             "BM_BareTjDecompressToYuvThenInterleave", 1.1},
            {"DecodeToBgrDirect / bare tjDecompress2", "BM_DecodeToBgrDirect", "BM_BareTjDecompress2Bgr", 1.1},
            {"DecodeToBgr24 / DecodeToYuyv then ConvertYuyvToBgr24", "BM_DecodeToBgr24", "BM_DecodeToYuyvThenBgr24", 0},
            {"DecodeToBgr24 / bare tjDecompress2, fast upsampling", "BM_DecodeToBgr24",
             "BM_BareTjDecompress2BgrFastUpsample", 1.05},
        });
}
