#include "tests/support/test_jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace {

constexpr int kQuality = 75;
constexpr int kChannels = 3;
constexpr int kColourSteps = 256;

struct TurboJpegDeleter
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

} // namespace

std::vector<std::uint8_t> MakeTestJpeg(int width, int height, int seed)
{
    if (width <= 0 || height <= 0)
        return {};
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * kChannels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * kChannels];
            pixel[0] = static_cast<unsigned char>((x + seed) % kColourSteps);
            pixel[1] = static_cast<unsigned char>((y + seed) % kColourSteps);
            pixel[2] = static_cast<unsigned char>((x + y) % kColourSteps);
        }
    }
    std::unique_ptr<void, TurboJpegDeleter> compressor(tjInitCompress());
    if (!compressor)
        return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(compressor.get(), pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    kQuality, 0)
        != 0) {
        tjFree(jpeg);
        return {};
    }
    std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}
