#pragma once

// The remembered geometry of one camera window.
struct CameraWindowSettings
{
    int Camera = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int Rotate = 0;
    int MirrorH = 0;
    int MirrorV = 0;
};
