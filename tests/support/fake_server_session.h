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
        Nothing,
        Dribble
    };
    void Send(std::size_t logIndex, Afterwards afterwards);
    // The next byte of a dribbled answer, after the interval.
    void DribbleNext();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    FakeVideoServer& server_;
    int id_;
    TPacketHeader::Bytes headerBytes_ {};
    FakeRequest request_;
    FakeSessionArchive archive_;
    std::vector<std::uint8_t> outgoing_;
    bool reset_ = false;
    // What a dribbled answer still has to send, the bytes past its end
    // counting as zeros, and how long a pause it makes before each.
    std::vector<std::uint8_t> dribbleRest_;
    std::size_t dribbleSent_ = 0;
    std::size_t dribbleTotal_ = FakeFaults::kWholeAnswer;
    std::chrono::milliseconds dribbleInterval_ {0};
    std::uint8_t dribbleByte_ = 0;
};
