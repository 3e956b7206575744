/*
 * Plays a client module for tests: it records the calls made to it as text and answers them from
 * what the test scripted beforehand. Apart from the loading calls and HasExApi, the module's
 * operations pass through Enter, which runs the test's hook and then logs the call. Open copies a
 * host's script into opened_, where later calls find it by handle; live and archive answers wait
 * in queues of their own and need no opened server. One mutex guards the scripts, queues and logs,
 * and it is free while the hook runs.
 */
#include "tests/support/scripted_client_module.h"

#include "tests/support/wait_until.h"

#include "server_client/client_limits.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Turns call arguments into text: strings are taken as they are, numbers go through
// std::to_string, so true becomes "1" and 1.5 becomes "1.500000". Tests that compare whole calls
// must spell them this way.
template <typename... Args>
std::vector<std::string> Texts(const Args&... args)
{
    std::vector<std::string> texts;
    auto add = [&texts](const auto& value) {
        if constexpr (std::is_convertible_v<decltype(value), std::string>)
            texts.emplace_back(value);
        else
            texts.push_back(std::to_string(value));
    };
    (add(args), ...);
    return texts;
}

// Gives the form found in Calls(), without spaces: "Arch_FindData(0,1.500000,1)", or "CloseAll()"
// when there are no arguments.
std::string Joined(const std::string& operation, const std::vector<std::string>& arguments)
{
    std::string call = operation + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        call += (i ? "," : "") + arguments[i];
    return call + ")";
}

} // namespace

ScriptedClientModule::ScriptedClientModule(bool loads, bool hasExApi) : loads_(loads), hasExApi_(hasExApi)
{
}

// The key must be the text that Open looks up: the host name, or the IP text when the name is
// empty. An opened server keeps the copy it was opened with, so a new script takes effect at the
// next open.
void ScriptedClientModule::ScriptServer(const std::string& host, Server server)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[host] = std::move(server);
}

void ScriptedClientModule::SetAlarm(int camera, const TCamAlarmData& alarm)
{
    std::lock_guard<std::mutex> lock(mutex_);
    alarms_[camera] = alarm;
}

void ScriptedClientModule::SetArchiveRange(int kind, double from, double to)
{
    std::lock_guard<std::mutex> lock(mutex_);
    archiveRanges_[kind] = {from, to};
}

std::array<unsigned char, 16> ScriptedClientModule::LastTeleBlock() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTeleBlock_;
}

// Appends one record and its bytes, the picture first and its side block right behind. A reader
// finds a frame by adding up the lengths before it: after a frame of 100 + 20 bytes the next
// picture starts at offset 120. Record fields not set here stay zero.
void ScriptedClientModule::LiveAnswer::AddFrame(int camera, double time, int id,
                                                const std::vector<unsigned char>& picture,
                                                const std::vector<unsigned char>& side)
{
    TRealCamReqFromServerEX record {};
    record.Base.Camera = camera;
    record.Base.FrameTime = time;
    record.Base.FrameNumber = id;
    record.Base.FrameLength = static_cast<std::int32_t>(picture.size());
    record.Base.BlockLength16 = static_cast<std::int32_t>(side.size());
    Records.push_back(record);
    Data.insert(Data.end(), picture.begin(), picture.end());
    Data.insert(Data.end(), side.begin(), side.end());
}

// Answers are used up in the order queued, one per live request of this handle, whichever of the
// two live calls makes it.
void ScriptedClientModule::QueueLiveAnswer(int handle, LiveAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    liveAnswers_[handle].push_back(std::move(answer));
}

// Reads forward and backward of one archive kind draw from the same queue, so answers must be
// queued in the order of the reads, not by direction.
void ScriptedClientModule::QueueArchiveAnswer(int kind, ArchiveAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    archiveAnswers_[kind].push_back(std::move(answer));
}

// Returns a copy taken under the lock, so a test can go through it while other threads add
// requests.
std::vector<ScriptedClientModule::LiveRequest> ScriptedClientModule::LiveRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return liveRequests_;
}

std::vector<ScriptedClientModule::ArchiveRead> ScriptedClientModule::ArchiveReads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return archiveReads_;
}

// Takes effect from the next Enter; a call already past its copy still runs the former hook. An
// empty hook turns it off.
void ScriptedClientModule::SetHook(Hook hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> ScriptedClientModule::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// The opening bracket is part of the comparison, so that "OpenServer" does not count the calls of
// "OpenServerEx".
int ScriptedClientModule::CallCount(const std::string& operation) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
        return call.compare(0, operation.size() + 1, operation + "(") == 0;
    }));
}

// Counts all calls since the module was made, not since the wait began: to wait for one more, pass
// the present count plus one. Each poll takes the lock and frees it, so that the awaited calls can
// be logged in between.
bool ScriptedClientModule::WaitForCalls(const std::string& operation, int count,
                                        std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return CallCount(operation) >= count; }, timeout);
}

// Describes a run of cameras: first 1 and count 4 give the last camera 4. The number of presence
// marks is capped at the size of the array, so a larger count does not write past it.
TServerData ScriptedClientModule::Describe(int first, int count)
{
    TServerData description {};
    description.FirstCamera = first;
    description.LastCamera = first + count - 1;
    description.CameraCount = count;
    std::fill_n(description.Present, std::min(count, TServerData::kPresenceSize), 1);
    return description;
}

// The hook is copied under the lock but called without it: std::mutex is not recursive, and a hook
// may itself call Calls or a setter. The call is logged after the hook returns, so while a hook
// blocks, WaitForCalls does not see that call yet.
void ScriptedClientModule::Enter(const std::string& operation, const std::vector<std::string>& arguments)
{
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = hook_;
    }
    if (hook)
        hook(operation);
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(Joined(operation, arguments));
}

// The caller must hold mutex_ and go on holding it while it uses the pointer, since CloseAll may
// clear the map from another thread.
ScriptedClientModule::OpenedServer* ScriptedClientModule::Find(int handle)
{
    const auto found = opened_.find(handle);
    return found == opened_.end() ? nullptr : &found->second;
}

// An unknown host or a scripted handle of 0 or less fails with -1, which lets a test script a
// refusal. Opening again replaces the entry, and its states start over from the first.
int ScriptedClientModule::Open(const char* hostName, const char* ipText)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto script = scripts_.find(*hostName ? hostName : ipText);
    if (script == scripts_.end() || script->second.Handle <= 0)
        return -1;
    opened_[script->second.Handle] = OpenedServer {script->second, 0};
    return script->second.Handle;
}

bool ScriptedClientModule::IsLoaded()
{
    return loaded_;
}

// The result follows the constructor's flag at every call; a load that fails also leaves IsLoaded
// false.
int ScriptedClientModule::Load()
{
    loaded_ = loads_;
    return loads_ ? 0 : -510;
}

int ScriptedClientModule::Unload()
{
    loaded_ = false;
    return 0;
}

bool ScriptedClientModule::HasExApi()
{
    return hasExApi_;
}

int ScriptedClientModule::OpenServer(const char* hostName, const char* ipText, int port, int rateLimitKBps,
                                     int streamParam)
{
    // Enter comes before the lookup, so a hook can still script the host for this very call.
    Enter("OpenServer", Texts(hostName, ipText, port, rateLimitKBps, streamParam));
    return Open(hostName, ipText);
}

int ScriptedClientModule::OpenServerEx(const char* hostName, const char* ipText, int port, int rateLimitKBps,
                                       int streamParam, unsigned short protocolVersion)
{
    Enter("OpenServerEx", Texts(hostName, ipText, port, rateLimitKBps, streamParam, protocolVersion));
    return Open(hostName, ipText);
}

// Forgets the opened servers but keeps their scripts and the queued answers, so the same hosts can
// be opened again.
int ScriptedClientModule::CloseAll()
{
    Enter("CloseAll", {});
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.clear();
    return 1;
}

// The password is logged but not compared. A handle that is not open gives -3 and leaves the
// output untouched.
int ScriptedClientModule::Data(TServerData* out, const char* password, int handle)
{
    Enter("Data", Texts(password, handle));
    std::lock_guard<std::mutex> lock(mutex_);
    OpenedServer* server = Find(handle);
    if (!server)
        return -3;
    *out = server->Script.Description;
    return 1;
}

int ScriptedClientModule::RepairConnection(int handle)
{
    Enter("RepairConnection", Texts(handle));
    return 1;
}

// Steps through the scripted states, one per call, and then repeats the last: with three states,
// five calls give the first, second, third, third and third. The test for an empty list must come
// first, or size() - 1 would wrap around.
int ScriptedClientModule::State(TSocketState* out, int handle)
{
    Enter("State", Texts(handle));
    std::lock_guard<std::mutex> lock(mutex_);
    OpenedServer* server = Find(handle);
    if (!server || server->Script.States.empty())
        return 0;
    const auto& states = server->Script.States;
    *out = states[std::min(server->NextState, states.size() - 1)];
    ++server->NextState;
    return 1;
}

int ScriptedClientModule::WD(int* eventCount)
{
    Enter("WD", {});
    *eventCount = 0;
    return 1;
}

// Alarms are kept by camera alone and need no opened server. Without a scripted alarm the result
// is 0 and the output stays as the caller left it.
int ScriptedClientModule::GetAlarmInfo(int camera, TCamAlarmData* out)
{
    Enter("GetAlarmInfo", Texts(camera));
    std::lock_guard<std::mutex> lock(mutex_);
    const auto alarm = alarms_.find(camera);
    if (alarm == alarms_.end())
        return 0;
    *out = alarm->second;
    return 1;
}

int ScriptedClientModule::SetExternalEvent(int camera, bool a, bool b, int c, int d)
{
    Enter("SetExternalEvent", Texts(camera, a, b, c, d));
    return 1;
}

int ScriptedClientModule::SetExternalEvent_X(int handle, int value)
{
    Enter("SetExternalEvent_X", Texts(handle, value));
    return 1;
}

int ScriptedClientModule::GetDMCamStatus(int camera)
{
    Enter("GetDMCamStatus", Texts(camera));
    return 1;
}

int ScriptedClientModule::SetDMCamStatus(int camera, bool on)
{
    Enter("SetDMCamStatus", Texts(camera, on));
    return 1;
}

// Logs the request before it looks for an answer, so LiveRequests also shows requests that got
// none. recordSize is the step in bytes between the caller's records and must not exceed the
// extended record, into which each is copied. Takes mutex_ itself, so callers must not hold it.
bool ScriptedClientModule::TakeLiveAnswer(int handle, bool extended, const TRealCamReqFromServerEX* records,
                                          std::size_t recordSize, int count, LiveAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LiveRequest request {handle, extended, {}};
    const auto* bytes = reinterpret_cast<const unsigned char*>(records);
    for (int i = 0; i < count && records; ++i) {
        TRealCamReqFromServerEX record {};
        std::memcpy(&record, bytes + static_cast<std::size_t>(i) * recordSize, recordSize);
        request.Records.push_back(record);
    }
    liveRequests_.push_back(std::move(request));
    auto queued = liveAnswers_.find(handle);
    if (queued == liveAnswers_.end() || queued->second.empty())
        return false;
    answer = std::move(queued->second.front());
    queued->second.pop_front();
    return true;
}

int ScriptedClientModule::GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data)
{
    Enter("GetRealSerialAJPG", Texts(handle, *count));
    const int asked = *count;
    *count = 0;
    static_assert(offsetof(TRealCamReqFromServerEX, Base) == 0, "the plain record leads the extended one");
    // The plain records are widened to extended ones so that both live calls share TakeLiveAnswer.
    // A negative count is taken as 0, as it would turn into a huge size.
    std::vector<TRealCamReqFromServerEX> sent(static_cast<std::size_t>(std::max(asked, 0)));
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i].Base = records[i];
    LiveAnswer answer;
    if (!TakeLiveAnswer(handle, false, sent.data(), sizeof(TRealCamReqFromServerEX), asked, answer))
        return 0;
    // No more records are written than the caller asked for, yet the reported count is not cut:
    // two asked and three answered writes two and reports 3. A scripted Count of 0 or more
    // replaces the number of records, so a test can report a count that does not match.
    const std::size_t written = std::min(answer.Records.size(), static_cast<std::size_t>(std::max(asked, 0)));
    for (std::size_t i = 0; i < written; ++i)
        records[i] = answer.Records[i].Base;
    // No size comes with the buffer: it must have room for all the data of the answer.
    std::copy(answer.Data.begin(), answer.Data.end(), data);
    *count = answer.Count < 0 ? static_cast<int>(answer.Records.size()) : answer.Count;
    return answer.Result;
}

// The module owns the bytes behind the returned pointer. They last until the next answered call of
// this method, for whatever handle, so a caller must copy what it wants to keep.
int ScriptedClientModule::GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records,
                                               unsigned char** data)
{
    Enter("GetRealSerialAJPG_Ex", Texts(handle, *count));
    const int asked = *count;
    *count = 0;
    LiveAnswer answer;
    if (!TakeLiveAnswer(handle, true, records, sizeof(TRealCamReqFromServerEX), asked, answer))
        return 0;
    const std::size_t written = std::min(answer.Records.size(), static_cast<std::size_t>(std::max(asked, 0)));
    std::copy_n(answer.Records.begin(), written, records);
    // Locked after TakeLiveAnswer has returned, because that method takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    liveData_ = std::move(answer.Data);
    *data = liveData_.data();
    *count = answer.Count < 0 ? static_cast<int>(answer.Records.size()) : answer.Count;
    return answer.Result;
}

int ScriptedClientModule::GetCamsStatus(int handle, TCamStatusData* out)
{
    Enter("GetCamsStatus", Texts(handle));
    std::lock_guard<std::mutex> lock(mutex_);
    OpenedServer* server = Find(handle);
    if (!server || server->Script.StatusResult <= 0)
        return 0;
    // Copies the whole scripted list, so the caller's array must have at least as many entries.
    std::copy(server->Script.Status.begin(), server->Script.Status.end(), out);
    return server->Script.StatusResult;
}

int ScriptedClientModule::GetProtocolEvent(int handle, char* text)
{
    Enter("GetProtocolEvent", Texts(handle));
    *text = '\0';
    return 1;
}

int ScriptedClientModule::ReadIndexDia(int handle, int a, int b, double t1, double t2, unsigned short*, int c)
{
    Enter("ReadIndexDia", Texts(handle, a, b, t1, t2, c));
    return 1;
}

int ScriptedClientModule::ReadCamName(int handle, int camera, void* name, int* length)
{
    Enter("ReadCamName", Texts(handle, camera));
    std::lock_guard<std::mutex> lock(mutex_);
    OpenedServer* server = Find(handle);
    if (!server)
        return 0;
    // Names are listed from the server's first camera: with FirstCamera 5, camera 7 reads
    // Names[2]. A camera outside the list gives 0.
    const int position = camera - server->Script.Description.FirstCamera;
    if (position < 0 || position >= static_cast<int>(server->Script.Names.size()))
        return 0;
    const std::string& text = server->Script.Names[position];
    // length carries the buffer's size in and the copied size out. A longer name is cut, and no
    // terminating zero is added.
    const int size = std::min(*length, static_cast<int>(text.size()));
    std::memcpy(name, text.data(), static_cast<std::size_t>(size));
    *length = size;
    return 1;
}

int ScriptedClientModule::Arch_Open(int kind)
{
    Enter("Arch_Open", Texts(kind));
    return 1;
}

int ScriptedClientModule::Arch_Close(int kind)
{
    Enter("Arch_Close", Texts(kind));
    return 1;
}

// Returns 1 even without a scripted range and then leaves both times as the caller set them.
int ScriptedClientModule::Arch_GetInfo(int kind, double* start, double* end)
{
    Enter("Arch_GetInfo", Texts(kind));
    std::lock_guard<std::mutex> lock(mutex_);
    const auto range = archiveRanges_.find(kind);
    if (range != archiveRanges_.end()) {
        *start = range->second.first;
        *end = range->second.second;
    }
    return 1;
}

double ScriptedClientModule::Arch_GetCurrent(int kind)
{
    Enter("Arch_GetCurrent", Texts(kind));
    return 0.0;
}

int ScriptedClientModule::Arch_FindData(int kind, double time, bool forward)
{
    Enter("Arch_FindData", Texts(kind, time, forward));
    return 1;
}

// Shared by both reading directions, whose callers have already logged the call through Enter; it
// takes the lock itself.
int ScriptedClientModule::ReadArchive(int kind, bool forward, int readParam, int* camera, const bool* cameraFilter,
                                      int* flags, double* time, void* sideBuffer, int* sideLength, void* buffer,
                                      int* length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The in-out values are saved first, as the caller passed them, because the answer overwrites
    // them below.
    ArchiveRead read {kind, forward, readParam, *camera, *flags, *time, *sideLength, *length, {}};
    // A null filter is logged as an empty list; any other must have kCamerasMax entries.
    for (int i = 0; i < client_limits::kCamerasMax && cameraFilter; ++i) {
        if (cameraFilter[i])
            read.FilterCameras.push_back(i);
    }
    archiveReads_.push_back(std::move(read));
    auto queued = archiveAnswers_.find(kind);
    if (queued == archiveAnswers_.end() || queued->second.empty())
        return 0;
    const ArchiveAnswer answer = std::move(queued->second.front());
    queued->second.pop_front();
    // Frame and side data are copied whole, whatever lengths the caller passed, so both buffers
    // must be large enough. A negative scripted Length or SideLength reports the true size; any
    // other value is reported as it is.
    std::copy(answer.Frame.begin(), answer.Frame.end(), static_cast<unsigned char*>(buffer));
    std::copy(answer.Side.begin(), answer.Side.end(), static_cast<unsigned char*>(sideBuffer));
    *camera = answer.Camera;
    *flags = answer.Flags;
    *time = answer.Time;
    *length = answer.Length < 0 ? static_cast<int>(answer.Frame.size()) : answer.Length;
    *sideLength = answer.SideLength < 0 ? static_cast<int>(answer.Side.size()) : answer.SideLength;
    return answer.Result;
}

int ScriptedClientModule::Arch_ReadNextAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags,
                                            double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    Enter("Arch_ReadNextAJPG", Texts(kind, readParam));
    return ReadArchive(kind, true, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                       length);
}

int ScriptedClientModule::Arch_ReadPrevAJPG(int kind, int readParam, int* camera, bool* cameraFilter, int* flags,
                                            double* time, void* sideBuffer, int* sideLength, void* buffer, int* length)
{
    Enter("Arch_ReadPrevAJPG", Texts(kind, readParam));
    return ReadArchive(kind, false, readParam, camera, cameraFilter, flags, time, sideBuffer, sideLength, buffer,
                       length);
}

// The parameter bytes are not part of the logged text; LastTeleBlock returns them, for the latest
// call alone. parameters must point to at least 16 bytes.
int ScriptedClientModule::QuvCamTele(int handle, int camera, TQuvTeleFunction function, unsigned char* parameters)
{
    Enter("QuvCamTele", Texts(handle, camera, static_cast<int>(function)));
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(parameters, parameters + lastTeleBlock_.size(), lastTeleBlock_.begin());
    return 1;
}

int ScriptedClientModule::ExtPultSwitchCam(int handle, int camera)
{
    Enter("ExtPultSwitchCam", Texts(handle, camera));
    return 1;
}

// Wakes nothing by itself. A test that holds an exchange in its hook can let it go when the hook
// receives "CancelExchanges", since the hook runs without the lock.
void ScriptedClientModule::CancelExchanges()
{
    Enter("CancelExchanges", {});
}
