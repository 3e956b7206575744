// Frame pacing belongs to the frame sync; the manager forwards to it.
#include "server_manager/detail/quv_linker.h"

// Forwards subscriptions, pausing, direction, mode and frame rate to frameSync_ and hands its
// results back unchanged. Nothing here takes the main lock or checks that the module is loaded.
// Camera numbers go on as the caller gave them, not reduced by one as in the client commands. The
// unnamed number before the callback in SubscribeLive is accepted but not passed on.
std::int32_t QUVLinker::SubscribeLive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize, std::int32_t,
                                      FrameCallback callback, void* user)
{
    return frameSync_->SubscribeLive(camera, buffer, bufferSize, callback, user);
}

std::int32_t QUVLinker::UnsubscribeLive(std::int32_t camera, FrameCallback callback, void* user)
{
    return frameSync_->UnsubscribeLive(camera, callback, user);
}

std::int32_t QUVLinker::SetLivePaused(bool paused)
{
    return frameSync_->SetLivePaused(paused);
}

std::int32_t QUVLinker::SetPlayDirection(std::int32_t forward)
{
    return frameSync_->SetPlayDirection(forward);
}

std::int32_t QUVLinker::GetPlayDirection(std::int32_t* forward)
{
    return frameSync_->GetPlayDirection(forward);
}

// Unlike in SubscribeLive, each argument here reaches the frame sync.
std::int32_t QUVLinker::SubscribeArchive(std::int32_t camera, std::uint8_t* buffer, std::int32_t bufferSize,
                                         FrameCallback callback, void* user)
{
    return frameSync_->SubscribeArchive(camera, buffer, bufferSize, callback, user);
}

std::int32_t QUVLinker::UnsubscribeArchive(std::int32_t camera, FrameCallback callback, void* user)
{
    return frameSync_->UnsubscribeArchive(camera, callback, user);
}

std::int32_t QUVLinker::SetPlayPaused(bool paused)
{
    return frameSync_->SetPlayPaused(paused);
}

std::int32_t QUVLinker::SetPlayMode(std::int32_t mode)
{
    return frameSync_->SetPlayMode(mode);
}

std::int32_t QUVLinker::GetPlayMode(std::int32_t* mode)
{
    return frameSync_->GetPlayMode(mode);
}

// Gives no result, so the caller cannot learn from it whether the rate was taken.
void QUVLinker::SetCamFps(std::int32_t camera, std::int32_t fps)
{
    frameSync_->SetCamFps(camera, fps);
}
