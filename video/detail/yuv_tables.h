#pragma once

#include <array>
#include <cstdint>

namespace processing {

// Full-range JFIF chroma terms, truncated toward zero; no luma offset.
struct YuvTables
{
    static constexpr int kEntries = 256;
    using Table = std::array<std::int32_t, kEntries>;

    Table CbToBlue {};
    Table CbToGreen {};
    Table CrToGreen {};
    Table CrToRed {};
};

constexpr double kCbToBlueFactor = 1.772;
constexpr double kCbToGreenFactor = 0.34414;
constexpr double kCrToGreenFactor = 0.71414;
constexpr double kCrToRedFactor = 1.402;
constexpr int kChromaZero = 128;

constexpr YuvTables InitYuvTables()
{
    YuvTables tables;
    for (int i = 0; i < YuvTables::kEntries; ++i) {
        const double x = i - kChromaZero;
        // The casts truncate toward zero, as the tables require.
        tables.CbToBlue[i] = static_cast<std::int32_t>(x * kCbToBlueFactor);
        tables.CbToGreen[i] = static_cast<std::int32_t>(x * kCbToGreenFactor);
        tables.CrToGreen[i] = static_cast<std::int32_t>(x * kCrToGreenFactor);
        tables.CrToRed[i] = static_cast<std::int32_t>(x * kCrToRedFactor);
    }
    return tables;
}

// Built by the compiler, so no thread ever sees it half filled.
inline constexpr YuvTables kYuvTables = InitYuvTables();

} // namespace processing
