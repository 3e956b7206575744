/*
 * Tests the parser that turns a received block into a Sequence of time stamps and encoded payload.
 * Blocks come in two layouts: one table of stamps followed by one payload, or a chain of chunks
 * with a stamp and payload each. The tests build valid blocks with the stream writer, then damage
 * lengths, tags or sizes and expect a refusal. The last argument of the parser chooses between
 * copying the payload into Bytes and pointing into the caller's block, which must then outlive the
 * Sequence.
 */
#include "video/stream_block_parser.h"

#include "tests/support/stream_block_writer.h"

#include <gtest/gtest.h>
#include <random>

namespace processing {
namespace {

using test_streams::Bytes;
using test_streams::Chunk;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kBase = 45000.5;

// The two payloads differ in their start code: three bytes ending in 1 give kind 1, four bytes
// give kind 2. The parser reports that kind as DecoderKind.
const Bytes kShortCode = {0, 0, 1, 0xB6, 0x11, 0x22};
const Bytes kLongCode = {0, 0, 0, 1, 0x65, 0x88};

// Each stamp is computed from the base instead of by repeated adding, so a second call gives
// identical doubles and the tests can compare them exactly.
std::vector<double> Stamps(int count, double step, double base = kBase)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(base + i * step);
    return times;
}

TEST(StartCodeKindTest, Kinds)
{
    EXPECT_EQ(StartCodeKind(kLongCode.data(), 6), 2);
    EXPECT_EQ(StartCodeKind(kShortCode.data(), 6), 1);
    const Bytes none = {0, 1, 0, 1};
    EXPECT_EQ(StartCodeKind(none.data(), 4), 0);
    // Three bytes hold the whole short start code, yet the answer is 0 because at least four are
    // needed.
    EXPECT_EQ(StartCodeKind(kShortCode.data(), 3), 0);
}

TEST(ParseSingleTableTest, RatesDurationsAndPayload)
{
    struct Case
    {
        const char* name;
        int count;
        double step;
        std::uint32_t fps;
        double duration;
        double base = kBase;
    };
    // Duration counts one gap for each stamp, not just the gaps between them: 3 stamps a second
    // apart span 2 s but last 3 s. Likewise 26 stamps at 25 fps span 1 s and last 1.04 s. Backward
    // stamps give rate 0 and a negative duration. The tiny step needs base 0, since adding it to
    // 45000.5 would change nothing, and its huge rate is held at the largest 32-bit value.
    const Case cases[] = {
        {"3 stamps a second apart", 3, kSecond, 1, 3 * kSecond},
        {"26 stamps at 25 fps", 26, kSecond / 25, 25, 26 * kSecond / 25},
        {"one stamp", 1, 0.0, 0, 0.0},
        {"stamps running backwards", 3, -kSecond, 0, -3 * kSecond},
        {"tiny span is clamped", 3, 1e-300, 4294967295u, 3e-300, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = test_streams::MakeSingleTableBlock(Stamps(c.count, c.step, c.base), kShortCode);
        Sequence copy, reference;
        ASSERT_TRUE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &copy, true));
        ASSERT_TRUE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &reference, false));
        EXPECT_EQ(copy.FramesPerSecond, c.fps);
        EXPECT_NEAR(copy.Duration, c.duration, 1e-10);
        EXPECT_EQ(copy.Times, Stamps(c.count, c.step, c.base));
        EXPECT_EQ(copy.Bytes, kShortCode);
        EXPECT_EQ(copy.DecoderKind, 1);
        EXPECT_EQ(copy.SingleTable, 1);
        // Without copying, Payload points at the tail of the block itself and Bytes stays empty.
        EXPECT_EQ(reference.Payload, block.data() + block.size() - kShortCode.size());
        EXPECT_EQ(reference.PayloadSize, kShortCode.size());
        EXPECT_TRUE(reference.Bytes.empty());
    }
}

TEST(ParseSingleTableTest, LyingLengthsFail)
{
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    // Offset 20 holds the stamp count and offset 8 the payload length. At 8 bytes a stamp,
    // 0x20000000 stamps come to 2^32 bytes, which is 0 in 32 bits, so a 32-bit size check would
    // let them through. The payload has 6 bytes, so a length of 7 is one too many.
    const Case cases[] = {
        {"no stamps", 20, 0},
        {"more stamps than bytes", 20, 4},
        {"stamp count that overflows 32 bits", 20, 0x20000000},
        {"largest stamp count", 20, 0xFFFFFFFF},
        {"payload under 4 bytes", 8, 3},
        {"payload past the end", 8, 7},
        {"payload length that overflows", 8, 0xFFFFFFF0},
        {"wrong tag", 0, 0x01386452},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = test_streams::MakeSingleTableBlock(Stamps(3, kSecond), kShortCode);
        test_streams::PutUint32(block, c.offset, c.value);
        Sequence target;
        EXPECT_FALSE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &target, true));
    }
    // The lengths are right here, so the missing start code alone causes the refusal.
    Bytes noStartCode = test_streams::MakeSingleTableBlock(Stamps(2, kSecond), {1, 2, 3, 4});
    Sequence target;
    EXPECT_FALSE(
        ParseSequenceSideData(noStartCode.data(), static_cast<std::uint32_t>(noStartCode.size()), &target, true));
    // The stamp count ends at byte 24, so 23 bytes cannot hold the header.
    EXPECT_FALSE(ParseSequenceSideData(noStartCode.data(), 23, &target, true));
    EXPECT_FALSE(ParseSequenceSideData(nullptr, 100, &target, true));
    EXPECT_FALSE(ParseSequenceSideData(noStartCode.data(), 100, nullptr, true));
}

TEST(ParseChunkedTest, SkipsShortChunksAndJoinsPayloads)
{
    // The two-byte and the empty payload are too short to use, so their stamps are dropped too and
    // Times stays in step with the joined payloads.
    const Bytes block = test_streams::MakeChunkedBlock(
        {{kBase, kLongCode}, {kBase + kSecond, {0, 0}}, {kBase + 2 * kSecond, kLongCode}, {kBase, {}}});
    Sequence copy, reference;
    ASSERT_TRUE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &copy, true));
    EXPECT_EQ(copy.Times, (std::vector<double> {kBase, kBase + 2 * kSecond}));
    Bytes joined = kLongCode;
    joined.insert(joined.end(), kLongCode.begin(), kLongCode.end());
    EXPECT_EQ(copy.Bytes, joined);
    EXPECT_EQ(copy.DecoderKind, 2);
    EXPECT_EQ(copy.SingleTable, 0);
    EXPECT_EQ(copy.FramesPerSecond, 0u);

    ASSERT_TRUE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &reference, false));
    EXPECT_EQ(reference.Times.size(), 2u);
    EXPECT_EQ(reference.Payload, block.data() + 24);
    // The payloads have chunk headers between them, so one pointer cannot cover them all. Without
    // copying, the Sequence describes the first payload only, although Times lists both stamps.
    EXPECT_EQ(reference.PayloadSize, kLongCode.size());
}

TEST(ParseChunkedTest, TruncatedOrEmptyBlocksFail)
{
    Bytes block = test_streams::MakeChunkedBlock({{kBase, kLongCode}, {kBase + kSecond, kLongCode}});
    Sequence target;
    EXPECT_FALSE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size() - 1), &target, true));
    // The second chunk starts at 24 + 6 = 30 and its length sits 16 bytes in, at 46. One bad chunk
    // fails the whole block, even after a good one.
    test_streams::PutUint32(block, 24 + kLongCode.size() + 16, 0xFFFFFFFF);
    EXPECT_FALSE(ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &target, true));
    const Bytes onlySkipped = test_streams::MakeChunkedBlock({{kBase, {0, 0}}});
    EXPECT_FALSE(
        ParseSequenceSideData(onlySkipped.data(), static_cast<std::uint32_t>(onlySkipped.size()), &target, true));
}

TEST(RepresentativeTimeTest, OnlyOrUpperMiddleStamp)
{
    Sequence sequence;
    EXPECT_EQ(RepresentativeTimeOf(sequence).Time, 0.0);
    sequence.Times = {5.0};
    EXPECT_TRUE(RepresentativeTimeOf(sequence).SingleStamp);
    sequence.Times = {1.0, 2.0, 3.0, 4.0};
    // The index is the count divided by two: 4 / 2 = 2, which is the third stamp.
    EXPECT_EQ(RepresentativeTimeOf(sequence).Time, 3.0);
    EXPECT_FALSE(RepresentativeTimeOf(sequence).SingleStamp);
}

// Random mutations of valid blocks must never read outside them (run under ASan).
TEST(ParseSequenceSideDataTest, SeededMutationsStayInBounds)
{
    // A fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const Bytes seeds[] = {
        test_streams::MakeSingleTableBlock(Stamps(5, kSecond / 25), kShortCode),
        test_streams::MakeChunkedBlock({{kBase, kLongCode}, {kBase + kSecond, kShortCode}}),
    };
    Sequence target;
    for (int round = 0; round < 20000; ++round) {
        Bytes block = seeds[round % 2];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % block.size();
            switch (random() % 3) {
            case 0:
                block[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                if (at + 4 <= block.size())
                    test_streams::PutUint32(block, at, static_cast<std::uint32_t>(random()));
                break;
            default:
                // Cutting keeps at least one byte, so the modulo by block.size() above never
                // divides by zero.
                block.resize(at + 1);
                break;
            }
        }
        // The layout alternates every round and the copy mode follows a cycle of three, so both
        // layouts meet both modes.
        const bool parsed
            = ParseSequenceSideData(block.data(), static_cast<std::uint32_t>(block.size()), &target, round % 3 != 0);
        if (parsed) {
            ASSERT_FALSE(target.Times.empty());
        }
    }
}

} // namespace
} // namespace processing
