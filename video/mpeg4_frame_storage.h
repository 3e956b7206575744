#pragma once

#include "video/decoder_binding.h"
#include "video/mpeg4_decoder.h"
#include "video/mpeg4_timed_sequence_processor.h"
#include "video/sequence_reusable_storage.h"
#include "video/stream_key.h"
#include "video/tquv_frame.h"

#include "foundation/thread_pool.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace processing {

// What a frame storage is built on; the defaults are the real decoder library
// and the system clocks, tests pass stand-ins.
struct FrameStorageSetup
{
    std::shared_ptr<const DecoderBinding> Binding; // null: bind "QUVAVCDec2"
    MPEG4SequenceProcessor::Clock UtcClock;        // null: the system's UTC OLE date
    QuvTimeLine::Clock LocalClock;                 // null: the local wall clock
};

// The server manager's entry for compressed video. Live road: one timed
// sequence processor per stream key, fed and asked under Mutex. Archive road:
// a block decoded at once and its pictures taken one by one (no lock: the
// server manager calls it under its own main lock).
//
// Locks, in order: the process-wide pool mutex, then Mutex, then a
// processor's slot lock.
class MPEG4FrameStorage
{
public:
    static constexpr int kEntryPoolCapacity = 64;
    static constexpr double kCleanupPeriod = 1.0 / 720.0; // two minutes, in days
    static constexpr double kIdleAfter = 5.0 / 86400.0;   // five seconds, in days

    explicit MPEG4FrameStorage(unsigned threadCount);
    MPEG4FrameStorage(unsigned threadCount, FrameStorageSetup setup);
    virtual ~MPEG4FrameStorage();
    MPEG4FrameStorage(const MPEG4FrameStorage&) = delete;
    MPEG4FrameStorage& operator=(const MPEG4FrameStorage&) = delete;

    bool PushData(StreamKey key, const std::uint8_t* block, std::uint32_t size, bool reset);
    bool GetFrame(StreamKey key, bool forward, TQuvFrame& out);
    // The processor of key A, else of key B, answers forward.
    bool GetFrameOfEither(StreamKey keyA, StreamKey keyB, TQuvFrame& out);
    bool HasProcessor(StreamKey key);
    void RemoveProcessor(StreamKey key);
    // Removes processors that handed out a picture, the last more than 5 s ago.
    void RemoveIdleProcessors();
    void RemoveAllProcessors();
    std::size_t ProcessorCount();
    // Ready once the tasks posted so far for the key's processor have run
    // (at once when it has none).
    std::future<void> WhenProcessorIdle(StreamKey key);
    // The parameters of the key's processor; false when it has none.
    bool ProcessorParamsOf(StreamKey key, ProcessorParams& params);

    bool DecodeSync(StreamKey key, const std::uint8_t* block, std::uint32_t size);
    bool GetDecodedFrame(StreamKey key, TQuvFrame& out);
    void RemoveIdleEntries();
    void RemoveEntry(StreamKey key);
    // Removes the entries whose keys match, keeping the others' pictures.
    void RemoveEntriesWhere(const std::function<bool(StreamKey)>& matches);
    void RemoveAllEntries();
    std::size_t EntryCount() const { return entries_.size(); }

    const DecoderApi& Api() const { return binding_->Api(); }

    // The decoding pool all storages of the process share.
    static void SetSharedPool(std::unique_ptr<utils::ThreadPool> pool);
    static bool HasSharedPool();
    static utils::ThreadPool* GetSharedPool();

private:
    struct ProcessorEntry
    {
        StreamKey Key = 0;
        std::shared_ptr<MPEG4TimedSequenceProcessor> Processor;
    };
    struct DecodeEntry
    {
        StreamKey Key = 0;
        double LastUse = 0.0; // UTC OLE date of the last picture taken
        std::shared_ptr<MPEG4Decoder> Decoder;
        std::shared_ptr<processing::Sequence> Sequence;
    };

    std::shared_ptr<MPEG4TimedSequenceProcessor> FindProcessor(StreamKey key) const; // under mutex_
    DecodeEntry* FindEntry(StreamKey key);
    void JoinSharedPool(unsigned threadCount);
    void ReleaseEntry(DecodeEntry& entry);

    std::mutex mutex_; // guards processors_; after the pool mutex, before a processor's slot lock
    std::shared_ptr<const DecoderBinding> binding_;
    MPEG4SequenceProcessor::Clock utcClock_;
    QuvTimeLine::Clock localClock_;
    std::vector<ProcessorEntry> processors_;
    double lastCleanup_ = 0.0;
    std::vector<DecodeEntry> entries_;
    helpers::SequenceReusableStorage entryPool_;
};

} // namespace processing
