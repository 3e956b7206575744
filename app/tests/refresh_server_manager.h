#pragma once

#include "tests/support/scripted_server_manager.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The scripted manager with what the periodic refresh reads scripted too:
// the camera statuses and the cameras' servers. ConnectServers, GetCamServer,
// ReadArchiveFrame, GetServerList and GetCamsStatus can be held once called,
// which holds the caller inside a registration, a look-up, a plate's frame
// search or a status query, as a server that does not answer would; like the
// real manager's network waits, the holds end at BeginShutdown (and, so
// that a failing run ends, after kHeldAtMost).
class RefreshServerManager : public ScriptedServerManager
{
public:
    static constexpr std::chrono::seconds kHeldAtMost {30};

    // Runs at the start of every DisconnectServers, on the caller's thread.
    void SetDisconnectHook(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
        disconnectHook_ = std::move(hook);
    }
    // Calls of a held operation that have returned.
    int Returned(Operation operation)
    {
        std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
        return returned_[operation];
    }
    void SetCamsStatus(std::vector<CameraStatus> statuses, std::int32_t result = server_manager_codes::kDone)
    {
        std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
        statuses_ = std::move(statuses);
        statusResult_ = result;
    }
    void SetCamServer(std::int32_t camera, std::string host, std::int32_t port)
    {
        std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
        camServers_[camera] = {std::move(host), port};
    }
    void Hold(Operation operation, bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
            if (hold)
                held_.insert(operation);
            else
                held_.erase(operation);
        }
        released_.notify_all();
    }

    std::int32_t GetServerList(std::vector<ServerInfo>& servers) override
    {
        const std::int32_t result = ScriptedServerManager::GetServerList(servers);
        std::unique_lock<std::mutex> lock(mutex_); // refresh script; a leaf
        WaitUntilReleased(lock, Operation::GetServerList);
        return result;
    }
    std::int32_t GetCamsStatus(std::vector<CameraStatus>& statuses) override
    {
        ScriptedServerManager::GetCamsStatus(statuses);
        std::unique_lock<std::mutex> lock(mutex_); // refresh script; a leaf
        WaitUntilReleased(lock, Operation::GetCamsStatus);
        // Filled in place, as the real manager does: the caller's storage stays.
        statuses.insert(statuses.end(), statuses_.begin(), statuses_.end());
        return statusResult_;
    }
    std::int32_t DisconnectServers() override
    {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
            hook = disconnectHook_;
        }
        if (hook)
            hook();
        return ScriptedServerManager::DisconnectServers();
    }
    void BeginShutdown() override
    {
        ScriptedServerManager::BeginShutdown();
        {
            std::lock_guard<std::mutex> lock(mutex_); // refresh script; a leaf
            held_.clear();
        }
        released_.notify_all();
    }
    std::int32_t GetCamServer(std::int32_t camera, std::string& host, std::string& password, std::int32_t* port,
                              std::int32_t* bufferSize) override
    {
        ScriptedServerManager::GetCamServer(camera, host, password, port, bufferSize);
        std::unique_lock<std::mutex> lock(mutex_); // refresh script; a leaf
        WaitUntilReleased(lock, Operation::GetCamServer);
        const auto found = camServers_.find(camera);
        if (found == camServers_.end())
            return server_manager_codes::kFailed;
        host = found->second.first;
        *port = found->second.second;
        return server_manager_codes::kDone;
    }
    std::int32_t ReadArchiveFrame(std::int32_t kind, std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                  bool forward, std::int32_t readParam, TQuvFrame* frame, std::int32_t format,
                                  double nearTime) override
    {
        const std::int32_t result = ScriptedServerManager::ReadArchiveFrame(kind, count, cameras, forward, readParam,
                                                                            frame, format, nearTime);
        std::unique_lock<std::mutex> lock(mutex_); // refresh script; a leaf
        WaitUntilReleased(lock, Operation::ReadArchiveFrame);
        return result;
    }
    std::int32_t ConnectServers() override
    {
        {
            std::unique_lock<std::mutex> lock(mutex_); // refresh script; a leaf
            WaitUntilReleased(lock, Operation::ConnectServers);
        }
        return ScriptedServerManager::ConnectServers();
    }

private:
    void WaitUntilReleased(std::unique_lock<std::mutex>& lock, Operation operation)
    {
        released_.wait_for(lock, kHeldAtMost, [this, operation] { return held_.count(operation) == 0; });
        ++returned_[operation];
    }

    // Guards everything below; a leaf, never held while the scripted
    // manager's own lock is taken.
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<CameraStatus> statuses_;
    std::int32_t statusResult_ = server_manager_codes::kDone;
    std::map<std::int32_t, std::pair<std::string, std::int32_t>> camServers_;
    std::set<Operation> held_;
    std::map<Operation, int> returned_;
    std::function<void()> disconnectHook_;
};
