#pragma once

#include "server_client/protocol_commands.h"

// Where one connection of the fake video server stands in each archive kind:
// the next read takes the first frame after Position (or at it, right after a
// seek) in the reading direction.
struct FakeSessionArchive
{
    double Position[protocol::kArchiveKinds] = {};
    bool Inclusive[protocol::kArchiveKinds] = {};
};
