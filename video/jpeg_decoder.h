#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace processing {

// One TurboJPEG decompressor. Read the header first: the decodes use the size
// it stored. Used by one thread at a time.
class JpegDecoder
{
public:
    // Where the planes of the last planar decode lie inside WorkBuffer.
    struct PlaneLayout
    {
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        const std::uint8_t* Planes[3] = {nullptr, nullptr, nullptr};
        std::int32_t Steps[3] = {0, 0, 0};
    };

    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // packed: the picture decodes to 2 bytes per pixel (it is not grey).
    std::int32_t ReadHeader(const std::uint8_t* jpeg, std::size_t size, std::int32_t& width, std::int32_t& height,
                            bool& packed);
    std::int32_t ReadHeaderWithSubsampling(const std::uint8_t* jpeg, std::size_t size, std::int32_t& width,
                                           std::int32_t& height, std::int32_t& subsampling);

    // Bytes DecodeToYuyv writes for the stored header: Width x Height luma
    // bytes for a grey JPEG, else 2 x Width x rows (rows rounded up to even
    // for 4:2:0).
    std::size_t YuyvOutputSize() const;
    // Packed Y0 Cb Y1 Cr, or Width-byte luma rows for a grey JPEG.
    std::int32_t DecodeToYuyv(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out, std::size_t capacity);
    // Bytes DecodeToBgr24 writes for the stored header: 3 x Width x Height.
    std::size_t BgrOutputSize() const;
    // B,G,R pixels straight from the planes, byte for byte and answer for
    // answer what DecodeToYuyv followed by ConvertYuyvToBgr24 (for a grey
    // JPEG ConvertGreyToBgr24) gives, without the packed picture between.
    std::int32_t DecodeToBgr24(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out, std::size_t capacity);
    std::int32_t DecodeToBgrDirect(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out, std::size_t capacity);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Subsampling() const { return subsampling_; }
    const PlaneLayout& Layout() const { return layout_; }

private:
    std::int32_t DecodeGrey(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* out);
    std::int32_t DecodePlanes(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* destination);
    // Into workBuffer_, padded rows; refuses what the converters cannot take.
    std::int32_t DecodeToWorkPlanes(const std::uint8_t* jpeg, std::size_t size);
    void LocatePlanes();
    std::int32_t InterleavePlanes(std::uint8_t* out);
    void FillOddLastColumn(std::uint8_t* out) const;
    void ResampleToYuyv(std::uint8_t* out) const;
    void PlanesToBgr(std::uint8_t* out);
    // Pointers to one value a pair for row y: the planes' own rows for 4:2:0
    // and 4:2:2, else pairChroma_ filled as the packed picture would take it.
    void PairChroma(int y, const std::uint8_t*& cb, const std::uint8_t*& cr);
    bool Succeeded(int turboResult);
    void RenewHandle();

    void* handle_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t subsampling_ = 0;
    PlaneLayout layout_;
    std::vector<std::uint8_t> workBuffer_;
    std::vector<std::uint8_t> pairChroma_; // Cb of each pair, then Cr
};

} // namespace processing
