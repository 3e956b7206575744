/*
 * Converts whole images between packed 4:2:2, 8-bit grey and three- or four-byte colour. The
 * functions keep no state and write into a buffer the caller has already sized. Rows follow each
 * other without padding, so the grey and B,G,R loops can treat the image as one run of pixels,
 * while the 4:2:2 colour paths go row by row. A width or height of zero or less writes nothing.
 */
#include "video/pixel_converters.h"

#include "video/detail/yuyv_row.h"
#include "video/detail/yuyv_to_bgr_vector.h"

#include <cmath>
#include <cstddef>

namespace processing {
namespace {

using detail::kYuyvBytesPerPixel;
using detail::PixelOrder;

constexpr int kBgrBytes = 3;
constexpr int kBgraBytes = 4;
// The weights add up to 1, so a grey pixel keeps its value.
constexpr double kGreyBlue = 0.11;
constexpr double kGreyGreen = 0.59;
constexpr double kGreyRed = 0.3;
constexpr double kRoundHalf = 0.5;

// Studio-range Y, Cb and Cr in 13-bit fixed point (factors x 8192).
constexpr int kFixedShift = 13;
// The luma factors add up to 7036, which maps 0..255 onto 16..235: white gives (7036 x 255 +
// 135168) >> 13 = 235. Each chroma row adds up to 0, so greys land on 128. Changing one factor
// alone breaks these sums. The extra half in both offsets turns the shift's truncation into
// rounding.
constexpr int kYFromB = 802, kYFromG = 4130, kYFromR = 2104;
constexpr int kYOffset = 135168; // 16.5 x 8192
constexpr int kCbFromB = 3598, kCbFromG = -2384, kCbFromR = -1214;
constexpr int kCrFromR = 3598, kCrFromG = -3013, kCrFromB = -585;
constexpr int kChromaOffset = 1052672; // 128.5 x 8192

// Both factors are widened before multiplying, so a large image does not overflow int. Negative
// sizes become 0 instead of wrapping to a huge count.
std::size_t PixelCount(int width, int height)
{
    return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
}

// Scalar path for any channel order, fixed at compile time; each row is converted from pixel 0 to
// width.
template <PixelOrder Order>
void ConvertYuyvImage(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    if (PixelCount(width, height) == 0)
        return;
    const std::size_t inStep = static_cast<std::size_t>(width) * kYuyvBytesPerPixel;
    const std::size_t outStep = static_cast<std::size_t>(width) * detail::BytesPerPixel(Order);
    for (int y = 0; y < height; ++y)
        detail::ConvertYuyvRow<Order>(source + y * inStep, destination + y * outStep, 0, width);
}

} // namespace

void ConvertYuyvToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    if (PixelCount(width, height) == 0)
        return;
    const std::size_t inStep = static_cast<std::size_t>(width) * kYuyvBytesPerPixel;
    const std::size_t outStep = static_cast<std::size_t>(width) * kBgrBytes;
    // Asked once per image, since the answer cannot change between rows.
    const bool useAvx2 = detail::CpuHasAvx2();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source + y * inStep;
        std::uint8_t* out = destination + y * outStep;
        // The vector routine returns how many pixels it converted from the left, and the scalar
        // row finishes from there. If it stopped at 96 of 100, pixels 96 to 99 would be done
        // below; a row too narrow for vectors is left to the scalar code.
        const int done = useAvx2 ? detail::ConvertYuyvRowToBgr24Avx2(row, out, width)
                                 : detail::ConvertYuyvRowToBgr24Sse2(row, out, width);
        detail::ConvertYuyvRow<PixelOrder::Bgr>(row, out, done, width);
    }
}

void ConvertYuyvToBgr24Scalar(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    ConvertYuyvImage<PixelOrder::Bgr>(source, destination, width, height);
}

void ConvertYuyvToRgb24(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    ConvertYuyvImage<PixelOrder::Rgb>(source, destination, width, height);
}

void ConvertYuyvToRgba32(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    ConvertYuyvImage<PixelOrder::Rgba>(source, destination, width, height);
}

void ConvertGreyToBgr24(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        destination[i * kBgrBytes] = source[i];
        destination[i * kBgrBytes + 1] = source[i];
        destination[i * kBgrBytes + 2] = source[i];
    }
}

void ConvertGreyToBgra32(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        destination[i * kBgraBytes] = source[i];
        destination[i * kBgraBytes + 1] = source[i];
        destination[i * kBgraBytes + 2] = source[i];
        destination[i * kBgraBytes + 3] = detail::kOpaque;
    }
}

// Luma is the first byte of every 4:2:2 pixel, so grey is a plain copy that skips the chroma
// bytes.
void ConvertYuyvToGrey(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = source[i * kYuyvBytesPerPixel];
}

// Every pixel gets the same neutral chroma byte, so Cb and Cr positions need no telling apart
// here.
void ConvertGreyToYuyv(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        destination[i * kYuyvBytesPerPixel] = source[i];
        destination[i * kYuyvBytesPerPixel + 1] = kChromaZero;
    }
}

// Channel order is kept; only the opaque fourth byte is added.
void ConvertBgrToBgra32(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        destination[i * kBgraBytes] = source[i * kBgrBytes];
        destination[i * kBgraBytes + 1] = source[i * kBgrBytes + 1];
        destination[i * kBgraBytes + 2] = source[i * kBgrBytes + 2];
        destination[i * kBgraBytes + 3] = detail::kOpaque;
    }
}

void ConvertBgrToGrey(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    const std::size_t count = PixelCount(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = source + i * kBgrBytes;
        // Adding a half before truncating rounds to nearest: pure green gives 0.59 x 255 + 0.5 =
        // 150.95, stored as 150.
        const double luma = kGreyBlue * p[0] + kGreyGreen * p[1] + kGreyRed * p[2] + kRoundHalf;
        destination[i] = detail::ClampToByte(static_cast<int>(std::trunc(luma)));
    }
}

void ConvertBgrToYuyv(const std::uint8_t* source, std::uint8_t* destination, int width, int height)
{
    if (PixelCount(width, height) == 0)
        return;
    for (int y = 0; y < height; ++y) {
        // Pixels are addressed from the row start, but the Cb/Cr choice below uses the column
        // alone, so every row begins with Cb even when the width is odd.
        const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int j = 0; j < width; ++j) {
            const std::uint8_t* p = source + (rowStart + j) * kBgrBytes;
            std::uint8_t* out = destination + (rowStart + j) * kYuyvBytesPerPixel;
            const int b = p[0], g = p[1], r = p[2];
            const unsigned luma
                = static_cast<unsigned>(kYFromB * b + kYFromG * g + kYFromR * r + kYOffset) >> kFixedShift;
            // Even pixels carry their own Cb, odd ones their own Cr; no averaging.
            const int chroma = (j % 2 == 0)
                                   ? (kCbFromB * b + kCbFromG * g + kCbFromR * r + kChromaOffset) >> kFixedShift
                                   : (kCrFromR * r + kCrFromG * g + kCrFromB * b + kChromaOffset) >> kFixedShift;
            // The casts lose nothing: luma stays within 16..235 and chroma within 16..240. Pure
            // blue, for instance, gives Cb = (3598 x 255 + 1052672) >> 13 = 240. The chroma offset
            // also keeps the sum positive before the shift.
            out[0] = static_cast<std::uint8_t>(luma);
            out[1] = static_cast<std::uint8_t>(chroma);
        }
    }
}

} // namespace processing
