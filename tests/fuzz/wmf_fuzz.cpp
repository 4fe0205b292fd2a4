// Metafile pictures: the placeable header's examine pass, then the player into a small DIB,
// through the off-screen pair and straight and mirrored, interrupted after every other
// record and resumed until complete.
#include "graphics/records/graphicrecord.h"
#include "graphics/vector/wmfpicture.h"
#include "pageobjects/graphicimportinfo.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vector_fuzz.h"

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
        fuzz::SmallRequest small;
        small.request.offscreen = variant == 0;
        small.request.mirrorX = variant == 1;
        fuzz::ResumeUntilDone(small.request,
                              [&player](const VectorDrawRequest& r, BOOL) { return player.PlayMetafileBanded(r); });
    }
    return 0;
}
