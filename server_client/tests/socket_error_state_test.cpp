/*
 * Checks the mapping from socket errors to connection states, with one table row per error and a
 * trace that names the failing row.
 */
#include "server_client/detail/socket_error_state.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

namespace {

TEST(SocketErrorStateTest, ErrorsMapToTheirConnectionStates)
{
    namespace asio_error = boost::asio::error;
    struct Case
    {
        const char* Name;
        boost::system::error_code Error;
        TSocketState Expected;
    };
    // A default error code means success. The values come from different error categories, for
    // instance end of stream from asio's own and host not found from the resolver's, so the
    // numbers alone do not tell them apart. The last row stands for errors without a state of
    // their own, which count as a lost connection.
    const Case cases[] = {
        {"no error", {}, socket_state::kConnected},
        {"refused", asio_error::connection_refused, socket_state::kServerNotRunning},
        {"host not found", asio_error::host_not_found, socket_state::kNoHost},
        {"host not found, try again", asio_error::host_not_found_try_again, socket_state::kNoHost},
        {"host unreachable", asio_error::host_unreachable, socket_state::kNoHost},
        {"network unreachable", asio_error::network_unreachable, socket_state::kNoHost},
        {"time-out", asio_error::timed_out, socket_state::kNoHost},
        {"reset", asio_error::connection_reset, socket_state::kDisconnected},
        {"broken pipe", asio_error::broken_pipe, socket_state::kDisconnected},
        {"end of stream", asio_error::eof, socket_state::kDisconnected},
        {"anything else", asio_error::no_memory, socket_state::kDisconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SocketStateForError(c.Error), c.Expected);
    }
}

} // namespace
