#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

// Little-endian numbers at checked offsets of a byte span. The protocol is
// little-endian and so is every host this builds for; the assertion keeps it so.
namespace wire_bytes {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire layouts are copied as they lie in memory");

inline void CheckRange(std::size_t spanSize, std::size_t offset, std::size_t width)
{
    if (offset > spanSize || width > spanSize - offset)
        throw std::out_of_range("wire field outside its span");
}

template <typename T>
T Load(const std::uint8_t* span, std::size_t spanSize, std::size_t offset)
{
    static_assert(std::is_trivially_copyable<T>::value, "wire fields are plain numbers");
    CheckRange(spanSize, offset, sizeof(T));
    T value;
    std::memcpy(&value, span + offset, sizeof(T));
    return value;
}

template <typename T>
void Store(std::uint8_t* span, std::size_t spanSize, std::size_t offset, T value)
{
    static_assert(std::is_trivially_copyable<T>::value, "wire fields are plain numbers");
    CheckRange(spanSize, offset, sizeof(T));
    std::memcpy(span + offset, &value, sizeof(T));
}

} // namespace wire_bytes
