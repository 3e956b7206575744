/*
 * Keeps two separate sets of decoders, both found by stream key. PushData feeds processors, which
 * are given one thread pool shared by all storages and are guarded by mutex_. DecodeSync decodes a
 * block on the calling thread into an entry, and GetDecodedFrame then hands out its pictures;
 * these entry methods take no lock, so their caller must not run them at the same time. Storages
 * are counted: the first creates the pool and the last stops and destroys it.
 */
#include "video/mpeg4_frame_storage.h"

#include "video/stream_block_parser.h"

#include "foundation/time_conversions.h"

#include <algorithm>

namespace processing {
namespace {

constexpr std::int32_t kLumaPicture = 1;
constexpr std::int32_t kSyncFlag = 1;
constexpr std::size_t kPackedBytes = 2;

// One decoding pool for every storage of the process.
std::mutex gSharedPoolMutex; // guards gSharedPool and gStorageUsers; first in the lock order
std::unique_ptr<utils::ThreadPool> gSharedPool;
int gStorageUsers = 0;

} // namespace

MPEG4FrameStorage::MPEG4FrameStorage(unsigned threadCount) : MPEG4FrameStorage(threadCount, FrameStorageSetup {})
{
}

// Parts left empty in setup fall back to the system clocks and to the binding from LoadDecoderApi.
MPEG4FrameStorage::MPEG4FrameStorage(unsigned threadCount, FrameStorageSetup setup)
    : utcClock_(setup.UtcClock ? std::move(setup.UtcClock) : &time_conversions::NowOleDate)
    , localClock_(setup.LocalClock ? std::move(setup.LocalClock) : &QuvTimeLine::NowLocal)
    , entryPool_(kEntryPoolCapacity)
{
    JoinSharedPool(threadCount);
    binding_ = setup.Binding ? std::move(setup.Binding) : LoadDecoderApi();
}

// Only the storage that raises the count from 0 has a say in the thread count; later ones join the
// pool as it stands. A threadCount of 0 still gives one thread.
void MPEG4FrameStorage::JoinSharedPool(unsigned threadCount)
{
    std::lock_guard<std::mutex> lock(gSharedPoolMutex);
    if (gStorageUsers++ == 0)
        gSharedPool = std::make_unique<utils::ThreadPool>(std::max(1u, threadCount));
}

// The pool mutex stays locked from the count to the reset, so a storage constructed meanwhile
// waits and then creates a new pool instead of joining one that is being stopped.
MPEG4FrameStorage::~MPEG4FrameStorage()
{
    std::vector<ProcessorEntry> removed;
    {
        std::lock_guard<std::mutex> poolLock(gSharedPoolMutex);
        const bool last = --gStorageUsers == 0;
        // The last storage stops the pool first, so no processor task runs any more.
        if (last && gSharedPool)
            gSharedPool->Stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            removed.swap(processors_);
        }
        // Processors hold a plain pointer to the pool, so the last storage destroys them before
        // the pool.
        if (last) {
            removed.clear();
            gSharedPool.reset();
        }
    }
    // Processors of another storage's pool finish their posted tasks there.
    removed.clear();
    RemoveAllEntries();
    // Decoders share the binding, so the library goes with the last of them.
    binding_.reset();
}

// The user count is left alone. A pool set before the first storage exists is replaced when that
// storage joins, and the last storage destroys whichever pool is in place.
void MPEG4FrameStorage::SetSharedPool(std::unique_ptr<utils::ThreadPool> pool)
{
    std::lock_guard<std::mutex> lock(gSharedPoolMutex);
    gSharedPool = std::move(pool);
}

bool MPEG4FrameStorage::HasSharedPool()
{
    std::lock_guard<std::mutex> lock(gSharedPoolMutex);
    return gSharedPool != nullptr;
}

// The pointer outlives the lock: it is good only while some storage exists and SetSharedPool does
// not replace the pool.
utils::ThreadPool* MPEG4FrameStorage::GetSharedPool()
{
    std::lock_guard<std::mutex> lock(gSharedPoolMutex);
    return gSharedPool.get();
}

// The caller must hold mutex_. The result is null for an unknown key.
std::shared_ptr<MPEG4TimedSequenceProcessor> MPEG4FrameStorage::FindProcessor(StreamKey key) const
{
    const auto found = std::find_if(processors_.begin(), processors_.end(),
                                    [key](const ProcessorEntry& entry) { return entry.Key == key; });
    return found == processors_.end() ? nullptr : found->Processor;
}

bool MPEG4FrameStorage::PushData(StreamKey key, const std::uint8_t* block, std::uint32_t size, bool reset)
{
    if (!binding_->Loaded())
        return false;
    // Fetched before mutex_ is taken. The destructor locks the pool mutex and then mutex_, so
    // asking for the pool under mutex_ could deadlock.
    utils::ThreadPool* pool = GetSharedPool();
    std::lock_guard<std::mutex> lock(mutex_);
    auto processor = FindProcessor(key);
    // The first block of a key creates its processor. Search and insertion share one lock, so two
    // threads cannot add the same key twice.
    if (!processor) {
        processor = std::make_shared<MPEG4TimedSequenceProcessor>(
            ProcessorParamsForKey(key), key, pool, std::make_shared<MPEG4Decoder>(binding_), utcClock_, localClock_);
        processors_.push_back(ProcessorEntry {key, processor});
    }
    return processor->PushDataTimed(block, size, reset, MPEG4SequenceProcessor::kForward);
}

bool MPEG4FrameStorage::GetFrame(StreamKey key, bool forward, TQuvFrame& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto processor = FindProcessor(key);
    return processor && processor->GetFrame(forward, out);
}

// keyB counts only when keyA has no processor. If keyA has one without a frame to give, the answer
// is false and keyB is not asked.
bool MPEG4FrameStorage::GetFrameOfEither(StreamKey keyA, StreamKey keyB, TQuvFrame& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto processor = FindProcessor(keyA);
    if (!processor)
        processor = FindProcessor(keyB);
    return processor && processor->GetFrame(true, out);
}

bool MPEG4FrameStorage::HasProcessor(StreamKey key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return FindProcessor(key) != nullptr;
}

bool MPEG4FrameStorage::ProcessorParamsOf(StreamKey key, ProcessorParams& params)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto processor = FindProcessor(key);
    if (processor)
        params = processor->Params();
    return processor != nullptr;
}

std::size_t MPEG4FrameStorage::ProcessorCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return processors_.size();
}

// An unknown key gets a future that is already fulfilled, so waiting on it returns at once.
std::future<void> MPEG4FrameStorage::WhenProcessorIdle(StreamKey key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto processor = FindProcessor(key))
        return processor->WhenIdle();
    std::promise<void> none;
    none.set_value();
    return none.get_future();
}

void MPEG4FrameStorage::RemoveProcessor(StreamKey key)
{
    // Declared before the lock, so it is destroyed after the unlock and a slow processor
    // destructor does not hold up other callers.
    std::shared_ptr<MPEG4TimedSequenceProcessor> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find_if(processors_.begin(), processors_.end(),
                                    [key](const ProcessorEntry& entry) { return entry.Key == key; });
    if (found != processors_.end()) {
        removed = std::move(found->Processor);
        processors_.erase(found);
    }
}

void MPEG4FrameStorage::RemoveIdleProcessors()
{
    const double threshold = utcClock_() - kIdleAfter;
    std::vector<ProcessorEntry> idle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moves the idle processors to the back and keeps the others in order. One for which
        // GetHandOutTimes answers false is kept, as is one whose last hand-out falls exactly on
        // the threshold.
        const auto firstIdle
            = std::stable_partition(processors_.begin(), processors_.end(), [threshold](const auto& e) {
                  double lastTime = 0.0, lastHandOut = 0.0;
                  return !(e.Processor->GetHandOutTimes(lastTime, lastHandOut) && lastHandOut < threshold);
              });
        std::move(firstIdle, processors_.end(), std::back_inserter(idle));
        processors_.erase(firstIdle, processors_.end());
    }
    // Released here, after the lock: the last owner's destructor may take its time.
}

void MPEG4FrameStorage::RemoveAllProcessors()
{
    // Outlives the lock for the same reason as in RemoveProcessor.
    std::vector<ProcessorEntry> removed;
    std::lock_guard<std::mutex> lock(mutex_);
    removed.swap(processors_);
}

// The result points into entries_, so do not keep it across a call that adds or removes entries.
MPEG4FrameStorage::DecodeEntry* MPEG4FrameStorage::FindEntry(StreamKey key)
{
    const auto found
        = std::find_if(entries_.begin(), entries_.end(), [key](const DecodeEntry& entry) { return entry.Key == key; });
    return found == entries_.end() ? nullptr : &*found;
}

// Parses the block into the key's Sequence and feeds the payload to a newly opened decoder. True
// means that the block was parsed; if no decoder opened, GetDecodedFrame answers false.
bool MPEG4FrameStorage::DecodeSync(StreamKey key, const std::uint8_t* block, std::uint32_t size)
{
    const double now = utcClock_();
    // 0.0 means no cleanup was timed yet, so the first period runs from now and not from date
    // zero.
    if (lastCleanup_ == 0.0)
        lastCleanup_ = now;
    if (now - lastCleanup_ > kCleanupPeriod) {
        RemoveIdleEntries();
        lastCleanup_ = now;
    }
    // Searched after the cleanup, which may just have removed this very entry.
    DecodeEntry* entry = FindEntry(key);
    if (entry) {
        if (!ParseSequenceSideData(block, size, entry->Sequence.get(), false))
            return false;
    } else {
        DecodeEntry fresh;
        fresh.Key = key;
        fresh.Decoder = std::make_shared<MPEG4Decoder>(binding_);
        fresh.Sequence = entryPool_.AcquireOrCreate(0);
        if (!fresh.Sequence)
            return false;
        if (!ParseSequenceSideData(block, size, fresh.Sequence.get(), false)) {
            // The fresh entry is not in entries_ yet, so no later removal would return its
            // Sequence to the pool.
            entryPool_.Release(std::move(fresh.Sequence));
            return false;
        }
        entries_.push_back(std::move(fresh));
        entry = &entries_.back();
    }
    // A new decoder instance for every archive block.
    if (entry->Decoder->Open(entry->Sequence->DecoderKind))
        entry->Decoder->SetBytes(entry->Sequence->Payload, static_cast<std::int32_t>(entry->Sequence->PayloadSize),
                                 kSyncFlag, kSyncFlag);
    return true;
}

// Hands out the next picture of the block given to DecodeSync. Failures up to the size check leave
// out untouched; after that it already has the new size, and Decoded stays 0 unless a picture and
// its stamp were both found.
bool MPEG4FrameStorage::GetDecodedFrame(StreamKey key, TQuvFrame& out)
{
    DecodeEntry* entry = FindEntry(key);
    if (!entry || !entry->Decoder->IsOpen())
        return false;
    std::int32_t width = 0, height = 0, type = 0;
    if (entry->Decoder->GetFrameInfo(width, height, type) != 0 || width <= 0 || height <= 0)
        return false;
    // Any type but 1 counts as two bytes a pixel: 640 x 480 takes 614400 bytes, against 307200 for
    // luma.
    const bool packed = type != kLumaPicture;
    const std::size_t size
        = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (packed ? kPackedBytes : 1);
    out.Camera = 0;
    out.Data.resize(size);
    out.Width = width;
    out.Height = height;
    out.Packed422 = packed;
    out.Decoded = 0;
    if (entry->Decoder->GetFrame(out.Data.data(), static_cast<std::int32_t>(size)) != 0)
        return false;
    processing::Sequence& sequence = *entry->Sequence;
    // The block may carry fewer stamps than pictures.
    if (sequence.FrameIndex >= static_cast<std::int32_t>(sequence.Times.size()))
        return false;
    out.Time = sequence.Times[static_cast<std::size_t>(sequence.FrameIndex)];
    out.Decoded = 1;
    // Moves on only after a success, so that the next picture takes the next stamp.
    ++sequence.FrameIndex;
    // A delivered picture renews LastUse, by which RemoveIdleEntries judges; feeding a block does
    // not.
    entry->LastUse = utcClock_();
    return true;
}

// Returns only the Sequence to the pool. The entry is unusable afterwards, so the callers erase it
// at once.
void MPEG4FrameStorage::ReleaseEntry(DecodeEntry& entry)
{
    entryPool_.Release(std::move(entry.Sequence));
}

// The idle limit is the period between cleanups, so an entry idle for slightly less than that at
// one cleanup stays until the next.
void MPEG4FrameStorage::RemoveIdleEntries()
{
    const double now = utcClock_();
    const auto firstIdle = std::stable_partition(entries_.begin(), entries_.end(), [now](const DecodeEntry& entry) {
        return !(now - entry.LastUse > kCleanupPeriod);
    });
    std::for_each(firstIdle, entries_.end(), [this](DecodeEntry& entry) { ReleaseEntry(entry); });
    entries_.erase(firstIdle, entries_.end());
}

void MPEG4FrameStorage::RemoveEntry(StreamKey key)
{
    const auto found
        = std::find_if(entries_.begin(), entries_.end(), [key](const DecodeEntry& entry) { return entry.Key == key; });
    if (found == entries_.end())
        return;
    ReleaseEntry(*found);
    entries_.erase(found);
}

// matches runs while entries_ is being reordered, so it must decide by the key alone and not call
// back into the entry methods.
void MPEG4FrameStorage::RemoveEntriesWhere(const std::function<bool(StreamKey)>& matches)
{
    const auto firstMatch = std::stable_partition(entries_.begin(), entries_.end(),
                                                  [&matches](const DecodeEntry& entry) { return !matches(entry.Key); });
    std::for_each(firstMatch, entries_.end(), [this](DecodeEntry& entry) { ReleaseEntry(entry); });
    entries_.erase(firstMatch, entries_.end());
}

void MPEG4FrameStorage::RemoveAllEntries()
{
    for (DecodeEntry& entry : entries_)
        ReleaseEntry(entry);
    entries_.clear();
}

} // namespace processing
