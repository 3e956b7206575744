#pragma once

#include "server_manager/i_quv_server_manager.h"

#include <QString>
#include <atomic>
#include <functional>

namespace utils {
class ThreadPool;
}

// Has the servers' status-bar line built on the pool, at most one build
// queued or running. The line goes to the publisher on the pool thread,
// which must hand it to the GUI thread by a queued signal.
class ServerStatusRequest
{
public:
    using Publisher = std::function<void(const QString& text)>;

    ServerStatusRequest(IQuvServerManager& serverManager, Publisher publish);

    // GUI thread.
    void Request(utils::ThreadPool& pool);

private:
    IQuvServerManager& serverManager_;
    Publisher publish_;
    // Set on the GUI thread, cleared on the pool thread, both by exchange.
    std::atomic<int> statusPending_ {0};
};
