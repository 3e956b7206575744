/*
 * Fetches live camera frames: the caller's records go out, and the answer holds a block of records
 * followed by each record's data blocks. GetRealSerialAJPG works with short records and copies the
 * data to the caller, while GetRealSerialAJPG_Ex sizes its records by protocol version and leaves
 * the data in frameBuffer_. Both hand the answer to ReadLiveAnswer, which reads the records first,
 * decides which blocks to keep and then reads the data in stream order. The scratch and frame
 * buffers are members reused from call to call.
 */
#include "server_client/client_core.h"

#include "foundation/time_conversions.h"
#include "server_client/client_result_codes.h"
#include "server_client/detail/client_core_exchange.h"
#include "server_client/live_record_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::int32_t kNoNewFrames = -1;
constexpr std::size_t kShortRecord = sizeof(TRealCamReqFromServer);
constexpr std::size_t kLongRecord = sizeof(TRealCamReqFromServerEX);

constexpr std::size_t kBlocksPerRecord = live_record_blocks::kCount;

// Sets one block's length field to 0 in a raw record. A field that would end beyond recordSize is
// left alone, so a short record is not written past its end; memcpy is used because the bytes
// carry no promise of alignment.
void MarkAbsent(std::uint8_t* record, std::size_t recordSize, std::size_t block)
{
    const std::int32_t none = 0;
    const std::size_t offset = live_record_blocks::kLengthOffsets[block];
    if (offset + sizeof(none) <= recordSize)
        std::memcpy(record + offset, &none, sizeof(none));
}

// Checked before the count is multiplied by a record size or used to walk the caller's array.
bool ValidRecordCount(int count)
{
    return count >= 0 && count <= ClientCore::kCamerasMax;
}

} // namespace

int ClientCore::GetRealSerialAJPG(int handle, int* count, TRealCamReqFromServer* records, unsigned char* data)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kGetRealSerialAJPG);
    TServerDM* connection = exchange.Connection();
    // A null records pointer is accepted only together with a count of 0.
    if (!connection || !count || !ValidRecordCount(*count) || (*count > 0 && !records))
        return client_result::kFailure;
    // Copied first because *count is zeroed before the exchange and stays 0 on every failure after
    // that.
    const int sent = *count;
    TPacketHeader& request = exchange.Request();
    request.Camera = sent;
    request.Time = time_conversions::NowOleDate();
    request.Param24 = static_cast<std::int32_t>(static_cast<std::size_t>(sent) * kShortRecord);
    request.Param28 = connection->StreamParam;
    *count = 0;
    if (!exchange.Run({{records, static_cast<std::size_t>(sent) * kShortRecord}}) || !exchange.Accepted())
        return client_result::kFailure;
    const TPacketHeader& answer = exchange.Answer();
    int result = client_result::kFailure;
    if (answer.Param24 > 0) {
        // Records have the same short size on both sides here. If data is null, the blocks are
        // read and dropped, and their lengths in the records become 0.
        const int stored = ReadLiveAnswer(exchange, sent, kShortRecord, false, reinterpret_cast<std::uint8_t*>(records),
                                          kShortRecord, data, false);
        if (stored < 0)
            return client_result::kFailure;
        *count = stored;
        result = client_result::kSuccess;
    }
    // This marker is tested only after any records have been read, so the stream is already past
    // them. It turns the result into success, and the first record's length is cleared to show
    // that there is no frame; records may be null when sent is 0.
    if (answer.Param28 == kNoNewFrames) {
        if (sent > 0)
            records[0].FrameLength = 0;
        return client_result::kSuccess;
    }
    return result;
}

int ClientCore::GetRealSerialAJPG_Ex(int handle, int* count, TRealCamReqFromServerEX* records, unsigned char** data)
{
    Exchange exchange(*this, ToHandle {handle}, protocol::kGetRealSerialAJPG);
    TServerDM* connection = exchange.Connection();
    if (!connection || !count || !ValidRecordCount(*count) || (*count > 0 && !records))
        return client_result::kFailure;
    const int sent = *count;
    // Each record is cut to the size this connection's version uses, and the pieces are packed
    // without gaps, so three records take 3 * sentSize bytes. This works only while the shorter
    // layout is a prefix of the longer one.
    const std::size_t sentSize = protocol::LiveRecordSize(connection->VersionInUse);
    scratch_.clear();
    for (int i = 0; i < sent; ++i) {
        const auto* record = reinterpret_cast<const std::uint8_t*>(&records[i]);
        scratch_.insert(scratch_.end(), record, record + sentSize);
    }
    TPacketHeader& request = exchange.Request();
    request.Camera = sent;
    request.Time = time_conversions::NowOleDate();
    request.Param24 = static_cast<std::int32_t>(scratch_.size());
    request.Param28 = connection->StreamParam;
    const TPacketHeader& answer = exchange.Answer();
    // *count is left as the caller set it on failure, so the return value has to be tested before
    // the count is used.
    if (!exchange.Run({{scratch_.data(), scratch_.size()}}) || !exchange.Accepted() || answer.Param24 <= 0)
        return client_result::kFailure;
    // The layout of the answer follows the version in the answer itself, while the request was
    // sized by VersionInUse.
    const bool longAnswer = answer.Version >= protocol::kExtendedRecordsVersion;
    const int stored = ReadLiveAnswer(exchange, sent, longAnswer ? kLongRecord : sentSize, longAnswer,
                                      reinterpret_cast<std::uint8_t*>(records), kLongRecord, nullptr, true);
    if (stored < 0)
        return client_result::kFailure;
    *count = stored;
    // The caller gets a pointer into frameBuffer_, not a copy. A later call overwrites the data
    // and may move the buffer, so it must be used up before then.
    if (data)
        *data = frameBuffer_.data();
    // Wraps like the 32-bit sum it is, instead of overflowing.
    return longAnswer ? static_cast<int>(static_cast<std::uint32_t>(answer.Param52) + 1u) : client_result::kSuccess;
}

// Reads the records block, then every record's data blocks (five, or six with
// sixthBlock). The first `sent`
// records go to the caller (as callerRecordSize-byte records); their blocks go
// to data, or to the frame buffer when intoFrameBuffer is set. A record's blocks share
// kLiveDataPerRecord bytes; a block beyond that, and every block of a record
// the caller did not ask for, is read and dropped, and its length in the
// caller's record set to 0. Returns the records stored, or -1.
int ClientCore::ReadLiveAnswer(Exchange& exchange, int sent, std::size_t answerRecordSize, bool sixthBlock,
                               std::uint8_t* records, std::size_t callerRecordSize, std::uint8_t* data,
                               bool intoFrameBuffer)
{
    TServerDM& connection = *exchange.Connection();
    const TPacketHeader& answer = exchange.Answer();
    // Both callers have checked that Param24 is positive, so the cast cannot turn a negative size
    // into a huge one.
    const auto recordsBlock = static_cast<std::uint64_t>(answer.Param24);
    if (!exchange.Admit(recordsBlock))
        return client_result::kFailure;
    // Only whole records count. A block of 1000 bytes with 300-byte records holds 3; if Camera
    // says 2 and the caller sent 1, two records are read, one is stored, and the remaining 400
    // bytes are skipped below.
    const std::uint64_t inBlock = recordsBlock / answerRecordSize;
    const auto withBlocks = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(answer.Camera, 0)), inBlock);
    const auto stored = static_cast<int>(std::min<std::uint64_t>(withBlocks, static_cast<std::uint64_t>(sent)));

    std::vector<live_record_blocks::Lengths>& lengths = liveLengths_;
    lengths.clear();
    std::uint64_t announced = recordsBlock;
    for (std::uint64_t i = 0; i < withBlocks; ++i) {
        // Zeroed each time, so the part a short answer does not fill holds no values from the
        // record before.
        TRealCamReqFromServerEX record {};
        if (!connection.ReadExact(&record, static_cast<unsigned>(answerRecordSize)))
            return client_result::kFailure;
        if (i < static_cast<std::uint64_t>(stored)) {
            std::uint8_t* destination = records + i * callerRecordSize;
            std::memcpy(destination, &record, std::min(answerRecordSize, callerRecordSize));
            // A short answer does not overwrite the end of a long caller record, so the sixth
            // length there would still be the caller's old value.
            if (!sixthBlock)
                MarkAbsent(destination, callerRecordSize, kBlocksPerRecord - 1);
        }
        // Only answers from version 702 on have a sixth block.
        lengths.push_back(live_record_blocks::LengthsOf(reinterpret_cast<const std::uint8_t*>(&record),
                                                        sixthBlock ? kLongRecord : kShortRecord));
        // Summed in 64 bits with negative lengths as 0, so the total cannot shrink or wrap before
        // it is checked.
        for (const std::int32_t length : lengths.back())
            announced += static_cast<std::uint64_t>(std::max(length, 0));
    }
    // The rest of the records block must be passed over to reach the first data block. The full
    // announced size is then checked before any data is read.
    if (!connection.Skip(recordsBlock - withBlocks * answerRecordSize) || !exchange.Admit(announced))
        return client_result::kFailure;

    // Which blocks are kept, and how much room they take.
    const bool room = intoFrameBuffer || data;
    std::vector<std::array<bool, kBlocksPerRecord>>& kept = liveKept_;
    // Everything starts as not kept, so records beyond stored need no further handling to have
    // their blocks dropped.
    kept.assign(lengths.size(), {});
    std::size_t needed = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(stored); ++i) {
        std::size_t recordTotal = 0;
        for (std::size_t j = 0; j < kBlocksPerRecord; ++j) {
            const std::int32_t length = lengths[i][j];
            if (length <= 0)
                continue;
            // A block that does not fit is dropped alone, and a later, smaller one may still be
            // kept. If the limit were 100, lengths 60, 50 and 30 would keep the first and third.
            kept[i][j] = room && recordTotal + static_cast<std::size_t>(length) <= kLiveDataPerRecord;
            if (kept[i][j])
                recordTotal += static_cast<std::size_t>(length);
            else
                MarkAbsent(records + i * callerRecordSize, callerRecordSize, j);
        }
        needed += recordTotal;
    }
    // The buffer only grows. Its address is taken after this line because resizing may move it.
    if (intoFrameBuffer)
        frameBuffer_.resize(std::max(frameBuffer_.size(), needed));
    std::uint8_t* destination = intoFrameBuffer ? frameBuffer_.data() : data;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        for (std::size_t j = 0; j < kBlocksPerRecord; ++j) {
            const std::int32_t length = lengths[i][j];
            if (length <= 0)
                continue;
            const auto size = static_cast<std::size_t>(length);
            // Dropped blocks are still consumed, or the next block would start at the wrong byte.
            // Kept blocks lie back to back, so the caller finds each one by adding up the lengths
            // left in the records.
            const bool read = kept[i][j] ? connection.ReadExact(destination + offset, static_cast<unsigned>(size))
                                         : connection.Skip(size);
            if (!read)
                return client_result::kFailure;
            if (kept[i][j])
                offset += size;
        }
    }
    return stored;
}
