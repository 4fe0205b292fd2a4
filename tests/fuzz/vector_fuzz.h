// The draw pass the vector reader entry points share: a small DIB through the off-screen
// pair, with a box larger than the visible part, interrupted after every other drawing
// record and resumed until complete.
#pragma once

#include <cstdlib>

#include "graphics/vector/vectorplayer.h"
#include "tests/pageobjects/dibtarget.h"

namespace fuzz {

// The small request both entry points draw with: the box larger than the visible part, and
// an abort check that interrupts every other record.
struct SmallRequest {
    DibTarget target{32, 24, 24};
    VectorDrawRequest request;
    int calls = 0;
    SmallRequest()
    {
        request.dc = target.Hdc();
        request.box = RECT{-8, -4, 40, 30};
        request.visible = RECT{0, 0, 32, 24};
        request.offscreen = TRUE;
        request.checkAbort = [this] { return ++calls % 2 ? 2 : 1; };
    }
    SmallRequest(const SmallRequest&) = delete;
    SmallRequest& operator=(const SmallRequest&) = delete;
};

// Calls pass(request, resume) until it stops handing back an interrupted drawing.
template <class Pass>
void ResumeUntilDone(const VectorDrawRequest& request, Pass pass)
{
    VectorBandResult result = VectorBandResult::Interrupted;
    for (int n = 0; result == VectorBandResult::Interrupted; ++n) {
        if (n > 100000)
            std::abort();  // resuming must make progress
        result = pass(request, n > 0);
    }
}

inline void DrawInterrupted(CVectorPlayer* player)
{
    SmallRequest small;
    ResumeUntilDone(small.request, [player](const VectorDrawRequest& r, BOOL resume) {
        return player->RenderVectorBand(r, resume);
    });
}

}  // namespace fuzz
