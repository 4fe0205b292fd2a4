// Threads: one thread only, the message loop's.
// Helpers over windows, menus and drawing that the shell, views, controls and dialogs
// share: placing windows, formatted boxes, command messages, menu and dialog texts,
// three-dimensional boxes, solid and inverted frames, selection handles, masked and
// transparent bitmaps, DIB resources and waiting for another program's window.
// Device coordinates are 16-bit. None of them keeps state.
#pragma once

#include "platform/winframework/afxwin.h"

struct POINT16 {
    int16_t x = 0;
    int16_t y = 0;
};

// Centres wnd over other (null: its parent, or the desktop), halving with truncation,
// then pushes it back onto the screen; repaints. A null window does nothing.
void CenterWindow(CWnd* wnd, CWnd* other);
int MessageBoxFormat(UINT style, UINT helpId, const char* format, ...);
// WM_COMMAND with wParam = id, lParam = MAKELONG(control, code).
LRESULT SendCommandMessage(CWnd* wnd, UINT id, CWnd* control, UINT code);
BOOL PostCommandMessage(CWnd* wnd, UINT id, CWnd* control, UINT code);
// A key-down or character message whose key is one of keys (ending with 0); a list
// starting with 0 takes any key.
BOOL IsKeyMessage(const MSG* msg, const UINT* keys);
int GetMenuItemString(CMenu* menu, UINT item, CString& text, UINT flags);
int GetDialogItemString(CWnd* dialog, UINT id, CString& text);
int DrawStringText(CDC* dc, const CString& text, RECT* rect, UINT format);
void GetStringTextExtent(CSize& size, CDC* dc, const CString& text);
void GetBitmapInfo(CBitmap* bitmap, BITMAP* info);
// The first visible child, in child order, whose window rectangle holds the point
// (client coordinates of wnd).
CWnd* FindVisibleChildAtPoint(CWnd* wnd, POINT point);
// The first visible top-level window titled text (with prefix: beginning with it).
CWnd* FindWindowByTitle(const char* text, BOOL prefix);
// Dispatching messages, waits until a window titled with the prefix shows (up to
// timeoutMs), then until it has gone: 1; 0 on time-out.
BOOL WaitForProgramWindow(const char* titlePrefix, DWORD timeoutMs);
BOOL IsPointInGdiRange(LONG x, LONG y);

void FillSolidRect(CDC* dc, const RECT* rect, COLORREF color);
void FrameSolidRect(CDC* dc, const RECT* rect, COLORREF color, int thickness);
void InvertRectangle(CDC* dc, int left, int top, int right, int bottom, const RECT* clip);
void InvertFrame(CDC* dc, int left, int top, int right, int bottom, int thickness, const RECT* clip);
void DrawHandle(CDC* dc, int x, int y);
void DrawRotatedHandle(CDC* dc, POINT point, double angle, POINT centre);
void DrawXorPolyline(CDC* dc, const POINT16* points, int count, BOOL close);
BOOL Draw3DBox(CDC* dc, const RECT* rect, COLORREF outerBottomRight, COLORREF outerTopLeft, COLORREF innerBottomRight,
               COLORREF innerTopLeft, COLORREF fill, int bevel, BOOL inner, BOOL fillFlag, BOOL monochrome);

// Mask drawing. The first AddColorToMask makes maskDC and maskBitmap (owned by the
// caller afterwards, who deletes them) and sets maskRect to (0, 0, width, height).
void AddColorToMask(CDC*& maskDC, CBitmap*& maskBitmap, RECT& maskRect, CDC* source, const RECT& sourceRect,
                    COLORREF color, BOOL first);
void PaintColorThroughMask(CDC* dc, const RECT& dest, CDC* maskDC, const RECT& maskRect, COLORREF color, BOOL flag);
void DrawEmbossedImage(CDC* dc, const RECT& rect, COLORREF first, COLORREF second, COLORREF highlight, COLORREF shadow);
void DrawTransparentStretch(CDC* dc, const RECT& dest, CDC* source, const RECT& sourceRect, COLORREF transparent);
void DrawTransparentBitmap(CDC* dc, const RECT& dest, CBitmap* bitmap, const RECT* sourceRect, CPalette* palette, int x,
                           int y);
// A device bitmap from a DIB resource of the resource library (type: RT_BITMAP or a
// custom type); 1 on success, 0 when any step fails (a DIB that DibFitsIn refuses too).
BOOL LoadDIBResource(CBitmap& bitmap, LPCSTR name, CPalette* palette, LPCSTR type);
// Whether an uncompressed packed DIB of 1, 4, 8 or 24 bits (header, full colour table, rows)
// lies whole within `size` bytes.
BOOL DibFitsIn(const BITMAPINFOHEADER& header, DWORD size);
