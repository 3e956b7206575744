#pragma once

#include "server_client/packet_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where one request is assembled: the header, then the command's parts. The
// storage only grows, so steady polling does not allocate.
class RequestBuffer
{
public:
    void Begin();
    void Append(const void* bytes, std::size_t length);
    // Sets the header's TotalLength to the assembled size and writes the header
    // over the first 80 bytes; header is the one the caller filled.
    void Finish(TPacketHeader& header);

    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};
