/*
 * Finds the first H.264 sequence parameter set in a packet and reads just enough of it to learn
 * the chroma format. FindH264ChromaFormat locates the NAL between start codes, then ReadSps strips
 * its escape bytes and walks the fields with a BitReader. Reads are bounds-checked, so a truncated
 * SPS gives false.
 */
#include "video/avc_decoder/h264_sps_reader.h"

#include <vector>

namespace avc_decoder {
namespace {

constexpr std::uint8_t kNalTypeMask = 0x1F;
constexpr std::uint8_t kNalTypeSps = 7;
constexpr int kDefaultChromaFormat = 1;
// Keeps the shift by zeros in ExpGolomb below the 32 bits of its operand.
constexpr int kMaxExpGolombZeros = 31;
// Profiles whose SPS carries chroma_format_idc.
constexpr int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

// Reads bits from the highest of each byte down. It keeps a reference, so the vector must outlive
// it.
class BitReader
{
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) { }
    bool Bits(int count, std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= bytes_.size() * 8)
                return false;
            value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        return true;
    }
    // Counts zeros up to the first 1, then reads as many bits again: 00101 has two zeros and the
    // rest 01, giving 3 + 1 = 4.
    bool ExpGolomb(std::uint32_t& value)
    {
        int zeros = 0;
        std::uint32_t bit = 0;
        while (Bits(1, bit) && bit == 0)
            if (++zeros > kMaxExpGolombZeros)
                return false;
        // Still 0 here means the data ran out before a 1 bit.
        if (bit != 1)
            return false;
        std::uint32_t rest = 0;
        if (!Bits(zeros, rest))
            return false;
        value = (1u << zeros) - 1 + rest;
        return true;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
};

// The NAL's payload without its emulation-prevention bytes.
std::vector<std::uint8_t> Unescape(const std::uint8_t* nal, std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // 00 00 03 01 becomes 00 00 01. The zero count restarts after a dropped byte, so a
        // following 00 00 03 is unescaped too.
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

bool ReadSps(const std::uint8_t* payload, std::size_t size, int& chromaFormatIdc)
{
    const std::vector<std::uint8_t> bytes = Unescape(payload, size);
    BitReader reader(bytes);
    std::uint32_t profile = 0, ignored = 0, spsId = 0;
    // The 16 bits and the id are read only to reach the field behind them.
    if (!reader.Bits(8, profile) || !reader.Bits(16, ignored) || !reader.ExpGolomb(spsId))
        return false;
    chromaFormatIdc = kDefaultChromaFormat;
    for (int high : kHighProfiles) {
        if (static_cast<int>(profile) == high) {
            std::uint32_t idc = 0;
            if (!reader.ExpGolomb(idc))
                return false;
            chromaFormatIdc = static_cast<int>(idc);
        }
    }
    return true;
}

} // namespace

bool FindH264ChromaFormat(const std::uint8_t* packet, std::size_t size, int& chromaFormatIdc)
{
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (packet[i] != 0 || packet[i + 1] != 0 || packet[i + 2] != 1)
            continue;
        const std::size_t nal = i + 3;
        if ((packet[nal] & kNalTypeMask) != kNalTypeSps)
            continue;
        std::size_t end = nal + 1;
        // The NAL ends at the next 00 00 00 or 00 00 01, which escaping keeps out of its inside.
        while (end + 2 < size && !(packet[end] == 0 && packet[end + 1] == 0 && packet[end + 2] <= 1))
            ++end;
        // No terminator was found, so the last two bytes belong to the NAL as well.
        if (end + 2 >= size)
            end = size;
        return ReadSps(packet + nal + 1, end - nal - 1, chromaFormatIdc);
    }
    return false;
}

} // namespace avc_decoder
