// The picture control in a dialog: shapes fitted with their alignment and shadow, metafiles
// of the resource library, bitmaps, colour fields, and texts or metafiles that do not parse.
#include "controls/pictures/wmfcontrol.h"

#include "tests/controls/common/control_dialog.h"
#include "tests/graphics/support/vectorwriters.h"

#include <fstream>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// A 20 x 10 unit metafile: a green left half and a blue right half.
vectortest::Bytes HalvesPicture()
{
    // The bounds and the window extents agree, so drawing units are picture units. Each half has
    // the pen and brush of one colour, so no outline of another colour disturbs the pixels read
    // later.
    return vectortest::PlaceableFile(RECT{0, 0, 20, 10}, 96, [](HDC dc) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, 20, 10, nullptr);
        vectortest::Shape(dc, RGB(0, 160, 0), RGB(0, 160, 0), 1);
        Rectangle(dc, 0, 0, 10, 10);
        vectortest::Shape(dc, RGB(0, 0, 255), RGB(0, 0, 255), 1);
        Rectangle(dc, 10, 0, 20, 10);
    });
}

class WmfControlTest : public ctltest::ControlDialogTest {
protected:
    // Dialog 100 with one picture control (id 200, 60 x 40 pixels at 8, 8) of the text.
    void OpenWith(const std::string& text, bool withPicture = true)
    {
        classes = {{&RegisterWmfControlClass, nullptr}};
        if (withPicture) {
            // The script below names this file by its full path, so it has to be complete before
            // OpenDialog; the temporary stream closes it at the end of the statement.
            const auto bytes = HalvesPicture();
            std::ofstream(TempDir() + "/halves.wmf", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // The text goes between quotes unescaped, so it must not hold a quote itself. Without the
        // picture the script has no HALVES resource at all.
        std::string script = std::string(withPicture ? "HALVES METAFILE \"" + TempDir() + "/halves.wmf\"\n" : "") +
                             "100 DIALOG 0, 0, 100, 60\nSTYLE WS_POPUP | WS_VISIBLE\nBEGIN\n"
                             "    CONTROL \"" + text + "\", 200, \"TrbWmfControl\", WS_CHILD | WS_VISIBLE, 4, 4, 30, 20\n"
                             "END\n";
        ASSERT_TRUE(OpenDialog(script));
        picture = Item(200);
        // A size in pixels; hidden meanwhile, so that nothing of the first size is left
        // (the control paints only its picture, over what lies under it).
        ShowWindow(picture, SW_HIDE);
        driver.RunUntilIdle();
        MoveWindow(picture, 8, 8, 60, 40, TRUE);
        ShowWindow(picture, SW_SHOW);
        driver.RunUntilIdle();
        // Taken after the move, so that tests measuring from the right or bottom edge use the 60 x
        // 40 size and not the one the dialog template gave.
        GetClientRect(picture, &client);
    }
    COLORREF At(int x, int y) { return TestDriver::PixelAt(picture, x, y); }
    // Answers null if no permanent CWnd is attached to the handle. The cast is unchecked and
    // relies on item 200 being of the picture control's class.
    CWmfControl* Control() { return static_cast<CWmfControl*>(CWnd::FromHandlePermanent(picture)); }

    HWND picture;
    RECT client{};
};

}  // namespace

// A field is either $ and hexadecimal digits in either case, or a system colour's name in either
// case. The digits are a COLORREF, with red in the lowest byte: $FF is red and $ff00 is green.
TEST(PictureColorField, TakesHexadecimalCOLORREFsAndSystemNames)
{
    struct Case {
        const char* field;
        BOOL ok;
        COLORREF color;
    } cases[] = {
        {"$FF", TRUE, RGB(255, 0, 0)},   {"$ff00", TRUE, RGB(0, 255, 0)}, {"$12G", FALSE, 0},
        {"$", FALSE, 0},                 {"", FALSE, 0},                  {"btnface", TRUE, GetSysColor(COLOR_BTNFACE)},
        {"BTNHILIGHT", TRUE, GetSysColor(COLOR_BTNHIGHLIGHT)},            {"PINK", FALSE, 0},
    };
    for (const Case& c : cases) {
        COLORREF color = 0;
        EXPECT_EQ(ParsePictureColor(c.field, &color), c.ok) << c.field;
        // The colour is compared only after a successful parse; the zeros in the refused rows are
        // fillers.
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.field;
        }
    }
}

TEST_F(WmfControlTest, AnEmptyTextDrawsABlackSquareCentred)
{
    OpenWith("");
    EXPECT_EQ(client.right, 60);
    EXPECT_EQ(client.bottom, 40);
    EXPECT_EQ(At(30, 20), RGB(0, 0, 0));
    EXPECT_EQ(At(10, 20), RGB(0, 0, 0));   // 40 x 40 from x 10
    // The square covers x 10 to 49: (60 - 40) / 2 = 10 pixels stay free on each side, and x 50 is
    // already outside.
    EXPECT_NE(At(9, 20), RGB(0, 0, 0));
    EXPECT_NE(At(50, 20), RGB(0, 0, 0));
    ExpectLook(picture, "picture_empty_text");
}

TEST_F(WmfControlTest, ARedCircleSitsTopLeftAtTheLargestSizeThatFits)
{
    OpenWith("PLT;SHAPE;CIRCLE;$FF");
    // The circle is 40 pixels across, limited by the height, so its centre is at (20, 20) and x 45
    // lies past its right edge.
    EXPECT_EQ(At(20, 20), kRed);
    EXPECT_NE(At(45, 20), kRed);
    ExpectLook(picture, "picture_circle_top_left");
}

TEST_F(WmfControlTest, StretchFillsTheControlWithATriangleAndItsShadow)
{
    OpenWith("SRB;SHAPE;TRIANGLEUP;BTNFACE;BTNSHADOW");
    // The shadow, a fifth of the size down and right; the face triangle over the rest.
    EXPECT_EQ(At(client.right - 3, client.bottom - 2), GetSysColor(COLOR_BTNSHADOW));
    // With offsets of 60 / 5 = 12 and 40 / 5 = 8 the face triangle spans 48 x 32. This point lies
    // inside both triangles, so it also shows that the face is drawn after the shadow.
    EXPECT_EQ(At(24, 28), GetSysColor(COLOR_BTNFACE));
    ExpectLook(picture, "picture_stretched_triangle_shadow");
}

TEST_F(WmfControlTest, ABadColourFallsBackToBlackAndABadShadowToNone)
{
    OpenWith("SLT;SHAPE;SQUARE;$12G;$12G");
    EXPECT_EQ(At(2, 2), RGB(0, 0, 0));
    // A shadow would have shrunk the square to 48 x 32; black in the last corner shows that it
    // kept the whole control.
    EXPECT_EQ(At(client.right - 1, client.bottom - 1), RGB(0, 0, 0));
    // The pixels alone could not tell a missing shadow from a black one, hence the look at the
    // flag.
    EXPECT_FALSE(Control()->m_bShadow);
}

TEST_F(WmfControlTest, AMetafileIsFittedAndPlayed)
{
    OpenWith("PCM;WMF;HALVES");
    // 20 x 10 into 60 x 40: 60 x 30, 5 pixels down.
    EXPECT_EQ(At(15, 20), RGB(0, 160, 0));
    // At three times its size the picture changes colour at x 30. Row 2 in the next check is above
    // its top edge, at 5.
    EXPECT_EQ(At(45, 20), RGB(0, 0, 255));
    EXPECT_NE(At(45, 2), RGB(0, 0, 255));
    ExpectLook(picture, "picture_metafile");
}

TEST_F(WmfControlTest, AMissingOrDamagedMetafileDrawsNothingAndIsAskedForAgain)
{
    OpenWith("PCM;WMF;NOSUCH", false);
    // The flag stays false after a failed load, and so a later paint tries again; the forced
    // repaint below must leave both the flag and the ground as they were.
    EXPECT_FALSE(Control()->m_bParsed);
    const COLORREF ground = At(30, 20);
    InvalidateRect(picture, nullptr, TRUE);
    driver.RunUntilIdle();
    EXPECT_FALSE(Control()->m_bParsed);
    EXPECT_EQ(At(30, 20), ground);

    // Parsing needs no window. A bitmap's text is accepted with its name merely stored, while an
    // empty or absent name field is refused.
    CWmfControl parsed;
    EXPECT_TRUE(parsed.ParseText("PCM;BMP;NAME"));
    EXPECT_EQ(parsed.m_kind, CWmfControl::kBitmap);
    EXPECT_EQ(parsed.m_name, "NAME");
    EXPECT_FALSE(parsed.ParseText("PCM;WMF;"));
    EXPECT_FALSE(parsed.ParseText("PCM;BMP"));
}

// The smaller of the two scales wins: 1000 x 500 in 60 x 40 gives 0.06 against 0.08, so 60 x 30,
// and the 10 spare rows put the top at 10 for the bottom alignment or 5 for the middle. Zero means
// left and top; stretching ignores both the proportions and the alignment.
TEST(PictureFitting, FitsBySmallerScaleAndAligns)
{
    CWmfControl c;
    const RECT client{0, 0, 60, 40};
    struct Case {
        BYTE align;
        int w0, h0;
        RECT expected;
    } cases[] = {
        {0, 1000, 1000, {0, 0, 40, 40}},
        {CWmfControl::kCentre | CWmfControl::kMiddle, 1000, 1000, {10, 0, 50, 40}},
        {CWmfControl::kRight | CWmfControl::kBottom, 1000, 500, {0, 10, 60, 40}},
        {CWmfControl::kCentre | CWmfControl::kMiddle, 1000, 500, {0, 5, 60, 35}},
        {CWmfControl::kStretch | CWmfControl::kRight, 500, 1000, {0, 0, 60, 40}},
        {CWmfControl::kRight, 500, 1000, {40, 0, 60, 40}},
    };
    for (const Case& k : cases) {
        // FitRect reads the alignment from the control, so it is set anew before each call.
        c.m_align = k.align;
        const RECT r = c.FitRect(client, k.w0, k.h0);
        EXPECT_TRUE(EqualRect(&r, &k.expected))
            << int(k.align) << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}
