/*
 * Checks that ScanJpegSof0 finds the picture size and component count in a JPEG's header, and that
 * it refuses input it cannot use. The JPEGs are encoded in memory from generated tiles, and
 * results come back through reference parameters plus one optional pointer.
 */
#include "video/detail/jpeg_sof0_scanner.h"

#include "video/tests/jpeg_test_pictures.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

using jpeg_test::Bytes;

TEST(ScanJpegSof0Test, FindsBaselineDimensions)
{
    // Neither side is a multiple of 16, the 4:2:0 block size, so a size padded to whole blocks (48
    // x 32) would fail here.
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(37, 21), 37, 21, TJSAMP_420);
    int width = 0, height = 0, components = 0;
    ASSERT_TRUE(ScanJpegSof0(jpeg.data(), jpeg.size(), width, height, &components));
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 21);
    EXPECT_EQ(components, 3);
    EXPECT_TRUE(ScanJpegSof0(jpeg.data(), jpeg.size(), width, height, nullptr));
}

TEST(ScanJpegSof0Test, EveryTruncationIsBounded)
{
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(16, 16), 16, 16, TJSAMP_420);
    int width = 0, height = 0;
    ASSERT_TRUE(ScanJpegSof0(jpeg.data(), jpeg.size(), width, height, nullptr));
    // Results are ignored because a prefix may or may not already hold the whole SOF0 segment;
    // only the reads matter.
    for (std::size_t length = 0; length < 400 && length < jpeg.size(); ++length) {
        // A copy of exactly that length lets ASan catch any read past it.
        const Bytes part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
        ScanJpegSof0(part.empty() ? nullptr : part.data(), part.size(), width, height, nullptr);
    }
}

TEST(ScanJpegSof0Test, RefusedInputs)
{
    const Bytes jpeg = jpeg_test::MakeJpeg(jpeg_test::TiledBgr(16, 16), 16, 16, TJSAMP_420);
    int width = 0, height = 0;
    const Bytes notJpeg = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(ScanJpegSof0(notJpeg.data(), notJpeg.size(), width, height, nullptr));
    EXPECT_FALSE(ScanJpegSof0(nullptr, 10, width, height, nullptr));

    // A comment segment pushes SOF0 beyond the scanned 2000 bytes.
    Bytes late = {0xFF, 0xD8, 0xFF, 0xFE, 0x08, 0x34}; // 2100 bytes of comment
    // The segment length 0x0834 = 2100 counts its own two bytes but not the marker, so the comment
    // ends at 2 + 2 + 2100 = 2104. The JPEG is then appended without its own SOI.
    late.resize(2 + 2100 + 2, 'x');
    late.insert(late.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_FALSE(ScanJpegSof0(late.data(), late.size(), width, height, nullptr));

    tjhandle handle = tjInitCompress();
    const Bytes bgr = jpeg_test::TiledBgr(16, 16);
    unsigned char* progressive = nullptr;
    unsigned long size = 0;
    // Progressive pictures carry SOF2 instead of SOF0. The null pointer makes TurboJPEG allocate
    // the output, hence tjFree.
    tjCompress2(handle, bgr.data(), 16, 0, 16, TJPF_BGR, &progressive, &size, TJSAMP_420, 80, TJFLAG_PROGRESSIVE);
    EXPECT_FALSE(ScanJpegSof0(progressive, size, width, height, nullptr));
    tjFree(progressive);
    tjDestroy(handle);
}

} // namespace
} // namespace processing
