#pragma once

#include <cstdint>
#include <vector>

// What a camera of the fake video server sends live in place of a fresh test
// JPEG: its pictures (JPEGs or compressed-video blocks) in order, numbered
// from 1. A request gets the picture after the one it names, once it is due,
// and no frame when it already has the latest due one. With Fps above 0
// picture n is due (n - 1) / Fps seconds after the stream was set and a
// request that names none starts at the latest due; with Fps 0 all are due
// and such a request starts at the first.
struct FakeLiveStream
{
    std::vector<std::vector<std::uint8_t>> Pictures;
    double Fps = 0.0;  // 0: every picture is due at once
    bool Loop = false; // after the last picture the first again, numbers rising on
    // Single-table video blocks of one picture each sent stamped with the
    // moment they fell due, so that a looping stream's times rise on as a
    // real server's do (needs Fps above 0).
    bool Restamp = false;
    // Pictures per group of a video stream, each group opening with a key
    // frame: with Fps above 0 a request that names none starts at the latest
    // due group's first picture, as a new viewer of a server does; 0 starts it
    // at the latest due picture.
    int KeyInterval = 0;
};
