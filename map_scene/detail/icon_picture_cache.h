#pragma once

#include "map_scene/detail/icon_look.h"

#include <QImage>
#include <QPoint>
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>

namespace icon_pictures {

// One picture per icon look, shared by every icon that looks so, within a
// budget of bytes: a map file may ask for thousands of large icons, and what
// they cost must not grow with them. An icon holds the picture it shows; only
// pictures no icon holds make room for new ones, the least recently used
// first. Beyond the budget icons paint directly. GUI thread only.
class IconPictureCache
{
public:
    struct Picture
    {
        // Where the picture's top left goes, relative to the whole device
        // pixel of the item's origin.
        QPoint offset;
        QImage image;
    };
    using Held = std::shared_ptr<const Picture>;

    // Enough for the pictures of 2048 icons in four states at the dialog's
    // largest size, each camera turned its own way.
    static constexpr std::size_t kBudgetBytes = 32u * 1024 * 1024;

    explicit IconPictureCache(std::size_t budgetBytes = kBudgetBytes);

    // The one every camera icon of the program uses.
    static IconPictureCache& Shared();

    Held Find(const IconLook& look);
    // Makes room for that many bytes from pictures no icon holds; false when
    // it cannot, and the icon paints directly.
    bool MakeRoom(std::size_t bytes);
    // After MakeRoom said yes.
    Held Insert(const IconLook& look, Picture picture);

    std::size_t Bytes() const;
    std::size_t Count() const;

private:
    struct Entry
    {
        IconLook look;
        std::shared_ptr<const Picture> picture;
        std::size_t bytes;
    };
    using Order = std::list<Entry>;

    const std::size_t budget_;
    std::size_t bytes_ = 0;
    // The most recently used first.
    Order order_;
    std::unordered_map<IconLook, Order::iterator, IconLookHash> index_;
};

// Pictures are premultiplied ARGB.
constexpr std::size_t kPictureBytesPerPixel = 4;

std::size_t PictureBytes(const QImage& image);

} // namespace icon_pictures
