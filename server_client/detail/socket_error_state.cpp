/*
 * Maps an error code to one of four connection states by testing from the specific to the general,
 * so a code that no test names ends as a disconnect.
 */
#include "server_client/detail/socket_error_state.h"

#include <boost/asio/error.hpp>

TSocketState SocketStateForError(const boost::system::error_code& error)
{
    namespace asio_error = boost::asio::error;
    if (!error)
        return socket_state::kConnected;
    if (error == asio_error::connection_refused)
        return socket_state::kServerNotRunning;
    if (error == asio_error::host_not_found || error == asio_error::host_not_found_try_again
        || error == asio_error::host_unreachable || error == asio_error::network_unreachable
        || error == asio_error::timed_out)
        return socket_state::kNoHost;
    return socket_state::kDisconnected;
}
