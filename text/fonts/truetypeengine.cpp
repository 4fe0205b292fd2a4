/*
 * Drives a TrueType scaler library that is loaded at run time, and turns its results into
 * measurements, outlines and bitmaps for text drawing. A request first selects a face, which opens
 * its font data from a stream or from a GDI font; its size and effects then go to the scaler as a
 * transformation, and a character or a ready outline follows as the glyph. All steps share one
 * input and one output record, so a later call overwrites what an earlier one left, and the order
 * select, transform, glyph, fit, size, scan has to be kept. The scaler fetches font bytes through
 * callbacks into the engine, which answers from kept tables or from a small block cache. What was
 * last selected, sent and prepared is remembered so that repeated requests skip that work.
 */
#include "text/fonts/truetypeengine.h"

#include <algorithm>
#include <cstring>

#include "pageobjects/path.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/module.h"
#include "platform/user/winuser.h"
#include "storage/bufferedstoragefile.h"
#include "storage/fixed.h"
#include "storage/storagefile.h"

namespace {

// The order is that of the call numbers such as kOpenFonts: Load stores the address of name i in
// m_calls[i], and Call indexes the same array.
const char* const kCallNames[] = {"fs_OpenFonts", "fs_Initialize", "fs_NewSfnt", "fs_NewTransformation",
                                  "fs_GetAdvanceWidth", "fs_NewGlyph", "fs_ContourGridFit", "fs_ContourNoGridFit",
                                  "fs_NewOutline", "fs_FindBitmapSize", "fs_ContourScan", "fs_CloseFonts"};

// Macintosh Roman 128..255 as Unicode, with the program's private codes for the ligatures
// and the Apple sign.
const WORD kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2215,
    0x00A4, 0x2039, 0x203A, 0xF001, 0xF002, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF000, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Font tables store numbers with the high byte first. The result is signed, so the bytes FF 38
// read as -200; callers that need an unsigned value cast it back.
int16_t Big16(const BYTE* p) { return int16_t(p[0] << 8 | p[1]); }

}  // namespace

// ---- CScalerLibrary

int CScalerLibrary::Load(const char* programDirectory)
{
    // Drops an earlier module first, so loading twice leaks nothing and the call table starts out
    // empty.
    Unload();
    char path[261];
    const size_t length = std::strlen(programDirectory ? programDirectory : "");
    // The file name has 9 characters and is appended directly, so the directory has to bring its
    // own trailing separator. A directory of 251 characters just fits: 251 + 9 + the closing zero
    // fill the 261 bytes.
    if (length + 9 > 260)
        return 0;
    std::memcpy(path, programDirectory ? programDirectory : "", length);
    std::memcpy(path + length, "ORVTT.DLL", 10);
    RegisterScalerLibrary();
    m_module = LoadLibrary(path);
    if (m_module == HINSTANCE())
        return 0;
    // One missing entry point fails the load. The module stays loaded then, and Unload or the
    // engine's destructor frees it.
    for (int i = 0; i < kCalls; ++i) {
        m_calls[i] = reinterpret_cast<ScalerCall>(GetProcAddress(m_module, kCallNames[i]));
        if (!m_calls[i])
            return 0;
    }
    return 1;
}

// Clearing the call table along with the module makes a later Call answer with a status instead of
// jumping into freed code. Calling this twice is harmless.
void CScalerLibrary::Unload()
{
    if (m_module != HINSTANCE())
        FreeLibrary(m_module);
    m_module = HINSTANCE();
    std::fill(std::begin(m_calls), std::end(m_calls), nullptr);
}

// An entry that isn't loaded answers 0x1600, which ErrorOf turns into -1.
int16_t CScalerLibrary::Call(int which, ScalerInput* in, ScalerOutput* out)
{
    return m_calls[which] ? m_calls[which](in, out) : int16_t(0x1600);
}

// Replaces a work area: the old block is freed, the new one starts zeroed, and size 0 leaves a
// null pointer. The old contents are lost, so this belongs where the scaler no longer needs them.
void CScalerLibrary::Allocate(ScalerInput* in, int area, uint32_t size)
{
    std::free(in->memoryBase[area]);
    in->memoryBase[area] = size ? std::calloc(1, size) : nullptr;
}

// Allocates the first three work areas at the sizes the scaler reports. The pointers are nulled
// without being freed because Allocate would free whatever stood there, so earlier areas must be
// released before this is called.
int16_t CScalerLibrary::OpenFonts(ScalerInput* in, ScalerOutput* out)
{
    const int16_t status = Call(kOpenFonts, in, out);
    if (status == 0) {
        std::fill(std::begin(in->memoryBase), std::end(in->memoryBase), nullptr);
        for (int area = 0; area < 3; ++area)
            Allocate(in, area, uint16_t(out->memorySize[area]));
    }
    return status;
}

// Areas 3 and 4 take their sizes from this call's output, so they are allocated after it and
// renewed with every font opened, whatever the status.
int16_t CScalerLibrary::NewSfnt(ScalerInput* in, ScalerOutput* out)
{
    const int16_t status = Call(kNewSfnt, in, out);
    Allocate(in, 3, uint16_t(out->memorySize[3]));
    Allocate(in, 4, uint16_t(out->memorySize[4]));
    return status;
}

// Area 6 is sized per row: a reported 40 bytes and a band of 16 rows take 640 bytes. Scanning in
// bands therefore bounds this memory as well as the bitmap's. Both areas must exist before the
// scaler scans.
int16_t CScalerLibrary::ContourScan(ScalerInput* in, ScalerOutput* out, int rows)
{
    Allocate(in, 7, uint16_t(out->memorySize[7]));
    Allocate(in, 6, uint32_t(uint16_t(out->memorySize[6])) * uint32_t(std::max(rows, 0)));
    return Call(kContourScan, in, out);
}

// The areas are freed after the call, so the scaler still has them while it closes.
int16_t CScalerLibrary::CloseFonts(ScalerInput* in, ScalerOutput* out)
{
    const int16_t status = Call(kCloseFonts, in, out);
    FreeAreas(in);
    return status;
}

// Nulling the pointers lets this run again after CloseFonts, as the destructor does.
void CScalerLibrary::FreeAreas(ScalerInput* in)
{
    for (void*& area : in->memoryBase) {
        std::free(area);
        area = nullptr;
    }
}

// Folds the scaler's status codes into the program's negative errors; several share one error, and
// an unlisted one becomes -2. The cast to unsigned matters for 0xFFFE, which as a signed value is
// -2 and would miss its case.
ERRORCODE CScalerLibrary::ErrorOf(int16_t status)
{
    switch (uint16_t(status)) {
    case 0: return 0;
    case 0x100A: case 0x140A: return -7;
    case 0x1101: case 0x1402: return -12;
    case 0x1301: case 0x1400: case 0x1401: case 0x1403: return -11;
    case 0x1302: return -19;
    case 0x1404: case 0x1407: return -8;
    case 0x1405: case 0x1409: return -10;
    case 0x1406: case 0x1408: return -17;
    case 0x1500: return -5;
    case 0x1600: return -1;
    case 0xFFFE: return -9;
    default: return -2;
    }
}

// ---- COutlineSink

void COutlineSink::Refer(const ScalerOutput& out)
{
    m_count = out.contourCount;
    m_starts = out.startPoints;
    m_ends = out.endPoints;
    m_x = out.x;
    m_y = out.y;
    m_onCurve = out.onCurve;
}

// Writes the contours as path records, turning the scaler's y-up points into y-down coordinates.
// Without contours the path is left empty and the result is 0.
int COutlineSink::EmitPath(CPathObject* path, LONG xOffset, LONG yOffset) const
{
    path->RemoveAll();
    if (m_count <= 0)
        return 0;
    // Points come in 1/64 pixel and paths use 16.16, hence the factor 1024: 64 becomes 65536, one
    // pixel. The 64-bit parameter keeps the product from overflowing before the offset is added.
    auto px = [&](int64_t x) { return LONG(xOffset + x * 1024); };
    auto py = [&](int64_t y) { return LONG(-(yOffset + y * 1024)); };
    // Gives twice the midpoint in 16.16, plus one. For 64 and 128 this is 196609, and half of it
    // is 98304, or 1.5 pixels.
    auto mid = [](int64_t a, int64_t b) { return (a + b) * 1024 + 1; };  // halved by the caller
    for (int c = 0; c < m_count; ++c) {
        const int first = m_starts[c], last = m_ends[c];
        if (last < first)
            continue;
        const int n = last - first + 1;
        // Wraps an index relative to the first point in both directions: -1 is the contour's last
        // point and n is the first again. The extra + n is needed because % keeps the sign of a
        // negative number.
        auto at = [&](int k) { return first + ((k % n) + n) % n; };
        int start;
        LONG sx, sy;
        // A contour may begin with a control point, which a path can't start on. If the last point
        // lies on the curve, the walk starts there with -1, so its first step is point 0 and its
        // final step is the last point itself.
        if (m_onCurve[first]) {
            start = 0;
            sx = px(m_x[first]), sy = py(m_y[first]);
        } else if (m_onCurve[last]) {
            start = -1;
            sx = px(m_x[last]), sy = py(m_y[last]);
        } else {
            start = -1;  // the midpoint stands for a point before the first
            sx = LONG(xOffset + mid(m_x[first], m_x[last]) / 2);
            sy = LONG(-(yOffset + mid(m_y[first], m_y[last]) / 2));
        }
        path->MoveTo(sx, sy);
        // Walk the points after the start once round, back to the start.
        int k = start + 1;
        // For the points on, off, off, on the walk runs from 1 to 4: a curve to the midpoint of
        // points 1 and 2, a curve to point 3, then at 4 a line back to the start.
        const int end = start + n;
        while (k <= end) {
            const int i = at(k);
            const bool closing = k == end;
            // The step that lands on the start again uses the stored start coordinates, so the
            // figure closes exactly. If a curve already ended there, k has passed end and no
            // closing line is added.
            if (m_onCurve[i] || closing) {
                if (closing)
                    path->LineTo(sx, sy);
                else
                    path->LineTo(px(m_x[i]), py(m_y[i]));
                ++k;
                continue;
            }
            // TrueType leaves out the curve point between two control points. If the next point is
            // on the curve, this curve ends on it and both are used up; otherwise it ends at their
            // midpoint and the next point stays to control the following curve.
            const int j = at(k + 1);
            if (k + 1 > end || m_onCurve[j]) {
                const bool toStart = k + 1 >= end;
                path->QuadTo(px(m_x[i]), py(m_y[i]), toStart ? sx : px(m_x[j]), toStart ? sy : py(m_y[j]));
                k += 2;
            } else {
                path->QuadTo(px(m_x[i]), py(m_y[i]), LONG(xOffset + mid(m_x[i], m_x[j]) / 2),
                             LONG(-(yOffset + mid(m_y[i], m_y[j]) / 2)));
                ++k;
            }
        }
        path->AddClose();
    }
    path->AddEnd();
    return 1;
}

// Builds a sink from a path, in arrays the sink owns, for use as input to NewOutline. To undo
// EmitPath, pass its x offset negated and its y offset unchanged, because y is negated after the
// offset is added.
void COutlineSink::SetFromPath(const CPathObject& path, LONG xOffset, LONG yOffset)
{
    m_ownStarts.clear(), m_ownEnds.clear(), m_ownX.clear(), m_ownY.clear(), m_ownOn.clear();
    const DWORD* w = path.GetWords();
    const LONG count = path.GetWordCount();
    auto add = [&](LONG x, LONG y, BYTE on) {
        // Rounds 16.16 to the nearest 1/64 pixel: 98304 plus 512, shifted by 10, gives 96, which
        // is 1.5 pixels.
        m_ownX.push_back(int32_t((int64_t(x) + xOffset + 512) >> 10));
        m_ownY.push_back(int32_t((-(int64_t(y) + yOffset) + 512) >> 10));
        m_ownOn.push_back(on);
    };
    // Adds an end only while a contour is open, so a close followed by a move, or a move without a
    // close, yields one end for each start.
    auto endContour = [&] {
        if (!m_ownStarts.empty() && m_ownEnds.size() < m_ownStarts.size())
            m_ownEnds.push_back(int16_t(m_ownX.size() - 1));
    };
    LONG lastX = 0, lastY = 0;
    for (LONG i = 0; i < count;) {
        const DWORD op = w[i];
        const int words = PathRecordWords(op);
        // Stops at the end record, at a record of unknown length, at one running past the words
        // given, and when points run out of room: indexes are 16-bit signed, and a record adds at
        // most two points beyond 0x7FF0.
        if (op == PATH_END || words == 0 || i + words > count || m_ownX.size() > 0x7FF0)
            break;
        const LONG* v = reinterpret_cast<const LONG*>(w + i + 1);
        switch (op) {
        case PATH_CLOSE: endContour(); break;
        case PATH_MOVE:
            endContour();
            m_ownStarts.push_back(int16_t(m_ownX.size()));
            add(v[0], v[1], 1);
            lastX = v[0], lastY = v[1];
            break;
        case PATH_LINE:
            add(v[0], v[1], 1);
            lastX = v[0], lastY = v[1];
            break;
        case PATH_QUAD:
            add(v[0], v[1], 0);
            add(v[2], v[3], 1);
            lastX = v[2], lastY = v[3];
            break;
        // The scaler's outlines have quadratic curves, so a cubic is replaced by one with the
        // control 3/4 (c1 + c2) - 1/4 (start + end). Ends 0 and 120 with controls 40 and 80 give
        // 90 - 30 = 60. It is exact only for cubics that were raised from a quadratic; others are
        // approximated.
        case PATH_CUBIC: {
            const LONG cx = LONG(MulDiv64(v[0] + v[2], 3, 4) - MulDiv64(lastX + v[4], 1, 4));
            const LONG cy = LONG(MulDiv64(v[1] + v[3], 3, 4) - MulDiv64(lastY + v[5], 1, 4));
            add(cx, cy, 0);
            add(v[4], v[5], 1);
            lastX = v[4], lastY = v[5];
            break;
        }
        default: break;
        }
        i += words;
    }
    endContour();
    if (m_ownStarts.size() != m_ownEnds.size())
        m_ownStarts.resize(m_ownEnds.size());
    // The pointers are taken once the vectors have stopped growing, since growth could move their
    // storage.
    m_count = int16_t(m_ownStarts.size());
    m_starts = m_ownStarts.data();
    m_ends = m_ownEnds.data();
    m_x = m_ownX.data();
    m_y = m_ownY.data();
    m_onCurve = m_ownOn.data();
}

// ---- CTrueTypeEngine

CTrueTypeEngine* g_trueTypeEngine = nullptr;

// Makes the stream but opens nothing: the library has to be loaded and Initialize has to succeed
// before a font can be selected.
CTrueTypeEngine::CTrueTypeEngine(FontSourceCallback source)
    : m_source(source), m_stream(std::make_unique<CStorageFile>())
{
}

// The order matters: the GDI font leaves the screen DC before the DC is released, and the scaler
// is closed while its library is still loaded. FreeAreas also catches areas left when the scaler
// wasn't initialized.
CTrueTypeEngine::~CTrueTypeEngine()
{
    FlushFontData();
    if (m_initialized)
        m_library.CloseFonts(&m_in, &m_out);
    m_library.FreeAreas(&m_in);
    if (m_screen != HDC())
        ReleaseDC(HWND(), m_screen);
    m_library.Unload();
}

// The callbacks and the client pointer are set before the first call, because the scaler reads
// font bytes through them. If its own initialization fails, the fonts just opened are closed
// again, and SelectFont goes on refusing with -12.
ERRORCODE CTrueTypeEngine::Initialize()
{
    m_in.readFragment = &ReadFragmentCallback;
    m_in.releaseFragment = &ReleaseFragmentCallback;
    m_in.clientId = this;
    int16_t status = m_library.OpenFonts(&m_in, &m_out);
    if (status == 0) {
        status = m_library.Initialize(&m_in, &m_out);
        if (status != 0)
            m_library.CloseFonts(&m_in, &m_out);
    }
    m_initialized = status == 0;
    return Fail(CScalerLibrary::ErrorOf(status));
}

// Clearing the flag keeps the destructor from closing the scaler a second time and makes later
// selections fail with -12.
void CTrueTypeEngine::Close()
{
    FlushFontData();
    if (m_initialized)
        m_library.CloseFonts(&m_in, &m_out);
    m_initialized = FALSE;
}

// Forgets the current font and whatever was derived from it. The stream is tested separately from
// the face because CheckFontFile opens one without making a face current.
void CTrueTypeEngine::FlushFontData()
{
    if (m_current == -1 && !m_streamOpen && m_font == HFONT())
        return;
    if (m_streamOpen)
        m_stream->Close();
    m_streamOpen = FALSE;
    m_current = -1;
    for (CachedTable& t : m_tables)
        t = CachedTable();
    // The blocks keep their memory for the next font but lose their index, so bytes of the old
    // file can't be found under the new one. Use 0 makes them the first to be refilled.
    for (ReadBlock& b : m_readBlocks)
        b.index = 0xFFFFFFFF, b.used = 0;
    if (m_font != HFONT()) {
        // GDI doesn't delete a font that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(m_screen, m_oldFont);
        DeleteObject(m_font);
        m_font = HFONT();
    }
    // -1 marks the underline values as unread. The saved transformation belonged to the old font
    // and must be sent again for the next, even with equal numbers.
    m_underlinePosition = m_underlineThickness = -1;
    m_haveSaved = FALSE;
    m_prepared.valid = false;
}

// Makes a face current, or returns at once if it already is. -1 stands for no face and so isn't
// accepted as a match. A face that fails to open leaves none current, so the next request tries it
// anew.
ERRORCODE CTrueTypeEngine::SelectFont(int16_t face)
{
    m_lastError = 0;
    if (face == m_current && face != -1)
        return 0;
    FlushFontData();
    if (!m_initialized)
        return Fail(-12);
    LOGFONT lf;
    // The callback says where the font comes from: 1 means it has opened the stream, 2 that it has
    // filled in lf for a GDI font; other answers fail with -2.
    const int source = m_source ? m_source(face, &lf, m_stream.get()) : 0;
    if (source == 1) {
        m_streamOpen = TRUE;
        if (m_stream->Seek(0, 0) != 0) {
            m_stream->Close();
            m_streamOpen = FALSE;
            return Fail(-9);
        }
    } else if (source == 2) {
        // The screen DC is fetched on first need and held until the destructor, as GetFontData
        // reads from the font selected in it.
        if (m_screen == HDC())
            m_screen = GetDC(HWND());
        // Asks the font mapper for TrueType fonts only, since the scaler needs sfnt data.
        lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        m_font = CreateFontIndirect(&lf);
        if (m_font == HFONT())
            return Fail(-9);
        m_oldFont = SelectObject(m_screen, m_font);
    } else {
        return Fail(-2);
    }
    m_current = face;
    return OpenSfnt();
}

// Opens the font with the first character map it has, tried in the order Windows Unicode, Windows
// symbol, Macintosh Roman. Only status 0x1406 moves on to the next pair; another error ends the
// search. The pair reached is kept because PrepareGlyph chooses the character code by it.
ERRORCODE CTrueTypeEngine::OpenSfnt()
{
    m_in.clientId = this;
    static const WORD maps[3][2] = {{3, 1}, {3, 0}, {1, 0}};
    int16_t status = 0;
    for (const auto& map : maps) {
        m_in.param.sfnt.platformId = map[0];
        m_in.param.sfnt.encodingId = map[1];
        status = m_library.NewSfnt(&m_in, &m_out);
        m_platform = map[0], m_encoding = map[1];
        if (status != 0x1406)
            break;
    }
    if (status != 0) {
        const ERRORCODE error = CScalerLibrary::ErrorOf(status);
        FlushFontData();
        return Fail(error);
    }
    // Notes just the place and length of three tables; ReadFragment loads their bytes on first
    // use. A zero offset means the table is absent, and the font is refused with -10.
    static const int kept[3] = {kScalerTableCmap, kScalerTableHmtx, kScalerTableMaxp};
    for (int i = 0; i < 3; ++i) {
        const auto& entry = m_out.fontState->table[kept[i]];
        if (entry.offset == 0) {
            FlushFontData();
            return Fail(CScalerLibrary::ErrorOf(0x1409));
        }
        m_tables[i].offset = entry.offset;
        m_tables[i].length = entry.length;
    }
    return 0;
}

// Reads from the open stream through the block cache, or else from the GDI font, and succeeds only
// if the full length was read. If blocks held 4096 bytes, 100 bytes at 4050 would take 46 from
// block 0 and 54 from block 1. The positions are 64-bit so that offset plus length can't wrap.
ERRORCODE CTrueTypeEngine::ReadFontData(DWORD offset, void* buffer, DWORD length)
{
    if (length >= 0x10000)
        return -1;
    if (m_streamOpen) {
        auto* out = static_cast<BYTE*>(buffer);
        for (uint64_t at = offset, end = uint64_t(offset) + length; at < end;) {
            const ReadBlock* block = StreamBlock(DWORD(at / kReadBlockSize));
            const DWORD from = DWORD(at % kReadBlockSize);
            const DWORD take = DWORD(std::min<uint64_t>(end - at, kReadBlockSize - from));
            if (!block || block->filled < from + take)
                return -1;  // past the end of the file
            std::memcpy(out, block->bytes.data() + from, take);
            out += take, at += take;
        }
        return 0;
    }
    if (m_font == HFONT())
        return -1;
    // Table 0 makes the offset count from the start of the font data, as it does for a stream. An
    // error value differs from the length and so also gives -1.
    return GetFontData(m_screen, 0, offset, buffer, length) == length ? 0 : -1;
}

// Finds a block of the file in the cache or reads it over the least recently used one. A rising
// clock stamps each use, and the smallest stamp marks the block to replace. The pointer holds
// until a later call refills that block.
const CTrueTypeEngine::ReadBlock* CTrueTypeEngine::StreamBlock(DWORD index)
{
    if (m_readBlocks.empty())
        m_readBlocks.resize(kReadBlocks);
    ReadBlock* oldest = &m_readBlocks[0];
    for (ReadBlock& b : m_readBlocks) {
        if (b.index == index) {
            b.used = ++m_readClock;
            return &b;
        }
        if (b.used < oldest->used)
            oldest = &b;
    }
    // The index is cleared before reading, so a failed read doesn't leave half-changed bytes under
    // the old number.
    oldest->index = 0xFFFFFFFF;
    oldest->bytes.resize(kReadBlockSize);
    uint16_t got = 0;
    // Offsets above 0x7FFFFFFF don't fit the signed position that Seek takes.
    if (uint64_t(index) * kReadBlockSize > 0x7FFFFFFF || m_stream->Seek(LONG(index * kReadBlockSize), 0) != 0 ||
        m_stream->Read(oldest->bytes.data(), uint16_t(kReadBlockSize), &got) != 0)
        return nullptr;
    oldest->index = index;
    // The last block of a file may be short; ReadFontData compares with this count to detect reads
    // past the end.
    oldest->filled = got;
    oldest->used = ++m_readClock;
    return oldest;
}

// Serves the scaler's requests for font bytes. The result is a malloc block that
// ReleaseFragmentCallback frees; null reports a bad range, a lack of memory or a failed read.
void* CTrueTypeEngine::ReadFragment(int32_t offset, int32_t length)
{
    if (offset < 0 || length <= 0 || length >= 0x10000)
        return nullptr;
    auto* buffer = static_cast<BYTE*>(std::malloc(size_t(length)));
    if (!buffer)
        return nullptr;
    for (CachedTable& t : m_tables) {
        // A kept table answers only if the whole fragment lies inside it; otherwise the fragment
        // is read directly.
        if (t.offset == 0 || DWORD(offset) < t.offset || uint64_t(offset) + DWORD(length) > uint64_t(t.offset) + t.length)
            continue;
        if (!t.read) {
            if (t.length >= 0x10000)
                break;  // too large to keep: read directly
            t.bytes.resize(t.length);
            // If the table can't be loaded whole, the fragment alone is still tried below, and the
            // table stays unread for a later attempt.
            if (ReadFontData(t.offset, t.bytes.data(), t.length) != 0) {
                t.bytes.clear();
                break;
            }
            t.read = true;
        }
        std::memcpy(buffer, t.bytes.data() + (DWORD(offset) - t.offset), size_t(length));
        return buffer;
    }
    if (ReadFontData(DWORD(offset), buffer, DWORD(length)) != 0) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

void* CTrueTypeEngine::ReadFragmentCallback(void* client, int32_t offset, int32_t length)
{
    return static_cast<CTrueTypeEngine*>(client)->ReadFragment(offset, length);
}

// Has to match the malloc in ReadFragment.
void CTrueTypeEngine::ReleaseFragmentCallback(void* buffer) { std::free(buffer); }

// Selects the request's face and sends its size and effects, unless the scaler already has the
// same ones. The glyph steps rely on this having succeeded for the current font.
ERRORCODE CTrueTypeEngine::SendTransformation(const GlyphRequest& r)
{
    if (const ERRORCODE error = SelectFont(r.m_face))
        return error;
    ScalerTransformation t;
    t.pointSize = r.m_size;
    t.xResolution = r.m_xDpi;
    t.yResolution = r.m_yDpi;
    t.pixelDiameter = 92682;
    t.matrix = m_matrix;
    t.fillKind = r.m_fillKind;
    t.outlineKind = r.m_outlineKind;
    t.outlineRelative = r.m_outlineRelative;
    t.outlineWidth = r.m_outlineWidth;
    t.outlineStyle = r.m_outlineStyle;
    t.shadowKind = r.m_shadowKind;
    t.shadowRelative = r.m_shadowRelative;
    t.shadowX = r.m_shadowX;
    t.shadowY = r.m_shadowY;
    t.shadowStyle = r.m_shadowStyle;
    t.one1 = t.one2 = 0x10000;
    t.rotation = r.m_rotation;
    // The ratio stands in the x place alone, so it changes the width and leaves the height: 0x8000
    // gives half-width characters and 0x10000 normal ones.
    ScalerFixed matrix[9] = {r.m_widthRatio, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    // The matrix is compared by its values because t only points to m_matrix, whose contents are
    // about to change.
    if (m_haveSaved && t == m_savedTransformation && std::equal(matrix, matrix + 9, m_savedMatrix))
        return 0;
    std::copy(matrix, matrix + 9, m_matrix);
    m_prepared.valid = false;
    m_in.param.transformation = t;
    const int16_t status = m_library.NewTransformation(&m_in, &m_out);
    ++m_transformationsSent;
    if (status != 0) {
        // After a failure the scaler's settings are unknown, so the next request sends them even
        // if they equal the saved ones.
        m_haveSaved = FALSE;
        return Fail(CScalerLibrary::ErrorOf(status));
    }
    m_savedTransformation = t;
    std::copy(matrix, matrix + 9, m_savedMatrix);
    m_haveSaved = TRUE;
    return 0;
}

// Sends the request's transformation and fills in the font-wide results. The box changes from y up
// to y down, which also swaps top and bottom.
ERRORCODE CTrueTypeEngine::SetTransformation(GlyphRequest* request)
{
    if (const ERRORCODE error = SendTransformation(*request))
        return error;
    const ScalerFontState& f = *m_out.fontState;
    request->m_fontAdvance = f.fontAdvance;
    request->m_fontBox[0] = f.fontBox[0];
    request->m_fontBox[1] = -f.fontBox[3];
    request->m_fontBox[2] = f.fontBox[2];
    request->m_fontBox[3] = -f.fontBox[1];
    // The face is already current, so this reads the tables without reopening the font. A font
    // without a post table keeps -1 and is asked again each time.
    if (m_underlinePosition == -1 || m_underlineThickness == -1) {
        CFontInfo info;
        const int16_t face = m_current;
        if (GetFontInfo(face, &info) != 0)
            return m_lastError;
    }
    const ScalerFontState& g = *m_out.fontState;
    const LONG em = std::max<LONG>(g.unitsPerEm, 1);
    // Scales font units to whole pixels, rounding to nearest. With 2048 units and 32 pixels per
    // em, 150 units give 153600 in 16.16, about 2.34, and so 2 pixels.
    auto pixels = [&](int16_t units) { return LONG((int64_t(units) * g.pixelsPerEm / em + 0x8000) >> 16); };
    request->m_underlinePosition = pixels(m_underlinePosition);
    request->m_underlineThickness = pixels(m_underlineThickness);
    return 0;
}

// Translates a code for fonts that have just a Macintosh map: 0x2022 stands at index 37 and
// becomes 165. Control codes and characters outside the set become 1, while codes from 0xFFE0 pass
// unchanged.
WORD CTrueTypeEngine::MacintoshCode(WORD code)
{
    if (code < 32)
        return 1;
    if (code < 128 || code >= 0xFFE0)
        return code;
    for (int i = 0; i < 128; ++i)
        if (kMacRoman[i] == code)
            return WORD(128 + i);
    return 1;
}

// Brings one glyph into the scaler, from a character code or from the sink's outline. With gridFit
// it is fitted and its bitmap sized, ready for ContourScan, and the preparation is recorded for
// StillPrepared; without it, a character gets its advance instead.
ERRORCODE CTrueTypeEngine::PrepareGlyph(GlyphRequest* request, WORD code, COutlineSink* sink, BOOL gridFit)
{
    m_prepared.valid = false;
    if (const ERRORCODE error = SendTransformation(*request))
        return error;
    int16_t status = 0;
    if (sink) {
        ScalerOutlineIn& o = m_in.param.outline;
        o = ScalerOutlineIn();
        o.x = sink->m_x, o.y = sink->m_y, o.onCurve = sink->m_onCurve;
        o.startPoints = sink->m_starts, o.endPoints = sink->m_ends;
        o.contourCount = sink->m_count;
        o.warped = sink->m_warped;
        std::copy(sink->m_warpValues, sink->m_warpValues + 7, o.warpValues);
        status = m_library.NewOutline(&m_in, &m_out);
    } else {
        const WORD asked = m_platform == 1 ? MacintoshCode(code) : code;
        m_in.param.glyph.code = asked;
        status = m_library.NewGlyph(&m_in, &m_out);
        // Glyph 0 means the font lacks the character. Fonts other than symbol ones then try a
        // substitute face, -3 for codes from 0xF000 and -2 for the rest. The caller's request
        // keeps its own face, so the next request selects that one again.
        if (status == 0 && m_out.glyphIndex == 0 && !(m_platform == 3 && m_encoding == 0)) {
            GlyphRequest fallback = *request;
            fallback.m_face = code >= 0xF000 ? -3 : -2;
            if (ERRORCODE error = SendTransformation(fallback))
                return Fail(error == -9 ? -20 : error);
            // The code is translated afresh because selecting the substitute may have changed the
            // character map in use.
            m_in.param.glyph.code = m_platform == 1 ? MacintoshCode(code) : code;
            status = m_library.NewGlyph(&m_in, &m_out);
            if (status == 0 && m_out.glyphIndex == 0) {
                DebugTrace("Unavailable character %x\r\n", code);
                return Fail(-17);
            }
        } else if (status == 0 && m_out.glyphIndex == 0) {
            DebugTrace("Unavailable character %x\r\n", code);
            return Fail(-17);
        }
        // The advance is asked for only where it is answered: fitting loads the glyph again,
        // and a rendering reads no glyph metrics.
        if (status == 0 && !gridFit)
            status = m_library.GetAdvanceWidth(&m_in, &m_out);
        if (status == 0 && gridFit) {
            m_in.param.gridFit.unused = 0;
            m_in.param.gridFit.trace = 0;
            status = m_library.ContourGridFit(&m_in, &m_out);
        }
    }
    if (status == 0 && (gridFit || sink))
        status = m_library.FindBitmapSize(&m_in, &m_out);
    if (status == 0 && gridFit) {
        m_prepared.valid = true;
        m_prepared.request = *request;
        m_prepared.code = code;
        m_prepared.sink = sink;
        if (sink) {
            // The sink's address alone doesn't identify an outline, since the same sink can be
            // filled again; the contour count and the x array are compared too.
            m_prepared.contours = sink->m_count;
            m_prepared.x = sink->m_x;
        }
    }
    return Fail(CScalerLibrary::ErrorOf(status));
}

// Tells whether the scaler still holds this very glyph. The fields compared are those
// SendTransformation sends plus the face; a new input field has to be added to both. Results such
// as the advance are left out, as they are written back into the request.
bool CTrueTypeEngine::StillPrepared(const GlyphRequest& r, WORD code, const COutlineSink* sink) const
{
    const Prepared& p = m_prepared;
    const GlyphRequest& q = p.request;
    return p.valid && p.code == code && p.sink == sink &&
           (!sink || (p.contours == sink->m_count && p.x == sink->m_x)) && q.m_face == r.m_face &&
           q.m_fillKind == r.m_fillKind && q.m_outlineKind == r.m_outlineKind &&
           q.m_outlineRelative == r.m_outlineRelative && q.m_outlineWidth == r.m_outlineWidth &&
           q.m_outlineStyle == r.m_outlineStyle && q.m_shadowKind == r.m_shadowKind &&
           q.m_shadowRelative == r.m_shadowRelative && q.m_shadowX == r.m_shadowX && q.m_shadowY == r.m_shadowY &&
           q.m_shadowStyle == r.m_shadowStyle && q.m_size == r.m_size && q.m_widthRatio == r.m_widthRatio &&
           q.m_rotation == r.m_rotation && q.m_xDpi == r.m_xDpi && q.m_yDpi == r.m_yDpi;
}

// Turns the glyph box from y up to y down. The upper edge lies one past the top row, hence the 1:
// edges -3 and 12 become rows -11 to 3, which are 15 rows in both.
void CTrueTypeEngine::CopyGlyphMetrics(GlyphRequest* request) const
{
    const ScalerFontState& f = *m_out.fontState;
    request->m_glyphBox[0] = f.glyphBox[0];
    request->m_glyphBox[1] = 1 - f.glyphBox[3];
    request->m_glyphBox[2] = f.glyphBox[2];
    request->m_glyphBox[3] = -f.glyphBox[1];
    request->m_advance = f.glyphAdvance;
}

ERRORCODE CTrueTypeEngine::GetAdvanceWidth(WORD code, GlyphRequest* request)
{
    if (const ERRORCODE error = PrepareGlyph(request, code, nullptr, FALSE))
        return error;
    CopyGlyphMetrics(request);
    return 0;
}

// Prepares without fitting so that the advance is asked for, then fits the outline itself. This
// leaves no recorded preparation, so RenderGlyph prepares again. The sink refers to the scaler's
// arrays and has to be used before the next glyph.
ERRORCODE CTrueTypeEngine::GetGlyphOutline(WORD code, GlyphRequest* request, COutlineSink* sink)
{
    if (const ERRORCODE error = PrepareGlyph(request, code, nullptr, FALSE))
        return error;
    m_in.param.gridFit.unused = 0;
    m_in.param.gridFit.trace = 0;
    if (const int16_t status = m_library.ContourGridFit(&m_in, &m_out))
        return Fail(CScalerLibrary::ErrorOf(status));
    CopyGlyphMetrics(request);
    sink->Refer(m_out);
    return 0;
}

// Draws a glyph in bands, steered by m_state: 0 sizes it, 1 sizes and draws, 2 draws the next
// band, 3 is finished. It returns 2 while work remains, 1 at the end and a negative error
// otherwise. State 2 doesn't check the preparation, so no other glyph may come between; state 1
// does.
int CTrueTypeEngine::RenderGlyph(GlyphRenderState* s)
{
    if (s->m_state == 0 || s->m_state == 1) {
        // Going on with the glyph just sized needs no new preparation: the scaler still holds it.
        const bool prepared = s->m_state == 1 && StillPrepared(*s->m_request, s->m_code, s->m_sink);
        if (!prepared)
            if (const ERRORCODE error = PrepareGlyph(s->m_request, s->m_code, s->m_sink, TRUE))
                return error;
        // The bounds exclude their upper and right edges. Left 0, bottom -3, right 10 and top 12
        // become columns 0 to 9 and rows -11 to 3.
        const int16_t* b = m_out.bounds;
        const int16_t top = int16_t(1 - b[3]);
        s->m_bounds[0] = b[0];
        s->m_bounds[1] = top;
        s->m_bounds[2] = int16_t(b[2] - 1);
        s->m_bounds[3] = int16_t(-b[1]);
        s->m_rowBytes = m_out.rowBytes;
        if (s->m_state == 0) {
            s->m_state = 2;
            s->m_firstRow = top;
            return 2;
        }
        // -32768 asks for the top row; a start above the glyph is moved down to it.
        if (s->m_firstRow == -32768 || s->m_firstRow < top)
            s->m_firstRow = top;
        s->m_state = 2;
    }
    if (s->m_state != 2)
        return 1;
    // A glyph without pixels, such as a space, is finished here and needs no buffer.
    if (s->m_bounds[3] < s->m_bounds[1] || s->m_rowBytes == 0) {
        s->m_state = 3;
        return 1;
    }
    // Without a row count the band takes as many whole rows as the buffer holds. With 100 bytes
    // and 8 per row that is 12: rows -11 to 0 first, then 1 to 3 for a glyph ending at row 3.
    int last = s->m_rows > 0 ? s->m_firstRow + s->m_rows - 1 : s->m_firstRow + s->m_bufferSize / s->m_rowBytes - 1;
    last = std::min<int>(last, s->m_bounds[3]);
    const int rows = last - s->m_firstRow + 1;
    // Catches a start below the glyph, a missing buffer and one too small for the band, before the
    // scaler writes into it.
    if (rows <= 0 || DWORD(rows) * s->m_rowBytes > s->m_bufferSize || !s->m_buffer)
        return Fail(-16);
    // Back to y up with an exclusive top: rows -11 to 0 give the clips 0 and 12.
    m_in.param.scan.bottomClip = -last;
    m_in.param.scan.topClip = 1 - s->m_firstRow;
    m_in.param.scan.effect = s->m_effect;
    m_in.param.scan.bandBuffer = s->m_buffer;
    if (const int16_t status = m_library.ContourScan(&m_in, &m_out, rows))
        return Fail(CScalerLibrary::ErrorOf(status));
    s->m_bandFirst = s->m_firstRow;
    s->m_bandLast = int16_t(last);
    s->m_bandBytes = DWORD(rows) * s->m_rowBytes;
    s->m_state = last >= s->m_bounds[3] ? 3 : 2;
    // Moves the start past this band, so the caller can call again with the same state record.
    s->m_firstRow = int16_t(last + 1);
    return s->m_state == 3 ? 1 : 2;
}

// Tests whether a file can be used as a font by opening it and reading its facts. This borrows the
// engine's stream, so the current font is dropped and the next request has to select it again.
ERRORCODE CTrueTypeEngine::CheckFontFile(const char* path)
{
    m_lastError = 0;
    FlushFontData();
    if (!m_initialized)
        return Fail(-12);
    m_stream->Reset();
    if (!path || m_stream->SetName(path) != 0)
        return Fail(-2);
    m_stream->SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    if (m_stream->Open() != 0)
        return Fail(-2);
    m_streamOpen = TRUE;
    CFontInfo info;
    ERRORCODE error = OpenSfnt();
    if (error == 0)
        error = ReadFacts(&info);
    FlushFontData();
    return Fail(error);
}

// As a side effect the face asked about becomes the current one.
ERRORCODE CTrueTypeEngine::GetFontInfo(int16_t face, CFontInfo* info)
{
    if (const ERRORCODE error = SelectFont(face))
        return error;
    return ReadFacts(info);
}

// Reads measurements from the tables of the font now open. The head and hhea tables are required;
// OS/2, post and name may be absent, but one that is present and unreadable fails with -3.
ERRORCODE CTrueTypeEngine::ReadFacts(CFontInfo* info)
{
    const ScalerFontState& f = *m_out.fontState;
    // Tables shorter than the bytes asked (a post table of version 3 has 32) read what they
    // hold; the rest reads as 0.
    auto readTable = [&](int number, BYTE* out, DWORD size) {
        std::memset(out, 0, size);
        const DWORD length = std::min<DWORD>(size, f.table[number].length);
        return ReadFontData(f.table[number].offset, out, length) == 0;
    };
    BYTE head[54], hhea[36];
    if (f.table[kScalerTableHead].offset == 0 || f.table[kScalerTableHhea].offset == 0 ||
        !readTable(kScalerTableHead, head, sizeof head) || !readTable(kScalerTableHhea, hhea, sizeof hhea))
        return Fail(-3);
    *info = CFontInfo();
    // The offsets follow the TrueType tables: units per em and smallest readable size in head,
    // ascender and descender in hhea.
    info->m_unitsPerEm = Big16(head + 18);
    info->m_smallestSize = Big16(head + 46);
    info->m_ascender = Big16(hhea + 4);
    info->m_descender = Big16(hhea + 6);
    info->m_textFont = 1;
    if (f.table[kScalerTableOs2].offset != 0) {
        BYTE os2[78];
        if (!readTable(kScalerTableOs2, os2, sizeof os2))
            return Fail(-3);
        info->m_firstChar = Big16(os2 + 64);
        // Symbol fonts place their characters from 0xF000 up. The cast is needed because 0xF020,
        // for example, was read as -4064. Without an OS/2 table the font counts as a text font.
        info->m_textFont = WORD(info->m_firstChar) < 0xF000 ? 1 : 0;
    }
    if (f.table[kScalerTablePost].offset != 0) {
        BYTE post[36];
        if (!readTable(kScalerTablePost, post, sizeof post))
            return Fail(-3);
        // Kept in the engine as well, in font units, for SetTransformation to scale.
        m_underlinePosition = info->m_underlinePosition = Big16(post + 8);
        m_underlineThickness = info->m_underlineThickness = Big16(post + 10);
    }
    if (f.table[kScalerTableName].offset != 0) {
        const DWORD length = std::min<DWORD>(f.table[kScalerTableName].length, 0xFFFF);
        std::vector<BYTE> names;
        try {
            names.resize(length);
        } catch (const std::bad_alloc&) {
            return Fail(-24);
        }
        if (ReadFontData(f.table[kScalerTableName].offset, names.data(), length) != 0)
            return Fail(-3);
    }
    return 0;
}

// Creates the single engine; a second call returns 0 and leaves the first in place. The library
// must load before the scaler can start. If either step fails, the unfinished engine is destroyed
// and the global pointer stays null.
int CreateTrueTypeEngine(FontSourceCallback source, const char* programDirectory)
{
    if (g_trueTypeEngine)
        return 0;
    auto engine = std::make_unique<CTrueTypeEngine>(source);
    if (!engine->Library().Load(programDirectory) || engine->Initialize() != 0)
        return 0;
    g_trueTypeEngine = engine.release();
    return 1;
}

// Resetting the pointer allows a new engine to be created afterwards; without an engine this does
// nothing.
void DestroyTrueTypeEngine()
{
    delete g_trueTypeEngine;
    g_trueTypeEngine = nullptr;
}
