/*
 * Answers questions about cameras, such as status, name, holding server and served range, from the
 * server records the manager already has; no client call is made here. Callers count cameras from
 * 1, while the lookups count from 0, so the methods subtract one on the way in and add one on the
 * way out. Single-camera queries mostly go through FindHoldingServer, which turns a camera into a
 * record and a position in that record's tables. The public methods read the list under the main
 * lock, and the two Find methods rely on their caller holding it.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"

#include <cstring>

using namespace server_manager_codes;

namespace {

// The position indexes the record's tables with no range check, so it must come from Position() or
// from a loop bounded by TableCameraCount(). The camera is copied as given and must already be the
// caller's number, counted from 1.
CameraStatus MakeCameraStatus(std::int32_t camera, const ServerRecord& record, int position)
{
    const TCamAlarmData& alarm = record.AlarmTable[position];
    CameraStatus status;
    status.Camera = camera;
    status.ServerHandle = record.Handle;
    status.Present = record.IsPresent(position);
    status.Status = record.StatusTable[position];
    status.AlarmByte = alarm.MotionDetector;
    status.AlarmWord2 = alarm.AlarmWord2;
    status.AlarmWord4 = alarm.AlarmWord4;
    status.AlarmValue16 = alarm.AlarmValue16;
    // Copying the bytes gives a double without reading the field through a cast pointer, which
    // could break alignment and aliasing rules.
    std::memcpy(&status.AlarmTime8, alarm.AlarmValue8, sizeof(double));
    std::memcpy(&status.AlarmTime24, alarm.AlarmValue24, sizeof(double));
    status.FirstFlag = alarm.FirstFlag != 0;
    // The sense is turned round here: a zero SecondFlag gives true.
    status.SecondFlagClear = alarm.SecondFlag == 0;
    return status;
}

} // namespace

// When several described servers hold a camera, the first in the list answers.
const ServerRecord* QUVLinker::FindHoldingServer(int cam0, int* position) const
{
    for (const ServerRecord& record : servers_) {
        const int p = record.Position(cam0);
        if (p >= 0) {
            *position = p;
            return &record;
        }
    }
    return nullptr;
}

// Returns the holding server's handle, or 0 when no record holds the camera. The present flag is
// cleared first, so it is also defined when nothing is found; pass null when only the handle
// matters.
std::int32_t QUVLinker::FindCameraServer(int cam0, bool* present) const
{
    if (present)
        *present = false;
    int position = 0;
    const ServerRecord* record = FindHoldingServer(cam0, &position);
    if (!record)
        return 0;
    if (present)
        *present = record->IsPresent(position);
    return record->Handle;
}

// Available means that a server with a positive handle holds the camera; whether the camera is
// marked present there is not looked at. The answer is set to false before the lock, so it is
// defined even if the query never runs.
std::int32_t QUVLinker::IsCameraAvailable(std::int32_t camera, bool* available)
{
    *available = false;
    return UnderMainLock(kQueryTries, kFailed, [&] {
        *available = FindCameraServer(camera - 1, nullptr) > 0;
        return kDone;
    });
}

std::int32_t QUVLinker::GetCamStatus(std::int32_t camera, CameraStatus* status)
{
    return UnderMainLock(kQueryTries, kFailed, [&] {
        int position = 0;
        const ServerRecord* record = FindHoldingServer(camera - 1, &position);
        // The status is left as it was when no server holds the camera.
        if (!record)
            return kCameraNotFound;
        *status = MakeCameraStatus(camera, *record, position);
        return kDone;
    });
}

// Lists cameras server by server, so one held by two servers appears twice, unlike in
// GetCamStatus, where the first server answers.
std::int32_t QUVLinker::GetCamsStatus(std::vector<CameraStatus>& statuses)
{
    statuses.clear();
    return UnderMainLock(kQueryTries, kFailed, [&] {
        for (const ServerRecord& record : servers_) {
            if (!record.InfoRead)
                continue;
            const int count = record.TableCameraCount();
            // FirstCamera counts from 0: with FirstCamera 16, position 0 is reported as camera 17.
            for (int p = 0; p < count; ++p)
                statuses.push_back(MakeCameraStatus(record.Description.FirstCamera + p + 1, record, p));
        }
        return kDone;
    });
}

std::int32_t QUVLinker::GetCamName(std::int32_t camera, std::string& name)
{
    name.clear();
    if (camera < 1 || camera > kCamerasMax)
        return kBadArgument;
    return UnderMainLock(kQueryTries, kFailed, [&] {
        // This does not stop at the first holding server: one that holds the camera but has no
        // name at that position is passed over, and a later one may still supply it.
        for (const ServerRecord& record : servers_) {
            const int position = record.Position(camera - 1);
            if (position >= 0 && position < static_cast<int>(record.CameraNames.size())) {
                name = record.CameraNames[position];
                return kDone;
            }
        }
        return kFailed;
    });
}

std::int32_t QUVLinker::GetCamList(std::vector<CameraListEntry>& cameras)
{
    cameras.clear();
    return UnderMainLock(kQueryTries, kFailed, [&] {
        for (const ServerRecord& record : servers_) {
            const int count = record.TableCameraCount();
            // A server whose names are incomplete is left out whole.
            if (!record.InfoRead || count <= 0 || static_cast<int>(record.CameraNames.size()) != count)
                continue;
            // The size test above makes each position valid in CameraNames too.
            for (int p = 0; p < count; ++p)
                cameras.push_back({record.Description.FirstCamera + p + 1, record.CameraNames[p]});
        }
        return kDone;
    });
}

std::int32_t QUVLinker::GetCamServer(std::int32_t camera, std::string& host, std::string& password, std::int32_t* port,
                                     std::int32_t* bufferSize)
{
    return UnderMainLock(kQueryTries, kFailed, [&] {
        int position = 0;
        const ServerRecord* record = FindHoldingServer(camera - 1, &position);
        // All four outputs are written together, or none when no server holds the camera.
        if (!record)
            return kFailed;
        host = record->Host;
        password = record->Password;
        *port = record->Port;
        *bufferSize = record->BufferSize;
        return kDone;
    });
}

std::int32_t QUVLinker::GetCamServerHandle(std::int32_t camera, std::int32_t* handle)
{
    return UnderMainLock(kQueryTries, kFailed, [&] {
        const std::int32_t found = FindCameraServer(camera - 1, nullptr);
        // The caller's handle is written only when a positive one was found.
        if (found <= 0)
            return kFailed;
        *handle = found;
        return kDone;
    });
}

std::int32_t QUVLinker::GetServerRanges(std::vector<ServerCameraRange>& ranges)
{
    ranges.clear();
    return UnderMainLock(kQueryTries, kFailed, [&] {
        for (const ServerRecord& record : servers_) {
            if (record.InfoRead)
                ranges.push_back(record.ServedRange());
        }
        return kDone;
    });
}
