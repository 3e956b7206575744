/*
 * Runs a TCP listener on the loopback address with one I/O thread, and keeps the settings and logs
 * that tests and sessions share. Start opens the port, queues the first accept and then starts the
 * thread; from there AcceptNext creates a session for a connection and queues itself again. Test
 * threads change settings while sessions log requests and take faults, all under mutex_, and
 * changed_ wakes the waiting methods when a count rises. Stop joins the thread before it touches
 * sessions_, which has no lock.
 */
#include "tests/support/fake_video_server.h"

#include "foundation/time_conversions.h"
#include "tests/support/fake_server_session.h"

#include <boost/asio/ip/address_v4.hpp>

#include <algorithm>

FakeVideoServer::FakeVideoServer() : acceptor_(service_)
{
    SetCameras(kDefaultFirstCamera, kDefaultCameraCount);
}

FakeVideoServer::~FakeVideoServer()
{
    Stop();
}

bool FakeVideoServer::Start(unsigned short port)
{
    namespace ip = boost::asio::ip;
    boost::system::error_code error;
    const ip::tcp::endpoint endpoint(ip::address_v4::loopback(), port);
    // Once a step sets error the later ones are skipped, so the first failure is kept. The reuse
    // options come before bind because they must be in place when the address is claimed.
    acceptor_.open(endpoint.protocol(), error);
    if (!error)
        acceptor_.set_option(ip::tcp::acceptor::reuse_address(true), error);
    // A test may hold the port between two servers (HeldPort), which it can
    // only while both sockets reuse it.
    if (!error)
        acceptor_.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error)
        return false;
    // With port 0 the system picks the port, so the number is read back from the socket.
    port_ = acceptor_.local_endpoint().port();
    // The accept must be queued before the thread starts: run() returns as soon as it has no work,
    // and the thread would end at once.
    AcceptNext();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void FakeVideoServer::Stop()
{
    // A second Stop, such as the destructor's after an explicit one, does nothing. A handler must
    // not call Stop: it runs on the I/O thread, which would be joining itself.
    if (!thread_.joinable())
        return;
    // Makes run() return although an accept is still pending; without it the join would not end.
    service_.stop();
    thread_.join();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (auto& session : sessions_)
        session->Close();
    sessions_.clear();
}

void FakeVideoServer::Run()
{
    service_.run();
}

void FakeVideoServer::AcceptNext()
{
    acceptor_.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
        if (error)
            return;
        // Answers go out at once, as a real server's would, not held back
        // for the client's delayed acknowledgement.
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            id = ++sessionCount_;
        }
        changed_.notify_all();
        sessions_.push_back(std::make_shared<FakeServerSession>(std::move(socket), *this, id));
        sessions_.back()->Start();
        AcceptNext();
    });
}

void FakeVideoServer::SetPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    password_ = password;
}

void FakeVideoServer::SetCameras(int firstCamera, int cameraCount)
{
    std::lock_guard<std::mutex> lock(mutex_);
    firstCamera_ = firstCamera;
    // Fresh entries drop the earlier names, status, alarms and presence; a negative count gives an
    // empty list. Live streams are stored separately and stay.
    cameras_.assign(static_cast<std::size_t>(std::max(cameraCount, 0)), Camera());
    // Names count one above the camera number: with firstCamera 4, the first entry is "Camera 5".
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        cameras_[i].Name = "Camera " + std::to_string(firstCamera + static_cast<int>(i) + 1);
}

// A camera outside the configured range is silently ignored, here and in the other setters that
// use FindCamera.
void FakeVideoServer::SetCameraPresent(int camera, bool present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* entry = FindCamera(camera))
        entry->Present = present;
}

void FakeVideoServer::SetCameraName(int camera, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* entry = FindCamera(camera))
        entry->Name = name;
}

void FakeVideoServer::SetCamStatus(int camera, const TCamStatusData& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* entry = FindCamera(camera))
        entry->Status = status;
}

void FakeVideoServer::SetAlarm(int camera, const TCamAlarmData& alarm)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* entry = FindCamera(camera))
        entry->Alarm = alarm;
}

void FakeVideoServer::SetMotion(int camera, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* entry = FindCamera(camera)) {
        entry->Status.MotionDetector = on ? 1 : 0;
        entry->Alarm.MotionDetector = on ? 1 : 0;
    }
}

void FakeVideoServer::QueueEvent(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(text);
}

void FakeVideoServer::SetJpegSize(int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    jpegWidth_ = width;
    jpegHeight_ = height;
}

void FakeVideoServer::SetLiveStream(int camera, FakeLiveStream stream)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting a stream again restarts it at picture 1. The steady clock paces the pictures,
    // unaffected by changes of the system time, and the OLE date serves to stamp them.
    liveStreams_[camera]
        = LiveSource {std::move(stream), std::chrono::steady_clock::now(), time_conversions::NowOleDate()};
}

void FakeVideoServer::SetArchive(int kind, std::vector<FakeArchiveFrame> frames)
{
    if (!protocol::IsArchiveKind(kind))
        return;
    // AnswerArchive relies on ascending times: it takes the range from the first and last frame
    // and the first match as the nearest. Frames with equal times keep their given order.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const FakeArchiveFrame& a, const FakeArchiveFrame& b) { return a.Time < b.Time; });
    std::lock_guard<std::mutex> lock(mutex_);
    archives_[kind] = std::move(frames);
}

void FakeVideoServer::SetTeleResult(std::int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    teleResult_ = result;
}

void FakeVideoServer::SetLoginTrailer(std::int32_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loginTrailer_ = length;
}

void FakeVideoServer::SetLiveAnswerVersion(std::optional<protocol::Version> version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    liveAnswerVersion_ = version;
}

void FakeVideoServer::SetHandler(protocol::Command command, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (handler)
        handlers_[command] = std::move(handler);
    else
        handlers_.erase(command);
}

void FakeVideoServer::SetFaults(protocol::Command command, const FakeFaults& faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[command] = faults;
}

void FakeVideoServer::ClearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

void FakeVideoServer::SetSilentAfterAccept(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfterAccept_ = silent;
}

bool FakeVideoServer::SilentAfterAccept() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return silentAfterAccept_;
}

std::vector<FakeRequest> FakeVideoServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<FakeRequest> FakeVideoServer::RequestsOf(protocol::Command command) const
{
    std::vector<FakeRequest> matching;
    // Requests() returns a copy, so moving entries out of it leaves the log intact.
    for (auto& request : Requests()) {
        if (request.Header.Command == command)
            matching.push_back(std::move(request));
    }
    return matching;
}

std::size_t FakeVideoServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

bool FakeVideoServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so a count already reached returns true at once. It
    // is tested after a wake too, as changed_ also signals new and closed sessions.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

int FakeVideoServer::SessionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionCount_;
}

bool FakeVideoServer::WaitForSessions(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sessionCount_ >= count; });
}

bool FakeVideoServer::WaitForClosedSessions(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return closedSessionCount_ >= count; });
}

void FakeVideoServer::LogSessionClosed()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++closedSessionCount_;
    }
    changed_.notify_all();
}

void FakeVideoServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::size_t FakeVideoServer::LogRequest(const FakeRequest& request)
{
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index = requests_.size();
        requests_.push_back(request);
    }
    changed_.notify_all();
    return index;
}

void FakeVideoServer::LogAnswerStarted(std::size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // ClearRequests may have emptied the log meanwhile.
    if (index < requests_.size())
        requests_[index].AnswerStarted = FakeRequest::Clock::now();
}

FakeFaults FakeVideoServer::TakeFaults(protocol::Command command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = faults_.find(command);
    if (found == faults_.end())
        return FakeFaults();
    // The copy keeps the count from before this answer. With Times 2, the first call leaves 1, the
    // second brings it to 0 and erases the entry, and the third gets default faults; kEveryTime is
    // never counted down.
    const FakeFaults faults = found->second;
    if (found->second.Times != FakeFaults::kEveryTime && --found->second.Times <= 0)
        faults_.erase(found);
    return faults;
}

// Expects the caller to hold mutex_. The pointer must not be used after the lock is released,
// since SetCameras may replace the list.
const FakeVideoServer::Camera* FakeVideoServer::FindCamera(int camera) const
{
    // With firstCamera_ 4 and four cameras, 6 gives index 2, while 3 gives -1 and 8 gives 4, both
    // null. The 64-bit subtraction keeps a far-off number from a request from overflowing.
    const std::int64_t index = static_cast<std::int64_t>(camera) - firstCamera_;
    if (index < 0 || index >= static_cast<std::int64_t>(cameras_.size()))
        return nullptr;
    return &cameras_[static_cast<std::size_t>(index)];
}

FakeVideoServer::Camera* FakeVideoServer::FindCamera(int camera)
{
    return const_cast<Camera*>(static_cast<const FakeVideoServer*>(this)->FindCamera(camera));
}
