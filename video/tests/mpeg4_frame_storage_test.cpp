/*
 * Tests MPEG4FrameStorage, which keeps one processor per stream key for pushed blocks and,
 * separately, one entry per key for blocks decoded synchronously. Pushed blocks are decoded on a
 * thread pool shared by all storages, so tests wait for a key to become idle before they look at
 * results. Fake clocks drive the idle limits, and a fake decoder turns payload bytes into pictures
 * with a known luma. Several tests concern lifetime: when the pool and the decoder library may go.
 */
#include "video/mpeg4_frame_storage.h"

#include "video/tests/fake_clock.h"
#include "video/tests/fake_decoder_library.h"

#include "tests/support/stream_block_writer.h"
#include "tests/support/test_stream_generator.h"

#include <gtest/gtest.h>

namespace processing {
namespace {

// Times are in days, so a second is 1 / 86400.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kBase = 45500.0;

// Builds a block for the fake decoder: a four-byte start code, then one byte per picture holding
// its luma, counting up from firstLuma. The picture count is separate from the number of stamps so
// that a test can make them disagree.
test_streams::Bytes Block(const std::vector<double>& times, std::size_t pictures, std::uint8_t firstLuma = 1)
{
    test_streams::Bytes payload = {0, 0, 0, 1};
    for (std::size_t i = 0; i < pictures; ++i)
        payload.push_back(static_cast<std::uint8_t>(firstLuma + i));
    return test_streams::MakeSingleTableBlock(times, payload);
}

test_streams::Bytes Block(double time, std::uint8_t luma = 1)
{
    return Block({time}, 1, luma);
}

class FrameStorageTest : public testing::Test
{
protected:
    // With 1 the fake delivers pictures that are not packed 4:2:2, which the check of Packed422
    // further down relies on.
    void SetUp() override { fake_decoder::Reset(1); }

    // A null binding stands for the fake library. The storage calls back into the fixture's
    // clocks, so it must not outlive the fixture.
    std::unique_ptr<MPEG4FrameStorage> MakeStorage(std::shared_ptr<const DecoderBinding> binding = nullptr)
    {
        FrameStorageSetup setup;
        setup.Binding = binding ? binding : DecoderBinding::FromTable(fake_decoder::Table());
        setup.UtcClock = utcClock_.Function();
        setup.LocalClock = localClock_.Function();
        return std::make_unique<MPEG4FrameStorage>(2, setup);
    }

    // Waits until the key's processor is idle, also after a refused push, so that the pictures are
    // decoded before the test asks for them.
    static bool Push(MPEG4FrameStorage& storage, StreamKey key, const test_streams::Bytes& block)
    {
        const bool pushed = storage.PushData(key, block.data(), static_cast<std::uint32_t>(block.size()), false);
        storage.WhenProcessorIdle(key).wait();
        return pushed;
    }

    // The clocks stand 0.125 day, or 3 hours, apart, so reading the wrong one gives a clearly
    // wrong time.
    FakeClock utcClock_ {46000.25};
    FakeClock localClock_ {46000.375};
};

TEST_F(FrameStorageTest, OneProcessorPerKeyWithTheKeysParameters)
{
    auto storage = MakeStorage();
    struct Case
    {
        const char* name;
        StreamKey key;
        ProcessorParams params;
    };
    // The key's top byte selects the parameters: 0 gives the light set, while 1 and 0x80 give the
    // busy set. The last key would be negative as a signed 32-bit value and must still count as
    // busy.
    const Case cases[] = {
        {"top byte 0", 0x00FF1234, kLightStreamParams},
        {"top byte 1", 0x01000005, kBusyStreamParams},
        {"top bit", static_cast<StreamKey>(0x80000000u), kBusyStreamParams},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Push(*storage, c.key, Block(kBase)));
        // The second push has to reuse the processor: six pushes in this loop leave three
        // processors.
        ASSERT_TRUE(Push(*storage, c.key, Block(kBase + kSecond)));
        ProcessorParams params;
        ASSERT_TRUE(storage->ProcessorParamsOf(c.key, params));
        EXPECT_EQ(params, c.params);
    }
    EXPECT_EQ(storage->ProcessorCount(), 3u);
    storage->RemoveProcessor(0x01000005);
    EXPECT_FALSE(storage->HasProcessor(0x01000005));
    storage->RemoveAllProcessors();
    EXPECT_EQ(storage->ProcessorCount(), 0u);
}

TEST_F(FrameStorageTest, FetchAsksTheFirstKeyThenTheSecond)
{
    auto storage = MakeStorage();
    ASSERT_TRUE(Push(*storage, 20, Block(kBase, 42)));
    TQuvFrame out;
    // Neither key has a processor here. In the next call 10 still has none, so the picture must
    // come from 20.
    EXPECT_FALSE(storage->GetFrameOfEither(10, 11, out));
    ASSERT_TRUE(storage->GetFrameOfEither(10, 20, out));
    EXPECT_EQ(out.Data[0], 42);
    EXPECT_FALSE(storage->GetFrame(10, true, out));
}

TEST_F(FrameStorageTest, WithoutLibraryNothingIsCreatedOrDecoded)
{
    auto storage = MakeStorage(DecoderBinding::Load("QUVAVCDec2DoesNotExist"));
    const auto block = Block(kBase);
    EXPECT_FALSE(storage->PushData(1, block.data(), static_cast<std::uint32_t>(block.size()), false));
    EXPECT_EQ(storage->ProcessorCount(), 0u);
    // The result speaks for the block, not for a picture: a well-formed block is accepted without
    // a library, yet no picture can be fetched afterwards. Compare the malformed block in
    // SynchronousPicturesCarryTheirStamps, which returns false.
    EXPECT_TRUE(storage->DecodeSync(1, block.data(), static_cast<std::uint32_t>(block.size())));
    TQuvFrame out;
    EXPECT_FALSE(storage->GetDecodedFrame(1, out));
}

TEST_F(FrameStorageTest, IdleProcessorsGoAfterFiveSeconds)
{
    struct Case
    {
        const char* name;
        bool handOut;
        double idleMs;
        bool removed;
    };
    // Idle time counts from the last hand-out against a limit of 5 s. A processor that has never
    // handed out a picture has no such time and stays, even after 60 s.
    const Case cases[] = {
        {"handed out 6 s ago", true, 6000, true},
        {"handed out 4 s ago", true, 4000, false},
        {"never handed out", false, 60000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = MakeStorage();
        ASSERT_TRUE(Push(*storage, 5, Block(kBase)));
        TQuvFrame out;
        if (c.handOut) {
            ASSERT_TRUE(storage->GetFrame(5, true, out));
        }
        // Only the UTC clock moves, so the idle check has to read that one.
        utcClock_.AdvanceMs(c.idleMs);
        storage->RemoveIdleProcessors();
        EXPECT_EQ(storage->HasProcessor(5), !c.removed);
    }
}

TEST_F(FrameStorageTest, StoragesShareOnePoolThatGoesWithTheLast)
{
    // The pool is static and counted across storages, so this holds only if earlier tests have
    // destroyed all of theirs.
    ASSERT_FALSE(MPEG4FrameStorage::HasSharedPool());
    auto first = MakeStorage();
    utils::ThreadPool* pool = MPEG4FrameStorage::GetSharedPool();
    ASSERT_NE(pool, nullptr);
    auto second = MakeStorage();
    EXPECT_EQ(MPEG4FrameStorage::GetSharedPool(), pool);
    // The storage that brought the pool into being goes first; the pool must survive because the
    // second still uses it.
    first.reset();
    EXPECT_EQ(MPEG4FrameStorage::GetSharedPool(), pool);
    second.reset();
    EXPECT_FALSE(MPEG4FrameStorage::HasSharedPool());
}

// Destroying a storage must not pull the library from under decoders whose
// tasks still wait on the shared pool.
TEST_F(FrameStorageTest, LibraryStaysWhileDecodersOfADestroyedStorageWait)
{
    auto binding = LoadDecoderApi();
    std::weak_ptr<const DecoderBinding> watch = binding;
    auto keeper = MakeStorage(); // keeps the shared pool alive
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    // Occupies every pool thread, so the decoding task pushed below cannot start before the gate
    // opens.
    for (std::size_t i = 0; i < MPEG4FrameStorage::GetSharedPool()->ThreadCount(); ++i)
        MPEG4FrameStorage::GetSharedPool()->Post([gate] { gate.wait(); });

    // Moving the binding leaves this test with only the weak pointer, so whatever keeps the
    // library loaded from here on is held by the storage or its decoders.
    auto storage = MakeStorage(std::move(binding));
    const auto block = Block(kBase);
    ASSERT_TRUE(storage->PushData(1, block.data(), static_cast<std::uint32_t>(block.size()), false));
    // Has to be fetched while the storage still exists; the future stays usable after it is gone.
    auto idle = storage->WhenProcessorIdle(1);
    storage.reset();
    EXPECT_FALSE(watch.expired());
    // Lets the blocked threads go on; without it the wait below would never end.
    open.set_value();
    idle.wait();
}

TEST_F(FrameStorageTest, SynchronousPicturesCarryTheirStamps)
{
    auto storage = MakeStorage();
    const std::vector<double> times = {kBase, kBase + kSecond, kBase + 2 * kSecond};
    struct Case
    {
        const char* name;
        std::size_t pictures;
    };
    // In the second case four pictures meet three stamps. The first three, lumas 10, 11 and 12,
    // are paired in order, and the fourth has no stamp and must not come out.
    const Case cases[] = {{"as many pictures as stamps", 3}, {"more pictures than stamps", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = Block(times, c.pictures, 10);
        ASSERT_TRUE(storage->DecodeSync(9, block.data(), static_cast<std::uint32_t>(block.size())));
        TQuvFrame out;
        for (std::size_t i = 0; i < times.size(); ++i) {
            ASSERT_TRUE(storage->GetDecodedFrame(9, out));
            EXPECT_EQ(out.Time, times[i]);
            EXPECT_EQ(out.Data[0], 10 + i);
            EXPECT_EQ(out.Decoded, 1);
            EXPECT_FALSE(out.Packed422);
        }
        EXPECT_FALSE(storage->GetDecodedFrame(9, out));
    }
    // Both cases used key 9 and share its entry. The broken block for key 8 must not leave an
    // entry behind.
    EXPECT_EQ(storage->EntryCount(), 1u);
    const test_streams::Bytes broken = {1, 2, 3};
    EXPECT_FALSE(storage->DecodeSync(8, broken.data(), static_cast<std::uint32_t>(broken.size())));
    EXPECT_EQ(storage->EntryCount(), 1u);
}

TEST_F(FrameStorageTest, SynchronousEntriesIdleForTwoMinutesGo)
{
    auto storage = MakeStorage();
    const auto block = Block(kBase);
    TQuvFrame out;
    ASSERT_TRUE(storage->DecodeSync(1, block.data(), static_cast<std::uint32_t>(block.size())));
    ASSERT_TRUE(storage->GetDecodedFrame(1, out));
    utcClock_.AdvanceMs(60000);
    ASSERT_TRUE(storage->DecodeSync(2, block.data(), static_cast<std::uint32_t>(block.size())));
    ASSERT_TRUE(storage->GetDecodedFrame(2, out));
    EXPECT_EQ(storage->EntryCount(), 2u);
    utcClock_.AdvanceMs(65000); // entry 1 idle 125 s, entry 2 65 s; 125 s since the last test
    // Old entries are cleared within DecodeSync, with no separate call. Key 1 goes at 125 s, over
    // the 120 s limit, as key 3 arrives, so the count remains 2.
    ASSERT_TRUE(storage->DecodeSync(3, block.data(), static_cast<std::uint32_t>(block.size())));
    EXPECT_EQ(storage->EntryCount(), 2u); // 2 and 3
    storage->RemoveEntry(2);
    storage->RemoveAllEntries();
    EXPECT_EQ(storage->EntryCount(), 0u);
}

TEST_F(FrameStorageTest, EntriesOfMatchingKeysGoAndTheOthersKeepTheirPictures)
{
    auto storage = MakeStorage();
    const auto block = Block(kBase);
    for (const StreamKey key : {1, 2, 3, 4})
        ASSERT_TRUE(storage->DecodeSync(key, block.data(), static_cast<std::uint32_t>(block.size())));
    // The keys are tested one by one: 2 and 4 match and go, while 1 and 3 keep pictures decoded
    // before the removal.
    storage->RemoveEntriesWhere([](StreamKey key) { return key % 2 == 0; });
    EXPECT_EQ(storage->EntryCount(), 2u);
    TQuvFrame out;
    EXPECT_TRUE(storage->GetDecodedFrame(1, out));
    EXPECT_FALSE(storage->GetDecodedFrame(2, out));
    EXPECT_TRUE(storage->GetDecodedFrame(3, out));
    EXPECT_FALSE(storage->GetDecodedFrame(4, out));
}

// Same fixture under a suite name of its own, which a gtest filter can select or leave out.
class FrameStorageLibraryTest : public FrameStorageTest
{
};

TEST_F(FrameStorageLibraryTest, DestroyedWhileDecoding)
{
    if (!test_streams::EncoderAvailable(test_streams::Codec::Mpeg4))
        GTEST_SKIP() << "no MPEG-4 encoder";
    test_streams::StreamParams params;
    params.frames = 40;
    // 40 pictures in blocks of four make ten blocks, so each round queues 30 pushes over three
    // keys.
    const auto blocks = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 4);
    for (int round = 0; round < 3; ++round) {
        auto storage = MakeStorage(LoadDecoderApi());
        // Calls PushData directly because Push would wait for idle, and the storage is meant to be
        // destroyed at the end of the round with work still queued.
        for (StreamKey key : {1, 2, 3})
            for (const auto& block : blocks)
                storage->PushData(key, block.data(), static_cast<std::uint32_t>(block.size()), false);
        TQuvFrame out;
        storage->GetFrameOfEither(1, 2, out);
    }
    EXPECT_FALSE(MPEG4FrameStorage::HasSharedPool());
}

} // namespace
} // namespace processing
