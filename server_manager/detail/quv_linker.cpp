/*
 * Builds the server manager around one video-server client and takes it down again. Construction
 * loads the client, then creates the decode pool and the frame sync, and starts the worker thread
 * last, when the objects set up here exist. The frame sync fetches live pictures through a
 * callback into this object, so destruction stops deliveries first, then the worker, and only then
 * drops the servers, the frame storage and the client.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/server_manager_codes.h"

#include "foundation/platform/processor_count.h"
#include "server_client/client_link_type.h"
#include "server_client/i_quv_module.h"
#include "server_client/quv_dll_module.h"
#include "server_client/quv_dll_wrapper_module.h"

#include <algorithm>

using namespace server_manager_codes;

namespace {

// Sets only the client; the periods stay at 1000 ms and 10 ms, and LiveDecodeThreads at -1, so the
// processor count decides. An unknown type leaves Module null.
QUVLinker::Setup SetupFor(int moduleType)
{
    QUVLinker::Setup setup;
    setup.Module = QUVLinker::CreateModule(moduleType);
    return setup;
}

} // namespace

std::unique_ptr<IQuvModule> QUVLinker::CreateModule(int moduleType)
{
    switch (moduleType) {
    case client_link::kLibrary:
        return std::make_unique<QuvDllModule>(false);
    case client_link::kBuiltIn:
        return std::make_unique<QuvDllModule>(true);
    case client_link::kClassForm:
        return std::make_unique<quv_stuff::QuvDllWrapperModule>();
    default:
        return nullptr;
    }
}

QUVLinker::QUVLinker(int moduleType, bool noExApi) : QUVLinker(SetupFor(moduleType), noExApi)
{
}

QUVLinker::QUVLinker(Setup setup, bool noExApi)
    : workerPeriod_(setup.WorkerPeriod), connectPollInterval_(setup.ConnectPollInterval)
{
    frameStorage_
        = std::make_unique<processing::MPEG4FrameStorage>(platform::ProcessorCount(), std::move(setup.Storage));
    module_ = std::move(setup.Module);
    // With a null client the manager is still built, but counts as not loaded, and the frame
    // sync's threads then idle.
    if (module_) {
        module_->Load();
        moduleLoaded_ = module_->IsLoaded();
    }
    if (moduleLoaded_)
        extendedEntries_ = module_->HasExApi();
    // The flag can only switch the extended entries off; it cannot claim them for a client without
    // them.
    if (noExApi)
        extendedEntries_ = false;
    // With 4 processors this gives 3 threads, with 16 the cap of 7, and with one processor 0.
    const int liveThreads = setup.LiveDecodeThreads >= 0
                                ? setup.LiveDecodeThreads
                                : std::min(static_cast<int>(platform::ProcessorCount()) - 1, kLiveDecodeThreadsMax);
    livePool_ = std::make_unique<LiveDecodePool>(liveThreads);
    frameSync_ = std::make_unique<QuvDllFrameSync>(
        *this, moduleLoaded_, QuvDllFrameSync::Timing {},
        [this](std::int32_t* count, const std::vector<std::int32_t>& cameras, std::vector<TQuvFrame>& frames) {
            return FetchLiveForDelivery(count, cameras, frames);
        });
    worker_ = std::thread([this] { WorkerThread(); });
}

QUVLinker::~QUVLinker()
{
    // Joins the delivery threads, then waits out the pictures on the pool,
    // which hand themselves to the frame sync: no frame callback runs from
    // here on.
    frameSync_->StopThreads();
    livePool_->WaitPosted();
    frameSync_.reset();
    stopEvent_.Set();
    // The worker checks the stop event between servers and cameras, so a
    // join ends as soon as its current client call returns.
    worker_.join();
    started_ = 0;
    {
        // The worker is joined before this lock is taken, so it cannot be waiting for it here.
        std::lock_guard<platform::CriticalSection> lock(mainLock_);
        RemoveServers(true);
    }
    frameStorage_.reset();
    module_.reset();
}

bool QUVLinker::IsModuleLoaded()
{
    // Answers what the constructor stored, without asking the client again.
    return moduleLoaded_;
}

std::int32_t QUVLinker::NotSupportedA(std::int32_t)
{
    return kNotSupported;
}

std::int32_t QUVLinker::NotSupportedB(std::int32_t, std::int32_t)
{
    return kNotSupported;
}
