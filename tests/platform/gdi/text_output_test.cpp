// Text drawn into memory contexts, checked by its pixels.
#include <algorithm>

#include "tests/platform/gdi/text_test_support.h"
#include "tests/support/test_directory.h"

// Draws and measures text in memory contexts and checks the results mostly by relations: extents
// against metrics and character widths, ink boxes against extents, and two canvases against each
// other where two ways of drawing must match. TextCanvas selects the fonts and finds the ink.
// Settings such as spacing, alignment and colours last from call to call, so steps that need the
// defaults reset them or use a fresh canvas. One test also writes sample lines as a PNG and checks
// its signature.
TEST(TextMeasure, ExtentsGrowWithLengthAndMetricsRepeat)
{
    TextCanvas canvas(10, 10);
    canvas.UseFont("Arial", -16);
    SIZE a = ExtentOf(canvas.dc(), "Hello");
    SIZE b = ExtentOf(canvas.dc(), "Hello, world");
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(b.cx, a.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_EQ(ExtentOf(canvas.dc(), "").cx, 0);
    EXPECT_EQ(LOWORD(GetTextExtent(canvas.dc(), "Hello", 5)), a.cx);
    EXPECT_EQ(HIWORD(GetTextExtent(canvas.dc(), "Hello", 5)), a.cy);

    TEXTMETRIC first, second;
    ASSERT_TRUE(GetTextMetrics(canvas.dc(), &first));
    EXPECT_EQ(a.cy, first.tmHeight);
    canvas.UseFont("Arial", -16);  // another font object, same request
    ASSERT_TRUE(GetTextMetrics(canvas.dc(), &second));
    // Comparing the bytes covers every metric at once, so two fonts asked for alike must agree in
    // all of them.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(ExtentOf(canvas.dc(), "Hello").cx, a.cx);
    EXPECT_EQ(first.tmHeight, first.tmAscent + first.tmDescent);

    // Character widths add up to the extent.
    int widths[5];
    // The range is inclusive: 'H' to 'L' fills five widths, the first of them for 'H'.
    ASSERT_TRUE(GetCharWidth(canvas.dc(), 'H', 'L', widths));
    int h, e, l, o;
    GetCharWidth(canvas.dc(), 'H', 'H', &h);
    GetCharWidth(canvas.dc(), 'e', 'e', &e);
    GetCharWidth(canvas.dc(), 'l', 'l', &l);
    GetCharWidth(canvas.dc(), 'o', 'o', &o);
    EXPECT_EQ(widths[0], h);
    EXPECT_EQ(h + e + 2 * l + o, a.cx);

    // Character extra spacing is added after every character.
    SetTextCharacterExtra(canvas.dc(), 3);
    // Five characters at 3 units each give 15; the last one counts too.
    EXPECT_EQ(ExtentOf(canvas.dc(), "Hello").cx, a.cx + 15);
    // The call returns the former setting. A negative extra closes the characters up, here by 5
    // units in all.
    EXPECT_EQ(SetTextCharacterExtra(canvas.dc(), -1), 3);
    EXPECT_EQ(ExtentOf(canvas.dc(), "Hello").cx, a.cx - 5);
    SetTextCharacterExtra(canvas.dc(), 0);

    // Justification spreads the extra over the spaces: 7 over 2 gives 4 and 3.
    SIZE words = ExtentOf(canvas.dc(), "a b c");
    SetTextJustification(canvas.dc(), 7, 2);
    // The total is what is checked here: both spaces together take up the 7.
    EXPECT_EQ(ExtentOf(canvas.dc(), "a b c").cx, words.cx + 7);
    SetTextJustification(canvas.dc(), 0, 0);
    EXPECT_EQ(ExtentOf(canvas.dc(), "a b c").cx, words.cx);
}

// Measures the same text with one device pixel a unit and then with two. The results are compared
// with a tolerance, since widths in whole pixels do not scale exactly.
TEST(TextMeasure, ExtentsAreInLogicalUnits)
{
    TextCanvas canvas(10, 10);
    canvas.UseFont("Arial", -16);
    SIZE plain = ExtentOf(canvas.dc(), "Scaled text");
    // Two device pixels a logical unit: the font is realised twice as big,
    // and its extent in logical units stays about the same.
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetWindowExt(canvas.dc(), 1, 1);
    SetViewportExt(canvas.dc(), 2, 2);
    SIZE scaled = ExtentOf(canvas.dc(), "Scaled text");
    EXPECT_NEAR(scaled.cx, plain.cx, plain.cx / 10 + 1);
    EXPECT_NEAR(scaled.cy, plain.cy, 1);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc(), &tm);
    EXPECT_NEAR(tm.tmHeight, plain.cy, 1);
}

// Sets the ink against the box that the extent spans from the reference point, in both directions:
// the ink may not leave the box, yet it must fill most of it.
TEST(TextOutput, InkStaysInsideTheExtentBox)
{
    TextCanvas canvas(200, 50);
    canvas.UseFont("Arial", -20);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    const char* text = "Quick jumping fox";
    ASSERT_TRUE(TextOut(canvas.dc(), 10, 12, text, static_cast<int>(std::strlen(text))));
    SIZE size = ExtentOf(canvas.dc(), text);
    RECT ink = canvas.InkBox();
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    // The box the extent gives at the reference point holds all the ink.
    EXPECT_TRUE(Inside(ink, RECT{10, 12, 10 + size.cx + 1, 12 + size.cy}))
        << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom;
    // And the ink fills most of it: the text is really there, not a dot.
    EXPECT_GT(ink.right - ink.left, size.cx * 8 / 10);
    EXPECT_GT(ink.bottom - ink.top, size.cy / 2);
    // Monochrome glyphs: only the text colour and the background appear.
    int black = canvas.CountColor(RGB(0, 0, 0));
    int white = canvas.CountColor(RGB(255, 255, 255));
    // The two counts add up to the whole bitmap only if no third colour, such as a blended edge,
    // is present.
    EXPECT_EQ(black + white, canvas.width() * canvas.height());
    EXPECT_GT(black, 50);
}

TEST(TextOutput, OpaqueBackgroundAndOpaqueRectangle)
{
    TextCanvas canvas(160, 40);
    canvas.UseFont("Arial", -16);
    HDC dc = canvas.dc();
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkColor(dc, RGB(255, 255, 0));
    SetBkMode(dc, OPAQUE);
    TextOut(dc, 5, 5, "Opaque", 6);
    SIZE size = ExtentOf(dc, "Opaque");
    // The whole character cell is painted: background or text colour.
    for (int y = 5; y < 5 + size.cy; ++y)
        for (int x = 5; x < 5 + size.cx; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            ASSERT_TRUE(c == RGB(255, 255, 0) || c == RGB(0, 0, 255)) << x << "," << y;
        }
    // The pixels just left and right of the cell stay white, so the cell's right edge is
    // exclusive.
    EXPECT_EQ(GetPixel(dc, 4, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 5 + size.cx, 5), RGB(255, 255, 255));

    // ETO_OPAQUE paints the rectangle even in transparent mode and with no text.
    canvas.Clear();
    SetBkMode(dc, TRANSPARENT);
    RECT r{20, 10, 60, 30};
    // There is no text at all, so any yellow comes from the rectangle.
    ASSERT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    // Columns 20 to 59 and rows 10 to 29 make 800 pixels; right and bottom are exclusive.
    EXPECT_EQ(canvas.CountColor(RGB(255, 255, 0)), 40 * 20);
    EXPECT_EQ(GetPixel(dc, 20, 10), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dc, 60, 10), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 59, 30), RGB(255, 255, 255));
}

TEST(TextOutput, ClippedHalvesJoinWithoutASeam)
{
    TextCanvas whole(160, 40), halves(160, 40);
    for (TextCanvas* c : {&whole, &halves}) {
        c->UseFont("Times New Roman", -22);
        SetBkMode(c->dc(), TRANSPARENT);
    }
    const char* text = "Seamless";
    ExtTextOut(whole.dc(), 4, 4, 0, nullptr, text, 8, nullptr);
    // The halves meet at 53, exclusive for the left one and inclusive for the right one, so each
    // column is drawn by exactly one of them.
    RECT left{0, 0, 53, 40}, right{53, 0, 160, 40};
    ExtTextOut(halves.dc(), 4, 4, ETO_CLIPPED, &left, text, 8, nullptr);
    RECT leftInk = halves.InkBox();
    // Checked before the second half is drawn, because its ink would hide an overrun of the first.
    EXPECT_LE(leftInk.right, 53);
    ExtTextOut(halves.dc(), 4, 4, ETO_CLIPPED, &right, text, 8, nullptr);
    EXPECT_EQ(whole.Pixels(), halves.Pixels());
}

// Gives ExtTextOut its own advances in place of the font's. The same letter three times leaves the
// same ink columns in each cell, so the first inked column must recur 40 and 80 further on.
TEST(TextOutput, GivenWidthsPlaceEachCharacter)
{
    TextCanvas canvas(200, 40);
    canvas.UseFont("Courier New", -16);
    SetBkMode(canvas.dc(), TRANSPARENT);
    const int widths[] = {40, 40, 40};
    ExtTextOut(canvas.dc(), 0, 0, 0, nullptr, "III", 3, widths);
    // Each 'I' is drawn in its own 40-unit cell.
    std::vector<int> columns;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            if (canvas.Ink(x, y)) {
                // One inked pixel settles the column. The break keeps the list rising and free of
                // duplicates, so front and back are its limits.
                columns.push_back(x);
                break;
            }
    ASSERT_FALSE(columns.empty());
    int first = columns.front();
    EXPECT_TRUE(std::find(columns.begin(), columns.end(), first + 40) != columns.end());
    EXPECT_TRUE(std::find(columns.begin(), columns.end(), first + 80) != columns.end());
    EXPECT_LT(columns.back(), 120);
}

// Draws the same text at (100, 40) under each alignment and lets the case's own check judge the
// ink. 'H' and 'I' have no descenders, so the lowest ink row marks the baseline: with a descent of
// 4, TA_BOTTOM puts ink.bottom at 36.
TEST(TextAlign, ReferencePointFollowsTheAlignment)
{
    struct Case {
        UINT align;
        // Where the ink must lie relative to the reference point (100, 40).
        bool (*check)(const RECT& ink, const SIZE& size, const TEXTMETRIC& tm);
    } cases[] = {
        {TA_LEFT | TA_TOP, [](const RECT& ink, const SIZE&,
                              const TEXTMETRIC&) { return ink.left >= 100 && ink.left <= 102 && ink.top >= 40; }},
        {TA_RIGHT | TA_TOP,
         [](const RECT& ink, const SIZE&, const TEXTMETRIC&) { return ink.right <= 100 && ink.right >= 97; }},
        {TA_CENTER | TA_TOP, [](const RECT& ink, const SIZE&,
                                const TEXTMETRIC&) { return std::abs((ink.left + ink.right) / 2 - 100) <= 2; }},
        // 'H' stands on the baseline: its lowest row is the one above y.
        {TA_LEFT | TA_BASELINE, [](const RECT& ink, const SIZE&, const TEXTMETRIC&) { return ink.bottom == 40; }},
        {TA_LEFT | TA_BOTTOM,
         [](const RECT& ink, const SIZE&, const TEXTMETRIC& tm) { return ink.bottom == 40 - tm.tmDescent; }},
        {TA_LEFT | TA_TOP,
         [](const RECT& ink, const SIZE&, const TEXTMETRIC& tm) { return ink.bottom == 40 + tm.tmAscent; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        // A fresh canvas for each case keeps the ink of the one before out of the ink box.
        TextCanvas canvas(200, 80);
        canvas.UseFont("Arial", -20);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextAlign(canvas.dc(), c.align);
        TextOut(canvas.dc(), 100, 40, "HIH", 3);
        TEXTMETRIC tm;
        GetTextMetrics(canvas.dc(), &tm);
        RECT ink = canvas.InkBox();
        ASSERT_LT(ink.left, ink.right);
        EXPECT_TRUE(c.check(ink, ExtentOf(canvas.dc(), "HIH"), tm))
            << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom;
    }
}

// Draws the text in two calls that continue from the current position and again in a single call,
// then compares the bitmaps.
TEST(TextAlign, UpdateCurrentPositionContinuesTheLine)
{
    TextCanvas together(200, 40), apart(200, 40);
    together.UseFont("Arial", -16);
    apart.UseFont("Arial", -16);
    // From here on TextOut starts at the current position, ignores the (0, 0) it is given and
    // moves the position on by the extent.
    SetTextAlign(together.dc(), TA_UPDATECP);
    MoveTo(together.dc(), 10, 5);
    TextOut(together.dc(), 0, 0, "Left", 4);
    TextOut(together.dc(), 0, 0, "Right", 5);
    POINT cp;
    GetCurrentPositionEx(together.dc(), &cp);
    EXPECT_EQ(cp.x, 10 + ExtentOf(together.dc(), "LeftRight").cx);
    EXPECT_EQ(cp.y, 5);
    TextOut(apart.dc(), 10, 5, "LeftRight", 9);
    EXPECT_EQ(together.Pixels(), apart.Pixels());
}

// Goes through three font styles on one canvas, clearing it and choosing a new font each time. tm
// keeps the metrics of the first font, whose face and height the strike-out font shares.
TEST(TextFonts, UnderlineStrikeOutAndRotation)
{
    TextCanvas canvas(200, 200);
    canvas.UseFont("Arial", -20, FW_NORMAL, true);
    SetBkMode(canvas.dc(), TRANSPARENT);
    TextOut(canvas.dc(), 10, 10, "a b", 3);
    SIZE size = ExtentOf(canvas.dc(), "a b");
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc(), &tm);
    EXPECT_EQ(tm.tmUnderlined, 1);
    // Below the baseline, a full row of ink runs under the space too.
    bool fullRow = false;
    for (int y = 10 + tm.tmAscent; y < 10 + tm.tmHeight && !fullRow; ++y) {
        // The space between the letters has no ink of its own, so a row filled from end to end has
        // to be the underline.
        bool all = true;
        for (int x = 10; x < 10 + size.cx; ++x)
            all = all && canvas.Ink(x, y);
        fullRow = all;
    }
    EXPECT_TRUE(fullRow);

    canvas.Clear();
    canvas.UseFont("Arial", -20, FW_NORMAL, false, true);
    TextOut(canvas.dc(), 10, 10, "   ", 3);  // spaces only: the stroke is all there is
    RECT ink = canvas.InkBox();
    ASSERT_LT(ink.left, ink.right);
    // The stroke lies between the top of the cell and the baseline.
    EXPECT_GT(ink.top, 10);
    EXPECT_LT(ink.bottom, 10 + tm.tmAscent);
    EXPECT_EQ(ink.right - ink.left, ExtentOf(canvas.dc(), "   ").cx);

    // Escapement 900: the text runs upwards from the reference point.
    canvas.Clear();
    // Escapement counts tenths of a degree, counterclockwise, so 900 is a quarter turn.
    canvas.UseFont("Arial", -20, FW_NORMAL, false, false, 900);
    SetTextAlign(canvas.dc(), TA_LEFT | TA_BASELINE);
    TextOut(canvas.dc(), 100, 180, "Vertical", 8);
    ink = canvas.InkBox();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
    // One pixel of slack is allowed past the reference point, at the bottom and on the right.
    EXPECT_LE(ink.bottom, 181);
    EXPECT_LE(ink.right, 101);
}

TEST(TextFonts, StockFontsAreThereAndSystemFontIsTheDefault)
{
    TextCanvas canvas(10, 10);
    TEXTMETRIC tm;
    // No font has been chosen yet, so these are the metrics of the context's default.
    ASSERT_TRUE(GetTextMetrics(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    char face[LF_FACESIZE];
    EXPECT_GT(GetTextFace(canvas.dc(), sizeof face, face), 0);
    EXPECT_STREQ(face, "System");
    for (int stock :
         {SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT, OEM_FIXED_FONT, SYSTEM_FIXED_FONT, DEVICE_DEFAULT_FONT}) {
        SCOPED_TRACE(stock);
        HGDIOBJ font = GetStockObject(stock);
        ASSERT_TRUE(font);
        LOGFONT lf;
        EXPECT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
        SelectObject(canvas.dc(), font);
        ASSERT_TRUE(GetTextMetrics(canvas.dc(), &tm));
        EXPECT_GT(tm.tmHeight, 8);
        // Deleting may report success for a stock object, but the font must still answer GetObject
        // afterwards. The second call runs only if the first returned nonzero.
        EXPECT_FALSE(DeleteObject(font) && GetObject(font, sizeof lf, &lf) == 0) << "stock fonts stay";
    }
    SelectObject(canvas.dc(), GetStockObject(ANSI_FIXED_FONT));
    // Narrow and wide letters measure alike here because the font has a fixed pitch.
    EXPECT_EQ(ExtentOf(canvas.dc(), "iii").cx, ExtentOf(canvas.dc(), "WWW").cx);
}

TEST(TextPicture, SampleTextIsWrittenAsPng)
{
    TextCanvas canvas(360, 200);
    HDC dc = canvas.dc();
    SetBkMode(dc, TRANSPARENT);
    struct Line {
        const char* face;
        int height;
        int weight;
        const char* text;
    } lines[] = {
        {"Arial", -16, FW_NORMAL, "Arial: The quick brown fox \x80 \xE9\xE8\xFC"},
        {"Arial", -16, FW_BOLD, "Arial bold: jumps over 0123456789"},
        {"Times New Roman", -18, FW_NORMAL, "Times New Roman: \x93quoted\x94 text"},
        {"Courier New", -14, FW_NORMAL, "Courier New: fixed pitch"},
        {"MS Sans Serif", -11, FW_NORMAL, "MS Sans Serif 8 pt: dialog text"},
    };
    int y = 4;
    for (const Line& line : lines) {
        canvas.UseFont(line.face, line.height, line.weight);
        TextOut(dc, 6, y, line.text, static_cast<int>(std::strlen(line.text)));
        // Each line moves down by the height of its own font plus a gap of 2.
        y += ExtentOf(dc, "X").cy + 2;
    }
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TextOut(dc, 6, y, "System font", 11);
    y += 20;
    canvas.UseFont("Arial", -14);
    RECT box{6, y, 200, y + 40};
    SetTextColor(dc, RGB(0, 0, 160));
    DrawText(dc, "&File menu, wrapped into a narrow box by words", -1, &box, DT_WORDBREAK);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    SetTextColor(dc, RGB(160, 0, 0));
    TextOut(dc, 220, y, "opaque", 6);

    CTestDirectory pictures{"orv-text"};
    std::string path = pictures.Picture("text_sample.png");
    ASSERT_TRUE(WriteBitmapPng(dc, path.c_str()));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
    std::fclose(f);
    // The letters PNG follow one byte that is not a letter at the start of the signature.
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');
}

TEST(TextFonts, VerticalTextCellLiesRightOfAndAboveTheReferencePoint)
{
    // Escapement 900 with TA_LEFT | TA_TOP: the cell's top edge lies along
    // x = reference x and the text runs up from the reference point, so a
    // caller centres it at (m, p) by drawing at (m - cy/2, p + cx/2).
    TextCanvas canvas(120, 200);
    canvas.UseFont("Arial", -16, FW_NORMAL, false, false, 900);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SIZE size = ExtentOf(canvas.dc(), "Ruler 12");
    EXPECT_GT(size.cx, size.cy);  // extents stay along the text
    // Turned a quarter, the cell is cy wide and cx high. With cx = 60 and cy = 18 the text starts
    // at (51, 130) and covers x from 51 to 69 and y from 70 to 130, centred on (60, 100).
    TextOut(canvas.dc(), 60 - size.cy / 2, 100 + size.cx / 2, "Ruler 12", 8);
    RECT ink = canvas.InkBox();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GE(ink.left, 60 - size.cy / 2);
    EXPECT_LE(ink.right, 60 - size.cy / 2 + size.cy);
    EXPECT_LE(ink.bottom, 100 + size.cx / 2 + 1);
    EXPECT_GE(ink.top, 100 - size.cx / 2 - 1);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 100, 3);
}

TEST(TextOutput, MonochromeContextsTakeTextInBlack)
{
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP mono = CreateBitmap(64, 24, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    // The bitmap was created without bits, so its content is undefined until it is painted white.
    PatBlt(dc, 0, 0, 64, 24, WHITENESS);
    HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 2, 2, "Mask", 4);
    int black = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255));
            black += c == RGB(0, 0, 0);
        }
    EXPECT_GT(black, 30);
    // Bitmap and font leave the context before they are deleted, since GDI objects should not be
    // deleted while selected.
    SelectObject(dc, old);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteObject(mono);
    DeleteDC(dc);
}
