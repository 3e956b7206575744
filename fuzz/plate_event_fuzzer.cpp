// Event texts as a video server might log them, and worse.
#include "plate_events/quv_vexa_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// OLE dates of 01.01.1400 and of the day after 31.12.9999.
constexpr double kFirstOleDate = -182623.0;
constexpr double kEndOleDate = 2958466.0;

bool IsCalendarTime(double time)
{
    return time == 0.0 || (time >= kFirstOleDate && time < kEndOleDate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int kServerHandle = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!IsCalendarTime(vexa::QuvVexaHelper::ParseEventTime(text)))
        std::abort();
    const std::optional<PlateEvent> event = vexa::QuvVexaHelper::ParseEvent(text, kServerHandle);
    if (event
        && (event->Channel < 1 || event->Channel > vexa::QuvVexaHelper::kChannelCount || !IsCalendarTime(event->Time)))
        std::abort();
    return 0;
}
