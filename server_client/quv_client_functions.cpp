/*
 * Links the names a client library exports to the places of the function table. Each row of the
 * list gives a name, a suffix and the byte offset of one table member. A loader walks the rows,
 * builds the symbol with QuvClientExportSymbol, looks it up, and hands the address to
 * BindQuvClientEntry, which writes it at the row's offset. The rows are data only, so the compiler
 * does not notice when a suffix and the entry type in the header disagree.
 */
#include "server_client/quv_client_functions.h"

#include <cstring>

namespace {

// Stands before the name of every symbol that is looked up; the rows below leave it out.
constexpr char kExportPrefix[] = "QuvClient_";

} // namespace

// The suffix spells the parameter types: in "pct1iii", pc is char*, t1 repeats the type of
// parameter 1 and each i is an int, as in OpenServerEntry. A type name is preceded by its length,
// as in 11TServerData. The two GetCamsStatus rows share a name and differ only by the trailing
// puc, an unsigned char*, so a lookup by name alone could not tell them apart. Return types are
// not part of it: Arch_GetCurrent gives a double but has the same "$qqsi" as Arch_Open. Too few
// rows would still compile and leave entries with a null Name.
const std::array<QuvClientExport, kQuvClientEntryCount> kQuvClientExports = {{
    {"OpenServer", "$qqspct1iii", offsetof(QuvClientFunctions, OpenServer)},
    {"OpenServerEx", "$qqspct1iiius", offsetof(QuvClientFunctions, OpenServerEx)},
    {"CloseAll", "$qqsv", offsetof(QuvClientFunctions, CloseAll)},
    {"Data", "$qqsp11TServerDatapci", offsetof(QuvClientFunctions, Data)},
    {"RepairConnection", "$qqsi", offsetof(QuvClientFunctions, RepairConnection)},
    {"State", "$qqsp12TSocketStatei", offsetof(QuvClientFunctions, State)},
    {"WD", "$qqspi", offsetof(QuvClientFunctions, WD)},
    {"OperatorAns", "$qqspcoi", offsetof(QuvClientFunctions, OperatorAns)},
    {"GetAlarmInfo", "$qqsip13TCamAlarmData", offsetof(QuvClientFunctions, GetAlarmInfo)},
    {"SetExternalEvent", "$qqsiooii", offsetof(QuvClientFunctions, SetExternalEvent)},
    {"SetExternalEvent_X", "$qqsii", offsetof(QuvClientFunctions, SetExternalEvent_X)},
    {"GetDMCamStatus", "$qqsi", offsetof(QuvClientFunctions, GetDMCamStatus)},
    {"SetDMCamStatus", "$qqsio", offsetof(QuvClientFunctions, SetDMCamStatus)},
    {"SetPointOfInterest", "$qqsiii", offsetof(QuvClientFunctions, SetPointOfInterest)},
    {"SetOperator", "$qqsiii", offsetof(QuvClientFunctions, SetOperator)},
    {"Action", "$qqsii", offsetof(QuvClientFunctions, Action)},
    {"SetFastDigitCam", "$qqsi", offsetof(QuvClientFunctions, SetFastDigitCam)},
    {"GetRealSerialAJPG", "$qqsipip21TRealCamReqFromServerpuc", offsetof(QuvClientFunctions, GetRealSerialAJPG)},
    {"GetRealSerialAJPG_Ex", "$qqsipip23TRealCamReqFromServerEXppuc",
     offsetof(QuvClientFunctions, GetRealSerialAJPG_Ex)},
    {"GetCamsStatus", "$qqsip14TCamStatusData", offsetof(QuvClientFunctions, GetCamsStatus)},
    {"GetCamsStatus", "$qqsip14TCamStatusDatapuc", offsetof(QuvClientFunctions, GetCamsStatusWithFlags)},
    {"GetProtocolEvent", "$qqsipc", offsetof(QuvClientFunctions, GetProtocolEvent)},
    {"ReadIndexDia", "$qqsiiiddpusi", offsetof(QuvClientFunctions, ReadIndexDia)},
    {"ProtocolItemCount", "$qqsi", offsetof(QuvClientFunctions, ProtocolItemCount)},
    {"ProtocolGetStartItem", "$qqsi", offsetof(QuvClientFunctions, ProtocolGetStartItem)},
    {"ProtocolRead", "$qqsipipvi", offsetof(QuvClientFunctions, ProtocolRead)},
    {"BeginCamSet", "$qqsi", offsetof(QuvClientFunctions, BeginCamSet)},
    {"EndCamSet", "$qqsi", offsetof(QuvClientFunctions, EndCamSet)},
    {"GetRunConfig", "$qqsipci", offsetof(QuvClientFunctions, GetRunConfig)},
    {"ReadConfig", "$qqsipcipvi", offsetof(QuvClientFunctions, ReadConfig)},
    {"ReadMask", "$qqsipcipvi", offsetof(QuvClientFunctions, ReadMask)},
    {"WriteConfig", "$qqsipcipvi", offsetof(QuvClientFunctions, WriteConfig)},
    {"WriteMask", "$qqsipcipvi", offsetof(QuvClientFunctions, WriteMask)},
    {"ReadCamProgram", "$qqsipcipvpi", offsetof(QuvClientFunctions, ReadCamProgram)},
    {"WriteCamProgram", "$qqsipcipvi", offsetof(QuvClientFunctions, WriteCamProgram)},
    {"ReadCamCruise", "$qqsipvpi", offsetof(QuvClientFunctions, ReadCamCruise)},
    {"WriteCamCruiseCurrent", "$qqsii", offsetof(QuvClientFunctions, WriteCamCruiseCurrent)},
    {"DeleteConfig", "$qqsipci", offsetof(QuvClientFunctions, DeleteConfig)},
    {"WriteCamParamToCurrentConfig", "$qqsiipvi", offsetof(QuvClientFunctions, WriteCamParamToCurrentConfig)},
    {"ReadCamCurrentParam", "$qqsiipvi", offsetof(QuvClientFunctions, ReadCamCurrentParam)},
    {"ReadCamName", "$qqsiipvpi", offsetof(QuvClientFunctions, ReadCamName)},
    {"ReadShedule", "$qqsipvpit2t3t2t3pcit8it8i", offsetof(QuvClientFunctions, ReadShedule)},
    {"WriteShedule", "$qqsipvit2it2ipcit8it8i", offsetof(QuvClientFunctions, WriteShedule)},
    {"Arch_Open", "$qqsi", offsetof(QuvClientFunctions, Arch_Open)},
    {"Arch_Close", "$qqsi", offsetof(QuvClientFunctions, Arch_Close)},
    {"Arch_GetInfo", "$qqsipdt2", offsetof(QuvClientFunctions, Arch_GetInfo)},
    {"Arch_GetCurrent", "$qqsi", offsetof(QuvClientFunctions, Arch_GetCurrent)},
    {"Arch_FindData", "$qqsido", offsetof(QuvClientFunctions, Arch_FindData)},
    {"Arch_ReadNextAJPG", "$qqsiipipot3pdpvt3t7t3", offsetof(QuvClientFunctions, Arch_ReadNextAJPG)},
    {"Arch_ReadPrevAJPG", "$qqsiipipot3pdpvt3t7t3", offsetof(QuvClientFunctions, Arch_ReadPrevAJPG)},
    {"QuvCamTele", "$qqsii16TQuvTeleFunctionpuc", offsetof(QuvClientFunctions, QuvCamTele)},
    {"ExtPultSwitchCam", "$qqsii", offsetof(QuvClientFunctions, ExtPultSwitchCam)},
    {"VexaDetect", "$qqspcipiii", offsetof(QuvClientFunctions, VexaDetect)},
}};

std::string QuvClientExportSymbol(const QuvClientExport& entry)
{
    // The first operand must be a std::string, since two character pointers cannot be added. The
    // row for CloseAll gives "QuvClient_CloseAll$qqsv".
    return std::string(kExportPrefix) + entry.Name + entry.Suffix;
}

// Entry pointers and data pointers have the same size and representation on
// every platform with run-time symbol lookup; the copy avoids a cast between them.
void BindQuvClientEntry(QuvClientFunctions& functions, const QuvClientExport& entry, void* address)
{
    // CloseAllEntry stands for all entry types here, as function pointers share one size on these
    // platforms.
    static_assert(sizeof(QuvClientFunctions::CloseAllEntry) == sizeof(void*), "entries are pointer-sized");
    // The cast to a byte pointer makes Offset count bytes. With 8-byte pointers CloseAll, the
    // third member, lies at 16. The entry's real type plays no part in the copy, so a wrong offset
    // would silently fill another entry.
    std::memcpy(reinterpret_cast<unsigned char*>(&functions) + entry.Offset, &address, sizeof(address));
}
