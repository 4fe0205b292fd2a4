// The label-sheet and envelope-size files ("LABELS.DAT", "ENVELOPE.DAT"): the records read
// from any bytes, each kept sheet's cells asked for, and the found sheets must be sound.
#include "app/document/labelformats.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CLabelFormatList list;
    fuzz::Guarded([&] { list.Read(&device); });
    for (int i = 0; i < list.GetSize(); ++i) {
        const CLabelSheetLayout& layout = list.GetAt(i)->layout;
        // The reader keeps only sheets whose every cell lies on them.
        if (!CLabelFormatList::IsSoundSheet(layout))
            std::abort();
        const LONG cells = LONG(layout.m_columns) * layout.m_rows;
        for (LONG n : {LONG{0}, cells - 1}) {
            const RECT r = layout.GetCellRect(n);
            if (r.left < 0 || r.top < 0 || r.right > layout.m_sheetWidth || r.bottom > layout.m_sheetHeight)
                std::abort();
        }
        list.Find(layout.m_name);
    }
    return 0;
}
