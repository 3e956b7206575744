/*
 * Keeps the latest recorded fault as one text and one flag for the whole process. Record finishes
 * the text before raising the flag, so a caller that sees the flag finds a text ready; Clear
 * lowers the flag but leaves the text.
 */
#include "server_client/detail/client_fault_guard.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace client_fault {

namespace {

std::atomic<bool> faultFlag {false};
std::mutex textMutex; // guards faultText; a leaf lock
char faultText[kTextCapacity] = {};

} // namespace

void Record(const char* call, std::uint32_t code)
{
    {
        std::lock_guard<std::mutex> lock(textMutex);
        std::snprintf(faultText, sizeof(faultText), "%s: Exception 0x%08lx", call, static_cast<unsigned long>(code));
    }
    faultFlag = true;
}

bool IsSet()
{
    return faultFlag;
}

void Clear()
{
    faultFlag = false;
}

std::string Text()
{
    std::lock_guard<std::mutex> lock(textMutex);
    return faultText;
}

} // namespace client_fault
