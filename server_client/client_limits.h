#pragma once

#include <cstddef>

// Bounds the client and the server manager above it share: the global camera
// numbers, and the room the manager gives for one frame's bytes.
namespace client_limits {

// Cameras over all servers: 0-based 0..2047 towards the client, 1..2048 at
// the server manager's interface.
constexpr int kCamerasMax = 2048;

// Live data the plain-form client may write for one request record.
constexpr std::size_t kLiveDataPerRecord = 8000000;
// The archive read buffer: the frame from its start, its side data after it.
constexpr std::size_t kArchiveFrameCapacity = 6000000;
constexpr std::size_t kArchiveSideCapacity = 2000000;
constexpr std::size_t kArchiveBufferSize = kArchiveFrameCapacity + kArchiveSideCapacity;

} // namespace client_limits
