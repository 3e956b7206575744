/*
 * Picks a free sequence by the capacity of its byte buffer and creates a new one only when none is
 * free and the limit allows it. The search and the removal share one lock, so the chosen index
 * stays valid between them. Apart from Bytes, a reused sequence keeps the field values it was
 * released with.
 */
#include "video/sequence_reusable_storage.h"

namespace helpers {

std::shared_ptr<processing::Sequence> SequenceReusableStorage::AcquireOrCreate(std::uint32_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<processing::Sequence> sequence;
    if (freeList_.empty()) {
        if (created_ == capacity_)
            return nullptr;
        ++created_;
        sequence = std::make_shared<processing::Sequence>();
    } else {
        const std::size_t chosen = BestFitIndex(size);
        sequence = std::move(freeList_[chosen]);
        freeList_.erase(freeList_.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    sequence->Bytes.resize(size);
    return sequence;
}

// Exact fit first; else the smallest room to spare; else the least shortfall.
// Ties go to the earlier object.
std::size_t SequenceReusableStorage::BestFitIndex(std::uint32_t size) const
{
    // The list size serves as "none found". For a request of 250, capacities 100, 300 and 500 give
    // 300, with 50 to spare; for 600 they give 500, short by 100. The list must not be empty, and
    // the caller holds the mutex.
    std::size_t bestSpare = freeList_.size();
    std::size_t bestShort = freeList_.size();
    std::int64_t spareDifference = 0;
    std::int64_t shortDifference = 0;
    for (std::size_t i = 0; i < freeList_.size(); ++i) {
        // Signed 64-bit arithmetic lets a shortfall come out negative instead of wrapping.
        const std::int64_t difference = static_cast<std::int64_t>(freeList_[i]->Bytes.capacity()) - size;
        if (difference == 0)
            return i;
        if (difference > 0 && (bestSpare == freeList_.size() || difference < spareDifference)) {
            bestSpare = i;
            spareDifference = difference;
        } else if (difference < 0 && (bestShort == freeList_.size() || difference > shortDifference)) {
            bestShort = i;
            shortDifference = difference;
        }
    }
    return bestSpare != freeList_.size() ? bestSpare : bestShort;
}

} // namespace helpers
