#pragma once

#include "server_client/i_client_library.h"
#include "server_client/i_quv_module.h"
#include "server_client/quv_client_functions.h"

#include <memory>

// The client interface over the 53-entry table: filled from the maker's
// client library (link type 1) or with our built-in entries (link type 2).
// Every call into the table runs inside the fault guard (detail/client_fault_guard.h).
// The adapter keeps no lock: its caller serialises it, and the built-in
// entries take the built-in client's lock.
class QuvDllModule : public IQuvModule
{
public:
    // The flag buffer handed to the second GetCamsStatus form, one for the process.
    static constexpr std::size_t kSharedFlagBufferSize = 524288;

    // builtIn false: the maker's library, searched by its usual names.
    explicit QuvDllModule(bool builtIn);
    // The maker's library as given (tests inject resolvers and libraries).
    explicit QuvDllModule(std::unique_ptr<IClientLibrary> library);
    ~QuvDllModule() override;
    QuvDllModule(const QuvDllModule&) = delete;
    QuvDllModule& operator=(const QuvDllModule&) = delete;

    const QuvClientFunctions& Functions() const { return functions_; }

    bool IsLoaded() override;
    int Load() override;
    int Unload() override;
    bool HasExApi() override;
    int OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam) override;
    int OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                     unsigned short protocolVersion) override;
    int CloseAll() override;
    int Data(TServerData* out, const char* password, int handle) override;
    int RepairConnection(int handle) override;
    int State(TSocketState* out, int handle) override;
    int WD(int* eventCount) override;
    int GetAlarmInfo(int camera, TCamAlarmData* out) override;
    int SetExternalEvent(int camera, bool a, bool b, int c, int d) override;
    int SetExternalEvent_X(int handle, int value) override;
    int GetDMCamStatus(int camera) override;
    int SetDMCamStatus(int camera, bool on) override;
    int GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data) override;
    int GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data) override;
    int GetCamsStatus(int handle, TCamStatusData* out) override;
    int GetProtocolEvent(int handle, char* text) override;
    int ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c) override;
    int ReadCamName(int handle, int camera, void* name, int* length) override;
    int Arch_Open(int kind) override;
    int Arch_Close(int kind) override;
    int Arch_GetInfo(int kind, double* start, double* end) override;
    double Arch_GetCurrent(int kind) override;
    int Arch_FindData(int kind, double time, bool forward) override;
    int Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                          void* sideBuffer, int* sideLength, void* buffer, int* length) override;
    int Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags, double* time,
                          void* sideBuffer, int* sideLength, void* buffer, int* length) override;
    int QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters) override;
    int ExtPultSwitchCam(int handle, int camera) override;
    void CancelExchanges() override;

private:
    std::unique_ptr<IClientLibrary> library_; // empty in built-in mode
    bool loaded_ = false;
    QuvClientFunctions functions_;
    bool builtIn_;
};
