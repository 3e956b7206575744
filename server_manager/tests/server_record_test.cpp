/*
 * Checks that a camera number becomes its distance from the description's first camera, or -1 when
 * it lies outside the range or the table.
 */
#include "server_manager/detail/server_record.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(ServerRecordTest, PositionsStayInsideTheTablesWhateverTheDescriptionSays)
{
    struct Case
    {
        std::int32_t first;
        std::int32_t last;
        int cam0;
        int position;
    };
    // Camera 328 is inside 200..400, yet its distance of 128 is one past the last accepted
    // position, 127. From INT_MIN to 0 the distance is 2147483648, one more than an int holds.
    const Case cases[] = {
        {200, 327, 200, 0},  {200, 327, 327, 127}, {200, 400, 328, -1},       // past the table
        {200, 327, 199, -1}, {0, INT_MAX, 5, 5},   {INT_MIN, INT_MAX, 0, -1}, // the distance does not fit an int
        {INT_MIN, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " camera " << c.cam0);
        ServerRecord record;
        record.InfoRead = true;
        record.Description.FirstCamera = c.first;
        record.Description.LastCamera = c.last;
        record.Description.CameraCount = ServerRecord::kTableSize;
        EXPECT_EQ(record.Position(c.cam0), c.position);
    }
}

} // namespace
