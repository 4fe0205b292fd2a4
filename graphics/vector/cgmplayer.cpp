/*
 * Reads a binary CGM metafile element by element and either draws it or measures it.
 * PlayNextElement decodes each element header and sends the parameters by class to a handler:
 * descriptors set the number widths and colour rules that later reads depend on, attributes set
 * the current style, and primitives go to Primitive when drawing or to Bounds when examining with
 * a full scan. Examine runs the measuring pass and produces a CgmStoredInfo, which the reader
 * packs into its block. A drawing pass given those facts takes its colour table size and its
 * extent from them.
 */
#include "graphics/vector/cgmplayer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "storage/fixed.h"

namespace {

enum : int { kBoundsEmpty = 0x7FFF };

int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

}  // namespace

// The block is 18 bytes: tight box at 0, colors at 8, loose box at 10, low byte first whatever the
// machine. FromBytes must keep the same offsets, or stored blocks would be misread.
void CgmStoredInfo::ToBytes(uint8_t* out) const
{
    for (int i = 0; i < 4; ++i)
        Put16(out + 2 * i, tight[i]);
    Put16(out + 8, colors);
    for (int i = 0; i < 4; ++i)
        Put16(out + 10 + 2 * i, loose[i]);
}

void CgmStoredInfo::FromBytes(const uint8_t* in)
{
    for (int i = 0; i < 4; ++i)
        tight[i] = Get16(in + 2 * i);
    colors = Get16(in + 8);
    for (int i = 0; i < 4; ++i)
        loose[i] = Get16(in + 10 + 2 * i);
}

CCgmPlayer::CCgmPlayer(CGraphicRecord* record, Pass pass, BOOL fullScan, const CgmStoredInfo* stored)
    : CVectorPlayer(record)
{
    Init(pass, fullScan, stored);
}

CCgmPlayer::CCgmPlayer(const char* fileName, Pass pass, BOOL fullScan, const CgmStoredInfo* stored)
    : CVectorPlayer(fileName)
{
    Init(pass, fullScan, stored);
}

void CCgmPlayer::Init(Pass pass, BOOL fullScan, const CgmStoredInfo* stored)
{
    m_pass = pass;
    m_full_scan = fullScan;
    if (stored)
        m_stored = *stored;
    if (pass == DRAW) {
        // A file examined before the stored facts existed (or with direct colour) still
        // gets a table big enough for the default maximum index.
        const int entries = std::max<int>(m_stored.colors > 0 ? m_stored.colors : 256, 1);
        m_table.assign(static_cast<size_t>(entries), {0, 0, 0});
        m_has_table = TRUE;
    }
}

void CCgmPlayer::ReadFromDevice(CStorageDevice* device)
{
    m_file.ForgetName();
    m_open_error = m_file.SetParent(device, TRUE);
    m_file.SetRange(-1, -1);
}

// Numbers are stored high byte first. One byte is taken as unsigned, 0 to 255; two as signed, so
// FF FE is -2. A read that fails gives 0, which the caller cannot tell from a stored 0.
int32_t CCgmPlayer::ReadValue(int n)
{
    uint8_t b[4] = {};
    n = std::clamp(n, 1, 4);
    if (!ReadBytes(b, static_cast<uint16_t>(n)))
        return 0;
    return n == 1 ? b[0] : static_cast<int16_t>((b[0] << 8) | b[1]);
}

BOOL CCgmPlayer::ReadPoint(int16_t* x, int16_t* y)
{
    *x = static_cast<int16_t>(ReadValue(m_vdc_precision));
    *y = static_cast<int16_t>(ReadValue(m_vdc_precision));
    return TRUE;
}

void CCgmPlayer::ReadComponents(uint16_t rgb[3])
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<uint16_t>(ReadValue(m_color_precision) & 0xFF);
}

// Maps the file's colour range to 0..255: with a minimum of 10 and a range of 51, 27 becomes 17 *
// 255 / 51 = 85. Values outside the range are clamped. A component with a range of 0 is left
// alone, since it would divide by zero.
void CCgmPlayer::ScaleColor(uint16_t rgb[3]) const
{
    for (int i = 0; i < 3; ++i)
        if (m_scale[i] && m_scale_range[i] != 0) {
            const int32_t v = MulDiv32(int32_t(rgb[i]) - m_scale_min[i], 255, m_scale_range[i]);
            rgb[i] = static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 255));
        }
}

// Table entries are kept as the file gave them and scaled here on the way out, so direct and
// indexed colours both pass through ScaleColor once. Storing scaled entries would scale them
// twice.
void CCgmPlayer::ReadColor(uint16_t rgb[3])
{
    if (m_color_mode != 0) {
        ReadComponents(rgb);
    } else {
        int32_t index = std::clamp<int32_t>(ReadValue(m_color_index_precision), 0, m_max_color);
        if (m_has_table && index < static_cast<int32_t>(m_table.size())) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = m_table[static_cast<size_t>(index)][static_cast<size_t>(i)];
        } else {
            rgb[0] = rgb[1] = rgb[2] = 0;
        }
    }
    ScaleColor(rgb);
}

// Sets the values that hold until an element changes them. The precisions count bytes, not bits.
// The extent goes to 0 so that Examine can recognise a file that did not declare one.
void CCgmPlayer::ResetAttributes()
{
    if (m_pass == DRAW) {
        CVectorPlayer::ResetAttributes();
    } else {
        m_line_width = 1;
        m_edge_width = 1;
    }
    m_color_mode = 0;
    m_vdc_type = 0;
    m_int_precision = m_index_precision = 2;
    m_vdc_precision = 2;
    m_color_precision = m_color_index_precision = 1;
    m_max_color = 63;
    m_scale[0] = m_scale[1] = m_scale[2] = FALSE;
    if (m_has_table && !m_table.empty())
        m_table[0] = {255, 255, 255};
    m_extent_width = m_extent_height = 0;
}

ERRORCODE CCgmPlayer::Rewind()
{
    if (m_pass == DRAW && !m_has_table)
        return ERRORCODE_OutOfMemory;
    return CVectorPlayer::Rewind();
}

// Turns bits into bytes: 16 gives 2. A result outside 1 to 4 keeps the current width, so a width
// of 0 cannot get through and break the divisions in Primitive and Bounds.
int32_t CCgmPlayer::Precision(int32_t bits, int16_t current)
{
    const int32_t bytes = bits / 8;
    return bytes >= 1 && bytes <= 4 ? bytes : current;
}

BOOL CCgmPlayer::Descriptor(int id)
{
    switch (id) {
    case 3:
        m_vdc_type = static_cast<int16_t>(ReadValue(2));
        // Type 0 means integer coordinates, the kind ReadPoint understands; another type ends the
        // play.
        return m_vdc_type == 0;
    // Each precision is read with the integer precision in force at that point, so the order of
    // these elements in the file matters.
    case 4: m_int_precision = static_cast<int16_t>(Precision(ReadValue(m_int_precision), m_int_precision)); break;
    case 6: m_index_precision = static_cast<int16_t>(Precision(ReadValue(m_int_precision), m_index_precision)); break;
    case 7: m_color_precision = static_cast<int16_t>(Precision(ReadValue(m_int_precision), m_color_precision)); break;
    case 8:
        m_color_index_precision =
            static_cast<int16_t>(Precision(ReadValue(m_int_precision), m_color_index_precision));
        break;
    case 9: m_max_color = static_cast<int16_t>(std::max<int32_t>(0, ReadValue(m_color_index_precision))); break;
    case 10: {
        uint16_t lo[3], hi[3];
        ReadComponents(lo);
        ReadComponents(hi);
        for (int i = 0; i < 3; ++i) {
            m_scale_min[i] = static_cast<int16_t>(lo[i]);
            m_scale_range[i] = static_cast<int16_t>(hi[i] - lo[i]);
            m_scale[i] = !(lo[i] == 0 && m_scale_range[i] == 255);
        }
        break;
    }
    default: break;
    }
    return TRUE;
}

void CCgmPlayer::PictureDescriptor(int id, int32_t)
{
    if (id >= 2 && id <= 5) {
        const int16_t v = static_cast<int16_t>(ReadValue(2));
        if (id == 2)
            m_color_mode = v;
        else
            m_width_modes[id - 3] = v;
        return;
    }
    if (id == 6) {
        int16_t x1, y1, x2, y2;
        ReadPoint(&x1, &y1);
        ReadPoint(&x2, &y2);
        // The size is taken in 32 bits, since corners at -30000 and 30000 are 60000 apart, and
        // then cut to 32767.
        if (m_pass == EXAMINE) {
            m_extent_x = x1, m_extent_y = y1;
            m_extent_width = static_cast<int16_t>(std::min(std::abs(int32_t(x2) - x1), 0x7FFF));
            m_extent_height = static_cast<int16_t>(std::min(std::abs(int32_t(y2) - y1), 0x7FFF));
            return;
        }
        // Corners are put in rising order, and the mirror flags keep the direction the file
        // declared. This must come before the stored box replaces the corners, as that box is in
        // rising order already and tells nothing about direction.
        if (y2 > y1)
            m_mirror_y = !m_mirror_y;  // VDC y points up
        else
            std::swap(y1, y2);
        if (x2 < x1) {
            std::swap(x1, x2);
            m_mirror_x = !m_mirror_x;
        }
        int32_t e[4] = {x1, y1, x2, y2};
        if (m_stored.HasBounds()) {
            for (int i = 0; i < 4; ++i)
                e[i] = m_stored.tight[i];
        } else {
            // An axis wider than 32767 is shrunk about 0 until its span fits 16 bits: -32768 to
            // 32767 becomes about -16384 to 16383.
            for (int axis = 0; axis < 2; ++axis) {
                const int32_t span = e[axis + 2] - e[axis];
                if (span > 32767) {
                    e[axis] = MulDiv32(e[axis], 32767, span);
                    e[axis + 2] = MulDiv32(e[axis + 2], 32767, span);
                }
            }
        }
        SetVdcExtent(static_cast<int16_t>(e[0]), static_cast<int16_t>(e[1]), static_cast<int16_t>(e[2]),
                     static_cast<int16_t>(e[3]));
        return;
    }
    if (id == 7 && m_pass == DRAW) {
        uint16_t rgb[3];
        ReadComponents(rgb);
        // Entry 0 gets the unscaled colour because ReadColor scales on lookup; the background is
        // set directly and so needs the scaled one.
        if (m_has_table && !m_table.empty())
            m_table[0] = {rgb[0], rgb[1], rgb[2]};
        ScaleColor(rgb);
        SetBackgroundColor(rgb[0], rgb[1], rgb[2]);
    }
}

void CCgmPlayer::Attribute(int id, int32_t length)
{
    uint16_t rgb[3];
    switch (id) {
    case 2: m_line_type = static_cast<int16_t>(ReadValue(m_index_precision)); break;
    case 3: m_line_width = static_cast<int16_t>(ReadValue(m_vdc_precision)); break;
    case 4:
        ReadColor(rgb);
        SetLineColor(rgb[0], rgb[1], rgb[2]);
        break;
    case 6: {
        int32_t type = ReadValue(m_index_precision);
        // Types above 4 are folded onto 0 to 4: 5 gives 0, 7 gives 2, 10 gives 0.
        m_marker_type = static_cast<int16_t>(type > 4 ? (type - 5) % 5 : type);
        break;
    }
    case 7: m_marker_size = static_cast<int16_t>(ReadValue(m_vdc_precision)); break;
    case 8:
        ReadColor(rgb);
        SetMarkerColor(rgb[0], rgb[1], rgb[2]);
        break;
    case 22: m_interior_style = static_cast<int16_t>(ReadValue(2)); break;
    case 23:
        ReadColor(rgb);
        SetFillColor(rgb[0], rgb[1], rgb[2]);
        break;
    case 24: m_hatch_index = static_cast<int16_t>(ReadValue(m_index_precision)); break;
    case 27: m_edge_type = static_cast<int16_t>(ReadValue(m_index_precision)); break;
    case 28: m_edge_width = static_cast<int16_t>(ReadValue(m_vdc_precision)); break;
    case 29:
        ReadColor(rgb);
        SetEdgeColor(rgb[0], rgb[1], rgb[2]);
        break;
    case 30: m_edge_visible = static_cast<int16_t>(ReadValue(2)); break;
    case 34: {
        if (!m_has_table)
            break;
        // A start index followed by colours: 13 bytes with a one-byte index and one-byte
        // components hold (13 - 1) / 3 = 4 entries. Entries past the table or m_max_color are
        // dropped, and PlayNextElement seeks past the rest.
        int32_t index = ReadValue(m_color_index_precision);
        const int32_t count = (length - m_color_index_precision) / (3 * m_color_precision);
        for (int32_t i = 0; i < count; ++i, ++index) {
            if (index > m_max_color || index >= static_cast<int32_t>(m_table.size()) || index < 0)
                break;
            ReadComponents(rgb);
            m_table[static_cast<size_t>(index)] = {rgb[0], rgb[1], rgb[2]};
        }
        break;
    }
    default: break;
    }
}

// The file gives the centre and one end of each of two diameters, in either order. Centre (100,
// 100) with ends (100, 140) and (160, 100) gives radii 60 and 40. For a turned ellipse the result
// is FALSE and both radii are 0, which Bounds relies on.
BOOL CCgmPlayer::ReadEllipse(int16_t* cx, int16_t* cy, int16_t* rx, int16_t* ry)
{
    int16_t p1x, p1y, p2x, p2y;
    ReadPoint(cx, cy);
    ReadPoint(&p1x, &p1y);
    ReadPoint(&p2x, &p2y);
    *rx = *ry = 0;
    // Only conjugate diameters on the axes make an ellipse that is drawn.
    if (p1x == *cx && p2y == *cy) {
        *rx = static_cast<int16_t>(std::min(std::abs(int32_t(p2x) - *cx), 0x7FFF));
        *ry = static_cast<int16_t>(std::min(std::abs(int32_t(p1y) - *cy), 0x7FFF));
        return TRUE;
    }
    if (p2x == *cx && p1y == *cy) {
        *rx = static_cast<int16_t>(std::min(std::abs(int32_t(p1x) - *cx), 0x7FFF));
        *ry = static_cast<int16_t>(std::min(std::abs(int32_t(p2y) - *cy), 0x7FFF));
        return TRUE;
    }
    return FALSE;
}

void CCgmPlayer::Primitive(int id, int32_t length)
{
    const int32_t n = length / (2 * m_vdc_precision);
    int16_t a[6] = {};
    switch (id) {
    case 1:
        if (n)
            DrawPolyline(n);
        break;
    case 3: AddPoints(n); break;
    case 7:
        if (n)
            ReadPointList(n);
        break;
    case 11:
        ReadPoint(&a[0], &a[1]);
        ReadPoint(&a[2], &a[3]);
        DrawRectangle(a[0], a[1], a[2], a[3]);
        break;
    case 12:
        ReadPoint(&a[0], &a[1]);
        a[2] = static_cast<int16_t>(ReadValue(m_vdc_precision));
        DrawEllipse(a[0], a[1], a[2], a[2]);
        break;
    case 17: {
        int16_t cx, cy, rx, ry;
        if (ReadEllipse(&cx, &cy, &rx, &ry))
            DrawEllipse(cx, cy, rx, ry);
        break;
    }
    // Arcs passed over here still count in Bounds, so the measured box may reach beyond what is
    // drawn.
    default: IgnoreElement(); break;  // arcs, text, cell arrays and the rest
    }
}

// Grows both boxes around a point for a line of width w. Tight goes out by half the width rounded
// up, loose by four widths: at (10, 10) with w = 3, tight covers 8 to 12 and loose -2 to 22. A
// value that leaves 16 bits changes neither box and sets m_overflow, which makes Examine drop
// both.
void CCgmPlayer::AddBounds(int32_t x, int32_t y, int32_t w)
{
    const int32_t t = (w + 1) / 2, l = 4 * w;
    const int32_t values[8] = {x - t, y - t, x + t, y + t, x - l, y - l, x + l, y + l};
    for (int32_t v : values)
        if (v < -0x8000 || v > 0x7FFF) {
            m_overflow = TRUE;
            return;
        }
    m_tight[0] = static_cast<int16_t>(std::min<int32_t>(m_tight[0], values[0]));
    m_tight[1] = static_cast<int16_t>(std::min<int32_t>(m_tight[1], values[1]));
    m_tight[2] = static_cast<int16_t>(std::max<int32_t>(m_tight[2], values[2]));
    m_tight[3] = static_cast<int16_t>(std::max<int32_t>(m_tight[3], values[3]));
    m_loose[0] = static_cast<int16_t>(std::min<int32_t>(m_loose[0], values[4]));
    m_loose[1] = static_cast<int16_t>(std::min<int32_t>(m_loose[1], values[5]));
    m_loose[2] = static_cast<int16_t>(std::max<int32_t>(m_loose[2], values[6]));
    m_loose[3] = static_cast<int16_t>(std::max<int32_t>(m_loose[3], values[7]));
}

void CCgmPlayer::Bounds(int id, int32_t length)
{
    const int32_t n = length / (2 * m_vdc_precision);
    // An edge that is not visible adds no width to the shape.
    const int32_t edge = m_edge_visible ? m_edge_width : 0;
    int16_t x, y, x2, y2, x3, y3;
    switch (id) {
    case 1:
    case 3:
    case 7:
    case 11: {
        const int32_t w = id == 1 ? m_line_width : id == 3 ? DeviceToVdc(2) + m_marker_size / 2 : edge;
        const int32_t count = id == 11 ? 2 : n;
        for (int32_t i = 0; i < count; ++i) {
            ReadPoint(&x, &y);
            AddBounds(x, y, w);
        }
        break;
    }
    case 12: {
        ReadPoint(&x, &y);
        const int32_t r = std::abs(ReadValue(m_vdc_precision));
        AddBounds(x - r, y - r, edge);
        AddBounds(x + r, y + r, edge);
        break;
    }
    case 13:
    case 14: {
        ReadPoint(&x, &y);
        ReadPoint(&x2, &y2);
        ReadPoint(&x3, &y3);
        const int32_t w = id == 13 ? m_line_width : edge;
        // An arc through three points is measured as its whole circle, so the box may be larger
        // than the arc. The centre (ux, uy) is equally far from all three: (10, 0), (0, 10) and
        // (-10, 0) give d = 400, centre (0, 0) and radius 10.
        const double ax = x, ay = y, bx = x2, by = y2, cx = x3, cy = y3;
        const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
        // Points on one line have no such circle (d is 0), so the first and last point stand for
        // the arc.
        if ((x == x2 && x2 == x3) || (y == y2 && y2 == y3) || d == 0) {
            AddBounds(x, y, w);
            AddBounds(x3, y3, w);
            break;
        }
        const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                           (cx * cx + cy * cy) * (ay - by)) / d;
        const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                           (cx * cx + cy * cy) * (bx - ax)) / d;
        const double r = std::ceil(std::hypot(ax - ux, ay - uy));
        // Nearly straight points put the centre very far away. The test is done on the doubles,
        // before the casts, because a value outside the int32_t range cannot be converted.
        if (std::fabs(ux) > 0x7FFF || std::fabs(uy) > 0x7FFF || r > 0x7FFF) {
            m_overflow = TRUE;
            break;
        }
        const int32_t cx0 = static_cast<int32_t>(ux), cy0 = static_cast<int32_t>(uy), ri = static_cast<int32_t>(r);
        AddBounds(cx0 - ri, cy0 - ri, w);
        AddBounds(cx0 + ri, cy0 + ri, w);
        break;
    }
    case 15:
    case 16: {
        ReadPoint(&x, &y);
        // These two points are read just to reach the radius behind them.
        ReadPoint(&x2, &y2);
        ReadPoint(&x3, &y3);
        const int32_t r = std::abs(ReadValue(m_vdc_precision));
        const int32_t w = id == 15 ? m_line_width : edge;
        AddBounds(x - r, y - r, w);
        AddBounds(x + r, y + r, w);
        break;
    }
    case 17:
    case 18:
    case 19: {
        int16_t cx, cy, rx, ry;
        ReadEllipse(&cx, &cy, &rx, &ry);  // a turned one counts as its centre
        const int32_t w = id == 18 ? m_line_width : edge;
        AddBounds(cx - rx, cy - ry, w);
        AddBounds(cx + rx, cy + ry, w);
        break;
    }
    default: break;
    }
}

BOOL CCgmPlayer::PlayNextElement(BOOL* drew)
{
    *drew = FALSE;
    int32_t position = 0;
    if (Tell(&position) != ERRORCODE_None)
        return FALSE;
    // Elements start at even offsets; one of odd length is followed by a pad byte.
    if (position & 1) {
        uint8_t pad;
        if (!ReadBytes(&pad, 1))
            return FALSE;
        ++position;
    }
    uint8_t h[2];
    if (!ReadBytes(h, 2))
        return FALSE;
    position += 2;
    // Four bits of class, seven of id, five of length: 0x4028 is class 4, id 1, length 8, a
    // polyline of two points at 2 bytes a coordinate.
    const int header = (h[0] << 8) | h[1];
    const int cls = std::min(header >> 12, 8), id = (header >> 5) & 0x7F;
    int32_t length = header & 0x1F;
    BOOL split = FALSE;
    if (length == 31) {
        // Long form. A list split into partitions is read past whole: its handler would
        // read across the partition words.
        for (;;) {
            if (!ReadBytes(h, 2))
                return FALSE;
            position += 2;
            const int word = (h[0] << 8) | h[1];
            // The low 15 bits are this partition's length; the high bit says that another follows.
            // In that case position moves to the next length word, past a pad byte if the length
            // is odd.
            length = word & 0x7FFF;
            if (!(word & 0x8000))
                break;
            split = TRUE;
            position += length + (length & 1);
            if (SeekTo(position) != ERRORCODE_None)
                return FALSE;
        }
    }
    if (split)
        return SeekTo(position + length) == ERRORCODE_None;
    BOOL go = TRUE;
    switch (cls) {
    case 0:
        if (m_pass == DRAW && id == 1) {
            uint8_t name[4];
            // name[0] is the length of the string, so a minimum of 3 keeps the compared letters
            // inside it. A name that begins with dRW selects the winding fill rule, other names of
            // that length the alternate one.
            if (length >= 4 && ReadBytes(name, 4) && name[0] >= 3 && name[0] != 255)
                m_fill_mode = name[1] == 'd' && name[2] == 'R' && name[3] == 'W' ? WINDING : ALTERNATE;
        }
        break;
    case 1: go = Descriptor(id); break;
    case 2: PictureDescriptor(id, length); break;
    case 3:
        if (id == 1)
            m_vdc_precision = static_cast<int16_t>(Precision(ReadValue(m_int_precision), m_vdc_precision));
        break;
    case 4:
        if (m_pass == DRAW) {
            Primitive(id, length);
        } else if (m_full_scan) {
            Bounds(id, length);
        } else {
            // Without the full scan only the descriptors count: the first primitive ends it
            // before adding anything, and the picture keeps its declared extent.
            go = FALSE;
        }
        break;
    case 5:
        // Examining follows just the attributes that Bounds uses. The ids and number formats must
        // agree with Attribute.
        if (m_pass == EXAMINE) {
            if (id == 3)
                m_line_width = static_cast<int16_t>(ReadValue(m_vdc_precision));
            else if (id == 7)
                m_marker_size = static_cast<int16_t>(ReadValue(m_vdc_precision));
            else if (id == 28)
                m_edge_width = static_cast<int16_t>(ReadValue(m_vdc_precision));
            else if (id == 30)
                m_edge_visible = static_cast<int16_t>(ReadValue(2));
        } else if (id >= 2 && id <= 34) {
            Attribute(id, length);
        }
        break;
    default: break;
    }
    *drew = cls == 4;
    if (!go)
        return FALSE;
    // The seek counts from the start of the parameters, so a handler may leave some of them unread
    // or ignore the element altogether.
    return SeekTo(position + length) == ERRORCODE_None;
}

ERRORCODE CCgmPlayer::Examine(CgmStoredInfo* info, int16_t* width, int16_t* height)
{
    if (m_open_error != ERRORCODE_None)
        return m_open_error;
    ERRORCODE e = Rewind();
    if (e != ERRORCODE_None)
        return e;
    m_tight[0] = m_tight[1] = m_loose[0] = m_loose[1] = kBoundsEmpty;
    m_tight[2] = m_tight[3] = m_loose[2] = m_loose[3] = -kBoundsEmpty;
    m_overflow = FALSE;
    m_file.SetBuffer(2048);
    ResetAttributes();
    BOOL drew;
    // The loop ends the same way for the end of the data, a failed read, an unsupported coordinate
    // type or a first primitive without the full scan. Whether the file is usable is judged
    // afterwards from the type and the extent.
    while (PlayNextElement(&drew)) {
    }
    EndPlay();
    if (m_vdc_type != 0 || m_extent_width == 0 || m_extent_height == 0)
        return ERRORCODE_TypeOutOfRange;
    auto span = [](int16_t a, int16_t b) { return int32_t(b) - a; };
    // Both ends may fit 16 bits while the span does not: -20000 to 20000 is 40000. Such boxes are
    // emptied and the declared extent stays the size. A box that got no points has a negative span
    // and passes.
    if (span(m_tight[0], m_tight[2]) > 32767 || span(m_tight[1], m_tight[3]) > 32767 ||
        span(m_loose[0], m_loose[2]) > 32767 || span(m_loose[1], m_loose[3]) > 32767)
        m_overflow = TRUE;
    if (m_overflow) {
        m_tight[0] = m_tight[1] = m_loose[0] = m_loose[1] = kBoundsEmpty;
        m_tight[2] = m_tight[3] = m_loose[2] = m_loose[3] = -kBoundsEmpty;
    }
    CgmStoredInfo out;
    for (int i = 0; i < 4; ++i)
        out.tight[i] = m_tight[i];
    // The number of table entries: a highest index of 63 gives 64. For direct colour Init turns
    // the -1 into 256 entries.
    out.colors = m_color_mode == 0 ? static_cast<int16_t>(m_max_color + 1) : -1;
    *width = m_extent_width, *height = m_extent_height;
    if (out.HasBounds()) {
        *width = static_cast<int16_t>(m_tight[2] - m_tight[0]);
        *height = static_cast<int16_t>(m_tight[3] - m_tight[1]);
        // The loose box is stored relative to the first corner of the tight one: tight 8 to 12
        // with loose -2 to 22 becomes -10 to 14.
        out.loose[0] = static_cast<int16_t>(m_loose[0] - m_tight[0]);
        out.loose[1] = static_cast<int16_t>(m_loose[1] - m_tight[1]);
        out.loose[2] = static_cast<int16_t>(m_loose[2] - m_tight[0]);
        out.loose[3] = static_cast<int16_t>(m_loose[3] - m_tight[1]);
    }
    *info = out;
    return ERRORCODE_None;
}

CgmStoredInfo CCgmGraphicReader::Info() const
{
    CgmStoredInfo info;
    info.FromBytes(m_block);
    return info;
}

ERRORCODE CCgmGraphicReader::Examine(const CGraphicImportInfo* info)
{
    CCgmPlayer player(m_record, CCgmPlayer::EXAMINE, info ? (info->m_flags & 1) : TRUE, nullptr);
    if (info && info->m_device)
        player.ReadFromDevice(info->m_device);
    CgmStoredInfo facts;
    int16_t width = 0, height = 0;
    ERRORCODE e = player.Examine(&facts, &width, &height);
    if (e != ERRORCODE_None)
        return e;
    // The facts reach the block after a successful pass, so a failed one leaves the block as it
    // was.
    facts.ToBytes(m_block);
    // Two inches on the longer side.
    const int16_t resolution = static_cast<int16_t>(static_cast<uint16_t>(std::max(width, height)) / 2);
    return m_record->SetExamined(width, height, resolution, resolution);
}

namespace {

CGraphicReader* MakeCgmReader(CGraphicRecord* record) { return new (std::nothrow) CCgmGraphicReader(record); }

}  // namespace

void RegisterCgmGraphics() { RegisterGraphicKind(GRAPHIC_CGM, &MakeCgmReader, nullptr); }
