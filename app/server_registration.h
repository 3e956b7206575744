#pragma once

#include "foundation/server_entry.h"
#include "foundation/thread_pool.h"
#include "server_manager/i_quv_server_manager.h"

#include <atomic>
#include <memory>
#include <vector>

// Hands the servers of a loaded map to the server manager on the owner's
// one-thread pool: a disconnect task, then a register task with its own copy
// of the list; the two run in the order posted. The counters tell the GUI
// thread whether a registration is still pending. The owner stops the pool
// before this goes: the queued tasks hold it.
class ServerRegistration
{
public:
    // Every server goes in with the default limit, whatever its entry holds.
    static constexpr std::int32_t kTrafficLimit = ServerEntry::kDefaultTraffic;
    static constexpr std::int32_t kAddServerExtra = 1;

    ServerRegistration(std::shared_ptr<IQuvServerManager> serverManager, utils::ThreadPool& pool);
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;

    // GUI thread.
    void Post(std::vector<ServerEntry> servers);
    bool IsPending() const { return registerPosted_.load() != registerDone_.load(); }
    int Posted() const { return registerPosted_.load(); }
    int Done() const { return registerDone_.load(); }
    // Runs a disconnect task to its end behind everything queued, so that the
    // pool may be stopped then: its Stop would drop tasks that have not started.
    void DisconnectAndWait();

private:
    void DisconnectServersTask();
    void RegisterServersTask(const std::vector<ServerEntry>& servers);

    std::shared_ptr<IQuvServerManager> serverManager_;
    std::atomic<int> registerPosted_ {0};
    std::atomic<int> registerDone_ {0};
    utils::ThreadPool& taskPool_;
};
