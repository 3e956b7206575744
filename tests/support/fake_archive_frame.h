#pragma once

#include <cstdint>
#include <vector>

// One recorded frame of the fake video server's archive.
struct FakeArchiveFrame
{
    double Time = 0.0; // OLE date
    int Camera = 0;    // installation numbering from 0
    std::vector<std::uint8_t> Picture;
    std::vector<std::uint8_t> SideData;
};
