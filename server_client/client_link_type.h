#pragma once

// How the server manager reaches the video servers (its link type).
namespace client_link {

constexpr int kLibrary = 1;   // the maker's client library, loaded at run time
constexpr int kBuiltIn = 2;   // the same adapter over our own built-in entries
constexpr int kClassForm = 3; // our class-form client

// The maker's client library does not exist for this platform, so the
// application uses the built-in entries.
constexpr int kApplication = kBuiltIn;

} // namespace client_link
