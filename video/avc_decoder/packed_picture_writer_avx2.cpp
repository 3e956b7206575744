/*
 * Expands and packs 32 pixels at a time for the row packer, which finishes what is left over. AVX2
 * unpacks and packs work within 128-bit lanes, so the data is arranged by lane first and put in
 * pixel order only at the store. CpuHasAvx2 must have returned true before PackExpandedRowAvx2
 * runs, or the processor meets instructions it doesn't know.
 */
#include "video/avc_decoder/packed_picture_writer_avx2.h"

#include <immintrin.h>

// Compiled for AVX2 only inside this file; callers check for it first.
namespace avc_decoder {
namespace {

// These must equal the constants in packed_picture_writer.cpp: the rest of the same row is scaled
// there, and a difference would show as a seam.
constexpr int kLumaBlack = 16;
constexpr int kChromaZero = 128;
constexpr int kLumaScale = 149;
constexpr int kChromaScale = 146;
constexpr int kScaleShift = 7;
constexpr int kScaleRound = 1 << (kScaleShift - 1);

__attribute__((target("avx2"))) inline __m256i ExpandLumaHalf(__m256i words)
{
    const __m256i product
        = _mm256_mullo_epi16(_mm256_sub_epi16(words, _mm256_set1_epi16(kLumaBlack)), _mm256_set1_epi16(kLumaScale));
    // Sums reach 35675, beyond a signed word, so the shift is logical.
    return _mm256_srli_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(kScaleRound)), kScaleShift);
}

__attribute__((target("avx2"))) inline __m256i ExpandChromaHalf(__m256i words)
{
    const __m256i product
        = _mm256_mullo_epi16(_mm256_sub_epi16(words, _mm256_set1_epi16(kChromaZero)), _mm256_set1_epi16(kChromaScale));
    // Values below 128 make negative products, so this shift is arithmetic.
    const __m256i shifted = _mm256_srai_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(kScaleRound)), kScaleShift);
    return _mm256_add_epi16(shifted, _mm256_set1_epi16(kChromaZero));
}

} // namespace

// Returns a multiple of 32: width 70 gives 64 and leaves six pixels, a width under 32 gives 0.
__attribute__((target("avx2"))) int PackExpandedRowAvx2(const std::uint8_t* y, const std::uint8_t* cb,
                                                        const std::uint8_t* cr, std::uint8_t* out, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + kAvx2PackPixels <= width; x += kAvx2PackPixels) {
        const __m256i luma = _mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x)),
                                             _mm256_set1_epi8(kLumaBlack));
        const __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2));
        const __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2));
        // The high half is the first argument. Pairs 0..7 land in the low lane and 8..15 in the
        // high one, beside luma pixels 0..15 and 16..31.
        const __m256i chroma
            = _mm256_set_m128i(_mm_unpackhi_epi8(blue, red), _mm_unpacklo_epi8(blue, red)); // Cb Cr in order
        // Unpack and pack both stay inside their lane, so the byte order survives.
        const __m256i lumaOut = _mm256_packus_epi16(ExpandLumaHalf(_mm256_unpacklo_epi8(luma, zero)),
                                                    ExpandLumaHalf(_mm256_unpackhi_epi8(luma, zero)));
        const __m256i chromaOut = _mm256_packus_epi16(ExpandChromaHalf(_mm256_unpacklo_epi8(chroma, zero)),
                                                      ExpandChromaHalf(_mm256_unpackhi_epi8(chroma, zero)));
        const __m256i low = _mm256_unpacklo_epi8(lumaOut, chromaOut);  // pixels 0..7 | 16..23
        const __m256i high = _mm256_unpackhi_epi8(lumaOut, chromaOut); // pixels 8..15 | 24..31
        auto* target = reinterpret_cast<__m256i*>(out + 2 * x);
        // 0x20 joins the two low lanes into pixels 0..15, 0x31 the two high lanes into 16..31.
        _mm256_storeu_si256(target, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
}

bool CpuHasAvx2()
{
    // Asked once, on the first call; later calls reuse the answer.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

} // namespace avc_decoder
