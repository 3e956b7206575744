/*
 * Checks that ConvertFrameToBgr24 turns packed 4:2:2 and luma frames into BGR inside the frame
 * itself, and that it refuses frames without enough data.
 */
#include "video/frame_conversion.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ConvertFrameToBgr24Test, PackedAndLumaFramesBecomeBgr)
{
    TQuvFrame packed;
    packed.Width = 2;
    packed.Height = 1;
    packed.Packed422 = true;
    // Two packed pixels are 4 bytes and grow to 6; chroma of 128 is neutral, so the result is
    // grey.
    packed.Data = {128, 128, 128, 128};
    Bytes scratch;
    ASSERT_TRUE(ConvertFrameToBgr24(packed, scratch));
    EXPECT_EQ(packed.Data, Bytes(6, 128));

    TQuvFrame luma;
    luma.Width = 2;
    luma.Height = 1;
    luma.Data = {10, 20};
    ASSERT_TRUE(ConvertFrameToBgr24(luma, scratch));
    EXPECT_EQ(luma.Data, (Bytes {10, 10, 10, 20, 20, 20}));
}

TEST(ConvertFrameToBgr24Test, MissingOrShortDataFails)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool packed;
        std::size_t bytes;
    };
    // A 4 x 4 picture needs 16 bytes as luma and 32 as packed, so 15 and 31 sit just below the
    // limit.
    const Case cases[] = {
        {"no data", 2, 2, false, 0},
        {"no width", 0, 2, false, 4},
        {"luma one byte short", 4, 4, false, 15},
        {"packed one byte short", 4, 4, true, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQuvFrame frame;
        frame.Width = c.width;
        frame.Height = c.height;
        frame.Packed422 = c.packed;
        frame.Data.assign(c.bytes, 1);
        Bytes scratch;
        EXPECT_FALSE(ConvertFrameToBgr24(frame, scratch));
        // A refused frame keeps its data at the old size.
        EXPECT_EQ(frame.Data.size(), c.bytes);
    }
}

} // namespace
} // namespace processing
