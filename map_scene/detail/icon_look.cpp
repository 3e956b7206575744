/*
 * Compares and hashes icon looks so that they can be keys of the picture cache's index; both
 * functions must cover the same fields, or equal looks could hash apart.
 */
#include "map_scene/detail/icon_look.h"

#include <QHash>

namespace icon_pictures {

bool IconLook::operator==(const IconLook& other) const
{
    return icon == other.icon && scale == other.scale && angle == other.angle && tint == other.tint
           && ring == other.ring && highlight == other.highlight && linear == other.linear && hints == other.hints
           && caption == other.caption;
}

std::size_t IconLookHash::operator()(const IconLook& look) const
{
    // Each hash seeds the next, so equal values in different fields still count differently.
    uint seed = qHash(look.icon);
    seed = qHash(look.scale, seed);
    seed = qHash(look.angle, seed);
    seed = qHash(look.tint, seed);
    seed = qHash(look.ring, seed);
    seed = qHash(look.highlight, seed);
    seed = qHash(look.caption, seed);
    for (qint64 value : look.linear)
        seed = qHash(value, seed);
    return qHash(look.hints, seed);
}

} // namespace icon_pictures
