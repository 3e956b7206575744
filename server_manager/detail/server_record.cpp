#include "server_manager/detail/server_record.h"

#include <algorithm>

int ServerRecord::Position(int cam0) const
{
    if (!InfoRead || Description.CameraCount <= 0)
        return -1;
    if (cam0 < 0 || cam0 >= kCamerasMax || cam0 < Description.FirstCamera || cam0 > Description.LastCamera)
        return -1;
    // 64 bits: the first camera comes from the network and may be far below 0.
    const std::int64_t position = std::int64_t {cam0} - Description.FirstCamera;
    return position < kTableSize ? static_cast<int>(position) : -1;
}

int ServerRecord::TableCameraCount() const
{
    const TServerData& d = Description;
    if (d.FirstCamera < 0 || d.FirstCamera >= kCamerasMax || d.LastCamera < d.FirstCamera)
        return 0;
    // 64 bits: the range comes from the network and may span the whole int.
    const std::int64_t inRange
        = std::min<std::int64_t>(std::int64_t {d.LastCamera} - d.FirstCamera + 1, kCamerasMax - d.FirstCamera);
    return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>({d.CameraCount, kTableSize, inRange})));
}

ServerCameraRange ServerRecord::ServedRange() const
{
    ServerCameraRange range;
    range.Handle = Handle;
    const int count = TableCameraCount();
    if (count > 0) {
        range.FirstCamera = Description.FirstCamera + 1;
        range.LastCamera = Description.FirstCamera + count;
        range.CameraCount = count;
    }
    return range;
}
