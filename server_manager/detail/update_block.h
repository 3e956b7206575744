#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The update block a camera may send as a JPEG frame's side data: a mask of
// the changed 8 x 8 blocks of the full picture and a small JPEG (the patch)
// holding those blocks, C to a row, in mask order. Little-endian layout:
// F3 C9, M, C, R, W, H (int32 each), M mask bytes, then the patch JPEG.
//
// The manager keeps one record and reuses it for every decode.
struct UpdateBlock
{
    static constexpr std::uint8_t kMagic[2] = {0xF3, 0xC9};
    static constexpr std::size_t kHeaderSize = 22;
    static constexpr int kBlockSide = 8;

    std::int32_t MaskLength = 0; // M
    std::int32_t Columns = 0;    // C, blocks per row of the patch
    std::int32_t Rows = 0;       // R, block rows of the patch
    std::int32_t Width = 0;      // W, of the full picture
    std::int32_t Height = 0;     // H, of the full picture
    std::vector<std::uint8_t> Mask;
    // The patch JPEG inside the side data read last; valid while that lives.
    const std::uint8_t* PatchJpeg = nullptr;
    std::size_t PatchJpegLength = 0;
    // The decoded patch: packed 4:2:2 or luma rows, as the full picture.
    std::vector<std::uint8_t> Patch;
    std::int32_t PatchWidth = 0;
    std::int32_t PatchHeight = 0;
    bool PatchPacked = false;

    void Clear();
    // Reads the header and the mask. False, with the record cleared, unless the
    // side data starts with the magic, 0 < M and the mask lies inside it.
    bool Read(const std::uint8_t* side, std::size_t length);
};

// Copies the patch's blocks over the picture (width x height pixels, 2 bytes a
// pixel when packed, else 1, rows back to back). A block whose place in the
// patch or in the picture lies outside it is skipped; blocks beyond the
// patch's C x R end the copy. False when there is nothing to apply: no mask,
// no patch, a patch of the other packing, or a picture too narrow for a block.
bool ApplyUpdateBlock(std::vector<std::uint8_t>& picture, std::int32_t width, std::int32_t height, bool packed,
                      const UpdateBlock& record);
