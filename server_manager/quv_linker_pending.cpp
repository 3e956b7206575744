// Operations whose behaviour comes with frame fetch, archive commands and
// frame pacing; until then they give their documented answers.
#include "server_manager/quv_linker.h"

#include "server_manager/server_manager_codes.h"

using namespace server_manager_codes;

namespace {

// The highest kind accepted, not a count: the checks use >, so 0 to 3 pass and 4 is refused.
constexpr std::uint32_t kArchiveKindsMax = 3;

} // namespace

// Contains the return itself, so nothing after it in a function runs. It reads moduleLoaded_ and
// therefore works only inside QUVLinker's members.
#define QUV_PENDING_CLIENT_CALL() return moduleLoaded_ ? kFailed : kModuleNotLoaded

std::int32_t QUVLinker::ArchOpen(std::uint32_t kind, bool)
{
    // The kind is tested before the module, so kind 4 answers kBadArgument even when the module is
    // not loaded.
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::ArchFindData(std::uint32_t kind, double, std::int32_t)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    QUV_PENDING_CLIENT_CALL();
}

// Neither time is written on any path, so a caller must look at the result before using them.
std::int32_t QUVLinker::ArchGetInfo(std::uint32_t kind, double*, double*)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    QUV_PENDING_CLIENT_CALL();
}

// The position is left as the caller had it, whichever code is returned.
std::int32_t QUVLinker::ArchGetCurrent(std::uint32_t kind, double*)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>&,
                                      std::vector<TQuvFrame>&, std::int32_t)
{
    // Returns before count is touched; a caller that gets kModuleNotLoaded still has its old
    // count.
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    *count = 0;
    // The zero count goes with kTryAgain, and the frames vector keeps what it held. A caller that
    // loops on this code needs a limit of its own.
    return kTryAgain;
}

std::int32_t QUVLinker::ReadArchiveFrame(std::int32_t, std::int32_t*, const std::vector<std::int32_t>&, bool,
                                         std::int32_t, TQuvFrame*, std::int32_t, double)
{
    // Unlike GetLiveFrames, this leaves the count alone in both cases, as well as the frame.
    return moduleLoaded_ ? kTryAgain : kModuleNotLoaded;
}

// The text is not changed, so an old event stays in a reused string.
std::int32_t QUVLinker::GetProtocolEvent(std::uint32_t, std::string&)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::SwitchExternalEvent(std::int32_t, bool)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::SetDMCamStatus(std::int32_t, bool)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::SetExternalEvent(std::int32_t, bool, bool, std::int32_t, std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::SetExternalEvent_X(std::uint32_t, std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::ExtPultSwitchCam(std::uint32_t, std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::ReadIndexDia(std::int32_t, std::int32_t, std::int32_t, double, double, std::uint16_t*,
                                     std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::CamTeleWithSpeeds(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::CamTeleWithParams(std::int32_t, std::int32_t, const std::uint8_t* parameters)
{
    // A null block is a bad argument whether or not the module is loaded, as this test comes
    // first.
    if (!parameters)
        return kBadArgument;
    QUV_PENDING_CLIENT_CALL();
}

std::int32_t QUVLinker::CamTele(std::int32_t, std::int32_t)
{
    QUV_PENDING_CLIENT_CALL();
}

// Answers kDone without looking at moduleLoaded_, unlike the CamTele calls above; the speed is not
// stored.
std::int32_t QUVLinker::SetTeleSpeedH(std::int32_t, std::int32_t)
{
    return kDone;
}

std::int32_t QUVLinker::SetTeleSpeedV(std::int32_t, std::int32_t)
{
    return kDone;
}

// The speed is not written in spite of kDone, so the caller's variable should hold a value
// beforehand.
std::int32_t QUVLinker::GetTeleSpeedH(std::int32_t, std::int32_t*)
{
    return kDone;
}

std::int32_t QUVLinker::GetTeleSpeedV(std::int32_t, std::int32_t*)
{
    return kDone;
}

void QUVLinker::SetCamFps(std::int32_t, std::int32_t) {}

// Neither the buffer, the callback nor the user value is kept, so no frame is delivered as a
// result of this call.
std::int32_t QUVLinker::SubscribeLive(std::int32_t, std::uint8_t*, std::int32_t, std::int32_t, FrameCallback, void*)
{
    return kDone;
}

// Gives kDone for a callback that was never subscribed too.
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

// The direction is not written; the caller reads back its own value.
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

// As with GetPlayDirection, kDone does not mean that the mode was filled in.
std::int32_t QUVLinker::GetPlayMode(std::int32_t*)
{
    return kDone;
}

void QUVLinker::ResetCamStream(std::int32_t, bool) {}

void QUVLinker::ResetAllCamStreams(bool) {}
