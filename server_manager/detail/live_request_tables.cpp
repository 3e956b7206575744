/*
 * Gathers the request records of one live fetch in a table for each server handle. Begin sets the
 * record form and zeroes the counts, Add fills the next slot, and the caller reads the records
 * through the accessor of the same form. Old records stay in the tables, so only the counts tell
 * which are current.
 */
#include "server_manager/detail/live_request_tables.h"

namespace {

constexpr std::int32_t kPlainVariant = 0;

void FillRequest(TRealCamReqFromServer& record, std::int32_t cam0, std::int32_t variant, double lastTime,
                 std::int32_t lastId)
{
    // Slots are reused from fetch to fetch, so fields not set below must be cleared.
    record = TRealCamReqFromServer {};
    record.Camera = cam0;
    record.MaxWidth = variant == kPlainVariant ? LiveRequestTables::kMaxWidth : 0;
    record.MaxHeight = variant == kPlainVariant ? LiveRequestTables::kMaxHeight : 0;
    record.FrameTime = lastTime;
    record.FrameNumber = lastId;
}

} // namespace

void LiveRequestTables::Begin(bool extended)
{
    extended_ = extended;
    counts_.fill(0);
}

bool LiveRequestTables::Add(std::int32_t handle, std::int32_t cam0, std::int32_t variant, double lastTime,
                            std::int32_t lastId)
{
    // The handle is checked first because it indexes the counts.
    if (!ValidHandle(handle) || counts_[handle] >= kRecordsPerServer)
        return false;
    const auto index = static_cast<std::size_t>(counts_[handle]++);
    if (extended_) {
        auto& table = extendedTables_[handle];
        table.resize(kRecordsPerServer);
        table[index] = TRealCamReqFromServerEX {};
        FillRequest(table[index].Base, cam0, variant, lastTime, lastId);
        table[index].Extended = kExtendedMark;
    } else {
        auto& table = shortTables_[handle];
        table.resize(kRecordsPerServer);
        FillRequest(table[index], cam0, variant, lastTime, lastId);
    }
    return true;
}

int LiveRequestTables::Count(std::int32_t handle) const
{
    return ValidHandle(handle) ? counts_[handle] : 0;
}

TRealCamReqFromServerEX* LiveRequestTables::ExtendedRecords(std::int32_t handle, int first)
{
    // Nothing is checked here: the handle must be one for which Count gives more than first.
    return extendedTables_[handle].data() + first;
}

TRealCamReqFromServer* LiveRequestTables::ShortRecords(std::int32_t handle, int first)
{
    return shortTables_[handle].data() + first;
}
