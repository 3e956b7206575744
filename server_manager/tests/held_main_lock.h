/*
 * Keeps one ConnectServers call stuck for as long as the object lives, so a test can use the
 * manager meanwhile; the constructor returns only once State has been entered, and the destructor
 * lets the call finish.
 */
#pragma once

#include "server_manager/tests/linker_fixture.h"

#include <future>
#include <memory>
#include <string>

// Holds the manager's main lock: ConnectServers runs on another thread and
// stays inside the client's State call until released.
class HeldMainLock
{
public:
    explicit HeldMainLock(LinkerFixture& f) : fixture_(f)
    {
        // Shared because the hook is stored as a copyable function and a promise can only be
        // moved.
        auto entered = std::make_shared<std::promise<void>>();
        auto release = release_.get_future().share();
        f.client->SetHook([entered, release, log = f.operations](const std::string& operation) {
            log->Add(operation);
            if (operation == "State") {
                entered->set_value();
                release.wait();
            }
        });
        ScriptedClientModule::Server server = LinkerFixture::Server(1, 0, 4);
        f.client->ScriptServer("10.0.0.5", server);
        std::int32_t count = 0;
        f.linker->AddServer("10.0.0.5", 0, 0, 1, "", &count, false);
        connecting_ = std::async(std::launch::async, [&f] { f.linker->ConnectServers(); });
        entered->get_future().wait();
    }
    ~HeldMainLock()
    {
        // The hook goes before the release: another State call through it would set the same
        // promise twice and throw.
        fixture_.client->SetHook({});
        release_.set_value();
        connecting_.wait();
    }

private:
    LinkerFixture& fixture_;
    std::promise<void> release_;
    std::future<void> connecting_;
};
