#pragma once

#include "video/mpeg4_timed_sequence_processor.h"
#include "video/tests/fake_clock.h"
#include "video/tests/fake_decoder_library.h"

#include "tests/support/stream_block_writer.h"

#include <gtest/gtest.h>

// A timed processor on the fake decoder, a one-thread pool and hand-moved
// clocks. Each payload byte of a block is one picture with that luma.
class ProcessorTest : public testing::Test
{
protected:
    static constexpr double kMs = FakeClock::kMsInDays;
    static constexpr double kBase = 45500.0;

    void SetUp() override { fake_decoder::Reset(1); }

    std::shared_ptr<processing::MPEG4TimedSequenceProcessor> MakeProcessor(processing::ProcessorParams params
                                                                           = processing::kLightStreamParams)
    {
        auto decoder
            = std::make_shared<processing::MPEG4Decoder>(processing::DecoderBinding::FromTable(fake_decoder::Table()));
        return std::make_shared<processing::MPEG4TimedSequenceProcessor>(params, 7, &pool_, decoder,
                                                                         utcClock_.Function(), localClock_.Function());
    }

    // A block of pictures at the given times (ms after kBase), lumas 1, 2, 3, ...
    static test_streams::Bytes Block(const std::vector<double>& msTimes, std::uint8_t firstLuma = 1)
    {
        std::vector<double> times;
        test_streams::Bytes payload = {0, 0, 1};
        for (std::size_t i = 0; i < msTimes.size(); ++i) {
            times.push_back(kBase + msTimes[i] * kMs);
            payload.push_back(static_cast<std::uint8_t>(firstLuma + i));
        }
        return test_streams::MakeSingleTableBlock(times, payload);
    }

    static bool Push(processing::MPEG4TimedSequenceProcessor& processor, const test_streams::Bytes& block,
                     bool reset = false)
    {
        const bool pushed = processor.PushDataTimed(block.data(), static_cast<std::uint32_t>(block.size()), reset, 1);
        processor.WhenIdle().wait();
        return pushed;
    }

    // One paced fetch after the decoding it asked for has run.
    static bool Fetch(processing::MPEG4TimedSequenceProcessor& processor, TQuvFrame& out)
    {
        const bool got = processor.GetFrame(true, out);
        processor.WhenIdle().wait();
        return got;
    }

    static double MsOf(const TQuvFrame& frame) { return (frame.Time - kBase) / kMs; }

    utils::ThreadPool pool_ {1};
    FakeClock utcClock_ {46000.25};
    FakeClock localClock_ {46000.375};
};
