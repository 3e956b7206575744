#include "video/detail/yuyv_to_bgr_vector.h"

#include <array>
#include <immintrin.h>

// Compiled for AVX2 only inside this file; callers check CpuHasAvx2 first.
namespace processing::detail {
namespace {

constexpr int kLaneBytes = 16;
constexpr int kPixelBytes = 3;
constexpr char kZeroByte = static_cast<char>(0x80); // pshufb writes 0

constexpr int kParts = 3;
using RegisterMask = std::array<char, 2 * kLaneBytes>;

// Byte k of output part `part` of 16 B,G,R pixels takes channel k % 3 of
// pixel k / 3 when that is `channel`, else 0; the same in both lanes.
constexpr RegisterMask ShuffleMask(int part, int channel)
{
    RegisterMask mask {};
    for (int k = 0; k < kLaneBytes; ++k) {
        const int byte = part * kLaneBytes + k;
        mask[k] = mask[k + kLaneBytes]
            = byte % kPixelBytes == channel ? static_cast<char>(byte / kPixelBytes) : kZeroByte;
    }
    return mask;
}

alignas(32) constexpr RegisterMask kMasks[kParts][kPixelBytes] = {
    {ShuffleMask(0, 0), ShuffleMask(0, 1), ShuffleMask(0, 2)},
    {ShuffleMask(1, 0), ShuffleMask(1, 1), ShuffleMask(1, 2)},
    {ShuffleMask(2, 0), ShuffleMask(2, 1), ShuffleMask(2, 2)},
};

__attribute__((target("avx2"))) inline __m256i ChromaTerm(__m256i scaledChroma, __m256i sign, short multiplier)
{
    return _mm256_sub_epi16(_mm256_mulhi_epi16(scaledChroma, _mm256_set1_epi16(multiplier)), sign);
}

// Pixels of each lane in order: lane 0 pixels 0..15, lane 1 pixels 16..31.
__attribute__((target("avx2"))) inline __m256i InPixelOrder(__m256i packed)
{
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

__attribute__((target("avx2"))) inline __m256i Mask(int part, int channel)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kMasks[part][channel].data()));
}

__attribute__((target("avx2"))) inline __m256i Part(__m256i b, __m256i g, __m256i r, int part)
{
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(b, Mask(part, 0)), _mm256_shuffle_epi8(g, Mask(part, 1))),
        _mm256_shuffle_epi8(r, Mask(part, 2)));
}

// Luma in pixel order per lane (lane 0 pixels 0..7 and 16..23 in yLow and
// yHigh, lane 1 8..15 and 24..31), each pair's chroma likewise (lane 0 pairs
// 0..3 and 8..11); every value zero-extended to 16 bits.
__attribute__((target("avx2"))) inline void StoreBgr(__m256i yLow, __m256i yHigh, __m256i cbByte, __m256i crByte,
                                                     std::uint8_t* out)
{
    const __m256i chromaZero = _mm256_set1_epi16(128);
    const __m256i cb = _mm256_sub_epi16(cbByte, chromaZero);
    const __m256i cr = _mm256_sub_epi16(crByte, chromaZero);
    const __m256i cbSign = _mm256_srai_epi16(cb, 15);
    const __m256i crSign = _mm256_srai_epi16(cr, 15);
    const __m256i cbScaled = _mm256_slli_epi16(cb, kChromaScaleShift);
    const __m256i crScaled = _mm256_slli_epi16(cr, kChromaScaleShift);

    const __m256i toBlue = ChromaTerm(cbScaled, cbSign, kCbToBlueMultiplier);
    const __m256i toGreen = _mm256_add_epi16(ChromaTerm(cbScaled, cbSign, kCbToGreenMultiplier),
                                             ChromaTerm(crScaled, crSign, kCrToGreenMultiplier));
    const __m256i toRed = ChromaTerm(crScaled, crSign, kCrToRedMultiplier);

    const __m256i b = InPixelOrder(_mm256_packus_epi16(_mm256_add_epi16(yLow, _mm256_unpacklo_epi16(toBlue, toBlue)),
                                                       _mm256_add_epi16(yHigh, _mm256_unpackhi_epi16(toBlue, toBlue))));
    const __m256i g
        = InPixelOrder(_mm256_packus_epi16(_mm256_sub_epi16(yLow, _mm256_unpacklo_epi16(toGreen, toGreen)),
                                           _mm256_sub_epi16(yHigh, _mm256_unpackhi_epi16(toGreen, toGreen))));
    const __m256i r = InPixelOrder(_mm256_packus_epi16(_mm256_add_epi16(yLow, _mm256_unpacklo_epi16(toRed, toRed)),
                                                       _mm256_add_epi16(yHigh, _mm256_unpackhi_epi16(toRed, toRed))));

    // Each lane now holds 48 output bytes spread over the three parts.
    const __m256i part0 = Part(b, g, r, 0);
    const __m256i part1 = Part(b, g, r, 1);
    const __m256i part2 = Part(b, g, r, 2);
    auto* target = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(target, _mm256_permute2x128_si256(part0, part1, 0x20));
    _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(part2, part0, 0x30));
    _mm256_storeu_si256(target + 2, _mm256_permute2x128_si256(part1, part2, 0x31));
}

// 16 chroma bytes of pairs 0..15 in the order StoreBgr takes.
__attribute__((target("avx2"))) inline __m256i PairOrder(const std::uint8_t* chroma)
{
    return _mm256_permute4x64_epi64(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma))),
                                    0xD8);
}

} // namespace

bool CpuHasAvx2()
{
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

__attribute__((target("avx2"))) int ConvertYuyvRowToBgr24Avx2(const std::uint8_t* row, std::uint8_t* out, int width)
{
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    int x = 0;
    for (; x + kAvx2Pixels <= width; x += kAvx2Pixels) {
        // In-lane packing leaves lane 0 with pixels 0..7 and 16..23, lane 1
        // with 8..15 and 24..31; chroma and luma stay matched throughout.
        const auto* in = reinterpret_cast<const __m256i*>(row + x * 2);
        const __m256i first = _mm256_loadu_si256(in);
        const __m256i second = _mm256_loadu_si256(in + 1);
        const __m256i chroma = _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8));
        StoreBgr(_mm256_and_si256(first, lowByte), _mm256_and_si256(second, lowByte), _mm256_and_si256(chroma, lowByte),
                 _mm256_srli_epi16(chroma, 8), out + x * kPixelBytes);
    }
    return x;
}

__attribute__((target("avx2"))) int ConvertPlanarRowToBgr24Avx2(const std::uint8_t* luma, const std::uint8_t* cb,
                                                                const std::uint8_t* cr, std::uint8_t* out, int width)
{
    int x = 0;
    for (; x + kAvx2Pixels <= width; x += kAvx2Pixels) {
        const __m256i yLow = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)));
        const __m256i yHigh = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x + 16)));
        StoreBgr(yLow, yHigh, PairOrder(cb + x / 2), PairOrder(cr + x / 2), out + x * kPixelBytes);
    }
    return x;
}

} // namespace processing::detail
