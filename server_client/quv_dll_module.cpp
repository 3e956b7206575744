/*
 * Gives the rest of the program one object through which to call a video client, either the
 * built-in one or a loaded library. Load fills the function table, and each call then goes through
 * its table entry inside a fault guard. Most wrappers use Call, which clears the fault flag
 * afterwards; GetProtocolEvent and ReadIndexDia treat the flag differently. Some wrappers also
 * choose between two entries, depending on which of them the table holds. Load must come before
 * the other calls, since until then the entries are empty.
 */
#include "server_client/quv_dll_module.h"

#include "server_client/builtin_client.h"
#include "server_client/client_result_codes.h"
#include "server_client/detail/client_fault_guard.h"
#include "server_client/detail/client_library_loader.h"

#include <vector>

namespace {

// The size in bytes of the name buffer that callers of ReadCamName provide.
constexpr int kNameCapacity = 128;

// Allocated on first use and kept until the process ends. One buffer serves every module object.
unsigned char* SharedFlagBuffer()
{
    static std::vector<unsigned char> buffer(QuvDllModule::kSharedFlagBufferSize);
    return buffer.data();
}

// The table's entries take texts they do not change as char*.
char* Text(const char* text)
{
    return const_cast<char*>(text);
}

// A guarded call after which the fault flag is cleared again.
template <typename Result, typename... Parameters, typename... Arguments>
Result Call(const char* call, Result (*entry)(Parameters...), Arguments&&... arguments)
{
    // The guard needs a place to report a fault, but Call does not read it: its caller sees only
    // the result. Parameters and Arguments are separate packs because the entry's types and the
    // forwarded types differ, such as int and int&.
    bool faulted = false;
    const Result result = client_fault::Guarded(call, entry, &faulted, std::forward<Arguments>(arguments)...);
    client_fault::Clear();
    return result;
}

} // namespace

// Only chooses the source. A built-in module has no library object, and in both cases the table
// stays empty until Load.
QuvDllModule::QuvDllModule(bool builtIn)
    : library_(builtIn ? nullptr : std::make_unique<ClientLibraryLoader>()), builtIn_(builtIn)
{
}

// Takes ownership of the library. A null pointer is accepted here and makes Load return
// kLibraryNotLoaded.
QuvDllModule::QuvDllModule(std::unique_ptr<IClientLibrary> library) : library_(std::move(library)), builtIn_(false)
{
}

// The library stays loaded (ClientLibraryLoader keeps it until the process ends).
QuvDllModule::~QuvDllModule() = default;

// Tells that Load succeeded, not that every entry was found; single entries can still be empty.
bool QuvDllModule::IsLoaded()
{
    return loaded_;
}

// Returns 0 on success. When the library cannot be loaded, the table and the loaded flag keep
// their earlier state.
int QuvDllModule::Load()
{
    if (builtIn_) {
        // Copies the whole table at once, with no symbol lookup.
        functions_ = builtin_client::Functions();
        loaded_ = true;
        return 0;
    }
    if (!library_ || !library_->Load())
        return client_result::kLibraryNotLoaded;
    // Every entry is overwritten, so nothing from an earlier Load survives. A symbol that comes
    // back as nullptr does not stop the loop; it leaves that entry empty. The temporary string
    // lives until the statement ends, so its c_str() stays valid during the lookup.
    for (const QuvClientExport& entry : kQuvClientExports)
        BindQuvClientEntry(functions_, entry, library_->Symbol(QuvClientExportSymbol(entry).c_str()));
    loaded_ = true;
    return 0;
}

// The table is emptied with the library, so a call after Unload meets empty
// entries (guarded) instead of code that is no longer mapped.
int QuvDllModule::Unload()
{
    loaded_ = false;
    // A built-in module keeps its table, as its code is part of the program; only IsLoaded
    // changes.
    if (!builtIn_ && library_) {
        // Emptied before the library is released, so the table at no time points into code that is
        // gone. The library object itself is kept, which lets Load run again.
        functions_ = QuvClientFunctions();
        library_->Unload();
    }
    return 0;
}

// Both entries are required, since a connection opened with a version is of use here only if the
// matching frame call exists too. It looks at the table, so it gives false before Load.
bool QuvDllModule::HasExApi()
{
    return functions_.OpenServerEx && functions_.GetRealSerialAJPG_Ex;
}

int QuvDllModule::OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam)
{
    // The extended entry is preferred even though the caller named no version; 0 is passed in its
    // place.
    if (functions_.OpenServerEx)
        return Call("!SEHOpenServer", functions_.OpenServerEx, Text(hostName), Text(ipText), port, rateLimitKBps,
                    streamParam, static_cast<unsigned short>(0));
    return Call("!SEHOpenServer", functions_.OpenServer, Text(hostName), Text(ipText), port, rateLimitKBps,
                streamParam);
}

int QuvDllModule::OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                               unsigned short protocolVersion)
{
    if (functions_.OpenServerEx)
        return Call("!SEHOpenServer", functions_.OpenServerEx, Text(hostName), Text(ipText), port, rateLimitKBps,
                    streamParam, protocolVersion);
    // This entry cannot carry a version, so protocolVersion is dropped without notice. HasExApi
    // tells beforehand whether it would be used.
    return Call("!SEHOpenServer", functions_.OpenServer, Text(hostName), Text(ipText), port, rateLimitKBps,
                streamParam);
}

int QuvDllModule::CloseAll()
{
    // As in the other plain wrappers, the entry is not tested for null here; an empty one is
    // passed on to the guard.
    return Call("!SEHCloseAll", functions_.CloseAll);
}

int QuvDllModule::Data(TServerData* out, const char* password, int handle)
{
    return Call("!SEHData", functions_.Data, out, Text(password), handle);
}

int QuvDllModule::RepairConnection(int handle)
{
    return Call("!SEHRepairConnection", functions_.RepairConnection, handle);
}

int QuvDllModule::State(TSocketState* out, int handle)
{
    return Call("!SEHState", functions_.State, out, handle);
}

int QuvDllModule::WD(int* eventCount)
{
    return Call("!SEHWD", functions_.WD, eventCount);
}

int QuvDllModule::GetAlarmInfo(int camera, TCamAlarmData* out)
{
    return Call("!SEHGetAlarmInfo", functions_.GetAlarmInfo, camera, out);
}

int QuvDllModule::SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    return Call("!SEHSetExternalEvent", functions_.SetExternalEvent, camera, a, b, c, d);
}

int QuvDllModule::SetExternalEvent_X(int handle, int value)
{
    return Call("!SEHSetExternalEvent_X", functions_.SetExternalEvent_X, handle, value);
}

int QuvDllModule::GetDMCamStatus(int camera)
{
    return Call("!SEHGetDMCamStatus", functions_.GetDMCamStatus, camera);
}

int QuvDllModule::SetDMCamStatus(int camera, bool on)
{
    return Call("!SEHSetDMCamStatus", functions_.SetDMCamStatus, camera, on);
}

int QuvDllModule::GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data)
{
    return Call("!SEHGetRealSerialAJPG", functions_.GetRealSerialAJPG, handle, count, records, data);
}

int QuvDllModule::GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data)
{
    // There is no fallback to GetRealSerialAJPG, because its records and its data argument have
    // other types.
    return Call("!QUV_GetRealSerialAJPG_Ex", functions_.GetRealSerialAJPG_Ex, handle, count, records, data);
}

int QuvDllModule::GetCamsStatus(int handle, TCamStatusData* out)
{
    if (functions_.GetCamsStatus)
        return Call("!SEHGetCamsStatus", functions_.GetCamsStatus, handle, out);
    // The flags land in the shared buffer and are not passed on to the caller.
    if (functions_.GetCamsStatusWithFlags)
        return Call("!SEHGetCamsStatus", functions_.GetCamsStatusWithFlags, handle, out, SharedFlagBuffer());
    // With neither entry present nothing is called: out stays untouched and the fault flag is not
    // cleared.
    return 0;
}

// The one call that leaves the fault flag as the guard set it.
int QuvDllModule::GetProtocolEvent(int handle, char* text)
{
    // Nothing can fault without an entry, so a flag left by an earlier call is cleared here;
    // otherwise it would look like a fault of this call.
    if (!functions_.GetProtocolEvent) {
        client_fault::Clear();
        return 0;
    }
    bool faulted = false;
    return client_fault::Guarded("!SEHGetProtocolEvent", functions_.GetProtocolEvent, &faulted, handle, text);
}

// A fault of this call itself gives 0 and clears the flag; a flag that an
// earlier call left set does not turn this call's answer into 0.
int QuvDllModule::ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c)
{
    // Unlike GetProtocolEvent, this leaves the fault flag as it was.
    if (!functions_.ReadIndexDia)
        return 0;
    // The local variable reports on this one call, which the shared flag could not do, since it
    // may still be set from before.
    bool faulted = false;
    const int result
        = client_fault::Guarded("!QUV_ReadIndexDia", functions_.ReadIndexDia, &faulted, handle, a, b, t1, t2, out, c);
    if (!faulted)
        return result;
    client_fault::Clear();
    return 0;
}

// A name the caller's 128 bytes cannot hold (or a length without a buffer)
// is not taken: the length reads 0.
int QuvDllModule::ReadCamName(int handle, int camera, void* name, int* length)
{
    const int result = Call("!SEHReadCamName", functions_.ReadCamName, handle, camera, name, length);
    // Checked only when the call reports success. A length of 128 is kept; 129, -1, or 5 with a
    // null name become 0. The null test on length comes before it is read.
    if (result > 0 && length && (*length > kNameCapacity || *length < 0 || (*length > 0 && !name)))
        *length = 0;
    // The result is not changed, so a positive result with a length of 0 means that there is no
    // name to use.
    return result;
}

int QuvDllModule::Arch_Open(int kind)
{
    return Call("!SEHArch_Open", functions_.Arch_Open, kind);
}

int QuvDllModule::Arch_Close(int kind)
{
    return Call("!SEHArch_Close", functions_.Arch_Close, kind);
}

int QuvDllModule::Arch_GetInfo(int kind, double* start, double* end)
{
    return Call("!SEHArch_GetInfo", functions_.Arch_GetInfo, kind, start, end);
}

double QuvDllModule::Arch_GetCurrent(int kind)
{
    // Call takes its return type from the entry, so the double arrives without passing through an
    // int.
    return Call("!SEHArch_GetCurrent", functions_.Arch_GetCurrent, kind);
}

int QuvDllModule::Arch_FindData(int kind, double time, bool forward)
{
    return Call("!SEHArch_FindData", functions_.Arch_FindData, kind, time, forward);
}

int QuvDllModule::Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                    void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return Call("!SEHArch_ReadNextAJPG", functions_.Arch_ReadNextAJPG, kind, readParam, camera, cameraFilter, flags,
                time, sideBuffer, sideLength, buffer, length);
}

int QuvDllModule::Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                    void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return Call("!SEHArch_ReadPrevAJPG", functions_.Arch_ReadPrevAJPG, kind, readParam, camera, cameraFilter, flags,
                time, sideBuffer, sideLength, buffer, length);
}

int QuvDllModule::QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters)
{
    return Call("!SEHQuvCamTele", functions_.QuvCamTele, handle, camera, function, parameters);
}

int QuvDllModule::ExtPultSwitchCam(int handle, int camera)
{
    return Call("!SEHExtPultSwitchCam", functions_.ExtPultSwitchCam, handle, camera);
}

// The maker's library has no way to end its waits early: its exchanges keep
// their own time-outs.
void QuvDllModule::CancelExchanges()
{
    // Only the built-in client is told to cancel; for a loaded library this call does nothing.
    if (builtIn_)
        builtin_client::Instance().CancelExchanges();
}
