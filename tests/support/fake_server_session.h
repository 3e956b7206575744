#pragma once

#include "server_client/packet_header.h"
#include "tests/support/fake_faults.h"
#include "tests/support/fake_request.h"
#include "tests/support/fake_session_archive.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class FakeVideoServer;

// One accepted connection of the fake video server: reads a request, asks the
// server for the answer, applies the faults and writes it, then waits for the
// next request. Lives on the server's I/O thread.
class FakeServerSession : public std::enable_shared_from_this<FakeServerSession>
{
public:
    FakeServerSession(boost::asio::ip::tcp::socket socket, FakeVideoServer& server, int id);

    void Start();
    void Close();

private:
    void ReadHeader();
    void ReadBody();
    void Handle();
    // What the session does once an answer is written.
    enum class Afterwards
    {
        ReadNext,
        Close,
        Nothing
    };
    void Send(std::size_t logIndex, Afterwards afterwards);

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    FakeVideoServer& server_;
    int id_;
    TPacketHeader::Bytes headerBytes_ {};
    FakeRequest request_;
    FakeSessionArchive archive_;
    std::vector<std::uint8_t> outgoing_;
    bool reset_ = false;
};
