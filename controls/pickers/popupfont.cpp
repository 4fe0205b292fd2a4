#include "controls/pickers/popupfont.h"

#include <cstring>

CFont* GetPopupFont()
{
    // Kept for the whole run: the drawing library may be gone by the time statics are destroyed.
    static CFont* font = new CFont;
    if (!font->GetSafeHandle()) {
        LOGFONT lf{};
        lf.lfHeight = -8;
        lf.lfWeight = 400;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        font->CreateFontIndirect(&lf);
    }
    return font;
}
