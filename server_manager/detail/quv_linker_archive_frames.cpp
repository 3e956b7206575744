#include "server_manager/detail/quv_linker.h"

#include "server_manager/asked_frame_format.h"
#include "server_manager/detail/linker_stream_keys.h"
#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"
#include "server_client/client_limits.h"

#include <algorithm>
#include <cmath>

using namespace server_manager_codes;

namespace {

// The read buffer: the frame from its start, the side data from kSideOffset.
constexpr std::size_t kSideOffset = client_limits::kArchiveFrameCapacity;
constexpr std::int32_t kFrameRoom = static_cast<std::int32_t>(client_limits::kArchiveFrameCapacity);
constexpr std::int32_t kSideRoom = static_cast<std::int32_t>(client_limits::kArchiveSideCapacity);
constexpr std::int32_t kReadFlags = 0x15FF;
constexpr std::int32_t kReadParamMax = 0xFFFFF;
constexpr std::int32_t kMinPictureLength = 4;
// Blocks of this size or less are not decoded, and not handed out as received.
constexpr std::uint32_t kSmallBlock = 100;
constexpr int kStreamBitShift = 8;
// nearTime below this asks for the next picture, whatever its time.
constexpr double kNearTimeUnset = 1.0;
constexpr double kNoDistance = 999999.0;

bool IsJpeg(const std::uint8_t* picture)
{
    return picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF;
}

} // namespace

std::int32_t QUVLinker::ReadArchiveFrame(std::int32_t kind, std::int32_t* count,
                                         const std::vector<std::int32_t>& cameras, bool forward, std::int32_t readParam,
                                         TQuvFrame* frame, std::int32_t format, double nearTime)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    // Positions and stream bits are kept for the kinds 0..3 only.
    if (cameras.empty() || kind < 0 || static_cast<std::uint32_t>(kind) > kArchiveKindsMax || !count || !frame)
        return kBadArgument;
    return UnderMainLock(kArchiveReadTries, kTryAgain, [&] {
        readParam = std::clamp(readParam, 0, kReadParamMax);
        if (!FillArchiveFilter(cameras))
            return kCameraNotPresent;
        std::uint8_t* buffer = archiveBuffer_.Reserve(client_limits::kArchiveBufferSize);
        if (!buffer)
            return kFailed;

        ArchivePosition& position = archivePositions_[static_cast<std::size_t>(kind)];
        std::int32_t camera = 0;
        std::int32_t flags = kReadFlags;
        std::int32_t length = 0;
        std::int32_t sideLength = 0;
        double time = position.Time;
        std::uint8_t* side = buffer + kSideOffset;
        const int result = forward ? module_->Arch_ReadNextAJPG(kind, readParam, &camera, archiveFilter_.data(), &flags,
                                                                &time, side, &sideLength, buffer, &length)
                                   : module_->Arch_ReadPrevAJPG(kind, readParam, &camera, archiveFilter_.data(), &flags,
                                                                &time, side, &sideLength, buffer, &length);
        if (result <= 0)
            return kFailed;
        length = std::max(length, 0);
        sideLength = std::max(sideLength, 0);
        // Lengths beyond the room the client was given would read past it.
        if (length > kFrameRoom || sideLength > kSideRoom)
            return kFailed;
        frame->Camera = camera;
        frame->Time = time;
        position.Time = time;

        if (length < kMinPictureLength) {
            frame->Data.clear();
            frame->Width = 0;
            frame->Height = 0;
            frame->Format = FrameFormat::Unchanged;
            ++frame->Camera;
            *count = 1;
            return kDone;
        }
        const bool jpeg = IsJpeg(buffer);
        if (format == asked_format::kReceivedBlock) {
            if (static_cast<std::uint32_t>(length) < kSmallBlock)
                return kTryAgain;
            frame->Data.assign(buffer, buffer + length);
            frame->Format = jpeg ? FrameFormat::Jpeg : FrameFormat::StreamBlock;
            frame->Width = 0;
            frame->Height = 0;
            ++frame->Camera;
            *count = 1;
            return kDone;
        }
        if (jpeg) {
            const JpegFrameInfo info {camera, time, 0, buffer, length, side, sideLength};
            const bool decoded = DecodeJpegFrame(format, CameraFrameDecoder::Road::Archive, info, *frame, false);
            ++frame->Camera;
            if (!decoded)
                return kArchiveFrameNotDecodable;
            *count = 1;
            return kDone;
        }
        const std::int32_t taken
            = TakeArchiveVideoFrame(kind, camera, flags, static_cast<std::uint32_t>(length), *frame, format, nearTime);
        if (taken == kDone)
            *count = 1;
        return taken;
    });
}

bool QUVLinker::FillArchiveFilter(const std::vector<std::int32_t>& cameras)
{
    archiveFilter_.fill(false);
    bool any = false;
    for (const std::int32_t camera : cameras) {
        bool present = false;
        if (camera < 1 || camera > kCamerasMax || FindCameraServer(camera - 1, &present) <= 0 || !present)
            continue;
        archiveFilter_[static_cast<std::size_t>(camera - 1)] = true;
        any = true;
    }
    return any;
}

// The block lies at the start of the archive buffer.
std::int32_t QUVLinker::TakeArchiveVideoFrame(std::int32_t kind, std::int32_t camera, std::int32_t flags,
                                              std::uint32_t length, TQuvFrame& frame, std::int32_t format,
                                              double nearTime)
{
    ArchivePosition& position = archivePositions_[static_cast<std::size_t>(kind)];
    // A seek restarts decoding of its own kind only: a plate lookup in one
    // kind must not take the decoders of a playback going on in another.
    if (position.Changed) {
        position.Changed = false;
        frameStorage_->RemoveEntriesWhere(
            [kind](processing::StreamKey key) { return linker_stream_keys::IsArchiveKeyOfKind(key, kind); });
    }
    const std::int32_t streamBit = (flags >> kStreamBitShift) & 1;
    const std::int32_t handle = FindCameraServer(camera, nullptr);
    const processing::StreamKey key = linker_stream_keys::ArchiveKey(kind, handle, streamBit, camera);
    if (camera >= 0 && camera < kCamerasMax) {
        std::int32_t& lastBit = streamBits_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(camera)];
        if (lastBit != streamBit) {
            frameStorage_->RemoveEntry(linker_stream_keys::ArchiveKey(kind, handle, lastBit, camera));
            lastBit = streamBit;
        }
    }
    // The decoder library copies the block, so the buffer may be reused at
    // once; a small block only asks for the next picture of the last one.
    if (length > kSmallBlock && !frameStorage_->DecodeSync(key, archiveBuffer_.Data(), length))
        return kArchiveFrameNotDecodable;

    const bool got = nearTime < kNearTimeUnset ? frameStorage_->GetDecodedFrame(key, frame)
                                               : TakeNearestDecodedFrame(key, nearTime, frame);
    frame.Camera = camera;
    if (got)
        frameDecoder_.ConvertArchiveVideoFrame(format, frame);
    ++frame.Camera;
    return got ? kDone : kTryAgain;
}

// Takes pictures while each is strictly closer to nearTime than the one
// before; the first that is not ends the search and is dropped. Only a
// picture taken here counts: the caller's frame may hold an old one.
bool QUVLinker::TakeNearestDecodedFrame(processing::StreamKey key, double nearTime, TQuvFrame& frame)
{
    double best = kNoDistance;
    bool got = false;
    while (frameStorage_->GetDecodedFrame(key, nearestScratch_)) {
        const double distance = std::fabs(nearestScratch_.Time - nearTime);
        if (!(distance < best))
            break;
        std::swap(frame, nearestScratch_);
        best = distance;
        got = true;
    }
    return got;
}
