// What the server manager makes of its servers' descriptions: each server's
// login block (camera range, count, presence), camera names and status block,
// answered by the scripted client; then every query that looks cameras up
// by those ranges, for the cameras at the edges the descriptions name.
//
// Input, per server (up to four): the 152-byte description (missing bytes
// read as zeros), an option byte (bit 0: opening fails; bit 1: the status
// read fails), a name count and that many names (a length byte and its
// bytes), a status-entry count and that many status entries.
#include "server_manager/detail/quv_linker.h"
#include "server_manager/server_manager_codes.h"
#include "tests/support/scripted_client_module.h"
#include "video/decoder_binding.h"
#include "video/mpeg4_frame_storage.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace server_manager_codes;
using namespace std::chrono_literals;

constexpr int kServersMax = 4;
constexpr std::uint8_t kOpeningFailsBit = 0x01;
constexpr std::uint8_t kStatusFailsBit = 0x02;
// The worker's first pass reads the status blocks; the bound only catches a
// harness fault.
constexpr auto kWorkerPeriod = 1ms;
constexpr auto kPatience = 5s;
// Camera numbers looked up besides those at the descriptions' edges.
constexpr std::int32_t kFixedLookUps[]
    = {-1, 0, 1, 2, QUVLinker::kCamerasMax - 1, QUVLinker::kCamerasMax, QUVLinker::kCamerasMax + 1};
// How far from each edge a description names (its first and last camera, the
// end of its count and of the tables) the cameras are looked up.
constexpr std::int64_t kEdgeReach = 2;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Reads the input front to back; what is missing reads as zeros.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }
    bool AtEnd() const { return position_ >= size_; }
    void Copy(void* out, std::size_t length)
    {
        const std::size_t taken = std::min(length, size_ - position_);
        std::memset(out, 0, length);
        std::memcpy(out, data_ + position_, taken);
        position_ += taken;
    }
    std::uint8_t Byte()
    {
        std::uint8_t byte = 0;
        Copy(&byte, 1);
        return byte;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

ScriptedClientModule::Server ReadServer(Reader& reader, int handle)
{
    ScriptedClientModule::Server server;
    reader.Copy(&server.Description, sizeof(server.Description));
    const std::uint8_t options = reader.Byte();
    server.Handle = (options & kOpeningFailsBit) != 0 ? 0 : handle;
    server.StatusResult = (options & kStatusFailsBit) != 0 ? 0 : 1;
    for (int names = reader.Byte(); names > 0; --names) {
        std::string name(reader.Byte(), '\0');
        reader.Copy(name.data(), name.size());
        server.Names.push_back(std::move(name));
    }
    const std::size_t statuses = std::min<std::size_t>(reader.Byte(), server.Status.size());
    reader.Copy(server.Status.data(), statuses * sizeof(TCamStatusData));
    return server;
}

// Nothing here is decoded; a decoder library loaded and unloaded with every
// input would take its coverage counters with it.
processing::FrameStorageSetup Storage()
{
    processing::FrameStorageSetup setup;
    setup.Binding = processing::DecoderBinding::FromTable(processing::DecoderApi {});
    return setup;
}

bool ValidRange(std::int32_t first, std::int32_t last, std::int32_t count)
{
    if (count == 0)
        return first == 0 && last == 0;
    return count > 0 && count <= TServerData::kPresenceSize && first >= 1 && last == first + count - 1
           && last <= QUVLinker::kCamerasMax;
}

bool InRange(std::int32_t camera, std::int32_t first, std::int32_t last)
{
    return camera >= first && camera <= last;
}

// 1-based camera numbers near the edges every description names.
std::set<std::int32_t> CamerasToLookUp(const std::vector<TServerData>& descriptions)
{
    std::set<std::int32_t> cameras(std::begin(kFixedLookUps), std::end(kFixedLookUps));
    for (const TServerData& d : descriptions) {
        const std::int64_t first = d.FirstCamera;
        for (const std::int64_t edge :
             {first, std::int64_t {d.LastCamera}, first + d.CameraCount, first + TServerData::kPresenceSize}) {
            for (std::int64_t camera = edge - kEdgeReach; camera <= edge + kEdgeReach; ++camera) {
                if (camera >= std::numeric_limits<std::int32_t>::min()
                    && camera < std::numeric_limits<std::int32_t>::max())
                    cameras.insert(static_cast<std::int32_t>(camera + 1));
            }
        }
    }
    return cameras;
}

// The worker's passes share the main lock: a query may give up (kFailed),
// and only answers given are checked.
void CheckQueries(QUVLinker& linker, int servers, const std::set<std::int32_t>& lookUps)
{
    std::vector<ServerCameraRange> ranges;
    linker.GetServerRanges(ranges);
    for (const ServerCameraRange& range : ranges) {
        Require(ValidRange(range.FirstCamera, range.LastCamera, range.CameraCount), "served range");
        Require(range.Handle >= 1 && range.Handle <= servers, "range of an unknown server");
    }
    std::vector<ServerInfo> list;
    linker.GetServerList(list);
    Require(static_cast<int>(list.size()) <= servers, "server list");
    for (const ServerInfo& info : list)
        Require(ValidRange(info.FirstCamera, info.LastCamera, info.CameraCount), "listed range");

    std::vector<CameraListEntry> cameras;
    if (linker.GetCamList(cameras) != kDone || linker.GetServerRanges(ranges) != kDone)
        cameras.clear();
    for (const CameraListEntry& entry : cameras) {
        const bool served = std::any_of(ranges.begin(), ranges.end(), [&](const ServerCameraRange& range) {
            return InRange(entry.Camera, range.FirstCamera, range.LastCamera);
        });
        Require(served, "a listed camera outside every served range");
    }
    std::vector<CameraStatus> statuses;
    linker.GetCamsStatus(statuses);
    for (const CameraStatus& status : statuses)
        Require(InRange(status.Camera, 1, QUVLinker::kCamerasMax), "status of a camera out of range");

    for (const std::int32_t camera : lookUps) {
        bool available = false;
        const bool availabilityRead = linker.IsCameraAvailable(camera, &available) == kDone;
        CameraStatus status;
        if (linker.GetCamStatus(camera, &status) == kDone)
            Require(status.Camera == camera && InRange(camera, 1, QUVLinker::kCamerasMax), "camera status");
        std::string name;
        linker.GetCamName(camera, name);
        std::int32_t handle = 0;
        const std::int32_t found = linker.GetCamServerHandle(camera, &handle);
        if (found == kDone)
            Require(handle >= 1 && handle <= servers && InRange(camera, 1, QUVLinker::kCamerasMax), "camera server");
        if (availabilityRead && found == kDone)
            Require(available, "a camera with a server that is not available");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    // Frame storages share one thread pool while any of them lives: this one
    // keeps it, so an input does not start and join its threads.
    static processing::MPEG4FrameStorage poolKeeper(1, Storage());

    auto module = std::make_unique<ScriptedClientModule>();
    ScriptedClientModule& client = *module;
    QUVLinker::Setup setup;
    setup.Module = std::move(module);
    setup.WorkerPeriod = kWorkerPeriod;
    setup.ConnectPollInterval = 0ms;
    setup.Storage = Storage();
    QUVLinker linker(std::move(setup), false);

    Reader reader(data, size);
    int servers = 0;
    int opened = 0;
    std::vector<TServerData> descriptions;
    while (servers < kServersMax && !reader.AtEnd()) {
        ++servers;
        ScriptedClientModule::Server server = ReadServer(reader, servers);
        descriptions.push_back(server.Description);
        opened += server.Handle > 0 ? 1 : 0;
        const std::string host = "10.0.0." + std::to_string(servers);
        client.ScriptServer(host, std::move(server));
        std::int32_t count = 0;
        linker.AddServer(host, 0, 0, 1, "secret", &count, false);
    }
    linker.ConnectServers();
    // The status blocks come with the worker's first pass.
    if (opened > 0)
        Require(client.WaitForCalls("GetCamsStatus", opened, kPatience), "the worker reads the status blocks");
    CheckQueries(linker, servers, CamerasToLookUp(descriptions));
    return 0;
}
