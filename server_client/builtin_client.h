/*
 * Free functions in the global namespace front one shared ClientCore, and a table of their
 * addresses offers the same calls through pointers. A caller opens a server, keeps the returned
 * handle, asks for the state until the connection is up, then works by handle, camera number or
 * archive kind, and finally closes everything at once. Because the client is shared, closing or
 * reopening in one part of the process affects every other user of these functions.
 */
#pragma once

#include "server_client/client_core.h"
#include "server_client/quv_client_functions.h"
#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "server_client/t_quv_tele_function.h"
#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/t_server_data.h"
#include "server_client/t_socket_state.h"

// The built-in client entries: the operations of the client library's table,
// with its argument lists, speaking the wire protocol over one process-wide
// client. One exchange of this client is on the wire at a time in the process.
namespace builtin_client {

// The process-wide client behind the entries (created on first use, released
// at process end). Tests reach its time-outs through it.
ClientCore& Instance();

// The table of the built-in entries, all 53 filled.
QuvClientFunctions Functions();

} // namespace builtin_client

// Returns a handle from 1 to 63, or the failure code when all 63 are taken. The handle is given
// out before the connect has finished.
int QuvClient_OpenServer(char* hostName, char* ipText, int port, int rateLimitKBps, int streamParam);
int QuvClient_OpenServerEx(char* hostName, char* ipText, int port, int rateLimitKBps, int streamParam,
                           unsigned short protocolVersion);
// Closes the connections of every caller in the process, not just those the calling code opened;
// there is no entry that closes a single handle.
int QuvClient_CloseAll();
int QuvClient_Data(TServerData* out, char* password, int handle);
// Acts only on a handle in use that is neither connected nor still connecting. The handle stays
// the same, and so does what the client knows of the server.
int QuvClient_RepairConnection(int handle);
// out may be null; the call then writes nothing and still returns the handle.
int QuvClient_State(TSocketState* out, int handle);
int QuvClient_WD(int* eventCount);
int QuvClient_OperatorAns(char* text, bool flag, int value);
int QuvClient_GetAlarmInfo(int camera, TCamAlarmData* out);
int QuvClient_SetExternalEvent(int camera, bool a, bool b, int c, int d);
int QuvClient_SetExternalEvent_X(int handle, int value);
int QuvClient_GetDMCamStatus(int camera);
int QuvClient_SetDMCamStatus(int camera, bool on);
int QuvClient_SetPointOfInterest(int camera, int a, int b);
int QuvClient_SetOperator(int camera, int a, int b);
int QuvClient_Action(int handle, int value);
int QuvClient_SetFastDigitCam(int camera);
int QuvClient_GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data);
int QuvClient_GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data);
int QuvClient_GetCamsStatus(int handle, TCamStatusData* out);
// The overload makes a bare &QuvClient_GetCamsStatus ambiguous: it needs a target of a definite
// function type, as the table's members are.
int QuvClient_GetCamsStatus(int handle, TCamStatusData* out, unsigned char* flags);
int QuvClient_GetProtocolEvent(int handle, char* text);
int QuvClient_ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c);
int QuvClient_ProtocolItemCount(int handle);
int QuvClient_ProtocolGetStartItem(int handle);
int QuvClient_ProtocolRead(int handle, int* item, void* out, int size);
int QuvClient_BeginCamSet(int handle);
int QuvClient_EndCamSet(int handle);
int QuvClient_GetRunConfig(int handle, char* out, int size);
int QuvClient_ReadConfig(int handle, char* name, int nameLength, void* out, int size);
int QuvClient_ReadMask(int handle, char* name, int nameLength, void* out, int size);
int QuvClient_WriteConfig(int handle, char* name, int nameLength, void* data, int dataLength);
int QuvClient_WriteMask(int handle, char* name, int nameLength, void* data, int dataLength);
// length is a pointer here, but QuvClient_WriteCamProgram takes its dataLength by value.
int QuvClient_ReadCamProgram(int handle, char* name, int nameLength, void* out, int* length);
int QuvClient_WriteCamProgram(int handle, char* name, int nameLength, void* data, int dataLength);
int QuvClient_ReadCamCruise(int camera, void* out, int* length);
int QuvClient_WriteCamCruiseCurrent(int camera, int value);
int QuvClient_DeleteConfig(int handle, char* name, int nameLength);
int QuvClient_WriteCamParamToCurrentConfig(int handle, int camera, void* data, int length);
int QuvClient_ReadCamCurrentParam(int handle, int camera, void* out, int size);
int QuvClient_ReadCamName(int handle, int camera, void* out, int* length);
int QuvClient_ReadShedule(int handle, void* buffer1, int* length1, void* buffer2, int* length2, void* buffer3,
                          int* length3, char* text1, int size1, char* text2, int size2, char* text3, int size3);
int QuvClient_WriteShedule(int handle, void* buffer1, int length1, void* buffer2, int length2, void* buffer3,
                           int length3, char* text1, int textLength1, char* text2, int textLength2, char* text3,
                           int textLength3);
// kind selects an archive, not a server: no connection handle is passed to any Arch_ entry.
int QuvClient_Arch_Open(int kind);
int QuvClient_Arch_Close(int kind);
int QuvClient_Arch_GetInfo(int kind, double* start, double* end);
double QuvClient_Arch_GetCurrent(int kind);
int QuvClient_Arch_FindData(int kind, double time, bool forward);
// Takes exactly the same arguments as QuvClient_Arch_ReadPrevAJPG, so the direction of reading
// lies in the choice of function alone.
int QuvClient_Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                void* sideBuffer, int* sideLength, void* buffer, int* length);
int QuvClient_Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                void* sideBuffer, int* sideLength, void* buffer, int* length);
int QuvClient_QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters);
int QuvClient_ExtPultSwitchCam(int handle, int camera);
// values holds count numbers and data holds dataLength bytes; the client takes both as const and
// leaves them unchanged.
int QuvClient_VexaDetect(char* data, int dataLength, int* values, int count, int camera);
