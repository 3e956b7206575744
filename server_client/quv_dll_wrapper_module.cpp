/*
 * Passes client operations unchanged to a ClientCore held inside the object and hands the core's
 * result straight back. The forwarding calls check no arguments, translate no return codes and
 * catch no exceptions, so what a caller sees is decided in the core. The load-related calls and
 * HasExApi never reach the core and answer with constants, because nothing has to be loaded before
 * a server is opened. A handle has meaning just for the object whose core issued it.
 */
#include "server_client/quv_dll_wrapper_module.h"

namespace quv_stuff {

QuvDllWrapperModule::QuvDllWrapperModule() : core_(ClientCore::kLargeFlagBufferSize)
{
}

// Destroying core_ does the whole cleanup. A member added later that the core uses must be
// declared before core_, so that it is destroyed after it.
QuvDllWrapperModule::~QuvDllWrapperModule() = default;

// True from construction on, even before Load and after Unload, so it says nothing about open
// connections.
bool QuvDllWrapperModule::IsLoaded()
{
    return true;
}

int QuvDllWrapperModule::Load()
{
    return 0;
}

// Leaves the core alone: connections opened earlier outlive this call, and destroying the object
// ends them.
int QuvDllWrapperModule::Unload()
{
    return 0;
}

// Tells callers that OpenServerEx and GetRealSerialAJPG_Ex can be used; both are forwarded below.
bool QuvDllWrapperModule::HasExApi()
{
    return true;
}

int QuvDllWrapperModule::OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps,
                                    int streamParam)
{
    return core_.OpenServer(hostName, ipText, port, rateLimitKBps, streamParam);
}

int QuvDllWrapperModule::OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps,
                                      int streamParam, unsigned short protocolVersion)
{
    return core_.OpenServerEx(hostName, ipText, port, rateLimitKBps, streamParam, protocolVersion);
}

int QuvDllWrapperModule::CloseAll()
{
    return core_.CloseAll();
}

// The handle comes last here and in State, but first in the other calls that take one.
int QuvDllWrapperModule::Data(TServerData* out, const char* password, int handle)
{
    return core_.Data(out, password, handle);
}

int QuvDllWrapperModule::RepairConnection(int handle)
{
    return core_.RepairConnection(handle);
}

int QuvDllWrapperModule::State(TSocketState* out, int handle)
{
    return core_.State(out, handle);
}

int QuvDllWrapperModule::WD(int* eventCount)
{
    return core_.WD(eventCount);
}

// No handle is passed: here, in SetExternalEvent and in the DMCamStatus pair the camera number
// alone has to identify the server.
int QuvDllWrapperModule::GetAlarmInfo(int camera, TCamAlarmData* out)
{
    return core_.GetAlarmInfo(camera, out);
}

int QuvDllWrapperModule::SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    return core_.SetExternalEvent(camera, a, b, c, d);
}

int QuvDllWrapperModule::SetExternalEvent_X(int handle, int value)
{
    return core_.SetExternalEvent_X(handle, value);
}

int QuvDllWrapperModule::GetDMCamStatus(int camera)
{
    return core_.GetDMCamStatus(camera);
}

int QuvDllWrapperModule::SetDMCamStatus(int camera, bool on)
{
    return core_.SetDMCamStatus(camera, on);
}

// Records lie 48 bytes apart in this form and 72 in the _Ex form: the second one starts at byte 48
// here and at byte 72 there, so the arrays are not interchangeable.
int QuvDllWrapperModule::GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data)
{
    return core_.GetRealSerialAJPG(handle, count, records, data);
}

int QuvDllWrapperModule::GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records,
                                              unsigned char** data)
{
    return core_.GetRealSerialAJPG_Ex(handle, count, records, data);
}

int QuvDllWrapperModule::GetCamsStatus(int handle, TCamStatusData* out)
{
    return core_.GetCamsStatus(handle, out);
}

int QuvDllWrapperModule::GetProtocolEvent(int handle, char* text)
{
    return core_.GetProtocolEvent(handle, text);
}

int QuvDllWrapperModule::ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c)
{
    return core_.ReadIndexDia(handle, a, b, t1, t2, out, c);
}

int QuvDllWrapperModule::ReadCamName(int handle, int camera, void* name, int* length)
{
    return core_.ReadCamName(handle, camera, name, length);
}

// The Arch_ calls carry an archive kind instead of a server handle, and its range is not checked
// at this level.
int QuvDllWrapperModule::Arch_Open(int kind)
{
    return core_.Arch_Open(kind);
}

int QuvDllWrapperModule::Arch_Close(int kind)
{
    return core_.Arch_Close(kind);
}

int QuvDllWrapperModule::Arch_GetInfo(int kind, double* start, double* end)
{
    return core_.Arch_GetInfo(kind, start, end);
}

double QuvDllWrapperModule::Arch_GetCurrent(int kind)
{
    return core_.Arch_GetCurrent(kind);
}

int QuvDllWrapperModule::Arch_FindData(int kind, double time, bool forward)
{
    return core_.Arch_FindData(kind, time, forward);
}

// The side buffer with its length and the main buffer with its length have the same types, so
// swapping the pairs would compile unnoticed.
int QuvDllWrapperModule::Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags,
                                           double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return core_.Arch_ReadNextAJPG(kind, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                                   length);
}

int QuvDllWrapperModule::Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags,
                                           double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return core_.Arch_ReadPrevAJPG(kind, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                                   length);
}

int QuvDllWrapperModule::QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters)
{
    return core_.QuvCamTele(handle, camera, function, parameters);
}

int QuvDllWrapperModule::ExtPultSwitchCam(int handle, int camera)
{
    return core_.ExtPultSwitchCam(handle, camera);
}

// Returns nothing, so a caller cannot learn from it whether an exchange was under way.
void QuvDllWrapperModule::CancelExchanges()
{
    core_.CancelExchanges();
}

} // namespace quv_stuff
