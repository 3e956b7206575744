#include "video/decoded_frame_slots.h"

#include <boost/thread/lock_guard.hpp>
#include <utility>

namespace processing {
namespace {

bool Holds(const std::shared_ptr<TQuvFrame>& slot)
{
    return slot && slot->Width != 0;
}

} // namespace

DecodedFrameSlots::DecodedFrameSlots(std::size_t count, Clock utcClock) : clock_(std::move(utcClock)), slots_(count)
{
}

void DecodedFrameSlots::Invalidate()
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    for (auto& slot : slots_) {
        if (slot) {
            slot->Width = 0;
            slot->Height = 0;
        }
    }
}

void DecodedFrameSlots::ResetLastTime(bool forward)
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    lastTime_ = forward ? 0.0 : kBackwardStartTime;
}

int DecodedFrameSlots::CountAhead() const
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    int ahead = 0;
    for (const auto& slot : slots_)
        if (Holds(slot) && slot->Time > lastTime_)
            ++ahead;
    return ahead;
}

void DecodedFrameSlots::Store(TQuvFrame& picture)
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (slots_.empty())
        return;
    std::size_t target = slots_.size();
    for (std::size_t i = 0; i < slots_.size() && target == slots_.size(); ++i) {
        if (!slots_[i])
            slots_[i] = std::make_shared<TQuvFrame>();
        if (slots_[i]->Width == 0)
            target = i;
    }
    if (target == slots_.size()) {
        target = 0;
        for (std::size_t i = 1; i < slots_.size(); ++i)
            if (slots_[i]->Time < slots_[target]->Time)
                target = i;
    }
    std::swap(*slots_[target], picture);
}

int DecodedFrameSlots::NextIndex(bool forward) const
{
    if (!forward)
        return -1;
    int best = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const auto& slot = slots_[i];
        if (Holds(slot) && slot->Time > lastTime_ && (best < 0 || slot->Time < slots_[best]->Time))
            best = static_cast<int>(i);
    }
    return best;
}

bool DecodedFrameSlots::Take(bool forward, TQuvFrame& out)
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    const int index = NextIndex(forward);
    if (index < 0)
        return false;
    // The bytes move to the caller and the caller's old buffer stays behind
    // for the strand to reuse; the record stays whole, so the slot still
    // counts as behind and is replaced as before. It is never handed out
    // again: LastTime goes back only while the queue is empty, that is before
    // the first picture and after Invalidate.
    TQuvFrame& slot = *slots_[index];
    std::vector<std::uint8_t> returned = std::move(out.Data);
    std::vector<std::uint8_t> picture = std::move(slot.Data);
    out = slot;
    out.Data = std::move(picture);
    slot.Data = std::move(returned);
    lastTime_ = out.Time;
    lastHandOut_ = clock_();
    return true;
}

bool DecodedFrameSlots::PeekNextTime(bool forward, double& time) const
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    const int index = NextIndex(forward);
    if (index < 0)
        return false;
    time = slots_[index]->Time;
    return true;
}

bool DecodedFrameSlots::HandOutTimes(double& lastTime, double& lastHandOut) const
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    lastTime = lastTime_;
    lastHandOut = lastHandOut_;
    return lastTime_ > kHandedOutThreshold && lastHandOut_ > kHandedOutThreshold;
}

} // namespace processing
