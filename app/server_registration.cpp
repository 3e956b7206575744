#include "app/server_registration.h"

#include <QScopeGuard>
#include <future>
#include <utility>

ServerRegistration::ServerRegistration(std::shared_ptr<IQuvServerManager> serverManager, utils::ThreadPool& pool)
    : serverManager_(std::move(serverManager)), taskPool_(pool)
{
}

void ServerRegistration::Post(std::vector<ServerEntry> servers)
{
    ++registerPosted_;
    taskPool_.Post([this] { DisconnectServersTask(); });
    taskPool_.Post([this, servers = std::move(servers)] { RegisterServersTask(servers); });
}

void ServerRegistration::DisconnectAndWait()
{
    std::promise<void> disconnected;
    std::future<void> done = disconnected.get_future();
    taskPool_.Post([this, &disconnected] {
        // Set even when the manager throws: the pool traces it and goes on.
        struct Finished
        {
            std::promise<void>& promise;
            ~Finished() { promise.set_value(); }
        } finished {disconnected};
        DisconnectServersTask();
    });
    done.wait();
}

void ServerRegistration::DisconnectServersTask()
{
    serverManager_->DisconnectServers();
    serverManager_->RemoveAllServers();
}

void ServerRegistration::RegisterServersTask(const std::vector<ServerEntry>& servers)
{
    // Counted even when the manager throws (the pool traces it and goes on),
    // or the refresh that waits for the registration would pause for good.
    const auto done = qScopeGuard([this] { ++registerDone_; });
    serverManager_->RemoveAllServers();
    for (const ServerEntry& server : servers) {
        // A window whose server was never learnt brings an empty address;
        // the manager would list a server it can never reach.
        if (server.Address.empty())
            continue;
        std::int32_t serverCount = 0;
        serverManager_->AddServer(server.Address, kTrafficLimit, server.Port, kAddServerExtra, server.Username,
                                  &serverCount, false);
    }
    serverManager_->ConnectServers();
}
