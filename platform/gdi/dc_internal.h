// The device context as the rest of the layer sees it: its state, the surface it
// draws on, the coordinate mapping, the clip and the painting primitives. Text
// output (text*, font*) draws through FillDeviceRect and BlitMask; metafile
// recording plugs in as a MetafileRecorder, to which every drawing and attribute
// call of a recording context is handed instead of being drawn.
//
// Coordinates: logical (what callers pass) -> device (after the mapping, 16-bit,
// relative to the context) -> surface (device + the context's origin on its surface;
// a window context has its window's origin there).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

enum class DcKind { Screen, Memory, Dib, Info, Metafile, Printer };

// Everything SaveDC keeps and RestoreDC brings back.
struct DcState {
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    HBITMAP bitmap;
    HPALETTE palette;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    int textCharExtra = 0;
    int breakExtra = 0;  // SetTextJustification
    int breakCount = 0;
    DWORD mapperFlags = 0;
    int relAbs = 1;
    int mapMode = MM_TEXT;
    POINT windowOrg;
    SIZE windowExt{1, 1};
    POINT viewportOrg;
    SIZE viewportExt{1, 1};
    POINT currentPos;            // logical
    POINT brushOrg;              // device
    std::optional<Region> clip;  // device coordinates; none = no clip region
};

// Receives the calls made on a metafile recording context. Parameter words are
// in the order the records store them (last argument first).
class MetafileRecorder {
public:
    virtual ~MetafileRecorder() = default;
    virtual bool Record(WORD function, std::span<const int16_t> params) = 0;
    // Records that name objects (SELECTOBJECT, SELECTPALETTE, SELECTCLIPREGION,
    // FILLREGION, FRAMEREGION, INVERTREGION, PAINTREGION, DELETEOBJECT): the recorder
    // writes creation records as needed and answers the call's result (for a
    // selection the previously selected object's handle value).
    virtual LRESULT RecordObjects(WORD function, std::span<const HGDIOBJ> objects, std::span<const int16_t> params) = 0;
    // Records followed by a packed DIB (DIBBITBLT, DIBSTRETCHBLT, STRETCHDIB,
    // SETDIBTODEV, DIBCREATEPATTERNBRUSH).
    virtual bool RecordDib(WORD function, std::span<const int16_t> params, std::span<const uint8_t> packedDib) = 0;
};

// What GetDeviceCaps answers from.
struct DeviceFacts {
    int bpp = 24;
    bool palette = false;
    int width = 0, height = 0;
    int dpiX = 96, dpiY = 96;
    int technology = DT_RASDISPLAY;
    bool banding = false;
};

class DeviceContext : public GdiObject {
public:
    DeviceContext(DcKind kind);
    ~DeviceContext() override;

    DcKind DcType() const { return m_kind; }
    DcState& State() { return m_state; }
    const DcState& State() const { return m_state; }

    // The surface drawn on (the selected bitmap of a memory context); none for an
    // information or recording context.
    Surface* Target();
    MetafileRecorder* Recorder() { return m_recorder.get(); }
    void SetRecorder(std::unique_ptr<MetafileRecorder> recorder) { m_recorder = std::move(recorder); }

    // Where device (0, 0) lies on the surface, and the visible part of the surface
    // (window contexts); none = the whole surface.
    POINT Origin() const { return m_origin; }
    void SetOrigin(POINT origin);
    void SetVisibleRegion(std::optional<Region> vis);

    // Mapping. Device results are clamped to the 16-bit range.
    POINT ToDevice(LONG x, LONG y) const;
    POINT ToLogical(LONG x, LONG y) const;
    // A logical width or height as a device length (sign kept: mirrored mappings negate).
    LONG ToDeviceDX(LONG dx) const;
    LONG ToDeviceDY(LONG dy) const;
    // Resets extents to those of the mapping mode for fixed modes.
    void ApplyMapMode(int mode);

    // Clip in surface coordinates: surface bounds, visible region and clip region.
    const Region& SurfaceClip();
    void ClipChanged() { m_clipValid = false; }
    // The clip region in device coordinates, or the whole device when there is none.
    Region DeviceClipOrAll();

    // Colour resolution: PALETTEINDEX through the selected palette, PALETTERGB as RGB.
    COLORREF Resolve(COLORREF color) const;
    uint32_t PixelFor(COLORREF color);

    // Painting primitives for the text code; device coordinates, clipped, no mapping.
    void FillDeviceRect(const RECT& device, COLORREF color);
    // Sets pixels under the 1 bits of a 1-bit mask (most significant bit first, rows
    // of the given stride) to the colour; (x, y) is the mask's top-left device pixel.
    void BlitMask(LONG x, LONG y, const uint8_t* mask, int width, int height, int stride, COLORREF color);
    // The same for an 8-bit coverage mask: a value of 128 or more sets the pixel.
    void BlitCoverage(LONG x, LONG y, const uint8_t* coverage, int width, int height, int stride, COLORREF color);

    // Surface area (surface coordinates) filled with the pen's colour or the brush,
    // through a binary raster mode.
    // The area cut to the clip: the area itself when the clip holds it, else `cut`.
    const Region& ClipArea(const Region& surfaceArea, Region& cut);
    void PaintArea(const Region& surfaceArea, HBRUSH brush, int rop2);
    void PaintAreaColor(const Region& surfaceArea, COLORREF color, int rop2);

    int SaveState();
    bool RestoreState(int level);
    int SavedLevels() const { return static_cast<int>(m_saved.size()); }

    int Caps(int index);

    // Memory context: the bitmap selected at creation (1x1 monochrome).
    HBITMAP DefaultBitmap() const { return m_defaultBitmap; }
    void SetDefaultBitmap(HBITMAP bmp) { m_defaultBitmap = bmp; }
    // DIB context: the surface over the caller's bits; printer context: the page or
    // band buffer (unallocated for an information context).
    Surface& OwnSurface() { return m_ownSurface; }
    // The context a memory context was made compatible with (its kind and depth).
    int compatibleBpp = 24;

private:
    void UseState(const DcState& s, int delta);
    DcKind m_kind;
    DcState m_state;
    std::vector<DcState> m_saved;
    std::unique_ptr<MetafileRecorder> m_recorder;
    POINT m_origin;
    std::optional<Region> m_vis;
    Region m_clip;
    bool m_clipValid = false;
    HBITMAP m_defaultBitmap;
    Surface m_ownSurface;
};

DeviceContext* LookupDC(HDC hdc);
HDC NewDC(std::unique_ptr<DeviceContext> dc);

// The screen surface that screen and window contexts draw on (true colour,
// 1024x768 unless changed). ResetScreen makes a new one, of 24 bits or, for tests
// of the palette roads, 8 bits; contexts made before keep drawing on the new one.
Surface& Screen();
void ResetScreen(int width, int height, int bpp);
bool ScreenIsPalette();
// The bounding box of the screen pixels drawn since the last call (empty when none),
// for the display back end to show.
RECT TakeScreenChanges();

// A screen context whose device (0, 0) is at origin on the screen and that draws
// only inside vis (screen coordinates); for window contexts of the window manager.
HDC CreateScreenDC(POINT origin, std::optional<Region> vis);

// Driver names compare without regard to case; a path to the driver names its last
// part, with or without the ".DRV" extension. b is upper case.
bool SameDriver(LPCSTR a, const char* b);

// Printer contexts (printdc.cpp): creation for a printer's driver (null for other
// drivers), the device's facts and the escapes.
HDC CreatePrinterContext(LPCSTR driver, LPCSTR device, LPCSTR port, const void* mode, bool info);
DeviceFacts PrinterFacts(DeviceContext& dc);
int PrinterEscape(DeviceContext& dc, int escape, int count, LPCSTR input, void* output);

}  // namespace gdi
