#pragma once

// What a camera's icon shows of the camera's status, by the colour the map
// view paints it.
enum class IconState : int
{
    Grey = 0,  // no status from a working camera
    Green = 1, // working, no alarm shown
    Red = 2,   // working, its motion alarm shown
    Blue = 3,  // the status record's first flag set
};
