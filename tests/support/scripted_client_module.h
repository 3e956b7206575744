#pragma once

#include "server_client/i_quv_module.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A video-server client whose servers a test scripts by host: what opening
// answers, the states it passes through, its description, camera names,
// status block and the alarm entries of global cameras; the answers of live
// requests by handle and of archive reads by kind, queued in turn. Every call is logged
// as "Name(arg,arg,...)". A hook runs at the start of every call, outside the
// module's lock, so a test can hold a caller inside a call. Callable from any
// thread; its lock is a leaf.
class ScriptedClientModule : public IQuvModule
{
public:
    struct Server
    {
        int Handle = 0;                                              // what opening answers; 0 or below: opening fails
        std::vector<TSocketState> States {socket_state::kConnected}; // in order, the last repeats
        TServerData Description {};
        std::vector<std::string> Names; // by position; missing ones are unreadable
        std::array<TCamStatusData, TServerData::kPresenceSize> Status {};
        int StatusResult = 1;
    };
    using Hook = std::function<void(const std::string& operation)>;

    // One answer to a live request (GetRealSerialAJPG and its _Ex form): the
    // result, the record count reported (-1: as many as Records holds; at most
    // the count asked are written back), the records (the plain form gets the
    // first 48 bytes of each) and the data area behind them.
    struct LiveAnswer
    {
        int Result = 1;
        int Count = -1;
        std::vector<TRealCamReqFromServerEX> Records;
        std::vector<unsigned char> Data;

        // A record of a camera whose picture and side data are the record's
        // only blocks.
        void AddFrame(int camera, double time, int id, const std::vector<unsigned char>& picture,
                      const std::vector<unsigned char>& side = {});
    };
    // A live request as the manager sent it; plain-form records fill Base only.
    struct LiveRequest
    {
        int Handle = 0;
        bool Extended = false;
        std::vector<TRealCamReqFromServerEX> Records;
    };

    // One answer to an archive read, either direction: the outputs, the frame
    // and side data written to the caller's buffers, and the lengths reported
    // (-1: the sizes of Frame and Side).
    struct ArchiveAnswer
    {
        int Result = 1;
        int Camera = 0;
        int Flags = 0;
        double Time = 0.0;
        std::vector<unsigned char> Frame;
        std::vector<unsigned char> Side;
        int Length = -1;
        int SideLength = -1;
    };
    // An archive read as the manager asked it.
    struct ArchiveRead
    {
        int Kind = 0;
        bool Forward = true;
        int ReadParam = 0;
        int Camera = 0;
        int Flags = 0;
        double Time = 0.0;
        int SideLength = 0;
        int Length = 0;
        std::vector<int> FilterCameras; // 0-based cameras set in the filter
    };

    explicit ScriptedClientModule(bool loads = true, bool hasExApi = true);

    // A server reached by its host name or address text.
    void ScriptServer(const std::string& host, Server server);
    void SetAlarm(int camera, const TCamAlarmData& alarm);
    // What Arch_GetInfo answers for an archive kind (no range by default).
    void SetArchiveRange(int kind, double from, double to);
    void SetHook(Hook hook);
    // With none queued a live request gets no frames and an archive read fails.
    void QueueLiveAnswer(int handle, LiveAnswer answer);
    void QueueArchiveAnswer(int kind, ArchiveAnswer answer);

    std::vector<std::string> Calls() const;
    int CallCount(const std::string& operation) const;
    bool WaitForCalls(const std::string& operation, int count, std::chrono::milliseconds timeout) const;
    // The parameter block of the last pan/tilt command.
    std::array<unsigned char, 16> LastTeleBlock() const;
    std::vector<LiveRequest> LiveRequests() const;
    std::vector<ArchiveRead> ArchiveReads() const;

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
    struct OpenedServer
    {
        Server Script;
        std::size_t NextState = 0;
    };

    // Runs the hook, then logs the call.
    void Enter(const std::string& operation, const std::vector<std::string>& arguments);
    int Open(const char* hostName, const char* ipText);
    OpenedServer* Find(int handle); // under mutex_
    // Logs the request and takes the handle's next answer; false when none.
    bool TakeLiveAnswer(int handle, bool extended, const TRealCamReqFromServerEX* records, std::size_t recordSize,
                        int count, LiveAnswer& answer);
    int ReadArchive(int kind, bool forward, int readParam, int* camera, const bool* cameraFilter, int* flags,
                    double* time, void* sideBuffer, int* sideLength, void* buffer, int* length);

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
    std::map<int, std::deque<LiveAnswer>> liveAnswers_;
    std::vector<LiveRequest> liveRequests_;
    std::vector<unsigned char> liveData_; // the data area handed out by the _Ex form
    std::map<int, std::deque<ArchiveAnswer>> archiveAnswers_;
    std::vector<ArchiveRead> archiveReads_;
    std::vector<std::string> calls_;
};
