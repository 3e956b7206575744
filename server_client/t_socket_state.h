#pragma once

#include <cstdint>

// The connection state of one server connection; only kConnected takes requests.
using TSocketState = std::int32_t;

namespace socket_state {

constexpr TSocketState kClosed = 0;
constexpr TSocketState kConnecting = 1;
constexpr TSocketState kDisconnected = 2;
constexpr TSocketState kConnected = 3;
constexpr TSocketState kNoHost = 5;
constexpr TSocketState kServerNotRunning = 6;

} // namespace socket_state
