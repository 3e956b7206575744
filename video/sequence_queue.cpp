/*
 * Keeps blocks sorted by first stamp while tracking the one being decoded. Insert and Trim move
 * the index along with the blocks, and ChooseCurrent advances it past blocks whose pictures have
 * all been requested. Blocks that are refused, trimmed or cleared return to the pool. Each queued
 * block needs at least one stamp, because ordering reads Times.front().
 */
#include "video/sequence_queue.h"

#include <algorithm>

namespace processing {

SequenceQueue::SequenceQueue(helpers::SequenceReusableStorage& pool) : pool_(pool)
{
    blocks_.reserve(kReserved);
}

void SequenceQueue::Clear()
{
    for (auto& block : blocks_)
        pool_.Release(std::move(block));
    blocks_.clear();
    current_ = 0;
}

bool SequenceQueue::Insert(std::shared_ptr<Sequence> sequence)
{
    const double first = sequence->Times.front();
    const bool duplicate = std::any_of(blocks_.begin(), blocks_.end(),
                                       [first](const auto& block) { return block->Times.front() == first; });
    if (duplicate) {
        pool_.Release(std::move(sequence));
        return false;
    }
    // The search runs from the back, so a block newer than the rest is placed without a step.
    std::size_t index = blocks_.size();
    while (index > 0 && !(blocks_[index - 1]->Times.front() < first))
        --index;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index), std::move(sequence));
    // With first stamps 1, 3, 5 and current_ at 3, inserting 0 moves current_ from 1 to 2 and so
    // keeps block 3; inserting 2 lands on index 1 and becomes current.
    if (index < current_)
        ++current_;
    return true;
}

void SequenceQueue::Trim()
{
    if (blocks_.size() <= kTrimAbove)
        return;
    // Capping at current_ keeps the current block queued: with 82 blocks and current_ 30, 27 go
    // and current_ becomes 3.
    const std::uint32_t count = std::min(current_, kTrimAtMost);
    for (std::uint32_t i = 0; i < count; ++i)
        pool_.Release(std::move(blocks_[i]));
    blocks_.erase(blocks_.begin(), blocks_.begin() + count);
    current_ -= count;
}

Sequence* SequenceQueue::ChooseCurrent()
{
    for (std::size_t i = current_; i < blocks_.size(); ++i) {
        if (!Exhausted(*blocks_[i])) {
            current_ = static_cast<std::uint32_t>(i);
            return blocks_[i].get();
        }
    }
    // Size - 1 of an empty queue would wrap around.
    current_ = blocks_.empty() ? 0 : static_cast<std::uint32_t>(blocks_.size() - 1);
    return nullptr;
}

std::vector<double> SequenceQueue::FirstTimes() const
{
    std::vector<double> times;
    times.reserve(blocks_.size());
    for (const auto& block : blocks_)
        times.push_back(block->Times.front());
    return times;
}

void SequenceQueue::MarkExhausted(Sequence& sequence)
{
    sequence.DecodeCounter = sequence.FrameIndex = static_cast<std::int32_t>(sequence.Times.size());
}

bool SequenceQueue::Exhausted(const Sequence& sequence)
{
    // Counts pictures requested, not taken out, so a block can be exhausted while FrameIndex still
    // lags behind.
    return sequence.DecodeCounter >= static_cast<std::int32_t>(sequence.Times.size());
}

} // namespace processing
