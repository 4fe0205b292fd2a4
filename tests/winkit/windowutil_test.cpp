/*
 * Checks the window helpers by what they leave behind: window positions, messages received and
 * single pixels. The drawing tests paint into a Canvas, a memory context with its own bitmap, and
 * read points on both sides of each expected edge. Rectangles leave out their right and bottom
 * edges, so a box that ends at 12 has its last pixel at 11. Tests that need windows or a desktop
 * create a TestDriver first.
 */
#include "winkit/windowutil.h"

#include "platform/user/testdriver.h"

#include <gtest/gtest.h>

namespace {

// A 24-bit memory context of w x h, cleared to a colour.
class Canvas {
public:
    // The bitmap is made to match the screen's context, because a new memory context holds a
    // one-pixel monochrome bitmap and would give a monochrome one. The old bitmap is kept for the
    // destructor, since a bitmap cannot be deleted while it is selected.
    Canvas(int w, int h, COLORREF clear = RGB(255, 255, 255))
    {
        HDC screen = ::GetDC(HWND());
        dc.Attach(::CreateCompatibleDC(screen));
        bitmap = ::CreateCompatibleBitmap(screen, w, h);
        ::ReleaseDC(HWND(), screen);
        old = ::SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillSolidRect(&dc, &all, clear);
    }
    ~Canvas()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc.Detach());
    }
    COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }
    CDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255);

TEST(WindowUtil, CenterWindowKeepsTheWindowOnTheScreen)
{
    // The screen size fixes the expected positions. A window of 100 by 50 goes to (640 - 100) / 2
    // = 270 and (480 - 50) / 2 = 215; one 700 wide would go to -30 and is held at 0.
    TestDriver driver(640, 480);
    struct Case {
        RECT start;
        POINT expected;
    } cases[] = {
        {{10, 10, 110, 60}, {270, 215}},  // centred on the desktop, halves truncated
        {{5, 5, 805, 605}, {0, 0}},       // larger than the screen: top-left stays on it
        {{0, 0, 700, 100}, {0, 190}},
    };
    for (const Case& c : cases) {
        CWnd w;
        ASSERT_TRUE(w.CreateEx(0, nullptr, "c", WS_POPUP | WS_VISIBLE, c.start.left, c.start.top,
                               c.start.right - c.start.left, c.start.bottom - c.start.top, HWND(), HMENU()));
        CenterWindow(&w, nullptr);
        RECT r;
        w.GetWindowRect(&r);
        EXPECT_EQ(r.left, c.expected.x);
        EXPECT_EQ(r.top, c.expected.y);
        // The window is moved and never resized, even when it is larger than the screen.
        EXPECT_EQ(r.right - r.left, c.start.right - c.start.left);
        w.DestroyWindow();
    }
    CenterWindow(nullptr, nullptr);  // nothing
}

TEST(WindowUtil, KeyMessagesAndCommandPacking)
{
    // Key lists end with a 0. A list that holds nothing but the 0 accepts any key, while the arrow
    // list accepts just its own two.
    const UINT anyKey[] = {0};
    const UINT arrows[] = {VK_LEFT, VK_RIGHT, 0};
    struct Case {
        UINT message;
        WPARAM key;
        const UINT* keys;
        BOOL answer;
    } cases[] = {
        {WM_KEYDOWN, 'A', anyKey, TRUE}, {WM_CHAR, 'a', anyKey, TRUE},         {WM_LBUTTONDOWN, 0, anyKey, FALSE},
        {WM_KEYUP, 'A', anyKey, FALSE},  {WM_KEYDOWN, VK_RIGHT, arrows, TRUE}, {WM_KEYDOWN, VK_UP, arrows, FALSE},
    };
    for (const Case& c : cases) {
        MSG m;
        m.message = c.message;
        m.wParam = c.key;
        EXPECT_EQ(IsKeyMessage(&m, c.keys), c.answer) << c.message << " " << c.key;
    }
    EXPECT_FALSE(IsKeyMessage(nullptr, anyKey));

    TestDriver driver;
    // Static because a window procedure must be a lambda without captures, which can reach static
    // variables but not the test's locals.
    static WPARAM gotW;
    static LPARAM gotL;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND) {
            gotW = w;
            gotL = l;
            // DefWindowProc would answer 0, so a 9 shows that the sink's own answer came back to
            // the sender.
            return 9;
        }
        return ::DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "CommandSink";
    ::RegisterClass(&wc);
    CWnd sink, control;
    sink.Attach(::CreateWindow("CommandSink", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr));
    // The control's own number is 3 while the commands below carry 77 and 78, so the number must
    // come from the argument and not from the control.
    control.Attach(
        ::CreateWindow("CommandSink", "", WS_CHILD, 0, 0, 5, 5, sink.m_hWnd, HMENU(uint16_t{3}), HINSTANCE(), nullptr));
    EXPECT_EQ(SendCommandMessage(&sink, 77, &control, 0x0300), 9);
    EXPECT_EQ(gotW, 77);
    // The command number fills wParam alone. The control's handle and the notification code share
    // lParam, as the low and the high word.
    EXPECT_EQ(LOWORD(static_cast<DWORD>(gotL)), control.m_hWnd.value);
    EXPECT_EQ(HIWORD(static_cast<DWORD>(gotL)), 0x0300);
    // A posted command waits in the queue, so the sink has it only after the driver has run the
    // messages. Without a control the low word is 0.
    EXPECT_TRUE(PostCommandMessage(&sink, 78, nullptr, 1));
    driver.RunUntilIdle();
    EXPECT_EQ(gotW, 78);
    EXPECT_EQ(static_cast<DWORD>(gotL), MAKELONG(0, 1));
    ::DestroyWindow(control.Detach());
    ::DestroyWindow(sink.Detach());
    ::UnregisterClass("CommandSink", HINSTANCE());
}

TEST(WindowUtil, SolidAndInvertedFrames)
{
    {
        Canvas c(20, 20);
        RECT r{2, 2, 18, 11};  // 9 high: thickness 5 fills it all
        // The top bar covers rows 2 to 6 and the bottom bar rows 6 to 10, so they meet at row 6
        // and no middle is left.
        FrameSolidRect(&c.dc, &r, kRed, 5);
        EXPECT_EQ(c.At(10, 6), kRed);
        RECT r2{2, 12, 18, 20};
        FrameSolidRect(&c.dc, &r2, kBlue, 2);
        EXPECT_EQ(c.At(2, 12), kBlue);
        EXPECT_EQ(c.At(10, 16), kWhite);  // the middle stays
        EXPECT_EQ(c.At(17, 19), kBlue);
    }
    {
        Canvas c(20, 20);
        InvertFrame(&c.dc, 2, 2, 12, 12, 0, nullptr);  // thickness 0: the whole rectangle once
        EXPECT_EQ(c.At(7, 7), kBlack);
        EXPECT_EQ(c.At(2, 2), kBlack);
        EXPECT_EQ(c.At(12, 12), kWhite);
    }
    {
        Canvas c(20, 20);
        InvertFrame(&c.dc, 2, 2, 12, 12, 2, nullptr);
        // Inverting shows an overlap, since a pixel inverted twice is white again: black corners
        // mean that the four bars do not cover each other. The point (6, 3) is in the second row
        // of the top bar.
        for (POINT p : {POINT{2, 2}, POINT{11, 2}, POINT{11, 11}, POINT{2, 11}, POINT{6, 3}})  // no corner twice
            EXPECT_EQ(c.At(p.x, p.y), kBlack) << p.x << "," << p.y;
        EXPECT_EQ(c.At(6, 6), kWhite);
        RECT clip{0, 0, 5, 20};
        // The rectangle reaches to x = 10, but the clip ends at 5, so 4 is the last column
        // inverted.
        InvertRectangle(&c.dc, 0, 15, 10, 18, &clip);
        EXPECT_EQ(c.At(4, 16), kBlack);
        EXPECT_EQ(c.At(6, 16), kWhite);
        // The handle is seven pixels wide, three to each side of its centre: 12 to 18. Pixel (12,
        // 12) was left white by the frame above, so it is the handle that turns it black.
        DrawHandle(&c.dc, 15, 15);
        EXPECT_EQ(c.At(12, 12), kBlack);
        EXPECT_EQ(c.At(18, 18), kBlack);
        EXPECT_EQ(c.At(19, 19), kWhite);
        DrawHandle(&c.dc, 15, 15);  // drawn twice it is gone
        EXPECT_EQ(c.At(15, 15), kWhite);
    }
    {
        Canvas c(20, 20);
        POINT16 pts[] = {{2, 2}, {12, 2}, {12, 12}};
        // The TRUE joins the last point to the first. The diagonal from (12, 12) back to (2, 2)
        // passes through (7, 7), which neither of the other two lines touches.
        DrawXorPolyline(&c.dc, pts, 3, TRUE);
        EXPECT_EQ(c.At(12, 7), kBlack);
        EXPECT_EQ(c.At(7, 7), kBlack);  // the closing diagonal
        DrawXorPolyline(&c.dc, pts, 3, TRUE);
        EXPECT_EQ(c.At(12, 7), kWhite);
    }
}

TEST(WindowUtil, ThreeDimensionalBoxes)
{
    Canvas c(30, 30);
    RECT r{0, 0, 20, 20};
    // The fifth colour is the fill: it is blue here and green in the call below, and the middle of
    // the box changes with it.
    EXPECT_TRUE(Draw3DBox(&c.dc, &r, kRed, kGreen, kBlue, kRed, kBlue, 2, FALSE, TRUE, FALSE));
    EXPECT_EQ(c.At(5, 0), kGreen);  // outer top-left
    EXPECT_EQ(c.At(0, 5), kGreen);
    EXPECT_EQ(c.At(5, 19), kRed);  // outer bottom-right
    EXPECT_EQ(c.At(19, 5), kRed);
    EXPECT_EQ(c.At(10, 10), kBlue);  // fill inside the bevel
    Canvas m(30, 30);
    EXPECT_TRUE(Draw3DBox(&m.dc, &r, kRed, kGreen, kBlue, kRed, kGreen, 1, TRUE, TRUE, TRUE));
    EXPECT_EQ(m.At(5, 0), kBlack);  // monochrome: every line black
    EXPECT_EQ(m.At(5, 19), kBlack);
    EXPECT_EQ(m.At(5, 1), kBlack);    // inner line
    EXPECT_EQ(m.At(10, 10), kGreen);  // the fill keeps its colour
}

TEST(WindowUtil, TransparentBitmapsLetTheBackgroundThrough)
{
    TestDriver driver;
    // A 4x4 bitmap: red with a green bottom-right pixel.
    Canvas image(4, 4, kRed);
    ::SetPixel(image.dc, 3, 3, kGreen);
    ::SetPixel(image.dc, 0, 0, kGreen);
    ::SelectObject(image.dc, image.old);
    // The bitmap has just been taken out of its own context, because a bitmap can be selected into
    // only one context at a time and the drawing needs it.
    CBitmap* bmp = CBitmap::FromHandle(image.bitmap);
    Canvas target(10, 10, kBlue);
    // The 4 x 4 image is drawn at twice its size, so target pixel (7, 7) comes from (3, 3), (4, 4)
    // from (2, 2) and (0, 0) from (0, 0).
    RECT dest{0, 0, 8, 8};
    DrawTransparentBitmap(&target.dc, dest, bmp, nullptr, nullptr, 50, 50);  // beyond: the bottom-right pixel
    EXPECT_EQ(target.At(7, 7), kBlue);                                       // green was transparent
    EXPECT_EQ(target.At(0, 0), kBlue);
    EXPECT_EQ(target.At(4, 4), kRed);
    EXPECT_EQ(target.At(9, 9), kBlue);  // outside the destination
    // Selected again so that the destructor finds the context as the constructor left it.
    image.old = ::SelectObject(image.dc, image.bitmap);
}

// A DIB resource is used only when its header, colour table and rows all lie in its bytes.
TEST(WindowUtil, ADibResourceMustHoldItsWholeImage)
{
    // Rows are padded to four bytes. 33 pixels of one bit need 5 bytes and take 8, so two rows are
    // 16 after a colour table of 8; three pixels of 24 bits need 9 and take 12.
    struct Case {
        const char* name;
        LONG width, height;
        WORD bits;
        DWORD headerSize, compression, size;
        BOOL fits;
    };
    // 8 bits, 10 x 3: 40 + 1024 + 12 x 3 = 1100 bytes.
    const Case cases[] = {
        {"exact", 10, 3, 8, 40, BI_RGB, 1100, TRUE},
        {"one_byte_short", 10, 3, 8, 40, BI_RGB, 1099, FALSE},
        {"top_down", 10, -3, 8, 40, BI_RGB, 1100, TRUE},
        {"mono_rows_of_4", 33, 2, 1, 40, BI_RGB, 40 + 8 + 16, TRUE},
        {"true_colour", 3, 2, 24, 40, BI_RGB, 40 + 24, TRUE},
        {"header_past_end", 1, 1, 24, 4000, BI_RGB, 100, FALSE},
        {"short_header", 1, 1, 24, 12, BI_RGB, 100, FALSE},
        {"compressed", 10, 3, 8, 40, BI_RLE8, 5000, FALSE},
        {"zero_width", 0, 3, 8, 40, BI_RGB, 5000, FALSE},
        {"huge_rows", 0x8000, 0x8000, 24, 40, BI_RGB, 1000000, FALSE},
        {"odd_depth", 10, 3, 16, 40, BI_RGB, 5000, FALSE},
    };
    // Several refusals have bytes to spare, so size is not their reason: compression, a zero width
    // and a depth of 16. The huge image needs 98304 x 32768 bytes, more than a signed 32-bit
    // number holds, and must not wrap round to something that seems to fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFOHEADER header{};
        header.biSize = c.headerSize;
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biPlanes = 1;
        header.biBitCount = c.bits;
        header.biCompression = c.compression;
        EXPECT_EQ(DibFitsIn(header, c.size), c.fits);
    }
}

}  // namespace
