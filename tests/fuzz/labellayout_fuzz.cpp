// Label-sheet layouts as the label data files store them: read, every cell asked for, and
// the sheet preview, its framed form and one label outline drawn at preview sizes.
#include <algorithm>

#include "pageobjects/labelsheet.h"
#include "storage/labelsheetlayout.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pageobjects/dibtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CLabelSheetLayout layout;
    ERRORCODE read = ERRORCODE_Unexpected;
    fuzz::Guarded([&] { read = layout.Read(&device); });
    if (read != ERRORCODE_None)
        return 0;
    const int64_t cells = static_cast<int64_t>(layout.m_columns) * layout.m_rows;
    for (int64_t index : {int64_t{0}, int64_t{1}, int64_t{-1}, cells - 1, cells, int64_t{0x7FFFFFFF}})
        layout.GetCellRect(static_cast<LONG>(std::clamp<int64_t>(index, -0x7FFFFFFF - 1, 0x7FFFFFFF)));
    layout.RecomputeMargins();

    static DibTarget target(72, 60, 24);
    if (!target.Ok())
        return 0;
    for (BOOL landscape : {FALSE, TRUE}) {
        RECT drawn;
        DrawSheetPreview(layout, &target.DC(), RECT{2, 2, 70, 58}, landscape, &drawn);
        const RECT clip{0, 0, 40, 40};
        DrawFramedSheetPreview(layout, &target.DC(), RECT{0, 0, 72, 60}, 3, landscape, &drawn, &clip);
        DrawLabelShape(layout, &target.DC(), RECT{5, 5, 60, 40}, landscape, TRUE, nullptr, RGB(255, 255, 255));
    }
    fuzz::CBoundedByteDevice out(nullptr, 0);
    if (layout.CheckStoredForm() == ERRORCODE_None)
        layout.Write(&out);
    return 0;
}
