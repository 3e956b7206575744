#pragma once

#include "server_client/protocol_commands.h"
#include "server_client/t_cam_alarm_data.h"
#include "server_client/t_cam_status_data.h"
#include "tests/support/fake_answer.h"
#include "tests/support/fake_archive_frame.h"
#include "tests/support/fake_faults.h"
#include "tests/support/fake_live_stream.h"
#include "tests/support/fake_request.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FakeServerSession;
struct FakeSessionArchive;

// A video server of our own on 127.0.0.1 that speaks the wire protocol from
// the server side: login with a description, watchdog alarms, camera status,
// names, event texts, live JPEG frames in both record sizes, the four archive
// kinds over a recorded sequence, pan/tilt. Every request is logged; any
// command can be answered by a script instead, or be given faults.
//
// Sessions run on one I/O thread of the server's own. The settings below may
// be changed at any time from any thread.
class FakeVideoServer
{
public:
    using Handler = std::function<FakeAnswer(const FakeRequest&)>;

    static constexpr int kDefaultFirstCamera = 0;
    static constexpr int kDefaultCameraCount = 4;
    static constexpr int kDefaultJpegWidth = 64;
    static constexpr int kDefaultJpegHeight = 48;
    static constexpr std::int32_t kLoginAccepted = 1;
    static constexpr std::int32_t kLoginRefused = -1;

    FakeVideoServer();
    ~FakeVideoServer();
    FakeVideoServer(const FakeVideoServer&) = delete;
    FakeVideoServer& operator=(const FakeVideoServer&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free one. False when it cannot.
    bool Start(unsigned short port = 0);
    void Stop();
    unsigned short Port() const { return port_; }

    // What the server serves.
    void SetPassword(const std::string& password);
    void SetCameras(int firstCamera, int cameraCount); // all present, named "Camera N"
    void SetCameraPresent(int camera, bool present);
    void SetCameraName(int camera, const std::string& name);
    void SetCamStatus(int camera, const TCamStatusData& status);
    void SetAlarm(int camera, const TCamAlarmData& alarm);
    // The motion-detector byte of the camera's status and alarm entries.
    void SetMotion(int camera, bool on);
    void QueueEvent(const std::string& text);
    void SetJpegSize(int width, int height);
    // The camera's live pictures from now on (see FakeLiveStream).
    void SetLiveStream(int camera, FakeLiveStream stream);
    void SetArchive(int kind, std::vector<FakeArchiveFrame> frames);
    void SetTeleResult(std::int32_t result);
    // Trailing bytes after the login description (announced in Param32).
    void SetLoginTrailer(std::int32_t length);
    // The Version live answers carry; unset, they echo the request's.
    void SetLiveAnswerVersion(std::optional<protocol::Version> version);

    // Misbehaviour. An empty handler gives the command its own answer back.
    void SetHandler(protocol::Command command, Handler handler);
    void SetFaults(protocol::Command command, const FakeFaults& faults);
    void ClearFaults();
    void SetSilentAfterAccept(bool silent);

    // What the server saw.
    std::vector<FakeRequest> Requests() const;
    std::vector<FakeRequest> RequestsOf(protocol::Command command) const;
    std::size_t RequestCount() const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    int SessionCount() const;
    bool WaitForSessions(int count, std::chrono::milliseconds timeout) const;
    // Connections the server has closed (faults, or the peer went away).
    bool WaitForClosedSessions(int count, std::chrono::milliseconds timeout) const;
    void ClearRequests();

private:
    friend class FakeServerSession;

    struct Camera
    {
        bool Present = true;
        std::string Name;
        TCamStatusData Status {};
        TCamAlarmData Alarm {};
    };

    // Called by sessions on the I/O thread.
    bool SilentAfterAccept() const;
    std::size_t LogRequest(const FakeRequest& request);
    void LogAnswerStarted(std::size_t index);
    void LogSessionClosed();
    FakeAnswer Answer(const FakeRequest& request, FakeSessionArchive& archive);
    // Faults for the command, consumed by one answer.
    FakeFaults TakeFaults(protocol::Command command);

    void AcceptNext();
    void Run();

    FakeAnswer AnswerData(const FakeRequest& request) const;
    FakeAnswer AnswerWatchdog(const FakeRequest& request) const;
    FakeAnswer AnswerCamsStatus(const FakeRequest& request) const;
    FakeAnswer AnswerCamName(const FakeRequest& request) const;
    FakeAnswer AnswerProtocolEvent(const FakeRequest& request);
    FakeAnswer AnswerLiveFrames(const FakeRequest& request);
    // The stream's picture for a request naming lastNumber; null when none is new.
    struct LiveSource;
    static void RestampPicture(const LiveSource& source, std::int32_t number, std::vector<std::uint8_t>& picture);
    const std::vector<std::uint8_t>* NextStreamPicture(int camera, std::int32_t lastNumber, std::int32_t& number) const;
    FakeAnswer AnswerArchive(const FakeRequest& request, FakeSessionArchive& archive) const;
    FakeAnswer AnswerTele(const FakeRequest& request) const;
    const Camera* FindCamera(int camera) const;
    Camera* FindCamera(int camera);

    boost::asio::io_context service_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
    unsigned short port_ = 0;
    // Touched on the I/O thread only, and after it was joined.
    std::vector<std::shared_ptr<FakeServerSession>> sessions_;

    mutable std::mutex mutex_; // guards everything below; a leaf lock
    mutable std::condition_variable changed_;
    std::string password_;
    int firstCamera_ = kDefaultFirstCamera;
    std::vector<Camera> cameras_;
    std::deque<std::string> events_;
    int jpegWidth_ = kDefaultJpegWidth;
    int jpegHeight_ = kDefaultJpegHeight;
    std::int32_t frameNumber_ = 0;
    struct LiveSource
    {
        FakeLiveStream Stream;
        std::chrono::steady_clock::time_point Started;
        double StartedOle = 0.0; // the same moment as an OLE date
    };
    std::map<int, LiveSource> liveStreams_;
    std::vector<FakeArchiveFrame> archives_[protocol::kArchiveKinds];
    std::int32_t teleResult_ = 1;
    std::int32_t loginTrailer_ = 0;
    std::optional<protocol::Version> liveAnswerVersion_;
    std::map<protocol::Command, Handler> handlers_;
    std::map<protocol::Command, FakeFaults> faults_;
    bool silentAfterAccept_ = false;
    std::vector<FakeRequest> requests_;
    int sessionCount_ = 0;
    int closedSessionCount_ = 0;
};
