/*
 * Every QuvClient_ function fetches the one ClientCore from Instance(), passes its arguments on in
 * the same order and returns the client's result as it is. Functions() puts the addresses of these
 * functions in a table, so a direct call and a call through a pointer work on the same
 * connections, buffers and archive positions. Nothing here locks, checks an argument or keeps
 * state beyond that single client; range tests and locking belong to ClientCore. A change of
 * behaviour therefore belongs there, while a change of an argument list has to be made here, in
 * the header and in the function table together.
 */
#include "server_client/builtin_client.h"

namespace builtin_client {

ClientCore& Instance()
{
    // C++ constructs a function-local static once, even if two threads make the first call
    // together: the second waits for the first. The size given here, 8192 bytes, becomes the
    // length of the client's flag buffer. The object is destroyed during static destruction, so
    // code that runs later than that must not call an entry.
    static ClientCore client(ClientCore::kBuiltInFlagBufferSize);
    return client;
}

} // namespace builtin_client

// The result is the new connection's handle, 1 for the first opening and 2 for the next. The
// client starts the connect and returns without waiting for it, so a valid handle does not yet
// mean a usable connection; QuvClient_State tells when it is.
int QuvClient_OpenServer(char* hostName, char* ipText, int port, int rateLimitKBps, int streamParam)
{
    return builtin_client::Instance().OpenServer(hostName, ipText, port, rateLimitKBps, streamParam);
}

// Takes the same path as QuvClient_OpenServer, which stores 0 as the protocol version where this
// one stores the caller's value. Calling it with 0 is therefore the same as the short form.
int QuvClient_OpenServerEx(char* hostName, char* ipText, int port, int rateLimitKBps, int streamParam,
                           unsigned short protocolVersion)
{
    return builtin_client::Instance().OpenServerEx(hostName, ipText, port, rateLimitKBps, streamParam, protocolVersion);
}

// Handles are counted from 1 again afterwards. A handle kept from before can then name a different
// server, so callers have to drop theirs here.
int QuvClient_CloseAll()
{
    return builtin_client::Instance().CloseAll();
}

// password is a plain char* to fit the table's argument list; the client takes it as const char*
// and so does not write through it. The same holds for the name and text inputs of the entries
// below.
int QuvClient_Data(TServerData* out, char* password, int handle)
{
    return builtin_client::Instance().Data(out, password, handle);
}

// The result is the success code even for a handle that is out of range or already connected, so
// it does not show whether a reconnect was started. Ask QuvClient_State for that.
int QuvClient_RepairConnection(int handle)
{
    return builtin_client::Instance().RepairConnection(handle);
}

// The state goes to out; the return value is just the handle passed in, valid or not. For a handle
// not in use, out receives the closed state.
int QuvClient_State(TSocketState* out, int handle)
{
    return builtin_client::Instance().State(out, handle);
}

int QuvClient_WD(int* eventCount)
{
    return builtin_client::Instance().WD(eventCount);
}

int QuvClient_OperatorAns(char* text, bool flag, int value)
{
    return builtin_client::Instance().OperatorAns(text, flag, value);
}

int QuvClient_GetAlarmInfo(int camera, TCamAlarmData* out)
{
    return builtin_client::Instance().GetAlarmInfo(camera, out);
}

// bool and int convert to each other silently in C++, so swapping a flag with c or d would still
// compile. Keep the order when editing this call.
int QuvClient_SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    return builtin_client::Instance().SetExternalEvent(camera, a, b, c, d);
}

int QuvClient_SetExternalEvent_X(int handle, int value)
{
    return builtin_client::Instance().SetExternalEvent_X(handle, value);
}

int QuvClient_GetDMCamStatus(int camera)
{
    return builtin_client::Instance().GetDMCamStatus(camera);
}

int QuvClient_SetDMCamStatus(int camera, bool on)
{
    return builtin_client::Instance().SetDMCamStatus(camera, on);
}

int QuvClient_SetPointOfInterest(int camera, int a, int b)
{
    return builtin_client::Instance().SetPointOfInterest(camera, a, b);
}

int QuvClient_SetOperator(int camera, int a, int b)
{
    return builtin_client::Instance().SetOperator(camera, a, b);
}

int QuvClient_Action(int handle, int value)
{
    return builtin_client::Instance().Action(handle, value);
}

int QuvClient_SetFastDigitCam(int camera)
{
    return builtin_client::Instance().SetFastDigitCam(camera);
}

// Frame data goes to one flat buffer here, while the _Ex form takes an array of buffer pointers.
// The record types differ too, so an array prepared for one form cannot be handed to the other.
int QuvClient_GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data)
{
    return builtin_client::Instance().GetRealSerialAJPG(handle, count, records, data);
}

int QuvClient_GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data)
{
    return builtin_client::Instance().GetRealSerialAJPG_Ex(handle, count, records, data);
}

int QuvClient_GetCamsStatus(int handle, TCamStatusData* out)
{
    return builtin_client::Instance().GetCamsStatus(handle, out);
}

// This overload shares its name with the one above and is told apart by the third argument alone.
// flags comes without a size, so the caller has to provide enough room by agreement; the client's
// header names 524288 bytes as the buffer the library adapter hands to this form.
int QuvClient_GetCamsStatus(int handle, TCamStatusData* out, unsigned char* flags)
{
    return builtin_client::Instance().GetCamsStatus(handle, out, flags);
}

int QuvClient_GetProtocolEvent(int handle, char* text)
{
    return builtin_client::Instance().GetProtocolEvent(handle, text);
}

int QuvClient_ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c)
{
    return builtin_client::Instance().ReadIndexDia(handle, a, b, t1, t2, out, c);
}

int QuvClient_ProtocolItemCount(int handle)
{
    return builtin_client::Instance().ProtocolItemCount(handle);
}

int QuvClient_ProtocolGetStartItem(int handle)
{
    return builtin_client::Instance().ProtocolGetStartItem(handle);
}

// item is an int* only for the table's sake: the client takes it as const int*, so it is an input
// and is not advanced for the next read.
int QuvClient_ProtocolRead(int handle, int* item, void* out, int size)
{
    return builtin_client::Instance().ProtocolRead(handle, item, out, size);
}

int QuvClient_BeginCamSet(int handle)
{
    return builtin_client::Instance().BeginCamSet(handle);
}

int QuvClient_EndCamSet(int handle)
{
    return builtin_client::Instance().EndCamSet(handle);
}

int QuvClient_GetRunConfig(int handle, char* out, int size)
{
    return builtin_client::Instance().GetRunConfig(handle, out, size);
}

// The room in out is passed by value, so no length comes back through it. Compare
// QuvClient_ReadCamProgram, where length is a pointer.
int QuvClient_ReadConfig(int handle, char* name, int nameLength, void* out, int size)
{
    return builtin_client::Instance().ReadConfig(handle, name, nameLength, out, size);
}

int QuvClient_ReadMask(int handle, char* name, int nameLength, void* out, int size)
{
    return builtin_client::Instance().ReadMask(handle, name, nameLength, out, size);
}

int QuvClient_WriteConfig(int handle, char* name, int nameLength, void* data, int dataLength)
{
    return builtin_client::Instance().WriteConfig(handle, name, nameLength, data, dataLength);
}

int QuvClient_WriteMask(int handle, char* name, int nameLength, void* data, int dataLength)
{
    return builtin_client::Instance().WriteMask(handle, name, nameLength, data, dataLength);
}

int QuvClient_ReadCamProgram(int handle, char* name, int nameLength, void* out, int* length)
{
    return builtin_client::Instance().ReadCamProgram(handle, name, nameLength, out, length);
}

int QuvClient_WriteCamProgram(int handle, char* name, int nameLength, void* data, int dataLength)
{
    return builtin_client::Instance().WriteCamProgram(handle, name, nameLength, data, dataLength);
}

int QuvClient_ReadCamCruise(int camera, void* out, int* length)
{
    return builtin_client::Instance().ReadCamCruise(camera, out, length);
}

int QuvClient_WriteCamCruiseCurrent(int camera, int value)
{
    return builtin_client::Instance().WriteCamCruiseCurrent(camera, value);
}

int QuvClient_DeleteConfig(int handle, char* name, int nameLength)
{
    return builtin_client::Instance().DeleteConfig(handle, name, nameLength);
}

int QuvClient_WriteCamParamToCurrentConfig(int handle, int camera, void* data, int length)
{
    return builtin_client::Instance().WriteCamParamToCurrentConfig(handle, camera, data, length);
}

int QuvClient_ReadCamCurrentParam(int handle, int camera, void* out, int size)
{
    return builtin_client::Instance().ReadCamCurrentParam(handle, camera, out, size);
}

int QuvClient_ReadCamName(int handle, int camera, void* out, int* length)
{
    return builtin_client::Instance().ReadCamName(handle, camera, out, length);
}

// Two conventions meet in one list: the three buffers have their lengths passed by pointer, the
// three texts have their sizes passed by value. In QuvClient_WriteShedule all six are plain
// values.
int QuvClient_ReadShedule(int handle, void* buffer1, int* length1, void* buffer2, int* length2, void* buffer3,
                          int* length3, char* text1, int size1, char* text2, int size2, char* text3, int size3)
{
    return builtin_client::Instance().ReadShedule(handle, buffer1, length1, buffer2, length2, buffer3, length3, text1,
                                                  size1, text2, size2, text3, size3);
}

int QuvClient_WriteShedule(int handle, void* buffer1, int length1, void* buffer2, int length2, void* buffer3,
                           int length3, char* text1, int textLength1, char* text2, int textLength2, char* text3,
                           int textLength3)
{
    return builtin_client::Instance().WriteShedule(handle, buffer1, length1, buffer2, length2, buffer3, length3, text1,
                                                   textLength1, text2, textLength2, text3, textLength3);
}

// The archive entries take a kind instead of a connection handle. The client keeps one current
// position per kind, shared by all callers in the process.
int QuvClient_Arch_Open(int kind)
{
    return builtin_client::Instance().Arch_Open(kind);
}

int QuvClient_Arch_Close(int kind)
{
    return builtin_client::Instance().Arch_Close(kind);
}

int QuvClient_Arch_GetInfo(int kind, double* start, double* end)
{
    return builtin_client::Instance().Arch_GetInfo(kind, start, end);
}

// Returns a position as double, unlike its neighbours, which return int. It reads an atomic
// without the client's lock, so it does not wait for an exchange running on another thread.
double QuvClient_Arch_GetCurrent(int kind)
{
    return builtin_client::Instance().Arch_GetCurrent(kind);
}

int QuvClient_Arch_FindData(int kind, double time, bool forward)
{
    return builtin_client::Instance().Arch_FindData(kind, time, forward);
}

// cameraFilter reaches the client as const bool*, so it is purely an input, although it stands
// among pointers that can be written through.
int QuvClient_Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return builtin_client::Instance().Arch_ReadNextAJPG(kind, readParam, camera, cameraFilter, flags, time, sideBuffer,
                                                        sideLength, buffer, length);
}

int QuvClient_Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    return builtin_client::Instance().Arch_ReadPrevAJPG(kind, readParam, camera, cameraFilter, flags, time, sideBuffer,
                                                        sideLength, buffer, length);
}

int QuvClient_QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters)
{
    return builtin_client::Instance().QuvCamTele(handle, camera, function, parameters);
}

int QuvClient_ExtPultSwitchCam(int handle, int camera)
{
    return builtin_client::Instance().ExtPultSwitchCam(handle, camera);
}

int QuvClient_VexaDetect(char* data, int dataLength, int* values, int count, int camera)
{
    return builtin_client::Instance().VexaDetect(data, dataLength, values, count, camera);
}

// Defined outside the namespace block but still a member of it, through the qualified name. It
// does not touch Instance(), so fetching the table does not create the client; the first call
// through an entry does.
QuvClientFunctions builtin_client::Functions()
{
    // The struct is not value-initialized here, so the assignments below are what fills it. A
    // member added to QuvClientFunctions needs its own line, or callers may receive a pointer that
    // was never set.
    QuvClientFunctions functions;
    functions.OpenServer = &QuvClient_OpenServer;
    functions.OpenServerEx = &QuvClient_OpenServerEx;
    functions.CloseAll = &QuvClient_CloseAll;
    functions.Data = &QuvClient_Data;
    functions.RepairConnection = &QuvClient_RepairConnection;
    functions.State = &QuvClient_State;
    functions.WD = &QuvClient_WD;
    functions.OperatorAns = &QuvClient_OperatorAns;
    functions.GetAlarmInfo = &QuvClient_GetAlarmInfo;
    functions.SetExternalEvent = &QuvClient_SetExternalEvent;
    functions.SetExternalEvent_X = &QuvClient_SetExternalEvent_X;
    functions.GetDMCamStatus = &QuvClient_GetDMCamStatus;
    functions.SetDMCamStatus = &QuvClient_SetDMCamStatus;
    functions.SetPointOfInterest = &QuvClient_SetPointOfInterest;
    functions.SetOperator = &QuvClient_SetOperator;
    functions.Action = &QuvClient_Action;
    functions.SetFastDigitCam = &QuvClient_SetFastDigitCam;
    functions.GetRealSerialAJPG = &QuvClient_GetRealSerialAJPG;
    functions.GetRealSerialAJPG_Ex = &QuvClient_GetRealSerialAJPG_Ex;
    // Both this line and the next name the same overloaded function; the type of the member on the
    // left selects the overload. GetCamsStatus gets the two-argument form, GetCamsStatusWithFlags
    // the one with flags.
    functions.GetCamsStatus = &QuvClient_GetCamsStatus;
    functions.GetCamsStatusWithFlags = &QuvClient_GetCamsStatus;
    functions.GetProtocolEvent = &QuvClient_GetProtocolEvent;
    functions.ReadIndexDia = &QuvClient_ReadIndexDia;
    functions.ProtocolItemCount = &QuvClient_ProtocolItemCount;
    functions.ProtocolGetStartItem = &QuvClient_ProtocolGetStartItem;
    functions.ProtocolRead = &QuvClient_ProtocolRead;
    functions.BeginCamSet = &QuvClient_BeginCamSet;
    functions.EndCamSet = &QuvClient_EndCamSet;
    functions.GetRunConfig = &QuvClient_GetRunConfig;
    functions.ReadConfig = &QuvClient_ReadConfig;
    functions.ReadMask = &QuvClient_ReadMask;
    functions.WriteConfig = &QuvClient_WriteConfig;
    functions.WriteMask = &QuvClient_WriteMask;
    functions.ReadCamProgram = &QuvClient_ReadCamProgram;
    functions.WriteCamProgram = &QuvClient_WriteCamProgram;
    functions.ReadCamCruise = &QuvClient_ReadCamCruise;
    functions.WriteCamCruiseCurrent = &QuvClient_WriteCamCruiseCurrent;
    functions.DeleteConfig = &QuvClient_DeleteConfig;
    functions.WriteCamParamToCurrentConfig = &QuvClient_WriteCamParamToCurrentConfig;
    functions.ReadCamCurrentParam = &QuvClient_ReadCamCurrentParam;
    functions.ReadCamName = &QuvClient_ReadCamName;
    functions.ReadShedule = &QuvClient_ReadShedule;
    functions.WriteShedule = &QuvClient_WriteShedule;
    functions.Arch_Open = &QuvClient_Arch_Open;
    functions.Arch_Close = &QuvClient_Arch_Close;
    functions.Arch_GetInfo = &QuvClient_Arch_GetInfo;
    functions.Arch_GetCurrent = &QuvClient_Arch_GetCurrent;
    functions.Arch_FindData = &QuvClient_Arch_FindData;
    functions.Arch_ReadNextAJPG = &QuvClient_Arch_ReadNextAJPG;
    functions.Arch_ReadPrevAJPG = &QuvClient_Arch_ReadPrevAJPG;
    functions.QuvCamTele = &QuvClient_QuvCamTele;
    functions.ExtPultSwitchCam = &QuvClient_ExtPultSwitchCam;
    functions.VexaDetect = &QuvClient_VexaDetect;
    // Returned by value: each caller owns its copy of the pointers and can replace entries in it
    // without affecting others.
    return functions;
}
