// The panel snapshot over a document of the test's own that paints its page's halves in two
// colours: the bitmap's size, its header and colour table, where the page lands in it, and
// its failures.
#include "view/snapshot/panelsnapshot.h"

#include "pageobjects/rendercontext.h"
#include "platform/user/testdriver.h"
#include "platform/winframework/afxgdi.h"
#include "view/palette/apppalette.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A page whose left half (of the panel) is red and right half is blue.
class HalvesDocument : public CPanelSnapshotSource {
public:
    explicit HalvesDocument(RECT panel, BOOL succeeds = TRUE) : m_panel(panel), m_succeeds(succeeds) {}
    RECT GetCurrentPanelBounds() override { return m_panel; }
    // The call count and the area are kept for the tests to look at. The painting goes by the
    // panel and not by the area passed in, and it is done even when the answer is going to be
    // FALSE.
    BOOL DrawPageArea(CRenderContext* context, const RECT& area) override
    {
        ++m_calls;
        m_area = area;
        const LONG middle = (m_panel.left + m_panel.right) / 2;
        Fill(context, RECT{m_panel.left, m_panel.top, middle, m_panel.bottom}, RGB(255, 0, 0));
        Fill(context, RECT{middle, m_panel.top, m_panel.right, m_panel.bottom}, RGB(0, 0, 255));
        return m_succeeds;
    }
    static void Fill(CRenderContext* context, RECT r, COLORREF colour)
    {
        // The rectangle is passed by value and mapped in place, so the caller's stays in document
        // units.
        context->MapRectToDevice(r, TRUE);
        HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(context->m_hDC, &r, brush);
        ::DeleteObject(brush);
    }
    RECT m_panel;
    BOOL m_succeeds;
    int m_calls = 0;
    RECT m_area{};
};

// The block begins with the bitmap header, so the block's start can be read as one.
const BITMAPINFOHEADER& HeaderOf(const CHugeBuffer& b) { return *reinterpret_cast<const BITMAPINFOHEADER*>(b.GetBlock()); }

// The palette index at (x, y) from the top of the picture.
BYTE IndexAt(const CHugeBuffer& b, int x, int y)
{
    // Rows are padded to a multiple of four bytes and stored bottom row first. In a picture 50
    // wide and 100 high a row takes 52 bytes, and its top left pixel is at 99 * 52 = 5148.
    const BITMAPINFOHEADER& h = HeaderOf(b);
    const int stride = (h.biWidth + 3) & ~3;
    return b.GetData()[static_cast<size_t>(h.biHeight - 1 - y) * stride + static_cast<size_t>(x)];
}

TEST(PanelSnapshot, TheBitmapFitsTheLimitKeepingThePanelsShape)
{
    TestDriver driver;
    struct Case {
        const char* name;
        RECT panel;
        WORD maxWidth, maxHeight;
        LONG width, height;
    };
    // The tighter limit sets the scale and the other side is cut to whole pixels: the card panel
    // is 7650 by 9900, so at 300 high its width is 7650 * 300 / 9900 = 231.8, giving 231. A side
    // never falls below one pixel, even with a limit of 0, and a small panel is enlarged, 10 by 5
    // becoming 600 by 300.
    const Case cases[] = {
        {"tall_in_a_square", {0, 0, 1800, 3600}, 100, 100, 50, 100},
        {"wide_in_a_square", {900, 450, 4500, 2250}, 120, 120, 120, 60},
        {"offset_card_panel", {7650, 0, 15300, 9900}, 400, 300, 231, 300},
        {"narrower_limit_than_a_pixel", {0, 0, 1800, 1800}, 0, 50, 1, 1},
        {"one_pixel_high_at_most", {0, 0, 18000, 1800}, 500, 1, 10, 1},
        {"tiny_panel_large_limit", {0, 0, 10, 5}, 600, 600, 600, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalvesDocument document(c.panel);
        CHugeBuffer buffer;
        // The limit travels in one LONG, the width in the low word and the height in the high
        // word.
        ASSERT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(c.maxWidth, c.maxHeight), document), 1);
        const BITMAPINFOHEADER& h = HeaderOf(buffer);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        // The size counts the padding: 231 pixels take 232 bytes, so 300 rows make 69600.
        EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(((c.width + 3) & ~3) * c.height));
        // For an eight-bit bitmap a zero here means the full table of 256 colours.
        EXPECT_EQ(h.biClrUsed, 0u);
        // The pixels follow the 40 bytes of the header and 256 colour entries of four bytes each:
        // 40 + 1024 = 1064.
        EXPECT_EQ(buffer.GetData(), buffer.GetBlock() + 1064);
        EXPECT_EQ(std::memcmp(buffer.GetBlock() + 40, GetBuiltinColorTable(), 1024), 0)
            << "the built-in colours whatever the display";
        EXPECT_EQ(document.m_calls, 1);
        EXPECT_EQ(document.m_area.left, c.panel.left);
        EXPECT_EQ(document.m_area.bottom, c.panel.bottom);
        // A picture one pixel wide has no two halves to look at. In the others the samples near
        // the middle keep off the seam: at a width of 10 they are columns 3 and 6.
        if (c.width >= 4) {
            // The panel's left half lands on the bitmap's left half, its right half on the right.
            EXPECT_EQ(IndexAt(buffer, 0, 0), 249) << "red";
            EXPECT_EQ(IndexAt(buffer, c.width - 1, c.height - 1), 252) << "blue";
            EXPECT_EQ(IndexAt(buffer, c.width / 2 - 2, c.height / 2), 249);
            EXPECT_EQ(IndexAt(buffer, c.width / 2 + 1, c.height / 2), 252);
        }
    }
}

TEST(PanelSnapshot, WhatIsNotDrawnStaysWhiteAndRowsRunBottomUp)
{
    TestDriver driver;
    // A document that paints only the panel's upper third.
    class TopThird : public HalvesDocument {
    public:
        TopThird() : HalvesDocument(RECT{0, 0, 3000, 3000}) {}
        // This replaces the recording version, so m_calls and m_area stay at zero for this
        // document.
        BOOL DrawPageArea(CRenderContext* context, const RECT&) override
        {
            Fill(context, RECT{0, 0, 3000, 1000}, RGB(0, 255, 0));
            return TRUE;
        }
    } document;
    CHugeBuffer buffer;
    ASSERT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(90, 90), document), 1);
    // The 3000 units of the panel become 90 pixels, so the green third fills rows 0 to 29; row 5
    // is well inside it and row 80 well below.
    EXPECT_EQ(IndexAt(buffer, 45, 5), 250) << "green at the top";
    EXPECT_EQ(IndexAt(buffer, 45, 80), 255) << "white below";
    // If the rows were stored from the top down, this first byte would be green.
    EXPECT_EQ(buffer.GetData()[0], 255) << "the first row in memory is the bottom one";
}

TEST(PanelSnapshot, FailuresAreAnsweredAndTheBufferIsTheCallers)
{
    TestDriver driver;
    CHugeBuffer buffer;
    HalvesDocument refuses(RECT{0, 0, 1800, 1800}, FALSE);
    // The panel is valid and the block already allocated when the drawing is refused, so the
    // answer is 0 but the memory is there.
    EXPECT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(50, 50), refuses), 0);
    EXPECT_NE(buffer.GetBlock(), nullptr) << "the block stays for the caller to free";
    buffer.Free();
    EXPECT_EQ(buffer.GetBlock(), nullptr);
    EXPECT_EQ(buffer.GetData(), nullptr);
    // One has no width, one no width and a bottom above its top, and one is turned round both
    // ways. Each is refused before the document is asked to draw.
    for (RECT empty : {RECT{0, 0, 0, 1800}, RECT{100, 100, 100, 50}, RECT{5, 9, 1, 2}}) {
        HalvesDocument document(empty);
        EXPECT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(50, 50), document), 0);
        EXPECT_EQ(document.m_calls, 0);
    }
    // Larger than 64 KB in one block.
    HalvesDocument large(RECT{0, 0, 18000, 18000});
    ASSERT_EQ(RenderPanelSnapshot(&buffer, MAKELONG(1000, 1000), large), 1);
    // A width of 1000 is already a multiple of four, so there is no padding and the size is 1000 *
    // 1000.
    EXPECT_EQ(HeaderOf(buffer).biSizeImage, 1000000u);
    EXPECT_EQ(IndexAt(buffer, 999, 999), 252);
}

}  // namespace
