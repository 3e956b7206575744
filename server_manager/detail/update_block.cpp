/*
 * Turns the side data of a JPEG frame into a reusable record and copies the changed blocks onto a
 * full picture. Read fills the header fields, the mask and a pointer to the patch JPEG, but leaves
 * the decoded patch empty. The caller has to fill Patch, its size and PatchPacked between Read and
 * ApplyUpdateBlock, or nothing is copied. ApplyUpdateBlock walks the mask and lets BlockStart
 * check both ends of each copy.
 */
#include "server_manager/detail/update_block.h"

#include "server_client/wire_bytes.h"

#include <cstring>

namespace {

// The int32 fields follow the two magic bytes without padding; the last starts at 18 and ends at
// 22, which is kHeaderSize.
constexpr std::size_t kMaskLengthOffset = 2;
constexpr std::size_t kColumnsOffset = 6;
constexpr std::size_t kRowsOffset = 10;
constexpr std::size_t kWidthOffset = 14;
constexpr std::size_t kHeightOffset = 18;
constexpr int kBitsPerByte = 8;
constexpr std::size_t kPackedBytes = 2;

// The byte at which 8 x 8 block (column, row) starts in a picture of the
// given size, or false when the block does not lie wholly inside it.
bool BlockStart(std::int64_t column, std::int64_t row, std::int32_t width, std::int32_t height, std::size_t pixelBytes,
                std::size_t size, std::size_t& start)
{
    const std::int64_t side = UpdateBlock::kBlockSide;
    // The arithmetic is 64-bit, and a negative width or height is refused here, before the casts
    // to size_t. In a picture 20 pixels wide, column 1 ends at 16 and fits; column 2 would end at
    // 24 and does not.
    if (column < 0 || row < 0 || (column + 1) * side > width || (row + 1) * side > height)
        return false;
    const auto rowBytes = static_cast<std::size_t>(width) * pixelBytes;
    start = (static_cast<std::size_t>(column * side) * pixelBytes) + static_cast<std::size_t>(row * side) * rowBytes;
    // The end of the block's last row, not of eight whole rows. Packed and 32 wide, block (1, 0)
    // starts at byte 16 and ends at 16 + 7 * 64 + 16 = 480. This catches a buffer shorter than its
    // stated size.
    const std::size_t end = start + (static_cast<std::size_t>(side) - 1) * rowBytes + side * pixelBytes;
    return end <= size;
}

} // namespace

void UpdateBlock::Clear()
{
    // A zero MaskLength alone makes ApplyUpdateBlock refuse the record.
    MaskLength = Columns = Rows = Width = Height = 0;
    Mask.clear();
    PatchJpeg = nullptr;
    PatchJpegLength = 0;
    Patch.clear();
    PatchWidth = PatchHeight = 0;
    PatchPacked = false;
}

bool UpdateBlock::Read(const std::uint8_t* side, std::size_t length)
{
    Clear();
    if (!side || length < kHeaderSize || side[0] != kMagic[0] || side[1] != kMagic[1])
        return false;
    const auto maskLength = wire_bytes::Load<std::int32_t>(side, length, kMaskLengthOffset);
    // The sign is tested before the cast, and length is at least kHeaderSize here, so the
    // subtraction cannot wrap. With 30 bytes a mask of 8 passes and leaves an empty patch JPEG; 9
    // is refused.
    if (maskLength <= 0 || static_cast<std::size_t>(maskLength) > length - kHeaderSize)
        return false;
    MaskLength = maskLength;
    // These four are stored as sent and may be zero or negative; ApplyUpdateBlock tests the ones
    // it uses.
    Columns = wire_bytes::Load<std::int32_t>(side, length, kColumnsOffset);
    Rows = wire_bytes::Load<std::int32_t>(side, length, kRowsOffset);
    Width = wire_bytes::Load<std::int32_t>(side, length, kWidthOffset);
    Height = wire_bytes::Load<std::int32_t>(side, length, kHeightOffset);
    Mask.assign(side + kHeaderSize, side + kHeaderSize + maskLength);
    PatchJpeg = side + kHeaderSize + maskLength;
    PatchJpegLength = length - kHeaderSize - static_cast<std::size_t>(maskLength);
    return true;
}

bool ApplyUpdateBlock(std::vector<std::uint8_t>& picture, std::int32_t width, std::int32_t height, bool packed,
                      const UpdateBlock& record)
{
    // The mask numbers its blocks by record.Width, while strides and limits follow the width
    // argument, so the two must agree for blocks to land in their places.
    const std::int32_t blocksPerRow = record.Width / UpdateBlock::kBlockSide;
    if (record.MaskLength <= 0 || record.PatchWidth <= 0 || record.PatchHeight <= 0 || record.Patch.empty()
        || record.PatchPacked != packed || blocksPerRow <= 0 || record.Columns <= 0 || record.Rows <= 0)
        return false;
    const std::size_t pixelBytes = packed ? kPackedBytes : 1;
    const std::size_t blockRowBytes = UpdateBlock::kBlockSide * pixelBytes;
    const std::size_t pictureRow = static_cast<std::size_t>(width) * pixelBytes;
    const std::size_t patchRow = static_cast<std::size_t>(record.PatchWidth) * pixelBytes;
    const std::int64_t patchBlocks = static_cast<std::int64_t>(record.Columns) * record.Rows;

    std::int64_t copied = 0;
    for (std::size_t j = 0; j < record.Mask.size(); ++j) {
        const std::uint8_t bits = record.Mask[j];
        for (int b = 0; b < kBitsPerByte; ++b) {
            // The lowest bit comes first: a first byte of 0x05 selects blocks 0 and 2.
            if ((bits & (1u << b)) == 0)
                continue;
            // The patch holds C x R blocks; every later block lies beyond it too.
            if (copied >= patchBlocks)
                return true;
            const std::int64_t n = static_cast<std::int64_t>(j) * kBitsPerByte + b;
            std::size_t from = 0;
            std::size_t to = 0;
            const bool inPatch = BlockStart(copied % record.Columns, copied / record.Columns, record.PatchWidth,
                                            record.PatchHeight, pixelBytes, record.Patch.size(), from);
            const bool inPicture
                = BlockStart(n % blocksPerRow, n / blocksPerRow, width, height, pixelBytes, picture.size(), to);
            // Counted before the skip, so a block that does not fit still uses up its place in the
            // patch and later blocks stay aligned with their mask bits.
            ++copied;
            if (!inPatch || !inPicture)
                continue;
            for (int row = 0; row < UpdateBlock::kBlockSide; ++row)
                std::memcpy(picture.data() + to + row * pictureRow, record.Patch.data() + from + row * patchRow,
                            blockRowBytes);
        }
    }
    return true;
}
