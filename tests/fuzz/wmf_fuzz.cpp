// Metafile pictures: the placeable header's examine pass, then the player into a small DIB,
// through the off-screen pair and straight and mirrored, interrupted after every other
// record and resumed until complete.
#include <cstdlib>

#include "graphics/graphicrecord.h"
#include "graphics/wmfpicture.h"
#include "pageobjects/graphicimportinfo.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pageobjects/dibtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        fuzz::CBoundedByteDevice device(data, size);
        CGraphicRecord record(0, nullptr, 5, nullptr, 0);
        CWmfGraphicReader reader(&record);
        CGraphicImportInfo info;
        info.m_device = &device;
        reader.Examine(&info);
    }
    for (int variant = 0; variant < 2; ++variant) {
        fuzz::CBoundedByteDevice device(data, size);
        CWmfPlayer player(static_cast<const char*>(nullptr));
        player.ReadFromDevice(&device);
        DibTarget target(32, 24, 24);
        VectorDrawRequest request;
        request.dc = target.Hdc();
        request.box = RECT{-8, -4, 40, 30};
        request.visible = RECT{0, 0, 32, 24};
        request.offscreen = variant == 0;
        request.mirrorX = variant == 1;
        int calls = 0;
        request.checkAbort = [&calls] { return ++calls % 2 ? 2 : 1; };
        VectorBandResult result = VectorBandResult::Interrupted;
        for (int pass = 0; result == VectorBandResult::Interrupted; ++pass) {
            if (pass > 100000)
                std::abort();  // resuming must make progress
            result = player.PlayMetafileBanded(request);
        }
    }
    return 0;
}
