#pragma once

#include <cstdint>

// Results of the server manager's operations.
namespace server_manager_codes {

constexpr std::int32_t kDone = 0;
// Main lock busy, client call failed, camera not found, or server table full.
constexpr std::int32_t kFailed = -1;
constexpr std::int32_t kBadArgument = -5;
constexpr std::int32_t kServerAlreadyListed = -7;
// Frame fetch: main lock busy or no picture yet; the caller tries again.
constexpr std::int32_t kTryAgain = -8;
constexpr std::int32_t kCameraNotPresent = -9;
constexpr std::int32_t kCameraNotFound = -12;
constexpr std::int32_t kArchiveFrameNotDecodable = -21;
constexpr std::int32_t kModuleNotLoaded = -510;
constexpr std::int32_t kNotSupported = -600;

} // namespace server_manager_codes
