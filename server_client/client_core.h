#pragma once

#include "foundation/platform/critical_section.h"
#include "server_client/client_limits.h"
#include "server_client/connection_timeouts.h"
#include "server_client/detail/request_buffer.h"
#include "server_client/exchange_cancel.h"
#include "server_client/live_record_blocks.h"
#include "server_client/packet_header.h"
#include "server_client/protocol_commands.h"
#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "server_client/t_quv_tele_function.h"
#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/t_server_data.h"
#include "server_client/t_server_dm.h"
#include "server_client/t_socket_state.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The client side of the wire protocol with all its state: up to 63 server
// connections addressed by handle, the alarm table, the request and answer
// buffers, the archive positions. The process-wide built-in client and each
// class-form client own one each.
//
// Every operation holds the lock from the choice of its connection to the
// last byte of the answer, so one exchange of this client is on the wire at a
// time. Answer blocks are checked against the room their destination has:
// what does not fit is read and dropped (so the next answer stays aligned),
// frame blocks that do not fit are reported absent, and an answer announcing
// more than kAnswerBytesMax in all closes its connection.
class ClientCore
{
public:
    static constexpr int kMaxConnections = 63;
    static constexpr int kCamerasMax = client_limits::kCamerasMax;
    static constexpr std::size_t kBuiltInFlagBufferSize = 8192;
    // The flag buffer of the class-form client, and the size of the buffer the
    // library adapter hands to the second GetCamsStatus form.
    static constexpr std::size_t kLargeFlagBufferSize = 524288;
    // Room the server manager gives: camera names, the status block, live
    // data per record, the archive frame and its side data.
    static constexpr std::size_t kCameraNameCapacity = 128;
    static constexpr std::size_t kStatusRecordsMax = 128;
    static constexpr std::size_t kLiveDataPerRecord = client_limits::kLiveDataPerRecord;
    static constexpr std::size_t kArchiveFrameCapacity = client_limits::kArchiveFrameCapacity;
    static constexpr std::size_t kArchiveSideCapacity = client_limits::kArchiveSideCapacity;
    static constexpr std::size_t kEventTextCapacity = 511;
    // Far above the largest legal answer (32 live records of 8,000,000 bytes).
    static constexpr std::uint64_t kAnswerBytesMax = 512ull * 1024 * 1024;

    explicit ClientCore(std::size_t flagBufferSize);
    ~ClientCore();
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    // Test seam: applies to the open connections and to every later opening.
    void SetConnectionTimeouts(const ConnectionTimeouts& timeouts);

    // Connections.
    int OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam);
    int OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                     unsigned short protocolVersion);
    // Test seam: a connection over an already-connected stream socket (one end
    // of a fuzz or fault test's socket pair) instead of a connect thread; it
    // takes the next handle as an opening does and owns the socket from here.
    int OpenConnected(int connectedSocket, int streamParam, unsigned short protocolVersion);
    // Test seam: the connection of handle goes on over another such socket,
    // keeping what it knows of its server, as a repair keeps it. Returns the
    // handle, or -1 (the socket closed) for a handle not in use.
    int ReplaceSocket(int handle, int connectedSocket);
    // Closes every connection; a cancel set before is cleared then.
    int CloseAll();
    // Any thread, without the lock: the exchanges and connects under way give
    // up at once, and so does every later one until CloseAll.
    void CancelExchanges();
    int RepairConnection(int handle);
    int State(TSocketState* out, int handle);

    // Server description, watchdog, alarms and status.
    int Data(TServerData* out, const char* password, int handle);
    int WD(int* eventCount);
    int GetAlarmInfo(int camera, TCamAlarmData* out);
    int GetDMCamStatus(int camera);
    int GetCamsStatus(int handle, TCamStatusData* out);
    int GetCamsStatus(int handle, TCamStatusData* out, unsigned char* flags);
    int ReadCamName(int handle, int camera, void* out, int* length);
    int GetProtocolEvent(int handle, char* text);
    int ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short* out, int c);

    // Events and commands.
    int OperatorAns(const char* text, bool flag, int value);
    int SetExternalEvent(int camera, bool a, bool b, int c, int d);
    int SetExternalEvent_X(int handle, int value);
    int SetDMCamStatus(int camera, bool on);
    int SetPointOfInterest(int camera, int a, int b);
    int SetOperator(int camera, int a, int b);
    int Action(int handle, int value);
    int SetFastDigitCam(int camera);
    int VexaDetect(const char* data, int dataLength, const int* values, int count, int camera);
    int QuvCamTele(int handle, int camera, TQuvTeleFunction function, const unsigned char* parameters);
    int ExtPultSwitchCam(int handle, int camera);

    // Live frames.
    int GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data);
    int GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data);

    // Protocol log, configuration, masks, programs, cruise, schedule.
    int ProtocolItemCount(int handle);
    int ProtocolGetStartItem(int handle);
    int ProtocolRead(int handle, const int* item, void* out, int size);
    int BeginCamSet(int handle);
    int EndCamSet(int handle);
    int GetRunConfig(int handle, char* out, int size);
    int ReadConfig(int handle, const char* name, int nameLength, void* out, int size);
    int ReadMask(int handle, const char* name, int nameLength, void* out, int size);
    int WriteConfig(int handle, const char* name, int nameLength, const void* data, int dataLength);
    int WriteMask(int handle, const char* name, int nameLength, const void* data, int dataLength);
    int ReadCamProgram(int handle, const char* name, int nameLength, void* out, int* length);
    int WriteCamProgram(int handle, const char* name, int nameLength, const void* data, int dataLength);
    int ReadCamCruise(int camera, void* out, int* length);
    int WriteCamCruiseCurrent(int camera, int value);
    int DeleteConfig(int handle, const char* name, int nameLength);
    int WriteCamParamToCurrentConfig(int handle, int camera, const void* data, int length);
    int ReadCamCurrentParam(int handle, int camera, void* out, int size);
    int ReadShedule(int handle, void* buffer1, int* length1, void* buffer2, int* length2, void* buffer3, int* length3,
                    char* text1, int size1, char* text2, int size2, char* text3, int size3);
    int WriteShedule(int handle, const void* buffer1, int length1, const void* buffer2, int length2,
                     const void* buffer3, int length3, const char* text1, int textLength1, const char* text2,
                     int textLength2, const char* text3, int textLength3);

    // Archive.
    int Arch_Open(int kind);
    int Arch_Close(int kind);
    int Arch_GetInfo(int kind, double* start, double* end);
    // Lock-free: the position is atomic.
    double Arch_GetCurrent(int kind) const;
    int Arch_FindData(int kind, double time, bool forward);
    int Arch_ReadNextAJPG(int kind, int readParam, int* camera, const bool* cameraFilter, int* flags, double* time,
                          void* sideBuffer, int* sideLength, void* buffer, int* length);
    int Arch_ReadPrevAJPG(int kind, int readParam, int* camera, const bool* cameraFilter, int* flags, double* time,
                          void* sideBuffer, int* sideLength, void* buffer, int* length);

private:
    using Lock = std::lock_guard<platform::CriticalSection>;
    struct Part
    {
        const void* Bytes;
        std::size_t Length;
    };
    struct Block
    {
        std::int32_t Length; // as announced; zero or below: absent
        void* Destination;
        std::size_t Capacity;
        std::size_t Kept = 0;
    };
    enum class Overflow
    {
        Cut,
        Drop
    };

    int Open(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
             unsigned short protocolVersion);
    // The next handle's connection with its bookkeeping reset, or nullptr when
    // all handles are taken.
    TServerDM* NextConnection(const char* hostName, const char* ipText, int port, int rateLimitKBps, int streamParam,
                              unsigned short protocolVersion);

    // Connections that take requests (state 3), or nullptr.
    TServerDM* ByHandle(int handle);
    TServerDM* BySlot(int handle); // without the count test; 1..63
    TServerDM* ByCamera(int camera);
    std::vector<TServerDM*> Connected();

    // Where an exchange goes: a connection in use that takes requests, chosen
    // by handle, by table slot without the count test (1..63), or by camera.
    struct ToHandle
    {
        int Handle;
    };
    struct ToSlot
    {
        int Handle;
    };
    struct ToCamera
    {
        int Camera;
    };
    class Exchange; // detail/client_core_exchange.h

    int ReadNamed(int handle, protocol::Command command, const char* name, int nameLength, void* out, int size);
    int WriteNamed(int handle, protocol::Command command, const char* name, int nameLength, const void* data,
                   int dataLength);
    int ReadAnswerInto(Exchange& exchange, std::initializer_list<Part> parts, void* out, std::size_t room, int* length);
    int ReadStatus(int handle, TCamStatusData* out, unsigned char* flags, std::size_t flagCapacity);
    int ReadLiveAnswer(Exchange& exchange, int sent, std::size_t answerRecordSize, bool sixthBlock,
                       std::uint8_t* records, std::size_t callerRecordSize, std::uint8_t* data, bool intoFrameBuffer);
    int ReadArchiveFrame(int kind, bool forward, int readParam, int* camera, const bool* cameraFilter, int* flags,
                         double* time, void* sideBuffer, int* sideLength, void* buffer, int* length);
    TServerDM* ChooseArchiveServer(int kind, bool forward);

    // Guards everything below; taken under the server manager's main lock. Each
    // exchange holds it, again (it is recursive) inside a loop that holds it.
    mutable platform::CriticalSection lock_;
    ConnectionTimeouts timeouts_;
    // Before the table: the connections' waits watch it until they go.
    ExchangeCancel cancel_;
    int count_ = 0;
    std::array<std::unique_ptr<TServerDM>, kMaxConnections + 1> table_;
    TPacketHeader request_;
    TPacketHeader answer_;
    RequestBuffer sendBuffer_;
    std::vector<std::uint8_t> frameBuffer_;
    std::vector<std::uint8_t> scratch_;
    // A live answer's block lengths and which of them are kept, per record.
    // Members so that a poll allocates nothing once they have grown.
    std::vector<live_record_blocks::Lengths> liveLengths_;
    std::vector<std::array<bool, live_record_blocks::kCount>> liveKept_;
    std::vector<TCamAlarmData> alarms_;
    std::vector<std::uint8_t> flagBuffer_;
    std::atomic<double> currentPosition_[protocol::kArchiveKinds];
};
