#pragma once

#include "plate_events/quv_vexa_helper.h"
#include "tests/support/scripted_server_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// A number-plate helper over a scripted server manager.
class VexaHelperTest : public testing::Test
{
public:
    static constexpr std::int32_t kHandle = 5;
    static constexpr std::int32_t kConnected = 3;
    // Only a bound for a failing run: the waits end as soon as their condition holds.
    static constexpr std::chrono::milliseconds kPatience {10000};
    using Operation = ScriptedServerManager::Operation;

    static ServerInfo Server(std::int32_t handle, std::int32_t state)
    {
        ServerInfo server;
        server.Handle = handle;
        server.State = state;
        return server;
    }

    // A plate event text as the servers log it; cameraIndex is 0-based.
    static std::string PlateText(int cameraIndex, const std::string& plate, const std::string& time = {})
    {
        const std::string timeTag = time.empty() ? std::string() : "<T>" + time + "</T>";
        return timeTag + "<W>4097</W><C>" + std::to_string(cameraIndex) + "</C><S>num=" + plate + ";conf=90</S>";
    }

    // The local wall-clock time some seconds ago, written as the servers do.
    static std::string LocalTimeText(int secondsAgo)
    {
        const std::time_t then = std::time(nullptr) - secondsAgo;
        std::tm local {};
        localtime_r(&then, &local);
        char text[32];
        std::strftime(text, sizeof(text), "%d.%m.%Y %H:%M:%S", &local);
        return text;
    }

protected:
    // The helper drains the texts from one connected server and is stopped.
    void Receive(const std::vector<std::string>& texts)
    {
        manager_->SetServers({Server(kHandle, kConnected)});
        for (const std::string& text : texts)
            manager_->QueueProtocolEvent(kHandle, text);
        // The empty answer after the last text ends the drain.
        const int drained = manager_->CallCount(Operation::GetProtocolEvent) + static_cast<int>(texts.size()) + 1;
        helper_.SetRunning(true);
        ASSERT_TRUE(manager_->WaitForCalls(Operation::GetProtocolEvent, drained, kPatience));
        helper_.SetRunning(false);
    }

    std::shared_ptr<ScriptedServerManager> manager_ = std::make_shared<ScriptedServerManager>();
    vexa::QuvVexaHelper helper_ {manager_, 0};
};
