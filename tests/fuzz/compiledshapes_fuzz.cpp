// Compiled shape galleries: any bytes read as "ORVSHAPE.BIN"; a read either fails leaving no
// shape or gives shapes whose bounds a drawer can divide by, and their outlines are walked.
#include <cstdio>
#include <cstdlib>

#include "controls/definitions/galleryshapefile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CGalleryShapeList list;
    const ERRORCODE error = list.ReadBinaryShapes(&device);
    if (error != 0 && list.GetSize() != 0) {
        std::fprintf(stderr, "a failed read kept shapes\n");
        std::abort();
    }
    long sum = 0;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CGalleryShape* shape = list.GetShape(i);
        const int64_t w = int64_t(shape->m_bounds.right) - shape->m_bounds.left;
        const int64_t h = int64_t(shape->m_bounds.bottom) - shape->m_bounds.top;
        if (w < 0 || h < 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
            std::fprintf(stderr, "shape %d has bounds no drawer can divide by\n", i);
            std::abort();
        }
        RECT flat{};
        shape->m_path.GetFlattenedBounds(flat);
        sum += flat.right + shape->m_name.GetLength();
    }
    return sum == -1 ? 1 : 0;
}
