#pragma once

#include "tests/support/scripted_server_manager.h"

#include <mutex>
#include <string>
#include <vector>

// The scripted manager with a log of the registration calls in call order:
// "disconnect", "remove", "connect" and "add host:port traffic extra password dup".
class RecordingServerManager : public ScriptedServerManager
{
public:
    std::vector<std::string> Log() const
    {
        std::lock_guard<std::mutex> lock(mutex_); // log_; a leaf
        return log_;
    }

    std::int32_t AddServer(const std::string& host, std::int32_t bufferSize, std::int32_t port, std::int32_t extra,
                           const std::string& password, std::int32_t* serverCount, bool allowDuplicate) override
    {
        Append("add " + host + ":" + std::to_string(port) + " " + std::to_string(bufferSize) + " "
               + std::to_string(extra) + " " + password + (allowDuplicate ? " dup" : ""));
        return ScriptedServerManager::AddServer(host, bufferSize, port, extra, password, serverCount, allowDuplicate);
    }
    std::int32_t RemoveAllServers() override
    {
        Append("remove");
        return ScriptedServerManager::RemoveAllServers();
    }
    std::int32_t ConnectServers() override
    {
        Append("connect");
        return ScriptedServerManager::ConnectServers();
    }
    std::int32_t DisconnectServers() override
    {
        Append("disconnect");
        return ScriptedServerManager::DisconnectServers();
    }

private:
    void Append(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mutex_); // log_; a leaf
        log_.push_back(std::move(entry));
    }

    mutable std::mutex mutex_; // guards log_; a leaf, taken before the scripted manager's
    std::vector<std::string> log_;
};
