#pragma once

// Results of the client operations. Operations that pass a server's answer
// field through may return any number, these included.
namespace client_result {

constexpr int kSuccess = 1;
// For operations sent to every connected server: none answered. From the
// library adapter: a fault caught inside the library.
constexpr int kNoneAnswered = 0;
constexpr int kFailure = -1;

// The login exchange (Data) tells its failures apart.
constexpr int kDataNoConnection = -2;
constexpr int kDataNotConnected = -3;
constexpr int kDataSendFailed = -4;
constexpr int kDataNoAnswer = -5;
constexpr int kDataBadAnswer = -6;

constexpr int kLibraryNotLoaded = -510;

} // namespace client_result
