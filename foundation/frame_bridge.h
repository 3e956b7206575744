#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// The one way pictures reach a screen. A frame callback (on a delivery thread,
// under the server manager's frame-pacing lock, with data valid only for the
// call) copies the frame into the bridge; the screen is woken on its own thread
// and takes the newest picture. A screen slower than the camera drops pictures
// instead of queueing them: at most one wake is pending per bridge, and a newer
// picture replaces the one not yet taken.
//
// Made on the receiver's thread and shared with the frame callbacks through
// std::shared_ptr; it may be released last on any thread. Detach before the
// receiver goes (destroying the receiver detaches too).
//
// Lock: one mutex guards the pending picture and the flags. It is a leaf:
// taken after the frame-pacing lock on the delivery threads and alone on the
// GUI thread; only Qt's own event-queue lock is taken inside it, to post a wake.
class FrameBridge
{
public:
    // Image is in a paintable RGB format; Time is the frame's OLE time.
    // Camera and Kind say where it came from (a screen fed by several
    // subscriptions tells them apart); 0 when the sender gives none.
    struct Picture
    {
        QImage Image;
        double Time = 0.0;
        int Camera = 0;
        int Kind = 0;
    };

    // receiver lives on the GUI thread; onPicture runs on the receiver's
    // thread, queued, at most one call pending.
    FrameBridge(QObject* receiver, std::function<void()> onPicture);
    ~FrameBridge();
    FrameBridge(const FrameBridge&) = delete;
    FrameBridge& operator=(const FrameBridge&) = delete;

    // Delivery thread. Copies width x height pixels of packed B,G,R bytes into
    // the pending picture, red and blue swapped so it paints correctly. False,
    // and the picture dropped, for a null data pointer, a width or height <= 0,
    // fewer than width * height * 3 bytes, or a detached bridge.
    bool DeliverBgr24(const std::uint8_t* data, std::int64_t size, int width, int height, double time, int camera = 0,
                      int kind = 0);

    // Delivery thread. Deep-copies an image the caller made (a decoded JPEG, a
    // scaled preview); an empty image makes an empty picture, which shows
    // nothing. False, and the picture dropped, when detached.
    bool Deliver(const QImage& image, double time, int camera = 0, int kind = 0);

    // GUI thread. Hands over the newest picture when one came since the last
    // Take, and takes back picture's old image to fill next; false, and picture
    // untouched, otherwise.
    bool Take(Picture& picture);

    // GUI thread, before the receiver goes: once this returns, onPicture is
    // never called again, deliveries are dropped and Take answers false.
    void Detach();

private:
    struct State;
    class Waker;

    // With the state's mutex held: makes the pending image an unshared one of
    // that size and format, reusing it when it is one; false when it cannot be made.
    bool PrepareBuffer(int width, int height, QImage::Format format);
    // With the state's mutex held: marks the picture new and posts a wake unless one is pending.
    void Publish(double time, int camera, int kind);

    const std::shared_ptr<State> state_;
    Waker* const waker_; // a child of the receiver; posted to only while not detached
};
