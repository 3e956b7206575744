#pragma once

#include "video/sequence.h"
#include "video/sequence_reusable_storage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace processing {

// A sequence processor's blocks in order of their first time stamp, with the
// index of the block being decoded. Blocks leave only through the pool they
// came from. Touched only on the processor's strand.
class SequenceQueue
{
public:
    static constexpr std::size_t kReserved = 91;
    static constexpr std::size_t kTrimAbove = 81;
    static constexpr std::uint32_t kTrimAtMost = 27;

    explicit SequenceQueue(helpers::SequenceReusableStorage& pool);
    SequenceQueue(const SequenceQueue&) = delete;
    SequenceQueue& operator=(const SequenceQueue&) = delete;

    // Gives every block back; Current becomes 0.
    void Clear();
    // False when a queued block has the same first stamp: the new one goes
    // back to the pool. A block inserted at or before Current shifts it so
    // that a block inserted exactly at Current becomes the current block.
    bool Insert(std::shared_ptr<Sequence> sequence);
    // Forward play: above kTrimAbove blocks, up to kTrimAtMost blocks before
    // the current one go back to the pool.
    void Trim();
    // The first block from Current on that still has pictures to decode; it
    // becomes current. Null when there is none (Current then stays inside the
    // queue, or 0 when it is empty).
    Sequence* ChooseCurrent();

    bool Empty() const { return blocks_.empty(); }
    std::size_t Size() const { return blocks_.size(); }
    std::uint32_t Current() const { return current_; }
    std::vector<double> FirstTimes() const;

    static void MarkExhausted(Sequence& sequence);
    static bool Exhausted(const Sequence& sequence);

private:
    helpers::SequenceReusableStorage& pool_;
    std::vector<std::shared_ptr<Sequence>> blocks_;
    std::uint32_t current_ = 0;
};

} // namespace processing
