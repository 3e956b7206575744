/*
 * Lends each camera's stream state to one decode at a time and resets states on request.
 * DecodeJpegFrame takes the state out of streamStates_, decodes with it and puts it back, so
 * mainLock_ is taken only for the two short map steps. The map is keyed by 0-based camera.
 */
#include "server_manager/detail/quv_linker.h"

#include "foundation/platform/critical_section_lock.h"

std::unique_ptr<StreamState> QUVLinker::TakeStreamState(std::int32_t cam0)
{
    CriticalSectionLock lock(mainLock_);
    // Creates an empty entry if there is none. The entry stays behind as null, and PutStreamState
    // looks for it on return.
    std::unique_ptr<StreamState>& entry = streamStates_[cam0];
    std::unique_ptr<StreamState> state = std::move(entry);
    if (!state) {
        state = std::make_unique<StreamState>();
        state->Camera = cam0;
    }
    return state;
}

// A state taken out while the map was emptied is dropped unless asked otherwise.
void QUVLinker::PutStreamState(std::unique_ptr<StreamState> state, bool insertIfMissing)
{
    CriticalSectionLock lock(mainLock_);
    const auto entry = streamStates_.find(state->Camera);
    if (entry != streamStates_.end())
        entry->second = std::move(state);
    else if (insertIfMissing)
        streamStates_.emplace(state->Camera, std::move(state));
}

bool QUVLinker::DecodeJpegFrame(std::int32_t format, CameraFrameDecoder::Road road, const JpegFrameInfo& info,
                                TQuvFrame& out, bool useStreamState)
{
    // Frames that need no stored picture skip the map altogether.
    if (!useStreamState || !CameraFrameDecoder::DecodesPicture(format, info.SideLength))
        return frameDecoder_.DecodeJpegFrame(format, road, info, out, nullptr);
    std::unique_ptr<StreamState> state = TakeStreamState(info.Camera);
    const bool decoded = frameDecoder_.DecodeJpegFrame(format, road, info, out, state.get());
    // With false, a state whose entry ResetAllCamStreams erased during the decode is dropped, so
    // the old picture does not come back.
    PutStreamState(std::move(state), false);
    return decoded;
}

void QUVLinker::ResetCamStream(std::int32_t camera, bool light)
{
    UnderMainLock(kStreamResetTries, [&] {
        const auto entry = streamStates_.find(camera - 1);
        // The pointer is null while a decode has the state out.
        if (entry != streamStates_.end() && entry->second)
            entry->second->Reset(light);
    });
}

void QUVLinker::ResetAllCamStreams(bool light)
{
    UnderMainLock(kStreamResetTries, [&] {
        if (!light) {
            streamStates_.clear();
            return;
        }
        for (auto& entry : streamStates_) {
            if (entry.second)
                entry.second->Reset(true);
        }
    });
}
