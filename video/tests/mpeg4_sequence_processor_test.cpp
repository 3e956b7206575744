/*
 * Tests how a sequence processor orders blocks by time, decodes them on a pool and hands out
 * converted pictures. Blocks go in through PushData, which only queues work, so WhenIdle must be
 * waited for before the output is judged. The fake decoder gives each picture a luma that
 * identifies it; one test decodes an encoded stream instead and recognises pictures by their
 * pattern. Others cover refused blocks and a processor released while its tasks are pending.
 */
#include "video/tests/processor_test_fixture.h"

#include "tests/support/test_stream_generator.h"

#include <cmath>

namespace processing {
namespace {

using SequenceProcessorTest = ProcessorTest;

TEST_F(SequenceProcessorTest, NameAndSlotsFromKeyAndParameters)
{
    auto processor = MakeProcessor(kBusyStreamParams);
    EXPECT_STREQ(processor->Name(), "MP4SProc_0007");
    EXPECT_EQ(processor->SlotCount(), 10u);
    EXPECT_EQ(MakeProcessor()->SlotCount(), 6u);
}

TEST_F(SequenceProcessorTest, PushReportsTheRepresentativeStamp)
{
    auto processor = MakeProcessor();
    // Of these four stamps the third, 80 ms, represents the block, neither the first nor the mean
    // of 60 ms. The flag starts as true so that the false result proves it was written.
    const auto block = Block({0, 40, 80, 120});
    double time = 0;
    bool single = true;
    ASSERT_TRUE(processor->PushData(block.data(), static_cast<std::uint32_t>(block.size()), false, 1, time, single));
    EXPECT_EQ(time, kBase + 80 * kMs);
    EXPECT_FALSE(single);
    EXPECT_FALSE(processor->PushData(nullptr, 10, false, 1, time, single));
    // Twenty bytes cut the block short, which must be refused just like null data.
    EXPECT_FALSE(processor->PushData(block.data(), 20, false, 1, time, single));
    processor->WhenIdle().wait();
}

TEST_F(SequenceProcessorTest, BlocksComeOutInTimeOrderWhateverThePushOrder)
{
    auto processor = MakeProcessor(kBusyStreamParams);
    // The second block at 10 ms repeats one already pushed and must not add a picture, so four
    // pushes give three lumas. Their results go unchecked for that reason.
    for (const auto& block : {Block({30}, 3), Block({10}, 1), Block({20}, 2), Block({10}, 1)}) {
        double time = 0;
        bool single = false;
        processor->PushData(block.data(), static_cast<std::uint32_t>(block.size()), false, 1, time, single);
    }
    // Without this wait the loop could meet an empty queue and stop before everything was decoded.
    processor->WhenIdle().wait();
    std::vector<std::uint8_t> lumas;
    TQuvFrame out;
    while (processor->TakeFrame(true, out))
        lumas.push_back(out.Data[0]);
    EXPECT_EQ(lumas, (std::vector<std::uint8_t> {1, 2, 3}));
}

TEST_F(SequenceProcessorTest, PacketsConvertToBgrWithTheirStamps)
{
    fake_decoder::Reset(2); // packed 4:2:2 pictures
    auto processor = MakeProcessor();
    ASSERT_TRUE(Push(*processor, Block({0, 40}, 128)));
    TQuvFrame out;
    ASSERT_TRUE(processor->TakeFrame(true, out));
    EXPECT_EQ(out.Width, 4);
    // The flag tells what the decoder delivered. Data is already converted to BGR: 4 x 2 pixels
    // with three bytes each, all 128 because neutral chroma leaves B, G and R equal to luma.
    EXPECT_TRUE(out.Packed422);
    EXPECT_EQ(out.Decoded, 1);
    EXPECT_EQ(out.Data, std::vector<std::uint8_t>(4 * 2 * 3, 128));
    EXPECT_EQ(MsOf(out), 0.0);
    double last = 0, handOut = 0;
    EXPECT_TRUE(processor->GetHandOutTimes(last, handOut));
    // Hand-out times come from the UTC clock; the storage's idle check depends on them.
    EXPECT_EQ(handOut, utcClock_.Now());
}

// A block the decoder keeps refusing, or one met without a decoder, must not
// stay current for ever: the stream goes on with the next block.
TEST_F(SequenceProcessorTest, RefusedOrUndecodableBlocksDoNotWedgeTheStream)
{
    struct Case
    {
        const char* name;
        int refuseSetBytes;
        int refuseGetDecoder;
    };
    const Case cases[] = {{"decoder refuses the block", 1000, 0}, {"no decoder opens", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake's state is global, so refusals left by the previous case are cleared before a
        // new processor is made.
        fake_decoder::Reset(1);
        auto processor = MakeProcessor();
        {
            std::lock_guard<std::mutex> lock(fake_decoder::GetState().mutex);
            fake_decoder::GetState().refuseSetBytes = c.refuseSetBytes;
            fake_decoder::GetState().refuseGetDecoder = c.refuseGetDecoder;
        }
        ASSERT_TRUE(Push(*processor, Block({0}, 10)));
        TQuvFrame out;
        // After kMaxRefusals fetches without a picture the processor must have given up the block.
        for (int step = 0; step < MPEG4SequenceProcessor::kMaxRefusals; ++step)
            EXPECT_FALSE(Fetch(*processor, out));
        {
            std::lock_guard<std::mutex> lock(fake_decoder::GetState().mutex);
            // Only SetBytes refusals need clearing. The single refused GetDecoder has been used up
            // by now, as the next block decodes without a reset.
            fake_decoder::GetState().refuseSetBytes = 0;
        }
        ASSERT_TRUE(Push(*processor, Block({40}, 20)));
        ASSERT_TRUE(Fetch(*processor, out));
        // Luma 20 shows that the new block came out and that the block with luma 10 was dropped,
        // not tried again.
        EXPECT_EQ(out.Data[0], 20);
    }
}

TEST_F(SequenceProcessorTest, DestroyedWhileDecoding)
{
    std::weak_ptr<MPEG4TimedSequenceProcessor> watch;
    std::future<void> lastTask;
    {
        auto processor = MakeProcessor();
        watch = processor;
        for (int i = 0; i < 20; ++i) {
            double time = 0;
            bool single = false;
            // The blocks lie 5 s apart and are pushed without waiting, so tasks can still be
            // pending when the scope ends.
            const auto block = Block({i * 5000.0, i * 5000.0 + 40});
            processor->PushData(block.data(), static_cast<std::uint32_t>(block.size()), false, 1, time, single);
        }
        TQuvFrame out;
        processor->GetFrame(true, out);
        // Taken while the processor is still held here, as the test has only a weak pointer after
        // the scope.
        lastTask = processor->WhenIdle();
    } // the posted tasks keep it alive until they have run
    lastTask.wait();
    pool_.Stop(); // the last task's hold on the processor is gone once its thread is joined
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(fake_decoder::LiveCount(), 0u);
}

// Blocks pushed out of order while decoding is held up come out in time order,
// each picture with the content of its own time stamp.
TEST_F(SequenceProcessorTest, OutOfOrderBlocksOfARealStream)
{
    if (!test_streams::EncoderAvailable(test_streams::Codec::Mpeg4))
        GTEST_SKIP() << "no MPEG-4 encoder";
    test_streams::StreamParams params;
    params.frames = 15;
    params.gop = 5; // every block starts with a key picture
    const auto blocks = test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), 5);
    ASSERT_EQ(blocks.size(), 3u);
    // Built by hand because the fixture's decoder is the fake one. The plain sequence processor is
    // used, and the loop below fetches without moving any clock.
    auto processor = std::make_shared<MPEG4SequenceProcessor>(
        kBusyStreamParams, 1, &pool_, std::make_shared<MPEG4Decoder>(LoadDecoderApi()), utcClock_.Function());

    std::promise<void> open;
    // Blocks one pool thread until all three blocks are queued. Decoding is held up only as long
    // as the pool has no other thread free.
    pool_.Post([gate = open.get_future().share()] { gate.wait(); });
    for (std::size_t index : {2, 0, 1}) {
        double time = 0;
        bool single = false;
        ASSERT_TRUE(processor->PushData(blocks[index].data(), static_cast<std::uint32_t>(blocks[index].size()), false,
                                        1, time, single));
    }
    open.set_value();

    std::vector<TQuvFrame> pictures;
    bool missedLast = false;
    // One miss is not the end, since the next block may still have to be decoded. The loop waits
    // for idle and asks again, and stops after two misses in a row.
    while (true) {
        processor->WhenIdle().wait();
        TQuvFrame out;
        const bool got = processor->GetFrame(true, out);
        if (got)
            pictures.push_back(out);
        else if (missedLast)
            break;
        missedLast = !got;
    }
    ASSERT_GE(pictures.size(), 10u);
    const int w = params.width, h = params.height;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const TQuvFrame& picture = pictures[i];
        if (i > 0) {
            EXPECT_GT(picture.Time, pictures[i - 1].Time);
        }
        // Turns the stamp from days back into a picture number; rounding absorbs the error of the
        // double. At 25 pictures a second, 0.2 s after the start gives 5.
        const int index = static_cast<int>(std::lround((picture.Time - params.startTime) * 86400.0 * params.fps));
        ASSERT_EQ(picture.Data.size(), static_cast<std::size_t>(w * h * 3));
        const std::uint8_t* grey = &picture.Data[(static_cast<std::size_t>(h * 3 / 4) * w + w / 2) * 3];
        // Stretches luma from 16..235 to 0..255, so 126 becomes 110 * 255 / 219 = 128. The grey
        // patch is sampled in the lower half, and its level tells which picture this is.
        const int expected = (test_streams::PatternLumaLevel(index) - 16) * 255 / 219;
        EXPECT_NEAR(grey[1], expected, 4);
        // The upper half holds blue on the left and red on the right, so swapped channels fail at
        // once. The limits leave room for coding loss.
        const std::uint8_t* blue = &picture.Data[(static_cast<std::size_t>(h / 4) * w + w / 4) * 3];
        const std::uint8_t* red = &picture.Data[(static_cast<std::size_t>(h / 4) * w + w * 3 / 4) * 3];
        EXPECT_GT(blue[0], 220);
        EXPECT_LT(blue[2], 40);
        EXPECT_GT(red[2], 220);
        EXPECT_LT(red[0], 40);
    }
}

} // namespace
} // namespace processing
