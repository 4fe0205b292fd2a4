/*
 * Plays placeable metafiles, Windows metafiles with a bounding-box header in front, into a device
 * context, and turns clipboard metafiles into picture objects. The player loads the file into a
 * memory metafile once, sets up the mapping, and lets EnumMetaFile hand the records to OnRecord,
 * which recolours or adjusts them before playing them. Off-screen drawing sends them to a colour
 * bitmap and also to a mask, and Flush combines the two onto the device. A pass that the abort
 * check stops leaves its record count and bitmaps behind, so the next pass replays state and draws
 * from there. The request is borrowed from the caller and is set just while a pass runs.
 */
#include "graphics/vector/wmfpicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/pageobject.h"
#include "platform/base/byteorder.h"
#include "platform/base/muldiv.h"
#include "platform/kernel/memory.h"
#include "platform/user/winuser.h"
#include "storage/documentdatabase.h"
#include "storage/memorystoragefile.h"

namespace {

constexpr WORD kMetaDrawText = 0x062F;
// Milliseconds that must have passed before a timed drawing copies its unfinished off-screen
// picture to the device again.
constexpr int32_t kTransferMs = 750;

// Reads exactly count bytes in the device's 16-bit steps.
ERRORCODE ReadAll(CStorageDevice* file, uint8_t* out, uint32_t count)
{
    // A count of zero succeeds without touching the device. A count of 70000 is read as 32767,
    // 32767 and 4466 bytes.
    while (count > 0) {
        const uint16_t step = static_cast<uint16_t>(std::min<uint32_t>(count, 0x7FFF));
        uint16_t got = 0;
        if (ERRORCODE e = file->Read(out, step, &got))
            return e;
        // A short read counts as an error, so a truncated file cannot leave the tail of the buffer
        // unset and still report success.
        if (got != step)
            return ERRORCODE_TypeOutOfRange;
        out += step;
        count -= step;
    }
    return ERRORCODE_None;
}

// A record copied so that its parameters can be patched before it is played.
struct RecordCopy {
    std::vector<uint32_t> storage;
    METARECORD* record = nullptr;
    explicit RecordCopy(const METARECORD* from)
    {
        // rdSize counts 16-bit words, its own field included. A record of 5 words has 10 bytes and
        // gets 10 / 4 + 2 = 4 elements, 16 bytes; the 32-bit elements keep it aligned and the
        // surplus covers the rounding.
        const size_t bytes = static_cast<size_t>(from->rdSize) * 2;
        storage.assign(bytes / 4 + 2, 0);
        std::memcpy(storage.data(), from, bytes);
        record = reinterpret_cast<METARECORD*>(storage.data());
    }
    WORD* Params() { return record->rdParm; }
};

// The low word comes first: the words 0x2211 and 0x0033 give 0x00332211, which is red 0x11, green
// 0x22 and blue 0x33.
COLORREF ColorAt(const WORD* p, size_t i) { return static_cast<COLORREF>(p[i] | (static_cast<DWORD>(p[i + 1]) << 16)); }

void PutColor(WORD* p, size_t i, COLORREF c)
{
    p[i] = static_cast<WORD>(c & 0xFFFF);
    p[i + 1] = static_cast<WORD>(c >> 16);
}

// Blits and the parameters before their bitmap; the destination is the last four of them
// (height, width, y, x).
size_t BlitFixedParams(WORD function)
{
    // Zero doubles as the answer "not a blit", which PlayInto and MaskPass rely on.
    switch (function) {
    case META_BITBLT:
    case META_DIBBITBLT: return 8;
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: return 10;
    case META_STRETCHDIB: return 11;
    default: return 0;
    }
}

// The blit carries a source bitmap (the forms without one are pattern operations).
bool BlitHasSource(WORD function, size_t params)
{
    const size_t n = BlitFixedParams(function);
    // In the two DIB forms one word past the fixed ones is not yet a bitmap: META_DIBBITBLT with 9
    // parameters has no source, with 10 it has one.
    if (function == META_DIBBITBLT || function == META_DIBSTRETCHBLT)
        return params > n + 1;
    return params > n;
}

// The same distance in window units after the window's scale (viewport over window
// extent) is multiplied by numerator / denominator.
LONG Rescaled(LONG v, int numerator, int denominator)
{
    // A window extent going from 1000 to 500 doubles the scale, so a distance of 100 becomes 100 *
    // 500 / 1000 = 50. A zero numerator leaves the distance alone, because it would be the
    // divisor.
    return numerator ? MulDiv(v, denominator, numerator) : v;
}

}  // namespace

// Separates records that leave marks from those that set state. A resumed pass skips the first
// sort but must replay the second, because the context starts each pass without the pens, colours
// and mapping of the earlier one. META_MOVETO is listed so that OnRecord can treat it together
// with META_LINETO.
BOOL IsMetafileDrawingRecord(WORD function)
{
    switch (function) {
    case META_INVERTREGION:
    case META_PAINTREGION:
    case META_LINETO:
    case META_MOVETO:
    case META_FILLREGION:
    case META_POLYGON:
    case META_POLYLINE:
    case META_ELLIPSE:
    case META_FLOODFILL:
    case META_RECTANGLE:
    case META_SETPIXEL:
    case META_FRAMEREGION:
    case META_TEXTOUT:
    case META_POLYPOLYGON:
    case META_EXTFLOODFILL:
    case META_ROUNDRECT:
    case META_PATBLT:
    case kMetaDrawText:
    case META_ARC:
    case META_PIE:
    case META_CHORD:
    case META_BITBLT:
    case META_DIBBITBLT:
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    // These draw too: counted, a resumed pass does not draw them twice.
    case META_EXTTEXTOUT:
    case META_SETDIBTODEV: return TRUE;
    default: return FALSE;
    }
}

// ---- The reader ----

ERRORCODE CWmfGraphicReader::Examine(const CGraphicImportInfo* info)
{
    // A device handed over with the import takes precedence over the record's own file. Just the
    // placeable header is read here, so damage further in shows up when the player loads the
    // metafile.
    CBufferedStorageFile file;
    ERRORCODE e;
    if (info && info->m_device) {
        e = file.SetParent(info->m_device, TRUE);
        file.SetRange(-1, -1);
    } else {
        e = m_record->OpenFile(FALSE, &file);
    }
    uint8_t head[PLACEABLE_HEADER_SIZE];
    if (e == ERRORCODE_None)
        e = file.Seek(0, 0);
    if (e == ERRORCODE_None)
        e = ReadAll(&file, head, sizeof head);
    // Closed before the error is looked at, so that failure and success both release the file.
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    PlaceableHeader header;
    if (!ReadPlaceableHeader(head, sizeof head, &header))
        return ERRORCODE_TypeOutOfRange;
    const int32_t width = int32_t(header.right) - header.left, height = int32_t(header.bottom) - header.top;
    // Empty and inverted boxes are refused, and so are values that would not survive the casts to
    // 16 bits. Edges of -32768 and 32767 give a width of 65535, which fails here instead of
    // wrapping.
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || header.unitsPerInch == 0 ||
        header.unitsPerInch > 0x7FFF)
        return ERRORCODE_TypeOutOfRange;
    std::memset(m_block, 0, sizeof m_block);
    // Both axes share one resolution: 2540 by 1270 units at 2540 per inch is a picture one inch
    // wide and half an inch high.
    return m_record->SetExamined(width, height, static_cast<int16_t>(header.unitsPerInch),
                                 static_cast<int16_t>(header.unitsPerInch));
}

namespace {

// A failed allocation gives null instead of an exception.
CGraphicReader* MakeWmfReader(CGraphicRecord* record) { return new (std::nothrow) CWmfGraphicReader(record); }

}  // namespace

void RegisterWmfGraphics() { RegisterGraphicKind(GRAPHIC_WMF, &MakeWmfReader, nullptr); }

// ---- The player ----

CWmfPlayer::CWmfPlayer(CGraphicRecord* record) : m_open_error(OpenPictureFile(m_file, record)) {}

// A constructor cannot return the error, so it is kept, and LoadMetafile reports it at the first
// drawing.
CWmfPlayer::CWmfPlayer(const char* fileName) : m_open_error(OpenPictureFile(m_file, fileName)) {}

CWmfPlayer::~CWmfPlayer()
{
    if (m_metafile)
        DeleteMetaFile(m_metafile);
    m_file.Close();
}

// Has to come before the first drawing: once a metafile is loaded, LoadMetafile returns early and
// the new device is not read. The error kept from the constructor is replaced by that of the new
// source.
void CWmfPlayer::ReadFromDevice(CStorageDevice* device)
{
    m_file.ForgetName();
    m_open_error = m_file.SetParent(device, TRUE);
    m_file.SetRange(-1, -1);
}

ERRORCODE CWmfPlayer::LoadMetafile()
{
    // One load serves every later pass, which is also what keeps m_played meaningful between
    // passes.
    if (m_metafile)
        return ERRORCODE_None;
    if (m_open_error != ERRORCODE_None)
        return m_open_error;
    ERRORCODE e = m_file.Seek(0, 0);
    uint8_t head[PLACEABLE_HEADER_SIZE + METAHEADER_SIZE];
    if (e == ERRORCODE_None)
        e = ReadAll(&m_file, head, PLACEABLE_HEADER_SIZE);
    if (e != ERRORCODE_None)
        return e;
    if (!ReadPlaceableHeader(head, PLACEABLE_HEADER_SIZE, &m_header))
        return ERRORCODE_TypeOutOfRange;
    if ((e = ReadAll(&m_file, head + PLACEABLE_HEADER_SIZE, METAHEADER_SIZE)) != ERRORCODE_None)
        return e;
    // Of the metafile header the size in words and the object count are taken here; the
    // rest is checked when the bytes become a metafile. The size is checked against the file
    // before anything that large is asked for.
    const uint8_t* meta = head + PLACEABLE_HEADER_SIZE;
    int32_t length = 0;
    // Widened to 64 bits before doubling: 0x80000000 words would wrap to a size of zero in 32 bits
    // and slip past an upper limit.
    const uint64_t bytes = static_cast<uint64_t>(GetLE32(meta + 6)) * 2;
    if ((e = m_file.GetLength(&length)) != ERRORCODE_None)
        return e;
    // The lower bound keeps the subtraction of METAHEADER_SIZE below from wrapping. The upper
    // bound is what the file holds after the placeable header, and a file shorter than that header
    // leaves a limit of zero.
    if (bytes < METAHEADER_SIZE || bytes > static_cast<uint64_t>(std::max<int32_t>(length - PLACEABLE_HEADER_SIZE, 0)))
        return ERRORCODE_TypeOutOfRange;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes));
    auto* data = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!data) {
        if (block)
            GlobalFree(block);
        return ERRORCODE_OutOfMemory;
    }
    // The header bytes were already consumed from the file, so they are put back in front and the
    // read continues after them. The block then holds the metafile without its placeable header,
    // as SetMetaFileBits expects.
    std::memcpy(data, head + PLACEABLE_HEADER_SIZE, METAHEADER_SIZE);
    e = ReadAll(&m_file, data + METAHEADER_SIZE, static_cast<uint32_t>(bytes - METAHEADER_SIZE));
    GlobalUnlock(block);
    // The metafile is in memory now: the file is not held open while the picture lives.
    if (!m_file.GetParent())
        m_file.Close();
    if (e != ERRORCODE_None) {
        GlobalFree(block);
        return e;
    }
    // On success the block belongs to the metafile and must not be freed here; the destructor
    // deletes it along with the metafile.
    m_metafile = SetMetaFileBits(block);
    if (!m_metafile) {
        // Not a metafile (the block stays ours).
        GlobalFree(block);
        return ERRORCODE_TypeOutOfRange;
    }
    // The object count later sizes the mask's handle table. Record counts from before mean nothing
    // for a newly loaded metafile.
    m_objects = GetLE16(meta + 10);
    m_played = 0;
    return ERRORCODE_None;
}

COLORREF CWmfPlayer::MapMetafileColor(COLORREF color) const
{
    // With 1 in the high byte the low bits are an index and not channels: 0x01000005 passes
    // unchanged, since recolouring it would select some other palette entry.
    if ((color >> 24) == 1)
        return color;  // a palette index
    // Correction applies even when no recolouring is active, so a colour is returned untouched
    // just when both are absent.
    const uint8_t* correction = m_request ? m_request->correction : nullptr;
    if (!m_recolor.active && !correction)
        return color;
    return m_recolor.Apply(GetRValue(color), GetGValue(color), GetBValue(color), correction);
}

// Selects the colour and mask bitmaps into their contexts, creating what is lacking. Bitmaps kept
// from an interrupted pass of the same size are reused with their pixels, since the records that
// drew them will be skipped. On FALSE the caller drops the contexts and draws straight onto the
// device.
BOOL CWmfPlayer::MakeBitmaps(int32_t width, int32_t height)
{
    if (m_pair.color && (m_pair.width != width || m_pair.height != height)) {
        // A different band: what the kept pair holds does not fit it, so drawing starts over.
        m_pair.DeleteBitmaps();
        m_played = 0;
    }
    BOOL fresh = FALSE;
    if (!m_pair.color) {
        // Made to match the real device. A new memory context holds a monochrome bitmap, so asking
        // for one compatible with that context would lose the colours.
        m_pair.color = CreateCompatibleBitmap(m_request->dc, width, height);
        if (!m_pair.color)
            return FALSE;
        fresh = TRUE;
        m_pair.width = width, m_pair.height = height;
    }
    m_pair.oldColor = SelectObject(m_pair.colorDc, m_pair.color);
    // Black adds nothing in the OR step of Flush, and the mask's white changes nothing in its AND
    // step, so pixels that no record touches leave the device as it was.
    if (fresh)
        PatBlt(m_pair.colorDc, 0, 0, width, height, BLACKNESS);
    if (!m_pair.mask) {
        m_pair.mask = CreateBitmap(width, height, 1, 1, nullptr);
        if (!m_pair.mask) {
            // A bitmap cannot be deleted while it is selected into a context, so the colour bitmap
            // is taken out before giving up.
            SelectObject(m_pair.colorDc, m_pair.oldColor);
            m_pair.oldColor = HGDIOBJ{};
            return FALSE;
        }
        fresh = TRUE;
    }
    m_pair.oldMask = SelectObject(m_pair.maskDc, m_pair.mask);
    // The flag may come from the colour bitmap: a new colour bitmap needs a cleared mask as well,
    // or old mask pixels would punch black holes into the device.
    if (fresh)
        PatBlt(m_pair.maskDc, 0, 0, width, height, WHITENESS);
    return TRUE;
}

void CWmfPlayer::ReleaseOffscreen() { m_pair.ReleaseContexts(); }

// Copies the off-screen pair to the device. resetMapping is TRUE in the middle of a pass, while
// both contexts carry the picture's mapping, and FALSE at the end, when RestoreDC has already
// removed it.
void CWmfPlayer::Flush(BOOL resetMapping)
{
    if (!m_dirty || !m_pair.colorDc || !m_pair.maskDc)
        return;
    HDC device = m_request->dc;
    if (m_request->drawHook)
        m_request->drawHook(0, m_visible);
    // A monochrome source takes the text colour for its 0 bits and the background colour for its 1
    // bits. Black and white keep the mask's values intact for the AND step, whatever colours the
    // caller had set.
    const COLORREF text = SetTextColor(device, RGB(0, 0, 0));
    const COLORREF back = SetBkColor(device, RGB(255, 255, 255));
    int savedColor = 0, savedMask = 0;
    if (resetMapping) {
        savedColor = SaveDC(m_pair.colorDc);
        savedMask = SaveDC(m_pair.maskDc);
        for (HDC dc : {m_pair.colorDc, m_pair.maskDc}) {
            // MM_TEXT makes one unit one pixel but leaves the origins as they are, so these are
            // cleared too. Otherwise the blits would not start at the bitmap's corner.
            SetMapMode(dc, MM_TEXT);
            SetWindowOrgEx(dc, 0, 0, nullptr);
            SetViewportOrgEx(dc, 0, 0, nullptr);
        }
    }
    HPALETTE previous{};
    if (m_palette) {
        previous = SelectPalette(device, m_palette, FALSE);
        RealizePalette(device);
    }
    const int w = m_visible.right - m_visible.left, h = m_visible.bottom - m_visible.top;
    // The order matters: the mask first blackens the covered pixels, then OR fills in their
    // colours. A covered green pixel turning red goes from 0x00FF00 to 0 to 0x0000FF; an uncovered
    // one is ANDed with white, ORed with black and stays green.
    BitBlt(device, m_visible.left, m_visible.top, w, h, m_pair.maskDc, 0, 0, SRCAND);
    BitBlt(device, m_visible.left, m_visible.top, w, h, m_pair.colorDc, 0, 0, SRCPAINT);
    if (m_palette) {
        SelectPalette(device, previous, TRUE);
        RealizePalette(device);
    }
    if (resetMapping) {
        RestoreDC(m_pair.colorDc, savedColor);
        RestoreDC(m_pair.maskDc, savedMask);
    }
    SetTextColor(device, text);
    SetBkColor(device, back);
    if (m_request->drawHook)
        m_request->drawHook(1, m_visible);
    m_dirty = FALSE;
}

// Draws the visible part of the picture and may be called again to go on after Interrupted. Each
// pass enumerates the metafile from its first record, and OnRecord decides what to skip by
// comparing m_seen with m_played.
VectorBandResult CWmfPlayer::PlayMetafileBanded(const VectorDrawRequest& request)
{
    if (!request.dc || request.box.right <= request.box.left || request.box.bottom <= request.box.top)
        return VectorBandResult::Failed;
    RECT visible;
    // A box wholly outside the visible area is complete with nothing drawn, and the file is not
    // even loaded for it.
    if (!IntersectRect(&visible, &request.visible, &request.box))
        return VectorBandResult::Complete;
    if ((m_load_error = LoadMetafile()) != ERRORCODE_None)
        return VectorBandResult::Failed;
    // Points into the caller's request, which Flush, PlayInto and OnRecord read during the
    // enumeration. It is cleared again before every return below.
    m_request = &request;
    m_black_white = request.blackAndWhite;
    m_recolor.Setup(request.light, request.dark);
    m_visible = visible;

    // The off-screen pair is in device pixels: it cannot carry a mapping the caller keeps.
    if (request.offscreen && !request.keepMapping) {
        m_pair.colorDc = CreateCompatibleDC(request.dc);
        m_pair.maskDc = CreateCompatibleDC(request.dc);
        if (!m_pair.colorDc || !m_pair.maskDc) {
            ReleaseOffscreen();
            m_request = nullptr;
            return VectorBandResult::Failed;
        }
        if (!MakeBitmaps(visible.right - visible.left, visible.bottom - visible.top))
            ReleaseOffscreen();  // straight onto the device, without transparency
    }
    // Drawing straight onto the device has no use for bitmaps from an earlier off-screen pass, nor
    // for a colour bitmap whose mask could not be made.
    if (!m_pair.colorDc && m_pair.color) {
        m_pair.DeleteBitmaps();
    }

    POINT viewportOrg{request.box.left, request.box.top};
    SIZE viewportExt{request.box.right - request.box.left, request.box.bottom - request.box.top};
    // The bitmaps cover just the visible part, so the box is placed relative to its corner: a box
    // starting at 100 with the visible part starting at 130 gets an origin of -30.
    if (m_pair.colorDc)
        viewportOrg.x -= visible.left, viewportOrg.y -= visible.top;
    m_mirror_x = request.mirrorX, m_mirror_y = request.mirrorY;
    m_reversed = FALSE;
    // Mirroring starts at the far edge and runs backwards: a left edge of 10 and a width of 200
    // become an origin of 210 and an extent of -200. Mirroring both axes is a half turn, which
    // keeps the direction of arcs, so the second toggle cancels the first.
    if (m_mirror_x) {
        viewportOrg.x += viewportExt.cx;
        viewportExt.cx = -viewportExt.cx;
        m_reversed = !m_reversed;
    }
    if (m_mirror_y) {
        viewportOrg.y += viewportExt.cy;
        viewportExt.cy = -viewportExt.cy;
        m_reversed = !m_reversed;
    }
    m_palette = HPALETTE{};
    if (request.paletteDevice && !request.keepMapping) {
        // SelectPalette returns the palette it replaces, so this exchange finds out which one the
        // caller has selected and puts it straight back.
        const HPALETTE current = SelectPalette(request.dc, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
        SelectPalette(request.dc, current, FALSE);
        m_palette = current;
        if (m_pair.colorDc && current)
            SelectPalette(m_pair.colorDc, current, FALSE);
    }

    m_target = m_pair.colorDc ? m_pair.colorDc : request.dc;
    if (!m_pair.colorDc && request.drawHook)
        request.drawHook(0, visible);
    // A printer or a bitmap may map the context's device units onto its pixels (a print
    // scale): the box is given in those units, and its viewport is set in pixels.
    if (!m_pair.colorDc && !request.screen && !request.keepMapping) {
        // Corners are converted instead of a size, so the context's origin is respected and a
        // mirrored extent keeps its sign. At two pixels per unit, origin 10 and extent 100 become
        // 20 and 200.
        POINT corners[2] = {viewportOrg, {viewportOrg.x + viewportExt.cx, viewportOrg.y + viewportExt.cy}};
        LPtoDP(m_target, corners, 2);
        viewportOrg = corners[0];
        viewportExt = SIZE{corners[1].x - corners[0].x, corners[1].y - corners[0].y};
    }
    // The saved level covers the clip, objects and mapping set below. Restoring to this very level
    // also discards states that META_SAVEDC records left open.
    m_target_saved = SaveDC(m_target);
    // Clipped before the mapping changes, because the visible rectangle is in the caller's units.
    // The off-screen bitmaps need no clip, being exactly that size.
    if (!m_pair.colorDc)
        IntersectClipRect(m_target, visible.left, visible.top, visible.right, visible.bottom);
    SelectObject(m_target, GetStockObject(BLACK_PEN));
    SelectObject(m_target, GetStockObject(WHITE_BRUSH));
    const int windowW = int(m_header.right) - m_header.left, windowH = int(m_header.bottom) - m_header.top;
    m_origin_offset = POINT{0, 0};
    m_offset_stack.clear();
    if (m_target == request.dc && request.keepMapping && viewportExt.cx && viewportExt.cy) {
        // The caller's viewport spans the whole context: scaled down to the box's share of
        // it, with the window origin moved so that the box's corner lands where the
        // caller's mapping puts it. Every window origin the records set is moved alike.
        const LONG contextW = request.keptSize.cx > 0 ? request.keptSize.cx : std::abs(viewportExt.cx);
        const LONG contextH = request.keptSize.cy > 0 ? request.keptSize.cy : std::abs(viewportExt.cy);
        POINT callerOrigin{};
        GetWindowOrgEx(m_target, &callerOrigin);
        SetMapMode(m_target, MM_ANISOTROPIC);
        ScaleViewportExtEx(m_target, viewportExt.cx, contextW, viewportExt.cy, contextH, nullptr);
        // With the box at 300, the caller's origin at 100, a window 1000 wide and a box 200 wide,
        // the offset is -(200 * 1000 / 200) = -1000. The picture's left edge then lies 1000 units,
        // or 200 of the caller's, past the viewport origin. The caller's window origin has to be
        // read before SetWindowOrgEx overwrites it.
        m_origin_offset.x = -MulDiv(viewportOrg.x - callerOrigin.x, windowW, viewportExt.cx);
        m_origin_offset.y = -MulDiv(viewportOrg.y - callerOrigin.y, windowH, viewportExt.cy);
        SetWindowExtEx(m_target, windowW, windowH, nullptr);
        SetWindowOrgEx(m_target, m_header.left + m_origin_offset.x, m_header.top + m_origin_offset.y, nullptr);
    } else {
        // The mode comes first, since the fixed-scale modes ignore calls that set extents.
        SetMapMode(m_target, MM_ANISOTROPIC);
        SetWindowExtEx(m_target, windowW, windowH, nullptr);
        SetWindowOrgEx(m_target, m_header.left, m_header.top, nullptr);
        SetViewportExtEx(m_target, viewportExt.cx, viewportExt.cy, nullptr);
        SetViewportOrgEx(m_target, viewportOrg.x, viewportOrg.y, nullptr);
    }
    int maskSaved = 0;
    // The mask has its own object handles, apart from those EnumMetaFile keeps for the target. At
    // least one slot exists, so a metafile without objects still has a table to pass.
    m_mask_slots.assign(static_cast<size_t>(std::max<int32_t>(m_objects, 1)), HGDIOBJ{});
    if (m_pair.maskDc) {
        maskSaved = SaveDC(m_pair.maskDc);
        // The mask repeats the target's mapping exactly, so that each shape covers the same pixels
        // in both bitmaps.
        SetMapMode(m_pair.maskDc, MM_ANISOTROPIC);
        SetWindowExtEx(m_pair.maskDc, windowW, windowH, nullptr);
        SetWindowOrgEx(m_pair.maskDc, m_header.left, m_header.top, nullptr);
        SetViewportExtEx(m_pair.maskDc, viewportExt.cx, viewportExt.cy, nullptr);
        SetViewportOrgEx(m_pair.maskDc, viewportOrg.x, viewportOrg.y, nullptr);
    }

    // -2 survives when the enumeration fails by itself and then means Failed. A full run sets 0,
    // and an answer other than 1 from the abort check takes its place in OnRecord.
    m_stop = -2;
    m_seen = 0;
    m_last_transfer = std::chrono::steady_clock::now();
    if (EnumMetaFile(m_target, m_metafile, &CWmfPlayer::RecordProc, reinterpret_cast<LPARAM>(this)))
        m_stop = 0;

    if (m_pair.maskDc) {
        // Restored before the deletions, because an object still selected into the context cannot
        // be deleted.
        RestoreDC(m_pair.maskDc, maskSaved);
        for (HGDIOBJ& obj : m_mask_slots)
            if (obj) {
                DeleteObject(obj);
                obj = HGDIOBJ{};
            }
    }
    RestoreDC(m_target, m_target_saved);
    if (!m_pair.colorDc && request.drawHook)
        request.drawHook(1, visible);
    if (m_pair.colorDc) {
        // Runs for stopped passes as well, so what has been drawn so far becomes visible. The
        // mapping was restored just above, hence FALSE.
        Flush(FALSE);
        if (m_stop == 0 && request.storeBitmaps) {
            // A bitmap can be selected into one context at a time, so both are taken out before
            // the callback gets to use them.
            SelectObject(m_pair.colorDc, m_pair.oldColor);
            SelectObject(m_pair.maskDc, m_pair.oldMask);
            m_pair.oldColor = m_pair.oldMask = HGDIOBJ{};
            request.storeBitmaps(m_pair.color, m_pair.mask);
        }
    }
    ReleaseOffscreen();
    m_target = nullptr;
    m_request = nullptr;

    VectorBandResult result;
    if (m_stop == -2) {
        result = VectorBandResult::Failed;
    } else if (m_stop == 0) {
        result = VectorBandResult::Complete;
    } else {
        // Returns ahead of the reset below, so m_played and the bitmaps stay for the next pass.
        return request.noResume ? VectorBandResult::Aborted : VectorBandResult::Interrupted;
    }
    // Finished (or failed): a later drawing starts afresh.
    m_played = 0;
    m_pair.DeleteBitmaps();
    return result;
}

int CWmfPlayer::RecordProc(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data)
{
    return reinterpret_cast<CWmfPlayer*>(data)->OnRecord(hdc, table, record, objects);
}

void CWmfPlayer::PlayInto(HDC hdc, HANDLETABLE* table, const METARECORD* record, int objects)
{
    const WORD function = record->rdFunction;
    const bool blit = BlitFixedParams(function) != 0;
    HPALETTE previous{};
    // Blits carry bitmap colours that have to be matched to the device's palette; other records
    // are played without the switch.
    const bool withPalette = blit && m_palette && m_request->paletteDevice;
    if (withPalette) {
        previous = SelectPalette(hdc, m_palette, FALSE);
        RealizePalette(hdc);
    }
    PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects));
    if (withPalette)
        SelectPalette(hdc, previous, FALSE);
}

// A DIB of palette indexes on a palette device: drawn with the colours of the device's
// palette behind those indexes.
void CWmfPlayer::PlayStretchDibWithPalette(HDC hdc, const METARECORD* record)
{
    // OnRecord calls this with at least 11 parameters, so the subtraction of 11 below cannot wrap.
    const size_t n = record->rdSize - 3;
    const WORD* p = record->rdParm;
    const auto* dib = reinterpret_cast<const uint8_t*>(p + 11);
    const size_t dibBytes = (n - 11) * 2;
    if (dibBytes < 40)
        return;
    const uint32_t headerSize = GetLE32(dib);
    const int bits = GetLE16(dib + 14);
    uint32_t colors = GetLE32(dib + 32);
    // A zero count means a full table for the bit depth: 16 entries at 4 bits, 256 at 8 bits.
    if (colors == 0 && bits <= 8)
        colors = 1u << bits;
    // The indexes take two bytes each, so 16 colours need 40 + 32 bytes ahead of the pixels.
    // Headers or tables of another shape are played as ordinary records; a stretch refers to no
    // object handles, so the null table does no harm.
    if (headerSize != 40 || colors == 0 || colors > 256 || 40 + colors * 2 > dibBytes) {
        PlayInto(hdc, nullptr, record, 0);
        return;
    }
    std::vector<uint8_t> info(40 + colors * 4);
    std::memcpy(info.data(), dib, 40);
    PALETTEENTRY entries[256] = {};
    const UINT available = GetPaletteEntries(m_palette, 0, 256, entries);
    for (uint32_t i = 0; i < colors; ++i) {
        const uint16_t index = GetLE16(dib + 40 + i * 2);
        // Indexes beyond the end of the palette become black instead of reading entries that were
        // not filled.
        const PALETTEENTRY e = index < available ? entries[index] : PALETTEENTRY{};
        info[40 + i * 4] = e.peBlue, info[41 + i * 4] = e.peGreen, info[42 + i * 4] = e.peRed, info[43 + i * 4] = 0;
    }
    const uint8_t* bitsStart = dib + 40 + colors * 2;
    const HPALETTE previous = SelectPalette(hdc, m_palette, FALSE);
    RealizePalette(hdc);
    // Metafile parameters are stored last argument first: the destination runs from p[10] down to
    // p[7] and the source from p[6] down to p[3]. The casts keep negative coordinates and sizes
    // negative. The table now holds real colours, hence DIB_RGB_COLORS.
    StretchDIBits(hdc, int16_t(p[10]), int16_t(p[9]), int16_t(p[8]), int16_t(p[7]), int16_t(p[6]), int16_t(p[5]),
                  int16_t(p[4]), int16_t(p[3]), bitsStart, reinterpret_cast<const BITMAPINFO*>(info.data()),
                  DIB_RGB_COLORS, ColorAt(p, 0));
    SelectPalette(hdc, previous, TRUE);
}

// Repeats a record into the mask so that the pixels it covers turn black there. OnRecord passes
// the patched record, so both bitmaps see the same geometry.
void CWmfPlayer::MaskPass(const METARECORD* record, WORD function)
{
    const size_t n = record->rdSize - 3;
    const WORD* p = record->rdParm;
    if (function == META_SELECTPALETTE) {
        // The index is looked up in the mask's own table, whose handles came from the creating
        // records played into the mask.
        if (n >= 1 && p[0] < m_mask_slots.size() && m_mask_slots[p[0]])
            SelectPalette(m_pair.maskDc, HPALETTE(m_mask_slots[p[0]].value), TRUE);
        return;
    }
    // Having all fixed parameters makes the indexes below valid. For META_DIBBITBLT, with 8 of
    // them, the destination is x in p[7], y in p[6], width in p[5] and height in p[4].
    if (const size_t fixed = BlitFixedParams(function); fixed && n >= fixed && BlitHasSource(function, n)) {
        const WORD rop = p[1];
        if (rop == 0x00CC || rop == 0x0033) {
            // A copied picture covers its whole destination, whatever colours it holds.
            PatBlt(m_pair.maskDc, int16_t(p[fixed - 1]), int16_t(p[fixed - 2]), int16_t(p[fixed - 3]),
                   int16_t(p[fixed - 4]), BLACKNESS);
            return;
        }
    }
    // Set again for each record, because the records played into the mask include ones that change
    // the drawing mode and the text colours. R2_BLACK makes pens and brushes mark in black
    // whatever their colour.
    SetROP2(m_pair.maskDc, R2_BLACK);
    SetTextColor(m_pair.maskDc, RGB(0, 0, 0));
    SetBkColor(m_pair.maskDc, RGB(255, 255, 255));
    // Creating records put their handles into m_mask_slots through this table and selecting
    // records find them there. PlayMetafileBanded deletes them after the pass.
    PlayMetaFileRecord(m_pair.maskDc, reinterpret_cast<HANDLETABLE*>(m_mask_slots.data()), record,
                       static_cast<UINT>(m_mask_slots.size()));
}

// Handles one enumerated record and returns 1 to go on or 0 to stop. Depending on the record it is
// skipped, played as it is, played from a patched copy, or carried out by direct calls.
int CWmfPlayer::OnRecord(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects)
{
    if (m_seen == 0)
        m_last_transfer = std::chrono::steady_clock::now();
    const WORD function = record->rdFunction;
    // The size and function fields take three words, so a record of 5 words has 2 parameters. A
    // smaller size gives zero, and the length checks below then keep the parameters from being
    // read.
    const size_t n = record->rdSize >= 3 ? record->rdSize - 3 : 0;
    const WORD* p = record->rdParm;
    bool mask = m_pair.maskDc != nullptr;
    // With 40 records done earlier, records 0 to 39 just restore state and record 40 is the first
    // to be drawn.
    const bool replaying = m_seen < m_played;
    if (replaying && IsMetafileDrawingRecord(function)) {
        // Drawn in an earlier pass. Lines still move the pen, so the next line starts where
        // it should.
        if ((function == META_MOVETO || function == META_LINETO) && n >= 2) {
            MoveToEx(hdc, int16_t(p[1]), int16_t(p[0]), nullptr);
            if (m_pair.maskDc)
                MoveToEx(m_pair.maskDc, int16_t(p[1]), int16_t(p[0]), nullptr);
        }
        mask = false;
    } else {
        const METARECORD* play = record;
        std::unique_ptr<RecordCopy> copy;
        // The record is part of the metafile and comes back in later passes, so changes go into a
        // copy. Patched in place, swapped clip edges would swap back on the next pass and colours
        // would be mapped twice.
        auto patched = [&]() -> WORD* {
            copy = std::make_unique<RecordCopy>(record);
            play = copy->record;
            return copy->Params();
        };
        bool played = true;
        switch (function) {
        // The context saves its window origin here, so the offset built into that origin is saved
        // alongside. A restore with nothing saved leaves the offset as it is.
        case META_SAVEDC: m_offset_stack.push_back(m_origin_offset); break;
        case META_RESTOREDC:
            if (!m_offset_stack.empty()) {
                m_origin_offset = m_offset_stack.back();
                m_offset_stack.pop_back();
            }
            break;
        case META_SETBKCOLOR:
        case META_SETTEXTCOLOR:
            if (n >= 2)
                PutColor(patched(), 0, MapMetafileColor(ColorAt(p, 0)));
            break;
        case META_SETWINDOWORG:
            if (n >= 2)
                for (HDC dc : {hdc, m_pair.maskDc})
                    if (dc) {
                        // The record's origin is absolute and would wipe out the offset, so the
                        // offset is added again: origin 0 with offset -1000 gives -1000. Both
                        // contexts are done here, and playing the record as well would undo the
                        // shift.
                        SetWindowOrgEx(dc, int16_t(p[1]), int16_t(p[0]), nullptr);
                        OffsetWindowOrgEx(dc, m_origin_offset.x, m_origin_offset.y, nullptr);
                    }
            played = false, mask = false;
            break;
        case META_OFFSETWINDOWORG:
            if (n >= 2)
                for (HDC dc : {hdc, m_pair.maskDc})
                    if (dc)
                        OffsetWindowOrgEx(dc, int16_t(p[1]), int16_t(p[0]), nullptr);
            played = false, mask = false;
            break;
        case META_SELECTPALETTE:
            if (n >= 1 && static_cast<int>(p[0]) < objects && table->objectHandle[p[0]])
                SelectPalette(hdc, HPALETTE(table->objectHandle[p[0]].value), TRUE);
            // The palette is already selected into the target. The mask flag stays set, so
            // MaskPass selects the mask's own copy.
            played = false;
            break;
        case META_CREATEPENINDIRECT:
            // Words 3 and 4 hold the pen's colour, after the style and the two-word width. In
            // black and white pens become black and brushes white, so outlines stay visible
            // against the fills.
            if (n >= 5)
                PutColor(patched(), 3, m_black_white ? RGB(0, 0, 0) : MapMetafileColor(ColorAt(p, 3)));
            break;
        case META_CREATEBRUSHINDIRECT:
            if (n >= 3)
                PutColor(patched(), 1, m_black_white ? RGB(255, 255, 255) : MapMetafileColor(ColorAt(p, 1)));
            break;
        case META_SETWINDOWEXT:
        case META_SCALEWINDOWEXT:
        case META_SETVIEWPORTEXT:
        case META_SCALEVIEWPORTEXT:
            // The kept viewport starts at the caller's origin, not at the picture's corner:
            // when the window's scale changes, the offset (in window units) follows it and
            // the window origin moves with it, so the corner stays put.
            if (m_origin_offset.x || m_origin_offset.y) {
                const POINT before = m_origin_offset;
                const bool window = function == META_SETWINDOWEXT || function == META_SCALEWINDOWEXT;
                SIZE was{}, now{};
                window ? GetWindowExtEx(hdc, &was) : GetViewportExtEx(hdc, &was);
                PlayInto(hdc, table, record, objects);
                played = false;
                window ? GetWindowExtEx(hdc, &now) : GetViewportExtEx(hdc, &now);
                // A window extent going from 1000 to 500 turns an offset of -1000 into -500, and
                // the origin moves by +500. A viewport extent acts the other way round, so its old
                // and new values trade places: from 200 to 400 also halves the offset.
                m_origin_offset.x = window ? Rescaled(before.x, was.cx, now.cx) : Rescaled(before.x, now.cx, was.cx);
                m_origin_offset.y = window ? Rescaled(before.y, was.cy, now.cy) : Rescaled(before.y, now.cy, was.cy);
                OffsetWindowOrgEx(hdc, m_origin_offset.x - before.x, m_origin_offset.y - before.y, nullptr);
            }
            break;
        case META_INTERSECTCLIPRECT:
            // Parameters bottom, right, top, left.
            if (n >= 4 && (m_mirror_x || m_mirror_y)) {
                // On a mirrored axis the picture's left edge lies on the right of the device, so
                // the edges are exchanged to keep them in device order.
                WORD* q = patched();
                if (m_mirror_x)
                    std::swap(q[1], q[3]);
                if (m_mirror_y)
                    std::swap(q[0], q[2]);
            }
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            // Parameters end y, end x, start y, start x: reversed, the arc runs the other way.
            if (n >= 8 && m_reversed) {
                WORD* q = patched();
                std::swap(q[0], q[2]);
                std::swap(q[1], q[3]);
            }
            break;
        case META_STRETCHDIB:
            if (m_palette && m_request->paletteDevice && n >= 11 && p[2] == DIB_PAL_COLORS) {
                PlayStretchDibWithPalette(hdc, record);
                // The target has been drawn with the palette's colours; the mask still gets the
                // record below to mark the area it covers.
                played = false;
            }
            break;
        default: break;
        }
        if (played)
            PlayInto(hdc, table, play, objects);
        if (mask && m_pair.maskDc)
            MaskPass(play, function);
    }
    m_dirty = TRUE;
    if (!replaying) {
        // Counted before the abort check, so a record that was just drawn is not drawn again when
        // the check stops the pass.
        m_played = m_seen + 1;
        const auto now = std::chrono::steady_clock::now();
        if (m_pair.maskDc && m_request->timedTransfer &&
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last_transfer).count() > kTransferMs) {
            // The contexts are in the middle of a pass, so their mapping is set aside for the copy
            // and restored for the next record.
            Flush(TRUE);
            m_last_transfer = now;
        }
    }
    ++m_seen;
    // Replaying what an earlier pass drew is quick and shows nothing new: the abort check
    // waits for the first new record, or input that keeps waiting would stop every pass at
    // its first record and the drawing would never go on.
    if (replaying)
        return 1;
    const int answer = m_request->checkAbort ? m_request->checkAbort() : 1;
    if (answer != 1) {
        m_stop = answer;
        return 0;
    }
    return 1;
}

// ---- From the clipboard ----

int CopyMetafileData(const char* fileName, CObjectTypeRegistry* document, const METAFILEPICT& picture,
                     CDocumentObject** object)
{
    // Cleared first, so every failure from here on leaves the caller with null.
    if (object)
        *object = nullptr;
    if (!document || !object)
        return ERRORCODE_Unexpected;
    WORD unitsPerInch;
    switch (picture.mm) {
    case MM_TEXT: unitsPerInch = 96; break;
    case MM_LOMETRIC: unitsPerInch = 254; break;
    case MM_HIMETRIC:
    case MM_ISOTROPIC:
    // For the isotropic and anisotropic modes a METAFILEPICT gives its extents in hundredths of a
    // millimetre, 2540 to the inch, the same as MM_HIMETRIC.
    case MM_ANISOTROPIC: unitsPerInch = 2540; break;
    case MM_LOENGLISH: unitsPerInch = 100; break;
    case MM_HIENGLISH: unitsPerInch = 1000; break;
    case MM_TWIPS: unitsPerInch = 1440; break;
    default: unitsPerInch = 96; break;
    }
    PlaceableHeader header;
    header.left = header.top = 0;
    // Extents may be negative, so their magnitude is used, and it is capped to fit the header's
    // 16-bit edges: 40000 becomes 32767.
    header.right = static_cast<int16_t>(std::min(std::abs(int32_t(picture.xExt)), 0x7FFF));
    header.bottom = static_cast<int16_t>(std::min(std::abs(int32_t(picture.yExt)), 0x7FFF));
    header.unitsPerInch = unitsPerInch;
    header.checksum = 0;

    // GetMetaFileBits takes over the metafile it is given, so it gets a copy and the handle in
    // picture stays valid. Once it succeeds, freeing the block disposes of the copy too.
    HMETAFILE copy = CopyMetaFile(picture.hMF, nullptr);
    HGLOBAL bits = copy ? GetMetaFileBits(copy) : HGLOBAL{};
    if (!bits) {
        if (copy)
            DeleteMetaFile(copy);
        return ERRORCODE_OutOfMemory;
    }
    const DWORD size = GlobalSize(bits);
    const auto* data = static_cast<const uint8_t*>(GlobalLock(bits));
    // A failed lock leaves this null as well, so one test covers both failures.
    void* whole = data ? std::malloc(PLACEABLE_HEADER_SIZE + size) : nullptr;
    if (!whole) {
        if (data)
            GlobalUnlock(bits);
        GlobalFree(bits);
        return ERRORCODE_OutOfMemory;
    }
    WritePlaceableHeader(header, static_cast<uint8_t*>(whole));
    std::memcpy(static_cast<uint8_t*>(whole) + PLACEABLE_HEADER_SIZE, data, size);
    GlobalUnlock(bits);
    GlobalFree(bits);

    CMemoryStorageFile file(TRUE);
    // A refused block is freed here; after a successful append this function no longer frees it.
    if (file.AppendBlock(whole, static_cast<int32_t>(PLACEABLE_HEADER_SIZE + size)) != ERRORCODE_None) {
        std::free(whole);
        return ERRORCODE_OutOfMemory;
    }
    CGraphicImportInfo info;
    info.m_fileName = fileName;
    info.m_embed = 1;
    info.m_flags = 0;
    // Points to a local, so it is valid just for the call below. CWmfGraphicReader::Examine reads
    // the header from this device in place of a named file.
    info.m_device = &file;
    *object = document->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info));
    return *object ? 0 : document->m_lastError;
}
