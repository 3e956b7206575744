/*
 * Lets code written against IQuvModule talk to video servers without a client library, by way of
 * an embedded ClientCore. Control runs one way, from the interface method into the core, and the
 * core's return value comes back by the same path. That core is the object's whole state, so
 * construction makes it ready for use and no Load call has to come first.
 */
#pragma once

#include "server_client/client_core.h"
#include "server_client/i_quv_module.h"

namespace quv_stuff {

// The class-form client (link type 3): the wire protocol spoken by a client
// core of its own, so two objects share nothing: each has its own handles,
// lock, buffers and archive positions. There is no library and no fault guard.
class QuvDllWrapperModule : public IQuvModule
{
public:
    QuvDllWrapperModule();
    // Stops and frees every connection, joining the connect threads.
    ~QuvDllWrapperModule() override;
    // Not copyable: open connections and the handles that name them live in the core, and a copy
    // would have no claim to them.
    QuvDllWrapperModule(const QuvDllWrapperModule&) = delete;
    QuvDllWrapperModule& operator=(const QuvDllWrapperModule&) = delete;

    // Test seam: shorter connection time-outs.
    ClientCore& Core() { return core_; }

    bool IsLoaded() override;
    int Load() override;
    int Unload() override;
    bool HasExApi() override;
    int OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam) override;
    // Adds a protocol version to the arguments of OpenServer. The version matters for the record
    // form: the 72-byte live-frame record exists from version 702 on.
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
    // Each record begins with the complete 48-byte record as Base, so the common fields keep their
    // offsets. The data argument is a pointer to a pointer here, where the plain form takes the
    // buffer itself.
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
    // Held by value, so it lives exactly as long as this object; a reference obtained from Core()
    // dangles afterwards.
    ClientCore core_;
};

} // namespace quv_stuff
