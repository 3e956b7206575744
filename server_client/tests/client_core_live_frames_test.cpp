/*
 * Checks the exchange that fetches live pictures, in its two forms: the extended one hands back a
 * pointer to the data, the plain one fills a buffer of the caller. An answer is a table of records
 * followed by data blocks whose lengths stand in those records, so a wrong length could overrun a
 * buffer or leave the connection out of step. Tests script such answers, look at the count, the
 * lengths and the data that come back, and often send a watchdog request afterwards to see that
 * the next answer is still read from its proper start.
 */
#include "server_client/tests/client_test_fixture.h"

#include "foundation/time_conversions.h"

#include <algorithm>
#include <cstring>

namespace client_test {
namespace {

// The marker that every JPEG picture begins with.
constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8};

std::vector<TRealCamReqFromServerEX> LongRequests(std::initializer_list<int> cameras)
{
    std::vector<TRealCamReqFromServerEX> records;
    for (int camera : cameras) {
        TRealCamReqFromServerEX record {};
        record.Base.Camera = camera;
        record.Base.MaxWidth = 3840;
        record.Base.MaxHeight = 2400;
        record.Extended = 1;
        record.BlockLength64 = 0x5A5A5A5A; // must not survive a short answer
        records.push_back(record);
    }
    return records;
}

// Answer records with the lengths given; of each record the first blocksSent
// blocks follow (by default all that the record size has), filled with 1..6.
FakeAnswer AnswerWithBlocks(const FakeRequest& request, std::size_t recordSize, int records,
                            const std::int32_t (&lengths)[6], std::size_t blocksSent = 6)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    answer.Header.Camera = records;
    // The size of the record table alone; the blocks behind it are announced only by the lengths
    // inside the records.
    answer.Header.Param24 = static_cast<std::int32_t>(recordSize) * records;
    TRealCamReqFromServerEX record {};
    // The order of the six lengths is the order of the blocks on the wire, not the order the field
    // names suggest: 36, 40, the frame, 16, 44, 64.
    record.Base.BlockLength36 = lengths[0];
    record.Base.BlockLength40 = lengths[1];
    record.Base.FrameLength = lengths[2];
    record.Base.BlockLength16 = lengths[3];
    record.Base.BlockLength44 = lengths[4];
    record.BlockLength64 = lengths[5];
    for (int i = 0; i < records; ++i) {
        record.Base.Camera = i;
        // With a record size of 48 only the front of the long record goes out, which is its short
        // form.
        answer.Append(&record, recordSize);
    }
    // Long records have six blocks and short ones five. A smaller blocksSent lets a test announce
    // data that never follows.
    const std::size_t blocks = std::min<std::size_t>(recordSize == sizeof(TRealCamReqFromServerEX) ? 6 : 5, blocksSent);
    // All records come first, then the blocks of record 0, then those of record 1, and so on.
    for (int i = 0; i < records; ++i) {
        for (std::size_t j = 0; j < blocks; ++j) {
            // Lengths of zero and below stand in the record but send no bytes; cast to an unsigned
            // size, a negative one would ask for a huge block.
            if (lengths[j] > 0)
                answer.AppendFill(static_cast<std::size_t>(lengths[j]), static_cast<std::uint8_t>(j + 1));
        }
    }
    return answer;
}

TEST_F(ClientCoreTest, ExtendedFormSendsLongRecordsFromVersion702AndShortOnesBefore)
{
    struct Case
    {
        const char* Name;
        bool Versioned;
        std::size_t Sent;
    };
    // The version is known only after the login. A connection that is merely open still counts as
    // version 0, so the same call falls back to the short records.
    const Case cases[] = {{"connection at version 715", true, 72}, {"connection still at version 0", false, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer();
        const int handle = c.Versioned ? OpenAndLogin(server) : Open(server);
        auto records = LongRequests({1, 3});
        int count = 2;
        unsigned char* data = nullptr;
        EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), client_result::kSuccess);
        const FakeRequest request = server.RequestsOf(protocol::kGetRealSerialAJPG).back();
        EXPECT_EQ(request.Header.Camera, 2);
        // Two records make 144 bytes in the long form and 96 in the short one.
        EXPECT_EQ(request.Header.Param24, static_cast<std::int32_t>(2 * c.Sent));
        EXPECT_EQ(request.Header.Param28, 1);
        ASSERT_EQ(request.Body.size(), 2 * c.Sent);
        TRealCamReqFromServer sentRecord {};
        // The second record starts one record size into the body. The short record is the front of
        // the long one, so the same copy reads both forms.
        std::memcpy(&sentRecord, request.Body.data() + c.Sent, sizeof(sentRecord));
        EXPECT_EQ(sentRecord.Camera, 3);
        EXPECT_EQ(sentRecord.MaxWidth, 3840);
        ASSERT_EQ(count, 2);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(records[0].Base.FrameLength, 0);
        // The field went in as 0x5A5A5A5A. Left standing, it would be taken for the length of a
        // block that does not exist.
        EXPECT_EQ(records[1].BlockLength64, 0);
        EXPECT_EQ(std::memcmp(data, kJpegStart, sizeof(kJpegStart)), 0);
        // The data is packed without gaps: the second picture starts right behind the first, as
        // the other blocks of record 0 are empty here.
        EXPECT_EQ(std::memcmp(data + records[0].Base.FrameLength, kJpegStart, sizeof(kJpegStart)), 0);
        client_.CloseAll();
    }
}

TEST_F(ClientCoreTest, ExtendedResultFollowsTheAnswerVersion)
{
    FakeVideoServer& server = AddServer();
    server.SetHandler(protocol::kGetRealSerialAJPG, [](const FakeRequest& request) {
        FakeAnswer answer = AnswerWithBlocks(request, 72, 1, {0, 0, 4, 0, 0, 0});
        // The value 6 in the answer turns into a result of 7, one more than what was sent.
        answer.Header.Param52 = 6;
        return answer;
    });
    const int handle = OpenAndLogin(server);
    auto records = LongRequests({0});
    int count = 1;
    unsigned char* data = nullptr;
    EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), 7);
}

TEST_F(ClientCoreTest, ShortAnswerToLongRecordsClearsTheSixthLength)
{
    FakeVideoServer& server = AddServer();
    server.SetHandler(protocol::kGetRealSerialAJPG, [](const FakeRequest& request) {
        // Below version 702 there is no sixth block, whatever its length field says.
        FakeAnswer answer = AnswerWithBlocks(request, 72, 2, {0, 0, 3, 0, 0, 5}, 5);
        // Only the version is lowered; the records stay 72 bytes long. The client must therefore
        // judge the sixth block by the version in the answer and not by the size of a record.
        answer.Header.Version = 700;
        return answer;
    });
    const int handle = OpenAndLogin(server);
    auto records = LongRequests({0, 1});
    int count = 2;
    unsigned char* data = nullptr;
    EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), client_result::kSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[1].BlockLength64, 0);
    // Each record has one block of three bytes, so index 3 is the first byte of the second
    // record's frame, filled with 3 as the third block.
    EXPECT_EQ(data[3], 3);
    // Believing the two lengths of 5 would have made the client wait for 10 bytes that were never
    // sent, or swallow the start of this answer.
    EXPECT_EQ(client_.WD(nullptr), 0);
}

TEST_F(ClientCoreTest, DataBlocksFollowInTheOrderOfTheirLengthFields)
{
    struct Case
    {
        const char* Name;
        bool Extended;
        std::size_t RecordSize;
    };
    const Case cases[] = {{"extended form", true, 72}, {"plain form", false, 48}};
    // All lengths differ, so two swapped blocks would show in the sizes as well as in the fill.
    // Together they make 27 bytes in the long form and 20 in the short one.
    const std::int32_t lengths[6] = {2, 3, 4, 5, 6, 7};
    // Blocks appear as filled by AnswerWithBlocks: the block at 36 holds 1s, at 40 2s, ...
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeVideoServer& server = AddServer();
        server.SetHandler(protocol::kGetRealSerialAJPG, [&](const FakeRequest& request) {
            return AnswerWithBlocks(request, c.RecordSize, 1, lengths);
        });
        const int handle = OpenAndLogin(server);
        std::vector<std::uint8_t> expected;
        const std::size_t blocks = c.Extended ? 6 : 5;
        // Builds 1 1 2 2 2 3 3 3 3 and so on: block j repeats the value j + 1 as often as its
        // length says.
        for (std::size_t j = 0; j < blocks; ++j)
            expected.insert(expected.end(), static_cast<std::size_t>(lengths[j]), static_cast<std::uint8_t>(j + 1));
        int count = 1;
        if (c.Extended) {
            auto records = LongRequests({0});
            unsigned char* data = nullptr;
            EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), client_result::kSuccess);
            EXPECT_EQ(std::vector<std::uint8_t>(data, data + expected.size()), expected);
        } else {
            TRealCamReqFromServer record {};
            // The plain call is given no buffer size, so the test provides the full room of a
            // record.
            std::vector<unsigned char> data(ClientCore::kLiveDataPerRecord);
            EXPECT_EQ(client_.GetRealSerialAJPG(handle, &count, &record, data.data()), client_result::kSuccess);
            EXPECT_EQ(
                std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                expected);
            EXPECT_EQ(server.RequestsOf(protocol::kGetRealSerialAJPG).back().Header.Param24, 48);
        }
        EXPECT_EQ(count, 1);
        client_.CloseAll();
    }
}

TEST_F(ClientCoreTest, LyingLiveAnswersStayInBoundsAndTheNextAnswerInStep)
{
    constexpr std::int32_t kTooBig = static_cast<std::int32_t>(ClientCore::kLiveDataPerRecord) + 1000;
    struct Case
    {
        const char* Name;
        int Records;             // records the answer carries
        std::int32_t Lengths[6]; // per record
        int ExpectedCount;
        std::int32_t ExpectedFrameLength;
    };
    // In each case the call still succeeds and only the harmful part is dropped. Extra records are
    // cut to the count asked for. A frame that is too big, or blocks of 8,000,010 bytes in all,
    // leave a frame length of 0. A negative length counts as no data and is passed on as it came,
    // here -1.
    const Case cases[] = {
        {"three records to a request of one", 3, {0, 0, 10, 0, 0, 0}, 1, 10},
        {"a frame above the room of a record", 1, {0, 0, kTooBig, 0, 0, 0}, 1, 0},
        {"blocks that together exceed the room", 1, {4000000, 4000000, 10, 0, 0, 0}, 1, 0},
        {"negative lengths", 1, {-7, 0, -1, -100, 0, 0}, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The two forms differ in record size and in who owns the data buffer, so every case runs
        // through both.
        for (bool extended : {true, false}) {
            SCOPED_TRACE(extended ? "extended form" : "plain form");
            FakeVideoServer& server = AddServer();
            server.SetHandler(protocol::kGetRealSerialAJPG, [&c, extended](const FakeRequest& request) {
                return AnswerWithBlocks(request, extended ? 72 : 48, c.Records, c.Lengths);
            });
            const int handle = OpenAndLogin(server);
            // The count goes in as the number of records offered and comes back as the number
            // filled, so it is set again for each run.
            int count = 1;
            std::int32_t frameLength = 0;
            if (extended) {
                auto records = LongRequests({0});
                unsigned char* data = nullptr;
                EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), client_result::kSuccess);
                frameLength = records[0].Base.FrameLength;
            } else {
                auto record = std::make_unique<TRealCamReqFromServer>();
                std::vector<unsigned char> data(ClientCore::kLiveDataPerRecord);
                EXPECT_EQ(client_.GetRealSerialAJPG(handle, &count, record.get(), data.data()),
                          client_result::kSuccess);
                frameLength = record->FrameLength;
            }
            EXPECT_EQ(count, c.ExpectedCount);
            EXPECT_EQ(frameLength, c.ExpectedFrameLength);
            // Everything that was not stored must still have been read off the connection, or this
            // answer would begin in the middle of the old data.
            EXPECT_EQ(client_.WD(nullptr), 0);
            client_.CloseAll();
        }
    }
}

TEST_F(ClientCoreTest, AbsurdLiveAnswerClosesTheConnection)
{
    FakeVideoServer& server = AddServer();
    server.SetHandler(protocol::kGetRealSerialAJPG, [](const FakeRequest& request) {
        // Two lengths of 2,147,483,647 add up to 4,294,967,294, more than a signed 32 bit sum can
        // hold. No block follows, so a client that tried to skip that much data would only wait.
        return AnswerWithBlocks(request, 72, 1, {0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0}, 0);
    });
    const int handle = OpenAndLogin(server);
    auto records = LongRequests({0});
    int count = 1;
    unsigned char* data = nullptr;
    EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, records.data(), &data), client_result::kFailure);
    // Starts as connected, so the check below proves that the call has written the new state.
    TSocketState state = socket_state::kConnected;
    client_.State(&state, handle);
    EXPECT_EQ(state, socket_state::kDisconnected);
}

TEST_F(ClientCoreTest, PlainFormWithNoNewFramesClearsTheFirstFrameLength)
{
    FakeVideoServer& server = AddServer();
    server.SetHandler(protocol::kGetRealSerialAJPG, [](const FakeRequest& request) {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        // Here -1 stands for an answer without new frames.
        answer.Header.Param28 = -1;
        return answer;
    });
    const int handle = OpenAndLogin(server);
    TRealCamReqFromServer record {};
    // A leftover from an earlier call. It has to become 0, or a caller who looks only at the
    // record would take the old picture for a new one.
    record.FrameLength = 99;
    int count = 1;
    // Sixteen bytes are enough, because this answer brings no picture.
    std::vector<unsigned char> data(16);
    EXPECT_EQ(client_.GetRealSerialAJPG(handle, &count, &record, data.data()), client_result::kSuccess);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(record.FrameLength, 0);
    const FakeRequest request = server.RequestsOf(protocol::kGetRealSerialAJPG).back();
    EXPECT_EQ(request.Header.Param24, 48);
    EXPECT_EQ(request.Header.Version, protocol::kServerManagerVersion);
}

// The fake server's JPEG cameras once answered every request with a fresh
// picture, so a client polling every millisecond painted far more than a
// camera sends. Paced, a request naming the latest picture gets none, and a
// picture carries the moment it fell due.
TEST_F(ClientCoreTest, PacedJpegCameraSendsEachPictureOnceStampedWhenDue)
{
    FakeVideoServer& server = AddServer();
    // Half a picture per second makes an interval of two seconds.
    constexpr double kSlowFps = 0.5; // the test's requests all fall within one interval
    // One ms earlier than now, which leaves room for rounding in the time stamps.
    const double before = time_conversions::NowOleDate() - 1.0 / time_conversions::kMsPerDay;
    server.SetJpegFps(kSlowFps);
    const int handle = OpenAndLogin(server);
    std::vector<unsigned char> data(1 << 20);

    TRealCamReqFromServer record {};
    int count = 1;
    ASSERT_EQ(client_.GetRealSerialAJPG(handle, &count, &record, data.data()), client_result::kSuccess);
    ASSERT_EQ(count, 1);
    ASSERT_GT(record.FrameLength, 0);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(record.FrameNumber, 1);
    EXPECT_GE(record.FrameTime, before);
    EXPECT_LE(record.FrameTime, time_conversions::NowOleDate());

    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        TRealCamReqFromServer repeat {};
        // Names the picture already received. The first request left the number at 0 and got
        // picture 1; this one must get nothing until the next picture falls due.
        repeat.FrameNumber = record.FrameNumber;
        count = 1;
        ASSERT_EQ(client_.GetRealSerialAJPG(handle, &count, &repeat, data.data()), client_result::kSuccess);
        // Both 0 and a negative length mean that there is no picture, so either is accepted.
        EXPECT_LE(repeat.FrameLength, 0);
    }
}

TEST_F(ClientCoreTest, LiveRequestsRefuseBadCountsWithoutAnExchange)
{
    FakeVideoServer& server = AddServer();
    const int handle = OpenAndLogin(server);
    const std::size_t before = server.RequestCount();
    unsigned char* data = nullptr;
    // The two values lie just outside the valid range, one below zero and one above the largest
    // number of cameras.
    for (int bad : {-1, ClientCore::kCamerasMax + 1}) {
        SCOPED_TRACE(bad);
        int count = bad;
        TRealCamReqFromServerEX record {};
        EXPECT_EQ(client_.GetRealSerialAJPG_Ex(handle, &count, &record, &data), client_result::kFailure);
        // There is one record and no data buffer behind these counts, so the refusal must come
        // before either is touched.
        EXPECT_EQ(client_.GetRealSerialAJPG(handle, &count, &record.Base, nullptr), client_result::kFailure);
    }
    // Neither form sent anything for either count.
    EXPECT_EQ(server.RequestCount(), before);
}

} // namespace
} // namespace client_test
