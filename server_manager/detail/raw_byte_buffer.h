#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Bytes allocated on first need and never cleared, so a large buffer costs
// memory only where something is written into it.
class RawByteBuffer
{
public:
    // At least size bytes, or null when they cannot be had. Growing drops the
    // contents.
    std::uint8_t* Reserve(std::size_t size);
    std::uint8_t* Data() const { return bytes_.get(); }
    std::size_t Size() const { return size_; }

private:
    struct Free
    {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };

    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};
