/*
 * Fetches the newest live pictures for a list of cameras, grouped into one or more client calls
 * per server. FetchLive first takes pictures already decoded from video streams, then asks the
 * servers for newer data and sorts the answers: JPEG pictures are decoded here, together on the
 * pool, or handed off to it, while video blocks go to frameStorage_ or out as received. Stream
 * states remember each camera's last picture and travel with a decoding job, so they must be put
 * back before that camera is asked again for delivery. The fetch runs under the main lock;
 * handed-off decoding does not, and meets it only through handOffMutex_.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/detail/linker_stream_keys.h"
#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"
#include "foundation/time_conversions.h"
#include "server_client/client_limits.h"
#include "video/stream_block_parser.h"

#include <algorithm>

using namespace server_manager_codes;

namespace {

// One client call asks for at most this many cameras.
constexpr int kCamerasPerRequest = 32;
// Shorter answers are dropped before IsJpeg sees them, and IsJpeg reads three bytes without
// knowing the length.
constexpr std::int32_t kMinPictureLength = 4;
constexpr std::int32_t kPlainVariant = 0;
constexpr std::int32_t kSecondVariant = 1;
constexpr int kVariantShift = 16;
constexpr std::uint32_t kLowHalf = 0xFFFF;

bool IsJpeg(const std::uint8_t* picture)
{
    return picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF;
}

// Camera and Time stay as they were; a cleared slot is not counted and may be filled by the next
// picture.
void ClearSlot(TQuvFrame& slot)
{
    slot.Width = 0;
    slot.Height = 0;
    slot.Data.clear();
}

} // namespace

std::int32_t QUVLinker::GetLiveFrames(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                      std::vector<TQuvFrame>& frames, std::int32_t format)
{
    return FetchLive(count, cameras, frames, format, false);
}

// With pool workers, JPEG pictures reach the subscribers through DeliverLive and not through the
// vector, so the count covers only the frames taken on this thread.
std::int32_t QUVLinker::FetchLiveForDelivery(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                             std::vector<TQuvFrame>& frames)
{
    return FetchLive(count, cameras, frames, asked_format::kBgr24, true);
}

std::int32_t QUVLinker::FetchLive(std::int32_t* count, const std::vector<std::int32_t>& cameras,
                                  std::vector<TQuvFrame>& frames, std::int32_t format, bool handOff)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    *count = 0;
    if (cameras.empty())
        return kBadArgument;
    return UnderMainLock(kLiveFetchTries, kTryAgain, [&] {
        // This must come before the requests are built: it puts back the stream states of finished
        // jobs and frees their cameras to be asked again.
        CollectHandedOff();
        // Without workers the pictures are decoded on this thread, even when hand-off was asked
        // for.
        handingOff_ = handOff && livePool_->Workers() > 0;
        liveRequests_.clear();
        for (const std::int32_t camera : cameras) {
            // The number less one holds the camera in its low 16 bits and the variant above them:
            // 65541 gives 65540, so camera 4 counted from 0, variant 1. A 0 wraps round to a low
            // half of 65535, which the range test below turns away.
            const auto number = static_cast<std::uint32_t>(camera - 1);
            liveRequests_.push_back(
                {static_cast<std::int32_t>(number & kLowHalf), static_cast<std::int32_t>(number >> kVariantShift)});
        }
        lastLiveFetch_ = time_conversions::NowOleDate();
        // There is one slot for each requested camera. Slots are not emptied here, so those past
        // the returned count may still hold old pictures.
        frames.resize(cameras.size());
        liveTables_.Begin(extendedEntries_);

        std::size_t filled = 0;
        int present = 0;
        for (const LiveRequest& request : liveRequests_) {
            // 2048 itself lies outside the per-camera tables.
            if (request.Cam0 >= kCamerasMax)
                continue;
            bool isPresent = false;
            const std::int32_t handle = FindCameraServer(request.Cam0, &isPresent);
            if (handle <= 0 || !isPresent)
                continue;
            // Counted apart from filled, so that no camera present gives kCameraNotPresent, while
            // cameras with nothing new give kDone and a count of 0.
            ++present;
            // Each request takes at most one slot in this loop, so filled is still within the
            // vector here.
            if (streamFlags_[request.Cam0] && TakePacedVideoFrame(handle, request.Cam0, format, frames[filled]))
                ++filled;
            // The last time and id go out with the request to name the picture already taken. They
            // stay zero when the camera has no state on hand.
            double lastTime = 0.0;
            std::int32_t lastId = 0;
            const auto state = streamStates_.find(request.Cam0);
            if (state != streamStates_.end() && state->second) {
                lastTime = state->second->LastTime;
                lastId = state->second->LastId;
            }
            // The camera's last picture is still on the pool and its state may be out with it, so
            // it is not asked again until CollectHandedOff clears the flag.
            if (handOff && handedOff_[request.Cam0])
                continue;
            // Beyond 128 cameras of one server, or a handle beyond the tables, is not asked.
            liveTables_.Add(handle, request.Cam0, request.Variant, lastTime, lastId);
        }
        if (present == 0)
            return kCameraNotPresent;

        // Going by handle puts the cameras of one server into shared calls; a handle without
        // requests has a count of 0 and makes none.
        for (std::int32_t handle = 1; handle <= LiveRequestTables::kHandlesMax; ++handle)
            FetchLiveFrames(handle, format, frames, filled);
        // Up to here the slots count cameras from 0, and callers expect them from 1. A method that
        // fills a slot must not add the one itself.
        for (std::size_t i = 0; i < filled; ++i)
            ++frames[i].Camera;
        *count = static_cast<std::int32_t>(filled);
        return kDone;
    });
}

// Asked under either variant's key, whatever variant was requested.
bool QUVLinker::TakePacedVideoFrame(std::int32_t handle, std::int32_t cam0, std::int32_t format, TQuvFrame& frame)
{
    if (!frameStorage_->GetFrameOfEither(linker_stream_keys::LiveKey(handle, kPlainVariant, cam0),
                                         linker_stream_keys::LiveKey(handle, kSecondVariant, cam0), frame))
        return false;
    // The slot is described as it comes from the storage before it is converted to the asked
    // format.
    frame.Camera = cam0;
    frame.Format = FrameFormat::Bgr24;
    frame.Packed422 = true;
    frameDecoder_.ConvertLiveVideoFrame(format, frame);
    return true;
}

// Asks one server in batches: 70 cameras make calls of 32, 32 and 6. A batch that fails is skipped
// and the next is still asked.
void QUVLinker::FetchLiveFrames(std::int32_t handle, std::int32_t format, std::vector<TQuvFrame>& frames,
                                std::size_t& filled)
{
    const int total = liveTables_.Count(handle);
    for (int first = 0; first < total; first += kCamerasPerRequest) {
        const int asked = std::min(kCamerasPerRequest, total - first);
        const std::uint64_t room = static_cast<std::uint64_t>(asked) * client_limits::kLiveDataPerRecord;
        // Goes in as the number of cameras asked and is then read as the number of records
        // returned.
        int returned = asked;
        int result = 0;
        const std::uint8_t* records = nullptr;
        std::size_t recordSize = 0;
        std::uint8_t* data = nullptr;
        if (liveTables_.Extended()) {
            TRealCamReqFromServerEX* table = liveTables_.ExtendedRecords(handle, first);
            // The extended call sets the data pointer itself, while the short one below writes
            // into a buffer reserved here. The walk is held to the same room in both cases.
            result = module_->GetRealSerialAJPG_Ex(handle, &returned, table, &data);
            records = reinterpret_cast<const std::uint8_t*>(table);
            recordSize = sizeof(TRealCamReqFromServerEX);
        } else {
            data = liveData_.Reserve(static_cast<std::size_t>(room));
            if (!data)
                continue;
            TRealCamReqFromServer* table = liveTables_.ShortRecords(handle, first);
            result = module_->GetRealSerialAJPG(handle, &returned, table, data);
            // A byte pointer and a record size let one walker read either table layout.
            records = reinterpret_cast<const std::uint8_t*>(table);
            recordSize = sizeof(TRealCamReqFromServer);
        }
        if (result <= 0 || returned <= 0)
            continue;

        LiveAnswerWalker walker(records, recordSize, returned, asked, data, room);
        answerFrames_.clear();
        JpegFrameInfo answer;
        while (walker.Next(answer)) {
            if (answer.Length >= kMinPictureLength)
                answerFrames_.push_back(answer);
        }
        // This takes the whole answer or nothing, so after false the pictures can be taken one by
        // one without any being handled twice.
        if (!handingOff_ && TakeLiveJpegsTogether(format, frames, filled))
            continue;
        // Hand-off is for JPEG pictures alone; a video block met in the same answer is still taken
        // on this thread.
        for (const JpegFrameInfo& frame : answerFrames_) {
            if (handingOff_ && IsJpeg(frame.Picture))
                HandOffLiveJpeg(frame);
            else
                TakeLiveFrame(handle, frame, format, frames, filled);
        }
    }
}

void QUVLinker::TakeLiveFrame(std::int32_t handle, const JpegFrameInfo& answer, std::int32_t format,
                              std::vector<TQuvFrame>& frames, std::size_t& filled)
{
    const bool jpeg = IsJpeg(answer.Picture);
    // A frame with no slot left is not taken, so its camera's state still
    // names the older frame and the server sends it again; a video block
    // needs no slot and is never dropped.
    const bool needsSlot = jpeg || format == asked_format::kStreamBlock || format == asked_format::kReceivedBlock;
    if (needsSlot && filled == frames.size())
        return;
    // A video block bound for the decoder passes a null slot, since filled may then equal the
    // vector's size and name no slot.
    const bool taken = jpeg ? TakeLiveJpeg(answer, format, frames[filled])
                            : TakeLiveVideoBlock(handle, answer, needsSlot ? &frames[filled] : nullptr);
    // A block given to the decoder counts as not taken; its picture comes out through
    // TakePacedVideoFrame in a later fetch.
    if (taken)
        ++filled;
}

// Each picture is decoded into the slot it would take were every one before
// it taken, and a failed one's slot is closed up afterwards, so the caller
// sees what the one-thread walk gives. Only answers of JPEG pictures that all
// find a slot, each camera once, qualify: a camera's stream state then goes
// to one job alone.
bool QUVLinker::TakeLiveJpegsTogether(std::int32_t format, std::vector<TQuvFrame>& frames, std::size_t& filled)
{
    const std::size_t count = answerFrames_.size();
    if (livePool_->Workers() == 0 || count < 2 || count > frames.size() - filled)
        return false;
    answerCameras_.clear();
    for (const JpegFrameInfo& answer : answerFrames_) {
        if (!IsJpeg(answer.Picture))
            return false;
        answerCameras_.push_back(answer.Camera);
    }
    // Sorting brings equal cameras side by side, so adjacent_find sees any camera answered twice.
    std::sort(answerCameras_.begin(), answerCameras_.end());
    if (std::adjacent_find(answerCameras_.begin(), answerCameras_.end()) != answerCameras_.end())
        return false;

    // The list grows but never shrinks, so entries past count may be left from an earlier answer
    // and must not be read.
    liveJobs_.resize(std::max(liveJobs_.size(), count));
    for (std::size_t i = 0; i < count; ++i) {
        const JpegFrameInfo& answer = answerFrames_[i];
        LiveJob& job = liveJobs_[i];
        job.Info = answer;
        // The state is taken out here, on the thread that holds the main lock, and only if the
        // picture will be decoded; the workers get a plain pointer.
        job.State
            = CameraFrameDecoder::DecodesPicture(format, answer.SideLength) ? TakeStreamState(answer.Camera) : nullptr;
        job.Decoded = false;
        TQuvFrame& slot = frames[filled + i];
        slot.Camera = answer.Camera;
        slot.Time = answer.Time;
    }
    // Kept apart because filled moves while the gaps are closed, and the jobs' slots are counted
    // from the old value.
    const std::size_t first = filled;
    // Each job touches only its own entry and its own slot. The loop below reads the results at
    // once, so Run must not return before the jobs are done.
    livePool_->Run(count, [this, format, first, &frames](CameraFrameDecoder& decoder, std::size_t i) {
        LiveJob& job = liveJobs_[i];
        job.Decoded = decoder.DecodeJpegFrame(format, CameraFrameDecoder::Road::Live, job.Info, frames[first + i],
                                              job.State.get());
    });
    for (std::size_t i = 0; i < count; ++i) {
        LiveJob& job = liveJobs_[i];
        // The state goes back whether or not the decoding succeeded; otherwise the camera would
        // lose it.
        if (job.State)
            PutStreamState(std::move(job.State), false);
        TQuvFrame& slot = frames[first + i];
        if (!job.Decoded) {
            ClearSlot(slot);
            continue;
        }
        // Closes the gap left by a failure: of three pictures with the second failed, the third is
        // swapped from first + 2 to first + 1, and filled ends at first + 2.
        if (filled != first + i)
            std::swap(frames[filled], slot);
        ++filled;
    }
    return true;
}

bool QUVLinker::TakeLiveJpeg(const JpegFrameInfo& answer, std::int32_t format, TQuvFrame& slot)
{
    slot.Camera = answer.Camera;
    slot.Time = answer.Time;
    if (DecodeJpegFrame(format, CameraFrameDecoder::Road::Live, answer, slot, true))
        return true;
    ClearSlot(slot);
    return false;
}

// The first block after a new or reset stream state restarts the stream's decoding.
bool QUVLinker::TakeLiveVideoBlock(std::int32_t handle, const JpegFrameInfo& answer, TQuvFrame* slot)
{
    // From now on FetchLive looks for decoded video pictures of this camera before asking the
    // server.
    streamFlags_[answer.Camera] = 1;
    std::unique_ptr<StreamState> state = TakeStreamState(answer.Camera);
    // The old id is needed after the state is overwritten: 0 means no block was noted before, and
    // makes PushData restart the stream.
    const std::int32_t noted = state->LastId;
    // The state moves on before the block is parsed or pushed, so the next request names this
    // block even if it yields no frame.
    state->LastId = answer.Id;
    state->LastTime = answer.Time;
    PutStreamState(std::move(state), false);

    const auto length = static_cast<std::uint32_t>(answer.Length);
    if (!slot) {
        frameStorage_->PushData(linker_stream_keys::LiveKey(handle, VariantOf(answer.Camera), answer.Camera),
                                answer.Picture, length, noted == 0);
        return false;
    }
    if (!processing::ParseSequenceSideData(answer.Picture, length, &parsedBlock_, false))
        return false;
    slot->Camera = answer.Camera;
    slot->Time = answer.Time;
    slot->Format = FrameFormat::StreamBlock;
    slot->Width = 0;
    slot->Height = 0;
    // The payload is copied because the answer's data area is used again by later requests.
    slot->Data.assign(parsedBlock_.Payload, parsedBlock_.Payload + parsedBlock_.PayloadSize);
    return true;
}

// The first request for the camera decides, and a camera not in the list counts as plain.
std::int32_t QUVLinker::VariantOf(std::int32_t cam0) const
{
    const auto request = std::find_if(liveRequests_.begin(), liveRequests_.end(),
                                      [cam0](const LiveRequest& entry) { return entry.Cam0 == cam0; });
    return request == liveRequests_.end() ? kPlainVariant : request->Variant;
}

// Takes finished jobs back from the workers. The mutex is held only for the swap and for storing
// the spares, so workers are not kept waiting while states are put back.
void QUVLinker::CollectHandedOff()
{
    std::vector<std::unique_ptr<HandedOffJpeg>> finished;
    {
        std::lock_guard<std::mutex> lock(handOffMutex_); // a leaf, after the main lock
        finished.swap(finishedHandOffs_);
    }
    for (std::unique_ptr<HandedOffJpeg>& jpeg : finished) {
        handedOff_[jpeg->Info.Camera] = false;
        if (jpeg->State)
            PutStreamState(std::move(jpeg->State), false);
    }
    // Jobs become spares only after their states are out, as a spare may be reused by the next
    // hand-off.
    std::lock_guard<std::mutex> lock(handOffMutex_); // a leaf, after the main lock
    for (std::unique_ptr<HandedOffJpeg>& jpeg : finished)
        spareHandOffs_.push_back(std::move(jpeg));
}

// A second picture of a camera already on the pool (a server answering for
// a camera twice) is dropped: its stream state is out.
void QUVLinker::HandOffLiveJpeg(const JpegFrameInfo& answer)
{
    if (handedOff_[answer.Camera])
        return;
    std::unique_ptr<HandedOffJpeg> jpeg;
    {
        std::lock_guard<std::mutex> lock(handOffMutex_); // a leaf, after the main lock
        if (!spareHandOffs_.empty()) {
            // A spare brings its vectors along, so their storage can be used again without a new
            // allocation.
            jpeg = std::move(spareHandOffs_.back());
            spareHandOffs_.pop_back();
        }
    }
    if (!jpeg)
        jpeg = std::make_unique<HandedOffJpeg>();
    // The answer's data area is the client's again after this fetch.
    jpeg->Picture.assign(answer.Picture, answer.Picture + answer.Length);
    // A negative side length is treated as none, so the end of the range never lies before its
    // start.
    jpeg->Side.assign(answer.Side, answer.Side + std::max(answer.SideLength, 0));
    // The pointers lead into the job's own vectors, so they are set after both copies, which may
    // move the storage. Passing the job on by unique_ptr leaves them valid.
    jpeg->Info = {answer.Camera, answer.Time,       answer.Id,        jpeg->Picture.data(),
                  answer.Length, jpeg->Side.data(), answer.SideLength};
    jpeg->State = CameraFrameDecoder::DecodesPicture(asked_format::kBgr24, answer.SideLength)
                      ? TakeStreamState(answer.Camera)
                      : nullptr;
    // Set before the job is posted and cleared by CollectHandedOff, both under the main lock; the
    // worker does not touch it.
    handedOff_[answer.Camera] = true;
    // A lambda owning the unique_ptr directly could not be copied; the shared pointer around it
    // makes that possible.
    auto shared = std::make_shared<std::unique_ptr<HandedOffJpeg>>(std::move(jpeg));
    livePool_->Post([this, shared](CameraFrameDecoder& decoder, TQuvFrame& picture) {
        DecodeHandedOff(std::move(*shared), decoder, picture);
    });
}

// On a pool worker: no main lock.
void QUVLinker::DecodeHandedOff(std::unique_ptr<HandedOffJpeg> jpeg, CameraFrameDecoder& decoder, TQuvFrame& picture)
{
    picture.Camera = jpeg->Info.Camera;
    picture.Time = jpeg->Info.Time;
    // A failed or empty picture is not delivered, but the job still goes to the finished list
    // below. Without that, its camera would stay marked and never be asked for delivery again.
    if (decoder.DecodeJpegFrame(asked_format::kBgr24, CameraFrameDecoder::Road::Live, jpeg->Info, picture,
                                jpeg->State.get())
        && !picture.Data.empty()) {
        // This picture does not pass through the loop at the end of FetchLive, so the one is added
        // here.
        picture.Camera = jpeg->Info.Camera + 1;
        frameSync_->DeliverLive(picture);
    }
    // Taken only after the delivery, so the mutex is not held while subscribers are served. Once
    // the job is in the list another thread may reuse it, so this must be the last step.
    std::lock_guard<std::mutex> lock(handOffMutex_); // a leaf, after the frame sync's lock
    finishedHandOffs_.push_back(std::move(jpeg));
}
