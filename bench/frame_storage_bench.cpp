/*
 * Checks two things about the MPEG-4 path: how evenly the frame storage hands out a 25 fps stream
 * in real time, and how decoding eight streams speeds up with more threads. The pacing run feeds
 * blocks shortly before they are due, polls every millisecond and prints its own verdict. The
 * decoding run pushes whole streams into processors that share one pool, and main compares its
 * times by benchmark name. Both use generated streams and are skipped when the generator returns
 * no blocks.
 */
#include "bench/ratio_reporter.h"
#include "video/mpeg4_frame_storage.h"
#include "video/mpeg4_sequence_processor.h"

#include "foundation/time_conversions.h"
#include "tests/support/test_stream_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using test_streams::Bytes;

constexpr int kFps = 25;
constexpr double kIntervalMs = 1000.0 / kFps;
constexpr int kPacingSeconds = 10;
// This makes 251 pictures: the first is due at 0 s and the last at exactly 10 s, with 250
// intervals of 40 ms between them.
constexpr int kPacingPictures = kPacingSeconds * kFps + 1;
constexpr double kBlockLeadSeconds = 0.5; // a block arrives this long before its first picture is due

std::vector<Bytes> Stream(int width, int height, int pictures, int picturesPerBlock)
{
    test_streams::StreamParams params;
    params.width = width;
    params.height = height;
    params.frames = pictures;
    params.fps = kFps;
    // One group of pictures lasts a second, the same length as the blocks of kFps pictures that
    // both benchmarks ask for.
    params.gop = kFps;
    params.textured = true;
    return test_streams::ToSingleTableBlocks(test_streams::GenerateStream(params), picturesPerBlock);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One 25 fps stream through the frame storage, polled every millisecond for
// ten seconds the way the live-delivery thread polls it.
void BM_PacingOf25FpsStream(benchmark::State& state)
{
    const auto blocks = Stream(320, 240, kPacingPictures, kFps);
    if (blocks.empty()) {
        state.SkipWithError("no MPEG-4 encoder");
        return;
    }
    std::vector<double> intervals;
    int handedOut = 0;
    for (auto _ : state) {
        // hardware_concurrency may return 0 when the number is unknown; the maximum keeps the
        // argument at 1 or more.
        processing::MPEG4FrameStorage storage(std::max(1u, std::thread::hardware_concurrency()));
        constexpr processing::StreamKey kKey = 1;
        const Clock::time_point start = Clock::now();
        std::size_t nextBlock = 0;
        Clock::time_point last;
        TQuvFrame frame;
        // Ticks are fixed points counted from the start, so one late wake-up does not shift the
        // later ones. The run lasts 11 s, a second beyond the time the last picture is due.
        for (Clock::time_point tick = start; tick < start + std::chrono::seconds(kPacingSeconds + 1);
             tick += std::chrono::milliseconds(1)) {
            std::this_thread::sleep_until(tick);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // Block n holds the pictures from second n on and is pushed half a second early: block
            // 3 goes in at 2.5 s, block 0 at once. The inner loop lets a late tick catch up on
            // several blocks.
            while (nextBlock < blocks.size() && elapsed + kBlockLeadSeconds >= static_cast<double>(nextBlock)) {
                storage.PushData(kKey, blocks[nextBlock].data(), static_cast<std::uint32_t>(blocks[nextBlock].size()),
                                 nextBlock == 0);
                ++nextBlock;
            }
            // Both keys are the same, as there is only one stream here. A tick takes one picture
            // at most.
            if (storage.GetFrameOfEither(kKey, kKey, frame)) {
                const Clock::time_point now = Clock::now();
                // The first picture has no predecessor and the second is left out, so 251 pictures
                // give 249 intervals.
                if (handedOut > 1) // the second picture leaves early by design: 36 ms window
                    intervals.push_back(Ms(now - last));
                last = now;
                ++handedOut;
            }
        }
    }
    double sum = 0;
    std::vector<double> deviations;
    for (double interval : intervals) {
        sum += interval;
        deviations.push_back(std::fabs(interval - kIntervalMs));
    }
    std::sort(deviations.begin(), deviations.end());
    const double mean = intervals.empty() ? 0 : sum / static_cast<double>(intervals.size());
    // For 249 sorted deviations the index is 249 * 99 / 100 = 246. It stays below the size for any
    // non-empty list.
    const double p99 = deviations.empty() ? 0 : deviations[deviations.size() * 99 / 100];
    // Counts the pictures not handed out before the run ended, whatever the cause.
    const int drops = kPacingPictures - handedOut;
    state.counters["mean_interval_ms"] = mean;
    state.counters["p99_deviation_ms"] = p99;
    state.counters["drops"] = drops;
    std::printf("pacing: mean interval %.3f ms (target 40.0 +/- 0.2), p99 deviation %.3f ms (target < 3), "
                "%d drops of %d (target 0): %s\n",
                mean, p99, drops, kPacingPictures,
                std::fabs(mean - kIntervalMs) <= 0.2 && p99 < 3.0 && drops == 0 ? "met" : "MISSED");
}
// The single iteration matters: handedOut adds up over iterations while the expected count is for
// one run, so two full runs would give 251 - 502 = -251 drops.
BENCHMARK(BM_PacingOf25FpsStream)->Iterations(1)->Unit(benchmark::kMillisecond);

// Eight streams decoded on a pool of state.range(0) threads, each processor
// given slots for its whole stream so decoding never waits for a consumer.
// Each round restarts the streams with a reset, so slots and buffers are
// reused as in steady viewing; items are whole streams.
void BM_DecodeStreams(benchmark::State& state)
{
    constexpr int kStreams = 8;
    constexpr int kPictures = 50;
    constexpr processing::ProcessorParams kWholeStream {0, 0, kPictures, kPictures};
    // Static, so the stream is generated once and shared by the runs with different thread counts.
    static const auto blocks = Stream(640, 480, kPictures, kFps);
    if (blocks.empty()) {
        state.SkipWithError("no MPEG-4 encoder");
        return;
    }
    const auto binding = processing::LoadDecoderApi();
    // Declared before the processors, which hold a pointer to it, so that they are released before
    // the pool is destroyed.
    utils::ThreadPool pool(static_cast<unsigned>(state.range(0)));
    std::vector<std::shared_ptr<processing::MPEG4SequenceProcessor>> processors;
    for (int s = 0; s < kStreams; ++s)
        processors.push_back(std::make_shared<processing::MPEG4SequenceProcessor>(
            kWholeStream, s, &pool, std::make_shared<processing::MPEG4Decoder>(binding),
            &time_conversions::NowOleDate));
    // Pushes every stream before waiting for any. Waiting after each one would decode the streams
    // one after another, and extra threads could not show their gain.
    const auto decodeAll = [&] {
        for (auto& processor : processors) {
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                double time = 0;
                bool single = false;
                processor->PushData(blocks[b].data(), static_cast<std::uint32_t>(blocks[b].size()), b == 0, 1, time,
                                    single);
            }
        }
        for (auto& processor : processors)
            processor->WhenIdle().wait();
    };
    decodeAll(); // buffers reach their steady size
    for (auto _ : state)
        decodeAll();
    state.SetItemsProcessed(state.iterations() * kStreams);
}
// Decoding happens on the pool's threads, so real time is measured rather than the CPU time of the
// waiting thread. UseRealTime also adds the "/real_time" ending that main looks for. The lower
// bound of 2 on the last argument is repeated in main.
BENCHMARK(BM_DecodeStreams)
    ->Arg(1)
    ->Arg(2)
    ->Arg(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must be the same expression as the last argument registered above; with 8 threads the name
    // becomes BM_DecodeStreams/8/real_time.
    const std::string cores = std::to_string(std::max(2u, std::thread::hardware_concurrency()));
    // The label shows the ideal ratio cut to five characters: for 8 threads, 1.0 / 8 prints as
    // 0.125000 and is shown as 0.125.
    return bench::RunWithRatios(
        argc, argv,
        {
            {"8 streams: time on 2 threads / on 1 (0.5 is linear)", "BM_DecodeStreams/2/real_time",
             "BM_DecodeStreams/1/real_time", 0, true},
            {"8 streams: time on " + cores + " threads / on 1 (" + std::to_string(1.0 / std::stoi(cores)).substr(0, 5)
                 + " is linear)",
             "BM_DecodeStreams/" + cores + "/real_time", "BM_DecodeStreams/1/real_time", 0, true},
        });
}
