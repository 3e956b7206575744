#pragma once

#include "server_client/packet_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// An answer of the fake video server: a header and the bytes that follow it.
// Tests build lying answers with it (wrong lengths, extra records, ...).
struct FakeAnswer
{
    TPacketHeader Header;
    std::vector<std::uint8_t> Payload;
    bool Silent = false; // no answer at all

    // Magic, Command and Version of the request; every other field zero.
    static FakeAnswer EchoOf(const TPacketHeader& request);
    static FakeAnswer None();

    void Append(const void* bytes, std::size_t length);
    template <typename Record>
    void AppendRecord(const Record& record)
    {
        Append(&record, sizeof(record));
    }
    void AppendFill(std::size_t length, std::uint8_t value);
};
