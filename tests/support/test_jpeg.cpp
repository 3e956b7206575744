#include "tests/support/test_jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace {

constexpr int kQuality = 75;
constexpr int kChannels = 3;
constexpr int kColourSteps = kTestJpegSeedPeriod;

struct TurboJpegDeleter
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Not instrumented: a buffer of one thread, and under the sanitizers the
// checks on its stores alone took seconds at each start of the fake server.
__attribute__((no_sanitize("address", "thread"))) void FillTestPattern(std::uint8_t* pixels, int width, int height,
                                                                       int seed)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels + (static_cast<std::size_t>(y) * width + x) * kChannels;
            pixel[0] = static_cast<std::uint8_t>((x + seed) % kColourSteps);
            pixel[1] = static_cast<std::uint8_t>((y + seed) % kColourSteps);
            pixel[2] = static_cast<std::uint8_t>((x + y) % kColourSteps);
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeTestJpeg(const std::vector<std::uint8_t>& pixels, int width, int height,
                                         int pixelFormat, int subsampling, int quality, int flags)
{
    std::unique_ptr<void, TurboJpegDeleter> compressor(tjInitCompress());
    if (!compressor)
        return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> bytes;
    if (tjCompress2(compressor.get(), pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, subsampling, quality,
                    flags)
        == 0)
        bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

std::vector<std::uint8_t> MakeTestJpeg(int width, int height, int seed)
{
    if (width <= 0 || height <= 0)
        return {};
    // One buffer for a thread's pictures: under the sanitizers a megabyte
    // taken and given back each time cost more than the picture.
    thread_local std::vector<std::uint8_t> pixels;
    pixels.resize(static_cast<std::size_t>(width) * height * kChannels);
    FillTestPattern(pixels.data(), width, height, seed);
    return EncodeTestJpeg(pixels, width, height, TJPF_RGB, TJSAMP_420, kQuality);
}
