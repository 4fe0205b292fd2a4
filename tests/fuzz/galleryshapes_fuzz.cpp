// Shape gallery definitions: any bytes read as "ORVSHAPE.DAT"; the shapes kept are written in the
// compiled form and read back to the same shapes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/definitions/galleryshapefile.h"
#include "storage/bufferedstoragefile.h"
#include "tests/fuzz/fuzz_support.h"

// Reads the input as shape definitions, writes the kept shapes in compiled form to a second device
// and reads them back into a fresh list. A difference in count, name, path words or bounds aborts
// the run, while a refused write ends it quietly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CBufferedStorageFile file(&device);
    file.SetBuffer(2048);
    CGalleryShapeList list;
    list.ReadDefinitions(&file);
    CByteVectorDevice compiled;
    if (list.WriteBinaryShapes(&compiled) != 0)
        return 0;
    // Writing leaves the position after the last byte, so reading has to start over.
    compiled.Seek(0, 0);
    CGalleryShapeList again;
    if (again.ReadBinaryShapes(&compiled) != 0 || again.GetSize() != list.GetSize()) {
        std::fprintf(stderr, "the compiled shapes do not read back\n");
        std::abort();
    }
    for (int i = 0; i < list.GetSize(); ++i) {
        const CGalleryShape* a = list.GetShape(i);
        const CGalleryShape* b = again.GetShape(i);
        // The word counts are compared first, which keeps the memcmp inside both paths.
        if (a->m_name != b->m_name || a->m_path.GetWordCount() != b->m_path.GetWordCount() ||
            std::memcmp(a->m_path.GetWords(), b->m_path.GetWords(), 4 * size_t(a->m_path.GetWordCount())) != 0 ||
            std::memcmp(&a->m_bounds, &b->m_bounds, sizeof(RECT)) != 0) {
            std::fprintf(stderr, "shape %d reads back otherwise\n", i);
            std::abort();
        }
    }
    return 0;
}
