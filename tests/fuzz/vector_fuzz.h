// The draw pass the vector reader entry points share: a small DIB through the off-screen
// pair, with a box larger than the visible part, interrupted after every drawing record and
// resumed until complete.
#pragma once

#include <cstdlib>

#include "graphics/vectorplayer.h"
#include "tests/pageobjects/dibtarget.h"

namespace fuzz {

inline void DrawInterrupted(CVectorPlayer* player)
{
    DibTarget target(32, 24, 24);
    VectorDrawRequest request;
    request.dc = target.Hdc();
    request.box = RECT{-8, -4, 40, 30};
    request.visible = RECT{0, 0, 32, 24};
    request.offscreen = TRUE;
    int calls = 0;
    request.checkAbort = [&calls] { return ++calls % 2 ? 2 : 1; };
    VectorBandResult result = VectorBandResult::Interrupted;
    for (int pass = 0; result == VectorBandResult::Interrupted; ++pass) {
        if (pass > 100000)
            std::abort();  // resuming must make progress
        result = player->RenderVectorBand(request, pass > 0);
    }
}

}  // namespace fuzz
