// The rendering context every drawing call goes through: the device context drawn
// into, the device's resolution and kind, the zoom, the mapping of document
// coordinates (1/1800 inch, 32-bit) to device pixels (16-bit), the clip region, the
// abort and progress callbacks, the draw hooks run around each object, an overlay
// object and the two gamma tables.
//
// Document to device, for one coordinate (x with the x fields, y with the y fields):
//   device = floor(((document * resolution - origin) * numerator) / (1800 * denominator))
//            + device offset
// computed either with a 64-bit product (the wide path) or in 32 bits with a
// divide-first fall-back for large values (the narrow path), as UseWideArithmetic says.
//
// A context owns nothing: the DC, clip region, gamma tables, hook data and overlay
// object belong to whoever installed them.
#pragma once

#include "platform/base/windef.h"
#include "storage/elementarray.h"
#include "storage/errorcode.h"

class CRenderContext;

// Returns non-zero when drawing must stop.
using RenderAbortProc = BOOL (*)(void* data);
// Told about each object drawn.
using RenderProgressProc = void (*)(void* object, LONG value, void* data);
// Called with the phase (0 before an object draws, 1 after) and the device rectangle
// being drawn (or none); the results of all hooks are OR-ed into the hook state.
using RenderDrawHookProc = WORD (*)(CRenderContext* context, int phase, const RECT* rect, void* data);

struct RenderDrawHook {
    RenderDrawHookProc function;
    void* data;
};

// An object drawn over the page (a selection or guide layer of the view).
class CRenderOverlay {
public:
    virtual ~CRenderOverlay() = default;
    virtual WORD DrawOverlay(CRenderContext* context, const RECT* rect) = 0;
    // Called by the object-list drawing at the end of a pass.
    virtual void Finish(CRenderContext* context, const RECT* rect) = 0;
};

// Program-wide switch of the arithmetic path; set at start-up.
extern WORD UseWideArithmetic;
// 1 when the processor flags of GetWinFlags name a 386 or 486 or enhanced mode
// (0x2C) and the [Debug] No386 setting is 0.
WORD DetectWideArithmetic(DWORD winFlags, LONG no386Setting);

// The printer's PostScript type, from its "PostscriptType" setting.
WORD GetPostscriptType();
void SetPostscriptType(WORD type);

// Per-printer gamma settings (thousandths) and their defaults.
constexpr WORD DEFAULT_OUTLINE_GAMMA = 1000;      // "OutlineGammaValue"
constexpr WORD DEFAULT_BITMAP_GAMMA = 400;        // "GammaValue"
constexpr WORD DEFAULT_FAST_BITMAP_GAMMA = 1000;  // "FastBitmapGammaValue"

// table[i] = int(0.5 + 255 * (i / 255) ^ (gamma / 1000)).
void BuildGammaTable(BYTE* table, int gamma);
// The program-wide identity table (gamma 1000) that screen contexts point at; no
// context's SetGamma rewrites it.
BYTE* DefaultGammaTable();

// Device clip limits of ClipRectToDevice.
constexpr LONG DEVICE_CLIP_LIMIT = 32000;

// Raster types of DetectRasterType.
enum : SHORT {
    RASTER_MONO = 0,     // one plane, 1 bit, 2 colours
    RASTER_PLANAR = 1,   // 3 or 4 planes of 1 bit
    RASTER_PALETTE = 2,  // one plane of 8 bits on a palette device
    RASTER_8BIT = 3,     // any other device of at most 8 bits and 256 colours
    RASTER_24BIT = 4,    // everything deeper
};

class CRenderContext {
public:
    CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    void SetZoom(WORD numerator, WORD denominator);
    void SetProgressCallback(RenderProgressProc callback, void* data);
    void SetAbortCallback(RenderAbortProc callback, void* data)
    {
        m_abortProc = callback;
        m_abortData = data;
    }
    // Newest first; the element array's error code.
    ERRORCODE AddDrawHook(RenderDrawHookProc function, void* data);
    // The first entry of the function; nothing when none.
    void RemoveDrawHook(RenderDrawHookProc function);
    void CallDrawHooks(int phase, const RECT* rect);
    BOOL CheckAbort() const;
    void ReportProgress(void* object, LONG value);
    WORD CallObjectHook(const RECT* rect);
    // Reads the device's colour depth into raster type, bits and planes and takes
    // the PostScript type when it is a printer.
    SHORT DetectRasterType(HDC hdc, BOOL printer);
    // -1 keeps a gamma and its table; a positive value replaces the gamma; any other
    // value rebuilds the table from the current gamma. A table that is the shared
    // default is left as it is: a context that changes gamma brings tables of its own.
    void SetGamma(int outlineGamma, int bitmapGamma);
    void UpdateScaleFactors();
    int GetEffectiveDpiX() const;
    int GetEffectiveDpiY() const;

    // In place, 32-bit results; with keepNonEmpty a zero width or height becomes 1.
    void MapRectToDevice(RECT& rect, BOOL keepNonEmpty) const;
    // Limits default to +-DEVICE_CLIP_LIMIT; 0 when nothing is left.
    static BOOL ClipRectToDevice(const RECT& mapped, RECT& out, const RECT* limits = nullptr);
    SHORT DocToDeviceX(LONG x) const;
    SHORT DocToDeviceY(LONG y) const;
    LONG DeviceToDocX(SHORT x) const;
    LONG DeviceToDocY(SHORT y) const;
    void DocToDevicePoint(LONG x, LONG y, SHORT out[2]) const;
    void DeviceToDocPoint(POINT device, LONG out[2]) const;
    // Right and bottom round up at zooms other than 1:1, so the result covers what
    // MapRectToDevice made of it.
    void MapRectFromDevice(const RECT& device, RECT& out) const;
    // The document rectangle of the 15-pixel handle square around a device point.
    RECT HandleRectAt(POINT device) const;

    void* m_abortData = nullptr;
    RenderAbortProc m_abortProc = nullptr;
    void* m_progressData = nullptr;
    RenderProgressProc m_progressProc = nullptr;
    CElementArray m_drawHooks;
    WORD m_progressEnabled = 0;
    WORD m_hookState = 1;
    WORD m_zoomNumerator = 1;
    WORD m_zoomDenominator = 1;
    DWORD m_zoomDivisor = 1800;  // denominator * 1800
    HDC m_hAttribDC;             // when set, capability queries and compatible DCs use it
    SHORT m_rasterType = RASTER_MONO;
    SHORT m_bitsPerPixel = 1;
    SHORT m_planes = 1;
    SHORT m_reserved1 = 1;
    WORD m_noOverlay = 0;  // printing or drawing into a memory bitmap
    WORD m_postscriptType = 0;
    WORD m_reserved2 = 0;
    WORD m_overlaySuppressed = 0;
    WORD m_preview = 0;
    WORD m_resolutionX = 0;  // pixels per inch, print scale included
    WORD m_resolutionY = 0;
    LONG m_originX = 0;  // in 1/1800 of a device pixel
    LONG m_originY = 0;
    RECT m_updateRect;
    SHORT m_deviceOffsetX = 0;
    SHORT m_deviceOffsetY = 0;
    HDC m_hDC;
    HRGN m_hClipRgn;
    HWND m_hWnd;  // none when printing
    RECT m_surfaceRect{};
    RECT m_docClipRect;
    CRenderOverlay* m_pOverlay = nullptr;
    WORD m_outlineGamma = 1000;
    BYTE* m_pOutlineGammaTable = nullptr;
    WORD m_bitmapGamma = 1000;
    BYTE* m_pBitmapGammaTable = nullptr;
    WORD m_printingPages = 0;
    WORD m_hooksSuppressed = 0;
    void* m_pStopObject = nullptr;  // an object list stops drawing at it
    SHORT m_pixelSizeX = 0;         // document units per device pixel at the zoom
    SHORT m_pixelSizeY = 0;
    WORD m_reserved3 = 0;
    WORD m_imageMode1 = 1;
    WORD m_imageMode2 = 1;
    WORD m_reserved4 = 0;
    // Objects draw from their image caches and build them (the screen sets both; printing
    // and off-screen drawings leave them clear).
    WORD m_useImageCaches = 0;
    // Renderers write into an object image cache that is open.
    WORD m_fillImageCaches = 0;
    // The drawing DC's mapping is the caller's and is kept: a metafile picture is scaled
    // relative to the DC's viewport (which spans m_surfaceRect's size in device units), takes
    // no palette and is drawn straight onto it.
    WORD m_keepMapping = 0;

private:
    // Does the narrow path have to divide first for this value?
    bool NeedsDivideFirst(LONG value, WORD resolution, LONG origin) const;
    LONG MapToDevice(LONG value, WORD resolution, LONG origin, SHORT offset, bool divideFirst) const;
    LONG MapFromDevice(LONG value, WORD resolution, LONG origin, SHORT offset, BOOL roundUp) const;
};
