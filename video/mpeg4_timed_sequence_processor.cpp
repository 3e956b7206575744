/*
 * Paces the base class's pictures along a playback clock. GetFrame peeks at the next stamp,
 * measures how far it lies ahead of the clock, and then waits, hands out or drops the picture.
 * While the clock is reset that check is skipped, and the next picture taken starts it.
 */
#include "video/mpeg4_timed_sequence_processor.h"

namespace processing {

MPEG4TimedSequenceProcessor::MPEG4TimedSequenceProcessor(ProcessorParams params, StreamKey key, utils::ThreadPool* pool,
                                                         std::shared_ptr<MPEG4Decoder> decoder, Clock utcClock,
                                                         QuvTimeLine::Clock localClock)
    : MPEG4SequenceProcessor(params, key, pool, std::move(decoder), std::move(utcClock))
    , timeLine_(std::move(localClock))
{
}

bool MPEG4TimedSequenceProcessor::PushDataTimed(const std::uint8_t* block, std::uint32_t size, bool reset,
                                                std::int32_t direction)
{
    if (reset)
        timeLine_.Reset();
    return PushData(block, size, reset, direction, pushedTime_, singleStamp_);
}

bool MPEG4TimedSequenceProcessor::GetFrame(bool forward, TQuvFrame& out)
{
    bool late = false;
    if (!timeLine_.IsReset()) {
        double next = 0.0;
        if (!PeekNextFrameTime(forward, next)) {
            PostDecodeStep(forward);
            return false;
        }
        // Negative means the clock has passed the picture. The counter's sign tells which kind of
        // run is going on and its size how long, so one punctual picture ends a late run.
        const double ahead = DaysToMs(timeLine_.Distance(forward, next));
        late = ahead < 0;
        if (late)
            lateCounter_ = lateCounter_ < 0 ? lateCounter_ - 1 : -1;
        else
            lateCounter_ = lateCounter_ > 0 ? lateCounter_ + 1 : 1;
        const double lead = singleStamp_ ? kLeadSingleStampMs : kLeadManyStampsMs;
        if (ahead > kRestartBeyondMs) {
            // Starting the clock before the stamp leaves time to buffer: a 200 ms lead means about
            // 164 ms until the 36 ms window opens.
            timeLine_.Start(next - MsToDays(lead));
            lateCounter_ = 0;
        } else if (lateCounter_ <= kLateRunForReset) {
            timeLine_.Reset();
            lateCounter_ = 0;
        }
        if (forward && ahead > kHandOutWindowMs)
            return false;
    }
    const bool taken = TakeFrame(forward, out);
    PostDecodeStep(forward);
    if (late)
        return false; // taken past and dropped
    if (taken && timeLine_.IsReset())
        timeLine_.Start(out.Time);
    return taken;
}

} // namespace processing
