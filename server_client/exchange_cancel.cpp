/*
 * Pairs an atomic flag with an event descriptor, so that code between waits and code inside poll()
 * both notice a cancel.
 */
#include "server_client/exchange_cancel.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

ExchangeCancel::ExchangeCancel() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ExchangeCancel::~ExchangeCancel()
{
    if (wake_ >= 0)
        ::close(wake_);
}

void ExchangeCancel::Set()
{
    // Only the call that changes the flag writes, so repeated calls do not pile up counts.
    if (set_.exchange(true))
        return;
    const std::uint64_t one = 1;
    if (wake_ >= 0) [[maybe_unused]]
        const ssize_t written = ::write(wake_, &one, sizeof one);
}

void ExchangeCancel::Clear()
{
    if (!set_.exchange(false))
        return;
    // One read resets the counter to zero, which makes the descriptor unreadable again.
    std::uint64_t count = 0;
    if (wake_ >= 0) [[maybe_unused]]
        const ssize_t read = ::read(wake_, &count, sizeof count);
}
