#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// The guard around calls into the maker's client library: an empty entry or
// an exception thrown by the library becomes a result of 0, and the fault is
// recorded in one process-wide text and flag. A segmentation fault inside
// the library is not caught; nothing here tries to survive one.
namespace client_fault {

constexpr std::size_t kTextCapacity = 128;
// The codes the library's home platform gives such faults: calling an empty
// entry is an access violation there, and a C++ exception carries this code.
constexpr std::uint32_t kMissingEntryCode = 0xC0000005;
constexpr std::uint32_t kLanguageExceptionCode = 0xE06D7363;

// Writes "<call>: Exception 0x<code>" (at most 128 characters) and sets the flag.
void Record(const char* call, std::uint32_t code);
bool IsSet();
void Clear();
std::string Text();

// Calls entry(args...) and returns its result, or a zero result when the
// entry is empty or throws; *faulted tells which.
template <typename Result, typename... Parameters, typename... Arguments>
Result Guarded(const char* call, Result (*entry)(Parameters...), bool* faulted, Arguments&&... arguments)
{
    *faulted = true;
    if (!entry) {
        Record(call, kMissingEntryCode);
        return Result();
    }
    try {
        Result result = entry(std::forward<Arguments>(arguments)...);
        *faulted = false;
        return result;
    } catch (...) {
        Record(call, kLanguageExceptionCode);
        return Result();
    }
}

} // namespace client_fault
