/*
 * Runs the background loop that trims decoders and keeps server states current. Each tick starts
 * after a wait on stopEvent_, so setting that event ends the thread without waiting out the
 * period. The tick counter and failed-poll counts live on the thread's own stack and need no lock.
 */
#include "server_manager/detail/quv_linker.h"

#include "foundation/platform/critical_section_lock.h"
#include "server_client/i_quv_module.h"

#include "foundation/time_conversions.h"

namespace {

constexpr double kOneSecondInDays = 1.0 / time_conversions::kSecondsPerDay;

} // namespace

void QUVLinker::WorkerThread()
{
    unsigned tick = 0;
    std::array<int, kServersMax> failedPolls {};
    while (!stopEvent_.Wait(workerPeriod_))
        WorkerTick(tick, failedPolls);
}

void QUVLinker::WorkerTick(unsigned& tick, std::array<int, kServersMax>& failedPolls)
{
    if (!module_ || !moduleLoaded_ || started_ == 0)
        return;
    TrimIdleDecoders();
    // The network pass runs every second tick.
    if (tick++ % 2 != 0)
        return;
    int events = 0;
    module_->WD(&events);
    RefreshCamStatus();
    PollServerStates(failedPolls);
}

void QUVLinker::TrimIdleDecoders()
{
    frameStorage_->RemoveIdleProcessors();
    // OLE dates count in days, hence the one-second limit as a fraction of a day.
    if (time_conversions::NowOleDate() - lastLiveFetch_ > kOneSecondInDays)
        frameStorage_->RemoveAllProcessors();
}

// The first repair comes on the 15th failed poll in a row, then on every 30th;
// a poll that sees state 0 neither counts nor resets.
void QUVLinker::PollServerStates(std::array<int, kServersMax>& failedPolls)
{
    CriticalSectionLock lock(mainLock_);
    for (std::size_t i = 0; i < servers_.size() && !stopEvent_.IsSet(); ++i) {
        ServerRecord& record = servers_[i];
        if (record.Handle == 0)
            continue;
        TSocketState state = socket_state::kClosed;
        module_->State(&state, record.Handle);
        record.State = state;
        if (state == socket_state::kConnected) {
            failedPolls[i] = 0;
            if (!record.InfoRead)
                DescribeConnectedServer(record);
            continue;
        }
        // Makes the next connected poll describe the server again, as its cameras may have
        // changed.
        record.InfoRead = false;
        if (state != socket_state::kClosed && ++failedPolls[i] == kFailedPollsBeforeRepair) {
            module_->RepairConnection(record.Handle);
            // Starting from -15, it takes 30 more failed polls to reach 15 again.
            failedPolls[i] = -kFailedPollsBeforeRepair;
        }
    }
}
