/*
 * Builds lists of text and box runs and draws them pass by pass on a device context.
 * MeasureCharacters and AddBoxRun append runs; DrawRuns takes the passes outermost, then the runs,
 * then the glyphs, and sends a glyph to DrawCharacter and a box or greeked bar to
 * DrawTextRectangle. DrawCharacter finds a glyph's mask in the font instance's table or renders
 * and stores it, and BlitGlyphMask puts it on the device. The blit relies on state DrawRuns sets
 * up beforehand: the shared memory contexts and the ink brush selected into the target. An
 * interrupted DrawRuns leaves its place in the list, so the next call with that list goes on from
 * there.
 */
#include "text/fonts/textdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pageobjects/pageobject.h"
#include "pageobjects/path.h"
#include "pageobjects/pathrender.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/transform.h"
#include "pageobjects/warp.h"
#include "platform/gdi/wingdi.h"
#include "storage/color.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/textstyle.h"

namespace {

// The two memory contexts of the glyph blits, made by DrawRuns.
HDC g_glyphDC[2];

// With set mask bits read as white and clear bits as black, these three operations leave the
// destination alone where the bit is clear and put white, black or the brush where it is set. A
// mask with the opposite polarity would ink the background instead.
constexpr DWORD kInkWhite = 0xEE0086;  // source OR destination
constexpr DWORD kInkBlack = 0x220326;  // destination AND NOT source
constexpr DWORD kInkBrush = 0xE20746;  // the brush where the mask is set, else the destination

// The sentinels differ by part. A fill of kind 0 is present and one of kind -1 is not, while an
// outline or shadow of kind 0 is absent and an outline of kind -1 is present, the case
// DrawCharacter widens itself. A colour of -2 switches any of the three off.
BOOL FillPresent(const FillStyle& f) { return f.m_kind != -1 && f.m_color != -2; }
BOOL OutlinePresent(const OutlineStyle& o) { return o.m_kind != 0 && o.m_style != -1 && o.m_color != -2; }
BOOL ShadowPresent(const ShadowStyle& s) { return s.m_kind != 0 && s.m_style != -1 && s.m_color != -2; }

struct Point16 {
    LONG x, y;  // 16.16 device
};

// The position is whole pixels before the shift, so the fraction is 0: pixel 100 gives 0x640000.
// DrawCharacter depends on this when it stores warped origins as differences from such a point.
Point16 DevicePoint(const CRenderContext* context, LONG x, LONG y)
{
    return {LONG(context->DocToDeviceX(x)) << 16, LONG(context->DocToDeviceY(y)) << 16};
}

RECT ObjectDeviceRect(const CRenderContext* context, const CPageObject* object)
{
    RECT r = object->GetBounds();
    context->MapRectToDevice(r, TRUE);
    return r;
}

// The centre of the object's device rectangle, 16.16.
Point16 DeviceCentre(const RECT& r)
{
    return {LONG(r.left + (r.right - r.left) / 2) << 16, LONG(r.top + (r.bottom - r.top) / 2) << 16};
}

// Moves the centre to the origin, turns there and moves back, so the centre maps to itself. With
// the steps in another order the object would swing about the device origin.
CTransform RotationAbout(Point16 centre, LONG rotation)
{
    CTransform t;
    t.Translate(-centre.x, -centre.y);
    t.Rotate(rotation);
    t.Translate(centre.x, centre.y);
    return t;
}

// The request holds its resolutions in 16 bits. The cap at 0x7FFF keeps a strongly zoomed
// resolution from wrapping to a negative number.
GlyphRequest RequestFor(const FontKey& key, const CRenderContext* context, LONG rotation)
{
    return MakeGlyphRequest(key, int16_t(std::min(context->GetEffectiveDpiX(), 0x7FFF)),
                            int16_t(std::min(context->GetEffectiveDpiY(), 0x7FFF)), rotation);
}

// Mirrors rows of a mask in place: each row left to right, or the order of the rows.
void MirrorRows(BYTE* bits, int width, int rows, int rowBytes)
{
    // The mirrored row is built in a scratch row because source and target pixels overlap. Pixels
    // 0 to width - 1 are moved and the padding bits come out clear; with width 10, pixel 0 goes to
    // pixel 9, bit 0x40 of byte 1. A second call restores the row, which DrawCharacter uses to
    // undo its mirroring.
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < rows; ++y) {
        BYTE* r = bits + size_t(y) * size_t(rowBytes);
        std::memset(row.data(), 0, row.size());
        for (int x = 0; x < width; ++x)
            if ((r[x / 8] >> (7 - x % 8)) & 1) {
                const int m = width - 1 - x;
                row[size_t(m / 8)] |= BYTE(0x80 >> (m % 8));
            }
        std::memcpy(r, row.data(), row.size());
    }
}

// Swaps rows from both ends towards the middle, so an odd middle row stays where it is and a
// second call restores the order.
void FlipRowOrder(BYTE* bits, int rows, int rowBytes)
{
    for (int a = 0, b = rows - 1; a < b; ++a, --b)
        std::swap_ranges(bits + size_t(a) * size_t(rowBytes), bits + size_t(a + 1) * size_t(rowBytes),
                         bits + size_t(b) * size_t(rowBytes));
}

// Blits a mask (4-byte rows) with its top-left at (x, y) in the pass's ink.
void BlitGlyphMask(CRenderContext* context, const BYTE* bits, int width, int rows, int rowBytes, int x, int y,
                   BOOL knockOut, BOOL halo, COLORREF color)
{
    HDC target = context->m_hDC;
    // Colours other than black and white are taken from the brush selected in the target, so the
    // caller must have selected it; the colour argument then serves just to choose the operation.
    // Knock-outs and halos are white whatever colour is passed.
    DWORD rop = kInkBrush;
    if (knockOut || halo || color == RGB(255, 255, 255))
        rop = kInkWhite;
    else if (color == RGB(0, 0, 0))
        rop = kInkBlack;
    // The direct route needs nothing but the mask as it stands. A halo needs a grown copy,
    // PostScript output needs two blits, and a brush colour without overlay is composed from
    // simpler operations, so these three go through a bitmap below.
    if (!halo && !context->m_postscriptType && !(rop == kInkBrush && context->m_noOverlay)) {
        // The mask blitted where it lies, as a top-down one-bit DIB (its rows are the DIB's
        // 4-byte rows) whose clear and set bits read as black and white, as a monochrome
        // bitmap's do against the target's colours below: no bitmap to make for each glyph.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[2];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = rowBytes * 8;
        info.header.biHeight = -rows;
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.colors[1] = RGBQUAD{255, 255, 255, 0};
        StretchDIBits(target, x, y, width, rows, 0, 0, width, rows, bits, reinterpret_cast<const BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, rop);
        return;
    }
    // Rows of a monochrome bitmap are word-aligned: a width of whole 32-bit words keeps
    // the mask's own row length.
    const int gdiWidth = rowBytes * 8;
    // Uses the context DrawRuns made when there is one, else a temporary context that has to be
    // deleted on each way out from here on.
    HDC memory = g_glyphDC[0] != HDC() ? g_glyphDC[0] : CreateCompatibleDC(target);
    if (memory == HDC())
        return;
    HBITMAP bitmap{};
    int bw = width, bh = rows, bx = x, by = y;
    std::vector<BYTE> dilated;
    if (halo) {
        // The halo is the mask grown by one pixel on all sides: a set pixel becomes a 3 x 3 block
        // in a bitmap two pixels wider and higher, placed one pixel further left and up. A mask of
        // 10 x 12 becomes 12 x 14, with rows of 2 bytes.
        const int dw = width + 2, dRowBytes = ((dw + 15) / 16) * 2, dGdiWidth = dRowBytes * 8;
        dilated.assign(size_t(dRowBytes) * size_t(rows + 2), 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                if ((bits[size_t(r) * size_t(rowBytes) + size_t(c / 8)] >> (7 - c % 8)) & 1)
                    for (int oy = 0; oy < 3; ++oy)
                        for (int ox = 0; ox < 3; ++ox) {
                            const int px = c + ox, py = r + oy;
                            dilated[size_t(py) * size_t(dRowBytes) + size_t(px / 8)] |= BYTE(0x80 >> (px % 8));
                        }
        bitmap = CreateBitmap(dGdiWidth, rows + 2, 1, 1, dilated.data());
        bw = dw, bh = rows + 2, bx = x - 1, by = y - 1;
    } else {
        bitmap = CreateBitmap(gdiWidth, rows, 1, 1, bits);
    }
    if (bitmap == HBITMAP()) {
        if (memory != g_glyphDC[0])
            DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkColor(memory, RGB(255, 255, 255));
    // GDI turns a monochrome source into the target's text colour for clear bits and its
    // background colour for set bits. Black and white here give the polarity the raster operations
    // expect.
    const COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
    const COLORREF oldBack = SetBkColor(target, RGB(255, 255, 255));
    if (context->m_postscriptType) {
        // Pages for a PostScript printer are drawn by the raster engine too, where no
        // operation of mask and destination alone gives white or a colour: the mask clears
        // to black, then the ink (white for knock-outs and halos) is ORed in as the
        // mask's background colour. No brush is selected for this output.
        const COLORREF ink = rop == kInkWhite ? RGB(255, 255, 255) : color;
        StretchBlt(target, bx, by, bw, bh, memory, 0, 0, bw, bh, kInkBlack);
        // The mask area is black after the first blit, so black ink is complete already. For
        // another ink the clear bits are still black, which changes nothing when ORed, and the set
        // bits add the ink to black.
        if (ink != RGB(0, 0, 0)) {
            SetBkColor(target, ink);
            StretchBlt(target, bx, by, bw, bh, memory, 0, 0, bw, bh, SRCPAINT);
        }
    } else if (rop == kInkBrush && context->m_noOverlay) {
        // Four steps give the brush operation. The target is XORed with the brush, the inverted
        // mask then clears the glyph's pixels to 0, and the second XOR turns those into the brush
        // and the others back into what they were. The inversion changes the bitmap's own copy of
        // the bits, not the caller's mask.
        PatBlt(target, bx, by, bw, bh, PATINVERT);
        PatBlt(memory, 0, 0, bw, bh, DSTINVERT);
        StretchBlt(target, bx, by, bw, bh, memory, 0, 0, bw, bh, SRCAND);
        PatBlt(target, bx, by, bw, bh, PATINVERT);
    } else {
        StretchBlt(target, bx, by, bw, bh, memory, 0, 0, bw, bh, rop);
    }
    SetTextColor(target, oldText);
    SetBkColor(target, oldBack);
    // The bitmap has to leave the context before it is deleted, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    if (memory != g_glyphDC[0])
        DeleteDC(memory);
}

// The internal colour of a pass.
DWORD PassInk(const CTextRun& run, LONG pass)
{
    // Must stay in step with PassColor: where that gives white for the halo and knock-out passes
    // this gives 0, and where it gives black for bars and boxes this gives 0xFF000000. DrawRuns
    // tests the one and makes the brush from the other.
    switch (pass) {
    case 3: return DWORD(run.m_key.m_shadow.m_color);
    case 5: return DWORD(run.m_key.m_fill.m_color);
    case 7: return DWORD(run.m_key.m_outline.m_color);
    case 1000:
    case 1001: return 0xFF000000;
    default: return 0;
    }
}

COLORREF PassColor(const CTextRun& run, LONG pass)
{
    switch (pass) {
    case 3: return ColorToRgb(DWORD(run.m_key.m_shadow.m_color));
    case 5: return ColorToRgb(DWORD(run.m_key.m_fill.m_color));
    case 7: return ColorToRgb(DWORD(run.m_key.m_outline.m_color));
    case 1000:
    case 1001: return RGB(0, 0, 0);
    default: return RGB(255, 255, 255);
    }
}

// A greeked bar's colour: the fill lightened.
DWORD Lightened(DWORD color)
{
    // A colour with a non-zero top byte has that byte halved and the rest kept, so 0xFF000000
    // becomes 0x7F000000. Otherwise the three lower bytes are halved one by one: 0x00804020
    // becomes 0x00402010. The masks with 0x7F keep a bit of one byte from sliding into the next.
    if (color >> 24)
        return ((color >> 25) << 24) | (color & 0x00FFFFFF);
    return ((color >> 17) & 0x7F) << 16 | ((color >> 9) & 0x7F) << 8 | ((color >> 1) & 0x7F);
}

}  // namespace

// Converts the object's angle from radians to 16.16 degrees, so a quarter turn comes to about 90 x
// 65536. No object means no rotation.
LONG EffectiveRotation(const CPageObject* object)
{
    if (!object)
        return 0;
    LONG rotation = LONG(object->m_common.m_angle * 65536.0 * 57.29577951308232);
    // Mirroring in one axis reverses the sense of a turn, while mirroring in both keeps it.
    // DrawCharacter renders the unmirrored glyph at this angle and mirrors the mask afterwards, so
    // the sign has to be turned here. The flags are compared as bool because two true BOOL values
    // may differ.
    if (bool(object->IsFlippedH()) != bool(object->IsFlippedV()))
        rotation = -rotation;
    return rotation;
}

// A run is drawn by glyph passes, by the bar pass 1000 or by the box pass 1001, and these exclude
// one another. The white passes 2, 4 and 6 apply when their part has a style or kind other than 0,
// or an outline kind of 5 or 6. The halo needs at least one present part whose colour is not 0, so
// text wholly in colour 0 gets none.
BOOL PassApplies(LONG pass, const CTextRun& run)
{
    const FontKey& k = run.m_key;
    const BOOL glyphs = !run.m_box && !run.m_greeked && !run.m_glyphs.empty();
    auto coloured = [](LONG color) { return color != 0; };
    switch (pass) {
    case 1:
        return glyphs && run.m_halo &&
               ((FillPresent(k.m_fill) && coloured(k.m_fill.m_color)) ||
                (OutlinePresent(k.m_outline) && coloured(k.m_outline.m_color)) ||
                (ShadowPresent(k.m_shadow) && coloured(k.m_shadow.m_color)));
    case 2: return glyphs && ShadowPresent(k.m_shadow) && k.m_shadow.m_style != 0;
    case 3: return glyphs && ShadowPresent(k.m_shadow);
    case 4: return glyphs && FillPresent(k.m_fill) && k.m_fill.m_kind != 0;
    case 5: return glyphs && FillPresent(k.m_fill);
    case 6:
        return glyphs && OutlinePresent(k.m_outline) &&
               (k.m_outline.m_style != 0 || k.m_outline.m_kind == 5 || k.m_outline.m_kind == 6);
    case 7: return glyphs && OutlinePresent(k.m_outline);
    case 1000: return !run.m_box && run.m_greeked && !run.m_glyphs.empty();
    case 1001: return run.m_box;
    default: return FALSE;
    }
}

// The code must already be mapped for the font, as DrawCharacter does. The outline comes unrotated
// and about its own origin, because the caller bends it first and turns it after. On success box
// holds the glyph box in 16.16 pixels; on failure it is left untouched.
BOOL GetCharacterOutlinePath(CRenderContext* context, WORD code, const FontKey& key, LONG* box, CPathObject* path)
{
    if (!g_trueTypeEngine)
        return FALSE;
    GlyphRequest request = RequestFor(key, context, 0);
    COutlineSink sink;
    if (g_trueTypeEngine->GetGlyphOutline(code, &request, &sink) != 0)
        return FALSE;
    if (box)
        for (int i = 0; i < 4; ++i)
            box[i] = request.m_glyphBox[i] << 16;
    return sink.EmitPath(path, 0, 0) != 0;
}

void DrawTextRectangle(CRenderContext* context, const RECT& rect, COLORREF color, CPageObject* object, BOOL hooks,
                       const TextWarp& warp)
{
    RECT r = rect;
    context->MapRectToDevice(r, TRUE);
    CPathObject path;
    // A rectangle at most one pixel wide or high has no area to fill, so it becomes a single open
    // line that is stroked instead. From left 100 to right 101 it is a vertical line at 100. Width
    // is tested first, so a single pixel also becomes a vertical line.
    const BOOL open = r.right - r.left <= 1 || r.bottom - r.top <= 1;
    path.MoveTo(LONG(r.left) << 16, LONG(r.top) << 16);
    if (r.right - r.left <= 1) {
        path.LineTo(LONG(r.left) << 16, LONG(r.bottom) << 16);
    } else if (r.bottom - r.top <= 1) {
        path.LineTo(LONG(r.right) << 16, LONG(r.top) << 16);
    } else {
        path.LineTo(LONG(r.right) << 16, LONG(r.top) << 16);
        path.LineTo(LONG(r.right) << 16, LONG(r.bottom) << 16);
        path.LineTo(LONG(r.left) << 16, LONG(r.bottom) << 16);
        path.LineTo(LONG(r.left) << 16, LONG(r.top) << 16);
        path.AddClose();
    }
    path.AddEnd();
    // The order is warp, mirror, rotate, because the warp is defined over the object's upright
    // device rectangle. If the warp fails the straight rectangle is kept and still drawn, whereas
    // DrawCharacter drops a glyph it cannot bend.
    if (object) {
        const RECT device = ObjectDeviceRect(context, object);
        if (warp.m_shape) {
            warp.m_shape->SetSourceRect(device);
            CPathObject warped;
            if (CPathObject::Warp(*warp.m_shape, &warped, &path))
                CPathObject::MoveFrom(&warped, &path);
        }
        CTransform t;
        if (object->IsFlippedH())
            t.FlipHorizontal(LONG(device.left) << 16, LONG(device.right) << 16);
        if (object->IsFlippedV())
            t.FlipVertical(LONG(device.top) << 16, LONG(device.bottom) << 16);
        if (const LONG rotation = EffectiveRotation(object)) {
            const Point16 c = DevicePoint(context, object->m_common.m_centreX, object->m_common.m_centreY);
            t.Concatenate(RotationAbout(c, rotation));
        }
        path.Transform(t);
    }
    // DrawRuns asks for hooks for a box run but not for greeked bars, as it calls them itself
    // around the whole run of bars.
    const BOOL callHooks = hooks && !context->m_noOverlay && !context->m_overlaySuppressed;
    RECT bounds;
    path.GetBounds(bounds);
    // The path's bounds name the last pixel on the right and bottom, while a RECT ends one past
    // it.
    bounds.right += 1, bounds.bottom += 1;
    if (callHooks)
        context->CallDrawHooks(0, &bounds);
    CPolygonBuilder builder;
    if (builder.Build(path))
        builder.Draw(context->m_hDC, color, !open, 1, color, open, ALTERNATE, context->m_rasterType == 2);
    if (callHooks)
        context->CallDrawHooks(0, &bounds);
}

// First finds the mask's extents, from a cached bitmap, from the rasteriser by character code, or
// from an outline bent, turned or widened here. Then it places the mask, mirrors it if needed and
// blits it, rendering new masks in bands. The position comes in document units before mirroring
// and rotation. A failure on the way leaves the glyph undrawn without telling the caller.
void DrawCharacter(CRenderContext* context, WORD code, const CTextRun& run, CFontInstance* instance, LONG x, LONG y,
                   LONG effect, CPageObject* object, const TextWarp& warp)
{
    if (code == 32 || !g_trueTypeEngine || !instance)
        return;
    const BOOL knockOut = effect == 1 || effect == 2 || effect == 4 || effect == 6;
    const BOOL flipH = object && object->IsFlippedH(), flipV = object && object->IsFlippedV();
    const LONG rotation = EffectiveRotation(object);
    const BOOL rotated = rotation != 0;
    const BOOL widen = (effect == 6 || effect == 7) && run.m_key.m_outline.m_kind == -1;
    const BOOL warped = object && warp.m_shape;
    GlyphRequest request = RequestFor(run.m_key, context, rotation);
    const CFontFamily* family = g_fontList.GetAt(FaceWordIndex(run.m_key.m_face));
    const WORD mapped = MapCharacterToGlyphCode(code, family);
    const RECT device = object ? ObjectDeviceRect(context, object) : RECT{};
    GlyphContextKey contextKey;
    contextKey.m_xDpi = request.m_xDpi;
    contextKey.m_yDpi = request.m_yDpi;
    contextKey.m_rotation = rotation;
    // A bent glyph depends on where it stands in the object, so its place and the object's size
    // join the key; other glyphs share one mask wherever they stand. The place is relative to the
    // object's corner, so moving the object leaves the key the same. Flips are not in the key
    // because masks are stored unmirrored.
    if (warped) {
        const RECT b = object->GetBounds();
        contextKey.m_database = object->GetDatabase();
        contextKey.m_warpRecord = warp.m_record;
        contextKey.m_width = b.right - b.left;
        contextKey.m_height = b.bottom - b.top;
        contextKey.m_dx = x - b.left;
        contextKey.m_dy = y - b.top;
    }
    CGlyphTable* table = instance->GetGlyphTable(contextKey);
    if (!table)
        return;
    LONG originOffset[2] = {0, 0};
    // Cached under the drawing pass, also when a widened outline is rendered as a fill.
    const LONG pass = effect;
    CGlyphBitmapKey key(mapped, pass);
    auto* cached = static_cast<CGlyphBitmap*>(table->Find(&key));
    GlyphRenderState state;
    state.m_request = &request;
    state.m_effect = effect;
    // The state keeps pointers to this sink and to the request, and the band loop near the end
    // still uses them, so both must live as long as the function.
    COutlineSink sink;
    int16_t bounds[4];
    // The glyph origin on the device; document units round-trip through it only for mirroring.
    int originX = context->DocToDeviceX(x), originY = context->DocToDeviceY(y);
    if (cached) {
        std::copy(cached->m_bitmap.m_bounds, cached->m_bitmap.m_bounds + 4, bounds);
        // A warped mask carries the distance from the unwarped origin to its final one, rotation
        // included, so adding it is enough. A mask that is just rotated has its origin turned
        // again here. Adding 0x8000 rounds to the nearest pixel: 10.5 becomes 11.
        if (warped || rotated) {
            Point16 p = DevicePoint(context, x, y);
            if (warped) {
                p.x += cached->m_bitmap.m_originX;
                p.y += cached->m_bitmap.m_originY;
            } else {
                RotationAbout(DeviceCentre(device), rotation).MapPoint(p.x, p.y);
            }
            originX = (p.x + 0x8000) >> 16;
            originY = (p.y + 0x8000) >> 16;
            // The mirroring further down works on document positions, so the moved origin has to
            // be taken back to document units.
            x = context->DeviceToDocX(SHORT(originX));
            y = context->DeviceToDocY(SHORT(originY));
        }
    } else if (!warped && !rotated && !widen) {
        // No buffer is set yet, so this call serves to get the extents; the bits come from the
        // band loop.
        state.m_code = mapped;
        if (g_trueTypeEngine->RenderGlyph(&state) < 0)
            return;
        std::copy(state.m_bounds, state.m_bounds + 4, bounds);
    } else {
        CPathObject path;
        LONG box[4];
        if (!GetCharacterOutlinePath(context, mapped, run.m_key, box, &path))
            return;
        const Point16 unwarped = DevicePoint(context, x, y);
        Point16 o = unwarped;
        if (warped) {
            // The glyph bends about its horizontal centre.
            const LONG m = (box[0] + box[2]) / 2;
            // The path moves left by m and its origin moves right by m, so the glyph stays in
            // place and just its reference point goes to the middle. With a box from 0 to 20
            // pixels, both move by 10.
            CTransform shift;
            shift.Translate(-m, 0);
            path.Transform(shift);
            o.x += m;
        }
        CTransform move;
        move.Translate(o.x, o.y);
        path.Transform(move);
        if (warped) {
            warp.m_shape->SetSourceRect(device);
            CPathObject bent;
            if (!CPathObject::Warp(*warp.m_shape, &bent, &path))
                return;
            CPathObject::MoveFrom(&bent, &path);
            // The warped extents about o: the mapped origin and the ends of the font box.
            const LONG* fm = instance->m_metrics;
            // Gives 16.16 pixels for one document unit, with 1800 units to the inch: at 450 dpi a
            // unit is a quarter of a pixel, 16384.
            const LONG sx = MulDiv64(request.m_xDpi, 65536, 1800), sy = MulDiv64(request.m_yDpi, 65536, 1800);
            // Within this block the name stands for this point mapping and hides the glyph code
            // declared above. The warp's source rectangle must be set before it is called.
            auto mapped = [&](LONG dx, LONG dy) {
                Fixed px = o.x + dx, py = o.y + dy;
                warp.m_shape->MapPoint(px, py);
                return Point16{px, py};
            };
            const Point16 at = mapped(0, 0), left = mapped(fm[CFontInstance::BoxLeft] * sx, 0),
                          right = mapped(fm[CFontInstance::BoxRight] * sx, 0),
                          top = mapped(0, fm[CFontInstance::BoxTop] * sy),
                          bottom = mapped(0, fm[CFontInstance::BoxBottom] * sy);
            RECT pb;
            path.GetBounds(pb);
            sink.m_warped = 1;
            // Whole pixels relative to o, taken before the rotation: the bent width of the font
            // box, its extent above and below the origin, then the bounds of the bent path.
            sink.m_warpValues[0] = (right.x - left.x) >> 16;
            sink.m_warpValues[1] = (at.y - top.y) >> 16;
            sink.m_warpValues[2] = (bottom.y - at.y) >> 16;
            sink.m_warpValues[3] = pb.left - (o.x >> 16);
            sink.m_warpValues[4] = pb.top - (o.y >> 16);
            sink.m_warpValues[5] = pb.right - (o.x >> 16);
            sink.m_warpValues[6] = pb.bottom - (o.y >> 16);
        }
        if (rotated) {
            const CTransform turn = RotationAbout(DeviceCentre(device), rotation);
            path.Transform(turn);
            // The origin turns with the path, as the outline is handed over relative to it and the
            // mask is placed by it.
            turn.MapPoint(o.x, o.y);
        }
        if (widen) {
            const LONG* m = instance->m_metrics;
            const OutlineStyle& outline = run.m_key.m_outline;
            LONG w = 0;
            // A relative width is a 16.16 fraction of the font box, and the larger of the two
            // directions counts. An absolute width is in 16.16 points: 2 points at 144 dpi give 4
            // pixels, 0x40000. A width of 0 or less that is not relative leaves w at 0.
            if (outline.m_relative) {
                const LONG wx = MulDiv64(request.m_xDpi, 65536, 1800) * (m[CFontInstance::BoxRight] - m[CFontInstance::BoxLeft]);
                const LONG wy = MulDiv64(request.m_yDpi, 65536, 1800) * (m[CFontInstance::BoxBottom] - m[CFontInstance::BoxTop]);
                w = std::max(FixedMul(outline.m_width, wx), FixedMul(outline.m_width, wy));
            } else if (outline.m_width > 0) {
                w = std::max(MulDiv64(outline.m_width, request.m_xDpi, 72), MulDiv64(outline.m_width, request.m_yDpi, 72));
            }
            // Below one and a half pixels the rasteriser draws its outline kind 1. From there on
            // the path is grown by w and filled.
            if (w < 0x18000) {
                request.m_outlineKind = 1;
            } else {
                CPathObject grown;
                if (CPathObject::Offset(w, &grown, &path))
                    CPathObject::MoveFrom(&grown, &path);
                // The effect becomes a fill for the rasteriser, but pass keeps the original
                // number, so the mask is still cached and coloured as an outline.
                state.m_effect = effect = 5;
                request.m_fillKind = 0;
                request.m_outlineKind = 0;
            }
        }
        // The origin in whole pixels, rounded as a cached glyph's position is, so that a
        // rotated glyph lands on the same pixels drawn and cached.
        o.x = (o.x + 0x8000) & ~0xFFFF;
        o.y = (o.y + 0x8000) & ~0xFFFF;
        if (warped) {
            // Both points are whole pixels, so the stored offset is too, and a cached glyph comes
            // out on the same pixel as this first drawing.
            originOffset[0] = o.x - unwarped.x;
            originOffset[1] = o.y - unwarped.y;
        }
        // The warp values are set aside while SetFromPath refills the sink from the finished path
        // and are put back afterwards.
        const int16_t warpedFlag = sink.m_warped;
        int32_t warpValues[7];
        std::copy(sink.m_warpValues, sink.m_warpValues + 7, warpValues);
        sink.SetFromPath(path, -o.x, -o.y);
        sink.m_warped = warpedFlag;
        std::copy(warpValues, warpValues + 7, sink.m_warpValues);
        // The outline comes from the sink, already relative to the rounded origin, so no character
        // code is given.
        state.m_code = 0;
        state.m_sink = &sink;
        if (g_trueTypeEngine->RenderGlyph(&state) < 0)
            return;
        std::copy(state.m_bounds, state.m_bounds + 4, bounds);
        originX = o.x >> 16;
        originY = o.y >> 16;
        x = context->DeviceToDocX(SHORT(originX));
        y = context->DeviceToDocY(SHORT(originY));
    }
    if (bounds[2] < bounds[0] || bounds[3] < bounds[1])
        return;
    // The bounds include their last pixel, hence the 1 added. Rows are padded to 32 bits, the form
    // the direct blit needs: a width of 33 takes 8 bytes.
    const int width = bounds[2] - bounds[0] + 1, rows = bounds[3] - bounds[1] + 1;
    const int rowBytes = ((width + 31) / 32) * 4;
    int left = bounds[0], top = bounds[1];
    if (flipH && object) {
        const RECT b = object->GetBounds();
        // The origin is mirrored within the object's document bounds and the mask's extent about
        // that origin. Bounds of 2 to 9 become -10 to -3, so the left edge is -(9 + 1) while the
        // width stays 8.
        x = b.right - x + b.left;
        originX = context->DocToDeviceX(x);
        left = -(bounds[2] + 1);
    }
    if (flipV && object) {
        const RECT b = object->GetBounds();
        y = b.bottom - y + b.top;
        originY = context->DocToDeviceY(y);
        top = -(bounds[3] + 1);
    }
    const int dx = originX + left, dy = originY + top;
    const COLORREF color = PassColor(run, pass);
    const BOOL halo = pass == 1;
    if (cached) {
        BYTE* bits = cached->m_bitmap.m_bits;
        // The cached bits are mirrored in place and turned back after the blit, because the same
        // entry also serves unmirrored objects.
        if (flipH)
            MirrorRows(bits, width, rows, rowBytes);
        if (flipV)
            FlipRowOrder(bits, rows, rowBytes);
        BlitGlyphMask(context, bits, width, rows, rowBytes, dx, dy, knockOut, halo, color);
        if (flipV)
            FlipRowOrder(bits, rows, rowBytes);
        if (flipH)
            MirrorRows(bits, width, rows, rowBytes);
        return;
    }
    // A new mask: only the rows inside the clip box (grown by a pixel) are rendered.
    RECT clip{};
    GetClipBox(context->m_hDC, &clip);
    clip.left -= 1, clip.top -= 1, clip.right += 1, clip.bottom += 1;
    BOOL cacheable = !context->m_noOverlay && !context->m_overlaySuppressed;
    if (dx > clip.right || dx + width < clip.left || dy > clip.bottom || dy + rows < clip.top)
        return;
    int firstRow = 0, lastRow = rows - 1;  // rows of the mask, top down, to render
    if (!flipV) {
        firstRow = std::max(0, int(clip.top) - dy);
        lastRow = std::min(rows - 1, int(clip.bottom) - dy);
    } else {
        firstRow = std::max(0, dy + rows - 1 - int(clip.bottom));
        lastRow = std::min(rows - 1, dy + rows - 1 - int(clip.top));
    }
    // A mask cut by the clip box lacks rows and would show gaps if it were used again elsewhere,
    // so it is drawn but not kept.
    if (firstRow > 0 || lastRow < rows - 1)
        cacheable = FALSE;
    if (lastRow < firstRow)
        return;
    const int visible = lastRow - firstRow + 1;
    BYTE* buffer = nullptr;
    int bandRows = 0;
    // Looks for the fewest bands whose buffer stays under 0x8000 bytes and can be allocated. For
    // 1000 rows of 64 bytes one band is too large, and two of 500 rows take 32000 bytes. A failed
    // allocation also leads on to smaller bands.
    for (int parts = 1; parts <= visible; ++parts) {
        bandRows = (visible + parts - 1) / parts;
        if (size_t(bandRows) * size_t(rowBytes) >= 0x8000)
            continue;
        buffer = static_cast<BYTE*>(std::calloc(size_t(bandRows) * size_t(rowBytes), 1));
        if (buffer)
            break;
    }
    if (!buffer)
        return;
    // Bands share one buffer, so after several of them it no longer holds the whole mask.
    if (bandRows < visible)
        cacheable = FALSE;
    state.m_buffer = buffer;
    state.m_bufferSize = WORD(bandRows * rowBytes);
    // Rows are counted in the glyph's own coordinates, where the mask's top row is bounds[1] and
    // not 0.
    state.m_firstRow = int16_t(bounds[1] + firstRow);
    state.m_state = 1;
    int done = 0;
    while (done < visible && state.m_state != 3) {
        state.m_rows = int16_t(std::min(bandRows, visible - done));
        if (state.m_bandLast >= bounds[1] + lastRow && done > 0)
            break;
        const int result = g_trueTypeEngine->RenderGlyph(&state);
        if (result < 0)
            break;
        const int bandFirst = state.m_bandFirst - bounds[1], count = state.m_bandLast - state.m_bandFirst + 1;
        if (flipH)
            MirrorRows(buffer, width, count, rowBytes);
        if (flipV)
            FlipRowOrder(buffer, count, rowBytes);
        // When upside down, earlier bands go to the bottom. With 20 rows, a first band of 8 starts
        // at dy + 12.
        const int at = flipV ? dy + rows - bandFirst - count : dy + bandFirst;
        BlitGlyphMask(context, buffer, width, count, rowBytes, dx, at, knockOut, halo, color);
        // The buffer may be about to enter the cache, which holds unmirrored masks, so the
        // mirroring is undone in reverse order.
        if (cacheable) {
            if (flipV)
                FlipRowOrder(buffer, count, rowBytes);
            if (flipH)
                MirrorRows(buffer, width, count, rowBytes);
        }
        done += count;
        if (state.m_bandLast >= bounds[1] + lastRow)
            break;
    }
    if (cacheable && done == rows) {
        GlyphBitmapHeader header;
        header.m_width = WORD(width);
        header.m_height = WORD(rows);
        header.m_bits = buffer;
        std::copy(bounds, bounds + 4, header.m_bounds);
        header.m_originX = originOffset[0];
        header.m_originY = originOffset[1];
        auto* bitmap = new (std::nothrow) CGlyphBitmap(mapped, pass, header);
        // Once Add succeeds the table owns the bitmap and its bits. If it fails, deleting the
        // bitmap frees the bits, so the free at the end must not be reached. If the bitmap object
        // could not be made, the buffer is still ours and that free releases it.
        if (bitmap && table->Add(bitmap))
            return;
        if (bitmap) {
            delete bitmap;  // frees the bits
            return;
        }
    }
    std::free(buffer);
}

// ---- The font server's measuring and drawing

LONG CFontServer::MeasureCharacters(CTextDrawList* list, const WORD* codes, LONG count, const CTextStyle* style,
                                    LONG x, LONG y, CRenderContext* context, const RECT* bounds, LONG* endX)
{
    if (!list || !style || count < 0)
        return -1;
    // A lone code from 0xE000 up stands for a field and is measured as its text, but counts as one
    // character however long the text is. Codes from 0xE000 up are dropped from the text, so the
    // recursion goes one level deep. An empty text returns 1 and leaves *endX as it was, so the
    // caller should set it beforehand.
    if (count == 1 && codes[0] >= 0xE000) {
        const WORD* text = m_fields ? m_fields->GetCodeText(codes[0]) : nullptr;
        std::vector<WORD> field;
        for (; text && *text; ++text)
            if (*text < 0xE000)  // field texts hold no fields
                field.push_back(*text);
        if (field.empty())
            return 1;
        LONG end = x;
        const LONG got = MeasureCharacters(list, field.data(), LONG(field.size()), style, x, y, context, bounds, &end);
        if (got < 0)
            return got;
        if (got < LONG(field.size()))
            return 0;
        if (endX)
            *endX = end;
        return 1;
    }
    CFontInstance* instance = GetFontInstance(*style);
    const CFontFamily* family = instance ? g_fontList.GetAt(FaceWordIndex(instance->m_key.m_key.m_face)) : nullptr;
    if (!instance || !family)
        return -1;
    auto run = std::make_unique<CTextRun>();
    run->m_halo = style->m_halo;
    // The run keeps a copy of the key, not the instance. DrawRuns looks the instance up again in
    // each pass, so a flush of the font caches after measuring leaves no stale pointer in the
    // list.
    run->m_key = instance->m_key.m_key;
    if (bounds)
        run->m_bounds = *bounds;
    if (context) {
        // Line height in device pixels: 600 units at 96 dpi are 32 pixels, and 8 at a zoom of one
        // quarter. Text below the family's smallest size is drawn as bars. A zero zoom denominator
        // counts as 1.
        const LONG height = MulDiv64(MulDiv64(style->m_metrics[CTextStyle::Ascent] + style->m_metrics[CTextStyle::Descent],
                                              context->m_resolutionY, 1800),
                                     context->m_zoomNumerator, std::max<WORD>(context->m_zoomDenominator, 1));
        run->m_greeked = height >= 0 && height <= 65535 && height < family->m_smallestSize;
    }
    try {
        run->m_glyphs.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
    }
    for (LONG i = 0; i < count; ++i) {
        const LONG advance = GetCharacterAdvance(style, codes[i]);
        // Glyphs are stored within the reserved capacity, so this cannot reallocate or throw. If
        // the reservation failed, the run may stay empty, but x still advances and the caller gets
        // the right end and count.
        if (run->m_glyphs.size() < run->m_glyphs.capacity())
            run->m_glyphs.push_back({codes[i], advance, x, y});
        x += advance;
    }
    list->m_runs.push_back(std::move(run));
    if (endX)
        *endX = x;
    return count;
}

void CFontServer::AddBoxRun(CTextDrawList* list, const CTextStyle* style, const RECT& rect)
{
    if (!list || !style)
        return;
    auto run = std::make_unique<CTextRun>();
    run->m_box = TRUE;
    FontKey key;
    // The result is not checked because a box is drawn from its fill alone, and that is set from
    // the style on the next line.
    GetFontKey(*style, &key);
    key.m_fill = style->m_fill;
    run->m_key = key;
    run->m_bounds = rect;
    list->m_runs.push_back(std::move(run));
}

int CFontServer::DrawRuns(CPageObject* object, CRenderContext* context, CTextDrawList* list)
{
    if (!list || list->m_runs.empty() || !context)
        return 1;
    // Pass, run and glyph together are the resume point. They are positions in the list, so the
    // runs must not be changed between an interrupted call and the next.
    if (!list->m_interrupted) {
        list->m_pass = 0;
        list->m_run = 0;
        list->m_glyph = 0;
    }
    list->m_interrupted = FALSE;
    const int clip = object ? object->SelectClip(context, 0) : 0;
    if (clip >= 0) {
        HDC base = context->m_hAttribDC != HDC() ? context->m_hAttribDC : context->m_hDC;
        g_glyphDC[0] = CreateCompatibleDC(base);
        g_glyphDC[1] = CreateCompatibleDC(base);
        const int saved = SaveDC(context->m_hDC);
        // Finishing a pass for all runs before starting the next keeps one run's later effects
        // from being covered by a neighbour's earlier ones.
        for (int pass = list->m_pass; pass < 9 && !list->m_interrupted; ++pass) {
            const LONG effect = kTextPasses[pass];
            int index = 0;
            for (auto it = list->m_runs.begin(); it != list->m_runs.end(); ++it, ++index) {
                if (index < list->m_run)
                    continue;
                CTextRun& run = **it;
                CFontInstance* instance = run.m_box ? nullptr : GetFontInstance(run.m_key);
                if (!PassApplies(effect, run) || (!run.m_box && !instance)) {
                    // A glyph position belongs to the run it was saved for, so it is cleared when
                    // that run is passed over.
                    list->m_glyph = 0;
                    continue;
                }
                const COLORREF color = PassColor(run, effect);
                HBRUSH brush{};
                HGDIOBJ oldBrush{};
                BOOL keepBrush = FALSE;
                const COLORREF oldText = SetTextColor(context->m_hDC, RGB(0, 0, 0));
                const COLORREF oldBack = SetBkColor(context->m_hDC, RGB(255, 255, 255));
                if (context->m_postscriptType) {
                    SetTextColor(context->m_hDC, color);
                } else if (color != RGB(0, 0, 0)) {
                    // Black needs no brush because its raster operation ignores it. The brush is
                    // made from the internal colour, and keepBrush tells whether it remains the
                    // server's or is deleted after the run.
                    brush = InkBrush(context, PassInk(run, effect), &keepBrush);
                    oldBrush = SelectObject(context->m_hDC, brush);
                }
                if (run.m_box) {
                    DrawTextRectangle(context, run.m_bounds, ColorToRgb(DWORD(run.m_key.m_fill.m_color)), object, TRUE,
                                      list->m_warp);
                } else {
                    RECT area = run.m_bounds;
                    context->MapRectToDevice(area, TRUE);
                    const BOOL hooks = !context->m_noOverlay && !context->m_overlaySuppressed;
                    if (hooks)
                        context->CallDrawHooks(0, &area);
                    for (LONG g = list->m_glyph; g < LONG(run.m_glyphs.size()); ++g) {
                        const TextGlyph& glyph = run.m_glyphs[size_t(g)];
                        if (effect == 1000) {
                            // Advances may be negative, so the two ends are put in order before
                            // the bar is drawn.
                            RECT bar{std::min(glyph.m_x, glyph.m_x + glyph.m_advance),
                                     glyph.m_y + instance->m_metrics[CFontInstance::BoxTop],
                                     std::max(glyph.m_x, glyph.m_x + glyph.m_advance),
                                     glyph.m_y + instance->m_metrics[CFontInstance::BoxBottom]};
                            DrawTextRectangle(context, bar, ColorToRgb(Lightened(DWORD(run.m_key.m_fill.m_color))),
                                              object, FALSE, list->m_warp);
                        } else {
                            DrawCharacter(context, glyph.m_code, run, instance, glyph.m_x, glyph.m_y, effect, object,
                                          list->m_warp);
                        }
                        // The check follows the drawing, so an interrupted call has drawn at least
                        // one more glyph, and repeated calls come to an end.
                        if (context->CheckAbort()) {
                            list->m_interrupted = TRUE;
                            list->m_glyph = g + 1;
                            break;
                        }
                    }
                    if (hooks)
                        context->CallDrawHooks(1, &area);
                }
                SetTextColor(context->m_hDC, oldText);
                SetBkColor(context->m_hDC, oldBack);
                if (brush != HBRUSH()) {
                    SelectObject(context->m_hDC, oldBrush);
                    if (!keepBrush)
                        DeleteObject(brush);
                }
                if (list->m_interrupted) {
                    // A run whose last glyph was drawn goes on with the next run.
                    if (list->m_glyph >= LONG(run.m_glyphs.size())) {
                        // Moves the resume point on to a glyph that still has to be drawn. If the
                        // last glyph of the last run was just finished, the run goes back to 0 and
                        // the pass moves up by one; past the last pass, the next call finds
                        // nothing left and returns 1.
                        list->m_glyph = 0;
                        ++index;
                        if (index >= int(list->m_runs.size())) {
                            index = 0;
                            ++pass;
                        }
                    }
                    list->m_run = index;
                    list->m_pass = pass;
                    break;
                }
                list->m_glyph = 0;
            }
            // The saved run applies to the pass that was resumed; later passes have to start at
            // the first run.
            if (!list->m_interrupted)
                list->m_run = 0;
        }
        RestoreDC(context->m_hDC, saved);
        for (HDC& dc : g_glyphDC) {
            if (dc != HDC())
                DeleteDC(dc);
            // The handles are cleared so that a glyph drawn outside this method makes its own
            // context instead of using a deleted one.
            dc = HDC();
        }
    }
    if (object)
        object->EndClip(context, clip);
    return list->m_interrupted ? 0 : 1;
}
