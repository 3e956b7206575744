/*
 * Runs single client commands for archives, external events and remote switching, and turns their
 * integer results into manager codes. Most methods wrap the client call in a lambda for
 * RunClientCommand, which checks that the module is loaded, takes the main lock and judges the
 * result by the CommandSuccess rule it was given. The archive methods first check the kind, and a
 * successful ArchFindData leaves a position from which ReadArchiveFrame then reads on.
 * GetProtocolEvent alone calls the client directly.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"

#include <cstring>

using namespace server_manager_codes;

namespace {

constexpr std::size_t kEventTextBufferSize = 512;
// An external event switched on lasts a day, at level 10.
constexpr int kExternalEventOnDuration = 86400;
constexpr int kExternalEventOnLevel = 10;

} // namespace

// The rules differ on zero: a result of 0 fails under Positive and passes under NotNegative, while
// -1 passes only under Always.
bool QUVLinker::Succeeded(CommandSuccess rule, int result)
{
    switch (rule) {
    case CommandSuccess::Positive:
        return result >= 1;
    case CommandSuccess::NotNegative:
        return result >= 0;
    case CommandSuccess::Always:
        return true;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// The call runs inside the main lock, so it must be short. Its number is reduced to kDone or
// kFailed; a command with more to return must write it through a captured pointer.
std::int32_t QUVLinker::RunClientCommand(CommandSuccess rule, const std::function<int()>& call)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    return UnderMainLock(kQueryTries, kFailed, [&] { return Succeeded(rule, call()) ? kDone : kFailed; });
}

std::int32_t QUVLinker::ArchOpen(std::uint32_t kind, bool open)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    const int archive = static_cast<int>(kind);
    if (!open)
        return RunClientCommand(CommandSuccess::Positive, [&] { return module_->Arch_Close(archive); });
    // The lambda gives its own 1 or 0 for the Positive rule, since opening and having a range are
    // two separate client calls.
    return RunClientCommand(CommandSuccess::Positive, [&] {
        if (module_->Arch_Open(archive) < 0)
            return 0;
        // An archive that opens but has no range is no use.
        double from = 0.0;
        double to = 0.0;
        // Equal ends count as no range: from 5.0 to 5.0 gives 0, and so kFailed.
        return module_->Arch_GetInfo(archive, &from, &to) > 0 && to > from ? 1 : 0;
    });
}

std::int32_t QUVLinker::ArchFindData(std::uint32_t kind, double time, std::int32_t forward)
{
    // The kind also indexes archivePositions_ below, so this test guards that access as well.
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    // The stored true marks the position as changed, and TakeArchiveVideoFrame then drops the
    // kind's decoder entries before its next block. A failed search leaves the old position, and
    // reading goes on from there.
    return RunClientCommand(CommandSuccess::Positive, [&] {
        const int result = module_->Arch_FindData(static_cast<int>(kind), time, forward != 0);
        // Reading goes on from the asked time, not the found one.
        if (result >= 1)
            archivePositions_[kind] = ArchivePosition {time, true};
        return result;
    });
}

std::int32_t QUVLinker::ArchGetInfo(std::uint32_t kind, double* from, double* to)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    return RunClientCommand(CommandSuccess::Positive, [&] {
        // Locals take the client's answer, so the caller's values stay untouched when the call
        // fails.
        double start = 0.0;
        double end = 0.0;
        const int result = module_->Arch_GetInfo(static_cast<int>(kind), &start, &end);
        if (result >= 1) {
            *from = start;
            *to = end;
        }
        return result;
    });
}

std::int32_t QUVLinker::ArchGetCurrent(std::uint32_t kind, double* position)
{
    if (kind > kArchiveKindsMax)
        return kBadArgument;
    // The position itself is the answer and the client gives no result code, so the rule is Always
    // and the 0 returned below is ignored.
    return RunClientCommand(CommandSuccess::Always, [&] {
        *position = module_->Arch_GetCurrent(static_cast<int>(kind));
        return 0;
    });
}

// The number-plate helper polls this every 100 ms: it takes no main lock.
std::int32_t QUVLinker::GetProtocolEvent(std::uint32_t serverHandle, std::string& text)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    char buffer[kEventTextBufferSize] = {};
    const int result = module_->GetProtocolEvent(static_cast<int>(serverHandle), buffer);
    // The buffer starts zeroed, so the text is empty if the client writes nothing, and strnlen
    // stops at the buffer's end if no terminator is found. The text is replaced even when the
    // result is kFailed.
    text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return result >= 1 ? kDone : kFailed;
}

// Switching off sends the same two flags with duration and level 0. The rule is stricter than in
// SetExternalEvent: a client result of 0 is a failure here and a success there.
std::int32_t QUVLinker::SwitchExternalEvent(std::int32_t camera, bool on)
{
    return RunClientCommand(CommandSuccess::Positive, [&] {
        return module_->SetExternalEvent(camera - 1, false, true, on ? kExternalEventOnDuration : 0,
                                         on ? kExternalEventOnLevel : 0);
    });
}

std::int32_t QUVLinker::SetDMCamStatus(std::int32_t camera, bool value)
{
    return RunClientCommand(CommandSuccess::Positive, [&] { return module_->SetDMCamStatus(camera - 1, value); });
}

std::int32_t QUVLinker::SetExternalEvent(std::int32_t camera, bool flag1, bool flag2, std::int32_t value1,
                                         std::int32_t value2)
{
    return RunClientCommand(CommandSuccess::NotNegative,
                            [&] { return module_->SetExternalEvent(camera - 1, flag1, flag2, value1, value2); });
}

std::int32_t QUVLinker::SetExternalEvent_X(std::uint32_t serverHandle, std::int32_t value)
{
    return RunClientCommand(CommandSuccess::NotNegative,
                            [&] { return module_->SetExternalEvent_X(static_cast<int>(serverHandle), value); });
}

std::int32_t QUVLinker::ExtPultSwitchCam(std::uint32_t serverHandle, std::int32_t camera)
{
    // Only the camera is shifted to count from 0; the server handle goes on as it is.
    return RunClientCommand(CommandSuccess::NotNegative,
                            [&] { return module_->ExtPultSwitchCam(static_cast<int>(serverHandle), camera - 1); });
}

std::int32_t QUVLinker::ReadIndexDia(std::int32_t serverHandle, std::int32_t number1, std::int32_t number2,
                                     double time1, double time2, std::uint16_t* buffer, std::int32_t size)
{
    // Both numbers are shifted to count from 0. The client's result is only tested for its sign,
    // so its value does not reach the caller.
    return RunClientCommand(CommandSuccess::NotNegative, [&] {
        return module_->ReadIndexDia(serverHandle, number1 - 1, number2 - 1, time1, time2, buffer, size);
    });
}
