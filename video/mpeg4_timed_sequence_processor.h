#pragma once

#include "video/mpeg4_sequence_processor.h"
#include "video/quv_time_line.h"

namespace processing {

// A sequence processor that hands pictures out at the pace of their time
// stamps along a playback clock: a picture goes out when it is at most
// kHandOutWindowMs ahead, late pictures are dropped one per call, a picture
// more than a second ahead restarts the clock, and after a reset (a new
// stream, a push asking for it, or kLateRunForReset late pictures in a row)
// the next picture goes out at once and restarts the clock at its own time.
//
// The clock, the late run and the pushed-block fields belong to the fetching
// thread (the frame storage calls under its mutex).
class MPEG4TimedSequenceProcessor : public MPEG4SequenceProcessor
{
public:
    static constexpr double kHandOutWindowMs = 36.0;
    static constexpr double kRestartBeyondMs = 1000.0;
    static constexpr double kLeadSingleStampMs = 200.0;
    static constexpr double kLeadManyStampsMs = 900.0;
    static constexpr std::int32_t kLateRunForReset = -100;

    MPEG4TimedSequenceProcessor(ProcessorParams params, StreamKey key, utils::ThreadPool* pool,
                                std::shared_ptr<MPEG4Decoder> decoder, Clock utcClock, QuvTimeLine::Clock localClock);

    bool GetFrame(bool forward, TQuvFrame& out) override;
    virtual bool PushDataTimed(const std::uint8_t* block, std::uint32_t size, bool reset, std::int32_t direction);

    bool Paused() const { return timeLine_.IsReset(); }
    std::int32_t LateCounter() const { return lateCounter_; }

private:
    QuvTimeLine timeLine_;
    std::int32_t lateCounter_ = 0;
    double pushedTime_ = 0.0;
    bool singleStamp_ = false;
};

} // namespace processing
