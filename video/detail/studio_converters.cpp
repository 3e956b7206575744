/*
 * Turns packed 4:2:2 pictures, two pixels in four bytes, into three-byte pixels, row by row. Each
 * public function with explicit steps picks a pixel type, and ConvertImage checks the arguments,
 * walks the rows and hands that type a luma byte, the two chroma bytes of the pair and an output
 * address. The pixel type alone decides which chroma byte is Cb or Cr, the scaling, the rounding
 * and the channel order. The overloads that take the destination first derive both steps from the
 * width and reduce the status to a bool.
 */
#include "video/detail/studio_converters.h"

#include "video/detail/yuyv_row.h"

#include <cstddef>

namespace processing {
namespace {

using detail::ClampToByte;

constexpr int kPairBytes = 4;
constexpr int kOutBytes = 3;
// The luma that maps to 0; lower values turn negative and are clamped.
constexpr int kStudioBlack = 16;

// 16.16 fixed point.
constexpr int kShift16 = 16;
// Added before the shift so that YuvToRgb rounds to nearest instead of down.
constexpr int kHalf16 = 1 << (kShift16 - 1);
constexpr int kYuvRedFromC2 = 74711;   // 1.140
constexpr int kYuvGreenFromC1 = 25821; // 0.394
constexpr int kYuvGreenFromC2 = 38076; // 0.581
constexpr int kYuvBlueFromC1 = 133169; // 2.032

constexpr int kStudioLuma16 = 76284;        // 1.164
constexpr int kStudioRedFromCr16 = 104595;  // 1.596
constexpr int kStudioGreenFromCr16 = 53281; // 0.813
constexpr int kStudioGreenFromCb16 = 25690; // 0.392
constexpr int kStudioBlueFromCb16 = 132186; // 2.017

// Factors over 8192.
constexpr int kShift13 = 13;
// The same factors as the 16-bit studio set at a coarser scale: 1.164 x 8192 is about 9535.5, held
// as 9535. They are valid only with kShift13.
constexpr int kStudioLuma13 = 9535;
constexpr int kStudioRedFromCr13 = 13074;
constexpr int kStudioGreenFromCr13 = 6660;
constexpr int kStudioBlueFromCb13 = 16523;
constexpr int kStudioGreenFromCb13 = 3211;

struct YuvToRgb
{
    void operator()(int y, int c1, int c2, std::uint8_t* out) const
    {
        const int u = c1 - kChromaZero, v = c2 - kChromaZero, base = y << kShift16;
        // For y 100 and c2 138, v is 10: 6553600 + 747110 + 32768 = 7333478, which shifts down to
        // 111.
        out[0] = ClampToByte((base + kYuvRedFromC2 * v + kHalf16) >> kShift16);
        out[1] = ClampToByte((base - kYuvGreenFromC1 * u - kYuvGreenFromC2 * v + kHalf16) >> kShift16);
        out[2] = ClampToByte((base + kYuvBlueFromC1 * u + kHalf16) >> kShift16);
    }
};

struct StudioYvyuToRgb
{
    void operator()(int y, int c1, int c2, std::uint8_t* out) const
    {
        // Cr comes first here. No half is added, so results round down: y 235 with neutral chroma
        // gives 76284 x 219 >> 16 = 254.
        const int luma = kStudioLuma16 * (y - kStudioBlack), cr = c1 - kChromaZero, cb = c2 - kChromaZero;
        out[0] = ClampToByte((luma + kStudioRedFromCr16 * cr) >> kShift16);
        out[1] = ClampToByte((luma - kStudioGreenFromCr16 * cr - kStudioGreenFromCb16 * cb) >> kShift16);
        out[2] = ClampToByte((luma + kStudioBlueFromCb16 * cb) >> kShift16);
    }
};

struct StudioYuyvToBgr
{
    void operator()(int y, int c1, int c2, std::uint8_t* out) const
    {
        // Cb comes first here, and blue is written to the lowest address.
        const int luma = kStudioLuma13 * (y - kStudioBlack), cb = c1 - kChromaZero, cr = c2 - kChromaZero;
        out[0] = ClampToByte((luma + kStudioBlueFromCb13 * cb) >> kShift13);
        out[1] = ClampToByte((luma - kStudioGreenFromCr13 * cr - kStudioGreenFromCb13 * cb) >> kShift13);
        out[2] = ClampToByte((luma + kStudioRedFromCr13 * cr) >> kShift13);
    }
};

template <typename Pixel>
std::int32_t ConvertImage(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                          std::int32_t destinationStep, std::int32_t width, std::int32_t height,
                          std::int32_t minimumWidth)
{
    // A null pointer is reported ahead of a bad size. The steps are not checked against the width.
    if (!source || !destination)
        return kConvertNullPointer;
    if (width < minimumWidth || height <= 0)
        return kConvertSizeTooSmall;
    const Pixel pixel;
    for (std::int32_t y = 0; y < height; ++y) {
        // Widening before the multiplication keeps the offset of a far row from overflowing 32
        // bits.
        const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(y) * sourceStep;
        std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * destinationStep;
        std::int32_t x = 0;
        for (; x + 1 < width; x += 2) {
            const std::uint8_t* pair = row + x / 2 * kPairBytes;
            pixel(pair[0], pair[1], pair[3], out + x * kOutBytes);
            pixel(pair[2], pair[1], pair[3], out + (x + 1) * kOutBytes);
        }
        // Reads two bytes only, so a row of width 5 needs 10: pixel 4 takes bytes 8 and 9, and
        // half[-1] is byte 7. At width 1 no earlier pair exists, hence the neutral value.
        if (x < width) {
            // An odd last pixel borrows the previous pair's second chroma byte.
            const std::uint8_t* half = row + x / 2 * kPairBytes;
            pixel(half[0], half[1], x > 0 ? half[-1] : kChromaZero, out + x * kOutBytes);
        }
    }
    return kConvertOk;
}

constexpr std::int32_t kAnyWidth = 1;
// Refuses one-pixel rows; width 3 and other odd widths above it still end in the odd-pixel branch.
constexpr std::int32_t kPairWidth = 2;

} // namespace

std::int32_t ConvertYuyvToRgb24Yuv(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                   std::int32_t destinationStep, std::int32_t width, std::int32_t height)
{
    return ConvertImage<YuvToRgb>(source, sourceStep, destination, destinationStep, width, height, kAnyWidth);
}

std::int32_t ConvertYvyuToRgb24Studio(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                      std::int32_t destinationStep, std::int32_t width, std::int32_t height)
{
    return ConvertImage<StudioYvyuToRgb>(source, sourceStep, destination, destinationStep, width, height, kAnyWidth);
}

std::int32_t ConvertYuyvToBgr24Studio(const std::uint8_t* source, std::int32_t sourceStep, std::uint8_t* destination,
                                      std::int32_t destinationStep, std::int32_t width, std::int32_t height)
{
    return ConvertImage<StudioYuyvToBgr>(source, sourceStep, destination, destinationStep, width, height, kPairWidth);
}

bool ConvertYuyvToRgb24Yuv(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                           std::int32_t height)
{
    // The pointer order and the explicit steps select the six-argument overload, so this does not
    // call itself.
    return ConvertYuyvToRgb24Yuv(source, 2 * width, destination, kOutBytes * width, width, height) == kConvertOk;
}

bool ConvertYvyuToRgb24Studio(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                              std::int32_t height)
{
    return ConvertYvyuToRgb24Studio(source, 2 * width, destination, kOutBytes * width, width, height) == kConvertOk;
}

bool ConvertYuyvToBgr24Studio(std::uint8_t* destination, const std::uint8_t* source, std::int32_t width,
                              std::int32_t height)
{
    return ConvertYuyvToBgr24Studio(source, 2 * width, destination, kOutBytes * width, width, height) == kConvertOk;
}

} // namespace processing
