// Live and archive frame fetch; until built they give their documented answers.
#include "server_manager/quv_linker.h"

#include "server_manager/server_manager_codes.h"

using namespace server_manager_codes;

std::int32_t QUVLinker::GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>&,
                                      std::vector<TQuvFrame>&, std::int32_t)
{
    // This check precedes the write to count, so count is reset only when the module is loaded.
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    *count = 0;
    return kTryAgain;
}

std::int32_t QUVLinker::ReadArchiveFrame(std::int32_t, std::int32_t*, const std::vector<std::int32_t>&, bool,
                                         std::int32_t, TQuvFrame*, std::int32_t, double)
{
    // Neither the count nor the frame is written, so their earlier contents say nothing about this
    // call.
    return moduleLoaded_ ? kTryAgain : kModuleNotLoaded;
}

// Returns nothing, so a caller cannot tell from it that no stream was reset.
void QUVLinker::ResetCamStream(std::int32_t, bool) {}

void QUVLinker::ResetAllCamStreams(bool) {}
