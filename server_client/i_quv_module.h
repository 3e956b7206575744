#pragma once

#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "server_client/t_quv_tele_function.h"
#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/t_server_data.h"
#include "server_client/t_socket_state.h"

// The one interface through which the server manager reaches the video
// servers. The operations keep the order and argument lists of the client
// library's table; what each returns is that of its client entry.
class IQuvModule
{
public:
    virtual ~IQuvModule() = default;

    virtual bool IsLoaded() = 0;
    virtual int Load() = 0;
    virtual int Unload() = 0;
    virtual bool HasExApi() = 0;
    virtual int OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam) = 0;
    virtual int OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                             unsigned short protocolVersion)
        = 0;
    virtual int CloseAll() = 0;
    virtual int Data(TServerData* out, const char* password, int handle) = 0;
    virtual int RepairConnection(int handle) = 0;
    virtual int State(TSocketState* out, int handle) = 0;
    virtual int WD(int* eventCount) = 0;
    virtual int GetAlarmInfo(int camera, TCamAlarmData* out) = 0;
    virtual int SetExternalEvent(int camera, bool a, bool b, int c, int d) = 0;
    virtual int SetExternalEvent_X(int handle, int value) = 0;
    virtual int GetDMCamStatus(int camera) = 0;
    virtual int SetDMCamStatus(int camera, bool on) = 0;
    virtual int GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data) = 0;
    virtual int GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data)
        = 0;
    virtual int GetCamsStatus(int handle, TCamStatusData* out) = 0;
    virtual int GetProtocolEvent(int handle, char* text) = 0;
    virtual int ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c) = 0;
    virtual int ReadCamName(int handle, int camera, void* name, int* length) = 0;
    virtual int Arch_Open(int kind) = 0;
    virtual int Arch_Close(int kind) = 0;
    virtual int Arch_GetInfo(int kind, double* start, double* end) = 0;
    virtual double Arch_GetCurrent(int kind) = 0;
    virtual int Arch_FindData(int kind, double time, bool forward) = 0;
    virtual int Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                  void* sideBuffer, int* sideLength, void* buffer, int* length)
        = 0;
    virtual int Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                                  void* sideBuffer, int* sideLength, void* buffer, int* length)
        = 0;
    virtual int QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters) = 0;
    virtual int ExtPultSwitchCam(int handle, int camera) = 0;

    // Beyond the table, for the shut-down: any thread, without waiting; the
    // exchanges and connects under way fail at once, and so do later ones
    // until CloseAll.
    virtual void CancelExchanges() = 0;
};
