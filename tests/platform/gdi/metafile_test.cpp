// Metafiles: recording, playing, enumerating, the bits as blocks, files with
// the placeable header, and damaged bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/memory.h"
#include "tests/platform/gdi/text_test_support.h"
#include "tests/support/test_directory.h"

namespace {

// These tests draw into metafiles, take the recorded bytes apart, play them back and compare the
// result with the same calls made straight onto a canvas. The two scene functions accept either
// kind of context, so one set of calls serves both sides of a comparison. Recorded handles become
// byte vectors, which the tests read with their own small walker instead of the library's, or
// damage and load again. Enumeration callbacks get their state through the LPARAM argument. Where
// a recording cannot produce the wanted records, a builder assembles them word by word.
constexpr int kWidth = 200, kHeight = 230;

// One drawing with pens, brushes, shapes, text and a bitmap, made on any context.
void Scene(HDC dc)
{
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 160, 0));
    HFONT font = CreateFont(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    // The 1 after the weight asks for italic. A negative height sets the character height, without
    // the internal leading.
    HFONT small = CreateFont(-12, 0, 0, 0, FW_NORMAL, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Times New Roman");

    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, 10, 10, 90, 60);
    Ellipse(dc, 100, 10, 180, 70);
    SelectObject(dc, hatch);
    // In opaque mode, the default of a new context, this colour fills the gaps between the hatch
    // lines and between the dots of the pen, so the picture also depends on this record.
    SetBkColor(dc, RGB(255, 255, 200));
    POINT triangle[3] = {{20, 80}, {80, 130}, {10, 130}};
    Polygon(dc, triangle, 3);
    SelectObject(dc, dotted);
    MoveTo(dc, 100, 80);
    LineTo(dc, 180, 130);
    POINT zigzag[4] = {{100, 130}, {120, 90}, {140, 130}, {160, 90}};
    Polyline(dc, zigzag, 4);
    SelectObject(dc, pen);
    // The box has its centre at (155, 170). The first radial point lies to its right and the
    // second above it, and the arc runs counterclockwise, so the slice is the upper right quarter.
    Pie(dc, 120, 140, 190, 200, 190, 170, 155, 140);
    // Without a brush the rounded rectangle is an outline only, and whatever lies under it stays
    // visible.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, 5, 135, 60, 170, 12, 12);

    SelectObject(dc, font);
    SetTextColor(dc, RGB(80, 0, 120));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 10, 175, "Metafile", 8);
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    SelectObject(dc, small);
    // With the alignment set above, (100, 222) is the middle of the baseline, not the top left
    // corner. The alignment is put back right after, because the later text calls count on top
    // left.
    ExtTextOut(dc, 100, 222, 0, nullptr, "centred italic", 14, nullptr);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, OPAQUE);
    RECT clip{70, 140, 115, 160};
    // The text starts at x 66 but the rectangle at 70, so the clip has to cut away the first four
    // columns.
    ExtTextOut(dc, 66, 142, ETO_OPAQUE | ETO_CLIPPED, &clip, "clipped", 7, nullptr);
    RECT box{10, 195, 80, 230};
    // A length of -1 means the string ends at its zero byte, and the ampersand underlines the w
    // instead of being drawn.
    DrawText(dc, "two &words", -1, &box, DT_WORDBREAK | DT_CENTER);

    SetPixel(dc, 195, 5, RGB(255, 0, 255));
    PatBlt(dc, 150, 75, 30, 10, DSTINVERT);

    // A small bitmap copied in.
    HDC mem = CreateCompatibleDC(HDC());
    // A bitmap created without bits has undefined contents, so the two fills below must set every
    // pixel before it is copied: white first, then a black 4 by 4 square in the middle.
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, nullptr);
    HGDIOBJ oldBits = SelectObject(mem, bits);
    PatBlt(mem, 0, 0, 8, 8, WHITENESS);
    PatBlt(mem, 2, 2, 4, 4, BLACKNESS);
    // A monochrome source takes the text colour for its 0 bits and the background colour for its 1
    // bits. Black and white keep the square as it was drawn; the colours set earlier would tint
    // it.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, 185, 210, 8, 8, mem, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(mem, oldBits);
    DeleteObject(bits);
    DeleteDC(mem);

    // Pen, brush and font must leave the context before the loop below deletes them. On a metafile
    // context these selections and deletions happen while recording is still open, so they become
    // part of the recording.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    for (HGDIOBJ obj : {HGDIOBJ(pen), HGDIOBJ(dotted), HGDIOBJ(brush), HGDIOBJ(hatch), HGDIOBJ(font), HGDIOBJ(small)})
        DeleteObject(obj);
}

// Patterns, regions, clipping, saved states, palettes and DIBs.
void SecondScene(HDC dc)
{
    // Each WORD is one row, and its low byte, the first in memory, holds the eight pixels. 0xAA is
    // 10101010 and 0x55 is 01010101, so neighbouring rows are shifted by one pixel.
    const WORD checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH pattern = CreatePatternBrush(mono);
    // The brush holds its own copy of the pattern, so the bitmap can go at once.
    DeleteObject(mono);
    // An 8x8 4-bit DIB: a red and blue stripe pattern.
    std::vector<uint32_t> dibStorage(10 + 16 + 8);
    // The storage is counted in 32-bit words, which also aligns the header: 10 for the 40 header
    // bytes, 16 for the colour table, 8 for the pixel rows, 136 bytes in all. Pixels therefore
    // start at byte 40 + 64 = 104.
    auto* dib = reinterpret_cast<BYTE*>(dibStorage.data());
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = 8;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 4;
    std::memcpy(dib, &h, 40);
    const BYTE colors[16] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue (blue, green, red order)
    std::memcpy(dib + 40, colors, sizeof colors);
    // Eight 4-bit pixels make a 4-byte row, the high half of a byte being the left pixel. 0x01
    // gives red, blue and 0x10 gives blue, red. The positive height stores rows from the bottom
    // up, so rows 0 to 3 are the lower half.
    for (int row = 0; row < 8; ++row)
        for (int b = 0; b < 4; ++b)
            dib[40 + 64 + row * 4 + b] = row < 4 ? 0x01 : 0x10;
    HBRUSH dibBrush = CreateDIBPatternBrushPt(dib, DIB_RGB_COLORS);

    // The monochrome pattern brush has no colours of its own: its 0 bits are drawn in this text
    // colour and its 1 bits in the background colour of the context.
    SetTextColor(dc, RGB(0, 100, 0));
    SetBkColor(dc, RGB(230, 230, 255));
    HGDIOBJ oldBrush = SelectObject(dc, pattern);
    // The null pen leaves only the brush to draw, so the shapes show nothing but the patterns.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 5, 5, 60, 50);
    SelectObject(dc, dibBrush);
    Ellipse(dc, 65, 5, 130, 50);

    HRGN rgn = CreateEllipticRgn(10, 60, 70, 110);
    HRGN box = CreateRectRgn(40, 70, 120, 120);
    // XOR keeps what lies in exactly one of the two regions, so the overlap of ellipse and box
    // becomes a hole. The destination may be one of the sources.
    CombineRgn(rgn, rgn, box, RGN_XOR);
    HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
    FillRgn(dc, rgn, red);
    FrameRgn(dc, box, HBRUSH(GetStockObject(BLACK_BRUSH)), 2, 1);
    // The whole box is inverted, the frame just drawn and the part filled red included, so the
    // outcome depends on the order of these three calls.
    InvertRgn(dc, box);

    SaveDC(dc);
    IntersectClipRect(dc, 10, 125, 60, 150);
    SelectObject(dc, red);
    PatBlt(dc, 0, 120, 100, 40, PATCOPY);
    // The restore undoes both the clip and the selection of the red brush. The grey block drawn
    // next starts at x 70, outside the clip's right edge of 60, so it appears only if the clip is
    // really gone.
    RestoreDC(dc, -1);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, 70, 125, 30, 10, PATCOPY);

    // A DIB stretched to twice its size.
    BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(dib);
    StretchDIBits(dc, 120, 120, 16, 16, 0, 0, 8, 8, dib + 40 + 64, info, DIB_RGB_COLORS, SRCCOPY);
    // A band of it: scan lines 2 to 5 counted from the bottom, the buffer holding only them.
    SetDIBitsToDevice(dc, 150, 120, 8, 4, 0, 2, 2, 4, dib + 40 + 64 + 2 * 4, info, DIB_RGB_COLORS);

    std::vector<uint32_t> palStorage(2 + 4);
    // Version and count share one 32-bit word and the four entries take one each, so the six words
    // hold the structure with one to spare.
    auto* lp = reinterpret_cast<LOGPALETTE*>(palStorage.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    PALETTEENTRY* entries = lp->palPalEntry;
    for (int i = 0; i < 4; ++i)
        entries[i] = PALETTEENTRY{static_cast<BYTE>(60 * i), 0, static_cast<BYTE>(200 - 40 * i), 0};
    HPALETTE pal = CreatePalette(lp);
    HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    // The brush names a palette entry, not a colour. Entry 2 is red 60 * 2 = 120, green 0, blue
    // 200 - 80 = 120, and it is looked up in the palette selected when the brush is used, so the
    // fill must come before the old palette returns.
    HBRUSH indexed = CreateSolidBrush(PALETTEINDEX(2));
    SelectObject(dc, indexed);
    PatBlt(dc, 140, 60, 40, 40, PATCOPY);
    SelectPalette(dc, oldPal, FALSE);

    // The indexed brush is still selected here, and has to be replaced before it can be deleted
    // below.
    SelectObject(dc, oldBrush);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (HGDIOBJ obj : {HGDIOBJ(pattern), HGDIOBJ(dibBrush), HGDIOBJ(rgn), HGDIOBJ(box), HGDIOBJ(red), HGDIOBJ(pal),
                        HGDIOBJ(indexed)})
        DeleteObject(obj);
}

// A null file name makes a metafile in memory. The caller owns the returned handle and has to
// delete it or hand it on.
HMETAFILE RecordScene()
{
    HDC dc = CreateMetaFile(nullptr);
    EXPECT_TRUE(dc);
    Scene(dc);
    return CloseMetaFile(dc);
}

// Asks twice: the first call, without a buffer, answers the size, and the second fills a vector of
// exactly that many bytes. The metafile keeps its handle and its bits.
std::vector<BYTE> BitsOf(HMETAFILE mf)
{
    std::vector<BYTE> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<DWORD>(bytes.size()), bytes.data());
    return bytes;
}

// Puts the value together byte by byte, low byte first, so the offset need not be aligned: 0x34,
// 0x12 gives 0x1234. The caller must make sure that both bytes exist.
WORD Le16(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
DWORD Le32(const std::vector<BYTE>& b, size_t at) { return Le16(b, at) | (static_cast<DWORD>(Le16(b, at + 2)) << 16); }
// Writes the low byte first, the reverse of Le32, over four bytes that must already be there.
void Put32(std::vector<BYTE>& b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Records as (offset, function), end record included, walked independently.
std::vector<std::pair<size_t, WORD>> Records(const std::vector<BYTE>& bytes)
{
    std::vector<std::pair<size_t, WORD>> out;
    // The header is 9 words, so records start at byte 18. Each begins with a 32-bit size in words,
    // counting itself, followed by a 16-bit function, which is why at least 6 bytes must be left
    // to read one.
    size_t at = 18;
    while (at + 6 <= bytes.size()) {
        DWORD words = Le32(bytes, at);
        // The record is stored before the checks that end the walk, which puts the end record,
        // function 0, in the list. A size below 3 words cannot cover the record's own head, so the
        // walk stops there too and cannot circle on a zero size.
        out.push_back({at, Le16(bytes, at + 4)});
        if (Le16(bytes, at + 4) == 0 || words < 3)
            break;
        // Sizes are in words and offsets in bytes: a pen record of 8 words at 18 is followed by
        // the next record at 34.
        at += words * 2;
    }
    return out;
}

// Offset of the first record with this function, or 0.
size_t Find(const std::vector<BYTE>& bytes, WORD function)
{
    for (auto [at, fn] : Records(bytes))
        if (fn == function)
            return at;
    // Zero can stand for not found because the header occupies the first 18 bytes, so no record
    // starts there.
    return 0;
}

// State of one enumeration, handed to PlayEach as its LPARAM; it has to outlive the EnumMetaFile
// call. With the default stopAt of -1 the count never matches, and a record that fails to play is
// passed over unless stopOnFailure is set.
struct EnumLog {
    std::vector<WORD> functions;
    int stopAt = -1;
    bool play = true;
    bool stopOnFailure = false;
};

// Logs the function before playing, so the record at which it stops is in the log as well: stopAt
// 3 leaves three entries. The answer 0 ends the enumeration and 1 goes on. With play off nothing
// is drawn.
int PlayEach(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data)
{
    auto* log = reinterpret_cast<EnumLog*>(data);
    log->functions.push_back(record->rdFunction);
    if (log->play && !PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects)) && log->stopOnFailure)
        return 0;
    return static_cast<int>(log->functions.size()) == log->stopAt ? 0 : 1;
}

}  // namespace

TEST(MetafilePlayback, PlayedDrawingMatchesTheDirectOnePixelForPixel)
{
    TextCanvas direct(kWidth, kHeight), played(kWidth, kHeight);
    Scene(direct.dc());
    HMETAFILE mf = RecordScene();
    ASSERT_TRUE(mf);
    ASSERT_TRUE(PlayMetaFile(played.dc(), mf));
    EXPECT_EQ(direct.Pixels(), played.Pixels());
    // Playing left no objects behind and put the context's own back.
    TEXTMETRIC tm;
    GetTextMetrics(played.dc(), &tm);
    EXPECT_EQ(tm.tmHeight, 16);  // the system font again
    EXPECT_TRUE(DeleteMetaFile(mf));
    // The first deletion ended the handle's life, so a second one, and playing it, must be turned
    // down.
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_FALSE(PlayMetaFile(played.dc(), mf));

    CTestDirectory pictures{"orv-metafile"};
    WriteBitmapPng(played.dc(), pictures.Picture("metafile_played.png").c_str());
}

TEST(MetafilePlayback, PlayingLeavesNoObjectsBehind)
{
    HMETAFILE mf = RecordScene();
    TextCanvas canvas(kWidth, kHeight);
    // Counted after the recording and the canvas exist, so a difference can only come from the
    // playback itself.
    size_t before = gdi::ObjectTable::Instance().LiveCount();
    ASSERT_TRUE(PlayMetaFile(canvas.dc(), mf));
    EXPECT_EQ(gdi::ObjectTable::Instance().LiveCount(), before);
    DeleteMetaFile(mf);
}

TEST(MetafilePlayback, EnumerationVisitsEveryRecordAndPlayingEachGivesThePicture)
{
    HMETAFILE mf = RecordScene();
    std::vector<BYTE> bytes = BitsOf(mf);
    std::vector<WORD> expected;
    // The callback does not get the end record, so it is left out of the expected list.
    for (auto [at, fn] : Records(bytes))
        if (fn != 0)
            expected.push_back(fn);
    // Guards the comparison below: if the walk had found next to nothing, equal lists would prove
    // little.
    ASSERT_GT(expected.size(), 30u);

    TextCanvas whole(kWidth, kHeight), recordByRecord(kWidth, kHeight);
    PlayMetaFile(whole.dc(), mf);
    EnumLog log;
    EXPECT_TRUE(EnumMetaFile(recordByRecord.dc(), mf, PlayEach, reinterpret_cast<LPARAM>(&log)));
    EXPECT_EQ(log.functions, expected);
    EXPECT_EQ(whole.Pixels(), recordByRecord.Pixels());

    // A callback answering 0 stops the enumeration.
    EnumLog stop;
    stop.stopAt = 3;
    // The log is the only thing of interest here, so the canvas is left alone.
    stop.play = false;
    EXPECT_FALSE(EnumMetaFile(recordByRecord.dc(), mf, PlayEach, reinterpret_cast<LPARAM>(&stop)));
    EXPECT_EQ(stop.functions.size(), 3u);
    DeleteMetaFile(mf);
}

TEST(MetafileRecording, RecordsKeepTheStoredLayout)
{
    HDC dc = CreateMetaFile(nullptr);
    SetWindowOrg(dc, 0, 0);
    SetWindowExt(dc, 300, 200);
    SetBkColor(dc, RGB(1, 2, 3));
    SetTextColor(dc, RGB(4, 5, 6));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(7, 8, 9));
    HBRUSH brush = CreateSolidBrush(RGB(10, 11, 12));
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    Rectangle(dc, 1, 2, 3, 4);
    SelectObject(dc, pen);  // again: no second creation record
    // Closed before the pen and brush are deleted, so no deletion records get into the recording.
    HMETAFILE mf = CloseMetaFile(dc);
    DeleteObject(pen);
    DeleteObject(brush);
    ASSERT_TRUE(mf);
    std::vector<BYTE> b = BitsOf(mf);

    // Header: memory metafile, 9 words, version 0x300, size in words, two objects.
    EXPECT_EQ(Le16(b, 0), 1);
    EXPECT_EQ(Le16(b, 2), 9);
    EXPECT_EQ(Le16(b, 4), 0x0300);
    // The size field counts words and includes the header. The largest record, checked further
    // down, is in words too, but covers a single record with its own head.
    EXPECT_EQ(Le32(b, 6) * 2, b.size());
    EXPECT_EQ(Le16(b, 10), 2);
    DWORD largest = 0;
    for (auto [at, fn] : Records(b))
        largest = std::max(largest, Le32(b, at));
    EXPECT_EQ(Le32(b, 12), largest);
    // Ends with the end record.
    std::vector<BYTE> end(b.end() - 6, b.end());
    EXPECT_EQ(end, (std::vector<BYTE>{3, 0, 0, 0, 0, 0}));

    size_t ext = Find(b, META_SETWINDOWEXT);
    ASSERT_NE(ext, 0u);
    EXPECT_EQ(Le32(b, ext), 5u);
    // Parameters are stored in the reverse of the call's order and begin at byte 6, after the size
    // and the function.
    EXPECT_EQ(Le16(b, ext + 6), 200);  // y first
    EXPECT_EQ(Le16(b, ext + 8), 300);
    size_t bk = Find(b, META_SETBKCOLOR);
    ASSERT_NE(bk, 0u);
    EXPECT_EQ(Le32(b, bk), 5u);  // 10 bytes
    EXPECT_EQ(Le32(b, bk + 6), RGB(1, 2, 3));
    EXPECT_EQ(Le32(b, Find(b, META_SETTEXTCOLOR) + 6), RGB(4, 5, 6));
    size_t penAt = Find(b, META_CREATEPENINDIRECT);
    ASSERT_NE(penAt, 0u);
    // Three words of head, one of style, two for the width as a point whose y goes unused, and two
    // of colour make 8. The colour therefore sits at byte 12.
    EXPECT_EQ(Le32(b, penAt), 8u);  // 16 bytes
    EXPECT_EQ(Le16(b, penAt + 6), PS_SOLID);
    EXPECT_EQ(Le16(b, penAt + 8), 2);
    EXPECT_EQ(Le32(b, penAt + 12), RGB(7, 8, 9));
    size_t brushAt = Find(b, META_CREATEBRUSHINDIRECT);
    ASSERT_NE(brushAt, 0u);
    // Head 3, style 1, colour 2 and hatch 1 make 7 words. With no second width word the colour
    // comes earlier than in a pen record, at byte 8.
    EXPECT_EQ(Le32(b, brushAt), 7u);  // 14 bytes
    EXPECT_EQ(Le32(b, brushAt + 8), RGB(10, 11, 12));
    size_t rect = Find(b, META_RECTANGLE);
    ASSERT_NE(rect, 0u);
    EXPECT_EQ(Le16(b, rect + 6), 4);  // bottom, right, top, left
    EXPECT_EQ(Le16(b, rect + 12), 1);
    int selects = 0, creates = 0;
    // Each comparison adds 0 or 1. Pen, brush and pen again are three selections, but the pen's
    // second one must reuse the slot it already has.
    for (auto [at, fn] : Records(b)) {
        selects += fn == META_SELECTOBJECT;
        creates += fn == META_CREATEPENINDIRECT;
    }
    EXPECT_EQ(selects, 3);
    EXPECT_EQ(creates, 1);
    DeleteMetaFile(mf);
}

TEST(MetafileRecording, TextRecordsCarryStringAndWidths)
{
    HDC dc = CreateMetaFile(nullptr);
    TextOut(dc, 7, 9, "abc", 3);
    const int widths[] = {5, 6, 7};
    RECT r{1, 2, 3, 4};
    ExtTextOut(dc, 11, 13, ETO_CLIPPED, &r, "xy", 2, widths);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<BYTE> b = BitsOf(mf);
    size_t t = Find(b, META_TEXTOUT);
    ASSERT_NE(t, 0u);
    // The text record holds the length, the characters, then the position. Three characters are
    // padded to a whole word, so y is at 8 + 4 = 12 and not at 11.
    EXPECT_EQ(Le16(b, t + 6), 3);
    EXPECT_EQ(std::string(b.begin() + t + 8, b.begin() + t + 11), "abc");
    EXPECT_EQ(Le16(b, t + 12), 9);  // y, then x
    EXPECT_EQ(Le16(b, t + 14), 7);
    size_t e = Find(b, META_EXTTEXTOUT);
    ASSERT_NE(e, 0u);
    // Here the position comes first: y, x, length and options in bytes 6 to 13, the rectangle's
    // four words in 14 to 21, the string at 22 and the widths at 24.
    EXPECT_EQ(Le16(b, e + 6), 13);
    EXPECT_EQ(Le16(b, e + 8), 11);
    EXPECT_EQ(Le16(b, e + 10), 2);
    EXPECT_EQ(Le16(b, e + 12), ETO_CLIPPED);
    EXPECT_EQ(Le16(b, e + 14), 1);  // rectangle
    EXPECT_EQ(std::string(b.begin() + e + 22, b.begin() + e + 24), "xy");
    EXPECT_EQ(Le16(b, e + 24), 5);  // widths
    EXPECT_EQ(Le16(b, e + 26), 6);
    // Head 3, position, length and options 4, rectangle 4, string 1 and widths 2 add up to 14
    // words.
    EXPECT_EQ(Le32(b, e), 14u);
    DeleteMetaFile(mf);
}

TEST(MetafileBits, GlobalBlockRoundTripIsByteForByte)
{
    HMETAFILE mf = RecordScene();
    std::vector<BYTE> original = BitsOf(mf);
    HGLOBAL block = GetMetaFileBits(mf);
    ASSERT_TRUE(block);
    EXPECT_FALSE(DeleteMetaFile(mf)) << "the handle is given up with its bits";
    ASSERT_EQ(GlobalSize(block), original.size());
    auto* p = static_cast<const BYTE*>(GlobalLock(block));
    EXPECT_EQ(std::vector<BYTE>(p, p + original.size()), original);
    GlobalUnlock(block);

    HMETAFILE again = SetMetaFileBits(block);  // the block now belongs to the metafile
    ASSERT_TRUE(again);
    EXPECT_EQ(BitsOf(again), original);
    HMETAFILE copy = CopyMetaFile(again, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(BitsOf(copy), original);
    // Handing the block back and forth again keeps the bytes.
    HGLOBAL second = GetMetaFileBits(again);
    // Fetching the bits gave up the handle held in again, so third is now the only one that owns
    // this block, and again needs no deletion.
    HMETAFILE third = SetMetaFileBits(second);
    EXPECT_EQ(BitsOf(third), original);
    // Counted just before the deletion, with the copy still alive, so the difference of one
    // belongs to third alone.
    size_t blocks = GlobalBlockCount();
    DeleteMetaFile(third);
    EXPECT_EQ(GlobalBlockCount(), blocks - 1) << "deleting the metafile frees its block";
    DeleteMetaFile(copy);
}

TEST(MetafileBits, DamagedBytesAreRefusedOrStopThePlayback)
{
    HMETAFILE mf = RecordScene();
    const std::vector<BYTE> good = BitsOf(mf);
    DeleteMetaFile(mf);
    TextCanvas canvas(kWidth, kHeight);
    size_t liveBefore = gdi::ObjectTable::Instance().LiveCount();

    // Answers -1 if the bytes are not accepted as a metafile, 0 if playback fails on the way and 1
    // if it runs to the end. Every accepted handle is deleted before returning, which the object
    // count at the end of the test relies on.
    auto play = [&](const std::vector<BYTE>& bytes, bool enumerateToo = true) {
        HMETAFILE h = SetMetaFileBitsEx(static_cast<DWORD>(bytes.size()), bytes.data());
        if (!h)
            return -1;
        BOOL played = PlayMetaFile(canvas.dc(), h);
        if (enumerateToo) {
            EnumLog log;
            // Without this the callback would carry on after a failed record, and the enumeration
            // could succeed where PlayMetaFile reports failure.
            log.stopOnFailure = true;
            EXPECT_EQ(EnumMetaFile(canvas.dc(), h, PlayEach, reinterpret_cast<LPARAM>(&log)), played);
        }
        DeleteMetaFile(h);
        return played ? 1 : 0;
    };
    EXPECT_EQ(play(good), 1);

    // Refused outright: not a metafile header, or a size beyond the bytes.
    std::vector<BYTE> b = good;
    b[0] = 7;
    EXPECT_EQ(play(b), -1);
    b = good;
    b[4] = 0x99;
    EXPECT_EQ(play(b), -1);
    b = good;
    Put32(b, 6, static_cast<DWORD>(good.size() / 2 + 1));
    EXPECT_EQ(play(b), -1);
    // Ten bytes cannot hold the 18-byte header.
    EXPECT_EQ(play(std::vector<BYTE>(good.begin(), good.begin() + 10)), -1);

    auto records = Records(good);
    size_t first = records[0].first;
    // A record size past the end, a zero size.
    b = good;
    Put32(b, first, 0x7FFFFFFF);
    EXPECT_EQ(play(b), 0);
    b = good;
    Put32(b, first, 0);
    EXPECT_EQ(play(b), 0);
    // No end record within the size.
    b = good;
    // The end record is 3 words, or 6 bytes. Both the size field and the bytes shrink by it, so
    // they still agree: the bytes are accepted and the fault shows only when playback runs out of
    // records.
    Put32(b, 6, Le32(good, 6) - 3);
    b.resize(b.size() - 6);
    EXPECT_EQ(play(b), 0);
    // A selection of a slot outside the table, and creations beyond the table.
    b = good;
    size_t select = Find(b, META_SELECTOBJECT);
    b[select + 6] = 200;
    EXPECT_EQ(play(b), 0);
    b = good;
    // Bytes 10 and 11 are the header's count of object slots. The scene keeps several objects
    // alive at once, so its second creation finds no room.
    b[10] = 1;
    b[11] = 0;  // one slot only
    EXPECT_EQ(play(b), 0);
    // A record too short for its function.
    b = good;
    size_t pen = Find(b, META_CREATEPENINDIRECT);
    // Turns the pen record into a polygon while its size stays 8 words. The point count replaces
    // the style, and 64 points would need 128 words where only 4 are left.
    b[pen + 4] = static_cast<BYTE>(META_POLYGON);
    b[pen + 5] = static_cast<BYTE>(META_POLYGON >> 8);
    b[pen + 6] = 0x40;  // 64 points in a record of 5 words
    EXPECT_EQ(play(b), 0);

    // Random damage never reads outside the bytes (the sanitizers watch).
    std::mt19937 random(1234);
    // Each round replaces one to eight bytes behind the header with values from a fixed seed, so a
    // failure can be repeated. The result is ignored, since some damage is harmless, and only
    // every fourth round also enumerates.
    for (int round = 0; round < 100; ++round) {
        b = good;
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            b[18 + random() % (b.size() - 18)] = static_cast<BYTE>(random());
        play(b, round % 4 == 0);
    }
    EXPECT_EQ(gdi::ObjectTable::Instance().LiveCount(), liveBefore) << "no objects leak from failed playbacks";
}

TEST(MetafileBits, SingleRecordsAreCheckedToo)
{
    TextCanvas canvas(20, 20);
    // A handle table is just an array of handles, so two zeroed handles serve as an empty table
    // with two slots; the size goes along with each call.
    HGDIOBJ slots[2] = {};
    auto* table = reinterpret_cast<HANDLETABLE*>(slots);
    // A whole creation record by hand: size 8 words, function 0x02FA, style 0, width 1, unused y,
    // then red. It is aligned to 4 because it is read through a METARECORD pointer with a 32-bit
    // size at its front.
    alignas(4) BYTE pen[16] = {8, 0, 0, 0, 0xFA, 0x02, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0};
    ASSERT_TRUE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(pen), 2));
    EXPECT_TRUE(slots[0]);
    ASSERT_TRUE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(pen), 2));
    EXPECT_TRUE(slots[1]);
    EXPECT_FALSE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(pen), 2)) << "table full";
    // A selection, function 0x012D, that names slot 5 of a table with two. The same bytes pass
    // once the index is changed to 1.
    alignas(4) BYTE select[8] = {4, 0, 0, 0, 0x2D, 0x01, 5, 0};
    EXPECT_FALSE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(select), 2));
    select[6] = 1;
    EXPECT_TRUE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(select), 2));
    // A deletion, function 0x01F0, of slot 0. Playing it must also empty the slot, which is why
    // the same record fails the second time.
    alignas(4) BYTE del[8] = {4, 0, 0, 0, 0xF0, 0x01, 0, 0};
    EXPECT_TRUE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(del), 2));
    EXPECT_FALSE(slots[0]);
    EXPECT_FALSE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(del), 2)) << "slot empty";
    // The size claims 2 words, less than the 3 that the size and function fields take up by
    // themselves.
    alignas(4) BYTE shortRecord[6] = {2, 0, 0, 0, 0x13, 0x02};
    EXPECT_FALSE(PlayMetaFileRecord(canvas.dc(), table, reinterpret_cast<METARECORD*>(shortRecord), 2));
    // The pen from slot 1 is still selected in the canvas and must leave it before it can be
    // deleted.
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(slots[1]);
}

TEST(MetafilePlaceable, HeaderRoundTripAndChecksum)
{
    PlaceableHeader h;
    h.left = -5;
    h.top = 0;
    h.right = 100;
    h.bottom = 50;
    h.unitsPerInch = 1440;
    h.checksum = PlaceableChecksum(h);
    // The XOR of the ten words before the checksum.
    WORD expected = 0xCDD7 ^ 0x9AC6 ^ 0 ^ 0xFFFB ^ 0 ^ 100 ^ 50 ^ 1440 ^ 0 ^ 0;
    // The left edge of -5 enters the sum as 0xFFFB. The two key words give 0x5711, and the
    // remaining words bring it to 0xAD1C.
    EXPECT_EQ(h.checksum, expected);
    BYTE bytes[PLACEABLE_HEADER_SIZE];
    WritePlaceableHeader(h, bytes);
    // The key is stored low word first and low byte first: D7 CD C6 9A.
    EXPECT_EQ(bytes[0], 0xD7);
    EXPECT_EQ(bytes[3], 0x9A);
    PlaceableHeader back;
    ASSERT_TRUE(ReadPlaceableHeader(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.left, -5);
    EXPECT_EQ(back.right, 100);
    EXPECT_EQ(back.bottom, 50);
    EXPECT_EQ(back.unitsPerInch, 1440);
    EXPECT_EQ(back.checksum, expected);
    // Ten words and the checksum make 22 bytes, so 21 is one short.
    EXPECT_FALSE(ReadPlaceableHeader(bytes, 21, &back));
    // One changed bit spoils the key and the checksum together, and the header must be refused.
    bytes[0] ^= 1;
    EXPECT_FALSE(ReadPlaceableHeader(bytes, sizeof bytes, &back));
}

TEST(MetafilePlaceable, FilesWithAndWithoutTheHeaderRead)
{
    CTestDirectory dir{"orv-metafile"};
    HMETAFILE mf = RecordScene();
    std::vector<BYTE> bits = BitsOf(mf);

    PlaceableHeader h;
    h.right = kWidth;
    h.bottom = kHeight;
    h.unitsPerInch = 96;
    h.checksum = PlaceableChecksum(h);
    std::vector<BYTE> file(PLACEABLE_HEADER_SIZE);
    WritePlaceableHeader(h, file.data());
    file.insert(file.end(), bits.begin(), bits.end());
    std::string path = dir.File("PICTURE.WMF");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is read below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    HMETAFILE read = GetMetaFile(path.c_str());
    ASSERT_TRUE(read);
    // Reading drops the placeable header: only the metafile behind it comes back.
    EXPECT_EQ(BitsOf(read), bits);

    // A disk metafile written on close, and a copy written to a file.
    std::string recorded = dir.File("RECORDED.WMF");
    HDC dc = CreateMetaFile(recorded.c_str());
    Scene(dc);
    HMETAFILE disk = CloseMetaFile(dc);
    ASSERT_TRUE(disk);
    HMETAFILE fromDisk = GetMetaFile(recorded.c_str());
    ASSERT_TRUE(fromDisk);
    std::vector<BYTE> diskBits = BitsOf(fromDisk);
    // The type word is 2 for a metafile on disk and 1 for one in memory. It is set to 1 after this
    // check, so that all the other bytes can be compared with the memory recording.
    EXPECT_EQ(Le16(diskBits, 0), 2);
    diskBits[0] = 1;
    EXPECT_EQ(diskBits, bits);
    std::string copied = dir.File("COPY.WMF");
    HMETAFILE copy = CopyMetaFile(read, copied.c_str());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(std::filesystem::exists(copied));
    EXPECT_FALSE(GetMetaFile(dir.File("MISSING.WMF").c_str()));
    for (HMETAFILE m : {mf, read, disk, fromDisk, copy})
        DeleteMetaFile(m);
}

TEST(MetafilePlayback, TheCallerSetsTheViewportAndTheMetafileItsWindow)
{
    HDC rec = CreateMetaFile(nullptr);
    SetWindowOrg(rec, 0, 0);
    SetWindowExt(rec, 1000, 1000);
    SelectObject(rec, GetStockObject(BLACK_BRUSH));
    SelectObject(rec, GetStockObject(NULL_PEN));
    Rectangle(rec, 0, 0, 1001, 1001);
    HMETAFILE mf = CloseMetaFile(rec);

    TextCanvas canvas(100, 100);
    // Window and viewport extents only count in a scaling mode such as this one. The recording
    // sets its window but no mode, so the caller has to choose it before playing.
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetViewportOrg(canvas.dc(), 10, 20);
    SetViewportExt(canvas.dc(), 50, 40);
    ASSERT_TRUE(PlayMetaFile(canvas.dc(), mf));
    // Pixels are read through the mapping: back to plain device units.
    SetMapMode(canvas.dc(), MM_TEXT);
    SetViewportOrg(canvas.dc(), 0, 0);
    SetWindowOrg(canvas.dc(), 0, 0);
    RECT ink = canvas.InkBox();
    // The window's origin lands on the viewport's origin, (10, 20). One window unit is 50 / 1000
    // of a pixel across and 40 / 1000 down, so 1001 comes to 10 + 50 and 20 + 40 after rounding.
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 20);
    // (1001, 1001) maps to (60, 60); without a pen the fill stops a pixel short.
    EXPECT_EQ(ink.right, 59);
    EXPECT_EQ(ink.bottom, 59);
    DeleteMetaFile(mf);
}

TEST(MetafilePlayback, PatternsRegionsClipsPalettesAndDibsRoundTrip)
{
    TextCanvas direct(kWidth, kHeight), played(kWidth, kHeight);
    SecondScene(direct.dc());
    HDC rec = CreateMetaFile(nullptr);
    SecondScene(rec);
    HMETAFILE mf = CloseMetaFile(rec);
    ASSERT_TRUE(mf);
    std::vector<BYTE> bits = BitsOf(mf);
    // Equal pixels alone would not show how the scene was stored, so each kind of call must also
    // have left a record of its own type.
    for (WORD fn : {META_DIBCREATEPATTERNBRUSH, META_CREATEREGION, META_FILLREGION, META_FRAMEREGION, META_INVERTREGION,
                    META_SAVEDC, META_INTERSECTCLIPRECT, META_RESTOREDC, META_STRETCHDIB, META_SETDIBTODEV,
                    META_CREATEPALETTE, META_SELECTPALETTE, META_REALIZEPALETTE})
        EXPECT_NE(Find(bits, fn), 0u) << std::hex << fn;
    ASSERT_TRUE(PlayMetaFile(played.dc(), mf));
    EXPECT_EQ(direct.Pixels(), played.Pixels());
    CTestDirectory pictures{"orv-metafile"};
    WriteBitmapPng(played.dc(), pictures.Picture("metafile_played_second.png").c_str());
    DeleteMetaFile(mf);
}

TEST(MetafileRecording, DeletedObjectsGiveTheirSlotsBack)
{
    HDC dc = CreateMetaFile(nullptr);
    for (int i = 0; i < 100; ++i) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(i, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveTo(dc, i, 0);
        LineTo(dc, i, 10);
        // The pen has to leave the context before it is deleted. Its deletion while recording is
        // open writes a record and frees the slot for the next pen.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<BYTE> b = BitsOf(mf);
    // A hundred pens pass through, but no more than two slots may ever be needed, enough for the
    // current pen and the one it replaced.
    EXPECT_LE(Le16(b, 10), 2) << "slots in the header";
    int deletes = 0;
    for (auto [at, fn] : Records(b))
        deletes += fn == META_DELETEOBJECT;
    EXPECT_EQ(deletes, 100);

    TextCanvas played(120, 20);
    ASSERT_TRUE(PlayMetaFile(played.dc(), mf));
    // Line i stands at x = i in red level i, so a pen taken from the wrong slot would show as a
    // wrong colour. Column 100 is just past the last line and stays white.
    EXPECT_EQ(GetPixel(played.dc(), 50, 5), RGB(50, 0, 0));
    EXPECT_EQ(GetPixel(played.dc(), 99, 9), RGB(99, 0, 0));
    EXPECT_EQ(GetPixel(played.dc(), 100, 5), RGB(255, 255, 255));
    DeleteMetaFile(mf);
}

namespace {

// A metafile built record by record: (function, parameter words).
std::vector<BYTE> BuildMetafile(const std::vector<std::pair<WORD, std::vector<WORD>>>& records, WORD objects)
{
    // Room for the 18-byte header, which is written last because it needs the total size and the
    // largest record.
    std::vector<BYTE> out(18);
    DWORD largest = 3;
    auto put16 = [&](WORD v) {
        out.push_back(static_cast<BYTE>(v));
        out.push_back(static_cast<BYTE>(v >> 8));
    };
    auto all = records;
    // The end record is added here, so callers do not list it. It is 3 words long, which is also
    // where the search for the largest starts.
    all.push_back({0, {}});
    for (const auto& [fn, params] : all) {
        DWORD words = static_cast<DWORD>(3 + params.size());
        largest = std::max(largest, words);
        put16(static_cast<WORD>(words));
        put16(static_cast<WORD>(words >> 16));
        put16(fn);
        for (WORD w : params)
            put16(w);
    }
    METAHEADER h;
    h.mtType = 1;
    h.mtHeaderSize = 9;
    h.mtVersion = 0x300;
    h.mtSize = static_cast<DWORD>(out.size() / 2);
    h.mtNoObjects = objects;
    h.mtMaxRecord = largest;
    WriteMetaHeader(h, out.data());
    return out;
}

}  // namespace

TEST(MetafilePlayback, OldCreationRecordsKeepTheSlotsInStepAndDrawTextRecordsDraw)
{
    // If the first record did not use up slot 0, the pen would land there and the selection of
    // slot 1 would miss it. Positions are stored y first, so the line runs from (2, 5) to (40, 5).
    // The last word of the text record packs two characters, the first in the low byte.
    std::vector<BYTE> bytes = BuildMetafile(
        {
            {0x06FE, {8, 8, 1, 1, 0, 0}},                                // an old device bitmap: takes slot 0
            {META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0x00FF, 0x0000}},  // red pen: slot 1
            {META_SELECTOBJECT, {1}},
            {META_MOVETO, {5, 2}},
            {META_LINETO, {5, 40}},
            {0x062F, {DT_LEFT | DT_SINGLELINE, 2, 50, 0, 100, 20, 'H' | ('i' << 8)}},
        },
        2);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<DWORD>(bytes.size()), bytes.data());
    ASSERT_TRUE(mf);
    TextCanvas canvas(120, 30);
    ASSERT_TRUE(PlayMetaFile(canvas.dc(), mf));
    EXPECT_EQ(GetPixel(canvas.dc(), 20, 5), RGB(255, 0, 0));
    RECT ink = canvas.InkBox();
    // The line ends at x 40, so ink reaching 55 can only come from the text, whose rectangle
    // starts at 50.
    EXPECT_GE(ink.right, 55) << "the DrawText record drew";
    DeleteMetaFile(mf);
}

// Old-layout blits and pattern brushes store rows of the length their bitmap description
// says, here padded to 32 bits where the device bitmap pads to 16: the rows are taken at the
// stored length, not at the device bitmap's.
TEST(MetafilePlayback, OldBitmapRecordsReadRowsAtTheirStoredLength)
{
    // An 8 x 2 one-bit bitmap of 4-byte rows: the top row clear, the bottom row set.
    const std::vector<WORD> bitmap{0, 8, 2, 4, 1 | (1 << 8), 0, 0, 0x0000, 0x0000, 0x00FF, 0x0000};
    // The raster code comes low word first, 0x00CC0020 for SRCCOPY, then source y and x, height
    // and width, and destination y and x. Seven words of bitmap description and four of pixels
    // follow. Read as 2-byte rows, the second row would be the first one's zero padding and both
    // rows would look alike.
    std::vector<WORD> blit{0x0020, 0x00CC, 0, 0, 2, 8, 0, 0};
    blit.insert(blit.end(), bitmap.begin(), bitmap.end());
    // This record has separate source and destination sizes, again height before width, and ends
    // with y 0 and x 10, so it draws beside the first blit.
    std::vector<WORD> stretch{0x0020, 0x00CC, 2, 8, 0, 0, 2, 8, 0, 10};
    stretch.insert(stretch.end(), bitmap.begin(), bitmap.end());
    // In a brush record the pixels do not follow the description directly: its 7 words are padded
    // with zeros to 16, and only then come the rows.
    std::vector<WORD> brush(bitmap.begin(), bitmap.begin() + 7);
    brush.resize(16, 0);
    brush.insert(brush.end(), bitmap.begin() + 7, bitmap.end());
    std::vector<BYTE> bytes = BuildMetafile({{META_BITBLT, blit},
                                             {META_STRETCHBLT, stretch},
                                             {META_CREATEPATTERNBRUSH, brush},
                                             {META_SELECTOBJECT, {0}},
                                             {META_PATBLT, {0x0021, 0x00F0, 2, 8, 0, 20}}},
                                            1);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<DWORD>(bytes.size()), bytes.data());
    ASSERT_TRUE(mf);
    TextCanvas canvas(30, 2);
    // Red marks what was not drawn. A column that no record touched would have equal rows and fail
    // the first check below.
    canvas.Clear(RGB(255, 0, 0));
    ASSERT_TRUE(PlayMetaFile(canvas.dc(), mf));
    // One column from each result: the blit at x 0, the stretched blit at 10 and the brush fill at
    // 20.
    for (int x : {3, 13, 23}) {
        EXPECT_NE(GetPixel(canvas.dc(), x, 0), GetPixel(canvas.dc(), x, 1)) << "rows at " << x;
        EXPECT_EQ(GetPixel(canvas.dc(), x, 0), GetPixel(canvas.dc(), 3, 0)) << "top row at " << x;
    }
    DeleteMetaFile(mf);
}

namespace {

// Plays every record, recolouring the colour records on copies as a picture
// that maps its colours does: background and text colour at byte 6, the pen's
// at 12, the brush's at 8.
int Recolour(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data)
{
    const COLORREF to = static_cast<COLORREF>(data);
    // Sixteen bytes hold the largest of the three kinds patched below, the pen record; the others
    // are 10 and 14 bytes long.
    alignas(4) BYTE copy[16];
    const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
    int at = 0, size = 0;
    switch (record->rdFunction) {
    case META_SETBKCOLOR:
    case META_SETTEXTCOLOR:
        at = 6;
        size = 10;
        break;
    case META_CREATEPENINDIRECT:
        at = 12;
        size = 16;
        break;
    case META_CREATEBRUSHINDIRECT:
        at = 8;
        size = 14;
        break;
    default: return PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects)) ? 1 : 0;
    }
    // Only the copy is changed, so the metafile keeps its own colours and could be played
    // unpatched afterwards.
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    for (int i = 0; i < 4; ++i)
        copy[at + i] = static_cast<BYTE>(to >> (8 * i));
    // A failed record answers 0 and stops the enumeration, so a true result from EnumMetaFile
    // means that every record was played.
    return PlayMetaFileRecord(hdc, table, reinterpret_cast<METARECORD*>(copy), static_cast<UINT>(objects)) ? 1 : 0;
}

}  // namespace

TEST(MetafilePlayback, RecordCopiesWithPatchedColoursPlayInPlaceOfTheRecords)
{
    HDC rec = CreateMetaFile(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(rec, brush);
    SelectObject(rec, pen);
    Rectangle(rec, 0, 0, 20, 20);
    SetBkColor(rec, RGB(255, 0, 0));
    RECT r{30, 0, 50, 20};
    // With the opaque option and no text, this call fills the rectangle with the background
    // colour, which makes the patched colour record visible.
    ExtTextOut(rec, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    HMETAFILE mf = CloseMetaFile(rec);
    DeleteObject(brush);
    DeleteObject(pen);

    TextCanvas canvas(60, 20);
    const COLORREF grey = RGB(90, 90, 90);
    ASSERT_TRUE(EnumMetaFile(canvas.dc(), mf, Recolour, static_cast<LPARAM>(grey)));
    EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), grey);    // pen
    EXPECT_EQ(GetPixel(canvas.dc(), 10, 10), grey);  // brush
    EXPECT_EQ(GetPixel(canvas.dc(), 40, 10), grey);  // background
    // The outlined rectangle and the opaque one are each 20 by 20, so 800 pixels must be grey:
    // neither may lose an edge or spill over.
    EXPECT_EQ(canvas.CountColor(grey), 20 * 20 + 20 * 20);
    DeleteMetaFile(mf);
}

// A recorded blit whose source rectangle hangs over the source bitmap's edges keeps the
// pixels over the bitmap in place and records black for the rest.
TEST(MetafileRecording, BlitsFromPastTheSourceEdgesRecordBlackThere)
{
    HDC mem = CreateCompatibleDC(HDC());
    HBITMAP bits = CreateBitmap(4, 3, 1, 24, nullptr);
    HGDIOBJ oldBits = SelectObject(mem, bits);
    // Red tells the columns apart and green the rows, so a shifted copy is noticed. Blue is 200
    // throughout, so no source pixel can be mistaken for the black filling.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(mem, x, y, RGB(40 + 50 * x, 60 * y, 200));
    struct Case {
        int xs, ys;
    };
    // The 8 by 6 blit is larger than the bitmap. The first start hangs over all four edges, the
    // second keeps only three pixels of the bottom row, and the third hangs over left, right and
    // bottom.
    for (Case k : {Case{-2, -1}, Case{1, 2}, Case{-3, 0}}) {
        HDC rec = CreateMetaFile(nullptr);
        BitBlt(rec, 0, 0, 8, 6, mem, k.xs, k.ys, SRCCOPY);
        HMETAFILE mf = CloseMetaFile(rec);
        ASSERT_TRUE(mf);
        TextCanvas played(10, 8);
        ASSERT_TRUE(PlayMetaFile(played.dc(), mf));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The source pixel is the destination pixel plus the start: with (-2, -1), pixel
                // (2, 1) shows source (0, 0), while (1, 1) falls left of the bitmap and must be
                // black.
                int sx = x + k.xs, sy = y + k.ys;
                COLORREF want = sx >= 0 && sy >= 0 && sx < 4 && sy < 3 ? RGB(40 + 50 * sx, 60 * sy, 200) : RGB(0, 0, 0);
                EXPECT_EQ(GetPixel(played.dc(), x, y), want) << "source at " << k.xs << "," << k.ys << " pixel " << x
                                                             << "," << y;
            }
        // The canvas is 10 by 8, two pixels larger each way than the blit, so its last corner must
        // keep the white background.
        EXPECT_EQ(GetPixel(played.dc(), 9, 7), RGB(255, 255, 255)) << "outside the blit";
        DeleteMetaFile(mf);
    }
    SelectObject(mem, oldBits);
    DeleteObject(bits);
    DeleteDC(mem);
}
