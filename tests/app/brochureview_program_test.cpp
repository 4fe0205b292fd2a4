// A brochure in the program: its sheet shows the fold guides that divide it into its panels,
// Side > Inside and Side > Outside turn it over (each offered only while the other side is
// shown), and the status row's page gadget names the side shown.
#include "app/core/projecttypes.h"
#include "app/newproject/orientationdialog.h"
#include "pageobjects/rendercontext.h"
#include "tests/app/support/program_fixture.h"
#include "view/backgrounds/pagebackground.h"
#include "view/types/pageviews.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

class BrochureViewTest : public ::testing::Test, public ProgramFixture {
protected:
    // The Side menu's item as the menu shows it when it opens.
    bool Enabled(UINT id)
    {
        HMENU bar = ::GetMenu(Frame()->GetSafeHwnd()), page{};
        for (int i = 0; i < ::GetMenuItemCount(bar) && !page; ++i) {
            char name[32] = {};
            ::GetMenuString(bar, i, name, sizeof name, MF_BYPOSITION);
            if (std::string(name) == "&Side")
                page = ::GetSubMenu(bar, i);
        }
        EXPECT_TRUE(page) << "no Side menu";
        if (!page)
            return false;
        Idle();
        Frame()->SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(page.value), 1);
        return (::GetMenuState(page, id, MF_BYCOMMAND) & MF_GRAYED) == 0;
    }
    std::string PageGadget()
    {
        CString text;
        ActiveView()->GetGadgetText('Z', text);
        return static_cast<LPCSTR>(text);
    }
};

TEST_F(BrochureViewTest, TheSheetShowsItsFoldsAndThePageMenuTurnsItOver)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_BROCHURE, {{COrientationDialog::IDC_THREE_PANELS}});
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    COrvView* view = ActiveView();
    ASSERT_TRUE(dynamic_cast<CBrochureView*>(view));
    ASSERT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(PageGadget(), "Outside");
    EXPECT_FALSE(Enabled(CBrochureView::kOutside));
    EXPECT_TRUE(Enabled(CBrochureView::kInside));
    ExpectLooks("brochure_outside.png");

    // The two folds of three panels, at a third and two thirds of the whole sheet across
    // (it lies landscape), each a dotted light grey line down the sheet.
    const RECT sheet = doc->GetPaperExtent();
    ASSERT_GT(sheet.right, sheet.left);
    const std::string shot = dir.Picture("brochure_view.png");
    ASSERT_TRUE(TestDriver::Screenshot(view->GetSafeHwnd(), shot));
    orvtest::Picture p;
    ASSERT_TRUE(orvtest::ReadPng(shot, &p));
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * p.width + x) * 3;
        return RGB(p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]);
    };
    const CRenderContext& rc = view->GetRenderContext();
    const int top = std::max(0, int(rc.DocToDeviceY(sheet.top))) + 2,
              bottom = std::min(p.height, int(rc.DocToDeviceY(sheet.bottom))) - 2;
    ASSERT_GT(bottom - top, 20);
    for (int third = 1; third <= 2; ++third) {
        // The column the fold maps to, give or take the pixel it rounds to.
        const int expected = rc.DocToDeviceX(sheet.left + (sheet.right - sheet.left) * third / 3);
        int x = -1, grey = 0, white = 0;
        for (int c = expected - 1; c <= expected + 1; ++c) {
            ASSERT_GT(c, 6);
            ASSERT_LT(c, p.width - 6);
            int g = 0;
            for (int y = top; y < bottom; ++y)
                g += at(c, y) == CBrochureBackground::kFoldGuide;
            if (g > grey)
                x = c, grey = g, white = bottom - top - g;
        }
        ASSERT_GE(x, 0) << "no fold line near column " << expected;
        // Dotted: every other pixel down the line.
        EXPECT_NEAR(grey, (bottom - top) / 2, (bottom - top) / 8) << "fold " << third;
        EXPECT_GT(white, 0) << "fold " << third;
        // And nowhere near it on either side.
        for (int dx : {-6, 6})
            EXPECT_NE(at(x + dx, (top + bottom) / 2), CBrochureBackground::kFoldGuide) << "fold " << third;
    }

    Menu('S', 'I');
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    EXPECT_EQ(PageGadget(), "Inside");
    EXPECT_TRUE(Enabled(CBrochureView::kOutside));
    EXPECT_FALSE(Enabled(CBrochureView::kInside));
    Menu('S', 'O');
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
    EXPECT_EQ(PageGadget(), "Outside");
}

struct FoldCase {
    const char* name;
    RECT sheet;
    int16_t variant;
    BOOL landscape;
    std::vector<LONG> places;
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class BrochureFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(BrochureFoldTest, FoldsDivideTheWholeSheetIntoEqualPanels)
{
    const FoldCase& c = GetParam();
    EXPECT_EQ(CBrochureBackground::FoldPlaces(c.sheet, c.variant, c.landscape), c.places);
}

// A Letter sheet of 11 x 8.5 in (19800 x 15300 units) with a quarter inch it cannot print on
// each side: the sheet's rectangle starts at -450.
INSTANTIATE_TEST_SUITE_P(
    Sheets, BrochureFoldTest,
    ::testing::Values(FoldCase{"two_panels_across", {-450, -450, 19350, 14850}, 2, TRUE, {9450}},
                      FoldCase{"three_panels_across", {-450, -450, 19350, 14850}, 3, TRUE, {6150, 12750}},
                      FoldCase{"four_panels_down", {-450, -450, 14850, 19350}, 4, FALSE, {4500, 9450, 14400}},
                      FoldCase{"no_folds_below_two_panels", {0, 0, 100, 100}, 1, TRUE, {}}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A newsletter's page gadget counts its pages from the first one on, and follows Page > Next
// Page.
TEST_F(BrochureViewTest, ANewslettersPageGadgetCountsItsPages)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_NEWSLETTER);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(dynamic_cast<CNewsletterView*>(ActiveView()));
    EXPECT_EQ(PageGadget(), "1 of 1") << "shown on a newsletter of one page too";
    while (doc->GetPageCount() < 3)
        ASSERT_TRUE(doc->InsertPage(-1));
    doc->GotoPageIndex(0, TRUE);
    EXPECT_EQ(PageGadget(), "1 of 3");
    Menu('P', 'N');
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    EXPECT_EQ(PageGadget(), "2 of 3");
}

}  // namespace
