/*
 * Converts rows of 4:2:2 pixels, packed or planar, to B, G, R bytes sixteen at a time with SSE2.
 * Both entry points only load and widen their input to 16-bit luma and per-pair chroma;
 * ConvertAndStore then does the colour arithmetic and StoreBgr squeezes the result into 48 bytes.
 * Each entry point returns the number of pixels done, and the caller must convert the rest of the
 * row.
 */
#include "video/detail/yuyv_to_bgr_vector.h"

#include <emmintrin.h>

namespace processing::detail {
namespace {

// trunc(chroma x factor): the signed high product is the floor, and a
// negative chroma is never an exact multiple, so adding 1 there truncates.
inline __m128i ChromaTerm(__m128i scaledChroma, __m128i sign, short multiplier)
{
    // sign is -1 for negative chroma and 0 otherwise, so subtracting it adds the 1. A product of
    // -17.72 has the floor -18 and ends as -17, as a cast to int would give.
    return _mm_sub_epi16(_mm_mulhi_epi16(scaledChroma, _mm_set1_epi16(multiplier)), sign);
}

// Four B,G,R,0 pixels to 12 bytes at the bottom of the register.
inline __m128i PackThreeBytePixels(__m128i pixels)
{
    // Within each 64-bit half, the first pixel stays in bytes 0 to 2 and the second moves from
    // bytes 4 to 6 down to 3 to 5, over the first one's zero.
    const __m128i low = _mm_and_si128(pixels, _mm_set1_epi64x(0x0000000000FFFFFFLL));
    const __m128i high = _mm_and_si128(_mm_srli_epi64(pixels, 8), _mm_set1_epi64x(0x0000FFFFFF000000LL));
    const __m128i halves = _mm_or_si128(low, high);
    // Joins the two six-byte halves. Bytes 12 to 15 end up zero, which StoreBgr relies on when it
    // ORs neighbours together.
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
}

inline void StoreBgr(__m128i b, __m128i g, __m128i r, std::uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i rLow = _mm_unpacklo_epi8(r, zero);
    const __m128i rHigh = _mm_unpackhi_epi8(r, zero);
    const __m128i d0 = PackThreeBytePixels(_mm_unpacklo_epi16(bgLow, rLow));
    const __m128i d1 = PackThreeBytePixels(_mm_unpackhi_epi16(bgLow, rLow));
    const __m128i d2 = PackThreeBytePixels(_mm_unpacklo_epi16(bgHigh, rHigh));
    const __m128i d3 = PackThreeBytePixels(_mm_unpackhi_epi16(bgHigh, rHigh));
    auto* target = reinterpret_cast<__m128i*>(out);
    // Four groups of 12 bytes fill three registers: d0 with 4 bytes of d1, 8 of d1 with 8 of d2,
    // then 4 of d2 with d3. Nothing is written past byte 47.
    _mm_storeu_si128(target, _mm_or_si128(d0, _mm_slli_si128(d1, 12)));
    _mm_storeu_si128(target + 1, _mm_or_si128(_mm_srli_si128(d1, 4), _mm_slli_si128(d2, 8)));
    _mm_storeu_si128(target + 2, _mm_or_si128(_mm_srli_si128(d2, 8), _mm_slli_si128(d3, 4)));
}

// Luma of pixels 0..7 and 8..15 and the chroma of pairs 0..7, each byte
// zero-extended to 16 bits; both pixels of a pair share its chroma terms.
inline void ConvertAndStore(__m128i yLow, __m128i yHigh, __m128i cbByte, __m128i crByte, std::uint8_t* out)
{
    const __m128i chromaZero = _mm_set1_epi16(128);
    const __m128i cb = _mm_sub_epi16(cbByte, chromaZero);
    const __m128i cr = _mm_sub_epi16(crByte, chromaZero);
    // The arithmetic shift spreads the sign bit, giving -1 or 0 in each lane for ChromaTerm.
    const __m128i cbSign = _mm_srai_epi16(cb, 15);
    const __m128i crSign = _mm_srai_epi16(cr, 15);
    const __m128i cbScaled = _mm_slli_epi16(cb, kChromaScaleShift);
    const __m128i crScaled = _mm_slli_epi16(cr, kChromaScaleShift);

    const __m128i toBlue = ChromaTerm(cbScaled, cbSign, kCbToBlueMultiplier);
    // The two green terms are truncated separately and then added, as the table-based
    // WriteYuvPixel does; truncating the sum could differ by one.
    const __m128i toGreen = _mm_add_epi16(ChromaTerm(cbScaled, cbSign, kCbToGreenMultiplier),
                                          ChromaTerm(crScaled, crSign, kCrToGreenMultiplier));
    const __m128i toRed = ChromaTerm(crScaled, crSign, kCrToRedMultiplier);

    // Unpacking a term with itself repeats it for both pixels of the pair. The pack then clamps to
    // 0..255: luma 250 plus 17 is stored as 255.
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yLow, _mm_unpacklo_epi16(toBlue, toBlue)),
                                       _mm_add_epi16(yHigh, _mm_unpackhi_epi16(toBlue, toBlue)));
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yLow, _mm_unpacklo_epi16(toGreen, toGreen)),
                                       _mm_sub_epi16(yHigh, _mm_unpackhi_epi16(toGreen, toGreen)));
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yLow, _mm_unpacklo_epi16(toRed, toRed)),
                                       _mm_add_epi16(yHigh, _mm_unpackhi_epi16(toRed, toRed)));
    StoreBgr(b, g, r, out);
}

} // namespace

int ConvertYuyvRowToBgr24Sse2(const std::uint8_t* row, std::uint8_t* out, int width)
{
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    int x = 0;
    for (; x + kSse2Pixels <= width; x += kSse2Pixels) {
        const auto* in = reinterpret_cast<const __m128i*>(row + x * 2);
        const __m128i first = _mm_loadu_si128(in);
        const __m128i second = _mm_loadu_si128(in + 1);
        // The shifted words are at most 255, so this pack never saturates. It leaves Cb and Cr
        // alternating, to be split by the mask and the shift below.
        const __m128i chroma = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
        ConvertAndStore(_mm_and_si128(first, lowByte), _mm_and_si128(second, lowByte), _mm_and_si128(chroma, lowByte),
                        _mm_srli_epi16(chroma, 8), out + x * 3);
    }
    // The index of the first pixel not converted; 0 when the row is too short for one pass.
    return x;
}

int ConvertPlanarRowToBgr24Sse2(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                std::uint8_t* out, int width)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + kSse2Pixels <= width; x += kSse2Pixels) {
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        // Loads just 8 bytes, one per pixel pair, so the read stays within the chroma that these
        // sixteen pixels use.
        const __m128i cbPairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
        const __m128i crPairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
        ConvertAndStore(_mm_unpacklo_epi8(y, zero), _mm_unpackhi_epi8(y, zero), _mm_unpacklo_epi8(cbPairs, zero),
                        _mm_unpacklo_epi8(crPairs, zero), out + x * 3);
    }
    return x;
}

} // namespace processing::detail
