/*
 * Keeps the list of video servers and takes each one from listing through opening to description.
 * AddServer only records the settings; ConnectServers later opens the handles, polls their states
 * and describes the servers that answer. Handle, State and InfoRead in each record carry the
 * progress, and the worker thread goes on updating them. These fields and the list are guarded by
 * mainLock_: helpers such as RemoveServers, OpenServer and PollConnectingStates take no lock
 * themselves and count on their caller holding it.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/normalise_password.h"
#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"
#include "server_client/i_quv_module.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>

using namespace server_manager_codes;

namespace {

constexpr int kCameraNameCapacity = 128;
const char kUnreadableCameraName[] = " ";
constexpr int kArchiveKindOnConnect = 0;

std::string LowerCaseBytes(const std::string& text)
{
    std::string lower = text;
    // The cast matters: a byte above 127 may be a negative char, and passing that to tolower is
    // undefined.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Dotted IPv4 text in any form the classic address parser accepts.
bool IsIpv4Address(const std::string& host)
{
    in_addr address {};
    return inet_aton(host.c_str(), &address) != 0;
}

} // namespace

bool QUVLinker::IsDuplicateServer(const std::string& host, std::int32_t port) const
{
    const std::string lowerHost = LowerCaseBytes(host);
    return std::any_of(servers_.begin(), servers_.end(), [&](const ServerRecord& record) {
        return record.Port == port && LowerCaseBytes(record.Host) == lowerHost;
    });
}

std::int32_t QUVLinker::AddServer(const std::string& host, std::int32_t bufferSize, std::int32_t port,
                                  std::int32_t extra, const std::string& password, std::int32_t* serverCount,
                                  bool allowDuplicate)
{
    CriticalSectionLock lock(mainLock_);
    if (!allowDuplicate && IsDuplicateServer(host, port))
        return kServerAlreadyListed;
    // The worker counts failed polls in an array of kServersMax entries indexed by list position,
    // so the list must not outgrow it.
    if (servers_.size() >= kServersMax)
        return kFailed;

    ServerRecord record;
    record.Host = host;
    record.Password = password;
    record.Port = ServerRecord::PortOrDefault(port);
    record.BufferSize = bufferSize < 1 ? ServerRecord::kDefaultBufferSize : bufferSize;
    record.Extra = extra;
    servers_.push_back(std::move(record));

    serverCount_ = static_cast<std::int32_t>(servers_.size());
    if (serverCount)
        *serverCount = serverCount_;
    return kDone;
}

// With all false the records keep host, port and passwords, and only their connection state is
// reset, so ConnectServers can open them again. The module closes its handles first, while the
// records still hold them.
void QUVLinker::RemoveServers(bool all)
{
    if (moduleLoaded_ && !servers_.empty())
        module_->CloseAll();
    if (all) {
        servers_.clear();
        serverCount_ = 0;
        return;
    }
    for (ServerRecord& record : servers_) {
        record.Handle = 0;
        record.InfoRead = false;
        record.State = socket_state::kClosed;
    }
}

std::int32_t QUVLinker::RemoveAllServers()
{
    // Cleared before waiting for the lock: WorkerTick reads it without the lock and can skip its
    // passes while this call still waits.
    started_ = 0;
    CriticalSectionLock lock(mainLock_);
    RemoveServers(true);
    return kDone;
}

std::int32_t QUVLinker::DisconnectServers()
{
    started_ = 0;
    CriticalSectionLock lock(mainLock_);
    RemoveServers(false);
    streamFlags_.fill(0);
    return kDone;
}

std::int32_t QUVLinker::GetServerCount()
{
    return serverCount_;
}

// Takes no lock, because ConnectServers may hold mainLock_ through a long run of polls. The flag
// is set first, so a ConnectServers call that gets the lock afterwards returns without opening
// anything.
void QUVLinker::BeginShutdown()
{
    shuttingDown_ = true;
    stopEvent_.Set();
    if (module_ && moduleLoaded_)
        module_->CancelExchanges();
}

std::int32_t QUVLinker::ConnectServers()
{
    CriticalSectionLock lock(mainLock_);
    // A registration queued before the shut-down would wait out every silent
    // server again.
    if (shuttingDown_)
        return kDone;
    // A record that then fails to open stays at connecting with no handle, and the next
    // ConnectServers call tries it again.
    for (ServerRecord& record : servers_) {
        if (record.Handle <= 0 && record.State == socket_state::kClosed)
            record.State = socket_state::kConnecting;
    }
    if (moduleLoaded_) {
        for (ServerRecord& record : servers_) {
            if (record.Handle <= 0)
                OpenServer(record);
        }
        PollConnectingStates();
    }
    started_ = 1;
    return kDone;
}

// Exactly one of name and address text is filled, the other is empty. On failure the record is
// left unchanged, so its handle still reads as not opened.
void QUVLinker::OpenServer(ServerRecord& record)
{
    const bool dotted = IsIpv4Address(record.Host);
    const char* hostName = dotted ? "" : record.Host.c_str();
    const char* ipText = dotted ? record.Host.c_str() : "";
    const int handle
        = extendedEntries_
              ? module_->OpenServerEx(hostName, ipText, record.Port, record.BufferSize, record.Extra, kProtocolVersion)
              : module_->OpenServer(hostName, ipText, record.Port, record.BufferSize, record.Extra);
    if (handle <= 0)
        return;
    // The normalised copy is what ReadServerInfo logs in with; Password stays as given, since
    // GetServerList reports it.
    record.LoginPassword = NormalisePassword(record.Password);
    record.Handle = handle;
}

// One poll budget for the whole pass, so a map load does not wait long for
// slow servers; the worker describes them later.
void QUVLinker::PollConnectingStates()
{
    // Counts over all servers. If the first silent server uses up kConnectPollsMax, each later
    // opened one still gets a single poll. Servers opened by an earlier call are polled too, and
    // described again when connected.
    int polls = 0;
    for (ServerRecord& record : servers_) {
        if (record.Handle <= 0)
            continue;
        for (;;) {
            // The wait comes before every poll, the first included, and mainLock_ is held by
            // ConnectServers throughout.
            std::this_thread::sleep_for(connectPollInterval_);
            TSocketState state = socket_state::kConnecting;
            module_->State(&state, record.Handle);
            if (state != socket_state::kConnected)
                record.State = state;
            ++polls;
            if (state == socket_state::kClosed || state == socket_state::kConnecting) {
                if (polls < kConnectPollsMax)
                    continue;
                break;
            }
            if (state == socket_state::kConnected) {
                DescribeConnectedServer(record);
                record.State = socket_state::kConnected;
            }
            break;
        }
    }
}

void QUVLinker::DescribeConnectedServer(ServerRecord& record)
{
    ReadServerInfo(record);
    module_->Arch_Open(kArchiveKindOnConnect);
    double from = 0.0;
    double to = 0.0;
    module_->Arch_GetInfo(kArchiveKindOnConnect, &from, &to);
}

// Replaces the description and the camera names together. InfoRead tells the other methods that
// the description may be used.
bool QUVLinker::ReadServerInfo(ServerRecord& record)
{
    if (!moduleLoaded_)
        return false;
    // Starts zeroed: if the call fills in nothing, the camera count comes out as 0 and no names
    // are asked for.
    TServerData description {};
    module_->Data(&description, record.LoginPassword.c_str(), record.Handle);
    record.Description = description;
    record.InfoRead = true;
    record.CameraNames.clear();

    // Must follow the assignment of Description, which it is computed from. First camera 2000,
    // last 2127 and count 128 give 48, so the loop ends at camera 2047, the last global one.
    const int count = record.TableCameraCount();
    const int first = record.Description.FirstCamera;
    for (int i = 0; i < count; ++i) {
        char buffer[kCameraNameCapacity] = {};
        int length = kCameraNameCapacity;
        const int result = module_->ReadCamName(record.Handle, first + i, buffer, &length);
        if (result > 0 && length > 0) {
            // The module rewrites length, so it is capped at the buffer size; strnlen then ends
            // the name at the first zero byte, or at the cap if there is none.
            const auto size = static_cast<std::size_t>(std::min(length, kCameraNameCapacity));
            record.CameraNames.emplace_back(buffer, strnlen(buffer, size));
        } else {
            // The placeholder keeps entry i of CameraNames matched to camera first + i.
            record.CameraNames.emplace_back(kUnreadableCameraName);
        }
        // Its next live frames start a fresh stream.
        streamFlags_[first + i] = 0;
    }
    return true;
}

void QUVLinker::RefreshCamStatus()
{
    if (!moduleLoaded_)
        return;
    CriticalSectionLock lock(mainLock_);
    for (ServerRecord& record : servers_) {
        if (!record.InfoRead)
            continue;
        // Filled apart from the record, so a failed query leaves the previous StatusTable in
        // place.
        std::array<TCamStatusData, ServerRecord::kTableSize> statuses {};
        if (module_->GetCamsStatus(record.Handle, statuses.data()) <= 0)
            continue;
        record.StatusTable = statuses;

        // Alarms only for cameras that fit the tables and the global range.
        const TServerData& d = record.Description;
        // CameraCount is bounded before it is subtracted, so nothing overflows on odd network
        // values, as adding it to FirstCamera could. First camera 2000 with 48 cameras fits (2000
        // <= 2000); with 49 it does not, and the server gets no alarm queries at all, where
        // TableCameraCount would cut the range short.
        const bool fits = d.FirstCamera >= 0 && d.CameraCount >= 0 && d.CameraCount <= ServerRecord::kTableSize
                          && d.FirstCamera <= kCamerasMax - d.CameraCount;
        const int count = fits ? d.CameraCount : 0;
        for (int i = 0; i < count; ++i) {
            TCamAlarmData alarm {};
            if (module_->GetAlarmInfo(d.FirstCamera + i, &alarm) > 0)
                record.AlarmTable[i] = alarm;
            // Checked after each camera, so a stop does not wait for the remaining queries.
            if (stopEvent_.IsSet())
                return;
        }
    }
}

std::int32_t QUVLinker::GetServerList(std::vector<ServerInfo>& servers)
{
    servers.clear();
    return UnderMainLock(kQueryTries, kFailed, [&] {
        for (const ServerRecord& record : servers_) {
            ServerInfo info;
            info.Handle = record.Handle;
            info.Host = record.Host;
            info.Password = record.Password;
            info.Port = record.Port;
            info.State = record.State;
            // Otherwise the range fields keep their ServerInfo defaults. ServedRange turns 0-based
            // into 1-based: first camera 16 with 8 cameras is reported as 17 to 24.
            if (record.InfoRead && record.State == socket_state::kConnected) {
                const ServerCameraRange range = record.ServedRange();
                info.FirstCamera = range.FirstCamera;
                info.LastCamera = range.LastCamera;
                info.CameraCount = range.CameraCount;
            }
            servers.push_back(std::move(info));
        }
        return kDone;
    });
}
