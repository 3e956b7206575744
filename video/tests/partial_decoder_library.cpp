// A decoder library that lacks GetFrame: the binding must not call it usable.
#include <cstdint>

#define QUV_EXPORT extern "C" __attribute__((visibility("default")))

QUV_EXPORT std::int32_t GetDecoder(std::int32_t)
{
    return 1;
}
QUV_EXPORT std::int32_t ReleaseDecoder(std::int32_t)
{
    return 0;
}
QUV_EXPORT std::int32_t SetParams(std::int32_t, std::int32_t)
{
    return 0;
}
QUV_EXPORT std::int32_t SetBytes(std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t)
{
    return 0;
}
QUV_EXPORT std::int32_t GetFrameInfo(std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*)
{
    return -1;
}
