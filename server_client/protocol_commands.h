#pragma once

#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"

#include <cstddef>
#include <cstdint>

// Command numbers and protocol versions of the video servers' wire protocol.
namespace protocol {

using Command = std::uint16_t;

constexpr Command kData = 1;
constexpr Command kWatchdog = 2;
constexpr Command kSetExternalEvent = 4;
constexpr Command kGetCamsStatus = 5;
constexpr Command kOperatorAns = 6;
constexpr Command kSetExternalEventX = 7;
constexpr Command kBeginCamSet = 16;
constexpr Command kReadShedule = 17;
constexpr Command kWriteShedule = 18;
constexpr Command kEndCamSet = 31;
constexpr Command kReadConfig = 32;
constexpr Command kWriteConfig = 33;
constexpr Command kGetRunConfig = 34;
constexpr Command kDeleteConfig = 35;
constexpr Command kReadMask = 36;
constexpr Command kWriteMask = 37;
constexpr Command kReadCamProgram = 38;
constexpr Command kWriteCamProgram = 39;
constexpr Command kReadCamCruise = 40;
constexpr Command kWriteCamCruiseCurrent = 41;
constexpr Command kReadCamName = 45;
constexpr Command kReadCamCurrentParam = 46;
constexpr Command kWriteCamParamToCurrentConfig = 47;
constexpr Command kProtocolItemCount = 48;
constexpr Command kProtocolGetStartItem = 49;
constexpr Command kProtocolRead = 52;
constexpr Command kReadIndexDia = 54;
constexpr Command kGetProtocolEvent = 57;
constexpr Command kSetDMCamStatus = 64;
constexpr Command kGetRealSerialAJPG = 243;
constexpr Command kSetFastDigitCam = 248;
constexpr Command kQuvCamTele = 1041;
constexpr Command kExtPultSwitchCam = 1057;
constexpr Command kSetPointOfInterest = 1073;
constexpr Command kSetOperator = 1074;
constexpr Command kAction = 1076;
constexpr Command kVexaDetect = 1808;

// Archive commands are the kind's code times 256 plus one of these.
constexpr Command kArchiveOpen = 0x10;
constexpr Command kArchiveRange = 0x11;
constexpr Command kArchiveSeek = 0x12;
constexpr Command kArchiveClose = 0x1F;
constexpr Command kArchiveNextFrame = 0x23;
constexpr Command kArchivePreviousFrame = 0x24;

constexpr int kArchiveKinds = 4;
constexpr Command kArchiveKindCodes[kArchiveKinds] = {1, 2, 3, 6};
constexpr Command kArchiveKindShift = 256;

constexpr bool IsArchiveKind(int kind)
{
    return kind >= 0 && kind < kArchiveKinds;
}

// kind must satisfy IsArchiveKind.
constexpr Command ArchiveCommand(int kind, Command subCommand)
{
    return static_cast<Command>(kArchiveKindCodes[kind] * kArchiveKindShift + subCommand);
}

// Kind of an archive command, or -1 when the command is none.
constexpr int ArchiveKindOf(Command command)
{
    for (int kind = 0; kind < kArchiveKinds; ++kind) {
        if (command / kArchiveKindShift == kArchiveKindCodes[kind])
            return kind;
    }
    return -1;
}

using Version = std::uint16_t;

// From this version on live-frame records travel in their 72-byte form.
constexpr Version kExtendedRecordsVersion = 702;
// The version the server manager opens its connections with.
constexpr Version kServerManagerVersion = 715;

// The size of the live-frame records a request carries at a version in use.
constexpr std::size_t LiveRecordSize(Version version)
{
    return version >= kExtendedRecordsVersion ? sizeof(TRealCamReqFromServerEX) : sizeof(TRealCamReqFromServer);
}

} // namespace protocol
