#include "map_scene/detail/icon_picture_cache.h"

#include <utility>

namespace icon_pictures {

namespace {

// How many pictures one request for room looks at: when icons hold nearly
// all of the budget, a repaint must not walk the whole list once per icon.
constexpr int kRoomScan = 64;

} // namespace

std::size_t PictureBytes(const QImage& image)
{
    return static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * kPictureBytesPerPixel;
}

IconPictureCache::IconPictureCache(std::size_t budgetBytes) : budget_(budgetBytes)
{
}

IconPictureCache& IconPictureCache::Shared()
{
    static IconPictureCache cache;
    return cache;
}

IconPictureCache::Held IconPictureCache::Find(const IconLook& look)
{
    const auto found = index_.find(look);
    if (found == index_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->picture;
}

bool IconPictureCache::MakeRoom(std::size_t bytes)
{
    if (bytes > budget_)
        return false;
    for (int scanned = 0; bytes_ + bytes > budget_ && scanned < kRoomScan && !order_.empty(); ++scanned) {
        const auto last = std::prev(order_.end());
        if (last->picture.use_count() > 1) {
            // In use: it goes to the front and the scan goes on behind it.
            order_.splice(order_.begin(), order_, last);
            continue;
        }
        bytes_ -= last->bytes;
        index_.erase(last->look);
        order_.erase(last);
    }
    return bytes_ + bytes <= budget_;
}

IconPictureCache::Held IconPictureCache::Insert(const IconLook& look, Picture picture)
{
    const std::size_t bytes = PictureBytes(picture.image);
    auto shared = std::make_shared<const Picture>(std::move(picture));
    const auto found = index_.find(look);
    if (found != index_.end()) {
        bytes_ -= found->second->bytes;
        order_.erase(found->second);
        index_.erase(found);
    }
    order_.push_front(Entry {look, shared, bytes});
    index_.emplace(look, order_.begin());
    bytes_ += bytes;
    return shared;
}

std::size_t IconPictureCache::Bytes() const
{
    return bytes_;
}

std::size_t IconPictureCache::Count() const
{
    return order_.size();
}

} // namespace icon_pictures
