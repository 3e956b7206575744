/*
 * Turns decoded planes into tightly packed output rows, either Y0 Cb Y1 Cr or luma alone,
 * optionally stretching limited range to full range. WritePacked422 picks the source rows and
 * PackRow fills each one in falling step widths: 32 pixels with AVX2, 16 with SSE2, then pairs.
 * The vector and the scalar helpers must give equal results, because one row can pass through all
 * of them.
 */
#include "video/avc_decoder/packed_picture_writer.h"

#include "video/avc_decoder/packed_picture_writer_avx2.h"

#include <algorithm>
#include <cstddef>
#include <emmintrin.h>

namespace avc_decoder {
namespace {

constexpr int kVectorPixels = 16;
// Limited to full range in 7-bit fixed point: 255/219 and 255/224.
constexpr int kLumaBlack = 16;
constexpr int kChromaZero = 128;
// 255/219 x 128 is about 149.04 and 255/224 x 128 about 145.7, each rounded to a whole number.
constexpr int kLumaScale = 149;
constexpr int kChromaScale = 146;
constexpr int kScaleShift = 7;
constexpr int kScaleRound = 1 << (kScaleShift - 1);

// 16 gives 0. 235 gives 219 x 149 + 64 = 32695, shifted to 255. 255 would reach 278, hence the
// upper limit.
inline std::uint8_t ExpandLumaByte(int y)
{
    const int scaled = (std::max(y, kLumaBlack) - kLumaBlack) * kLumaScale + kScaleRound;
    return static_cast<std::uint8_t>(std::min(scaled >> kScaleShift, 255));
}

// 128 stays 128. 16 gives -16288, which the shift rounds down to -128, so 0; 240 gives 256 and is
// clamped to 255.
inline std::uint8_t ExpandChromaByte(int c)
{
    const int scaled = (((c - kChromaZero) * kChromaScale + kScaleRound) >> kScaleShift) + kChromaZero;
    return static_cast<std::uint8_t>(std::clamp(scaled, 0, 255));
}

// Takes 16-bit words of at least 16; a smaller one would go negative and read as a huge unsigned
// value.
inline __m128i ExpandLumaHalf(__m128i words)
{
    const __m128i product
        = _mm_mullo_epi16(_mm_sub_epi16(words, _mm_set1_epi16(kLumaBlack)), _mm_set1_epi16(kLumaScale));
    // Up to 35675: read as unsigned, hence the logical shift.
    return _mm_srli_epi16(_mm_add_epi16(product, _mm_set1_epi16(kScaleRound)), kScaleShift);
}

inline __m128i ExpandLuma(__m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    // Without this floor a luma of 0 would wrap to 63216, shift to 493 and come out as white
    // instead of black.
    const __m128i floored = _mm_max_epu8(bytes, _mm_set1_epi8(kLumaBlack));
    // The saturating pack does the limiting to 255 that ExpandLumaByte does with min.
    return _mm_packus_epi16(ExpandLumaHalf(_mm_unpacklo_epi8(floored, zero)),
                            ExpandLumaHalf(_mm_unpackhi_epi8(floored, zero)));
}

// Products run from -18688 to 18542 and so fit signed words; the shift must be arithmetic to keep
// the sign of values below 128.
inline __m128i ExpandChromaHalf(__m128i words)
{
    const __m128i product
        = _mm_mullo_epi16(_mm_sub_epi16(words, _mm_set1_epi16(kChromaZero)), _mm_set1_epi16(kChromaScale));
    const __m128i shifted = _mm_srai_epi16(_mm_add_epi16(product, _mm_set1_epi16(kScaleRound)), kScaleShift);
    return _mm_add_epi16(shifted, _mm_set1_epi16(kChromaZero));
}

inline __m128i ExpandChroma(__m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(ExpandChromaHalf(_mm_unpacklo_epi8(bytes, zero)),
                            ExpandChromaHalf(_mm_unpackhi_epi8(bytes, zero)));
}

// Expand is a template parameter, so the range choice costs nothing per pixel. Each stage
// continues at the x where the one before stopped.
template <bool Expand>
void PackRow(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* out, int width,
             bool avx2)
{
    // The AVX2 helper always expands, so rows that keep their range start with the 16-pixel loop.
    int x = Expand && avx2 ? PackExpandedRowAvx2(y, cb, cr, out, width) : 0;
    for (; x + kVectorPixels <= width; x += kVectorPixels) {
        __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // Eight Cb and eight Cr serve 16 pixels; the 8-byte loads stop short of the end of a
        // half-width chroma row.
        __m128i chroma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)));
        if constexpr (Expand) {
            luma = ExpandLuma(luma);
            chroma = ExpandChroma(chroma);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(luma, chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(luma, chroma));
    }
    const auto luma = [](int value) { return Expand ? ExpandLumaByte(value) : static_cast<std::uint8_t>(value); };
    const auto chroma = [](int value) { return Expand ? ExpandChromaByte(value) : static_cast<std::uint8_t>(value); };
    // x is even here because both vector steps are, so x / 2 is the exact pair.
    for (; x < width; x += 2) {
        out[2 * x] = luma(y[x]);
        out[2 * x + 1] = chroma(cb[x / 2]);
        // With width 5 the last turn has x = 4 and writes bytes 8 and 9 of a 10-byte row; its Cr
        // has no room.
        if (x + 1 < width) {
            out[2 * x + 2] = luma(y[x + 1]);
            out[2 * x + 3] = chroma(cr[x / 2]);
        }
    }
}

} // namespace

// out must hold Width x 2 x Height bytes.
void WritePacked422(const PlanarPicture& picture, std::uint8_t* out, bool expand)
{
    const std::size_t outStep = static_cast<std::size_t>(picture.Width) * 2;
    const bool avx2 = CpuHasAvx2();
    for (int row = 0; row < picture.Height; ++row) {
        // With a shift of 1, rows 0 and 1 both read chroma row 0, which turns 4:2:0 into 4:2:2 by
        // repeating rows.
        const int chromaRow = row >> picture.ChromaRowShift;
        const std::uint8_t* y = picture.Planes[0] + static_cast<std::ptrdiff_t>(row) * picture.Steps[0];
        const std::uint8_t* cb = picture.Planes[1] + static_cast<std::ptrdiff_t>(chromaRow) * picture.Steps[1];
        const std::uint8_t* cr = picture.Planes[2] + static_cast<std::ptrdiff_t>(chromaRow) * picture.Steps[2];
        std::uint8_t* target = out + row * outStep;
        if (expand)
            PackRow<true>(y, cb, cr, target, picture.Width, avx2);
        else
            PackRow<false>(y, cb, cr, target, picture.Width, avx2);
    }
}

// Drops the source's row padding: rows are step bytes apart in luma but width bytes apart in out.
void WriteLuma(const std::uint8_t* luma, int step, int width, int height, std::uint8_t* out, bool expand)
{
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = luma + static_cast<std::ptrdiff_t>(row) * step;
        std::uint8_t* target = out + static_cast<std::size_t>(row) * width;
        int x = 0;
        if (expand) {
            for (; x + kVectorPixels <= width; x += kVectorPixels)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x),
                                 ExpandLuma(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x))));
            for (; x < width; ++x)
                target[x] = ExpandLumaByte(source[x]);
        } else {
            std::copy(source, source + width, target);
        }
    }
}

} // namespace avc_decoder
