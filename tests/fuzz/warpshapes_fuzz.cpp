// Warp shape files: any bytes read as "ORV.WRP"; every shape kept is fitted to a rectangle, its
// outline built and a line bent through it.
#include "controls/definitions/warpshapefile.h"
#include "pageobjects/path.h"
#include "storage/bufferedstoragefile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CBufferedStorageFile file(&device);
    file.SetBuffer(2048);
    CWarpShapeList list;
    list.ReadWarpShapes(&file);
    long sum = 0;
    for (int i = 0; i < list.GetSize() && i < 64; ++i) {
        CWarpShape* shape = list.GetShape(i);
        shape->SetSourceRect(RECT{10, 20, 310, 120});
        CPathObject outline;
        shape->m_fitted.BuildOutlinePath(outline);
        CPathObject line, bent;
        line.MoveTo(10 << 16, 70 << 16);
        line.LineTo(310 << 16, 70 << 16);
        line.AddEnd();
        CPathObject::Warp(*shape, &bent, &line);
        sum += outline.GetWordCount() + bent.GetWordCount();
    }
    return sum == -1 ? 1 : 0;
}
