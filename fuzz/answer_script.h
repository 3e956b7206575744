#pragma once

#include "server_client/client_core.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The client operations of the answer-stream target, chosen by a short script
// at the front of its input; the rest of the input is what the server sends.
// The seed recorder runs the same scripts against the fake video server.
//
// Script bytes: the first holds the step count less one in its low four bits
// and, in bit 7, a connection opened without a protocol version; then two
// bytes per step, the operation and its argument.
namespace answer_script {

enum class Operation : std::uint8_t
{
    Login,
    Watchdog,
    CamsStatus,
    CamsStatusWithFlags,
    CameraName,
    ProtocolEvent,
    IndexData,
    LiveFramesPlainForm,
    LiveFrames,
    ArchiveOpen,
    ArchiveRange,
    ArchiveSeek,
    ArchiveNext,
    ArchivePrevious,
    ArchiveClose,
    PanTilt,
    Schedule,
    RunConfig,
    CamProgram,
    ProtocolRead,
    ExternalEvent,
    // Added after the first corpus, so its seeds keep their meaning.
    ProtocolItems,
    CamSet,
    NamedRead,
    NamedWrite,
    CamCruiseRead,
    CamCruiseWrite,
    CamParamRead,
    CamParamWrite,
    ScheduleWrite,
    OperatorAnswer,
    CameraCommand,
    VexaDetect,
    AlarmInfo,
    Count
};

struct Step
{
    Operation What = Operation::Login;
    std::uint8_t Argument = 0;
};

struct Script
{
    bool VersionZero = false;
    std::vector<Step> Steps;
};

constexpr char kPassword[] = "secret  ";
constexpr int kStreamParam = 1;

std::vector<std::uint8_t> Encode(const Script& script);
// The bytes the script took from the front of data; 0 when there is no whole step.
std::size_t Decode(const std::uint8_t* data, std::size_t size, Script& script);
unsigned short VersionOf(const Script& script);

// Runs one step on the connection. An output that breaks its operation's
// contract (a length beyond its buffer, an unterminated text, ...) aborts:
// that is a finding.
void Run(ClientCore& client, int handle, const Step& step);

} // namespace answer_script
