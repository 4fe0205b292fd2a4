// The tab row in a window of the test's own: its layout with and without the scroll arrows,
// choosing tabs by mouse and keys with the parent asked and told, the arrows' auto-repeat under
// the layer's clock, and what it looks like.
#include "controls/sheets/wizardtabs.h"

#include "platform/gdi/text.h"
#include "platform/user/testdriver.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The tabs' parent: it has a font, may refuse a change, and writes down what it is told.
class CTabParent : public CWnd {
public:
    BOOL refuse = FALSE;
    std::vector<UINT> heard;
    HFONT font;

protected:
    LRESULT OnQuery(WPARAM, LPARAM)
    {
        heard.push_back(COrvWizardTabControl::kQueryMessage);
        return refuse;
    }
    LRESULT OnChanged(WPARAM, LPARAM)
    {
        heard.push_back(COrvWizardTabControl::kChangedMessage);
        return 0;
    }
    LRESULT OnGetFont(WPARAM, LPARAM) { return font.value; }
    // As a dialog answers: the button face.
    HBRUSH OnCtlColor(CDC* dc, CWnd*, UINT)
    {
        dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTabParent, CWnd)
ON_MESSAGE(COrvWizardTabControl::kQueryMessage, OnQuery)
ON_MESSAGE(COrvWizardTabControl::kChangedMessage, OnChanged)
ON_MESSAGE(WM_GETFONT, OnGetFont)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class WizardTabsTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        LOGFONT lf;
        lf.lfHeight = -11;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        parent.font = CreateFontIndirect(&lf);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Tabs", WS_POPUP | WS_VISIBLE, 20, 20, 400, 120, HWND(), HMENU()));
        tabs = new COrvWizardTabControl;
    }
    void TearDown() override
    {
        if (tabs->m_hWnd)
            tabs->DestroyWindow();
        delete tabs;
        if (parent.m_hWnd)
            parent.DestroyWindow();
        DeleteObject(parent.font);
        COrvWizardTabControl::FreeArrowBitmap();
        FrameworkDialogFixture::TearDown();
    }
    // The row of the width with the labels, shown.
    void Make(int width, const std::vector<const char*>& labels)
    {
        ASSERT_TRUE(tabs->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, RECT{10, 10, 10 + width, 90},
                                 &parent, 700));
        for (const char* label : labels)
            tabs->AddTab(label);
        driver.RunUntilIdle();
    }
    // The sum of the tabs' widths with their gaps, measured as the row measures them.
    int RowWidth(const std::vector<const char*>& labels)
    {
        HDC dc = GetDC(HWND());
        LOGFONT lf;
        GetObject(parent.font, sizeof lf, &lf);
        lf.lfWeight = FW_LIGHT;
        HFONT light = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(dc, light);
        int x = COrvWizardTabControl::kGapX;
        for (const char* label : labels) {
            SIZE s{0, 0};
            GetTextExtentPoint(dc, label, static_cast<int>(std::strlen(label)), &s);
            x += 2 * COrvWizardTabControl::kMarginX + s.cx + COrvWizardTabControl::kGapX;
        }
        SelectObject(dc, old);
        DeleteObject(light);
        ReleaseDC(HWND(), dc);
        return x - COrvWizardTabControl::kGapX;
    }
    void ExpectLookOf(const std::string& name)
    {
        driver.RunUntilIdle();
        const std::string shot = files.Picture(name + ".png");
        ASSERT_TRUE(TestDriver::Screenshot(tabs->m_hWnd, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/sheets/fixtures/" +
                                                   name + ".png");
    }
    void ClickAt(int x, int y)
    {
        driver.Click(TestDriver::At(tabs->m_hWnd, x, y));
        driver.RunUntilIdle();
    }

    CTabParent parent;
    COrvWizardTabControl* tabs = nullptr;
};

const std::vector<const char*> kFew = {"Ann", "Bob", "Cleo"};
const std::vector<const char*> kMany = {"Alder", "Birch", "Cedar", "Dogwood", "Elm", "Fir", "Ginkgo", "Hazel"};

TEST_F(WizardTabsTest, TabsThatFitTheWholeWidthFromTheFirstNeedNoArrowsAndNoneIsCut)
{
    // The row ends past where the arrows would start, but inside the width.
    const int width = RowWidth(kFew) + 4;
    Make(width, kFew);
    EXPECT_FALSE(tabs->AreArrowsNeeded());
    for (int i = 0; i < tabs->GetTabCount(); ++i)
        EXPECT_TRUE(tabs->IsTabVisible(i, TRUE)) << kFew[static_cast<size_t>(i)];
    EXPECT_EQ(tabs->GetTab(0)->m_rect.left, COrvWizardTabControl::kGapX);
    EXPECT_EQ(tabs->GetRowHeight(), tabs->GetTab(0)->m_rect.bottom + COrvWizardTabControl::kGapY);
    EXPECT_EQ(tabs->GetCurSel(), 0) << "the first tab is chosen as it comes";
    ExpectLookOf("wizard_tabs_fitting");
}

TEST_F(WizardTabsTest, ClicksAndArrowKeysChooseWithTheParentAskedAndToldAndKeysWrap)
{
    Make(RowWidth(kFew) + 40, kFew);
    const RECT bob = tabs->GetTab(1)->m_rect;
    ClickAt(bob.left + 3, bob.top + 3);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(GetFocus(), tabs->m_hWnd) << "the row takes the focus";
    EXPECT_EQ(parent.heard, (std::vector<UINT>{885, 886}));

    parent.heard.clear();
    parent.refuse = TRUE;
    const RECT cleo = tabs->GetTab(2)->m_rect;
    ClickAt(cleo.left + 3, cleo.top + 3);
    EXPECT_EQ(tabs->GetCurSel(), 1) << "a refused change keeps the old tab";
    EXPECT_EQ(parent.heard, (std::vector<UINT>{885})) << "and tells nothing";

    parent.refuse = FALSE;
    tabs->SetCurSel(2, FALSE);
    parent.heard.clear();
    driver.Key(VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetCurSel(), 0) << "right from the last comes round to the first";
    driver.Key(VK_LEFT);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetCurSel(), 2) << "left from the first goes to the last";
    EXPECT_EQ(parent.heard, (std::vector<UINT>{885, 886, 885, 886}));
    EXPECT_EQ(tabs->SendMessage(WM_GETDLGCODE) & DLGC_WANTARROWS, DLGC_WANTARROWS);

    // No tab chosen: the baseline runs on under where the tab was.
    const RECT chosen = tabs->GetTab(2)->m_rect;
    EXPECT_TRUE(tabs->SetCurSel(-1, TRUE));
    EXPECT_EQ(tabs->GetCurSel(), -1);
    driver.RunUntilIdle();
    EXPECT_EQ(TestDriver::PixelAt(tabs->m_hWnd, (chosen.left + chosen.right) / 2, tabs->GetRowHeight() - 1),
              GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(WizardTabsTest, HoldingARightArrowScrollsOnceAtOnceThenEveryHalfSecondAndPausesOffIt)
{
    Make(180, kMany);
    ASSERT_TRUE(tabs->AreArrowsNeeded());
    EXPECT_FALSE(tabs->IsTabVisible(static_cast<int>(kMany.size()) - 1, TRUE));
    const RECT arrows = tabs->GetArrowRect();
    const POINT right = TestDriver::At(tabs->m_hWnd, arrows.right - 3, (arrows.top + arrows.bottom) / 2);
    EXPECT_EQ(tabs->HitTest(POINT{arrows.right - 3, arrows.top + 2}), COrvWizardTabControl::kRightArrow);
    EXPECT_EQ(tabs->HitTest(POINT{arrows.left + 1, arrows.top + 2}), COrvWizardTabControl::kLeftArrow);
    driver.MoveMouse(right);
    driver.Press(right);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetFirstIndex(), 1) << "one tab at once";
    ExpectLookOf("wizard_tabs_scrolled");
    driver.Advance(COrvWizardTabControl::kRepeatMs);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetFirstIndex(), 2) << "one more after half a second";

    // Off the arrow the repeat pauses; back on it, it scrolls at once and goes on.
    driver.MoveMouse(TestDriver::At(tabs->m_hWnd, 20, 5));
    driver.RunUntilIdle();
    driver.Advance(3 * COrvWizardTabControl::kRepeatMs);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetFirstIndex(), 2);
    driver.MoveMouse(right);
    driver.RunUntilIdle();
    EXPECT_EQ(tabs->GetFirstIndex(), 3);
    // Held on, it stops once the last tab shows whole.
    driver.Advance(20 * COrvWizardTabControl::kRepeatMs);
    driver.RunUntilIdle();
    const int last = static_cast<int>(kMany.size()) - 1;
    EXPECT_TRUE(tabs->IsTabVisible(last, TRUE));
    const int first = tabs->GetFirstIndex();
    EXPECT_FALSE(tabs->IsTabVisible(first - 1, FALSE));
    driver.Release(right);
    driver.RunUntilIdle();
    driver.Advance(2 * COrvWizardTabControl::kRepeatMs);
    EXPECT_EQ(tabs->GetFirstIndex(), first);

    // Choosing a tab scrolled off brings it back into view.
    tabs->SetCurSel(0, TRUE);
    EXPECT_EQ(tabs->GetFirstIndex(), 0);
    EXPECT_TRUE(tabs->IsTabVisible(0, TRUE));
}

}  // namespace
