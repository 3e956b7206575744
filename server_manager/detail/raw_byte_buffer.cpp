/*
 * Reuses its block while large enough; otherwise frees it before allocating, so the two never
 * coexist.
 */
#include "server_manager/detail/raw_byte_buffer.h"

std::uint8_t* RawByteBuffer::Reserve(std::size_t size)
{
    if (size <= size_ && bytes_)
        return bytes_.get();
    bytes_.reset();
    size_ = 0;
    bytes_.reset(static_cast<std::uint8_t*>(std::malloc(size)));
    if (bytes_)
        size_ = size;
    return bytes_.get();
}
