#pragma once

// Hands camera frames to live and archive subscribers (being written).
class QuvDllFrameSync
{
};
