#pragma once

#include "server_client/protocol_commands.h"

#include <map>

// Where one connection of the fake video server stands in each archive kind,
// camera by camera, as a real archive keeps it: a camera's next read takes its
// first frame after the last one it read or, before any, after Position (or
// at it, right after a seek) in the reading direction.
struct FakeSessionArchive
{
    double Position[protocol::kArchiveKinds] = {};
    bool Inclusive[protocol::kArchiveKinds] = {};
    // Camera (from 0) to the time of the last frame it read since the seek.
    std::map<int, double> CameraRead[protocol::kArchiveKinds];
};
