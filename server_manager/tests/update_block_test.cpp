/*
 * Tests how an update block is read from side data and how its decoded patch is laid onto a
 * picture. The helpers build numbered pictures and ready-made records, so most tests call
 * ApplyUpdateBlock without decoding a JPEG. They compare the target blocks with the patch and the
 * remaining blocks with a copy taken beforehand. One test covers Read alone, and the last drives
 * ApplyUpdateBlock with random sizes, masks and buffers.
 */
#include "server_manager/detail/update_block.h"

#include "server_manager/tests/frame_test_pictures.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using frame_test::Bytes;

// The sizes and block positions written out in the tests count on a side of 8: a picture of 32 x
// 16 is four blocks by two.
constexpr int kSide = UpdateBlock::kBlockSide;

// A picture whose every byte differs from its neighbours', so a block copied
// to the wrong place or from the wrong place shows.
Bytes Numbered(std::size_t size, int start)
{
    Bytes bytes(size);
    // Values repeat after 251 bytes, which is no multiple of the row lengths used here, so the
    // same column differs from one row to the next. Different starts tell a patch from a picture:
    // byte 0 is 100 in the one and 0 in the other.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i + start) % 251);
    return bytes;
}

// A record whose patch is already decoded: patchColumns x patchRows blocks.
UpdateBlock Record(const Bytes& mask, int columns, int rows, int width, int height, int patchColumns, int patchRows,
                   bool packed)
{
    UpdateBlock record;
    // Length and mask agree here; tests that need them to disagree change the record afterwards.
    record.MaskLength = static_cast<std::int32_t>(mask.size());
    record.Mask = mask;
    record.Columns = columns;
    record.Rows = rows;
    record.Width = width;
    record.Height = height;
    // The patch size comes from the blocks really decoded, apart from Columns and Rows, so a test
    // can let the header claim more than the patch holds.
    record.PatchWidth = patchColumns * kSide;
    record.PatchHeight = patchRows * kSide;
    record.PatchPacked = packed;
    const std::size_t pixelBytes = packed ? 2 : 1;
    // Packed pixels take two bytes and luma one: a packed patch of 2 x 1 blocks is 16 * 8 * 2 =
    // 256 bytes.
    record.Patch = Numbered(static_cast<std::size_t>(record.PatchWidth) * record.PatchHeight * pixelBytes, 100);
    return record;
}

// Block (column, row) of a picture, row after row.
Bytes BlockOf(const Bytes& picture, int width, int column, int row, std::size_t pixelBytes)
{
    Bytes block;
    for (int y = 0; y < kSide; ++y) {
        // For block (2, 0), line y = 1, width 32 and two bytes a pixel this is ((0 + 1) * 32 + 16)
        // * 2 = 96. The block must lie wholly inside the picture, as the iterators are not checked
        // against its end.
        const std::size_t start = ((static_cast<std::size_t>(row) * kSide + y) * width + column * kSide) * pixelBytes;
        block.insert(block.end(), picture.begin() + start, picture.begin() + start + kSide * pixelBytes);
    }
    return block;
}

// Every block of the picture not in `changed` is as it was.
void ExpectOthersUntouched(const Bytes& before, const Bytes& after, int width, int height, std::size_t pixelBytes,
                           const std::vector<std::pair<int, int>>& changed)
{
    // The divisions count whole blocks, so a strip narrower than a block at the right or bottom
    // edge would not be compared. The callers pass multiples of the block side.
    for (int row = 0; row < height / kSide; ++row)
        for (int column = 0; column < width / kSide; ++column) {
            if (std::find(changed.begin(), changed.end(), std::make_pair(column, row)) != changed.end())
                continue;
            EXPECT_EQ(BlockOf(after, width, column, row, pixelBytes), BlockOf(before, width, column, row, pixelBytes))
                << "block " << column << "," << row;
        }
}

TEST(UpdateBlockTest, MaskFiveWithTwoColumnsCopiesPatchBlocksToBlocksZeroAndTwo)
{
    // Mask 0x05 sets bits 0 and 2. Set bits take patch blocks in turn, so picture block 2 gets
    // patch block 1 and not patch block 2.
    for (const bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "packed 4:2:2" : "luma");
        const std::size_t pixelBytes = packed ? 2 : 1;
        const int width = 32, height = 16;
        const UpdateBlock record = Record({0x05}, 2, 1, width, height, 2, 1, packed);
        const Bytes before = Numbered(width * height * pixelBytes, 0);
        Bytes picture = before;

        ASSERT_TRUE(ApplyUpdateBlock(picture, width, height, packed, record));

        // The patch is a picture of its own, two blocks wide, so its blocks are cut out with its
        // width of 16 pixels and not with the picture's 32.
        EXPECT_EQ(BlockOf(picture, width, 0, 0, pixelBytes), BlockOf(record.Patch, 2 * kSide, 0, 0, pixelBytes));
        EXPECT_EQ(BlockOf(picture, width, 2, 0, pixelBytes), BlockOf(record.Patch, 2 * kSide, 1, 0, pixelBytes));
        ExpectOthersUntouched(before, picture, width, height, pixelBytes, {{0, 0}, {2, 0}});
    }
}

TEST(UpdateBlockTest, MaskBitsNumberBlocksRowByRow)
{
    // Bit 5 of byte 0 and bit 1 of byte 1: blocks 5 and 9 of a picture four
    // blocks wide lie at (1, 1) and (1, 2).
    const int width = 32, height = 24;
    // With one column and two rows the second set bit takes the patch block below the first, (0,
    // 1), not one to its right.
    const UpdateBlock record = Record({0x20, 0x02}, 1, 2, width, height, 1, 2, false);
    const Bytes before = Numbered(width * height, 0);
    Bytes picture = before;
    ASSERT_TRUE(ApplyUpdateBlock(picture, width, height, false, record));
    EXPECT_EQ(BlockOf(picture, width, 1, 1, 1), BlockOf(record.Patch, kSide, 0, 0, 1));
    EXPECT_EQ(BlockOf(picture, width, 1, 2, 1), BlockOf(record.Patch, kSide, 0, 1, 1));
    ExpectOthersUntouched(before, picture, width, height, 1, {{1, 1}, {1, 2}});
}

TEST(UpdateBlockTest, BlocksOutsideThePatchOrThePictureAreSkipped)
{
    struct Case
    {
        const char* name;
        Bytes mask;
        int columns, rows;                        // as the header says
        int patchColumns, patchRows;              // as the patch decoded
        // Pairs are (column, row). Entry i of this list belongs to entry i of the next, so both
        // need the same length.
        std::vector<std::pair<int, int>> changed; // picture blocks that get a patch block
        std::vector<std::pair<int, int>> from;    // the patch block each takes
    };
    // The picture: 32 x 16, four blocks by two.
    const Case cases[] = {
        // Blocks beyond C x R: the header test once per mask byte would copy
        // all eight.
        {"more blocks than C x R", {0xFF}, 2, 1, 2, 1, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
        {"header claims more than the patch holds", {0x0F}, 4, 1, 2, 1, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
        {"rows claimed beyond the patch", {0x03}, 1, 2, 1, 1, {{0, 0}}, {{0, 0}}},
        // Blocks 8 and 9 lie below the picture; their patch places are used up.
        {"blocks below the picture", {0x01, 0x03, 0x00}, 3, 1, 3, 1, {{0, 0}}, {{0, 0}}},
        {"mask far beyond the picture", Bytes(64, 0x80), 64, 1, 64, 1, {{3, 1}}, {{0, 0}}},
    };
    // In the case with mask 0x0F the third and fourth set bits point at patch columns 2 and 3,
    // which the two decoded blocks do not reach. In the last case bit 7 of byte 0 is block 7, at
    // (3, 1); the following bytes name blocks 15, 23 and on, past the picture's eight.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 32, height = 16;
        const UpdateBlock record = Record(c.mask, c.columns, c.rows, width, height, c.patchColumns, c.patchRows, true);
        const Bytes before = Numbered(width * height * 2, 0);
        Bytes picture = before;
        // Skipping blocks is no failure: the call still returns true for the blocks that fit.
        ASSERT_TRUE(ApplyUpdateBlock(picture, width, height, true, record));
        // Checked before blocks are cut out, since BlockOf would read past the end of a picture
        // that had shrunk.
        ASSERT_EQ(picture.size(), before.size());
        for (std::size_t i = 0; i < c.changed.size(); ++i)
            EXPECT_EQ(BlockOf(picture, width, c.changed[i].first, c.changed[i].second, 2),
                      BlockOf(record.Patch, record.PatchWidth, c.from[i].first, c.from[i].second, 2));
        ExpectOthersUntouched(before, picture, width, height, 2, c.changed);
    }
}

TEST(UpdateBlockTest, RecordsThatCannotApplyLeaveThePictureAlone)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It changes a
        // record that would otherwise apply, so the refusal comes from that one change.
        void (*spoil)(UpdateBlock&);
        bool pictureIsPacked;
    };
    // The case with a packed patch on a luma picture spoils nothing in the record; the mismatch
    // comes from the picture's own flag. A width of 7 leaves no room for even one block of 8.
    const Case cases[] = {
        {"no mask",
         [](UpdateBlock& r) {
             r.MaskLength = 0;
             r.Mask.clear();
         },
         true},
        {"no patch", [](UpdateBlock& r) { r.Patch.clear(); }, true},
        {"patch of no width", [](UpdateBlock& r) { r.PatchWidth = 0; }, true},
        {"luma patch on a packed picture", [](UpdateBlock& r) { r.PatchPacked = false; }, true},
        {"packed patch on a luma picture", [](UpdateBlock&) {}, false},
        {"picture narrower than a block", [](UpdateBlock& r) { r.Width = 7; }, true},
        {"no columns", [](UpdateBlock& r) { r.Columns = 0; }, true},
        {"negative rows", [](UpdateBlock& r) { r.Rows = -1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateBlock record = Record({0x05}, 2, 1, 32, 16, 2, 1, true);
        c.spoil(record);
        // The buffer follows the picture's format, 1024 bytes packed or 512 luma, so a wrong
        // buffer size is not what gets the record refused.
        const Bytes before = Numbered(32 * 16 * (c.pictureIsPacked ? 2 : 1), 0);
        Bytes picture = before;
        EXPECT_FALSE(ApplyUpdateBlock(picture, 32, 16, c.pictureIsPacked, record));
        EXPECT_EQ(picture, before);
    }
}

TEST(UpdateBlockTest, ReadTakesOnlyABlockWhoseMaskLiesInside)
{
    const Bytes patch = {1, 2, 3};
    struct Case
    {
        const char* name;
        Bytes side;
        bool accepted;
    };
    Bytes wrongMagic = frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, patch);
    wrongMagic[1] = 0xC8;
    Bytes negativeMask = frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, patch);
    // Bytes 2 to 5 hold the mask length, lowest byte first. Setting the top bit of byte 5 turns 1
    // into 0x80000001, which is negative as a signed 32-bit number.
    negativeMask[5] = 0x80; // M < 0
    // Built without a patch, because patch bytes after the mask would otherwise fill the second
    // mask byte that the length claims.
    Bytes longMask = frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, {});
    longMask[2] = 2; // M = 2 with one mask byte left
    const Case cases[] = {
        {"whole block", frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, patch), true},
        {"mask up to the end, no patch", frame_test::MakeUpdateBlock({0x05}, 2, 1, 32, 16, {}), true},
        {"wrong magic", wrongMagic, false},
        {"header cut short", Bytes(wrongMagic.begin(), wrongMagic.begin() + 21), false},
        {"empty mask", frame_test::MakeUpdateBlock({}, 2, 1, 32, 16, patch), false},
        {"negative mask length", negativeMask, false},
        {"mask beyond the side data", longMask, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateBlock record;
        // Starts with a leftover byte, so the check below proves that Read clears an earlier
        // patch, even when it refuses the data.
        record.Patch = {9};
        EXPECT_EQ(record.Read(c.side.data(), c.side.size()), c.accepted);
        EXPECT_TRUE(record.Patch.empty()); // cleared first
        if (!c.accepted) {
            // A refused record ends with no mask, a state that ApplyUpdateBlock turns down, as the
            // case "no mask" shows.
            EXPECT_EQ(record.MaskLength, 0);
            continue;
        }
        EXPECT_EQ(record.Mask, Bytes({0x05}));
        EXPECT_EQ(record.Columns, 2);
        EXPECT_EQ(record.Rows, 1);
        EXPECT_EQ(record.Width, 32);
        EXPECT_EQ(record.Height, 16);
        // The pointer leads into the side data itself, behind the header and the one mask byte;
        // nothing is copied, so the side data must outlive its use. With no patch the length
        // checked next is 0.
        EXPECT_EQ(record.PatchJpeg, c.side.data() + UpdateBlock::kHeaderSize + 1);
        EXPECT_EQ(record.PatchJpegLength, c.side.size() - UpdateBlock::kHeaderSize - 1);
    }
}

// Random records against random pictures: under the address sanitizer any
// read or write outside either buffer fails the test.
TEST(UpdateBlockTest, SeededRandomRecordsStayInsideBothBuffers)
{
    // A fixed seed repeats the same rounds on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(20240517);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 20000; ++round) {
        const bool packed = pick(0, 1) == 1;
        const std::size_t pixelBytes = packed ? 2 : 1;
        // From 0 to 70 takes in empty pictures, pictures smaller than a block and sizes that are
        // no multiple of 8.
        const int width = pick(0, 70);
        const int height = pick(0, 70);
        Bytes mask(static_cast<std::size_t>(pick(0, 12)));
        // About a quarter of the bytes are forced to zero, so that mask bytes without a block to
        // copy turn up often.
        for (auto& byte : mask)
            byte = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 0 : pick(0, 255));
        UpdateBlock record;
        // In about one round of four the length is drawn apart from the mask: it may be negative,
        // or as high as 20 where the mask has at most 12 bytes.
        record.MaskLength = pick(0, 3) == 0 ? pick(-2, 20) : static_cast<std::int32_t>(mask.size());
        record.Mask = mask;
        record.Columns = pick(-2, 9);
        record.Rows = pick(-2, 9);
        // Mostly the picture's real size, so that many records get past the size checks and reach
        // the copying.
        record.Width = pick(0, 3) == 0 ? pick(-8, 90) : width;
        record.Height = pick(0, 3) == 0 ? pick(-8, 90) : height;
        record.PatchWidth = pick(-1, 80);
        record.PatchHeight = pick(-1, 40);
        record.PatchPacked = pick(0, 3) == 0 ? !packed : packed;
        // A patch buffer as large as its size says, or shorter.
        const std::size_t patchSize = static_cast<std::size_t>(std::max(record.PatchWidth, 0))
                                      * static_cast<std::size_t>(std::max(record.PatchHeight, 0)) * pixelBytes;
        record.Patch.assign(pick(0, 4) == 0 ? patchSize / 2 : patchSize, 0x5A);
        const std::size_t pictureSize = static_cast<std::size_t>(width) * height * pixelBytes;
        Bytes picture(pick(0, 4) == 0 ? pictureSize / 2 : pictureSize, 0x11);
        const std::size_t sizeBefore = picture.size();
        // The result is ignored because both outcomes are allowed for a random record; what counts
        // is that no access leaves the buffers and the picture keeps its size.
        ApplyUpdateBlock(picture, width, height, packed, record);
        ASSERT_EQ(picture.size(), sizeBefore);
    }
}

} // namespace
