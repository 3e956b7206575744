#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// The one way pictures reach a screen. A frame callback (on a delivery thread,
// under the server manager's frame-pacing lock, with data valid only for the
// call) copies the frame into the bridge; the screen is woken on its own thread
// and takes the newest picture. A screen slower than the camera drops pictures
// instead of queueing them: at most one wake is pending per bridge, and a newer
// picture replaces the one not yet taken.
//
// Make it with std::make_shared: a wake holds only a weak reference, so it may
// outlive the bridge. Detach before the receiver goes.
//
// Lock: mutex_ guards the pending picture and the flags. It is a leaf: taken
// after the frame-pacing lock on the delivery threads and alone on the GUI
// thread; only Qt's own event-queue lock is taken inside it, to post the wake.
class FrameBridge : public std::enable_shared_from_this<FrameBridge>
{
public:
    // Image is in a paintable RGB format; Time is the frame's OLE time.
    struct Picture
    {
        QImage Image;
        double Time = 0.0;
    };

    // receiver lives on the GUI thread; onPicture runs on the receiver's
    // thread, queued, at most one call pending.
    FrameBridge(QObject* receiver, std::function<void()> onPicture);
    FrameBridge(const FrameBridge&) = delete;
    FrameBridge& operator=(const FrameBridge&) = delete;

    // Delivery thread. Copies width x height pixels of packed B,G,R bytes into
    // the pending picture, red and blue swapped so it paints correctly. False,
    // and the picture dropped, for a null data pointer, a width or height <= 0,
    // fewer than width * height * 3 bytes, or a detached bridge.
    bool DeliverBgr24(const std::uint8_t* data, std::int64_t size, int width, int height, double time);

    // Delivery thread. Deep-copies an image the caller made (a decoded JPEG, a
    // scaled preview); an empty image makes an empty picture, which shows
    // nothing. False, and the picture dropped, when detached.
    bool Deliver(const QImage& image, double time);

    // GUI thread. Hands over the newest picture when one came since the last
    // Take, and takes back picture's old image to fill next; false, and picture
    // untouched, otherwise.
    bool Take(Picture& picture);

    // GUI thread, before the receiver goes: once this returns, onPicture is
    // never called again, deliveries are dropped and Take answers false.
    void Detach();

private:
    // With mutex_ held: makes pending_ an unshared image of that size and
    // format, reusing it when it already is one; false when it cannot be made.
    bool PrepareBuffer(int width, int height, QImage::Format format);
    // With mutex_ held: marks the picture new and posts a wake unless one is pending.
    void Publish(double time);
    // Receiver's thread: the posted wake.
    void Wake();

    QObject* const receiver_;
    const std::function<void()> onPicture_;

    std::mutex mutex_; // guards everything below; a leaf, after the frame-pacing lock
    QImage pending_;
    double pendingTime_ = 0.0;
    bool hasPicture_ = false;
    bool wakePending_ = false;
    bool detached_ = false;
};
