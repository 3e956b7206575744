/*
 * Runs the build of a status line as a pool task and passes the text on; an atomic flag turns away
 * requests while a build is pending.
 */
#include "app/server_status_request.h"

#include "app/server_status_text.h"
#include "foundation/thread_pool.h"

#include <QScopeGuard>
#include <utility>

ServerStatusRequest::ServerStatusRequest(IQuvServerManager& serverManager, Publisher publish)
    : serverManager_(serverManager), publish_(std::move(publish))
{
}

void ServerStatusRequest::Request(utils::ThreadPool& pool)
{
    if (statusPending_.load() != 0)
        return;
    statusPending_.exchange(1);
    pool.Post([this] {
        QString text;
        {
            // Cleared even when the build throws, or the line would never be built again.
            const auto cleared = qScopeGuard([this] { statusPending_.exchange(0); });
            text = BuildServerStatusText(serverManager_);
        }
        // The flag is already cleared here, so a new request can queue while the publisher runs.
        publish_(text);
    });
}
