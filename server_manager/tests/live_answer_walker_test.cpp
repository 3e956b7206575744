/*
 * Tests the walk over a server's live answer, where each picture is found by adding up the block
 * lengths that the records state. Build lays out matching records and data, SetLength falsifies
 * one field, and Walk turns the frames found into strings such as "3:PIC1/SIDE" for comparison.
 * The same record size has to go to all three, because it decides both the stride between records
 * and whether a sixth block exists.
 */
#include "server_manager/detail/live_answer_walker.h"

#include "server_client/t_real_cam_req_from_server_ex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Blocks
{
    int camera = 0;
    std::string leading1, leading2, picture, side, trailing, sixth;
};

// Records of the given size and the data area they describe, every block's
// bytes its own letters so a misstep shows in the picture read.
struct Answer
{
    Bytes records;
    Bytes data;
};

// Blocks lie in the data area in the order leading1, leading2, picture, side, trailing, sixth,
// record after record with no gaps, so one wrong length shifts everything behind it.
Answer Build(const std::vector<Blocks>& blocks, std::size_t recordSize)
{
    Answer answer;
    for (const Blocks& b : blocks) {
        TRealCamReqFromServerEX record {};
        record.Base.Camera = b.camera;
        // Number and time follow from the camera, which lets Walk check them without an expected
        // value in each case.
        record.Base.FrameNumber = b.camera + 100;
        record.Base.FrameTime = 45000.0 + b.camera;
        record.Base.BlockLength36 = static_cast<std::int32_t>(b.leading1.size());
        record.Base.BlockLength40 = static_cast<std::int32_t>(b.leading2.size());
        record.Base.FrameLength = static_cast<std::int32_t>(b.picture.size());
        record.Base.BlockLength16 = static_cast<std::int32_t>(b.side.size());
        record.Base.BlockLength44 = static_cast<std::int32_t>(b.trailing.size());
        record.BlockLength64 = static_cast<std::int32_t>(b.sixth.size());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        // The short form is the front part of the long record, so copying fewer bytes drops
        // BlockLength64.
        answer.records.insert(answer.records.end(), bytes, bytes + recordSize);
        for (const std::string* part : {&b.leading1, &b.leading2, &b.picture, &b.side, &b.trailing})
            answer.data.insert(answer.data.end(), part->begin(), part->end());
        // A short record cannot state a sixth length, so its data must not hold that block either.
        if (recordSize == sizeof(TRealCamReqFromServerEX))
            answer.data.insert(answer.data.end(), b.sixth.begin(), b.sixth.end());
    }
    return answer;
}

// Overwrites one 32-bit field in the raw record bytes. Offsets taken from TRealCamReqFromServer
// also fit long records, whose Base comes first.
void SetLength(Answer& answer, std::size_t recordSize, int record, std::size_t offset, std::int32_t value)
{
    std::memcpy(answer.records.data() + record * recordSize + offset, &value, sizeof(value));
}

// The returned count, asked count and data size are passed separately from the answer, so a case
// can claim values that its bytes do not bear out.
std::vector<std::string> Walk(const Answer& answer, std::size_t recordSize, int returned, int asked,
                              std::uint64_t dataSize)
{
    LiveAnswerWalker walker(answer.records.data(), recordSize, returned, asked, answer.data.data(), dataSize);
    std::vector<std::string> seen;
    JpegFrameInfo frame;
    while (walker.Next(frame)) {
        seen.push_back(std::to_string(frame.Camera) + ":"
                       + std::string(reinterpret_cast<const char*>(frame.Picture), frame.Length) + "/"
                       + std::string(reinterpret_cast<const char*>(frame.Side), frame.SideLength));
        EXPECT_EQ(frame.Id, frame.Camera + 100);
        EXPECT_EQ(frame.Time, 45000.0 + frame.Camera);
    }
    return seen;
}

constexpr std::size_t kShort = sizeof(TRealCamReqFromServer);
constexpr std::size_t kLong = sizeof(TRealCamReqFromServerEX);

TEST(LiveAnswerWalkerTest, StepsOverEveryBlockOfBothRecordForms)
{
    const std::vector<Blocks> blocks = {
        {3, "aa", "b", "PIC1", "SIDE", "ttt", "6666"},
        {7, "", "", "PIC2", "", "", "66"},
        {9, "x", "", "PIC3", "S", "", ""},
    };
    // The first record's blocks take 2 + 1 + 4 + 4 + 3 = 14 bytes, plus 4 for the sixth in the
    // long form, so PIC2 has to be found at offset 14 or 18.
    for (const std::size_t size : {kShort, kLong}) {
        SCOPED_TRACE(size);
        const Answer answer = Build(blocks, size);
        EXPECT_EQ(Walk(answer, size, 3, 3, answer.data.size()),
                  (std::vector<std::string> {"3:PIC1/SIDE", "7:PIC2/", "9:PIC3/S"}));
    }
}

TEST(LiveAnswerWalkerTest, ServerWordsAreChecked)
{
    // Camera 2048 is out of range and yields no frame, yet its three bytes "OUT" still count
    // towards where PIC2 starts.
    const std::vector<Blocks> blocks = {
        {3, "", "", "PIC1", "SIDE", "", ""},
        {2048, "", "", "OUT", "", "", ""},
        {5, "", "", "PIC2", "", "", ""},
    };
    struct Case
    {
        const char* name;
        int returned, asked;
        void (*lie)(Answer&);
        // Added to the true data size of 15 bytes. With -1 the walker is told 14, and PIC2, which
        // fills bytes 11 to 14, no longer fits.
        std::int64_t dataSizeChange;
        std::vector<std::string> expected;
    };
    // The smaller of returned and asked limits the walk: 9 returned against 2 asked reads two
    // records, of which only camera 3 gives a frame. Bad cameras are skipped, but a length that
    // runs past the data ends the walk, as later positions depend on it.
    const Case cases[] = {
        {"as told", 3, 3, [](Answer&) {}, 0, {"3:PIC1/SIDE", "5:PIC2/"}},
        {"more records than asked", 9, 2, [](Answer&) {}, 0, {"3:PIC1/SIDE"}},
        {"negative count", -4, 3, [](Answer&) {}, 0, {}},
        {"negative side length counts as 0",
         3,
         3,
         [](Answer& a) { SetLength(a, kLong, 2, offsetof(TRealCamReqFromServer, BlockLength16), -5); },
         0,
         {"3:PIC1/SIDE", "5:PIC2/"}},
        {"a camera below 0 is stepped over",
         3,
         3,
         [](Answer& a) { SetLength(a, kLong, 0, offsetof(TRealCamReqFromServer, Camera), -1); },
         0,
         {"5:PIC2/"}},
        {"a block past the data area ends the walk", 3, 3, [](Answer&) {}, -1, {"3:PIC1/SIDE"}},
        {"a huge length ends the walk",
         3,
         3,
         [](Answer& a) { SetLength(a, kLong, 1, offsetof(TRealCamReqFromServer, BlockLength44), 0x7FFFFFFF); },
         0,
         {"3:PIC1/SIDE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Build(blocks, kLong);
        c.lie(answer);
        EXPECT_EQ(Walk(answer, kLong, c.returned, c.asked, answer.data.size() + c.dataSizeChange), c.expected);
    }
}

TEST(LiveAnswerWalkerTest, NoDataAreaGivesOnlyEmptyRecords)
{
    const Answer answer = Build({{3, "", "", "", "", "", ""}, {4, "", "", "PIC", "", "", ""}}, kShort);
    // Calls the walker directly, because Walk would pass the answer's own data. The claimed 1000
    // bytes must not count when the pointer is null: the record without blocks still gives a
    // frame, and the one needing three bytes ends the walk.
    LiveAnswerWalker walker(answer.records.data(), kShort, 2, 2, nullptr, 1000);
    JpegFrameInfo frame;
    ASSERT_TRUE(walker.Next(frame));
    EXPECT_EQ(frame.Length, 0);
    EXPECT_FALSE(walker.Next(frame));
}

} // namespace
