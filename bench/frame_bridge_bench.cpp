/*
 * Measures what it costs to hand a 1080p picture through FrameBridge and take it out again, set
 * against a plain memcpy of the same number of bytes. Each benchmark delivers and takes on one
 * thread, with its own Screen holding the receiver, the bridge and the picture last taken. One
 * variant also runs the event loop between the two steps, so the wake is part of its time. main
 * creates the Qt application first and then pairs the runs by name.
 */
#include "bench/ratio_reporter.h"
#include "foundation/frame_bridge.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// This is 6,220,800 bytes; the cast comes first so that the whole product is computed as
// std::size_t.
constexpr std::size_t kBgr24Size = static_cast<std::size_t>(kWidth) * kHeight * 3;
constexpr std::uint8_t kFill = 7;

// The receiver and its bridge of one benchmark; the wake only counts.
struct Screen
{
    QObject Receiver;
    int Wakes = 0;
    // The bridge keeps the address of Receiver and a callback that uses this object, so it is
    // declared after both and its reference is released before they are destroyed.
    std::shared_ptr<FrameBridge> Bridge = std::make_shared<FrameBridge>(&Receiver, [this] { ++Wakes; });
    FrameBridge::Picture Shown;
};

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * std::int64_t {kBgr24Size});
}

void BM_MemcpyBgr24_1080p(benchmark::State& state)
{
    const Bytes source(kBgr24Size, kFill);
    Bytes target(kBgr24Size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_MemcpyBgr24_1080p);

// The event loop does not run inside the timed loop, so delivering the wake is not measured here.
void BM_DeliverBgr24AndTake_1080p(benchmark::State& state)
{
    const Bytes frame(kBgr24Size, kFill);
    Screen screen;
    double time = 0.0;
    for (auto _ : state) {
        screen.Bridge->DeliverBgr24(frame.data(), static_cast<std::int64_t>(frame.size()), kWidth, kHeight, ++time);
        screen.Bridge->Take(screen.Shown);
        benchmark::DoNotOptimize(screen.Shown.Image.constBits());
    }
    SetBytes(state);
}
BENCHMARK(BM_DeliverBgr24AndTake_1080p);

// The same with the wake delivered through the event loop each time.
void BM_DeliverBgr24WakeAndTake_1080p(benchmark::State& state)
{
    const Bytes frame(kBgr24Size, kFill);
    Screen screen;
    double time = 0.0;
    for (auto _ : state) {
        screen.Bridge->DeliverBgr24(frame.data(), static_cast<std::int64_t>(frame.size()), kWidth, kHeight, ++time);
        // Must come between the delivery and the Take, so that each picture's wake arrives within
        // its own iteration.
        QCoreApplication::processEvents();
        screen.Bridge->Take(screen.Shown);
        benchmark::DoNotOptimize(screen.Shown.Image.constBits());
    }
    // Expects one wake per picture: after 1000 iterations the count must be 1000, and wakes merged
    // into one would fail as well. The check stands after the loop, when the iteration count is
    // final.
    if (screen.Wakes != static_cast<int>(state.iterations()))
        state.SkipWithError("a wake was lost");
    SetBytes(state);
}
BENCHMARK(BM_DeliverBgr24WakeAndTake_1080p);

// A decoded JPEG picture (32-bit pixels) handed over.
void BM_DeliverImageAndTake_1080p(benchmark::State& state)
{
    QImage decoded(kWidth, kHeight, QImage::Format_RGB32);
    decoded.fill(Qt::darkCyan);
    Screen screen;
    double time = 0.0;
    for (auto _ : state) {
        screen.Bridge->Deliver(decoded, ++time);
        screen.Bridge->Take(screen.Shown);
        benchmark::DoNotOptimize(screen.Shown.Image.constBits());
    }
    // At four bytes a pixel this is 8,294,400 bytes, the same amount that BM_MemcpyRgb32_1080p
    // copies.
    state.SetBytesProcessed(state.iterations() * decoded.sizeInBytes());
}
BENCHMARK(BM_DeliverImageAndTake_1080p);

void BM_MemcpyRgb32_1080p(benchmark::State& state)
{
    const Bytes source(static_cast<std::size_t>(kWidth) * kHeight * 4, kFill);
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MemcpyRgb32_1080p);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since one of them processes Qt events.
    QCoreApplication app(argc, argv);
    return bench::RunWithRatios(
        argc, argv,
        {
            {"DeliverBgr24 + Take / memcpy, 1080p", "BM_DeliverBgr24AndTake_1080p", "BM_MemcpyBgr24_1080p", 0},
            {"DeliverBgr24 + wake + Take / memcpy, 1080p", "BM_DeliverBgr24WakeAndTake_1080p", "BM_MemcpyBgr24_1080p",
             0},
            {"Deliver (32-bit image) + Take / memcpy, 1080p", "BM_DeliverImageAndTake_1080p", "BM_MemcpyRgb32_1080p",
             0},
        });
}
