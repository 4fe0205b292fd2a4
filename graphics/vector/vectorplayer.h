// The engine the vector picture formats (CGM, WPG) share: it plays a picture's records one
// at a time through hooks the formats supply, keeps the drawing attributes, maps picture
// coordinates (VDC) onto the picture's device box with mirroring, axis swap and rotation, and
// draws polygons, polylines, rectangles and ellipses either straight onto a device or into
// an off-screen colour bitmap and 1-bit mask covering only the visible part; the pair is
// composited onto the device (transparent where nothing was drawn). Drawing can stop between
// two records and resume later from the saved file position.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/windef.h"
#include "platform/gdi/wingdi.h"
#include "storage/bufferedstoragefile.h"
#include "storage/errorcode.h"

class CGraphicRecord;

// The last colour asked for and what it resolved to.
struct VectorColorCell {
    uint16_t red = 0, green = 0, blue = 0;
    COLORREF resolved = 0;
};

// Where and how one drawing request draws. The picture side (picture objects and their
// image caches) fills this from its placement; the player needs nothing else of it.
struct VectorDrawRequest {
    HDC dc = nullptr;         // the device
    RECT box{};               // the picture's device box
    RECT visible{};           // the part to draw, in device coordinates
    BOOL offscreen = FALSE;   // draw into a colour+mask pair and composite (screens)
    BOOL screen = TRUE;       // the device is the screen (else a printer or a bitmap)
    // Metafiles: the device's mapping is the caller's and stays; its viewport spans
    // keptSize (the context's size in the device units the box is given in).
    BOOL keepMapping = FALSE;
    SIZE keptSize{};
    BOOL timedTransfer = FALSE;  // show what is ready about once a second
    BOOL mirrorX = FALSE, mirrorY = FALSE, swapAxes = FALSE;
    double rotation = 0;      // the picture's angle, radians
    SIZE unrotated{};         // device size of the unrotated content when rotated
    BOOL blackAndWhite = FALSE;
    COLORREF light = RGB(255, 255, 255), dark = RGB(0, 0, 0);  // recolouring (white, black: off)
    const uint8_t* correction = nullptr;  // 256-byte colour correction table, or none
    BOOL noResume = FALSE;    // an interrupted drawing is an abort
    // 1 go on, 2 input waiting (interrupt), 6 cancel; none: always go on.
    std::function<int()> checkAbort;
    // Called with phase 0 before and 1 after each piece drawn onto the device itself (a
    // primitive drawn straight, or a transfer of the off-screen pair), over its device box.
    std::function<void(int phase, const RECT& rect)> drawHook;
    // The device is a palette device (8 bits, one plane): fills become dithered 8 x 8
    // patterns of palette indexes.
    BOOL paletteDevice = FALSE;
    // A complete off-screen drawing hands its colour bitmap and mask (white where nothing
    // was drawn) here; they stay the player's.
    std::function<void(HBITMAP color, HBITMAP mask)> storeBitmaps;
};

enum class VectorBandResult { Complete, Interrupted, Aborted, Failed };

// A picture's recolouring: black becomes the dark colour and white the light one, channel by
// channel; off when they are black and white.
struct VectorRecolor {
    BOOL active = FALSE;
    int16_t dark[3] = {}, range[3] = {};
    void Setup(COLORREF light, COLORREF darkColor);
    // The channels (0-255) recoloured when active, then through the correction table when
    // one is given.
    COLORREF Apply(int red, int green, int blue, const uint8_t* correction) const;
};

// The colour bitmap and mask a picture is drawn into off screen, with the contexts they are
// selected into while a band is drawn.
struct COffscreenPair {
    HDC colorDc = nullptr, maskDc = nullptr;
    HBITMAP color = nullptr, mask = nullptr;
    HGDIOBJ oldColor = nullptr, oldMask = nullptr;
    int32_t width = 0, height = 0;

    COffscreenPair() = default;
    COffscreenPair(const COffscreenPair&) = delete;
    COffscreenPair& operator=(const COffscreenPair&) = delete;
    ~COffscreenPair()
    {
        ReleaseContexts();
        DeleteBitmaps();
    }
    // The bitmaps leave their contexts, which go; the bitmaps stay for the next band.
    void ReleaseContexts();
    void DeleteBitmaps();
};

// Opens a picture's file for its player: the record's file (or its embedded copy), or a file
// by name.
ERRORCODE OpenPictureFile(CBufferedStorageFile& file, CGraphicRecord* record);
ERRORCODE OpenPictureFile(CBufferedStorageFile& file, const char* fileName);

class CVectorPlayer {
public:
    // Plays the graphic's data (the record's file, refreshed); a failure shows as a failed
    // Rewind.
    explicit CVectorPlayer(CGraphicRecord* record);
    // Plays the file of that name (tools and tests).
    explicit CVectorPlayer(const char* fileName);
    CVectorPlayer(const CVectorPlayer&) = delete;
    CVectorPlayer& operator=(const CVectorPlayer&) = delete;
    virtual ~CVectorPlayer();

    virtual int32_t GetDataStart() { return 0; }
    // One point into x and y; 0 when nothing could be read.
    virtual BOOL ReadPoint(int16_t* x, int16_t* y);
    virtual void ResetAttributes();
    virtual ERRORCODE Rewind() { return m_file.Seek(0, 0); }
    // Plays one record; *drew = 1 for a drawing primitive. 0 when playing must stop.
    virtual BOOL PlayNextElement(BOOL* drew) = 0;
    virtual void EndPlay() {}

    // Draws the picture for one request; a fresh drawing unless resume. Interrupted: keep
    // the player and call again with resume set (the bitmaps and position carry over).
    VectorBandResult RenderVectorBand(const VectorDrawRequest& request, BOOL resume);
    // Plays records from start until the end or an abort answer (2, 6); 1 when complete.
    int RunElements(int32_t start, BOOL timedTransfer);
    BOOL IsResuming() const { return m_resuming; }
    // Why the data could not be opened or rewound for the last drawing; 0 when it could.
    ERRORCODE FileError() const { return m_file_error; }
    int32_t GetResumePosition() const { return m_resume_position; }

    // Attributes.
    void SetFillColor(uint16_t r, uint16_t g, uint16_t b) { ResolveColor(&m_fill_color, r, g, b); }
    void SetEdgeColor(uint16_t r, uint16_t g, uint16_t b) { ResolveColor(&m_edge_color, r, g, b); }
    void SetLineColor(uint16_t r, uint16_t g, uint16_t b) { ResolveColor(&m_line_color, r, g, b); }
    void SetMarkerColor(uint16_t r, uint16_t g, uint16_t b) { ResolveColor(&m_marker_color, r, g, b); }
    void SetBackgroundColor(uint16_t r, uint16_t g, uint16_t b) { ResolveColor(&m_background_color, r, g, b); }

    // Primitives.
    void SetVdcExtent(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void DrawPolyline(int32_t count);
    void ReadPointList(int32_t count);
    void DrawPolygon(POINT* points, int32_t count);  // VDC points, mapped in place
    void DrawRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void DrawEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry);
    void AddPoints(int32_t count);
    void IgnoreElement() {}
    // 16.16 box position of a VDC point, mirrored and rotated.
    void MapPoint(int16_t x, int16_t y, int32_t* outX, int32_t* outY) const;
    int32_t DeviceToVdc(int32_t n) const;
    int32_t ScalePenWidth(int32_t width) const;

    static constexpr int32_t kMaxPolygonPoints = 16383;

    // Drawing state the format players write directly.
    int16_t m_interior_style = 0, m_hatch_index = 1;
    int16_t m_edge_visible = 0, m_edge_type = 1, m_edge_width = 1;
    int16_t m_line_type = 1, m_line_width = 1;
    int16_t m_marker_type = 0, m_marker_size = 0;
    VectorColorCell m_background_color, m_fill_color, m_edge_color, m_line_color, m_marker_color;
    int16_t m_fill_mode = ALTERNATE;
    BOOL m_mirror_x = FALSE, m_mirror_y = FALSE, m_swap_axes = FALSE;
    BOOL m_picture_mirror_x = FALSE, m_picture_mirror_y = FALSE;
    int16_t m_vdc_x = 0, m_vdc_y = 0, m_vdc_width = 0x7FFF, m_vdc_height = 0x7FFF;
    int32_t m_output_width1 = 0, m_output_height1 = 0;  // output box less one
    int32_t m_output_x = 0, m_output_y = 0;  // centres the unrotated picture in a rotated box
    double m_angle = 0;  // negated picture angle
    int32_t m_centre_x = 0, m_centre_y = 0;  // 16.16

protected:
    CBufferedStorageFile m_file;
    ERRORCODE m_open_error = ERRORCODE_None;

    // Reads exactly count bytes; 0 on a short read.
    BOOL ReadBytes(void* buffer, uint16_t count);
    ERRORCODE Tell(int32_t* position) { return m_file.Tell(position); }
    ERRORCODE SeekTo(int32_t position) { return m_file.Seek(position, 0); }

private:
    void ResolveColor(VectorColorCell* cell, uint16_t r, uint16_t g, uint16_t b);
    POINT ToDevice(int32_t x, int32_t y) const;
    void Rotate(int32_t* x, int32_t* y) const;
    // Grows the bitmap-relative box by the pen and clips it to the bitmap; 0 when nothing
    // is left. Widens the dirty rectangle.
    BOOL AddDirtyRect(RECT box, int32_t penWidth);
    HBRUSH MakeBrush() const;
    HPEN MakePen(int16_t width, BOOL visible, const VectorColorCell& color, int32_t* deviceWidth) const;
    void DrawShape(const std::function<void(HDC)>& fill, const std::function<void(HDC)>& outline, BOOL hasFill,
                   BOOL hasOutline, HBRUSH brush, HPEN pen);
    void FlushToDevice();
    BOOL MakeBitmaps(int32_t width, int32_t height);
    void ReleaseOffscreen();

    BOOL m_resuming = FALSE;
    ERRORCODE m_file_error = ERRORCODE_None;
    int32_t m_resume_position = 0;
    BOOL m_black_white = FALSE;
    const uint8_t* m_correction = nullptr;
    VectorRecolor m_recolor;
    HDC m_target = nullptr;
    POINT m_offset{};  // added to rounded box positions
    POINT m_visible_origin{};  // visible part's device top-left
    COffscreenPair m_pair;
    BOOL m_dirty = FALSE;
    RECT m_dirty_rect{0x7FFF, 0x7FFF, -0x7FFF, -0x7FFF};
    std::vector<POINT> m_points;
    std::function<int()> m_check_abort;
    std::function<void(int, const RECT&)> m_draw_hook;
    BOOL m_palette_device = FALSE;
    mutable std::vector<uint8_t> m_pattern;  // the 8 x 8 palette-index brush, a packed DIB
    RECT m_shape_rect{};  // the device box of the primitive being drawn
    std::chrono::steady_clock::time_point m_last_transfer;
};
