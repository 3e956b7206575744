/*
 * Tests the routines that weave separate luma and chroma planes into packed 4:2:2 rows. The fast
 * versions are compared byte by byte with plain scalar ones on random planes, over many widths and
 * on a picture large enough for streaming stores. Small hand-written pictures then fix the byte
 * order, the rounding and the refusal codes, which a comparison of two routines would not reveal.
 */
#include "video/detail/yuv_interleavers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace processing {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kSentinel = 0xA5;

// The pointers refer to the vectors in the same object. They survive a move, which keeps the
// buffers, but in a copy they would still point at the original's planes.
struct Planes
{
    Bytes y, second, third;
    std::int32_t steps[3];
    const std::uint8_t* pointers[3];
};

// Pass half the height as chromaRows for 4:2:0 and the full height for 4:2:2. The padding is
// random too, so a routine that ignores a step reads wrong bytes.
Planes RandomPlanes(int width, int height, int chromaRows, std::mt19937& random)
{
    Planes p;
    const int chromaWidth = width / 2;
    p.steps[0] = width + 3; // odd padding checks the steps are honoured
    p.steps[1] = p.steps[2] = chromaWidth + 5;
    p.y.resize(static_cast<std::size_t>(p.steps[0]) * height);
    p.second.resize(static_cast<std::size_t>(p.steps[1]) * chromaRows);
    p.third.resize(static_cast<std::size_t>(p.steps[2]) * chromaRows);
    for (Bytes* plane : {&p.y, &p.second, &p.third})
        for (auto& b : *plane)
            b = static_cast<std::uint8_t>(random());
    p.pointers[0] = p.y.data();
    p.pointers[1] = p.second.data();
    p.pointers[2] = p.third.data();
    return p;
}

TEST(InterleaversTest, VectorMatchesScalarForWidths2To130)
{
    std::mt19937 random(7);
    const int height = 4;
    // Stepping by one covers odd widths and the different leftovers after the last full vector.
    for (int width = 2; width <= 130; ++width) {
        SCOPED_TRACE(width);
        const int outStep = 2 * width;
        {
            Planes p = RandomPlanes(width, height, height / 2, random);
            // Both buffers start with the same sentinel. An odd width leaves the last two bytes of
            // each row unwritten, so a vector store running into them shows up as a difference.
            Bytes vector(static_cast<std::size_t>(outStep) * height, kSentinel), scalar = vector;
            ASSERT_EQ(InterleaveYuv420ToYuyv(p.pointers, p.steps, vector.data(), outStep, width, height), 0);
            InterleaveYuv420ToYuyvScalar(p.pointers, p.steps, scalar.data(), outStep, width, height);
            ASSERT_EQ(vector, scalar);
        }
        {
            Planes p = RandomPlanes(width, height, height, random);
            Bytes vector(static_cast<std::size_t>(outStep) * height, kSentinel), scalar = vector;
            ASSERT_EQ(InterleaveYuv422ToYuyv(p.pointers, p.steps, vector.data(), outStep, width, height), 0);
            InterleaveYuv422ToYuyvScalar(p.pointers, p.steps, scalar.data(), outStep, width, height);
            ASSERT_EQ(vector, scalar);
        }
    }
}

TEST(InterleaversTest, LargeAlignedPictureUsesStreamingStoresWithSameBytes)
{
    std::mt19937 random(11);
    const int width = 1024, height = 300; // > 512 KiB moved, 16-byte steps
    Planes p = RandomPlanes(width, height, height, random);
    const int outStep = 2 * width;
    // The output is 2 * 1024 * 300 bytes, or 600 KiB, and a step of 2048 keeps every row on a
    // 16-byte boundary. The array is static to keep it off the stack, and its size must follow
    // width and height.
    alignas(16) static std::uint8_t vector[2 * 1024 * 300];
    Bytes scalar(static_cast<std::size_t>(outStep) * height);
    ASSERT_EQ(InterleaveYuv422ToYuyv(p.pointers, p.steps, vector, outStep, width, height), 0);
    InterleaveYuv422ToYuyvScalar(p.pointers, p.steps, scalar.data(), outStep, width, height);
    EXPECT_TRUE(std::equal(scalar.begin(), scalar.end(), vector));
}

TEST(InterleaversTest, PixelOrderIsLumaThirdLumaSecond)
{
    const Bytes y = {1, 2}, second = {3}, third = {4};
    const std::uint8_t* planes[3] = {y.data(), second.data(), third.data()};
    const std::int32_t steps[3] = {2, 1, 1};
    Bytes out(4);
    ASSERT_EQ(InterleaveYuv422ToYuyv(planes, steps, out.data(), 4, 2, 1), 0);
    // The third plane comes out before the second, so a caller who wants Cb first must pass Cb as
    // the third plane.
    EXPECT_EQ(out, (Bytes {1, 4, 2, 3}));
}

TEST(InterleaversTest, OddSizesAreRoundedDown)
{
    std::mt19937 random(3);
    // A 7 by 5 picture is handled as 6 by 4, so 12 of the 14 bytes in a row are written and the
    // last row is left alone.
    Planes p = RandomPlanes(7, 5, 3, random);
    Bytes out(14 * 5, kSentinel);
    ASSERT_EQ(InterleaveYuv420ToYuyv(p.pointers, p.steps, out.data(), 14, 7, 5), 0);
    for (int row = 0; row < 5; ++row)
        for (int i = 0; i < 14; ++i)
            if (row == 4 || i >= 12) {
                EXPECT_EQ(out[row * 14 + i], kSentinel) << row << "," << i;
            }
    Bytes scalar(out.size(), kSentinel);
    InterleaveYuv420ToYuyvScalar(p.pointers, p.steps, scalar.data(), 14, 7, 5);
    EXPECT_EQ(out, scalar);
}

TEST(InterleaversTest, RefusalCodes)
{
    const Bytes plane(64, 0);
    Bytes out(256);
    const std::uint8_t* good[3] = {plane.data(), plane.data(), plane.data()};
    const std::uint8_t* nullChroma[3] = {plane.data(), nullptr, plane.data()};
    const std::int32_t steps[3] = {8, 4, 4};
    EXPECT_EQ(InterleaveYuv420ToYuyv(good, steps, out.data(), 16, 1, 4), kInterleaveSizeTooSmall);
    EXPECT_EQ(InterleaveYuv420ToYuyv(good, steps, out.data(), 16, 4, 1), kInterleaveSizeTooSmall);
    EXPECT_EQ(InterleaveYuv420ToYuyv(nullChroma, steps, out.data(), 16, 4, 4), kInterleaveNullPointer);
    EXPECT_EQ(InterleaveYuv420ToYuyv(good, steps, nullptr, 16, 4, 4), kInterleaveNullPointer);
    EXPECT_EQ(InterleaveYuv422ToYuyv(nullptr, steps, out.data(), 16, 4, 4), kInterleaveNullPointer);
    EXPECT_EQ(InterleaveYuv422ToYuyv(good, steps, out.data(), 16, 1, 4), kInterleaveSizeTooSmall);
    // No rows is a valid request for 4:2:2 and does nothing. The 4:2:0 form needs two rows,
    // because they share one chroma row.
    EXPECT_EQ(InterleaveYuv422ToYuyv(good, steps, out.data(), 16, 4, 0), kInterleaveOk);
    EXPECT_EQ(InterleaveYuv420ToYuyv(plane.data(), nullptr, plane.data(), 8, 4, 4, out.data(), 16, 4, 4), -1);
    EXPECT_EQ(InterleaveYuv422ToYuyv(plane.data(), plane.data(), plane.data(), 8, 4, 4, out.data(), 16, 4, 4), 0);
}

TEST(AverageYuv444ToYuyvTest, AveragesChromaOfEachPair)
{
    const Bytes y = {1, 2, 3, 4}, cb = {10, 21, 30, 30}, cr = {100, 101, 0, 255};
    Bytes out(8);
    AverageYuv444ToYuyv(y.data(), cb.data(), cr.data(), out.data(), 4, 1);
    // Averages round down: (10 + 21) / 2 gives 15 and (0 + 255) / 2 gives 127. Cb is written
    // before Cr here, in the order of the arguments.
    EXPECT_EQ(out, (Bytes {1, 15, 2, 100, 3, 30, 4, 127}));
}

} // namespace
} // namespace processing
