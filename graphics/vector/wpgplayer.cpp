/*
 * Plays a version 1 WPG picture one record at a time, either to learn its size or to draw it.
 * CheckHeader tests the 16-byte header and seeks to the first record; PlayNextElement then reads a
 * record's type and length, hands the body to PlayRecord and seeks to the record's end. Colour
 * records look their index up in m_palette, so a colour map record affects only the records after
 * it. The examine pass stops after one record, which has to be the start record, and its reader
 * stores the size at 1200 units per inch.
 */
#include "graphics/vector/wpgplayer.h"

#include <cstring>
#include <new>

#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"

const std::array<uint8_t, 48> CWpgPlayer::kDefaultPalette = {
    0,   0,   0,   0,   0,   170, 0,   170, 0,   0,   170, 170, 170, 0,   0,   170,
    0,   170, 170, 85,  0,   170, 170, 170, 85,  85,  85,  85,  85,  255, 85,  255,
    85,  85,  255, 255, 255, 85,  85,  255, 85,  255, 255, 255, 85,  255, 255, 255};

namespace {

constexpr uint16_t kUnitsPerInch = 1200;
constexpr int kFileType = 0x16;

// Joins two little-endian bytes as a signed value: FE FF gives -2. Fields meant as unsigned, such
// as long lengths, are cast back to uint16_t by the caller.
int16_t Le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Marker types by the record's type byte.
constexpr int16_t kMarkerTypes[10] = {5, 0, 1, 2, 3, 5, 5, 5, 5, 4};

}  // namespace

CWpgPlayer::CWpgPlayer(CGraphicRecord* record, Pass pass) : CVectorPlayer(record) { Init(pass); }

CWpgPlayer::CWpgPlayer(const char* fileName, Pass pass) : CVectorPlayer(fileName) { Init(pass); }

void CWpgPlayer::Init(Pass pass)
{
    m_pass = pass;
    if (pass == DRAW) {
        // Entries past 15 start as the default palette repeated, so an index no colour map
        // set still draws a defined colour.
        m_palette.resize(768);
        // 768 bytes are 256 entries of three, the default table only 16. Entry 17 starts at byte
        // 51, and 51 % 48 = 3, so it repeats entry 1.
        for (size_t i = 0; i < 768; ++i)
            m_palette[i] = kDefaultPalette[i % 48];
    }
}

void CWpgPlayer::ReadFromDevice(CStorageDevice* device)
{
    m_file.ForgetName();
    // Replaces any error left from opening the earlier file, which Examine would otherwise return
    // before reading.
    m_open_error = m_file.SetParent(device, TRUE);
    m_file.SetRange(-1, -1);
}

BOOL CWpgPlayer::Read16(int16_t* value)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return FALSE;
    *value = Le16(b);
    return TRUE;
}

BOOL CWpgPlayer::ReadPoint(int16_t* x, int16_t* y) { return Read16(x) && Read16(y); }

ERRORCODE CWpgPlayer::CheckHeader()
{
    uint8_t h[16];
    uint16_t got = 0;
    ERRORCODE e = m_file.Read(h, 16, &got);
    if (e != ERRORCODE_None)
        return e;
    if (got != 16 || h[0] != 0xFF || h[1] != 'W' || h[2] != 'P' || h[3] != 'C' || h[9] != kFileType)
        return ERRORCODE_TypeOutOfRange;
    m_major = h[10];
    // A major of 0 passes here, yet PlayNextElement plays nothing unless it is 1, so Examine still
    // turns such a file down.
    if (m_major > 1)
        return ERRORCODE_TypeOutOfRange;
    const uint32_t first = static_cast<uint32_t>(h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24));
    // The offset goes to SeekTo as a signed 32-bit number, so one with the top bit set is refused
    // instead of turning negative.
    if (first > 0x7FFFFFFF)
        return ERRORCODE_TypeOutOfRange;
    return SeekTo(static_cast<int32_t>(first));
}

void CWpgPlayer::ResetAttributes()
{
    if (m_pass != DRAW)
        return;
    // The base resets first, then CheckHeader puts the file back at the first record, so drawing
    // starts there. The examine pass calls CheckHeader itself.
    CVectorPlayer::ResetAttributes();
    if (CheckHeader() != ERRORCODE_None)
        m_major = 0;  // nothing is played
}

ERRORCODE CWpgPlayer::Rewind()
{
    if (m_pass == DRAW && m_palette.empty())
        return ERRORCODE_OutOfMemory;
    return CVectorPlayer::Rewind();
}

void CWpgPlayer::PaletteColor(uint8_t index, uint16_t rgb[3]) const
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = m_palette.empty() ? 0 : m_palette[size_t(index) * 3 + size_t(i)];
}

// Acts on one record's body; FALSE ends the playing, either after a short read or at type 0x10.
// The cases may leave bytes unread, since PlayNextElement seeks to the record's end afterwards.
// Types without a case return TRUE and are thereby skipped.
BOOL CWpgPlayer::PlayRecord(int type, int32_t length)
{
    uint8_t b[16];
    uint16_t rgb[3];
    int16_t count;
    switch (type) {
    case 0x01:
        if (!ReadBytes(b, 2))
            return FALSE;
        m_interior_style = b[0] ? 1 : 0;
        PaletteColor(b[1], rgb);
        SetFillColor(rgb[0], rgb[1], rgb[2]);
        break;
    case 0x02:
        if (!ReadBytes(b, 4))
            return FALSE;
        m_edge_visible = b[0] ? 1 : 0;
        PaletteColor(b[1], rgb);
        SetLineColor(rgb[0], rgb[1], rgb[2]);
        SetEdgeColor(rgb[0], rgb[1], rgb[2]);
        m_line_width = m_edge_width = Le16(b + 2);
        break;
    case 0x03:
        if (!ReadBytes(b, 4))
            return FALSE;
        // Guards the ten-entry table; type bytes from 10 up get 5.
        m_marker_type = b[0] < 10 ? kMarkerTypes[b[0]] : 5;
        PaletteColor(b[1], rgb);
        SetMarkerColor(rgb[0], rgb[1], rgb[2]);
        m_marker_size = Le16(b + 2);
        break;
    case 0x04:
        if (!Read16(&count))
            return FALSE;
        AddPoints(count);
        break;
    case 0x05: DrawPolyline(2); break;
    case 0x06:
        if (!Read16(&count))
            return FALSE;
        DrawPolyline(count);
        break;
    case 0x07: {
        if (!ReadBytes(b, 8))
            return FALSE;
        const int16_t x = Le16(b), y = Le16(b + 2), w = Le16(b + 4), h = Le16(b + 6);
        DrawRectangle(x, static_cast<int16_t>(y - h), static_cast<int16_t>(x + w), y);
        break;
    }
    case 0x08:
        if (!Read16(&count))
            return FALSE;
        if (count > 0)
            ReadPointList(count);
        break;
    case 0x09: {
        if (!ReadBytes(b, 16))
            return FALSE;
        const int16_t start = Le16(b + 10), end = Le16(b + 12);
        if (start != 0 || end != 360)
            break;  // elliptical arcs are not drawn
        DrawEllipse(Le16(b), Le16(b + 2), Le16(b + 4), Le16(b + 6));  // a rotation is not applied
        break;
    }
    case 0x0E: {
        if (m_palette.empty())
            break;
        int16_t first, n;
        if (!Read16(&first) || !Read16(&n))
            return FALSE;
        // Stops at the count or the record's end, whichever comes first: the two words take 4
        // bytes, so a length of 10 holds entries 0 and 1 (4 + 3 + 3 = 10) and entry 2 would need
        // 13.
        for (int32_t i = 0; i < static_cast<uint16_t>(n) && 4 + 3 * i + 3 <= length; ++i) {
            if (!ReadBytes(b, 3))
                return FALSE;
            const int32_t index = static_cast<uint16_t>(first) + i;
            if (index > 255)
                break;
            std::memcpy(&m_palette[size_t(index) * 3], b, 3);
        }
        break;
    }
    case 0x0F:
        if (!ReadBytes(b, 6))
            return FALSE;
        m_width = Le16(b + 2);
        m_height = Le16(b + 4);
        if (m_pass == DRAW) {
            SetVdcExtent(0, 0, m_width, m_height);
            m_mirror_y = !m_mirror_y;  // WPG y points up
        }
        break;
    case 0x10: return FALSE;
    default: break;
    }
    return TRUE;
}

BOOL CWpgPlayer::PlayNextElement(BOOL* drew)
{
    *drew = FALSE;
    if (m_major != 1)
        return FALSE;
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return FALSE;
    const int type = b[0];
    int32_t length = b[1];
    // A length byte of 0xFF means a 16-bit length follows; if its top bit is set, the other 15
    // bits are the high part of a longer one. 0x8001 then 0x0002 gives 65538.
    if (length == 0xFF) {
        int16_t word;
        if (!Read16(&word))
            return FALSE;
        length = static_cast<uint16_t>(word);
        if (length & 0x8000) {
            int16_t low;
            if (!Read16(&low))
                return FALSE;
            length = ((length & 0x7FFF) << 16) | static_cast<uint16_t>(low);
        }
    }
    int32_t position = 0;
    // Taken after the length field, because the length counts only the body.
    if (Tell(&position) != ERRORCODE_None)
        return FALSE;
    if (type < 0x12) {
        if (!PlayRecord(type, length))
            return FALSE;
        *drew = type >= 0x04 && type <= 0x0C;
    }
    // Added in 64 bits, as a length can reach 0x7FFFFFFF and the sum would overflow 32.
    if (int64_t(position) + length > INT32_MAX)
        return FALSE;
    return SeekTo(position + length) == ERRORCODE_None;
}

ERRORCODE CWpgPlayer::Examine(int16_t* width, int16_t* height)
{
    if (m_open_error != ERRORCODE_None)
        return m_open_error;
    ERRORCODE e = Rewind();
    if (e != ERRORCODE_None)
        return e;
    m_file.SetBuffer(2048);
    e = CheckHeader();
    if (e != ERRORCODE_None)
        return e;
    // -1 marks that no start record has been read; any other first record leaves it so, and the
    // file is refused.
    m_width = -1;
    BOOL drew;
    const BOOL played = PlayNextElement(&drew);
    EndPlay();
    if (!played || m_width == -1)
        return ERRORCODE_TypeOutOfRange;
    *width = m_width, *height = m_height;
    return ERRORCODE_None;
}

ERRORCODE CWpgGraphicReader::Examine(const CGraphicImportInfo* info)
{
    CWpgPlayer player(m_record, CWpgPlayer::EXAMINE);
    if (info && info->m_device)
        player.ReadFromDevice(info->m_device);
    int16_t width = 0, height = 0;
    ERRORCODE e = player.Examine(&width, &height);
    if (e != ERRORCODE_None)
        return e;
    return m_record->SetExamined(width, height, static_cast<int16_t>(kUnitsPerInch), static_cast<int16_t>(kUnitsPerInch));
}

namespace {

CGraphicReader* MakeWpgReader(CGraphicRecord* record) { return new (std::nothrow) CWpgGraphicReader(record); }

}  // namespace

void RegisterWpgGraphics() { RegisterGraphicKind(GRAPHIC_WPG, &MakeWpgReader, nullptr); }
