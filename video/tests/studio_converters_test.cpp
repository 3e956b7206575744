/*
 * Checks the converters from packed 4:2:2 pixels to 24-bit colour. Four input bytes, luma, chroma,
 * luma, chroma, make two output pixels of three bytes each. The short calls take the output first
 * and return a bool; the long ones take the input first, with row steps, and return a code.
 */
#include "video/detail/studio_converters.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace processing {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StudioConvertersTest, NeutralGreyAndStudioBlackAndWhite)
{
    const Bytes neutral = {128, 128, 128, 128};
    Bytes out(6);
    ASSERT_TRUE(ConvertYuyvToRgb24Yuv(out.data(), neutral.data(), 2, 1));
    EXPECT_EQ(out, Bytes(6, 128));
    // The studio forms stretch luma 16 to 235 over the output range, so 16 becomes 0 and 235
    // becomes 254. The Yuv form above leaves 128 at 128.
    const Bytes studio = {16, 128, 235, 128};
    ASSERT_TRUE(ConvertYuyvToBgr24Studio(out.data(), studio.data(), 2, 1));
    EXPECT_EQ(out, (Bytes {0, 0, 0, 254, 254, 254}));
    ASSERT_TRUE(ConvertYvyuToRgb24Studio(out.data(), studio.data(), 2, 1));
    EXPECT_EQ(out[0], 0);
    EXPECT_GE(out[3], 254);
}

TEST(StudioConvertersTest, ChromaOrderOfEachForm)
{
    const Bytes crHigh = {128, 128, 128, 255}; // C2 = 255
    Bytes out(6);
    ASSERT_TRUE(ConvertYuyvToBgr24Studio(out.data(), crHigh.data(), 2, 1));
    EXPECT_EQ(out[2], 255); // C2 is Cr: red
    ASSERT_TRUE(ConvertYvyuToRgb24Studio(out.data(), crHigh.data(), 2, 1));
    EXPECT_EQ(out[2], 255); // C2 is Cb: blue, written last
    ASSERT_TRUE(ConvertYuyvToRgb24Yuv(out.data(), crHigh.data(), 2, 1));
    EXPECT_EQ(out[0], 255); // C2 drives red, written first
}

TEST(StudioConvertersTest, RefusalCodes)
{
    const Bytes in(4);
    Bytes out(6);
    EXPECT_EQ(ConvertYuyvToRgb24Yuv(nullptr, 4, out.data(), 6, 2, 1), kConvertNullPointer);
    EXPECT_EQ(ConvertYuyvToRgb24Yuv(in.data(), 4, out.data(), 6, 0, 1), kConvertSizeTooSmall);
    EXPECT_EQ(ConvertYvyuToRgb24Studio(in.data(), 4, nullptr, 6, 2, 1), kConvertNullPointer);
    EXPECT_EQ(ConvertYvyuToRgb24Studio(in.data(), 4, out.data(), 6, 2, 0), kConvertSizeTooSmall);
    // Two pixels share one chroma pair, so a width of 1 is refused.
    EXPECT_EQ(ConvertYuyvToBgr24Studio(in.data(), 4, out.data(), 6, 1, 1), kConvertSizeTooSmall);
    EXPECT_FALSE(ConvertYuyvToBgr24Studio(out.data(), in.data(), 2, -1));
}

} // namespace
} // namespace processing
