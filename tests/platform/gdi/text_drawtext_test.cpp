// DrawText: wrapping, measuring as it draws, alignment in the rectangle,
// mnemonics and tabs.
#include "tests/platform/gdi/text_test_support.h"

namespace {

// Rows that hold ink, as [first, last) runs: one run a text line.
std::vector<std::pair<int, int>> InkLines(const TextCanvas& canvas)
{
    std::vector<std::pair<int, int>> lines;
    bool in = false;
    for (int y = 0; y < canvas.height(); ++y) {
        bool any = false;
        for (int x = 0; x < canvas.width() && !any; ++x)
            any = canvas.Ink(x, y);
        // Ink after a blank row opens a run and the inked rows that follow stretch it, so two text
        // lines with no blank row between them would count as one.
        if (any && !in)
            lines.push_back({y, y + 1});
        if (any)
            lines.back().second = y + 1;
        in = any;
    }
    return lines;
}

}  // namespace

// Measures first, then draws with the same width. Both passes must return the same height, and the
// ink must fit the measured rectangle.
TEST(DrawText, WordBreakWrapsAtTheRectangleWidthAndCalcRectMeasuresTheSame)
{
    TextCanvas canvas(300, 200);
    canvas.UseFont("Arial", -16);
    HDC dc = canvas.dc();
    SetBkMode(dc, TRANSPARENT);
    const char* text = "one two three four five six seven";
    int lineHeight = ExtentOf(dc, "X").cy;
    // Room for "one two three" but not for "one two three four".
    int width = ExtentOf(dc, "one two three").cx + 2;
    // Guards the premise: if the fourth word fitted as well, the lines expected below would be
    // wrong.
    ASSERT_LT(width, ExtentOf(dc, "one two three four").cx);

    // The bottom starts level with the top, because DT_CALCRECT sets it from the text.
    RECT calc{10, 10, 10 + width, 10};
    int height = DrawText(dc, text, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 3 * lineHeight);  // "one two three" / "four five six" / "seven"
    EXPECT_EQ(calc.bottom, 10 + height);
    EXPECT_LE(calc.right - calc.left, width);
    // The right edge is pulled in to the widest line.
    EXPECT_EQ(calc.right - calc.left, std::max(ExtentOf(dc, "one two three").cx, ExtentOf(dc, "four five six").cx));
    EXPECT_EQ(canvas.InkBox().right, 0) << "DT_CALCRECT draws nothing";

    RECT draw{10, 10, 10 + width, 190};
    EXPECT_EQ(DrawText(dc, text, -1, &draw, DT_WORDBREAK), height);
    RECT ink = canvas.InkBox();
    EXPECT_TRUE(Inside(ink, calc)) << ink.right << " " << ink.bottom;
    EXPECT_EQ(InkLines(canvas).size(), 3u);

    // A word longer than the width stays whole on its own line.
    RECT narrow{0, 0, 5, 0};
    // Two lines, and the right edge grows from 5 to the width of the long word.
    EXPECT_EQ(DrawText(dc, "Unbreakable word", -1, &narrow, DT_WORDBREAK | DT_CALCRECT), 2 * lineHeight);
    EXPECT_EQ(narrow.right, ExtentOf(dc, "Unbreakable").cx);
}

TEST(DrawText, LineBreaksAndSingleLine)
{
    TextCanvas canvas(200, 100);
    canvas.UseFont("Arial", -14);
    HDC dc = canvas.dc();
    int lineHeight = ExtentOf(dc, "X").cy;
    RECT r{0, 0, 200, 0};
    // A carriage return with its line feed is one break, just like a line feed alone, so three
    // lines come out.
    EXPECT_EQ(DrawText(dc, "first\r\nsecond\nthird", -1, &r, DT_CALCRECT), 3 * lineHeight);
    EXPECT_EQ(r.right, ExtentOf(dc, "second").cx);
    r = RECT{0, 0, 200, 0};
    // DT_SINGLELINE takes away the effect of the break, so the height is that of one line.
    EXPECT_EQ(DrawText(dc, "first\r\nsecond", -1, &r, DT_CALCRECT | DT_SINGLELINE), lineHeight);
    // The count limits the text.
    r = RECT{0, 0, 200, 0};
    DrawText(dc, "first\nsecond", 5, &r, DT_CALCRECT);
    EXPECT_EQ(r.bottom, lineHeight);
    EXPECT_EQ(r.right, ExtentOf(dc, "first").cx);
}

TEST(DrawText, AlignmentInsideTheRectangle)
{
    struct Case {
        UINT format;
        // -2 stands for right alignment; any other value is the left edge the ink should start
        // near.
        int expectLeft;  // -1: centred
        bool vcentre;
    } cases[] = {
        {DT_LEFT | DT_SINGLELINE, 20, false},
        {DT_RIGHT | DT_SINGLELINE, -2, false},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TextCanvas canvas(220, 100);
        canvas.UseFont("Arial", -16);
        HDC dc = canvas.dc();
        SetBkMode(dc, TRANSPARENT);
        RECT box{20, 10, 200, 90};
        DrawText(dc, "Middle", -1, &box, c.format);
        SIZE size = ExtentOf(dc, "Middle");
        RECT ink = canvas.InkBox();
        ASSERT_LT(ink.left, ink.right);
        EXPECT_TRUE(Inside(ink, box));
        if (c.expectLeft == -1)
            EXPECT_NEAR((ink.left + ink.right) / 2, (box.left + box.right) / 2, 2);
        else if (c.expectLeft == -2)
            EXPECT_NEAR(ink.right, box.right, 2);
        else
            EXPECT_NEAR(ink.left, c.expectLeft, 2);
        if (c.vcentre) {
            // The cell is centred, not the ink: a cell 18 high in this box of 80 starts at 10 + 31
            // = 41. The ink has to lie within that cell.
            int cellTop = box.top + (box.bottom - box.top - size.cy) / 2;
            EXPECT_GE(ink.top, cellTop);
            EXPECT_LE(ink.bottom, cellTop + size.cy);
        } else {
            // Without DT_VCENTER the ink must begin within the first cell below the top.
            EXPECT_LT(ink.top, box.top + size.cy);
        }
    }
}

// Draws the marked and the plain text on two canvases with the same font and rectangle. Whatever
// differs should be the underline, so each differing pixel is tested for its place.
TEST(DrawText, MnemonicUnderlinesTheMarkedCharacter)
{
    TextCanvas marked(120, 40), plain(120, 40);
    for (TextCanvas* c : {&marked, &plain}) {
        c->UseFont("Arial", -16);
        SetBkMode(c->dc(), TRANSPARENT);
    }
    RECT r{10, 5, 110, 35};
    DrawText(marked.dc(), "Fi&le", -1, &r, DT_LEFT);
    DrawText(plain.dc(), "File", -1, &r, DT_LEFT);
    // The same letters, plus an underline under the 'l' only.
    int before = ExtentOf(plain.dc(), "Fi").cx;
    int letter = ExtentOf(plain.dc(), "l").cx;
    TEXTMETRIC tm;
    GetTextMetrics(plain.dc(), &tm);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (marked.Ink(x, y) != plain.Ink(x, y)) {
                ++differing;
                // The marked text may add ink but not lose or move it.
                EXPECT_TRUE(marked.Ink(x, y));
                EXPECT_GE(x, 10 + before);
                EXPECT_LT(x, 10 + before + letter);
                EXPECT_GE(y, 5 + tm.tmAscent);  // below the baseline
            }
    // With no differing pixel the loop above would pass without testing anything.
    EXPECT_GT(differing, 0);

    // "&&" is one ampersand; DT_NOPREFIX shows every ampersand.
    RECT a{0, 0, 200, 0}, b{0, 0, 200, 0}, c{0, 0, 200, 0};
    DrawText(plain.dc(), "Save && Quit", -1, &a, DT_CALCRECT);
    DrawText(plain.dc(), "Save & Quit", -1, &b, DT_CALCRECT | DT_NOPREFIX);
    DrawText(plain.dc(), "&Save", -1, &c, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(c.right, ExtentOf(plain.dc(), "&Save").cx);
}

TEST(DrawText, TabsExpandToEightAverageCharacters)
{
    TextCanvas canvas(300, 40);
    canvas.UseFont("Courier New", -13);
    HDC dc = canvas.dc();
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT r{0, 0, 300, 0};
    DrawText(dc, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS);
    // The 'a' ends before the first stop, so 'b' starts at eight average widths.
    EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + ExtentOf(dc, "b").cx);
    r = RECT{0, 0, 300, 0};
    // With DT_TABSTOP, bits 8 to 15 of the format carry the tab width, here 4 characters.
    DrawText(dc, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
    EXPECT_EQ(r.right, 4 * tm.tmAveCharWidth + ExtentOf(dc, "b").cx);
    // TabbedTextOut with one stop: every that many units.
    int stop = 50;
    DWORD extent = GetTabbedTextExtent(dc, "x\ty\tz", 5, 1, &stop);
    // The tab after 'x' goes to the stop at 50 and the one after 'y' to 100, where 'z' begins.
    EXPECT_EQ(LOWORD(extent), 100 + ExtentOf(dc, "z").cx);
    EXPECT_EQ(HIWORD(extent), tm.tmHeight);
}
