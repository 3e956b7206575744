/*
 * Turns the blocks of one stream into B,G,R pictures. PushData parses a block on the calling
 * thread and posts it to the strand, where DecodeSequence queues it, picks the current block and
 * decodes a limited number of pictures into slots_. TakeFrame reads those slots from the fetching
 * thread, and GetFrame then posts another decode step, so taking pictures is what keeps decoding
 * going between pushes. The queue, decoder, scratch picture and refusal count are touched only by
 * strand tasks and so need no lock.
 */
#include "video/mpeg4_sequence_processor.h"

#include "video/pixel_converters.h"
#include "video/stream_block_parser.h"

#include "foundation/platform/debugger_output.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <exception>

namespace processing {
namespace {

constexpr std::size_t kBgrBytes = 3;
constexpr std::size_t kPackedBytes = 2;
constexpr std::int32_t kLumaPicture = 1;

} // namespace

// The slot count is the sum of both batches, floored at zero because a negative sum would become a
// huge std::size_t. The pool is dereferenced here, so it must not be null.
MPEG4SequenceProcessor::MPEG4SequenceProcessor(ProcessorParams params, StreamKey key, utils::ThreadPool* pool,
                                               std::shared_ptr<MPEG4Decoder> decoder, Clock utcClock)
    : key_(key)
    , params_(params)
    , sequencePool_(kSequencePoolCapacity)
    , queue_(sequencePool_)
    , slots_(static_cast<std::size_t>(std::max(0, params.BackwardBatch + params.ForwardBatch)), std::move(utcClock))
    , decoder_(std::move(decoder))
    , strand_(boost::asio::make_strand(pool->Service()))
{
    std::snprintf(name_, kNameSize, "MP4SProc_%.4u", static_cast<unsigned>(key));
}

// Tasks capture a raw this; the self captured here keeps that pointer valid until the task has
// run. shared_from_this needs an owning shared pointer, so this cannot be called from a
// constructor.
void MPEG4SequenceProcessor::Post(std::function<void()> task)
{
    // The strand runs outside the pool's own guard: nothing may escape here.
    boost::asio::post(strand_, [self = shared_from_this(), task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            platform::DebuggerOutput(std::string(self->Name()) + ": decoding failed: " + e.what());
        }
    });
}

bool MPEG4SequenceProcessor::PushData(const std::uint8_t* block, std::uint32_t size, bool reset, std::int32_t direction,
                                      double& time, bool& single)
{
    if (!block || size == 0)
        return false;
    std::shared_ptr<Sequence> sequence = sequencePool_.AcquireOrCreate(size);
    if (!sequence)
        return false;
    // A block that does not parse goes straight back to the pool, so bad input does not use up its
    // capacity.
    if (!ParseSequenceSideData(block, size, sequence.get(), true)) {
        sequencePool_.Release(std::move(sequence));
        return false;
    }
    // The stamp is read before posting, because afterwards the sequence belongs to the strand.
    const RepresentativeTime stamp = RepresentativeTimeOf(*sequence);
    time = stamp.Time;
    single = stamp.SingleStamp;
    Post([this, sequence = std::move(sequence), reset, direction]() mutable {
        DecodeSequence(std::move(sequence), reset, direction);
    });
    return true;
}

bool MPEG4SequenceProcessor::GetFrame(bool forward, TQuvFrame& out)
{
    // The picture comes from what is already decoded. The step posted next runs later on the
    // strand and serves later calls, so an empty result here can be followed by a picture soon
    // after.
    const bool taken = TakeFrame(forward, out);
    PostDecodeStep(forward);
    return taken;
}

bool MPEG4SequenceProcessor::SetFlag(std::uint8_t flag)
{
    Post([this, flag] { flag_ = flag; });
    return true;
}

void MPEG4SequenceProcessor::PostDecodeStep(bool forward)
{
    const std::int32_t direction = forward ? kForward : 0;
    Post([this, direction] { DecodeSequence(nullptr, false, direction); });
}

std::future<void> MPEG4SequenceProcessor::WhenIdle()
{
    // The promise is shared because std::function needs a copyable callable and a promise can only
    // be moved. The strand runs tasks in posting order, so this one fires after those posted
    // before it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    Post([done] { done->set_value(); });
    return future;
}

bool MPEG4SequenceProcessor::GetHandOutTimes(double& lastTime, double& lastHandOut) const
{
    return slots_.HandOutTimes(lastTime, lastHandOut);
}

bool MPEG4SequenceProcessor::TakeFrame(bool forward, TQuvFrame& out)
{
    return slots_.Take(forward, out);
}

bool MPEG4SequenceProcessor::PeekNextFrameTime(bool forward, double& time) const
{
    return slots_.PeekNextTime(forward, time);
}

void MPEG4SequenceProcessor::DecodeSequence(std::shared_ptr<Sequence> sequence, bool reset, std::int32_t direction)
{
    // A null sequence is a plain decode step: nothing is inserted and work goes on with whatever
    // block the queue chooses.
    Sequence* current = InsertSequence(std::move(sequence), reset, direction);
    if (!current)
        return;
    const int count = DecodeBudget(*current);
    if (count > 0)
        DecodeFrames(*current, count);
}

Sequence* MPEG4SequenceProcessor::InsertSequence(std::shared_ptr<Sequence> sequence, bool reset, std::int32_t direction)
{
    if (reset) {
        // Clearing comes before the empty check below, so a reset also adopts the new direction.
        // Without a reset, the direction changes only once the queue has run empty.
        queue_.Clear();
        slots_.Invalidate();
    }
    if (queue_.Empty()) {
        forward_ = direction;
        slots_.ResetLastTime(direction == kForward);
    }
    if (sequence)
        queue_.Insert(std::move(sequence));
    queue_.Trim();
    return queue_.ChooseCurrent();
}

int MPEG4SequenceProcessor::DecodeBudget(const Sequence& current) const
{
    // Nothing is decoded while more than ForwardLimit pictures wait. Otherwise the smallest bound
    // wins: with 25 stamps and 20 counted, a batch of 8, and 12 of 16 slots ahead, min(5, 8, 4)
    // gives 4. The result may be zero or less, which the caller checks.
    const int ahead = slots_.CountAhead();
    if (ahead > params_.ForwardLimit)
        return 0;
    const int left = static_cast<int>(current.Times.size()) - current.DecodeCounter;
    return std::min({left, params_.ForwardBatch, static_cast<int>(slots_.Count()) - ahead});
}

void MPEG4SequenceProcessor::DecodeFrames(Sequence& block, int count)
{
    // The decoder is reopened only when the kind changes, so consecutive blocks of one kind share
    // an open decoder.
    if (block.DecoderKind != openedKind_) {
        decoder_->Open(block.DecoderKind);
        openedKind_ = block.DecoderKind;
    }
    if (!decoder_->IsOpen()) {
        // Without a decoder the block would stay current for ever and wedge the
        // stream: give it up and try opening again with the next block.
        SequenceQueue::MarkExhausted(block);
        openedKind_ = 0;
        return;
    }
    if (!Submit(block))
        return;
    for (int i = 0; i < count; ++i)
        if (!DecodeOne(block))
            break;
}

bool MPEG4SequenceProcessor::Submit(Sequence& block)
{
    // A block is usually decoded over several steps, but its bytes go to the decoder only once.
    if (block.Submitted)
        return true;
    if (decoder_->SetBytes(block.Bytes.data(), static_cast<std::int32_t>(block.Bytes.size()), block.ExtraFlag,
                           block.SingleTable)
        == 0) {
        block.Submitted = 1;
        return true;
    }
    // A block the decoder keeps refusing is given up after a few tries.
    refusals_ = &block == refusedBlock_ ? refusals_ + 1 : 1;
    refusedBlock_ = &block;
    // Refusals one and two leave the block current for another try; the third exhausts it. The
    // address is then forgotten, so a later block at the same address starts counting from 1.
    if (refusals_ >= kMaxRefusals) {
        SequenceQueue::MarkExhausted(block);
        refusedBlock_ = nullptr;
    }
    return false;
}

// One picture out of the decoder into the slots; false when the block has no more.
bool MPEG4SequenceProcessor::DecodeOne(Sequence& block)
{
    std::int32_t width = 0, height = 0, type = 0;
    // The index check also guards the Times lookup below: a picture without a stamp of its own is
    // not handed out.
    if (decoder_->GetFrameInfo(width, height, type) != 0 || width <= 0 || height <= 0
        || block.FrameIndex >= static_cast<std::int32_t>(block.Times.size())) {
        SequenceQueue::MarkExhausted(block);
        return false;
    }
    const bool packed = type != kLumaPicture;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    scratch_.Width = width;
    scratch_.Height = height;
    scratch_.Packed422 = packed;
    // The decoder writes into a buffer of ours and the conversion into the
    // picture: each keeps its size from picture to picture, so neither is
    // filled with zeros before being written (a swap would make one grow).
    conversionBuffer_.resize(pixels * (packed ? kPackedBytes : 1));
    scratch_.Time = block.Times[static_cast<std::size_t>(block.FrameIndex)];
    scratch_.Decoded = forward_;
    // FrameIndex moves only on success, which keeps pictures and stamps paired. DecodeCounter
    // moves on forward attempts even when they fail, so a failure still shrinks the budget left
    // for the block.
    const std::int32_t result
        = decoder_->GetFrame(conversionBuffer_.data(), static_cast<std::int32_t>(conversionBuffer_.size()));
    if (result == 0)
        ++block.FrameIndex;
    if (forward_ == kForward)
        ++block.DecodeCounter;
    if (result != 0)
        return false;
    scratch_.Data.resize(pixels * kBgrBytes);
    if (packed)
        ConvertYuyvToBgr24(conversionBuffer_.data(), scratch_.Data.data(), width, height);
    else
        ConvertGreyToBgr24(conversionBuffer_.data(), scratch_.Data.data(), width, height);
    slots_.Store(scratch_);
    return true;
}

} // namespace processing
