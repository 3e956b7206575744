#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>

// A port on 127.0.0.1 whose connects never complete: it listens with a queue
// of one and keeps that place taken, so the system drops further attempts and
// the connecting side waits for its own time-out.
class BlackholeListener
{
public:
    BlackholeListener();
    unsigned short Port() const { return port_; }

    // Gives the queue place back: a connect still waiting completes with the
    // next retry of its handshake.
    void Release();
    // The next completed connection, or a closed socket when none arrives in time.
    boost::asio::ip::tcp::socket Accept(std::chrono::milliseconds timeout);

private:
    boost::asio::io_context service_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::tcp::socket filler_;
    unsigned short port_ = 0;
};
