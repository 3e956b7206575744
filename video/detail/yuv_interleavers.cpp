/*
 * Merges three separate planes into packed 4:2:2 rows. The checked entry points validate the
 * arguments, round sizes down to even where pairs require it and run a row loop, which picks the
 * chroma row and calls InterleaveRow; that handles 32 pixels at a time and leaves the rest to
 * InterleavePairsScalar. The 4:2:2 path may write around the cache, which needs an aligned
 * destination and a fence at the end. The Scalar entry points use the pair loop for whole rows
 * without checks, and AverageYuv444ToYuyv is separate, halving full-width chroma itself.
 */
#include "video/detail/yuv_interleavers.h"

#include <cstddef>
#include <emmintrin.h>

namespace processing {
namespace {

// One pass reads 32 luma bytes and 16 from each chroma plane, and writes 64 bytes.
constexpr int kVectorPixels = 32;
constexpr std::int64_t kStreamingThresholdBytes = 524288;
constexpr std::uintptr_t kVectorAlignment = 16;
// Replaces the detailed status codes in the overloads that take separate planes.
constexpr std::int32_t kRefused = -1;

enum class StoreMode
{
    Ordinary,
    Streaming
};

// The mode is a template argument, so the choice is made at compile time and costs no branch per
// store. Streaming faults unless out is 16-byte aligned; Ordinary takes any address.
template <StoreMode Mode>
inline void Store(std::uint8_t* out, __m128i value)
{
    if constexpr (Mode == StoreMode::Streaming)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), value);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), value);
}

// Both firstPixel and width must be even: each step reads luma[x + 1] and writes four bytes, so an
// odd width would run one pixel past the row. Luma 10, 11 with second 200 and third 100 becomes
// 10, 100, 11, 200.
inline void InterleavePairsScalar(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third,
                                  std::uint8_t* out, int firstPixel, int width)
{
    for (int x = firstPixel; x < width; x += 2) {
        const int pair = x / 2;
        out[2 * x] = luma[x];
        out[2 * x + 1] = third[pair];
        out[2 * x + 2] = luma[x + 1];
        out[2 * x + 3] = second[pair];
    }
}

template <StoreMode Mode>
void InterleaveRow(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third, std::uint8_t* out,
                   int width)
{
    int x = 0;
    for (; x + kVectorPixels <= width; x += kVectorPixels) {
        const __m128i yLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        const __m128i yHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x + 16));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x / 2));
        const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(third + x / 2));
        // Puts the third plane's byte ahead of the second's for each pair. Unpacking luma against
        // this then yields luma, third, luma, second, the same order as the scalar loop.
        const __m128i chromaLow = _mm_unpacklo_epi8(c3, c2);
        const __m128i chromaHigh = _mm_unpackhi_epi8(c3, c2);
        // x is a multiple of 32 here, so target lies a multiple of 64 bytes into the row and keeps
        // the row's 16-byte alignment for streaming.
        std::uint8_t* target = out + 2 * x;
        Store<Mode>(target, _mm_unpacklo_epi8(yLow, chromaLow));
        Store<Mode>(target + 16, _mm_unpackhi_epi8(yLow, chromaLow));
        Store<Mode>(target + 32, _mm_unpacklo_epi8(yHigh, chromaHigh));
        Store<Mode>(target + 48, _mm_unpackhi_epi8(yHigh, chromaHigh));
    }
    // Finishes the 0 to 30 pixels left over; with width 70 the vector loop covers 64 and this
    // writes the last 6.
    InterleavePairsScalar(luma, second, third, out, x, width);
}

template <StoreMode Mode>
void Interleave420(const std::uint8_t* const planes[3], const std::int32_t steps[3], std::uint8_t* destination,
                   std::int32_t destinationStep, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y) {
        // Two luma rows share one chroma row: rows 0 and 1 use chroma row 0, rows 2 and 3 use row
        // 1.
        const std::int32_t chromaRow = y / 2;
        InterleaveRow<Mode>(planes[0] + static_cast<std::ptrdiff_t>(y) * steps[0],
                            planes[1] + static_cast<std::ptrdiff_t>(chromaRow) * steps[1],
                            planes[2] + static_cast<std::ptrdiff_t>(chromaRow) * steps[2],
                            destination + static_cast<std::ptrdiff_t>(y) * destinationStep, width);
    }
}

template <StoreMode Mode>
void Interleave422(const std::uint8_t* const planes[3], const std::int32_t steps[3], std::uint8_t* destination,
                   std::int32_t destinationStep, std::int32_t width, std::int32_t height)
{
    // Chroma has full height here, so an odd number of rows needs no rounding.
    for (std::int32_t y = 0; y < height; ++y) {
        InterleaveRow<Mode>(planes[0] + static_cast<std::ptrdiff_t>(y) * steps[0],
                            planes[1] + static_cast<std::ptrdiff_t>(y) * steps[1],
                            planes[2] + static_cast<std::ptrdiff_t>(y) * steps[2],
                            destination + static_cast<std::ptrdiff_t>(y) * destinationStep, width);
    }
}

// Large pictures bypass the cache, which they would only flush anyway.
bool UseStreamingStores(const std::int32_t steps[3], const std::uint8_t* destination, std::int32_t destinationStep,
                        std::int32_t height)
{
    // Counts the bytes read and written per row, in 64 bits so that the total cannot overflow.
    // Steps of 640, 320, 320 and 1280 give 2560; 480 rows make 1228800, above the threshold, while
    // 200 rows make 512000 and stay with ordinary stores.
    const std::int64_t bytesPerRow = static_cast<std::int64_t>(steps[0]) + steps[1] + steps[2] + destinationStep;
    // Both tests are needed: the first row must start aligned, and the step must carry that
    // alignment to every later row.
    const bool aligned = reinterpret_cast<std::uintptr_t>(destination) % kVectorAlignment == 0
                         && destinationStep % static_cast<std::int32_t>(kVectorAlignment) == 0;
    return aligned && static_cast<std::int64_t>(height) * bytesPerRow > kStreamingThresholdBytes;
}

std::int32_t EvenDown(std::int32_t value)
{
    // Clears the lowest bit, so 7 becomes 6 and 1 becomes 0, which leaves the pair loops nothing
    // to do.
    return value & ~1;
}

} // namespace

std::int32_t InterleaveYuv420ToYuyv(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height)
{
    // planes has to be tested before its elements, since the chain stops at the first null.
    if (!planes || !steps || !planes[0] || !planes[1] || !planes[2] || !destination)
        return kInterleaveNullPointer;
    if (width < 2 || height < 2)
        return kInterleaveSizeTooSmall;
    Interleave420<StoreMode::Ordinary>(planes, steps, destination, destinationStep, EvenDown(width), EvenDown(height));
    return kInterleaveOk;
}

std::int32_t InterleaveYuv422ToYuyv(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height)
{
    if (!planes || !steps || !destination || !planes[0] || !planes[1] || !planes[2])
        return kInterleaveNullPointer;
    if (width < 2)
        return kInterleaveSizeTooSmall;
    // Comes after the pointer and width checks, so an empty picture with a null plane is still
    // refused.
    if (height <= 0)
        return kInterleaveOk;
    if (UseStreamingStores(steps, destination, destinationStep, height)) {
        Interleave422<StoreMode::Streaming>(planes, steps, destination, destinationStep, EvenDown(width), height);
        // Streaming stores are weakly ordered. The fence makes them visible before any later
        // store, such as a flag telling another thread that the picture is ready.
        _mm_sfence();
    } else {
        Interleave422<StoreMode::Ordinary>(planes, steps, destination, destinationStep, EvenDown(width), height);
    }
    return kInterleaveOk;
}

std::int32_t InterleaveYuv420ToYuyv(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third,
                                    std::int32_t lumaStep, std::int32_t secondStep, std::int32_t thirdStep,
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height)
{
    // These arrays live on the stack only for the call; the planes themselves are not copied.
    const std::uint8_t* const planes[3] = {luma, second, third};
    const std::int32_t steps[3] = {lumaStep, secondStep, thirdStep};
    return InterleaveYuv420ToYuyv(planes, steps, destination, destinationStep, width, height) == kInterleaveOk
               ? kInterleaveOk
               : kRefused;
}

std::int32_t InterleaveYuv422ToYuyv(const std::uint8_t* luma, const std::uint8_t* second, const std::uint8_t* third,
                                    std::int32_t lumaStep, std::int32_t secondStep, std::int32_t thirdStep,
                                    std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                    std::int32_t height)
{
    const std::uint8_t* const planes[3] = {luma, second, third};
    const std::int32_t steps[3] = {lumaStep, secondStep, thirdStep};
    return InterleaveYuv422ToYuyv(planes, steps, destination, destinationStep, width, height) == kInterleaveOk
               ? kInterleaveOk
               : kRefused;
}

void InterleaveYuv420ToYuyvScalar(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                  std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                  std::int32_t height)
{
    // Rounding happens here because nothing is validated: height 1 gives no rows, and height 5
    // gives four.
    for (std::int32_t y = 0; y < EvenDown(height); ++y) {
        const std::int32_t chromaRow = y / 2;
        InterleavePairsScalar(planes[0] + static_cast<std::ptrdiff_t>(y) * steps[0],
                              planes[1] + static_cast<std::ptrdiff_t>(chromaRow) * steps[1],
                              planes[2] + static_cast<std::ptrdiff_t>(chromaRow) * steps[2],
                              destination + static_cast<std::ptrdiff_t>(y) * destinationStep, 0, EvenDown(width));
    }
}

void InterleaveYuv422ToYuyvScalar(const std::uint8_t* const planes[3], const std::int32_t steps[3],
                                  std::uint8_t* destination, std::int32_t destinationStep, std::int32_t width,
                                  std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y) {
        // Only the width is rounded; each row has its own chroma, so odd heights are written in
        // full.
        InterleavePairsScalar(planes[0] + static_cast<std::ptrdiff_t>(y) * steps[0],
                              planes[1] + static_cast<std::ptrdiff_t>(y) * steps[1],
                              planes[2] + static_cast<std::ptrdiff_t>(y) * steps[2],
                              destination + static_cast<std::ptrdiff_t>(y) * destinationStep, 0, EvenDown(width));
    }
}

void AverageYuv444ToYuyv(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                         std::uint8_t* destination, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    // The picture is treated as one run of pixels, so pairs ignore row ends: 3 x 2 pixels give
    // three pairs, the middle one spanning both rows. An odd total drops its last pixel.
    const std::size_t pairs = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        destination[4 * i] = luma[2 * i];
        // The sum is formed as int and cannot wrap at 255. The half is rounded down: 101 and 104
        // give 102.
        destination[4 * i + 1] = static_cast<std::uint8_t>((cb[2 * i] + cb[2 * i + 1]) >> 1);
        destination[4 * i + 2] = luma[2 * i + 1];
        destination[4 * i + 3] = static_cast<std::uint8_t>((cr[2 * i] + cr[2 * i + 1]) >> 1);
    }
}

} // namespace processing
