/*
 * Decodes a JPEG in memory to packed 4:2:2, grey or B,G,R rows. A header read stores width, height
 * and subsampling, and the decodes take their buffer checks, plane sizes and row lengths from
 * these. Colour pictures mostly go as padded planes into workBuffer_; LocatePlanes then points
 * layout_ into it, and the rows are interleaved, averaged, resampled or converted from there.
 * DecodeToBgrDirect skips the planes and lets TurboJPEG write the pixels. A TurboJPEG failure
 * replaces the handle, so one bad picture does not block the next.
 */
#include "video/jpeg_decoder.h"

#include "video/detail/planar_row_to_bgr.h"
#include "video/detail/yuv_interleavers.h"
#include "video/jpeg_codes.h"
#include "video/pixel_converters.h"

#include <algorithm>
#include <cstring>
#include <turbojpeg.h>

namespace processing {
namespace {

// Goes into the TurboJPEG calls as well as into Padded; if the two differed, the plane addresses
// worked out here would drift away from the rows TurboJPEG wrote.
constexpr int kRowPad = 4;
constexpr int kPlanes = 3;
constexpr std::size_t kYuyvBytes = 2;
constexpr std::size_t kThreeBytes = 3;
constexpr int kPairPixels = 2;
// TurboJPEG's plane order.
constexpr int kTurboY = 0;
constexpr int kTurboCb = 1;
constexpr int kTurboCr = 2;
// The order handed to the interleavers, which write luma, third, luma, second.
constexpr int kLumaPlane = 0;
constexpr int kCrPlane = 1;
constexpr int kCbPlane = 2;

// Rounds a row length up to a multiple of kRowPad: 5 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8.
std::size_t Padded(int value)
{
    return (static_cast<std::size_t>(value) + kRowPad - 1) / kRowPad * kRowPad;
}

// The pixel limit is separate from the side limit: 16384 x 16384 passes both side tests but its
// 268435456 pixels exceed the 67108864 allowed. The limits also keep later int products, such as
// three bytes times the width, far from overflow.
bool SaneSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kJpegMaxSide && height <= kJpegMaxSide
           && static_cast<std::int64_t>(width) * height <= kJpegMaxPixels;
}

} // namespace

// If the init fails handle_ is null, and the header read and the decodes then answer with an error
// code.
JpegDecoder::JpegDecoder() : handle_(tjInitDecompress())
{
}

JpegDecoder::~JpegDecoder()
{
    if (handle_)
        tjDestroy(handle_);
}

std::int32_t JpegDecoder::ReadHeaderWithSubsampling(const std::uint8_t* jpeg, std::size_t size, std::int32_t& width,
                                                    std::int32_t& height, std::int32_t& subsampling)
{
    if (!handle_ || !jpeg || size == 0)
        return kJpegHeaderRejected;
    int w = 0, h = 0, sampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle_, jpeg, size, &w, &h, &sampling, &colourSpace) != 0) {
        RenewHandle();
        return kJpegHeaderRejected;
    }
    // Tested before anything is stored, so a refused header leaves the caller's values and the
    // last accepted size as they were. The subsampling must be a real TJSAMP value because the
    // plane sizes are derived from it.
    if (!SaneSize(w, h) || sampling < TJSAMP_444 || sampling >= TJ_NUMSAMP)
        return kJpegHeaderRejected;
    width_ = width = w;
    height_ = height = h;
    subsampling_ = subsampling = sampling;
    return kJpegOk;
}

// packed is written only on success; after a refusal the caller's value stands.
std::int32_t JpegDecoder::ReadHeader(const std::uint8_t* jpeg, std::size_t size, std::int32_t& width,
                                     std::int32_t& height, bool& packed)
{
    std::int32_t subsampling = 0;
    const std::int32_t result = ReadHeaderWithSubsampling(jpeg, size, width, height, subsampling);
    if (result == kJpegOk)
        packed = subsampling != TJSAMP_GRAY;
    return result;
}

std::size_t JpegDecoder::YuyvOutputSize() const
{
    const std::size_t width = static_cast<std::size_t>(width_);
    if (subsampling_ == TJSAMP_GRAY)
        return width * static_cast<std::size_t>(height_);
    // InterleavePlanes asks for an even number of 4:2:0 rows, so the buffer must have room for
    // them: height 5 gives (5 + 1) / 2 * 2 = 6 rows, and width 8 then needs 2 x 8 x 6 = 96 bytes.
    const int rows = subsampling_ == TJSAMP_420 ? (height_ + 1) / 2 * 2 : height_;
    return kYuyvBytes * width * static_cast<std::size_t>(rows);
}

// Call this straight after the TurboJPEG call it judges: the error code belongs to the last call
// on the handle, and RenewHandle discards it.
bool JpegDecoder::Succeeded(int turboResult)
{
    // TurboJPEG 2.x answers -1 for a mere warning although the picture decoded.
    if (turboResult == 0 || tjGetErrorCode(handle_) == TJERR_WARNING)
        return true;
    RenewHandle();
    return false;
}

// After a failed header read TurboJPEG 2.1 leaves the decompressor in a state
// that refuses every later picture; a new one keeps the record usable.
void JpegDecoder::RenewHandle()
{
    // Reached only after a TurboJPEG call on handle_, so there is a handle to destroy. If the new
    // init fails, handle_ is null and the decodes answer kJpegCodecFailed.
    tjDestroy(handle_);
    handle_ = tjInitDecompress();
}

// Chooses the route by the stored subsampling, after checking capacity for the largest output that
// route writes. Before any header was accepted width_ is 0, which answers kJpegCodecFailed.
std::int32_t JpegDecoder::DecodeToYuyv(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out,
                                       std::size_t capacity)
{
    if (!handle_ || !jpeg || width_ <= 0)
        return kJpegCodecFailed;
    if (!out || capacity < YuyvOutputSize())
        return kJpegBufferTooSmall;
    if (subsampling_ == TJSAMP_GRAY)
        return DecodeGrey(jpeg, size, out);
    const std::int32_t decoded = DecodeToWorkPlanes(jpeg, size);
    if (decoded != kJpegOk)
        return decoded;
    LocatePlanes();
    switch (subsampling_) {
    case TJSAMP_420:
    case TJSAMP_422:
        return InterleavePlanes(out);
    case TJSAMP_444:
        // Takes Cb before Cr, the reverse of the plane array given to the interleavers, and gets
        // no row steps.
        AverageYuv444ToYuyv(layout_.Planes[kLumaPlane], layout_.Planes[kCbPlane], layout_.Planes[kCrPlane], out, width_,
                            height_);
        return kJpegOk;
    default:
        // 4:4:0 and 4:1:1 take their chroma sample by sample.
        ResampleToYuyv(out);
        return kJpegOk;
    }
}

std::int32_t JpegDecoder::DecodePlanes(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* destination)
{
    // The stored size bounds the output, so a different picture cannot overrun it.
    const int result = tjDecompressToYUV2(handle_, jpeg, size, destination, width_, kRowPad, height_, 0);
    return Succeeded(result) ? kJpegOk : kJpegCodecFailed;
}

// A width such as 8 needs no padding, so the plane is decoded straight into out. Width 6 is
// decoded as 8-byte rows in workBuffer_, and the first 6 bytes of each are copied.
std::int32_t JpegDecoder::DecodeGrey(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out)
{
    if (width_ % kRowPad == 0)
        return DecodePlanes(jpeg, size, out);
    // Readers take Width-byte rows: decode padded, then close the rows up.
    const std::size_t paddedRow = Padded(width_);
    // The buffer grows but does not shrink, so smaller pictures reuse it.
    workBuffer_.resize(std::max(workBuffer_.size(), paddedRow * static_cast<std::size_t>(height_)));
    const std::int32_t decoded = DecodePlanes(jpeg, size, workBuffer_.data());
    if (decoded != kJpegOk)
        return decoded;
    for (std::int32_t y = 0; y < height_; ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * width_, workBuffer_.data() + y * paddedRow, width_);
    return kJpegOk;
}

std::int32_t JpegDecoder::DecodeToWorkPlanes(const std::uint8_t* jpeg, std::size_t size)
{
    // The 4:4:4 pairs are averaged in memory order, which needs unpadded rows.
    if (subsampling_ == TJSAMP_444 && width_ % kRowPad != 0)
        return kJpegCodecFailed;
    // Counts the padded rows of all planes. A 6 x 4 picture in 4:2:0 has 8 x 4 = 32 luma bytes and
    // two chroma planes of 3 samples padded to 4, times 2 rows, 8 bytes each: 48 in all.
    const unsigned long planarSize = tjBufSizeYUV2(width_, kRowPad, height_, subsampling_);
    if (workBuffer_.size() < planarSize)
        workBuffer_.resize(planarSize);
    return DecodePlanes(jpeg, size, workBuffer_.data());
}

// Walks workBuffer_ plane by plane in TurboJPEG's order, then stores the pointers in the
// interleavers' order. For 6 x 4 in 4:2:0 the planes start at 0, 32 and 40 with steps 8, 4 and 4.
// It needs a finished DecodeToWorkPlanes of a colour picture, and the pointers go stale when
// workBuffer_ is resized.
void JpegDecoder::LocatePlanes()
{
    layout_.Width = width_;
    layout_.Height = height_;
    const std::uint8_t* start = workBuffer_.data();
    const std::uint8_t* turboOrder[kPlanes] = {}; // Y, Cb, Cr
    std::int32_t turboSteps[kPlanes] = {};
    for (int plane = 0; plane < kPlanes; ++plane) {
        turboOrder[plane] = start;
        turboSteps[plane] = static_cast<std::int32_t>(Padded(tjPlaneWidth(plane, width_, subsampling_)));
        start += static_cast<std::size_t>(turboSteps[plane]) * tjPlaneHeight(plane, height_, subsampling_);
    }
    // Handed to the interleavers as (Y, Cr, Cb), which gives Y0 Cb Y1 Cr.
    const int fromTurbo[kPlanes] = {kTurboY, kTurboCr, kTurboCb};
    for (int i = 0; i < kPlanes; ++i) {
        layout_.Planes[i] = turboOrder[fromTurbo[i]];
        layout_.Steps[i] = turboSteps[fromTurbo[i]];
    }
}

// An odd 4:2:0 height is rounded up, so height 5 reads a sixth luma row. It exists, because
// TurboJPEG pads the luma plane to whole chroma samples.
std::int32_t JpegDecoder::InterleavePlanes(std::uint8_t* out)
{
    const std::int32_t outStep = static_cast<std::int32_t>(kYuyvBytes) * width_;
    const std::int32_t status
        = subsampling_ == TJSAMP_420
              ? InterleaveYuv420ToYuyv(layout_.Planes, layout_.Steps, out, outStep, width_, (height_ + 1) / 2 * 2)
              : InterleaveYuv422ToYuyv(layout_.Planes, layout_.Steps, out, outStep, width_, height_);
    if (status != kInterleaveOk)
        return kJpegInterleaveFailed;
    FillOddLastColumn(out);
    return kJpegOk;
}

// The interleavers stop at an even width; an odd last pixel gets its luma and
// its pair's Cb, so no output byte is left stale.
void JpegDecoder::FillOddLastColumn(std::uint8_t* out) const
{
    if (width_ % 2 == 0)
        return;
    const int rows = subsampling_ == TJSAMP_420 ? (height_ + 1) / 2 * 2 : height_;
    const int chromaRowShift = subsampling_ == TJSAMP_420 ? 1 : 0;
    // At width 5 the last pixel is column 4: it is written at byte 8 of its row, with luma from
    // column 4 and Cb from column 4 / 2 = 2. In 4:2:0, rows 4 and 5 both shift down to chroma row
    // 2.
    const std::size_t last = static_cast<std::size_t>(width_ - 1);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* pixel = out + (static_cast<std::size_t>(y) * width_ + last) * kYuyvBytes;
        pixel[0] = layout_.Planes[kLumaPlane][static_cast<std::size_t>(y) * layout_.Steps[kLumaPlane] + last];
        pixel[1]
            = layout_
                  .Planes[kCbPlane][static_cast<std::size_t>(y >> chromaRowShift) * layout_.Steps[kCbPlane] + last / 2];
    }
}

// Finds each chroma sample by the ratio of the plane sizes, without blending neighbours. The luma
// plane's size is used rather than the picture's because it is padded to whole chroma samples:
// 4:1:1 at width 6 has planes of 8 and 2, exactly 4 to 1. PairChroma repeats this arithmetic, so
// the two must change together.
void JpegDecoder::ResampleToYuyv(std::uint8_t* out) const
{
    const int lumaWidth = tjPlaneWidth(kTurboY, width_, subsampling_);
    const int lumaHeight = tjPlaneHeight(kTurboY, height_, subsampling_);
    const int chromaWidth = tjPlaneWidth(kTurboCb, width_, subsampling_);
    const int chromaHeight = tjPlaneHeight(kTurboCb, height_, subsampling_);
    for (int y = 0; y < height_; ++y) {
        const std::size_t chromaRow = static_cast<std::size_t>(y) * chromaHeight / lumaHeight;
        const std::uint8_t* luma = layout_.Planes[kLumaPlane] + static_cast<std::size_t>(y) * layout_.Steps[kLumaPlane];
        const std::uint8_t* cb = layout_.Planes[kCbPlane] + chromaRow * layout_.Steps[kCbPlane];
        const std::uint8_t* cr = layout_.Planes[kCrPlane] + chromaRow * layout_.Steps[kCrPlane];
        std::uint8_t* row = out + static_cast<std::size_t>(y) * width_ * kYuyvBytes;
        for (int x = 0; x < width_; ++x) {
            // Clearing the low bit gives both pixels of a pair one column, so Cb and Cr come from
            // the same place. In 4:4:0, pixel 3 takes Cr from column 2, where pixel 2 took its Cb.
            const std::size_t chromaColumn = static_cast<std::size_t>(x & ~1) * chromaWidth / lumaWidth;
            row[x * kYuyvBytes] = luma[x];
            row[x * kYuyvBytes + 1] = (x % 2 == 0) ? cb[chromaColumn] : cr[chromaColumn];
        }
    }
}

// Uses the true height even for 4:2:0, because the rows are converted one at a time and no
// rounded-up row is written.
std::size_t JpegDecoder::BgrOutputSize() const
{
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * kThreeBytes;
}

std::int32_t JpegDecoder::DecodeToBgr24(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out,
                                        std::size_t capacity)
{
    if (!handle_ || !jpeg || width_ <= 0)
        return kJpegCodecFailed;
    if (!out || capacity < BgrOutputSize())
        return kJpegBufferTooSmall;
    const std::int32_t decoded = DecodeToWorkPlanes(jpeg, size);
    if (decoded != kJpegOk)
        return decoded;
    const std::size_t outStep = static_cast<std::size_t>(width_) * kThreeBytes;
    if (subsampling_ == TJSAMP_GRAY) {
        const std::size_t step = Padded(width_);
        // One row a call: the source rows are padded, and ConvertGreyToBgr24 is given no step to
        // skip the padding.
        for (std::int32_t y = 0; y < height_; ++y)
            ConvertGreyToBgr24(workBuffer_.data() + y * step, out + y * outStep, width_, 1);
        return kJpegOk;
    }
    // The interleavers refuse a single column.
    if ((subsampling_ == TJSAMP_420 || subsampling_ == TJSAMP_422) && width_ < kPairPixels)
        return kJpegInterleaveFailed;
    LocatePlanes();
    PlanesToBgr(out);
    return kJpegOk;
}

// The processor is asked once a picture, not once a row. PairChroma runs just before each
// conversion, since cb and cr may point into pairChroma_, which the next row overwrites.
void JpegDecoder::PlanesToBgr(std::uint8_t* out)
{
    const bool useAvx2 = detail::CpuHasAvx2();
    const std::size_t outStep = static_cast<std::size_t>(width_) * kThreeBytes;
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* cb = nullptr;
        const std::uint8_t* cr = nullptr;
        PairChroma(y, cb, cr);
        detail::ConvertPlanarRowToBgr24(layout_.Planes[kLumaPlane]
                                            + static_cast<std::size_t>(y) * layout_.Steps[kLumaPlane],
                                        cb, cr, out + y * outStep, width_, useAvx2);
    }
}

void JpegDecoder::PairChroma(int y, const std::uint8_t*& cb, const std::uint8_t*& cr)
{
    const std::uint8_t* cbPlane = layout_.Planes[kCbPlane];
    const std::uint8_t* crPlane = layout_.Planes[kCrPlane];
    const std::size_t cbStep = static_cast<std::size_t>(layout_.Steps[kCbPlane]);
    const std::size_t crStep = static_cast<std::size_t>(layout_.Steps[kCrPlane]);
    if (subsampling_ == TJSAMP_420 || subsampling_ == TJSAMP_422) {
        // In 4:2:0 two luma rows share a chroma row: y 4 and 5 both read row 2.
        const std::size_t row = static_cast<std::size_t>(subsampling_ == TJSAMP_420 ? y / 2 : y);
        cb = cbPlane + row * cbStep;
        cr = crPlane + row * crStep;
        return;
    }
    // Rounded up so that an odd last pixel has a pair of its own: width 5 gives 3 pairs, with Cb
    // in entries 0 to 2 and Cr in 3 to 5.
    const std::size_t pairs = static_cast<std::size_t>(width_ + 1) / kPairPixels;
    pairChroma_.resize(pairs * 2);
    std::uint8_t* cbPairs = pairChroma_.data();
    std::uint8_t* crPairs = cbPairs + pairs;
    if (subsampling_ == TJSAMP_444) {
        // Averaged as AverageYuv444ToYuyv does; the width is a multiple of four.
        const std::uint8_t* cbRow = cbPlane + static_cast<std::size_t>(y) * cbStep;
        const std::uint8_t* crRow = crPlane + static_cast<std::size_t>(y) * crStep;
        for (std::size_t p = 0; p < pairs; ++p) {
            // The sum is formed in int, so it cannot wrap, and the half is dropped: 100 and 103
            // give 203 >> 1 = 101.
            cbPairs[p] = static_cast<std::uint8_t>((cbRow[2 * p] + cbRow[2 * p + 1]) >> 1);
            crPairs[p] = static_cast<std::uint8_t>((crRow[2 * p] + crRow[2 * p + 1]) >> 1);
        }
    } else {
        // 4:4:0 and 4:1:1 sample by sample, as ResampleToYuyv does.
        const int lumaWidth = tjPlaneWidth(kTurboY, width_, subsampling_);
        const int lumaHeight = tjPlaneHeight(kTurboY, height_, subsampling_);
        const int chromaWidth = tjPlaneWidth(kTurboCb, width_, subsampling_);
        const int chromaHeight = tjPlaneHeight(kTurboCb, height_, subsampling_);
        const std::size_t chromaRow = static_cast<std::size_t>(y) * chromaHeight / lumaHeight;
        const std::uint8_t* cbRow = cbPlane + chromaRow * cbStep;
        const std::uint8_t* crRow = crPlane + chromaRow * crStep;
        for (std::size_t p = 0; p < pairs; ++p) {
            // Starts from the pair's first pixel. In 4:1:1 at width 8, pairs 2 and 3 start at
            // pixels 4 and 6, and 4 x 2 / 8 and 6 x 2 / 8 both give column 1.
            const std::size_t column = p * kPairPixels * chromaWidth / lumaWidth;
            cbPairs[p] = cbRow[column];
            crPairs[p] = crRow[column];
        }
    }
    cb = cbPairs;
    cr = crPairs;
}

// TurboJPEG does the chroma upsampling and colour conversion here, so the bytes may differ from
// those of DecodeToBgr24. This route also takes the 4:4:4 widths that DecodeToWorkPlanes refuses.
std::int32_t JpegDecoder::DecodeToBgrDirect(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out,
                                            std::size_t capacity)
{
    if (!handle_ || !jpeg || width_ <= 0)
        return kJpegCodecFailed;
    const std::size_t needed = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * kThreeBytes;
    if (!out || capacity < needed)
        return kJpegBufferTooSmall;
    const int pitch = width_ * static_cast<int>(kThreeBytes);
    const int result = tjDecompress2(handle_, jpeg, size, out, width_, pitch, height_, TJPF_BGR, 0);
    return Succeeded(result) ? kJpegOk : kJpegCodecFailed;
}

} // namespace processing
