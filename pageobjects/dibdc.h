// A device context that draws into a device-independent bitmap in memory, through
// the "ORVDIB" driver; thumbnails, previews and exported pictures render into it.
#pragma once

#include "platform/winframework/afxgdi.h"

class CDibDC : public CDC {
public:
    CDibDC() = default;
    ~CDibDC() override = default;

    // Opens the driver on the caller's packed DIB (header, colour table, bits) and
    // attaches the context; 0 when the driver refuses the header.
    BOOL Create(const BITMAPINFOHEADER* header);

    // These act on the output context alone.
    BOOL PtVisible(int x, int y) const override;
    BOOL RectVisible(const RECT* rect) const override;
    BOOL TextOut(int x, int y, LPCSTR text, int count) override;
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths) override;
    SIZE TabbedTextOut(int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin) override;
    int DrawText(LPCSTR text, int count, RECT* rect, UINT format) override;
    BOOL GrayString(CBrush* brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                    int height) override;
    int Escape(int escape, int count, LPCSTR input, void* output) override;
};
