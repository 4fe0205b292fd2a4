// The framework's drawing classes: CGdiObject and its pens, brushes, fonts, bitmaps,
// palettes and regions, and CDC over a device context.
//
// CDC keeps two handles, as the framework does: output goes to m_hDC, queries and
// measurement to m_hAttribDC, and attribute changes to both. The output operations a
// subclass may redirect (PtVisible, RectVisible, TextOut, ExtTextOut, TabbedTextOut,
// DrawText, GrayString, Escape) are virtual.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/object.h"
#include "platform/gdi/font.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/text.h"
#include "platform/gdi/wingdi.h"

// Holds one untyped GDI handle that the derived classes read back as their own handle type; a
// default-constructed object needs a Create call or Attach before use.
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    HGDIOBJ m_hObject;

    // Reads the member directly, so it needs a real object: a null wrapper pointer has to be
    // tested by the caller.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // A wrapper for a handle owned elsewhere; temporary wrappers live until DeleteTempMap.
    static CGdiObject* FromHandle(HGDIOBJ h);
    // Pointers from FromHandle may be temporary wrappers, so do not keep one in a member or across
    // the message loop; keep the handle and ask again.
    static void DeleteTempMap();
    BOOL Attach(HGDIOBJ h);
    // The handle passes to the caller, who must then see to its deletion.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int count, void* buffer) const;
    BOOL CreateStockObject(int index);
    BOOL UnrealizeObject();
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // Throws the framework's resource exception when the pen cannot be made.
    CPen(int style, int width, COLORREF color);
    // The cast is unchecked: the HPEN parameter type is the only assurance that the object is a
    // pen. The other typed FromHandle members work the same way.
    static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
    operator HPEN() const { return HPEN(m_hObject.value); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePenIndirect(const LOGPEN* pen);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color);
    CBrush(int hatch, COLORREF color);
    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
    operator HBRUSH() const { return HBRUSH(m_hObject.value); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHatchBrush(int index, COLORREF color);
    BOOL CreatePatternBrush(class CBitmap* bitmap);
    BOOL CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage);
    BOOL CreateDIBPatternBrush(const void* packedDib, UINT usage);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
    operator HFONT() const { return HFONT(m_hObject.value); }
    BOOL CreateFontIndirect(const LOGFONT* logFont);
    // Angles are in tenths of a degree, so an escapement of 900 sets text running straight up. A
    // negative height asks for that character height, a positive one for the cell height with its
    // internal leading.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCSTR faceName);
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
    operator HBITMAP() const { return HBITMAP(m_hObject.value); }
    // Rows in bits are padded to 16-bit words: a monochrome row 17 pixels wide takes 4 bytes, not
    // 3.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    BOOL CreateBitmapIndirect(const BITMAP* bitmap);
    // Pass the context of a real display or window for a colour bitmap: a new memory context still
    // holds a one-pixel monochrome bitmap, and a bitmap compatible with it is monochrome too.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    DWORD SetBitmapBits(DWORD count, const void* bits);
    DWORD GetBitmapBits(DWORD count, void* bits) const;
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
    operator HPALETTE() const { return HPALETTE(m_hObject.value); }
    BOOL CreatePalette(const LOGPALETTE* palette);
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;
    UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries);
    UINT GetNearestPaletteIndex(COLORREF color) const;
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
    operator HRGN() const { return HRGN(m_hObject.value); }
    // The right and bottom edges lie outside the region: 0, 0, 10, 10 covers pixels 0 to 9 each
    // way.
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreateEllipticRgnIndirect(const RECT* rect);
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode);
    BOOL CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode);
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
    void SetRectRgn(int l, int t, int r, int b);
    void SetRectRgn(const RECT* rect);
    // Stores the result in this object, which must already hold a region; that can be an empty
    // rectangle made just for it. The answer is the kind of region that came out, or ERROR.
    int CombineRgn(CRgn* a, CRgn* b, int mode);
    int CopyRgn(CRgn* src);
    BOOL EqualRgn(CRgn* other) const;
    int OffsetRgn(int x, int y);
    int OffsetRgn(POINT point);
    int GetRgnBox(RECT* rect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const;
    BOOL RectInRegion(const RECT* rect) const;
};

// Wraps a device context for output and one for queries, which are the same handle after Attach
// but may differ, for example while a metafile records output and a real device answers
// measurements. Code added here has to choose the handle by that split.
class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;

    HDC m_hDC;
    HDC m_hAttribDC;
    BOOL m_bPrinting = FALSE;

    HDC GetSafeHdc() const { return m_hDC; }
    // A global GDI call given a CDC gets the output handle alone, so changing an attribute that
    // way leaves m_hAttribDC out of step when the two differ.
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);
    static void DeleteTempMap();
    // Both handles become hdc; FALSE for a null handle.
    BOOL Attach(HDC hdc);
    HDC Detach();
    virtual void SetAttribDC(HDC hdc);
    virtual void SetOutputDC(HDC hdc);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();
    BOOL IsPrinting() const { return m_bPrinting; }

    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
    BOOL CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    virtual int SaveDC();
    // A negative number counts back from the latest save, so -1 undoes the last SaveDC. A positive
    // one names a level: with levels 1 to 3 saved, restoring 2 discards 3 as well.
    virtual BOOL RestoreDC(int saved);
    int GetDeviceCaps(int index) const;

    // Objects (selected into both contexts; the answer is the attribute context's previous object).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    // This is the one virtual SelectObject. A subclass that overrides it hides the other overloads
    // by name unless it brings them in with a using-declaration.
    virtual CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Returns the kind of region selected, not a previous object; GDI clips with a copy, so the
    // caller may delete the region afterwards.
    int SelectObject(CRgn* rgn);
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    // Attributes.
    virtual COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    virtual COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    int SetROP2(int mode);
    int GetROP2() const;
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const;
    int SetTextCharacterExtra(int extra);
    int SetTextJustification(int breakExtra, int breakCount);
    DWORD SetBrushOrg(int x, int y);
    COLORREF GetNearestColor(COLORREF color) const;

    // Mapping.
    virtual int SetMapMode(int mode);
    int GetMapMode() const;
    virtual DWORD SetViewportOrg(int x, int y);
    virtual DWORD OffsetViewportOrg(int dx, int dy);
    virtual DWORD SetViewportExt(int x, int y);
    // Each extent is multiplied by the first number and divided by the second: 300 with xn 2 and
    // xd 3 becomes 200. The divisors must not be zero.
    virtual DWORD ScaleViewportExt(int xn, int xd, int yn, int yd);
    virtual DWORD SetWindowOrg(int x, int y);
    virtual DWORD OffsetWindowOrg(int dx, int dy);
    virtual DWORD SetWindowExt(int x, int y);
    virtual DWORD ScaleWindowExt(int xn, int xd, int yn, int yd);
    // Packs x into the low word and y into the high word, both signed: an x of -5 arrives as
    // 0xFFFB, so cast each half to a 16-bit signed value before use.
    DWORD GetViewportOrg() const;
    DWORD GetViewportExt() const;
    DWORD GetWindowOrg() const;
    DWORD GetWindowExt() const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;
    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;

    // Clipping.
    int GetClipBox(RECT* rect) const;
    int SelectClipRgn(CRgn* rgn);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const RECT* rect);
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(const RECT* rect);
    int OffsetClipRgn(int dx, int dy);
    virtual BOOL PtVisible(int x, int y) const;
    virtual BOOL RectVisible(const RECT* rect) const;

    // Drawing.
    DWORD MoveTo(int x, int y);
    DWORD MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    DWORD GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyPolygon(const POINT* points, const int* counts, int polygons);
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const RECT* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h);
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    void FillRect(const RECT* rect, CBrush* brush);
    void FrameRect(const RECT* rect, CBrush* brush);
    void InvertRect(const RECT* rect);
    void DrawFocusRect(const RECT* rect);
    BOOL FillRgn(CRgn* rgn, CBrush* brush);
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int width, int height);
    BOOL InvertRgn(CRgn* rgn);
    BOOL PaintRgn(CRgn* rgn);
    BOOL FloodFill(int x, int y, COLORREF border);
    BOOL ExtFloodFill(int x, int y, COLORREF color, UINT type);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    DWORD rop);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // Text (measurement on the attribute context).
    virtual BOOL TextOut(int x, int y, LPCSTR text, int count);
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths);
    virtual SIZE TabbedTextOut(int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin);
    virtual int DrawText(LPCSTR text, int count, RECT* rect, UINT format);
    virtual BOOL GrayString(CBrush* brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                            int height);
    virtual int Escape(int escape, int count, LPCSTR input, void* output);
    SIZE GetTextExtent(LPCSTR text, int count) const;
    // Measures on m_hDC, where GetTextExtent uses m_hAttribDC; the answers can differ when the
    // contexts do.
    SIZE GetOutputTextExtent(LPCSTR text, int count) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    int GetTextFace(int count, LPSTR face) const;
};

// A context that records into a metafile. It has no attribute context until the
// caller gives one (queries and measurement then go there).
class CMetaFileDC : public CDC {
    DECLARE_DYNAMIC(CMetaFileDC)
public:
    CMetaFileDC() = default;
    // An unclosed recording is closed and its metafile deleted.
    ~CMetaFileDC() override;
    // A memory metafile when the name is null.
    BOOL Create(LPCSTR fileName = nullptr);
    // Ends the recording and passes the metafile to the caller, who has to delete it; the
    // destructor cleans up only a recording left unclosed.
    HMETAFILE Close();
};
