#pragma once

#include <cstdint>

// Vector forms of one packed 4:2:2 row, or of one row of planes whose pair p
// has chroma cb[p] and cr[p], to B,G,R, giving exactly the table results. Each
// converts the leading pixels in steps of its own width and returns how many
// it wrote (an even number); the caller finishes the row.
namespace processing::detail {

// floor(a x factor) == (a x M) >> 14 for every chroma magnitude a in 0..128;
// the tests check both forms against the tables for every Y, Cb and Cr.
constexpr short kCbToBlueMultiplier = 29033;
constexpr short kCbToGreenMultiplier = 5639;
constexpr short kCrToGreenMultiplier = 11693;
constexpr short kCrToRedMultiplier = 22970;
// mulhi keeps the top 16 bits, so the chroma goes in scaled by 2^(16-14).
constexpr int kChromaScaleShift = 2;

constexpr int kSse2Pixels = 16;
int ConvertYuyvRowToBgr24Sse2(const std::uint8_t* row, std::uint8_t* out, int width);
int ConvertPlanarRowToBgr24Sse2(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                std::uint8_t* out, int width);

constexpr int kAvx2Pixels = 32;
int ConvertYuyvRowToBgr24Avx2(const std::uint8_t* row, std::uint8_t* out, int width);
int ConvertPlanarRowToBgr24Avx2(const std::uint8_t* luma, const std::uint8_t* cb, const std::uint8_t* cr,
                                std::uint8_t* out, int width);
bool CpuHasAvx2();

} // namespace processing::detail
