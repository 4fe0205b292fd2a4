/*
 * Opens a device context on a packed DIB and sends visibility tests, text output and escapes
 * straight to the Windows calls on m_hDC. Create comes first, because it attaches the handle that
 * the other methods pass on.
 */
#include "pageobjects/dibdc.h"

#include "storage/storagefile.h"

BOOL CDibDC::Create(const BITMAPINFOHEADER* header)
{
    const char* driver = CStorageFile::TranslateFileName("ORVDIB", 0);
    // The bitmap header travels as CreateDC's last argument, where a printer driver would expect
    // its DEVMODE; that is how the driver learns which bitmap to use.
    return Attach(::CreateDC(driver, nullptr, nullptr, header));
}

BOOL CDibDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }

BOOL CDibDC::RectVisible(const RECT* rect) const { return ::RectVisible(m_hDC, rect); }

BOOL CDibDC::TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }

BOOL CDibDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths)
{
    return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, widths);
}

SIZE CDibDC::TabbedTextOut(int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin)
{
    // The framework's own version already draws on the output context alone.
    return CDC::TabbedTextOut(x, y, text, count, tabs, tabStops, tabOrigin);
}

int CDibDC::DrawText(LPCSTR text, int count, RECT* rect, UINT format)
{
    return ::DrawText(m_hDC, text, count, rect, format);
}

BOOL CDibDC::GrayString(CBrush* brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                        int height)
{
    // A null brush is passed on as a null handle, which GrayString accepts and replaces with the
    // brush used for window text.
    return ::GrayString(m_hDC, brush ? HBRUSH(brush->m_hObject.value) : HBRUSH(), output, data, count, x, y, width,
                        height);
}

int CDibDC::Escape(int escape, int count, LPCSTR input, void* output)
{
    return ::Escape(m_hDC, escape, count, input, output);
}
