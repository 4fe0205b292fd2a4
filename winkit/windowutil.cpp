/*
 * Helpers for placing, finding and messaging windows, reading their texts, drawing with GDI and
 * loading bitmaps from resources. The functions keep no state between calls, and the drawing ones
 * put back what they change in the caller's device context. Image drawing is built in layers:
 * AddColorToMask turns a colour into a monochrome mask, DrawEmbossedImage and
 * DrawTransparentStretch combine such masks with the picture, and DrawTransparentBitmap picks the
 * transparent colour and passes the work on. The inverting functions erase their own marks when
 * called a second time with the same arguments.
 */
#include "winkit/windowutil.h"

#include "platform/gdi/text.h"
#include "platform/kernel/ticks.h"
#include "platform/resources/resource.h"
#include "storage/geometry.h"
#include "storage/textutil.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

void CenterWindow(CWnd* wnd, CWnd* other)
{
    if (!wnd || !wnd->m_hWnd)
        return;
    // Without another window the parent is used, and without a parent the desktop.
    HWND over = other ? other->m_hWnd : ::GetParent(wnd->m_hWnd);
    if (!over)
        over = ::GetDesktopWindow();
    RECT r, o;
    wnd->GetWindowRect(&r);
    ::GetWindowRect(over, &o);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Over a window from 100 to 900 the middle is 500, so a width of 300 starts at 350.
    int x = (o.left + o.right) / 2 - w / 2;
    int y = (o.top + o.bottom) / 2 - h / 2;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A window past the right edge is moved back by the excess: at 900 with width 300 on a 1024
    // screen, 176 too far, it goes to 724.
    if (x < 0)
        x = 0;
    else if (x + w > sw)
        x -= x + w - sw;
    if (y < 0)
        y = 0;
    else if (y + h > sh)
        y -= y + h - sh;
    // A window larger than the screen keeps its top-left corner on it.
    x = std::max(x, 0);
    y = std::max(y, 0);
    POINT p{x, y};
    // MoveWindow takes a child's position in its parent's client coordinates, whereas everything
    // above is in screen coordinates.
    if (wnd->GetStyle() & WS_CHILD)
        ::ScreenToClient(::GetParent(wnd->m_hWnd), &p);
    ::MoveWindow(wnd->m_hWnd, p.x, p.y, w, h, TRUE);
}

int MessageBoxFormat(UINT style, UINT helpId, const char* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    FormatMessageStringV(text, format, args);
    va_end(args);
    return AfxMessageBox(text, style, helpId);
}

// Waits for the handler and returns its result. The message is packed with the control's handle in
// the low word and the code in the high word of lParam: handle 0x1234 with code 2 gives
// 0x00021234.
LRESULT SendCommandMessage(CWnd* wnd, UINT id, CWnd* control, UINT code)
{
    if (!wnd)
        return 0;
    return ::SendMessage(wnd->m_hWnd, WM_COMMAND, id,
                         MAKELPARAM(control ? control->m_hWnd.value : 0, static_cast<WORD>(code)));
}

// Packs the message as SendCommandMessage does but returns at once; the result tells only whether
// the message was queued.
BOOL PostCommandMessage(CWnd* wnd, UINT id, CWnd* control, UINT code)
{
    if (!wnd)
        return FALSE;
    return ::PostMessage(wnd->m_hWnd, WM_COMMAND, id,
                         MAKELPARAM(control ? control->m_hWnd.value : 0, static_cast<WORD>(code)));
}

BOOL IsKeyMessage(const MSG* msg, const UINT* keys)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR))
        return FALSE;
    // The list ends with 0. A null or empty list accepts any key.
    if (!keys || keys[0] == 0)
        return TRUE;
    // WM_KEYDOWN carries a virtual key and WM_CHAR a character code, and both are compared with
    // the same list. 13 matches Enter in either message.
    for (const UINT* k = keys; *k; ++k)
        if (*k == msg->wParam)
            return TRUE;
    return FALSE;
}

int GetMenuItemString(CMenu* menu, UINT item, CString& text, UINT flags)
{
    // Holds 255 characters and the terminator; a longer text is cut. Starting empty, it also gives
    // an empty text when there is no menu.
    char buffer[256] = "";
    int n = menu ? menu->GetMenuString(item, buffer, sizeof buffer, flags) : 0;
    text = buffer;
    return n;
}

int GetDialogItemString(CWnd* dialog, UINT id, CString& text)
{
    char buffer[256] = "";
    int n =
        dialog ? static_cast<int>(::GetDlgItemText(dialog->m_hWnd, static_cast<int>(id), buffer, sizeof buffer)) : 0;
    text = buffer;
    return n;
}

int DrawStringText(CDC* dc, const CString& text, RECT* rect, UINT format)
{
    return dc->DrawText(text, text.GetLength(), rect, format);
}

void GetStringTextExtent(CSize& size, CDC* dc, const CString& text)
{
    size = dc->GetTextExtent(text, text.GetLength());
}

void GetBitmapInfo(CBitmap* bitmap, BITMAP* info) { bitmap->GetObject(14, info); }

CWnd* FindVisibleChildAtPoint(CWnd* wnd, POINT point)
{
    if (!wnd)
        return nullptr;
    POINT screen = point;
    ::ClientToScreen(wnd->m_hWnd, &screen);
    // Children come in z-order from the top, so where visible ones overlap the uppermost is found.
    // Their own children are not searched.
    for (HWND c = ::GetWindow(wnd->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        ::GetWindowRect(c, &r);
        if (::PtInRect(&r, screen) && ::IsWindowVisible(c))
            return CWnd::FromHandle(c);
    }
    return nullptr;
}

CWnd* FindWindowByTitle(const char* text, BOOL prefix)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    for (HWND t = ::GetTopWindow(HWND()); t; t = ::GetWindow(t, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(t))
            continue;
        // Titles are compared by their first 127 characters, so a longer text cannot match
        // exactly.
        char title[128];
        ::GetWindowText(t, title, sizeof title);
        // With prefix set, an empty text matches the first visible window.
        if (prefix ? std::strncmp(title, text, n) == 0 : std::strcmp(title, text) == 0)
            return CWnd::FromHandle(t);
    }
    return nullptr;
}

// Works in two stages: waits up to the timeout for a window with the title to appear, then without
// a limit until it has gone. Messages are dispatched throughout, so the program's own windows keep
// responding.
BOOL WaitForProgramWindow(const char* titlePrefix, DWORD timeoutMs)
{
    auto pump = [] {
        MSG msg;
        while (::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
            // The quit message has been taken off the queue here, so it is posted again for the
            // outer message loop to see.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        return true;
    };
    DWORD start = GetTickCount();
    while (!FindWindowByTitle(titlePrefix, TRUE)) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return FALSE;
        if (!pump())
            return FALSE;
        Sleep(10);
    }
    // Quitting ends this wait too, but the result is still TRUE because the window did appear.
    while (FindWindowByTitle(titlePrefix, TRUE)) {
        if (!pump())
            break;
        Sleep(10);
    }
    return TRUE;
}

// The bounds are inclusive and stay inside the signed 16-bit range.
BOOL IsPointInGdiRange(LONG x, LONG y) { return x >= -31999 && x <= 31999 && y >= -31999 && y <= 31999; }

void FillSolidRect(CDC* dc, const RECT* rect, COLORREF color)
{
    COLORREF old = dc->SetBkColor(color);
    // An empty string with ETO_OPAQUE draws no text but fills the rectangle with the background
    // colour, so no brush has to be made.
    dc->ExtTextOut(rect->left, rect->top, ETO_OPAQUE, rect, "", 0, nullptr);
    dc->SetBkColor(old);
}

void FrameSolidRect(CDC* dc, const RECT* rect, COLORREF color, int t)
{
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The side bars run between the top and bottom ones. For 10 by 8 with thickness 2 the bars
    // take rows 0 to 1 and 6 to 7, the sides rows 2 to 5. When no interior would be left, the
    // whole rectangle is filled.
    if (2 * t < w && 2 * t < h) {
        RECT top{rect->left, rect->top, rect->right, rect->top + t};
        RECT bottom{rect->left, rect->bottom - t, rect->right, rect->bottom};
        RECT left{rect->left, rect->top + t, rect->left + t, rect->bottom - t};
        RECT right{rect->right - t, rect->top + t, rect->right, rect->bottom - t};
        FillSolidRect(dc, &top, color);
        FillSolidRect(dc, &bottom, color);
        FillSolidRect(dc, &left, color);
        FillSolidRect(dc, &right, color);
    } else {
        FillSolidRect(dc, rect, color);
    }
}

void InvertRectangle(CDC* dc, int left, int top, int right, int bottom, const RECT* clip)
{
    CRect r(left, top, right, bottom);
    if (clip && !r.IntersectRect(r, *clip))
        return;
    CGdiObject* old = dc->SelectStockObject(WHITE_BRUSH);
    // With a white brush PATINVERT flips every colour bit, so a second identical call restores the
    // picture.
    dc->PatBlt(r.left, r.top, r.Width(), r.Height(), PATINVERT);
    if (old)
        dc->SelectObject(static_cast<CBrush*>(old));
}

void InvertFrame(CDC* dc, int left, int top, int right, int bottom, int thickness, const RECT* clip)
{
    // The thickness is held to half the shorter side so that opposite bars cannot overlap. If that
    // leaves 0, as with a side of one pixel, the whole rectangle is inverted.
    int t = std::min(thickness, std::min(right - left, bottom - top) / 2);
    if (t <= 0) {
        InvertRectangle(dc, left, top, right, bottom, clip);
        return;
    }
    // Each bar stops short of one corner and the next bar takes it. A corner covered twice would
    // be inverted back and show as a gap.
    InvertRectangle(dc, left, top, right - t, top + t, clip);        // top
    InvertRectangle(dc, right - t, top, right, bottom - t, clip);    // right
    InvertRectangle(dc, left + t, bottom - t, right, bottom, clip);  // bottom
    InvertRectangle(dc, left, top + t, left + t, bottom, clip);      // left
}

// The right and bottom bounds are exclusive, so the handle is 7 by 7 pixels with the point in its
// middle.
void DrawHandle(CDC* dc, int x, int y) { InvertRectangle(dc, x - 3, y - 3, x + 4, y + 4, nullptr); }

void DrawRotatedHandle(CDC* dc, POINT point, double angle, POINT centre)
{
    // Coordinates are doubled so that the middle of a pixel is a whole number: pixel 10 spans 10
    // to 11 and its middle, 10.5, becomes 21. Hence the centre is 2 * c + 1.
    POINT corners[4] = {{2 * (point.x - 3), 2 * (point.y - 3)},
                        {2 * (point.x + 4), 2 * (point.y - 3)},
                        {2 * (point.x + 4), 2 * (point.y + 4)},
                        {2 * (point.x - 3), 2 * (point.y + 4)}};
    RotatePoints(corners, 4, POINT{2 * centre.x + 1, 2 * centre.y + 1}, angle);
    for (POINT& p : corners) {
        p.x /= 2;
        p.y /= 2;
    }
    // Without a pen the polygon has no outline, and R2_NOT inverts its interior whatever the brush
    // colour, so drawing it again removes it.
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    int oldRop = dc->SetROP2(R2_NOT);
    dc->Polygon(corners, 4);
    dc->SetROP2(oldRop);
    if (oldBrush)
        dc->SelectObject(static_cast<CBrush*>(oldBrush));
    if (oldPen)
        dc->SelectObject(static_cast<CPen*>(oldPen));
}

void DrawXorPolyline(CDC* dc, const POINT16* points, int count, BOOL close)
{
    if (!points || count <= 0)
        return;
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old = dc->SelectObject(&pen);
    // XOR with a white pen flips the pixels under the line, so the same call again erases it.
    int oldRop = dc->SetROP2(R2_XORPEN);
    dc->MoveTo(points[0].x, points[0].y);
    for (int i = count - 1; i >= 1; --i)
        dc->LineTo(points[i].x, points[i].y);
    // With two points the closing line would run back over the only segment and cancel it.
    if (close && count > 2)
        dc->LineTo(points[0].x, points[0].y);
    dc->SetROP2(oldRop);
    // The local pen must be out of the device context before its destructor deletes it.
    dc->SelectObject(old);
}

BOOL Draw3DBox(CDC* dc, const RECT* rect, COLORREF outerBR, COLORREF outerTL, COLORREF innerBR, COLORREF innerTL,
               COLORREF fill, int w, BOOL inner, BOOL fillFlag, BOOL mono)
{
    // The saved state is restored on both ways out, and an exception while drawing becomes the
    // result 0.
    int saved = dc->SaveDC();
    try {
        // Only the edges turn black; the fill keeps its colour.
        if (mono)
            outerBR = outerTL = innerBR = innerTL = RGB(0, 0, 0);
        const int L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
        auto line = [&](COLORREF c, int x0, int y0, int x1, int y1) {
            CPen pen(PS_SOLID, 1, c);
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(x0, y0);
            dc->LineTo(x1, y1);
            dc->SelectObject(old);
        };
        // Each line in is one pixel shorter, which cuts the corners diagonally. With R = 20 and w
        // = 2 the top rows end at x = 18 and 17, as LineTo leaves out its end point, and the
        // bottom-right colour takes the rest.
        for (int i = 0; i < w; ++i) {
            line(outerTL, L, T + i, R - i - 1, T + i);
            line(outerTL, L + i, T + w, L + i, B - i - 1);
        }
        for (int i = 0; i < w; ++i) {
            line(outerBR, L + i, B - i - 1, R, B - i - 1);
            line(outerBR, R - i - 1, T + i, R - i - 1, B - w);
        }
        if (inner) {
            line(innerTL, L + w, T + w, R - w - 1, T + w);
            line(innerTL, L + w, T + w + 1, L + w, B - w - 1);
            line(innerBR, L + w, B - w - 1, R - w, B - w - 1);
            line(innerBR, R - w - 1, T + w, R - w - 1, B - w - 1);
        }
        if (fillFlag) {
            // The fill starts inside the edges: with w = 2 and the inner line, 3 pixels in.
            int d = w + (inner ? 1 : 0);
            CRect f(L + d, T + d, R - d, B - d);
            CBrush brush(fill);
            dc->FillRect(&f, &brush);
        }
    } catch (...) {
        dc->RestoreDC(saved);
        return 0;
    }
    dc->RestoreDC(saved);
    return 1;
}

void AddColorToMask(CDC*& maskDC, CBitmap*& maskBitmap, RECT& maskRect, CDC* source, const RECT& sourceRect,
                    COLORREF color, BOOL first)
{
    int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
    // The first call creates the device context and the bitmap, and the caller has to delete both.
    // Later calls must pass a source rectangle of the same size.
    if (first) {
        maskDC = new CDC;
        maskDC->CreateCompatibleDC(source);
        maskBitmap = new CBitmap;
        maskBitmap->CreateBitmap(w, h, 1, 1, nullptr);
        maskDC->SelectObject(maskBitmap);
        maskRect = RECT{0, 0, w, h};
    }
    // Copying colour to monochrome turns pixels of the source's background colour into 1 and the
    // others into 0. SRCPAINT then adds a further colour to the bits already set.
    COLORREF oldBk = source->SetBkColor(color);
    maskDC->BitBlt(maskRect.left, maskRect.top, w, h, source, sourceRect.left, sourceRect.top,
                   first ? SRCCOPY : SRCPAINT);
    source->SetBkColor(oldBk);
}

void PaintColorThroughMask(CDC* dc, const RECT& dest, CDC* maskDC, const RECT& maskRect, COLORREF color, BOOL flag)
{
    int saved = dc->SaveDC();
    CBrush brush(color);
    dc->SelectObject(&brush);
    // With these colours a mask bit of 0 expands to all zeros and 1 to all ones, which lets the
    // raster operation choose per pixel between brush and destination.
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetStretchBltMode(COLORONCOLOR);
    dc->StretchBlt(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, maskDC, maskRect.left,
                   maskRect.top, maskRect.right - maskRect.left, maskRect.bottom - maskRect.top,
                   flag ? 0x00E20746 : 0x00B8074A);
    dc->RestoreDC(saved);
}

void DrawEmbossedImage(CDC* dc, const RECT& rect, COLORREF first, COLORREF second, COLORREF highlight, COLORREF shadow)
{
    CDC* maskDC = nullptr;
    CBitmap* mask = nullptr;
    RECT maskRect{};
    // Both colours must be in the mask before the fill below wipes the image they are read from.
    AddColorToMask(maskDC, mask, maskRect, dc, rect, first, TRUE);
    AddColorToMask(maskDC, mask, maskRect, dc, rect, second, FALSE);
    FillSolidRect(dc, &rect, first);
    RECT moved = rect;
    ::OffsetRect(&moved, 1, 1);
    // The highlight goes down first, one pixel right and below, so that the shadow at the original
    // place covers all but its edge.
    PaintColorThroughMask(dc, moved, maskDC, maskRect, highlight, FALSE);
    PaintColorThroughMask(dc, rect, maskDC, maskRect, shadow, FALSE);
    // The device context goes first because a bitmap still selected into one cannot be deleted.
    delete maskDC;
    delete mask;
}

void DrawTransparentStretch(CDC* dc, const RECT& dest, CDC* source, const RECT& sourceRect, COLORREF transparent)
{
    int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
    CDC copyDC;
    copyDC.CreateCompatibleDC(dc);
    CBitmap copy;
    copy.CreateCompatibleBitmap(dc, w, h);
    CBitmap* oldCopy = copyDC.SelectObject(&copy);
    copyDC.BitBlt(0, 0, w, h, source, sourceRect.left, sourceRect.top, SRCCOPY);
    CDC* maskDC = nullptr;
    CBitmap* mask = nullptr;
    RECT maskRect{};
    AddColorToMask(maskDC, mask, maskRect, &copyDC, RECT{0, 0, w, h}, transparent, TRUE);
    // Black out the transparent pixels of the copy.
    copyDC.SetBkColor(RGB(255, 255, 255));
    copyDC.SetTextColor(RGB(0, 0, 0));
    copyDC.BitBlt(0, 0, w, h, maskDC, 0, 0, 0x00220326 /* DSna: keep where the mask is 0 */);
    // COLORONCOLOR drops pixels instead of blending them, so the mask and the picture stretch
    // alike and their edges stay together.
    int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
    COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    // The AND keeps the destination where the mask is white and blackens it where the picture
    // goes. The OR then adds the copy: a transparent pixel gives D | 0 = D, an opaque one 0 | S =
    // S.
    dc->StretchBlt(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, maskDC, 0, 0, w, h, SRCAND);
    dc->StretchBlt(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, &copyDC, 0, 0, w, h, SRCPAINT);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    dc->SetStretchBltMode(oldMode);
    // The copy is destroyed before its device context, so it has to be deselected here.
    copyDC.SelectObject(oldCopy);
    delete maskDC;
    delete mask;
}

void DrawTransparentBitmap(CDC* dc, const RECT& dest, CBitmap* bitmap, const RECT* sourceRect, CPalette* palette, int x,
                           int y)
{
    BITMAP info{};
    bitmap->GetObject(sizeof info, &info);
    // The structure starts zeroed, so a failed GetObject ends here as well.
    if (info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CPalette* oldPalette = palette ? mem.SelectPalette(palette, FALSE) : nullptr;
    CBitmap* old = mem.SelectObject(bitmap);
    RECT src = sourceRect ? *sourceRect : RECT{0, 0, info.bmWidth, info.bmHeight};
    // The position is limited to the last column and row: x = 40 in a bitmap 16 wide reads column
    // 15.
    COLORREF transparent = mem.GetPixel(std::min<int>(x, info.bmWidth - 1), std::min<int>(y, info.bmHeight - 1));
    DrawTransparentStretch(dc, dest, &mem, src, transparent);
    mem.SelectObject(old);
    if (oldPalette)
        mem.SelectPalette(oldPalette, FALSE);
}

// A damaged bundle must not make the bitmap read past the resource's bytes.
BOOL DibFitsIn(const BITMAPINFOHEADER& header, DWORD size)
{
    if (size < sizeof(BITMAPINFOHEADER) || header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size)
        return FALSE;
    const int bits = header.biBitCount;
    // A negative height marks a top-down bitmap and is accepted; zero is not. The size limits keep
    // the later products small.
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biWidth > 0x8000 || header.biHeight > 0x8000 || header.biHeight < -0x8000)
        return FALSE;
    // Bitmaps of up to 8 bits are taken to have a full colour table, 256 entries at 8 bits.
    // LoadDIBResource finds the pixels by the same rule, so the two must change together.
    const uint64_t colors = bits <= 8 ? (uint64_t{1} << bits) : 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits need 30 bytes and take 32.
    const uint64_t stride = ((static_cast<uint64_t>(header.biWidth) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight);
    // An 8-bit bitmap of 16 by 16 with a 40-byte header needs 40 + 1024 + 256 = 1320 bytes.
    return header.biSize + colors * sizeof(RGBQUAD) + stride * rows <= size;
}

BOOL LoadDIBResource(CBitmap& bitmap, LPCSTR name, CPalette* palette, LPCSTR type)
{
    HINSTANCE lib = AfxGetResourceHandle();
    HRSRC res = ::FindResource(lib, name, type);
    if (!res)
        return 0;
    HGLOBAL loaded = ::LoadResource(lib, res);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(::LockResource(loaded));
    BOOL ok = 0;
    // The size check comes before any address is worked out from the header's fields.
    if (header && DibFitsIn(*header, ::SizeofResource(lib, res))) {
        size_t colors = header->biBitCount <= 8 ? (size_t{1} << header->biBitCount) : 0;
        const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize + colors * sizeof(RGBQUAD);
        HDC screen = ::GetDC(HWND());
        HPALETTE oldPalette;
        // The palette must be realised on the screen before the bitmap is made, because the
        // colours are matched to it then.
        if (palette) {
            oldPalette = ::SelectPalette(screen, *palette, FALSE);
            ::RealizePalette(screen);
        }
        HBITMAP made = ::CreateDIBitmap(screen, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header),
                                        DIB_RGB_COLORS);
        if (palette)
            ::SelectPalette(screen, oldPalette, FALSE);
        ::ReleaseDC(HWND(), screen);
        // Once attached, the handle belongs to the bitmap object; if attaching fails it is deleted
        // here.
        ok = made && bitmap.Attach(made) ? 1 : 0;
        if (made && !ok)
            ::DeleteObject(made);
    }
    // Released only now, since the header and pixels were read straight from the locked resource.
    if (loaded) {
        ::UnlockResource(loaded);
        ::FreeResource(loaded);
    }
    return ok;
}
