#pragma once

#include "video/decoded_frame_slots.h"
#include "video/mpeg4_decoder.h"
#include "video/processor_params.h"
#include "video/sequence_queue.h"
#include "video/sequence_reusable_storage.h"
#include "video/stream_key.h"
#include "video/tquv_frame.h"

#include "foundation/thread_pool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <functional>
#include <future>
#include <memory>

namespace processing {

// Takes the blocks of one stream, keeps them in time order, decodes them
// through its own decoder on a strand of the shared pool, and hands the
// decoded pictures out as B,G,R one at a time in time order.
//
// Threads: PushData and GetFrame from the fetching thread; every decoding
// task on the strand, never two at once. The slots have their own lock.
// Always held by shared pointer: posted tasks keep the processor alive.
class MPEG4SequenceProcessor : public std::enable_shared_from_this<MPEG4SequenceProcessor>
{
public:
    using Clock = std::function<double()>; // UTC OLE date
    static constexpr int kSequencePoolCapacity = 160;
    // A block the decoder refuses this often is given up.
    static constexpr int kMaxRefusals = 3;
    static constexpr std::int32_t kForward = 1;

    MPEG4SequenceProcessor(ProcessorParams params, StreamKey key, utils::ThreadPool* pool,
                           std::shared_ptr<MPEG4Decoder> decoder, Clock utcClock);
    virtual ~MPEG4SequenceProcessor() = default;
    MPEG4SequenceProcessor(const MPEG4SequenceProcessor&) = delete;
    MPEG4SequenceProcessor& operator=(const MPEG4SequenceProcessor&) = delete;

    // Parses and queues one block; reports its representative time and
    // whether it carried a single stamp. False for no data, a full pool or a
    // block that does not parse.
    virtual bool PushData(const std::uint8_t* block, std::uint32_t size, bool reset, std::int32_t direction,
                          double& time, bool& single);
    virtual bool GetFrame(bool forward, TQuvFrame& out);
    virtual bool SetFlag(std::uint8_t flag);

    bool GetHandOutTimes(double& lastTime, double& lastHandOut) const;
    bool TakeFrame(bool forward, TQuvFrame& out);
    bool PeekNextFrameTime(bool forward, double& time) const;

    StreamKey Key() const { return key_; }
    const char* Name() const { return name_; }
    const ProcessorParams& Params() const { return params_; }
    std::size_t SlotCount() const { return slots_.Count(); }
    // Ready once every task posted to the strand so far has run.
    std::future<void> WhenIdle();

protected:
    // A decode step without a new block.
    void PostDecodeStep(bool forward);

private:
    void Post(std::function<void()> task);
    void DecodeSequence(std::shared_ptr<Sequence> sequence, bool reset, std::int32_t direction);
    Sequence* InsertSequence(std::shared_ptr<Sequence> sequence, bool reset, std::int32_t direction);
    int DecodeBudget(const Sequence& current) const;
    void DecodeFrames(Sequence& block, int count);
    bool Submit(Sequence& block);
    bool DecodeOne(Sequence& block);

    static constexpr std::size_t kNameSize = 32;

    const StreamKey key_;
    char name_[kNameSize] = {};
    const ProcessorParams params_;
    helpers::SequenceReusableStorage sequencePool_;
    SequenceQueue queue_;
    DecodedFrameSlots slots_;
    std::vector<std::uint8_t> conversionBuffer_; // the decoder's picture, converted from into the scratch picture
    std::shared_ptr<MPEG4Decoder> decoder_;
    std::int32_t forward_ = kForward;
    std::int32_t openedKind_ = 0;
    TQuvFrame scratch_;
    // A strand of its own: the older io_context::strand may share its
    // implementation with other strands and serialise unrelated streams.
    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    std::uint8_t flag_ = 0;
    const Sequence* refusedBlock_ = nullptr;
    int refusals_ = 0;
};

} // namespace processing
