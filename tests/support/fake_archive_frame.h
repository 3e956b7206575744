#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One recorded frame of the fake video server's archive.
struct FakeArchiveFrame
{
    double Time = 0.0; // OLE date
    int Camera = 0;    // installation numbering from 0
    std::vector<std::uint8_t> Picture;
    std::vector<std::uint8_t> SideData;
    // A picture many frames show (a long archive at a real rate); stands for Picture when set.
    std::shared_ptr<const std::vector<std::uint8_t>> SharedPicture;

    const std::vector<std::uint8_t>& PictureBytes() const { return SharedPicture ? *SharedPicture : Picture; }
};
