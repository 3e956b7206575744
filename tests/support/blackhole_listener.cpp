/*
 * Takes up the listening queue with a connection of its own, then lets tests free that place and
 * collect what connects later.
 */
#include "tests/support/blackhole_listener.h"

#include <boost/asio/ip/address_v4.hpp>

#include <poll.h>

namespace {

// Linux admits one connection more than the backlog, so 0 leaves a single place.
constexpr int kSmallestQueue = 0;

} // namespace

BlackholeListener::BlackholeListener() : acceptor_(service_), filler_(service_)
{
    namespace ip = boost::asio::ip;
    const ip::tcp::endpoint endpoint(ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen(kSmallestQueue);
    // Binding to port 0 let the system choose, so the real number is read back.
    port_ = acceptor_.local_endpoint().port();
    filler_.connect(ip::tcp::endpoint(ip::address_v4::loopback(), port_));
}

void BlackholeListener::Release()
{
    // The filler is first in the queue, so this accept takes it and not a waiting client.
    acceptor_.accept().close();
    filler_.close();
}

boost::asio::ip::tcp::socket BlackholeListener::Accept(std::chrono::milliseconds timeout)
{
    pollfd listening {acceptor_.native_handle(), POLLIN, 0};
    // Covers both a time-out (0) and a failed poll (-1).
    if (::poll(&listening, 1, static_cast<int>(timeout.count())) <= 0)
        return boost::asio::ip::tcp::socket(service_);
    return acceptor_.accept();
}
