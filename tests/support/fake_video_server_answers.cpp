/*
 * Builds the protocol answers a session writes back. Answer takes mutex_, lets a scripted handler
 * go first, then sends archive commands to AnswerArchive and the rest through a switch. The
 * builders run with that lock held, so they read the settings directly and must not call the
 * public setters, which would lock again. Live requests advance a shared frame counter or pick
 * from a stream by the clock, while an archive reader's place is kept in the session's own
 * FakeSessionArchive, so connections do not disturb each other's reading.
 */
#include "tests/support/fake_video_server.h"

#include "foundation/time_conversions.h"
#include "server_client/t_real_cam_req_from_server_ex.h"
#include "server_client/t_server_data.h"
#include "tests/support/fake_session_archive.h"
#include "tests/support/stream_block_writer.h"
#include "tests/support/test_jpeg.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>

namespace {

constexpr std::int32_t kArchiveOpened = 1;
constexpr std::int32_t kSeekFound = 0;
constexpr std::int32_t kSeekNotFound = -1;
constexpr std::int32_t kFrameFollows = 1;
constexpr std::int32_t kNoFrame = 0;
constexpr std::int32_t kNoPicture = -1;
// The server manager counts an event read as done from 1 up.
constexpr std::int32_t kEventFollows = 1;
constexpr std::int32_t kExternalEventDone = 1;
// An empty archive answers a range that starts at this value and ends at 0, so no time lies within
// it.
constexpr double kAfterEveryArchive = 99999.0;
constexpr std::size_t kShortRecordSize = sizeof(TRealCamReqFromServer);
constexpr std::size_t kLongRecordSize = sizeof(TRealCamReqFromServerEX);

bool SamePassword(const std::string& password, const TPacketHeader& request)
{
    TPacketHeader expected;
    expected.SetText(password.c_str());
    return expected.Text == request.Text;
}

} // namespace

FakeAnswer FakeVideoServer::Answer(const FakeRequest& request, FakeSessionArchive& archive)
{
    const protocol::Command command = request.Header.Command;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto scripted = handlers_.find(command);
    if (scripted != handlers_.end()) {
        // A script may change the server's settings, so it runs unlocked.
        const Handler handler = scripted->second;
        lock.unlock();
        return handler(request);
    }
    if (protocol::ArchiveKindOf(command) >= 0)
        return AnswerArchive(request, archive);
    switch (command) {
    case protocol::kData:
        return AnswerData(request);
    case protocol::kWatchdog:
        return AnswerWatchdog(request);
    case protocol::kGetCamsStatus:
        return AnswerCamsStatus(request);
    case protocol::kReadCamName:
        return AnswerCamName(request);
    case protocol::kGetProtocolEvent:
        return AnswerProtocolEvent(request);
    case protocol::kGetRealSerialAJPG:
        return AnswerLiveFrames(request);
    case protocol::kQuvCamTele:
        return AnswerTele(request);
    case protocol::kSetExternalEvent: {
        FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
        answer.Header.Param24 = kExternalEventDone;
        return answer;
    }
    default:
        return FakeAnswer::EchoOf(request.Header);
    }
}

FakeAnswer FakeVideoServer::AnswerData(const FakeRequest& request) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    if (!SamePassword(password_, request.Header)) {
        answer.Header.Param28 = kLoginRefused;
        return answer;
    }
    TServerData description {};
    const int count = static_cast<int>(cameras_.size());
    // LastCamera is inclusive: three cameras from 4 on give 6. With no cameras it is one below
    // FirstCamera.
    description.FirstCamera = firstCamera_;
    description.LastCamera = firstCamera_ + count - 1;
    description.CameraCount = count;
    // Present has a fixed size, so cameras past it are counted in CameraCount but get no presence
    // mark.
    for (int i = 0; i < count && i < TServerData::kPresenceSize; ++i)
        description.Present[i] = cameras_[static_cast<std::size_t>(i)].Present ? 1 : 0;
    answer.Header.Param28 = kLoginAccepted;
    answer.Header.Param24 = sizeof(description);
    answer.AppendRecord(description);
    if (loginTrailer_ > 0) {
        answer.Header.Param32 = loginTrailer_;
        answer.AppendFill(static_cast<std::size_t>(loginTrailer_), 0);
    }
    return answer;
}

FakeAnswer FakeVideoServer::AnswerWatchdog(const FakeRequest& request) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    answer.Header.Camera = firstCamera_;
    answer.Header.Param52 = static_cast<std::int32_t>(cameras_.size());
    // Absent cameras get a record too, so the position of a record tells its camera, counted from
    // the number in Header.Camera.
    for (const auto& camera : cameras_)
        answer.AppendRecord(camera.Alarm);
    return answer;
}

FakeAnswer FakeVideoServer::AnswerCamsStatus(const FakeRequest& request) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    // Param24 covers the status records alone. The presence bytes follow them, one per camera, and
    // their number is Param36.
    answer.Header.Param24 = static_cast<std::int32_t>(cameras_.size() * sizeof(TCamStatusData));
    answer.Header.Param36 = static_cast<std::int32_t>(cameras_.size());
    for (const auto& camera : cameras_)
        answer.AppendRecord(camera.Status);
    for (const auto& camera : cameras_)
        answer.AppendFill(1, camera.Present ? 1 : 0);
    return answer;
}

FakeAnswer FakeVideoServer::AnswerCamName(const FakeRequest& request) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    if (const Camera* camera = FindCamera(request.Header.Camera)) {
        answer.Header.Param24 = static_cast<std::int32_t>(camera->Name.size());
        answer.Append(camera->Name.data(), camera->Name.size());
    }
    return answer;
}

FakeAnswer FakeVideoServer::AnswerProtocolEvent(const FakeRequest& request)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    // Set even when nothing is queued: an empty queue shows as an answer without text, not as an
    // error.
    answer.Header.Param28 = kEventFollows;
    if (events_.empty())
        return answer;
    const std::string text = events_.front();
    events_.pop_front();
    answer.Header.Param24 = static_cast<std::int32_t>(text.size());
    answer.Append(text.data(), text.size());
    return answer;
}

// The answer carries one record per requested camera, then each record's
// picture; records come back in the size they were sent, unless a live answer
// version is set: then 72 bytes long from version 702 on.
FakeAnswer FakeVideoServer::AnswerLiveFrames(const FakeRequest& request)
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    answer.Header.Version = liveAnswerVersion_.value_or(request.Header.Version);
    // In this command Header.Camera holds the number of records, not a camera number. Testing it
    // for 0 first protects the modulo and the division.
    const int count = request.Header.Camera;
    if (count <= 0 || request.Body.size() % static_cast<std::size_t>(count) != 0)
        return answer;
    const std::size_t sentSize = request.Body.size() / static_cast<std::size_t>(count);
    if (sentSize != kShortRecordSize && sentSize != kLongRecordSize)
        return answer;
    const std::size_t answerSize
        = liveAnswerVersion_ && *liveAnswerVersion_ >= protocol::kExtendedRecordsVersion ? kLongRecordSize : sentSize;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < count; ++i) {
        TRealCamReqFromServerEX record {};
        // A short record fills the leading Base part and the rest stays zero from the initialiser,
        // so both sizes can be handled as the long type.
        std::memcpy(&record, request.Body.data() + static_cast<std::size_t>(i) * sentSize, sentSize);
        record.BlockLength64 = 0;
        const Camera* camera = FindCamera(record.Base.Camera);
        std::vector<std::uint8_t> picture;
        std::int32_t number = 0;
        // A camera with a stream never falls back to a test picture: when NextStreamPicture has
        // none new, its picture stays empty.
        if (camera && camera->Present && liveStreams_.count(record.Base.Camera) != 0) {
            if (const auto* next = NextStreamPicture(record.Base.Camera, record.Base.FrameNumber, number)) {
                picture = *next;
                RestampPicture(liveStreams_.at(record.Base.Camera), number, picture);
            }
        } else if (camera && camera->Present) {
            // frameNumber_ is shared by the cameras. From 10, a request for cameras 0 and 1 gives
            // the numbers 11 and 12, and passes 11 and 13 to MakeTestJpeg.
            picture = MakeTestJpeg(jpegWidth_, jpegHeight_, ++frameNumber_ + record.Base.Camera);
            number = frameNumber_;
        }
        record.Base.FrameLength = picture.empty() ? kNoPicture : static_cast<std::int32_t>(picture.size());
        record.Base.FrameTime = time_conversions::NowOleDate();
        record.Base.FrameNumber = picture.empty() ? record.Base.FrameNumber : number;
        answer.Append(&record, answerSize);
        pictures.push_back(std::move(picture));
    }
    for (const auto& picture : pictures)
        answer.Append(picture.data(), picture.size());
    answer.Header.Camera = count;
    // Counts the record bytes; picture bytes are announced per record in FrameLength.
    answer.Header.Param24 = static_cast<std::int32_t>(answerSize) * count;
    return answer;
}

void FakeVideoServer::RestampPicture(const LiveSource& source, std::int32_t number, std::vector<std::uint8_t>& picture)
{
    if (!source.Stream.Restamp || source.Stream.Fps <= 0.0)
        return;
    // Picture 1 is due at the start, so number 51 at 25 per second is due 2 seconds later. The
    // seconds are then turned into days, the unit of OLE dates.
    const double dueSeconds = (number - 1) / source.Stream.Fps;
    test_streams::RestampSingleTableBlock(picture, source.StartedOle + dueSeconds / time_conversions::kSecondsPerDay,
                                          0.0);
}

// The returned pointer refers to the stored stream and is good while mutex_ is held, so the caller
// copies the picture before changing it.
const std::vector<std::uint8_t>* FakeVideoServer::NextStreamPicture(int camera, std::int32_t lastNumber,
                                                                    std::int32_t& number) const
{
    const LiveSource& source = liveStreams_.at(camera);
    const auto& pictures = source.Stream.Pictures;
    if (pictures.empty())
        return nullptr;
    const auto count = static_cast<std::int64_t>(pictures.size());
    std::int64_t due = count;
    if (source.Stream.Fps > 0.0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - source.Started;
        // At 25 per second and 2.0 seconds elapsed this gives 51. Without a rate all pictures are
        // due at once, and the stream ends after the last even with Loop set.
        due = static_cast<std::int64_t>(elapsed.count() * source.Stream.Fps) + 1;
    }
    if (!source.Stream.Loop)
        due = std::min(due, count);
    std::int64_t first = source.Stream.Fps > 0.0 ? due : 1;
    // A reader that names no earlier picture starts at the latest key position, not at the newest
    // picture: with due 51 and KeyInterval 12, the integer division gives 50 / 12 * 12 + 1 = 49.
    if (source.Stream.Fps > 0.0 && source.Stream.KeyInterval > 0)
        first = (due - 1) / source.Stream.KeyInterval * source.Stream.KeyInterval + 1;
    // A reader that names 49 gets 50 next even when 51 is due, so no picture is skipped. One that
    // names 51 is held at 51 by the minimum and learns that nothing is new.
    const std::int64_t next = lastNumber <= 0 ? first : std::min<std::int64_t>(lastNumber + 1, due);
    if (next <= lastNumber || next < 1 || next > INT32_MAX)
        return nullptr;
    number = static_cast<std::int32_t>(next);
    // Looping wraps the index but not the number: with 40 pictures, number 51 is index 10.
    return &pictures[static_cast<std::size_t>((next - 1) % count)];
}

FakeAnswer FakeVideoServer::AnswerArchive(const FakeRequest& request, FakeSessionArchive& archive) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    const int kind = protocol::ArchiveKindOf(request.Header.Command);
    const auto& frames = archives_[kind];
    const protocol::Command subCommand = request.Header.Command % protocol::kArchiveKindShift;
    if (subCommand == protocol::kArchiveOpen) {
        answer.Header.Param24 = kArchiveOpened;
    } else if (subCommand == protocol::kArchiveRange) {
        answer.Header.RangeStart = frames.empty() ? kAfterEveryArchive : frames.front().Time;
        answer.Header.RangeEnd = frames.empty() ? 0.0 : frames.back().Time;
    } else if (subCommand == protocol::kArchiveSeek) {
        const double asked = request.Header.Time;
        const FakeArchiveFrame* found = nullptr;
        // Nonzero looks for the first frame at or after the time, zero for the last at or before
        // it. With frames at 10, 20 and 30, asking for 25 finds 30 or 20.
        if (request.Header.Param28 != 0) {
            const auto at = std::find_if(frames.begin(), frames.end(),
                                         [&](const FakeArchiveFrame& f) { return f.Time >= asked; });
            found = at == frames.end() ? nullptr : &*at;
        } else {
            const auto at = std::find_if(frames.rbegin(), frames.rend(),
                                         [&](const FakeArchiveFrame& f) { return f.Time <= asked; });
            found = at == frames.rend() ? nullptr : &*at;
        }
        answer.Header.Param24 = found ? kSeekFound : kSeekNotFound;
        answer.Header.Time = found ? found->Time : asked;
        // A failed seek leaves the reader where it was. A successful one forgets what the cameras
        // have read, so they all start again from the new position and may take a frame exactly at
        // it.
        if (found) {
            archive.Position[kind] = found->Time;
            archive.Inclusive[kind] = true;
            archive.CameraRead[kind].clear();
        }
    } else if (subCommand == protocol::kArchiveNextFrame || subCommand == protocol::kArchivePreviousFrame) {
        const bool forward = subCommand == protocol::kArchiveNextFrame;
        const double position = archive.Position[kind];
        std::map<int, double>& cameraRead = archive.CameraRead[kind];
        const auto wanted = [&](const FakeArchiveFrame& frame) {
            // Body bytes count from the first configured camera; a nonzero byte selects its
            // camera, and cameras past the end of the body are not selected.
            const std::int64_t index = static_cast<std::int64_t>(frame.Camera) - firstCamera_;
            const bool selected = index >= 0 && index < static_cast<std::int64_t>(request.Body.size())
                                  && request.Body[static_cast<std::size_t>(index)] != 0;
            const auto read = cameraRead.find(frame.Camera);
            // After a seek to 20, camera 0 may take its frame at 20. From then on its own mark
            // applies and, reading forward, it needs a later time, while camera 1 still starts at
            // 20 inclusive.
            const double from = read == cameraRead.end() ? position : read->second;
            const bool inclusive = read == cameraRead.end() && archive.Inclusive[kind];
            const bool ahead = forward ? (frame.Time > from || (inclusive && frame.Time == from))
                                       : (frame.Time < from || (inclusive && frame.Time == from));
            return selected && ahead;
        };
        const FakeArchiveFrame* found = nullptr;
        if (forward) {
            const auto at = std::find_if(frames.begin(), frames.end(), wanted);
            found = at == frames.end() ? nullptr : &*at;
        } else {
            const auto at = std::find_if(frames.rbegin(), frames.rend(), wanted);
            found = at == frames.rend() ? nullptr : &*at;
        }
        answer.Header.Time = found ? found->Time : position;
        answer.Header.Param24 = found ? kFrameFollows : kNoFrame;
        if (found) {
            // Moves the mark of this camera alone; Position stays, since cameras that have not
            // read yet still measure from it.
            cameraRead[found->Camera] = found->Time;
            answer.Header.Param32 = found->Camera;
            answer.Header.Param40 = static_cast<std::int32_t>(found->SideData.size());
            const std::vector<std::uint8_t>& picture = found->PictureBytes();
            answer.Header.Param44 = static_cast<std::int32_t>(picture.size());
            answer.Append(picture.data(), picture.size());
            answer.Append(found->SideData.data(), found->SideData.size());
        }
    }
    return answer;
}

FakeAnswer FakeVideoServer::AnswerTele(const FakeRequest& request) const
{
    FakeAnswer answer = FakeAnswer::EchoOf(request.Header);
    // No movement is simulated: the result is the one set by SetTeleResult, 1 by default.
    answer.Header.Param28 = teleResult_;
    return answer;
}
