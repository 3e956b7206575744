/*
 * Sends pan/tilt commands to cameras as a 16-byte parameter block and remembers a horizontal and a
 * vertical speed per camera. The three CamTele variants differ only in how they fill the block;
 * each then runs SendTele under mainLock_. The stored speeds have their own teleLock_, which
 * CamTele takes inside mainLock_, so code holding teleLock_ must not wait for mainLock_.
 */
#include "server_manager/detail/quv_linker.h"

#include "server_manager/server_manager_codes.h"

#include "foundation/platform/critical_section_lock.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace server_manager_codes;

namespace {

constexpr std::int32_t kDefaultTeleSpeed = 20;
constexpr std::int32_t kMaxTeleSpeed = 99;
constexpr std::size_t kTeleBlockSize = 16;
constexpr std::size_t kSpeedHByte = 4;
constexpr std::size_t kSpeedVByte = 5;
constexpr std::size_t kExtraByte = 8;

using TeleBlock = std::array<std::uint8_t, kTeleBlockSize>;

std::int32_t ClampSpeed(std::int32_t speed)
{
    // Keeps the later cast to a byte from wrapping: 300 becomes 99, not 44.
    return std::clamp(speed, 0, kMaxTeleSpeed);
}

TeleBlock SpeedBlock(std::int32_t speedH, std::int32_t speedV)
{
    TeleBlock block {};
    block[kSpeedHByte] = static_cast<std::uint8_t>(ClampSpeed(speedH));
    block[kSpeedVByte] = static_cast<std::uint8_t>(ClampSpeed(speedV));
    return block;
}

} // namespace

// The camera must belong to a described server and be present there.
std::int32_t QUVLinker::SendTele(std::int32_t camera, std::int32_t function, const std::uint8_t* parameters)
{
    bool present = false;
    const std::int32_t handle = FindCameraServer(camera - 1, &present);
    if (handle == 0)
        return kBadArgument;
    if (!present)
        return kCameraNotPresent;
    TeleBlock block {};
    // Reads exactly 16 bytes, so the caller's array must be at least that long. The module gets
    // this copy and cannot alter the caller's data.
    std::memcpy(block.data(), parameters, block.size());
    const int result = module_->QuvCamTele(handle, camera - 1, static_cast<TQuvTeleFunction>(function), block.data());
    return Succeeded(CommandSuccess::Positive, result) ? kDone : kFailed;
}

std::int32_t QUVLinker::CamTeleWithSpeeds(std::int32_t camera, std::int32_t function, std::int32_t speedH,
                                          std::int32_t speedV, std::int32_t extra)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    return UnderMainLock(kQueryTries, kFailed, [&] {
        TeleBlock block = SpeedBlock(speedH, speedV);
        // Unlike the speeds, extra is cut to its low byte: 300 is sent as 44.
        block[kExtraByte] = static_cast<std::uint8_t>(extra & 0xFF);
        return SendTele(camera, function, block.data());
    });
}

std::int32_t QUVLinker::CamTeleWithParams(std::int32_t camera, std::int32_t function, const std::uint8_t* parameters)
{
    // SendTele copies from the pointer without checking it.
    if (!parameters)
        return kBadArgument;
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    return UnderMainLock(kQueryTries, kFailed, [&] { return SendTele(camera, function, parameters); });
}

std::int32_t QUVLinker::CamTele(std::int32_t camera, std::int32_t function)
{
    if (!moduleLoaded_)
        return kModuleNotLoaded;
    return UnderMainLock(kQueryTries, kFailed, [&] {
        TeleBlock block {};
        {
            // Held only while the speeds are read, so the speed setters do not wait for the module
            // call in SendTele.
            CriticalSectionLock tele(teleLock_);
            const std::int32_t speedH = StoredTeleSpeed(teleSpeedsH_, camera);
            const std::int32_t speedV = StoredTeleSpeed(teleSpeedsV_, camera);
            // A stored 0 means not set. With no horizontal speed and a vertical one of 50, the
            // block carries 20 and 50.
            block = SpeedBlock(speedH ? speedH : kDefaultTeleSpeed, speedV ? speedV : kDefaultTeleSpeed);
        }
        return SendTele(camera, function, block.data());
    });
}

// Pan/tilt section held; an absent entry is created as 0.
std::int32_t& QUVLinker::StoredTeleSpeed(std::map<std::int32_t, std::int32_t>& speeds, std::int32_t camera)
{
    return speeds[camera - 1];
}

std::int32_t QUVLinker::SetTeleSpeedH(std::int32_t camera, std::int32_t speed)
{
    CriticalSectionLock tele(teleLock_);
    // Storing 0 brings back the default: -5 is clamped to 0, and CamTele then sends 20.
    // CamTeleWithSpeeds would send a 0 as it is.
    StoredTeleSpeed(teleSpeedsH_, camera) = ClampSpeed(speed);
    return kDone;
}

std::int32_t QUVLinker::SetTeleSpeedV(std::int32_t camera, std::int32_t speed)
{
    CriticalSectionLock tele(teleLock_);
    StoredTeleSpeed(teleSpeedsV_, camera) = ClampSpeed(speed);
    return kDone;
}

// The speed pointer must not be null. Reading an unset speed also stores the default.
std::int32_t QUVLinker::GetTeleSpeedH(std::int32_t camera, std::int32_t* speed)
{
    *speed = ReadTeleSpeed(teleSpeedsH_, camera);
    return kDone;
}

std::int32_t QUVLinker::GetTeleSpeedV(std::int32_t camera, std::int32_t* speed)
{
    *speed = ReadTeleSpeed(teleSpeedsV_, camera);
    return kDone;
}

// A speed never set, or set to 0, reads (and stays) as the default.
std::int32_t QUVLinker::ReadTeleSpeed(std::map<std::int32_t, std::int32_t>& speeds, std::int32_t camera)
{
    CriticalSectionLock tele(teleLock_);
    std::int32_t& stored = StoredTeleSpeed(speeds, camera);
    if (stored == 0)
        stored = kDefaultTeleSpeed;
    return stored;
}
