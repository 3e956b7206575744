/*
 * Checks the pixel converters against lookup tables, worked examples and each other. Small cases
 * pin down the scalar arithmetic and byte order. The scalar YUYV converter then serves as the
 * reference for the SSE2 and AVX2 row forms, which have to agree with it for every combination of
 * Y, Cb and Cr. Odd widths and single-pixel rows cover the places where a chroma pair is
 * incomplete.
 */
#include "video/detail/yuv_tables.h"
#include "video/detail/yuyv_to_bgr_vector.h"
#include "video/pixel_converters.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace processing {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Prefilled into output buffers so that a byte the converter skipped can be noticed.
constexpr std::uint8_t kSentinel = 0xA5;

TEST(YuvTablesTest, EndsAreTruncatedTowardZero)
{
    // 1.772 * -128 = -226.8 becomes -226, where rounding down would give -227. Vector code has to
    // truncate the same way to match the tables.
    EXPECT_EQ(kYuvTables.CbToBlue[0], -226);
    EXPECT_EQ(kYuvTables.CbToBlue[255], 225);
    EXPECT_EQ(kYuvTables.CrToRed[0], -179);
    EXPECT_EQ(kYuvTables.CrToRed[255], 178);
    EXPECT_EQ(kYuvTables.CbToGreen[128], 0);
    EXPECT_EQ(kYuvTables.CrToGreen[127], 0); // -0.71 truncates to 0
}

struct YuyvCase
{
    const char* name;
    Bytes pair; // Y0 Cb Y1 Cr
    Bytes bgr;  // both pixels
};

TEST(ConvertYuyvToBgr24Test, PairsGiveTableValues)
{
    // Each channel is luma plus table offsets, clamped to 0..255. Saturated blue gives 29 + 225 =
    // 254, and saturated red 76 + 178 = 254. In the clamping case red would be 255 + 178 = 433 and
    // is held at 255.
    const YuyvCase cases[] = {
        {"grey 128", {128, 128, 128, 128}, {128, 128, 128, 128, 128, 128}},
        {"red clamps at 255", {255, 128, 255, 255}, {255, 165, 255, 255, 165, 255}},
        {"saturated blue", {29, 255, 29, 107}, {254, 0, 0, 254, 0, 0}},
        {"saturated red", {76, 85, 76, 255}, {0, 0, 254, 0, 0, 254}},
        {"black stays black", {0, 128, 0, 128}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(6, kSentinel);
        ConvertYuyvToBgr24(c.pair.data(), out.data(), 2, 1);
        EXPECT_EQ(out, c.bgr);
    }
}

TEST(ConvertYuyvToBgr24Test, EveryPixelOfOddWidthsIsWritten)
{
    // None of these widths is a multiple of 4, so each leaves a remainder after any wider vector
    // step. Three rows also show whether a row's end spills into the next.
    for (int width : {1, 3, 5, 6, 7, 17, 33, 47, 50}) {
        SCOPED_TRACE(width);
        const int height = 3;
        // Bytes of 200 convert to 255 in blue and red and to about 125 in green, so no correct
        // output byte equals the sentinel.
        Bytes source(static_cast<std::size_t>(width) * height * 2, 200);
        Bytes vector(static_cast<std::size_t>(width) * height * 3, kSentinel);
        Bytes scalar(vector.size(), kSentinel);
        ConvertYuyvToBgr24(source.data(), vector.data(), width, height);
        ConvertYuyvToBgr24Scalar(source.data(), scalar.data(), width, height);
        EXPECT_EQ(vector, scalar);
        for (std::size_t i = 0; i < vector.size(); ++i)
            ASSERT_NE(vector[i], kSentinel) << "byte " << i;
    }
}

TEST(ConvertYuyvToBgr24Test, OddLastPixelBorrowsThePreviousCr)
{
    // Six bytes hold Y Cb Y Cr Y Cb, so the third pixel has a Cb of its own but no Cr. It takes
    // 255 from the pair before: 100 + 178 = 278, clamped to 255. Its own Cb of 128 is neutral and
    // leaves blue at 100.
    const Bytes source = {100, 128, 100, 255, 100, 128}; // 3 pixels
    Bytes out(9, kSentinel);
    ConvertYuyvToBgr24(source.data(), out.data(), 3, 1);
    const int red = 100 + kYuvTables.CrToRed[255];
    EXPECT_EQ(out[8], red > 255 ? 255 : red);
    EXPECT_EQ(out[6], 100);
}

// Every Y, Cb and Cr: one row per (Cb, Cr), 128 pairs Y0 = 2k, Y1 = 2k + 1.
struct EveryValue
{
    static constexpr int kWidth = 256;
    // The row number encodes the chroma: the high byte is Cb and the low byte Cr, so row 0x1234
    // has Cb 0x12 and Cr 0x34. The buffers together take about 96 MiB.
    static constexpr int kRows = 256 * 256;

    Bytes packed = Bytes(static_cast<std::size_t>(kWidth) * kRows * 2);
    // One row is enough, since luma runs through 0..255 in the same way on every row.
    Bytes luma = Bytes(kWidth);
    Bytes cb = Bytes(static_cast<std::size_t>(kWidth / 2) * kRows);
    Bytes cr = Bytes(static_cast<std::size_t>(kWidth / 2) * kRows);
    Bytes table = Bytes(static_cast<std::size_t>(kWidth) * kRows * 3);

    EveryValue()
    {
        for (int x = 0; x < kWidth; ++x)
            luma[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x);
        for (int row = 0; row < kRows; ++row) {
            std::uint8_t* p = packed.data() + static_cast<std::size_t>(row) * kWidth * 2;
            for (int pair = 0; pair < kWidth / 2; ++pair) {
                const std::size_t at = static_cast<std::size_t>(row) * (kWidth / 2) + pair;
                cb[at] = static_cast<std::uint8_t>(row >> 8);
                cr[at] = static_cast<std::uint8_t>(row & 0xFF);
                p[4 * pair] = static_cast<std::uint8_t>(2 * pair);
                p[4 * pair + 1] = cb[at];
                p[4 * pair + 2] = static_cast<std::uint8_t>(2 * pair + 1);
                p[4 * pair + 3] = cr[at];
            }
        }
        // The expected picture comes from the scalar converter, so an error there would show only
        // in the small cases above.
        ConvertYuyvToBgr24Scalar(packed.data(), table.data(), kWidth, kRows);
    }
};

// Each vector form must match the tables for every Y, Cb and Cr.
TEST(ConvertYuyvToBgr24Test, VectorFormsMatchTablesForEveryValue)
{
    const EveryValue values;
    const int width = EveryValue::kWidth;
    struct Form
    {
        const char* name;
        // Returns how many pixels the row form converted. A width of 256 divides evenly into
        // vector steps, so here it has to be the full width, with no remainder for the caller.
        int (*row)(const std::uint8_t*, std::uint8_t*, int);
        bool available;
    };
    const Form forms[] = {
        {"SSE2", detail::ConvertYuyvRowToBgr24Sse2, true},
        {"AVX2", detail::ConvertYuyvRowToBgr24Avx2, detail::CpuHasAvx2()},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // AVX2 code on a processor without it would end in an illegal instruction, so that form is
        // skipped there and goes unchecked.
        if (!form.available)
            continue;
        Bytes vector(values.table.size(), kSentinel);
        for (int row = 0; row < EveryValue::kRows; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * width;
            ASSERT_EQ(form.row(values.packed.data() + at * 2, vector.data() + at * 3, width), width);
        }
        ASSERT_TRUE(vector == values.table);
    }
    Bytes dispatched(values.table.size());
    // The public converter chooses a form itself; whichever it takes, the picture must be the
    // same.
    ConvertYuyvToBgr24(values.packed.data(), dispatched.data(), width, EveryValue::kRows);
    ASSERT_TRUE(dispatched == values.table);
}

// The planar forms read what the packed row holds straight from the planes.
TEST(ConvertPlanarRowToBgr24Test, VectorFormsMatchTablesForEveryValue)
{
    const EveryValue values;
    const int width = EveryValue::kWidth;
    struct Form
    {
        const char* name;
        int (*row)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int);
        bool available;
    };
    const Form forms[] = {
        {"SSE2", detail::ConvertPlanarRowToBgr24Sse2, true},
        {"AVX2", detail::ConvertPlanarRowToBgr24Avx2, detail::CpuHasAvx2()},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        if (!form.available)
            continue;
        Bytes vector(values.table.size(), kSentinel);
        for (int row = 0; row < EveryValue::kRows; ++row) {
            // Counts chroma samples, one for every two pixels. The output offset is therefore six
            // bytes per pair, while luma restarts at the same row each time.
            const std::size_t pairs = static_cast<std::size_t>(row) * (width / 2);
            ASSERT_EQ(form.row(values.luma.data(), values.cb.data() + pairs, values.cr.data() + pairs,
                               vector.data() + pairs * 6, width),
                      width);
        }
        ASSERT_TRUE(vector == values.table);
    }
}

TEST(ConvertYuyvToBgr24Test, SiblingsWriteTheSameValuesInTheirOrder)
{
    // The two lumas differ, so swapped pixels would show as well as swapped channels.
    const Bytes pair = {29, 255, 76, 107};
    Bytes bgr(6), rgb(6), rgba(8);
    ConvertYuyvToBgr24(pair.data(), bgr.data(), 2, 1);
    ConvertYuyvToRgb24(pair.data(), rgb.data(), 2, 1);
    ConvertYuyvToRgba32(pair.data(), rgba.data(), 2, 1);
    for (int px = 0; px < 2; ++px) {
        EXPECT_EQ(rgb[3 * px], bgr[3 * px + 2]);
        EXPECT_EQ(rgb[3 * px + 2], bgr[3 * px]);
        EXPECT_EQ(rgba[4 * px], bgr[3 * px + 2]);
        EXPECT_EQ(rgba[4 * px + 1], bgr[3 * px + 1]);
        EXPECT_EQ(rgba[4 * px + 3], 255);
    }
}

TEST(GreyConvertersTest, ByteLayouts)
{
    const Bytes grey = {10, 20};
    Bytes bgr(6), bgra(8), yuyv(4), back(2);
    ConvertGreyToBgr24(grey.data(), bgr.data(), 2, 1);
    ConvertGreyToBgra32(grey.data(), bgra.data(), 2, 1);
    ConvertGreyToYuyv(grey.data(), yuyv.data(), 2, 1);
    ConvertYuyvToGrey(yuyv.data(), back.data(), 2, 1);
    EXPECT_EQ(bgr, (Bytes {10, 10, 10, 20, 20, 20}));
    EXPECT_EQ(bgra, (Bytes {10, 10, 10, 255, 20, 20, 20, 255}));
    // Grey is stored with neutral chroma of 128 and unchanged luma, which is why converting back
    // restores it exactly.
    EXPECT_EQ(yuyv, (Bytes {10, 128, 20, 128}));
    EXPECT_EQ(back, grey);
}

TEST(BgrConvertersTest, GreyAndBgraAndYuyv)
{
    const Bytes bgr = {0, 0, 0, 255, 255, 255, 255, 0, 0}; // black, white, blue
    Bytes grey(3), bgra(12), yuyv(6);
    ConvertBgrToGrey(bgr.data(), grey.data(), 3, 1);
    ConvertBgrToBgra32(bgr.data(), bgra.data(), 3, 1);
    ConvertBgrToYuyv(bgr.data(), yuyv.data(), 3, 1);
    EXPECT_EQ(grey, (Bytes {0, 255, 28})); // 0.11 x 255 + 0.5
    EXPECT_EQ(bgra, (Bytes {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255}));
    // This direction scales luma to 16..235, while ConvertYuyvToBgr24 takes luma as it stands.
    // Black therefore becomes 16 and would read back as 16, 16, 16, not 0: the two are not
    // inverses.
    EXPECT_EQ(yuyv[0], 16);  // black luma
    EXPECT_EQ(yuyv[1], 128); // black Cb at an even pixel
    EXPECT_EQ(yuyv[2], 235); // white luma
    EXPECT_EQ(yuyv[3], 128); // white Cr at an odd pixel
    // Chroma alternates by pixel within a row, Cb at even and Cr at odd positions, so the third
    // pixel stores Cb although no fourth pixel follows with a Cr.
    EXPECT_EQ(yuyv[5], 240); // blue's Cb at an even pixel
}

TEST(BgrConvertersTest, ChromaPhaseRestartsOnEachRow)
{
    // With a width of 1, a phase counted across the whole picture would give the second row Cr in
    // place of Cb, and the two chroma bytes would differ.
    const Bytes bgr = {255, 0, 0, 255, 0, 0}; // one blue pixel per row
    Bytes yuyv(4);
    ConvertBgrToYuyv(bgr.data(), yuyv.data(), 1, 2);
    EXPECT_EQ(yuyv[1], yuyv[3]); // both rows start with Cb
}

} // namespace
} // namespace processing
