/*
 * Turns a draw request into pixels by playing a picture's records. RenderVectorBand sets up
 * colours and geometry, then RunElements seeks to a file position and lets the format's
 * PlayNextElement read records, which call back into the attribute setters and primitives here. A
 * primitive maps its points with MapPoint and ToDevice, culls and records its box in AddDirtyRect,
 * and leaves the GDI calls to DrawShape. Whether m_pair.colorDc is set decides between off-screen
 * and direct drawing, so MakeBitmaps has to run before the offset is chosen and before records
 * play.
 */
#include "graphics/vector/vectorplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/records/graphicrecord.h"
#include "pageobjects/patternbrush.h"
#include "platform/base/byteorder.h"
#include "platform/base/muldiv.h"
#include "platform/user/winuser.h"
#include "storage/fixed.h"

namespace {

constexpr int32_t kFileBuffer = 2048;
constexpr int32_t kTransferMs = 1000;

// A request that differs from the cached one, so the next SetXColor resolves again.
void ForceCell(VectorColorCell* cell, uint16_t red) { cell->red = static_cast<uint16_t>(red == 255 ? 0 : 255); }

// The pen code keeps one-pixel lines for pure black and pure white and widens other colours to two
// pixels.
BOOL IsBlackOrWhite(COLORREF c)
{
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return (r == 0 || r == 255) && r == g && g == b;
}

// Rounds 16.16 to whole pixels, halves upwards: 0x18000 (1.5) gives 2 and -0x8000 (-0.5) gives 0.
// The sum is taken in 64 bits because adding the half could overflow near INT32_MAX.
int32_t RoundFixed(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16); }

// The range is symmetric, leaving out -0x8000, so a clamped value can be negated and still fit in
// 16 bits.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -0x7FFF, 0x7FFF)); }

// The 616-byte packed DIB of the palette brush: 8 x 8 pixels of 8 bits whose colours are
// the palette's entries 0 to 255.
std::vector<uint8_t> PatternTemplate()
{
    // The size adds up as a 40-byte header, 256 two-byte colour entries (512 bytes) and 64 pixels:
    // 616 bytes.
    std::vector<uint8_t> block(PATTERN_DIB_SIZE, 0);
    PutLE32(&block[0], 40);
    PutLE32(&block[4], 8);
    PutLE32(&block[8], 8);
    PutLE16(&block[12], 1);
    PutLE16(&block[14], 8);
    PutLE32(&block[20], 64);
    PutLE32(&block[32], 256);
    PutLE32(&block[36], 256);
    // Entries are 16-bit palette indexes instead of RGB quads, which is the colour table that
    // DIB_PAL_COLORS in MakeBrush calls for.
    for (int i = 0; i < 256; ++i)
        PutLE16(&block[40 + 2 * i], static_cast<uint16_t>(i));
    return block;
}

}  // namespace

// The original bitmaps go back in before each context is deleted, so that ours are no longer
// selected anywhere and can be read, reselected or deleted. The handles are nulled, which makes a
// second call harmless.
void COffscreenPair::ReleaseContexts()
{
    if (colorDc) {
        if (oldColor)
            SelectObject(colorDc, oldColor);
        DeleteDC(colorDc);
    }
    if (maskDc) {
        if (oldMask)
            SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
    }
    colorDc = maskDc = nullptr;
    oldColor = oldMask = nullptr;
}

// Call this after ReleaseContexts: GDI does not delete a bitmap properly while it is selected into
// a context.
void COffscreenPair::DeleteBitmaps()
{
    if (color)
        DeleteObject(color);
    if (mask)
        DeleteObject(mask);
    color = nullptr;
    mask = nullptr;
}

// A null record gives ERRORCODE_NotOpen. The constructors can't return an error, so they keep it
// in m_open_error, and RenderVectorBand reports it in place of calling Rewind.
ERRORCODE OpenPictureFile(CBufferedStorageFile& file, CGraphicRecord* record)
{
    file.SetOpenMode(0);
    return record ? record->OpenFile(TRUE, &file) : ERRORCODE_NotOpen;
}

ERRORCODE OpenPictureFile(CBufferedStorageFile& file, const char* fileName)
{
    file.SetOpenMode(0);
    return file.SetName(fileName ? fileName : "");
}

// This relies on m_file being declared before m_open_error: members are initialised in that order,
// so the file object exists when it is opened here.
CVectorPlayer::CVectorPlayer(CGraphicRecord* record) : m_open_error(OpenPictureFile(m_file, record)) {}

CVectorPlayer::CVectorPlayer(const char* fileName) : m_open_error(OpenPictureFile(m_file, fileName)) {}

CVectorPlayer::~CVectorPlayer() { m_file.Close(); }

// The default for a format without points: x and y stay unset, and the callers here give up on the
// shape when they see FALSE.
BOOL CVectorPlayer::ReadPoint(int16_t*, int16_t*) { return FALSE; }

// A short read counts as a failure even when the file reports no error, so callers never work on a
// partly filled buffer.
BOOL CVectorPlayer::ReadBytes(void* buffer, uint16_t count)
{
    uint16_t got = 0;
    return m_file.Read(buffer, count, &got) == ERRORCODE_None && got == count;
}

void CVectorPlayer::ResetAttributes()
{
    m_vdc_x = m_vdc_y = 0;
    m_vdc_width = m_vdc_height = 0x7FFF;
    // The picture's own flags hold what the request asked for. The working pair is reloaded from
    // them because SetVdcExtent swaps it when the axes are swapped.
    m_mirror_x = m_picture_mirror_x;
    m_mirror_y = m_picture_mirror_y;
    m_hatch_index = 1;
    m_interior_style = 0;
    m_edge_visible = 0;
    m_edge_type = 1;
    m_edge_width = 1;
    m_line_type = 1;
    m_line_width = 1;
    m_marker_type = 0;
    // Each cell is first made to differ from black, otherwise ResolveColor could take its early
    // return and keep a colour resolved under an earlier request's recolouring or correction
    // table.
    for (VectorColorCell* cell : {&m_fill_color, &m_edge_color, &m_line_color, &m_marker_color}) {
        ForceCell(cell, 0);
        ResolveColor(cell, 0, 0, 0);
    }
}

void VectorRecolor::Setup(COLORREF light, COLORREF darkColor)
{
    // White for light and black for dark is the identity mapping, so Apply can skip the
    // arithmetic.
    active = !(light == RGB(255, 255, 255) && darkColor == RGB(0, 0, 0));
    const int lights[3] = {GetRValue(light), GetGValue(light), GetBValue(light)};
    const int darks[3] = {GetRValue(darkColor), GetGValue(darkColor), GetBValue(darkColor)};
    for (int i = 0; i < 3; ++i) {
        dark[i] = static_cast<int16_t>(darks[i]);
        // The range is negative when the light colour's channel is below the dark one's, hence the
        // signed type; light 100 and dark 200 give -100.
        range[i] = static_cast<int16_t>(lights[i] - darks[i]);
    }
}

// Recolouring interpolates from dark to light. With dark 50 and light 200 the range is 150, so
// channel 128 becomes 50 + 128 * 150 / 255, which is 125. The clamp has to come before the
// correction lookup because the table has 256 entries. The correction applies even when
// recolouring is off.
COLORREF VectorRecolor::Apply(int red, int green, int blue, const uint8_t* correction) const
{
    int c[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        if (active)
            c[i] = dark[i] + MulDiv16(static_cast<SHORT>(c[i]), range[i], 255);
        c[i] = std::clamp(c[i], 0, 255);
        if (correction)
            c[i] = correction[c[i]];
    }
    return RGB(c[0], c[1], c[2]);
}

// The cache compares the full 16-bit channels, but just their low bytes are resolved, so 256
// resolves like 0. A hit says nothing about a changed recolouring or correction; whoever changes
// those must spoil the cell with ForceCell first.
void CVectorPlayer::ResolveColor(VectorColorCell* cell, uint16_t r, uint16_t g, uint16_t b)
{
    if (cell->red == r && cell->green == g && cell->blue == b)
        return;
    cell->red = r, cell->green = g, cell->blue = b;
    cell->resolved = m_recolor.Apply(r & 0xFF, g & 0xFF, b & 0xFF, m_correction);
}

void CVectorPlayer::SetVdcExtent(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    int32_t ox = x1, oy = y1;
    // The difference of two 16-bit values can need 17 bits: -30000 to 30000 spans 60000 and is
    // held at 32767 so that it fits the member.
    int32_t w = std::clamp<int32_t>(int32_t(x2) - x1, -0x7FFF, 0x7FFF);
    int32_t h = std::clamp<int32_t>(int32_t(y2) - y1, -0x7FFF, 0x7FFF);
    // From here on the origin and size belong to the output's axes. MapPoint swaps its input in
    // the same way before using them, so the two places must stay in step.
    if (m_swap_axes) {
        std::swap(ox, oy);
        std::swap(w, h);
        std::swap(m_mirror_x, m_mirror_y);
    }
    m_vdc_x = static_cast<int16_t>(ox), m_vdc_y = static_cast<int16_t>(oy);
    m_vdc_width = static_cast<int16_t>(w), m_vdc_height = static_cast<int16_t>(h);
    // The centre of rotation is the middle of the mapped extent, taken without rotation.
    const double angle = m_angle;
    // With a non-zero angle MapPoint would rotate about m_centre_x and m_centre_y, the very values
    // being worked out here.
    m_angle = 0;
    int32_t ax, ay, bx, by;
    MapPoint(x1, y1, &ax, &ay);
    MapPoint(x2, y2, &bx, &by);
    m_angle = angle;
    m_centre_x = static_cast<int32_t>((int64_t(ax) + bx) / 2);
    m_centre_y = static_cast<int32_t>((int64_t(ay) + by) / 2);
}

// Scales a point to a 16.16 position in the box, before m_offset is added. With origin 0, a window
// of 1000 and an output size less one of 499, 250 maps to 124.75, or to 374.25 when mirrored.
// Rounding is left to ToDevice so that rotation and curves work on the fractions.
void CVectorPlayer::MapPoint(int16_t x, int16_t y, int32_t* outX, int32_t* outY) const
{
    int32_t vx = x, vy = y;
    if (m_swap_axes)
        std::swap(vx, vy);
    auto axis = [](int32_t v, int32_t origin, int32_t window, int32_t size1, BOOL mirror, int32_t offset) {
        // Points before the origin are pulled onto the starting edge; points past the far end are
        // not limited and may fall outside the box.
        const int64_t d = std::max<int64_t>(0, int64_t(v) - origin);
        // The product needs 64 bits, and the window test keeps an empty extent from dividing by
        // zero.
        int64_t r = window > 0 ? (d * size1 * 65536) / window : 0;
        if (mirror)
            r = int64_t(size1) * 65536 - r;
        r += int64_t(offset) * 65536;
        return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    };
    *outX = axis(vx, m_vdc_x, m_vdc_width, m_output_width1, m_mirror_x, m_output_x);
    *outY = axis(vy, m_vdc_y, m_vdc_height, m_output_height1, m_mirror_y, m_output_y);
    if (m_angle != 0)
        Rotate(outX, outY);
}

// Turns about the centre in pixel units. Device y runs downwards and m_angle is the negated
// picture angle, so a positive picture angle turns the picture counter-clockwise on screen.
void CVectorPlayer::Rotate(int32_t* x, int32_t* y) const
{
    const double px = (*x - double(m_centre_x)) / 65536.0, py = (*y - double(m_centre_y)) / 65536.0;
    const double c = std::cos(m_angle), s = std::sin(m_angle);
    auto fix = [](double v) {
        v *= 65536.0;
        // Converting an out-of-range double to an integer is undefined in C++, so a value too
        // large in either direction becomes INT32_MIN.
        return v >= 2147483647.0 || v < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
    };
    const int32_t nx = fix(m_centre_x / 65536.0 + px * c - py * s);
    const int32_t ny = fix(m_centre_y / 65536.0 + px * s + py * c);
    *x = nx, *y = ny;
}

POINT CVectorPlayer::ToDevice(int32_t x, int32_t y) const
{
    // The offset is added after rounding, in whole pixels, so a point rounds the same way
    // whichever part of the picture is being drawn, and neighbouring bands meet.
    return POINT{RoundFixed(x) + m_offset.x, RoundFixed(y) + m_offset.y};
}

// Undoes the horizontal scale, falls back to the vertical one, and returns n unchanged when
// neither is usable. With a VDC width of 1000 over 500, 3 pixels become 6 units.
int32_t CVectorPlayer::DeviceToVdc(int32_t n) const
{
    if (m_output_width1 > 0 && m_vdc_width)
        return MulDiv(n, m_vdc_width, m_output_width1);
    if (m_output_height1 > 0 && m_vdc_height)
        return MulDiv(n, m_vdc_height, m_output_height1);
    return n;
}

// Uses the smaller of the two axis scales. Width 10 in a 1000 by 1000 extent drawn over 499 by 249
// gives 5 and 2, so the pen is 2. The extents may be negative, hence the absolute values; an axis
// with zero extent doesn't limit the result, and the pen is at least 1.
int32_t CVectorPlayer::ScalePenWidth(int32_t width) const
{
    int32_t w = m_vdc_height ? MulDiv(width, m_output_height1, std::abs(m_vdc_height)) : 0x7FFF;
    if (m_vdc_width)
        w = std::min(w, MulDiv(width, m_output_width1, std::abs(m_vdc_width)));
    return w <= 0 ? 1 : w;
}

BOOL CVectorPlayer::AddDirtyRect(RECT box, int32_t penWidth)
{
    // Device positions are bitmap positions off-screen; on the device they are shifted by
    // the visible part's top-left.
    if (!m_pair.colorDc)
        OffsetRect(&box, -m_visible_origin.x, -m_visible_origin.y);
    InflateRect(&box, penWidth, penWidth);
    box.left = std::max<LONG>(box.left, 0);
    box.top = std::max<LONG>(box.top, 0);
    box.right = std::min<LONG>(box.right, m_pair.width);
    box.bottom = std::min<LONG>(box.bottom, m_pair.height);
    // Nothing of the shape falls in the visible part, so the callers skip drawing it and the dirty
    // rectangle stays as it was.
    if (box.left >= box.right || box.top >= box.bottom)
        return FALSE;
    m_dirty_rect.left = std::min(m_dirty_rect.left, box.left);
    m_dirty_rect.top = std::min(m_dirty_rect.top, box.top);
    m_dirty_rect.right = std::max(m_dirty_rect.right, box.right);
    m_dirty_rect.bottom = std::max(m_dirty_rect.bottom, box.bottom);
    m_dirty = TRUE;
    m_shape_rect = box;
    // The clipped box goes back to device coordinates because DrawShape passes it to the draw
    // hook.
    OffsetRect(&m_shape_rect, m_visible_origin.x, m_visible_origin.y);
    return TRUE;
}

// Styles 1 to 3 all fill with the fill colour, and other styles give the null brush. In black and
// white, shapes are filled white and rely on the black outline from MakePen. The result may be a
// stock object, so it must be released through DeleteMade.
HBRUSH CVectorPlayer::MakeBrush() const
{
    if (m_interior_style < 1 || m_interior_style > 3)
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (m_black_white)
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (m_palette_device) {
        // A palette device shows a colour between its entries as an ordered dither of them.
        const COLORREF c = m_fill_color.resolved;
        // Rewrites just the pixel part of the shared block, which is why m_pattern is mutable. The
        // header and index table were built once in RenderVectorBand, which must have happened
        // before this runs.
        BuildDitheredBrushPattern(GetRValue(c), GetGValue(c), GetBValue(c), m_pattern.data() + PATTERN_PIXELS_OFFSET);
        return CreateDIBPatternBrushPt(m_pattern.data(), DIB_PAL_COLORS);
    }
    return CreateSolidBrush(m_fill_color.resolved);
}

// A deviceWidth of 0 marks the null pen, and callers take it to mean that there is no outline. In
// black and white an invisible edge still gets a one-pixel black pen, since the white fill alone
// wouldn't show the shape.
HPEN CVectorPlayer::MakePen(int16_t width, BOOL visible, const VectorColorCell& color, int32_t* deviceWidth) const
{
    *deviceWidth = 0;
    if (!visible && !m_black_white)
        return static_cast<HPEN>(GetStockObject(NULL_PEN));
    int32_t w = visible ? ScalePenWidth(width) : 1;
    // GDI can dither a PS_INSIDEFRAME pen only when it is wider than one unit, so colours other
    // than black and white get at least two.
    if (!m_black_white && !IsBlackOrWhite(color.resolved) && w < 2)
        w = 2;
    *deviceWidth = w;
    return CreatePen(PS_INSIDEFRAME, w, m_black_white ? RGB(0, 0, 0) : color.resolved);
}

namespace {

void DeleteMade(HGDIOBJ object)
{
    // Stock objects are shared; deleting them is refused anyway, but say so plainly.
    for (int stock : {NULL_BRUSH, WHITE_BRUSH, NULL_PEN})
        if (object == GetStockObject(stock))
            return;
    if (object)
        DeleteObject(object);
}

}  // namespace

// Draws the shape into the colour context and again into the mask. Fill and outline are separate
// calls, the fill with a null pen and the outline with a null brush, so that each can use its own
// geometry, as DrawEllipse does. The brush and pen stay the caller's.
void CVectorPlayer::DrawShape(const std::function<void(HDC)>& fill, const std::function<void(HDC)>& outline,
                              BOOL hasFill, BOOL hasOutline, HBRUSH brush, HPEN pen)
{
    // Straight onto the device, each primitive is drawn between the context's hooks.
    const BOOL hooked = !m_pair.colorDc && m_draw_hook;
    if (hooked)
        m_draw_hook(0, m_shape_rect);
    // When drawing directly the mask context is null, and the loop runs for the device alone.
    HDC dcs[2] = {m_pair.colorDc ? m_pair.colorDc : m_target, m_pair.maskDc};
    for (int pass = 0; pass < 2; ++pass) {
        HDC dc = dcs[pass];
        if (!dc)
            continue;
        // R2_BLACK ignores the pen and brush colours, so whatever the shape touches turns black in
        // the mask, even where it is drawn in white.
        const int oldRop = pass == 1 ? SetROP2(dc, R2_BLACK) : 0;
        const int oldFill = SetPolyFillMode(dc, m_fill_mode);
        const int oldBk = SetBkMode(dc, OPAQUE);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        if (hasFill)
            fill(dc);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        SelectObject(dc, pen);
        if (hasOutline)
            outline(dc);
        // Our pen and brush must be out of the context before returning, because the callers
        // delete them straight afterwards.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        SetBkMode(dc, oldBk);
        SetPolyFillMode(dc, oldFill);
        if (pass == 1)
            SetROP2(dc, oldRop);
    }
    if (hooked)
        m_draw_hook(1, m_shape_rect);
}

// The array is overwritten with device positions, so the same points can't be passed in a second
// time.
void CVectorPlayer::DrawPolygon(POINT* points, int32_t count)
{
    if (count < 2 || !m_target)
        return;
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < count; ++i) {
        int32_t x, y;
        MapPoint(Clamp16(points[i].x), Clamp16(points[i].y), &x, &y);
        points[i] = ToDevice(x, y);
        box.left = std::min(box.left, points[i].x), box.top = std::min(box.top, points[i].y);
        // The extra 1 makes the box half-open, so that it includes the pixels at the largest
        // coordinates.
        box.right = std::max(box.right, points[i].x + 1), box.bottom = std::max(box.bottom, points[i].y + 1);
    }
    int32_t penWidth;
    HPEN pen = MakePen(m_edge_width, m_edge_visible, m_edge_color, &penWidth);
    if (AddDirtyRect(box, penWidth)) {
        HBRUSH brush = MakeBrush();
        if (brush && pen) {
            const BOOL hasFill = m_interior_style >= 1 && m_interior_style <= 3;
            auto poly = [&](HDC dc) { Polygon(dc, points, count); };
            DrawShape(poly, poly, hasFill, penWidth > 0, brush, pen);
        }
        DeleteMade(brush);
    }
    DeleteMade(pen);
}

void CVectorPlayer::DrawRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    // Going through four corners lets a rotated picture turn the rectangle like any polygon.
    POINT p[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    DrawPolygon(p, 4);
}

// Reads count points and draws them as one polygon. A list above the limit is still read through,
// so that the file position moves past its points, but it isn't drawn. If a point can't be read,
// the whole shape is dropped. The buffer only grows and is reused between calls.
void CVectorPlayer::ReadPointList(int32_t count)
{
    if (count > kMaxPolygonPoints || count < 0) {
        AddPoints(count);
        return;
    }
    if (m_points.size() < 1024)
        m_points.resize(1024);
    if (m_points.size() < static_cast<size_t>(count))
        m_points.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int16_t x, y;
        if (!ReadPoint(&x, &y))
            return;
        m_points[static_cast<size_t>(i)] = POINT{x, y};
    }
    DrawPolygon(m_points.data(), count);
}

void CVectorPlayer::AddPoints(int32_t count)
{
    int16_t x, y;
    for (int32_t i = 0; i < count && ReadPoint(&x, &y); ++i) {
    }
}

void CVectorPlayer::DrawPolyline(int32_t count)
{
    if (count <= 0)
        return;
    std::vector<POINT> points(static_cast<size_t>(count));
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < count; ++i) {
        int16_t vx, vy;
        if (!ReadPoint(&vx, &vy))
            return;
        int32_t x, y;
        MapPoint(vx, vy, &x, &y);
        points[static_cast<size_t>(i)] = ToDevice(x, y);
        const POINT& p = points[static_cast<size_t>(i)];
        box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x + 1), box.bottom = std::max(box.bottom, p.y + 1);
    }
    // This test comes after the reading loop so that the points are consumed from the file even
    // when nothing can be drawn.
    if (count < 2 || !m_target)
        return;
    int32_t w = ScalePenWidth(m_line_width);
    if (!m_black_white && !IsBlackOrWhite(m_line_color.resolved) && w < 2)
        w = 2;
    if (!AddDirtyRect(box, w))
        return;
    HPEN pen = CreatePen(PS_INSIDEFRAME, w, m_black_white ? RGB(0, 0, 0) : m_line_color.resolved);
    if (!pen)
        return;
    auto line = [&](HDC dc) { Polyline(dc, points.data(), count); };
    DrawShape(line, line, FALSE, TRUE, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), pen);
    DeleteObject(pen);
}

void CVectorPlayer::DrawEllipse(int16_t cx, int16_t cy, int16_t rx, int16_t ry)
{
    if (!m_target)
        return;
    const BOOL hasFill = m_interior_style >= 1 && m_interior_style <= 3;
    int32_t penWidth;
    if (m_angle == 0) {
        int32_t ax, ay, bx, by;
        MapPoint(Clamp16(int32_t(cx) - rx), Clamp16(int32_t(cy) - ry), &ax, &ay);
        MapPoint(Clamp16(int32_t(cx) + rx), Clamp16(int32_t(cy) + ry), &bx, &by);
        POINT a = ToDevice(ax, ay), b = ToDevice(bx, by);
        // Mirroring can exchange the mapped corners, so the box is put in order again.
        RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        HPEN pen = MakePen(m_edge_width, m_edge_visible, m_edge_color, &penWidth);
        if (AddDirtyRect(box, penWidth)) {
            HBRUSH brush = MakeBrush();
            RECT frame = box;
            // A PS_INSIDEFRAME pen draws inside its bounding box. Growing the frame by about half
            // the pen centres the outline on the ellipse's edge: width 3 adds 1 on the left and
            // top and 2 on the right and bottom.
            if (penWidth > 1) {
                frame.left -= penWidth / 2, frame.top -= penWidth / 2;
                frame.right += penWidth - penWidth / 2, frame.bottom += penWidth - penWidth / 2;
            }
            if (brush && pen)
                DrawShape([&](HDC dc) { Ellipse(dc, box.left, box.top, box.right, box.bottom); },
                          [&](HDC dc) { Ellipse(dc, frame.left, frame.top, frame.right, frame.bottom); }, hasFill,
                          penWidth > 0, brush, pen);
            DeleteMade(brush);
        }
        DeleteMade(pen);
        return;
    }
    // Turned: four cubic curves through the axis points (control points at 11/20 of the
    // radii), mapped and rotated like any point, flattened into a polygon.
    const double k = 11.0 / 20.0;
    // Curve c uses points 3c to 3c + 3, sharing its end with the next curve's start; the
    // thirteenth point repeats the first to close the ring.
    const double ctl[13][2] = {
        {cx + rx * 1.0, cy * 1.0},     {cx + rx * 1.0, cy + ry * k},  {cx + rx * k, cy + ry * 1.0},
        {cx * 1.0, cy + ry * 1.0},     {cx - rx * k, cy + ry * 1.0},  {cx - rx * 1.0, cy + ry * k},
        {cx - rx * 1.0, cy * 1.0},     {cx - rx * 1.0, cy - ry * k},  {cx - rx * k, cy - ry * 1.0},
        {cx * 1.0, cy - ry * 1.0},     {cx + rx * k, cy - ry * 1.0},  {cx + rx * 1.0, cy - ry * k},
        {cx + rx * 1.0, cy * 1.0}};
    double mapped[13][2];
    for (int i = 0; i < 13; ++i) {
        int32_t x, y;
        MapPoint(Clamp16(std::lround(ctl[i][0])), Clamp16(std::lround(ctl[i][1])), &x, &y);
        mapped[i][0] = x, mapped[i][1] = y;
    }
    constexpr int kSteps = 16;
    std::vector<POINT> points;
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < kSteps; ++s) {
            // t stops at 15/16 because the next curve supplies the end point. That gives 64 points
            // in all, and Polygon joins the last to the first.
            const double t = double(s) / kSteps, u = 1 - t;
            const double* p0 = mapped[c * 3];
            const double* p1 = mapped[c * 3 + 1];
            const double* p2 = mapped[c * 3 + 2];
            const double* p3 = mapped[c * 3 + 3];
            const double x = u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0];
            const double y = u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1];
            const POINT p = ToDevice(static_cast<int32_t>(x), static_cast<int32_t>(y));
            points.push_back(p);
            box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x + 1), box.bottom = std::max(box.bottom, p.y + 1);
        }
    HPEN pen = MakePen(m_edge_width, m_edge_visible, m_edge_color, &penWidth);
    if (AddDirtyRect(box, penWidth)) {
        HBRUSH brush = MakeBrush();
        auto poly = [&](HDC dc) { Polygon(dc, points.data(), static_cast<int>(points.size())); };
        if (brush && pen)
            DrawShape(poly, poly, hasFill, penWidth > 0, brush, pen);
        DeleteMade(brush);
    }
    DeleteMade(pen);
}

void CVectorPlayer::FlushToDevice()
{
    if (m_dirty && m_pair.colorDc && m_pair.maskDc && m_dirty_rect.left < m_dirty_rect.right &&
        m_dirty_rect.top < m_dirty_rect.bottom) {
        const RECT& r = m_dirty_rect;
        // Blitting a 1-bit bitmap to a colour device maps 0 bits to the text colour and 1 bits to
        // the background colour, so these must be black and white for the mask to work.
        const COLORREF oldText = SetTextColor(m_target, RGB(0, 0, 0));
        const COLORREF oldBk = SetBkColor(m_target, RGB(255, 255, 255));
        const int x = m_visible_origin.x + r.left, y = m_visible_origin.y + r.top;
        const RECT device{x, y, x + r.right - r.left, y + r.bottom - r.top};
        if (m_draw_hook)
            m_draw_hook(0, device);
        // The AND clears the pixels that were drawn and keeps the rest; the OR then adds the
        // colours. This depends on the colour bitmap being black wherever nothing was drawn, which
        // MakeBitmaps sets up.
        BitBlt(m_target, x, y, r.right - r.left, r.bottom - r.top, m_pair.maskDc, r.left, r.top, SRCAND);
        BitBlt(m_target, x, y, r.right - r.left, r.bottom - r.top, m_pair.colorDc, r.left, r.top, SRCPAINT);
        if (m_draw_hook)
            m_draw_hook(1, device);
        SetTextColor(m_target, oldText);
        SetBkColor(m_target, oldBk);
    }
    m_dirty = FALSE;
    m_dirty_rect = RECT{0x7FFF, 0x7FFF, -0x7FFF, -0x7FFF};
}

// FALSE means that the contexts couldn't be made. Failing to get the bitmaps still returns TRUE,
// with both contexts released, and the caller then sees a null colorDc and draws directly.
BOOL CVectorPlayer::MakeBitmaps(int32_t width, int32_t height)
{
    m_pair.colorDc = CreateCompatibleDC(m_target);
    m_pair.maskDc = CreateCompatibleDC(m_target);
    if (!m_pair.colorDc || !m_pair.maskDc) {
        ReleaseOffscreen();
        return FALSE;
    }
    // SelectPalette returns the palette it replaces, so selecting the default one and putting the
    // old one back is how the device's current palette is found.
    if (m_palette_device) {
        // The dithered brushes name palette entries: the device's palette, off-screen too.
        const HPALETTE current = SelectPalette(m_target, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
        SelectPalette(m_target, current, FALSE);
        if (current)
            SelectPalette(m_pair.colorDc, current, FALSE);
    }
    BOOL fresh = FALSE;
    if (!m_pair.color) {
        m_pair.color = CreateCompatibleBitmap(m_target, width, height);
        fresh = TRUE;
    }
    if (m_pair.color && !m_pair.mask)
        m_pair.mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!m_pair.color || !m_pair.mask) {
        // Without the pair the picture goes straight to the device.
        if (m_pair.color)
            DeleteObject(m_pair.color);
        m_pair.color = nullptr;
        ReleaseOffscreen();
        return TRUE;
    }
    m_pair.oldColor = SelectObject(m_pair.colorDc, m_pair.color);
    m_pair.oldMask = SelectObject(m_pair.maskDc, m_pair.mask);
    // Only a new pair is cleared; the bitmaps of an interrupted drawing hold what was drawn so far
    // and must survive.
    if (fresh) {
        PatBlt(m_pair.colorDc, 0, 0, width, height, BLACKNESS);
        PatBlt(m_pair.maskDc, 0, 0, width, height, WHITENESS);
    }
    return TRUE;
}

void CVectorPlayer::ReleaseOffscreen() { m_pair.ReleaseContexts(); }

int CVectorPlayer::RunElements(int32_t start, BOOL timedTransfer)
{
    m_last_transfer = std::chrono::steady_clock::now();
    m_file.SetBuffer(kFileBuffer);
    if (m_file.Seek(start, 0) != ERRORCODE_None)
        return 1;
    // A resumed run starts further on and keeps the attributes that the earlier records set.
    if (start == GetDataStart())
        ResetAttributes();
    BOOL drew = FALSE;
    while (PlayNextElement(&drew)) {
        if (!drew)
            continue;
        drew = FALSE;
        // The abort check follows a completely played drawing record, so the file then stands at a
        // record boundary from which playing can resume.
        const int answer = m_check_abort ? m_check_abort() : 1;
        if (answer == 2 || answer == 6)
            return answer;
        if (timedTransfer) {
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last_transfer).count() > kTransferMs) {
                FlushToDevice();
                m_last_transfer = now;
            }
        }
    }
    return 1;
}

VectorBandResult CVectorPlayer::RenderVectorBand(const VectorDrawRequest& request, BOOL resume)
{
    // A resume request counts only if the last drawing was interrupted; otherwise it starts
    // afresh.
    resume = resume && m_resuming;
    m_black_white = request.blackAndWhite;
    m_correction = request.correction;
    m_check_abort = request.checkAbort;
    m_draw_hook = request.drawHook;
    m_palette_device = request.paletteDevice;
    if (m_palette_device && m_pattern.empty())
        m_pattern = PatternTemplate();
    m_target = request.dc;
    RECT visible;
    if (!request.dc || !IntersectRect(&visible, &request.visible, &request.box))
        return VectorBandResult::Failed;
    if (!resume) {
        m_picture_mirror_x = request.mirrorX;
        m_picture_mirror_y = request.mirrorY;
        m_swap_axes = request.swapAxes;
        m_recolor.Setup(request.light, request.dark);
        m_resume_position = GetDataStart();
        // Spoils the cached background so that white is resolved again with the recolouring just
        // set up.
        ForceCell(&m_background_color, 255);
        SetBackgroundColor(255, 255, 255);
    }
    // Rewind runs on a resume too; RunElements seeks to the saved position afterwards.
    m_file_error = m_open_error != ERRORCODE_None ? m_open_error : Rewind();
    if (m_file_error != ERRORCODE_None)
        return VectorBandResult::Failed;
    const int32_t boxWidth = request.box.right - request.box.left, boxHeight = request.box.bottom - request.box.top;
    m_visible_origin = POINT{visible.left, visible.top};
    m_pair.width = visible.right - visible.left;
    m_pair.height = visible.bottom - visible.top;
    if (request.offscreen && !MakeBitmaps(m_pair.width, m_pair.height))
        return VectorBandResult::Failed;
    // Box positions land in the bitmap shifted by the visible part's place in the box; on
    // the device they are shifted by the box's own place.
    const POINT band{request.box.left - visible.left, request.box.top - visible.top};
    m_offset = m_pair.colorDc ? band : POINT{request.box.left, request.box.top};
    int32_t outWidth = boxWidth, outHeight = boxHeight;
    m_output_x = m_output_y = 0;
    // A rotated picture's box is larger than its content, so the unrotated content is centred in
    // it: 200 wide in a box of 300 starts at 50.
    if (request.rotation != 0 && request.unrotated.cx > 0 && request.unrotated.cy > 0) {
        outWidth = request.unrotated.cx, outHeight = request.unrotated.cy;
        m_output_x = (boxWidth - outWidth) / 2;
        m_output_y = (boxHeight - outHeight) / 2;
    }
    // One less than the size, so that the far end of the extent lands on the last pixel: 200
    // pixels run from 0 to 199.
    m_output_width1 = std::max(outWidth - 1, 0);
    m_output_height1 = std::max(outHeight - 1, 0);
    m_angle = -request.rotation;
    // A starting centre for the rotation, until a record calls SetVdcExtent. A resumed drawing
    // must keep the one its earlier records set.
    if (!resume) {
        m_centre_x = static_cast<int32_t>((int64_t(m_output_x) * 65536 * 2 + int64_t(m_output_width1) * 65536) / 2);
        m_centre_y = static_cast<int32_t>((int64_t(m_output_y) * 65536 * 2 + int64_t(m_output_height1) * 65536) / 2);
    }
    // Straight onto the device, nothing may land outside the part asked for (a band's
    // neighbours are drawn by their own requests).
    const int saved = m_pair.colorDc ? 0 : SaveDC(m_target);
    if (saved)
        IntersectClipRect(m_target, visible.left, visible.top, visible.right, visible.bottom);
    const int answer = RunElements(m_resume_position, request.timedTransfer);
    if (saved)
        RestoreDC(m_target, saved);
    // An interrupted drawing (2) still shows what is ready; a cancelled one (6) leaves the device
    // as it is.
    if (answer != 6)
        FlushToDevice();
    if (answer == 1 && m_pair.colorDc && m_pair.maskDc && request.storeBitmaps) {
        // The bitmaps leave their DCs before anyone else reads them.
        ReleaseOffscreen();
        request.storeBitmaps(m_pair.color, m_pair.mask);
    }
    VectorBandResult result = VectorBandResult::Complete;
    if (answer != 1) {
        if (request.noResume) {
            result = VectorBandResult::Aborted;
        } else {
            result = VectorBandResult::Interrupted;
            m_resuming = TRUE;
            int32_t position = m_resume_position;
            // The position has to be taken before the file is closed. If Tell fails, the previous
            // resume position stands.
            m_file.Tell(&position);
            m_resume_position = position;
            // No file stays open while the drawing waits (a page may hold many); a file of
            // its own opens again on the next seek, a view belongs to its parent.
            if (!m_file.GetParent())
                m_file.Close();
        }
    } else {
        m_resuming = FALSE;
    }
    // The contexts go after each band while the bitmaps stay in m_pair for a possible resume.
    // Releasing them again after storeBitmaps does nothing, and clearing the target makes later
    // primitive calls return without drawing.
    EndPlay();
    ReleaseOffscreen();
    m_target = nullptr;
    return result;
}
