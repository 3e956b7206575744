#pragma once

#include "video/tquv_frame.h"

#include <boost/thread/mutex.hpp>
#include <functional>
#include <memory>
#include <vector>

namespace processing {

// A sequence processor's decoded pictures, shared between its strand (which
// stores) and the fetching thread (which takes). A slot holds a picture when
// its record exists and its Width is not 0. Only forward play hands out.
class DecodedFrameSlots
{
public:
    using Clock = std::function<double()>; // UTC OLE date
    // A hand-out has happened once both times exceed this (in days).
    static constexpr double kHandedOutThreshold = 1.0 / 93600.0;
    static constexpr double kBackwardStartTime = 999999.0;

    DecodedFrameSlots(std::size_t count, Clock utcClock);
    DecodedFrameSlots(const DecodedFrameSlots&) = delete;
    DecodedFrameSlots& operator=(const DecodedFrameSlots&) = delete;

    // Every picture becomes invalid.
    void Invalidate();
    void ResetLastTime(bool forward);
    // Pictures later than the last handed-out one.
    int CountAhead() const;
    std::size_t Count() const { return slots_.size(); }
    // Exchanges the whole picture with the first free slot, else with the
    // earliest picture; the caller gets the replaced buffer back for reuse.
    void Store(TQuvFrame& picture);
    // The earliest picture later than the last handed-out one. Its bytes are
    // exchanged with out's old buffer (of any size), which the slot keeps for
    // reuse; the slot's record stays and from now on counts as behind.
    bool Take(bool forward, TQuvFrame& out);
    bool PeekNextTime(bool forward, double& time) const;
    // True once a picture has been handed out.
    bool HandOutTimes(double& lastTime, double& lastHandOut) const;

private:
    int NextIndex(bool forward) const;

    Clock clock_;
    mutable boost::mutex mutex_; // guards slots_, lastTime_, lastHandOut_; after the frame storage's mutex
    std::vector<std::shared_ptr<TQuvFrame>> slots_;
    double lastTime_ = 0.0;
    double lastHandOut_ = 0.0;
};

} // namespace processing
