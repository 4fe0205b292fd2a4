// The stock fonts: the old platform's raster faces, given by the faces that
// stand in for them and the cell sizes of a 96-dpi screen.
#include <cstring>

#include "platform/gdi/fontobject.h"

HGDIOBJ gdi::MakeStockFont(int index)
{
    struct Stock {
        int index;
        const char* face;
        int16_t height;
        int16_t weight;
        BYTE pitchAndFamily;
    };
    static constexpr Stock kStock[] = {
        {SYSTEM_FONT, "System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS},
        {DEVICE_DEFAULT_FONT, "System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS},
        {SYSTEM_FIXED_FONT, "Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN},
        {OEM_FIXED_FONT, "Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN},
        {ANSI_FIXED_FONT, "Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN},
        {ANSI_VAR_FONT, "MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS},
    };
    for (const Stock& s : kStock) {
        if (s.index != index)
            continue;
        LOGFONT lf;
        lf.lfHeight = s.height;
        lf.lfWeight = s.weight;
        lf.lfCharSet = index == OEM_FIXED_FONT ? OEM_CHARSET : ANSI_CHARSET;
        lf.lfPitchAndFamily = s.pitchAndFamily;
        std::strncpy(lf.lfFaceName, s.face, LF_FACESIZE - 1);
        return HGDIOBJ(CreateFontIndirect(&lf).value);
    }
    return HGDIOBJ();
}
