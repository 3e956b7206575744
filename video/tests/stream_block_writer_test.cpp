// The fake video server restamps its looping video blocks; what it sends must
// still read as the block it was, with the new stamps.
#include "tests/support/stream_block_writer.h"

#include "video/stream_block_parser.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

using test_streams::Bytes;
constexpr double kSecond = 1.0 / 86400.0;
const Bytes kPayload = {0, 0, 1, 0xB6, 0x11, 0x22};
// Where a single-table block keeps its count of stamps.
constexpr std::size_t kCountOffset = 20;

TEST(RestampSingleTableBlockTest, NewStampsAndTheSamePayload)
{
    Bytes block = test_streams::MakeSingleTableBlock({45000.0, 45000.0 + kSecond, 45000.0 + 2 * kSecond}, kPayload);
    ASSERT_TRUE(test_streams::RestampSingleTableBlock(block, 46000.0, kSecond / 2));
    Sequence sequence;
    ASSERT_TRUE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &sequence, true));
    EXPECT_EQ(sequence.Times, (std::vector<double> {46000.0, 46000.0 + kSecond / 2, 46000.0 + kSecond}));
    EXPECT_EQ(sequence.Bytes, kPayload);
}

TEST(RestampSingleTableBlockTest, AnythingElseIsLeftAsItWas)
{
    const struct
    {
        const char* Name;
        Bytes Block;
    } cases[] = {
        {"chunked block", test_streams::MakeChunkedBlock({{45000.0, kPayload}})},
        {"shorter than a header", Bytes(10, 0x52)},
        {"a count beyond the block",
         [] {
             Bytes block = test_streams::MakeSingleTableBlock({45000.0}, {});
             test_streams::PutUint32(block, kCountOffset, 1000);
             return block;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes block = c.Block;
        EXPECT_FALSE(test_streams::RestampSingleTableBlock(block, 46000.0, kSecond));
        EXPECT_EQ(block, c.Block);
    }
}

} // namespace
} // namespace processing
