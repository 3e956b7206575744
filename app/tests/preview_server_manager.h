#pragma once

#include "app/tests/recording_server_manager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The recording manager that also keeps every live subscribe and unsubscribe
// with its callback and user value, and answers every camera's server and
// name as set.
class PreviewServerManager : public RecordingServerManager
{
public:
    struct LiveCall
    {
        bool Subscribe = false;
        std::int32_t Camera = 0;
        const std::uint8_t* Buffer = nullptr;
        std::int32_t BufferSize = 0;
        std::int32_t Fps = 0;
        FrameCallback Callback = nullptr;
        void* User = nullptr;
    };

    std::vector<LiveCall> LiveCalls() const
    {
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        return liveCalls_;
    }
    void SetCamServer(std::string host, std::int32_t port)
    {
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        host_ = std::move(host);
        port_ = port;
    }
    void SetCamName(std::string name)
    {
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        name_ = std::move(name);
    }

    std::int32_t SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t fps,
                               FrameCallback callback, void* user) override
    {
        Record({true, camera, buffer, bufferSize, fps, callback, user});
        return RecordingServerManager::SubscribeLive(camera, buffer, bufferSize, fps, callback, user);
    }
    std::int32_t UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user) override
    {
        Record({false, camera, nullptr, 0, 0, callback, user});
        return RecordingServerManager::UnsubscribeLive(camera, callback, user);
    }
    std::int32_t GetCamServer(std::int32_t camera, std::string& host, std::string& password, std::int32_t* port,
                              std::int32_t* bufferSize) override
    {
        const std::int32_t result = RecordingServerManager::GetCamServer(camera, host, password, port, bufferSize);
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        host = host_;
        *port = port_;
        return result;
    }
    std::int32_t GetCamName(std::int32_t camera, std::string& name) override
    {
        const std::int32_t result = RecordingServerManager::GetCamName(camera, name);
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        name = name_;
        return result;
    }

private:
    void Record(LiveCall call)
    {
        std::lock_guard<std::mutex> lock(mutex_); // the script and the calls; a leaf
        liveCalls_.push_back(call);
    }

    mutable std::mutex mutex_; // guards everything below; a leaf, never held while calling the base
    std::vector<LiveCall> liveCalls_;
    std::string host_;
    std::int32_t port_ = 0;
    std::string name_;
};
