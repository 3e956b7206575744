#pragma once

#include "server_manager/detail/quv_linker.h"
#include "tests/support/scripted_client_module.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A server manager over a scripted client. The worker runs only when a test
// asks for a short period; otherwise it stays asleep and out of the way.
class LinkerFixture
{
public:
    struct Options
    {
        bool Loads = true;
        bool HasExApi = true;
        bool NoExApi = false;
        std::chrono::milliseconds WorkerPeriod {std::chrono::hours(1)};
        processing::FrameStorageSetup Storage; // e.g. a frozen playback clock
        int LiveDecodeThreads = -1;
    };

    LinkerFixture() : LinkerFixture(Options()) { }
    explicit LinkerFixture(Options options)
    {
        auto module = std::make_unique<ScriptedClientModule>(options.Loads, options.HasExApi);
        client = module.get();
        // The operation log outlives the client, so a test can see what the
        // manager's destructor did.
        client->SetHook([log = operations](const std::string& operation) { log->Add(operation); });
        QUVLinker::Setup setup;
        setup.Module = std::move(module);
        setup.WorkerPeriod = options.WorkerPeriod;
        setup.Storage = std::move(options.Storage);
        setup.ConnectPollInterval = std::chrono::milliseconds(0);
        setup.LiveDecodeThreads = options.LiveDecodeThreads;
        linker = std::make_unique<QUVLinker>(std::move(setup), options.NoExApi);
    }

    // Lists and connects one scripted server; its handle is returned.
    int Connect(const std::string& host, ScriptedClientModule::Server server)
    {
        const int handle = server.Handle;
        client->ScriptServer(host, std::move(server));
        std::int32_t count = 0;
        linker->AddServer(host, 0, 0, 1, "secret", &count, false);
        linker->ConnectServers();
        return handle;
    }

    static ScriptedClientModule::Server Server(int handle, int first, int count)
    {
        ScriptedClientModule::Server server;
        server.Handle = handle;
        server.Description = ScriptedClientModule::Describe(first, count);
        for (int i = 0; i < count; ++i)
            server.Names.push_back("Camera " + std::to_string(first + i + 1));
        return server;
    }

    struct OperationLog
    {
        void Add(const std::string& operation)
        {
            std::lock_guard<std::mutex> lock(mutex);
            names.push_back(operation);
        }
        std::vector<std::string> Names()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return names;
        }
        std::mutex mutex;
        std::vector<std::string> names;
    };

    std::shared_ptr<OperationLog> operations = std::make_shared<OperationLog>();
    ScriptedClientModule* client = nullptr; // owned by the linker
    std::unique_ptr<QUVLinker> linker;
};
