// orvshapes: compiles the shape gallery's definitions into the compiled copy the program
// ships beside them, saying where a definition is broken.
//
//   orvshapes ORVSHAPE.DAT ORVSHAPE.BIN
#include <cstdio>

#include "controls/definitions/galleryshapefile.h"
#include "storage/bufferedstoragefile.h"

// Returns 2 for a wrong argument count, 1 when reading, parsing, writing or reading back fails,
// and 0 only after the compiled file has been loaded again.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvshapes definitions compiled\n");
        return 2;
    }
    CGalleryShapeList list;
    CBufferedStorageFile file(argv[1]);
    file.SetBuffer(2048);
    // The storage file opens on first use, so this seek reports an unreadable file here, before
    // any parsing starts.
    if (file.Seek(0, 0) != ERRORCODE_None) {
        std::fprintf(stderr, "orvshapes: %s cannot be read\n", argv[1]);
        return 1;
    }
    int result = 0;
    try {
        CShapeFileParser parser(&file, &list);
        parser.Parse();
    } catch (CParseException* e) {
        std::fprintf(stderr, "%s:%ld: error %u %s%s%s\n", argv[1], static_cast<long>(e->m_line), e->m_code,
                     e->m_text.str().c_str(), e->m_found.IsEmpty() ? "" : " instead of ", e->m_found.str().c_str());
        e->Delete();
        result = 1;
    } catch (CException* e) {
        std::fprintf(stderr, "%s: cannot be compiled\n", argv[1]);
        e->Delete();
        result = 1;
    }
    file.Close();
    // A parse failure ends before anything is written, so a compiled file from an earlier run is
    // left untouched.
    if (result != 0)
        return result;
    if (list.WriteBinaryShapes(argv[2]) != ERRORCODE_None) {
        std::fprintf(stderr, "orvshapes: %s cannot be written\n", argv[2]);
        return 1;
    }
    CGalleryShapeList check;
    // Reading back compares the success code and the number of shapes, not the contents of the
    // shapes.
    if (check.ReadBinaryShapes(argv[2]) != ERRORCODE_None || check.GetSize() != list.GetSize()) {
        std::fprintf(stderr, "orvshapes: %s does not read back\n", argv[2]);
        return 1;
    }
    return 0;
}
