#pragma once

#include <QSize>
#include <cstdint>

namespace scene_provider::detail {

// Qt 5's image readers have no allocation limit of their own (Qt 6 refuses
// beyond 256 MiB): a forged header would have one decode gigabytes for
// minutes on the GUI thread. The same limit here, counted as the readers'
// 32-bit pixels, for every background format.
constexpr std::int64_t kReaderAllocationLimit = 256LL * 1024 * 1024;
constexpr int kReaderBytesPerPixel = 4;

inline bool WithinReaderAllocationLimit(const QSize& size)
{
    return size.isValid()
           && static_cast<std::int64_t>(size.width()) * size.height() * kReaderBytesPerPixel <= kReaderAllocationLimit;
}

} // namespace scene_provider::detail
