/*
 * Builds a message box from loaded strings: the text is a format whose inserts
 * FormatMessageStringV fills from the variable arguments, and the caption stays empty when
 * captionId is 0 and there are no product texts.
 */
#include "app/dialogs/messages.h"

#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "storage/textutil.h"

#include <cstdarg>

int ShowLibraryMessage(CWnd* owner, UINT textId, UINT captionId, DWORD style, ...)
{
    CString format, caption;
    LoadResourceString(textId, format);
    if (captionId)
        LoadResourceString(captionId, caption);
    else if (const CProductTexts* texts = GetProductTexts())
        caption = texts->GetText('T');
    CString text;
    va_list args;
    va_start(args, style);
    FormatMessageStringV(text, format, args);
    va_end(args);
    HWND window = owner ? owner->GetSafeHwnd() : HWND();
    return ::MessageBox(window, text, caption, static_cast<UINT>(style));
}
