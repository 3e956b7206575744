// Frame pacing; until the frame sync is built the operations give their documented answers.
#include "server_manager/quv_linker.h"

#include "server_manager/server_manager_codes.h"

using namespace server_manager_codes;

// Accepts any camera and any callback, null included, because no argument is looked at or kept.
std::int32_t QUVLinker::SubscribeLive(std::int32_t, std::uint8_t*, std::int32_t, std::int32_t, FrameCallback, void*)
{
    return kDone;
}

// Needs no earlier SubscribeLive to answer kDone.
std::int32_t QUVLinker::UnsubscribeLive(std::int32_t, FrameCallback, void*)
{
    return kDone;
}

std::int32_t QUVLinker::SetLivePaused(bool)
{
    return kDone;
}

std::int32_t QUVLinker::SetPlayDirection(std::int32_t)
{
    return kDone;
}

// kDone comes without a write to the output, so the caller must set its variable first.
std::int32_t QUVLinker::GetPlayDirection(std::int32_t*)
{
    return kDone;
}

std::int32_t QUVLinker::SubscribeArchive(std::int32_t, std::uint8_t*, std::int32_t, FrameCallback, void*)
{
    return kDone;
}

std::int32_t QUVLinker::UnsubscribeArchive(std::int32_t, FrameCallback, void*)
{
    return kDone;
}

std::int32_t QUVLinker::SetPlayPaused(bool)
{
    return kDone;
}

std::int32_t QUVLinker::SetPlayMode(std::int32_t)
{
    return kDone;
}

// The mode passed to SetPlayMode cannot be read back here; the output stays untouched.
std::int32_t QUVLinker::GetPlayMode(std::int32_t*)
{
    return kDone;
}

void QUVLinker::SetCamFps(std::int32_t, std::int32_t) {}
