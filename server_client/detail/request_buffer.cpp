/*
 * Builds a request in three steps, Begin, Append for each part, then Finish, which fills the
 * header space Begin reserved as zeros.
 */
#include "server_client/detail/request_buffer.h"

#include <algorithm>

void RequestBuffer::Begin()
{
    // Shrinks the vector to the header's size but keeps its capacity for the next request.
    bytes_.assign(TPacketHeader::kSize, 0);
}

void RequestBuffer::Append(const void* bytes, std::size_t length)
{
    if (length == 0)
        return;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), first, first + length);
}

void RequestBuffer::Finish(TPacketHeader& header)
{
    header.TotalLength = static_cast<std::int32_t>(bytes_.size());
    const auto encoded = header.Encode();
    std::copy(encoded.begin(), encoded.end(), bytes_.begin());
}
