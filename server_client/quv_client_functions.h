/*
 * Defines the table of function pointers through which a client library is called, and the
 * description of its exports that is used to fill it. The table is plain data: it starts out
 * empty, is filled entry by entry through BindQuvClientEntry or by assigning a complete table, and
 * is emptied by assigning a fresh one. Every member must be a single pointer, because binding
 * writes by byte offset and the size check counts pointers. A new entry therefore needs a type, a
 * member, a row in kQuvClientExports and a higher count, all together.
 */
#pragma once

#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "server_client/t_quv_tele_function.h"
#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/t_server_data.h"
#include "server_client/t_socket_state.h"

#include <array>
#include <cstddef>
#include <string>

// The 53 entries of the client library, in the library's fixed order. An
// empty entry is a null pointer. The built-in entries fill it the same way.
struct QuvClientFunctions
{
    using OpenServerEntry = int (*)(char*, char*, int, int, int);
    using OpenServerExEntry = int (*)(char*, char*, int, int, int, unsigned short);
    using CloseAllEntry = int (*)();
    using DataEntry = int (*)(TServerData*, char*, int);
    using RepairConnectionEntry = int (*)(int);
    using StateEntry = int (*)(TSocketState*, int);
    using WDEntry = int (*)(int*);
    using OperatorAnsEntry = int (*)(char*, bool, int);
    using GetAlarmInfoEntry = int (*)(int, TCamAlarmData*);
    using SetExternalEventEntry = int (*)(int, bool, bool, int, int);
    using SetExternalEvent_XEntry = int (*)(int, int);
    using GetDMCamStatusEntry = int (*)(int);
    using SetDMCamStatusEntry = int (*)(int, bool);
    using SetPointOfInterestEntry = int (*)(int, int, int);
    using SetOperatorEntry = int (*)(int, int, int);
    using ActionEntry = int (*)(int, int);
    using SetFastDigitCamEntry = int (*)(int);
    using GetRealSerialAJPGEntry = int (*)(int, int*, TRealCamReqFromServer*, unsigned char*);
    using GetRealSerialAJPG_ExEntry = int (*)(int, int*, TRealCamReqFromServerEX*, unsigned char**);
    using GetCamsStatusEntry = int (*)(int, TCamStatusData*);
    using GetCamsStatusWithFlagsEntry = int (*)(int, TCamStatusData*, unsigned char*);
    using GetProtocolEventEntry = int (*)(int, char*);
    using ReadIndexDiaEntry = int (*)(int, int, int, double, double, unsigned short*, int);
    using ProtocolItemCountEntry = int (*)(int);
    using ProtocolGetStartItemEntry = int (*)(int);
    using ProtocolReadEntry = int (*)(int, int*, void*, int);
    using BeginCamSetEntry = int (*)(int);
    using EndCamSetEntry = int (*)(int);
    using GetRunConfigEntry = int (*)(int, char*, int);
    using ReadConfigEntry = int (*)(int, char*, int, void*, int);
    using ReadMaskEntry = int (*)(int, char*, int, void*, int);
    using WriteConfigEntry = int (*)(int, char*, int, void*, int);
    using WriteMaskEntry = int (*)(int, char*, int, void*, int);
    using ReadCamProgramEntry = int (*)(int, char*, int, void*, int*);
    using WriteCamProgramEntry = int (*)(int, char*, int, void*, int);
    using ReadCamCruiseEntry = int (*)(int, void*, int*);
    using WriteCamCruiseCurrentEntry = int (*)(int, int);
    using DeleteConfigEntry = int (*)(int, char*, int);
    using WriteCamParamToCurrentConfigEntry = int (*)(int, int, void*, int);
    using ReadCamCurrentParamEntry = int (*)(int, int, void*, int);
    using ReadCamNameEntry = int (*)(int, int, void*, int*);
    using ReadSheduleEntry = int (*)(int, void*, int*, void*, int*, void*, int*, char*, int, char*, int, char*, int);
    using WriteSheduleEntry = int (*)(int, void*, int, void*, int, void*, int, char*, int, char*, int, char*, int);
    using Arch_OpenEntry = int (*)(int);
    using Arch_CloseEntry = int (*)(int);
    using Arch_GetInfoEntry = int (*)(int, double*, double*);
    using Arch_GetCurrentEntry = double (*)(int);
    using Arch_FindDataEntry = int (*)(int, double, bool);
    using Arch_ReadNextAJPGEntry = int (*)(int, int, int*, bool*, int*, double*, void*, int*, void*, int*);
    using Arch_ReadPrevAJPGEntry = int (*)(int, int, int*, bool*, int*, double*, void*, int*, void*, int*);
    using QuvCamTeleEntry = int (*)(int, int, TQuvTeleFunction, unsigned char*);
    using ExtPultSwitchCamEntry = int (*)(int, int);
    using VexaDetectEntry = int (*)(char*, int, int*, int, int);

    // Has no parameter for a protocol version; QuvDllModule uses it only when OpenServerEx is
    // empty.
    OpenServerEntry OpenServer = nullptr;
    // Takes the protocol version as its last argument. QuvDllModule prefers it for both of its
    // open calls.
    OpenServerExEntry OpenServerEx = nullptr;
    CloseAllEntry CloseAll = nullptr;
    DataEntry Data = nullptr;
    RepairConnectionEntry RepairConnection = nullptr;
    StateEntry State = nullptr;
    WDEntry WD = nullptr;
    OperatorAnsEntry OperatorAns = nullptr;
    GetAlarmInfoEntry GetAlarmInfo = nullptr;
    SetExternalEventEntry SetExternalEvent = nullptr;
    SetExternalEvent_XEntry SetExternalEvent_X = nullptr;
    GetDMCamStatusEntry GetDMCamStatus = nullptr;
    SetDMCamStatusEntry SetDMCamStatus = nullptr;
    SetPointOfInterestEntry SetPointOfInterest = nullptr;
    SetOperatorEntry SetOperator = nullptr;
    ActionEntry Action = nullptr;
    SetFastDigitCamEntry SetFastDigitCam = nullptr;
    // Works with the 48-byte records and takes the data buffer itself.
    GetRealSerialAJPGEntry GetRealSerialAJPG = nullptr;
    // Works with the 72-byte records and takes the address of a buffer pointer, so it is no
    // drop-in replacement for the entry above. Together with OpenServerEx it decides
    // QuvDllModule::HasExApi.
    GetRealSerialAJPG_ExEntry GetRealSerialAJPG_Ex = nullptr;
    // This entry and the next are two overloads exported under one name; QuvDllModule tries this
    // one first.
    GetCamsStatusEntry GetCamsStatus = nullptr;
    // Needs an additional byte buffer, which QuvDllModule supplies itself.
    GetCamsStatusWithFlagsEntry GetCamsStatusWithFlags = nullptr;
    GetProtocolEventEntry GetProtocolEvent = nullptr;
    ReadIndexDiaEntry ReadIndexDia = nullptr;
    ProtocolItemCountEntry ProtocolItemCount = nullptr;
    ProtocolGetStartItemEntry ProtocolGetStartItem = nullptr;
    ProtocolReadEntry ProtocolRead = nullptr;
    BeginCamSetEntry BeginCamSet = nullptr;
    EndCamSetEntry EndCamSet = nullptr;
    GetRunConfigEntry GetRunConfig = nullptr;
    // ReadConfig, ReadMask, WriteConfig and WriteMask have identical signatures, so mixing up two
    // of them compiles without a warning.
    ReadConfigEntry ReadConfig = nullptr;
    ReadMaskEntry ReadMask = nullptr;
    WriteConfigEntry WriteConfig = nullptr;
    WriteMaskEntry WriteMask = nullptr;
    // The last parameter is a pointer to the length, while WriteCamProgram takes the length by
    // value.
    ReadCamProgramEntry ReadCamProgram = nullptr;
    WriteCamProgramEntry WriteCamProgram = nullptr;
    ReadCamCruiseEntry ReadCamCruise = nullptr;
    WriteCamCruiseCurrentEntry WriteCamCruiseCurrent = nullptr;
    DeleteConfigEntry DeleteConfig = nullptr;
    WriteCamParamToCurrentConfigEntry WriteCamParamToCurrentConfig = nullptr;
    ReadCamCurrentParamEntry ReadCamCurrentParam = nullptr;
    // The length comes back through the last pointer; QuvDllModule::ReadCamName checks it after
    // the call.
    ReadCamNameEntry ReadCamName = nullptr;
    // Three data blocks, each with a pointer to its length, are followed by three texts with
    // lengths by value. WriteShedule has the same order but takes the block lengths by value too.
    ReadSheduleEntry ReadShedule = nullptr;
    WriteSheduleEntry WriteShedule = nullptr;
    Arch_OpenEntry Arch_Open = nullptr;
    Arch_CloseEntry Arch_Close = nullptr;
    Arch_GetInfoEntry Arch_GetInfo = nullptr;
    // The only entry that returns a double. The export suffix does not show this, so a wrong
    // return type here would bind without complaint.
    Arch_GetCurrentEntry Arch_GetCurrent = nullptr;
    Arch_FindDataEntry Arch_FindData = nullptr;
    // Has the same signature as Arch_ReadPrevAJPG; only the name keeps the two directions apart.
    Arch_ReadNextAJPGEntry Arch_ReadNextAJPG = nullptr;
    Arch_ReadPrevAJPGEntry Arch_ReadPrevAJPG = nullptr;
    QuvCamTeleEntry QuvCamTele = nullptr;
    ExtPultSwitchCamEntry ExtPultSwitchCam = nullptr;
    VexaDetectEntry VexaDetect = nullptr;
};

// Also fixes the number of rows in kQuvClientExports.
constexpr std::size_t kQuvClientEntryCount = 53;
// With 8-byte pointers this is 53 * 8 = 424 bytes. It fails when a member is added without raising
// the count, or when a member is not one pointer wide.
static_assert(sizeof(QuvClientFunctions) == kQuvClientEntryCount * sizeof(void*), "one pointer per entry");

// How one entry is exported by the library: its name and the suffix the
// library's name mangling adds, and where the entry sits in the table.
struct QuvClientExport
{
    // The name without the "QuvClient_" prefix. It is not unique, so a row is identified by name
    // and suffix together.
    const char* Name;
    // Appended to the name unchanged; it tells overloads apart.
    const char* Suffix;
    // Counted in bytes from the start of QuvClientFunctions and taken from offsetof, so the order
    // of the rows need not follow the order of the members.
    std::size_t Offset;
};

// The extern is needed because a const object at namespace scope is otherwise private to its
// source file. The rows consist of literals and offsetof values, so the list is ready before any
// dynamic initialization runs.
extern const std::array<QuvClientExport, kQuvClientEntryCount> kQuvClientExports;

// The symbol an entry is exported under: the library's own names start with
// an at sign, which ELF linkers reserve for symbol versions, so on this
// platform the name begins at "QuvClient_".
std::string QuvClientExportSymbol(const QuvClientExport& entry);

// Stores a looked-up address (or nullptr) into the entry's place in the table.
void BindQuvClientEntry(QuvClientFunctions& functions, const QuvClientExport& entry, void* address);
