#pragma once

#include "server_client/i_quv_module.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A video-server client whose servers a test scripts by host: what opening
// answers, the states it passes through, its description, camera names,
// status block and the alarm entries of global cameras. Every call is logged
// as "Name(arg,arg,...)". A hook runs at the start of every call, outside the
// module's lock, so a test can hold a caller inside a call. Callable from any
// thread; its lock is a leaf.
class ScriptedClientModule : public IQuvModule
{
public:
    struct Server
    {
        int Handle = 0; // what opening answers; 0 or below: opening fails
        std::vector<TSocketState> States {socket_state::kConnected}; // in order, the last repeats
        TServerData Description {};
        std::vector<std::string> Names; // by position; missing ones are unreadable
        std::array<TCamStatusData, TServerData::kPresenceSize> Status {};
        int StatusResult = 1;
    };
    using Hook = std::function<void(const std::string& operation)>;

    explicit ScriptedClientModule(bool loads = true, bool hasExApi = true);

    // A server reached by its host name or address text.
    void ScriptServer(const std::string& host, Server server);
    void SetAlarm(int camera, const TCamAlarmData& alarm);
    // What Arch_GetInfo answers for an archive kind (no range by default).
    void SetArchiveRange(int kind, double from, double to);
    void SetHook(Hook hook);

    std::vector<std::string> Calls() const;
    int CallCount(const std::string& operation) const;
    bool WaitForCalls(const std::string& operation, int count, std::chrono::milliseconds timeout) const;
    // The parameter block of the last pan/tilt command.
    std::array<unsigned char, 16> LastTeleBlock() const;

    // A description of count cameras from first, all present.
    static TServerData Describe(int first, int count);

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
    int GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records,
                             unsigned char** data) override;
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

private:
    struct OpenedServer
    {
        Server Script;
        std::size_t NextState = 0;
    };

    // Runs the hook, then logs the call.
    void Enter(const std::string& operation, const std::vector<std::string>& arguments);
    int Open(const char* hostName, const char* ipText);
    OpenedServer* Find(int handle); // under mutex_

    const bool loads_;
    const bool hasExApi_;
    bool loaded_ = false;
    mutable std::mutex mutex_; // guards everything below; a leaf lock
    Hook hook_;
    std::map<std::string, Server> scripts_;
    std::map<int, OpenedServer> opened_;
    std::map<int, TCamAlarmData> alarms_;
    std::map<int, std::pair<double, double>> archiveRanges_;
    std::array<unsigned char, 16> lastTeleBlock_ {};
    std::vector<std::string> calls_;
};
