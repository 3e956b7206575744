#pragma once

#include "server_client/t_socket_state.h"

#include <boost/system/error_code.hpp>

// The connection state a socket error leaves: no error is connected; a refused
// connection means the server program is not running; a host that cannot be
// found or reached, or that does not answer in time, is "no host"; every other
// error (reset, end of stream, ...) is a plain disconnect.
TSocketState SocketStateForError(const boost::system::error_code& error);
