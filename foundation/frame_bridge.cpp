#include "foundation/frame_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstring>
#include <mutex>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define QUVMAP_FRAME_BRIDGE_SSSE3 1
#endif

namespace {

constexpr int kBgr24BytesPerPixel = 3;
constexpr QEvent::Type kWakeEvent = QEvent::User; // the waker receives no other posted event

// Packed B,G,R in, R,G,B out: QImage's RGB888 paints red and blue the right way round.
void CopySwappingRedBlueScalar(const std::uint8_t* source, std::uint8_t* target, int width)
{
    for (int x = 0; x < width; ++x, source += kBgr24BytesPerPixel, target += kBgr24BytesPerPixel) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
    }
}

#ifdef QUVMAP_FRAME_BRIDGE_SSSE3
// Five pixels a step, as fast as a plain copy of the bytes. Each step reads and writes
// 16 bytes, one past its pixels, so it runs only while a sixth pixel follows
// (the next step or the tail overwrites the extra byte).
__attribute__((target("ssse3"))) void CopySwappingRedBlueSsse3(const std::uint8_t* source, std::uint8_t* target,
                                                               int width)
{
    constexpr int kPixelsPerStep = 5;
    constexpr int kBytesPerStep = kPixelsPerStep * kBgr24BytesPerPixel;
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    for (; x + kPixelsPerStep < width; x += kPixelsPerStep, source += kBytesPerStep, target += kBytesPerStep) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(pixels, order));
    }
    CopySwappingRedBlueScalar(source, target, width - x);
}
#endif

void CopySwappingRedBlue(const std::uint8_t* source, std::uint8_t* target, int width)
{
#ifdef QUVMAP_FRAME_BRIDGE_SSSE3
    static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
    if (hasSsse3) {
        CopySwappingRedBlueSsse3(source, target, width);
        return;
    }
#endif
    CopySwappingRedBlueScalar(source, target, width);
}

} // namespace

// Shared by the bridge and its waker, so a wake still queued when the bridge
// goes finds it detached instead of gone.
struct FrameBridge::State
{
    explicit State(std::function<void()> onPicture) : OnPicture(std::move(onPicture)) { }

    void Detach()
    {
        std::lock_guard<std::mutex> lock(Mutex); // leaf
        Detached = true;
        HasPicture = false;
        Pending = QImage();
    }

    const std::function<void()> OnPicture;

    std::mutex Mutex; // guards the members below; a leaf, after the frame-pacing lock
    QImage Pending;
    double PendingTime = 0.0;
    int PendingCamera = 0;
    int PendingKind = 0;
    bool HasPicture = false;
    bool WakePending = false;
    bool Detached = false;
};

// Receives the wakes on the receiver's thread. As the receiver's child it goes
// with the receiver, and Qt drops the wakes still queued for it; it detaches
// the bridge then, so a receiver destroyed without Detach is never posted to.
class FrameBridge::Waker : public QObject
{
public:
    Waker(QObject* receiver, std::shared_ptr<State> state) : QObject(receiver), state_(std::move(state)) { }
    ~Waker() override { state_->Detach(); }

protected:
    // The event is not read: it was made on a delivery thread and handed over
    // inside Qt, where the race detector does not see the synchronisation.
    void customEvent(QEvent*) override
    {
        {
            std::lock_guard<std::mutex> lock(state_->Mutex); // leaf
            state_->WakePending = false;
            if (state_->Detached)
                return;
        }
        state_->OnPicture();
    }

private:
    const std::shared_ptr<State> state_;
};

FrameBridge::FrameBridge(QObject* receiver, std::function<void()> onPicture)
    : state_(std::make_shared<State>(std::move(onPicture))), waker_(new Waker(receiver, state_))
{
}

FrameBridge::~FrameBridge()
{
    state_->Detach();
}

bool FrameBridge::DeliverBgr24(const std::uint8_t* data, std::int64_t size, int width, int height, double time,
                               int camera, int kind)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return false;
    const std::int64_t sourceRowBytes = std::int64_t {width} * kBgr24BytesPerPixel;
    if (size < sourceRowBytes * height)
        return false;

    std::lock_guard<std::mutex> lock(state_->Mutex); // leaf, after the frame-pacing lock
    if (state_->Detached || !PrepareBuffer(width, height, QImage::Format_RGB888))
        return false;
    std::uint8_t* target = state_->Pending.bits();
    const auto targetRowBytes = state_->Pending.bytesPerLine();
    for (int y = 0; y < height; ++y, data += sourceRowBytes, target += targetRowBytes)
        CopySwappingRedBlue(data, target, width);
    Publish(time, camera, kind);
    return true;
}

bool FrameBridge::Deliver(const QImage& image, double time, int camera, int kind)
{
    std::lock_guard<std::mutex> lock(state_->Mutex); // leaf, after the frame-pacing lock
    if (state_->Detached)
        return false;
    QImage& pending = state_->Pending;
    if (image.isNull()) {
        pending = QImage();
    } else if (image.colorCount() != 0 || !PrepareBuffer(image.width(), image.height(), image.format())) {
        pending = image.copy();
    } else {
        // The caller's rows may be packed tighter than ours: copy only the pixels.
        const auto rowBytes = static_cast<std::size_t>((std::int64_t {image.width()} * image.depth() + 7) / 8);
        std::uint8_t* target = pending.bits();
        for (int y = 0; y < image.height(); ++y, target += pending.bytesPerLine())
            std::memcpy(target, image.constScanLine(y), rowBytes);
    }
    Publish(time, camera, kind);
    return true;
}

bool FrameBridge::Take(Picture& picture)
{
    std::lock_guard<std::mutex> lock(state_->Mutex); // leaf
    if (!state_->HasPicture)
        return false;
    std::swap(picture.Image, state_->Pending);
    picture.Time = state_->PendingTime;
    picture.Camera = state_->PendingCamera;
    picture.Kind = state_->PendingKind;
    state_->HasPicture = false;
    return true;
}

void FrameBridge::Detach()
{
    state_->Detach();
}

bool FrameBridge::PrepareBuffer(int width, int height, QImage::Format format)
{
    QImage& pending = state_->Pending;
    if (pending.isDetached() && pending.width() == width && pending.height() == height && pending.format() == format)
        return true;
    QImage fresh(width, height, format);
    if (fresh.isNull())
        return false;
    pending = std::move(fresh);
    return true;
}

void FrameBridge::Publish(double time, int camera, int kind)
{
    state_->PendingTime = time;
    state_->PendingCamera = camera;
    state_->PendingKind = kind;
    state_->HasPicture = true;
    if (state_->WakePending)
        return;
    state_->WakePending = true;
    // Posted while not detached, so the waker is alive now; Qt drops the
    // event if the waker goes before it is delivered.
    QCoreApplication::postEvent(waker_, new QEvent(kWakeEvent));
}
