#pragma once

#include "server_client/t_real_cam_req_from_server.h"
#include "server_client/t_real_cam_req_from_server_ex.h"

#include <array>
#include <cstdint>
#include <vector>

// The request records of one live fetch, by server handle 1..64, at most 128
// a server: the 72-byte form for the extended client entries, else the
// 48-byte form. A server's table is allocated when it is first asked.
class LiveRequestTables
{
public:
    static constexpr std::int32_t kHandlesMax = 64;
    static constexpr int kRecordsPerServer = 128;
    // The largest picture asked of plain camera numbers (stream variant 0).
    static constexpr std::int32_t kMaxWidth = 3840;
    static constexpr std::int32_t kMaxHeight = 2400;
    static constexpr std::int16_t kExtendedMark = 1;

    // Empties every table; the records of this fetch take the given form.
    void Begin(bool extended);
    // False when the handle is outside 1..64 or its server's table is full.
    bool Add(std::int32_t handle, std::int32_t cam0, std::int32_t variant, double lastTime, std::int32_t lastId);
    int Count(std::int32_t handle) const;
    bool Extended() const { return extended_; }
    // The handle's records from the first; valid until the next Add.
    TRealCamReqFromServerEX* ExtendedRecords(std::int32_t handle, int first);
    TRealCamReqFromServer* ShortRecords(std::int32_t handle, int first);

private:
    static bool ValidHandle(std::int32_t handle) { return handle >= 1 && handle <= kHandlesMax; }

    bool extended_ = true;
    std::array<int, kHandlesMax + 1> counts_ {};
    std::array<std::vector<TRealCamReqFromServerEX>, kHandlesMax + 1> extendedTables_;
    std::array<std::vector<TRealCamReqFromServer>, kHandlesMax + 1> shortTables_;
};
