#pragma once

#include <cstdint>
#include <vector>

// What the manager keeps of one camera's live stream: the last frame received,
// which the next request names so the server sends only newer ones, and the
// last full JPEG picture, onto copies of which update blocks are patched.
// A picture asked as B,G,R without side data goes to B,G,R straight from its
// planes; the state then keeps its JPEG instead, and the packed picture is
// made from it only when a later frame needs it.
struct StreamState
{
    std::int32_t Camera = 0; // 0-based
    std::int32_t LastId = 0; // 0: none yet, or reset
    double LastTime = 0.0;
    std::vector<std::uint8_t> Picture; // packed 4:2:2, or luma rows; empty while Jpeg holds it
    std::vector<std::uint8_t> Jpeg;    // the last full picture not yet decoded into Picture
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Packed422 = false; // packed 4:2:2, else luma

    // A light reset forgets the last frame only; a full one the picture too.
    void Reset(bool light)
    {
        LastId = 0;
        LastTime = 0.0;
        if (light)
            return;
        Picture.clear();
        Jpeg.clear();
        Width = 0;
        Height = 0;
        Packed422 = false;
    }
};
