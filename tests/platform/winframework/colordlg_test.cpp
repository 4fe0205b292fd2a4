// The colour chooser through its cells, values and buttons: the start colour, picking,
// typing, custom colours written back only on OK, the hook's verdict, and CColorDialog.
#include "tests/platform/commdlg/commdlg_fixture.h"

#include "platform/winframework/afxdlgs.h"

#include <array>

using namespace cdtest;

namespace {

// Every test fills one CHOOSECOLOR record, queues steps with Script and then calls the chooser,
// which runs the steps against its live window. Steps only act and copy what they see into locals;
// the expectations follow once the dialog has returned. SetUp rebuilds the record and the sixteen
// custom colours, so no test inherits another's.
class ColorDialogTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        custom.fill(RGB(255, 255, 255));
        // One slot differs from the white ones, so a start colour equal to it can be traced to
        // slot 3.
        custom[3] = RGB(10, 20, 30);
        cc = CHOOSECOLOR{};
        // The record holds a pointer, not the colours: the dialog writes into this array, and a
        // copy of cc shares it.
        cc.lpCustColors = custom.data();
    }
    // A client rectangle starts at 0,0, so half of right and bottom is the control's centre. The
    // id must exist in the dialog.
    void ClickControl(HWND dlg, int id)
    {
        HWND c = GetDlgItem(dlg, id);
        RECT r;
        GetClientRect(c, &r);
        driver.Click(TestDriver::At(c, r.right / 2, r.bottom / 2));
    }
    static COLORREF Sample(HWND dlg)
    {
        HWND c = GetDlgItem(dlg, CDC_COLOR_CURRENT);
        RECT r;
        GetClientRect(c, &r);
        return TestDriver::PixelAt(c, r.right / 2, r.bottom / 2);
    }
    // With no success flag passed, GetDlgItemInt answers 0 for text it cannot read, so a 0 here
    // may also mean an empty field.
    static std::array<UINT, 3> Values(HWND dlg)
    {
        return {GetDlgItemInt(dlg, CDC_COLOR_RED, nullptr, FALSE), GetDlgItemInt(dlg, CDC_COLOR_GREEN, nullptr, FALSE),
                GetDlgItemInt(dlg, CDC_COLOR_BLUE, nullptr, FALSE)};
    }
    std::array<COLORREF, 16> custom{};
    CHOOSECOLOR cc;
};

TEST_F(ColorDialogTest, PickingTypingAndAddingACustomColourComeBackOnOk)
{
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    cc.rgbResult = RGB(10, 20, 30);  // a custom colour: its cell starts selected
    std::array<UINT, 3> start{}, picked{}, typed{};
    COLORREF startSample = 0, typedSample = 0;
    // Each step reads at its start what the step before it caused: the click on red shows as
    // 255,0,0 in the second, and the typed 128 as 255,128,0 in the third.
    Script({[&](HWND h) {
                start = Values(h);
                startSample = Sample(h);
                Shot(h, "color");
                ClickControl(h, CDC_COLOR_BASIC + 16);  // the full row's first hue: pure red
            },
            [&](HWND h) {
                picked = Values(h);
                Type(h, CDC_COLOR_GREEN, "128");
            },
            [&](HWND h) {
                typed = Values(h);
                typedSample = Sample(h);
                ClickControl(h, CDC_COLOR_ADD);  // into the custom slot last selected
            },
            [&](HWND h) { ClickControl(h, IDOK); }});
    ASSERT_TRUE(ChooseColor(&cc)) << CommDlgExtendedError();
    EXPECT_EQ(start, (std::array<UINT, 3>{10, 20, 30}));
    EXPECT_EQ(startSample, RGB(10, 20, 30));
    EXPECT_EQ(picked, (std::array<UINT, 3>{255, 0, 0}));
    EXPECT_EQ(typed, (std::array<UINT, 3>{255, 128, 0}));
    EXPECT_EQ(typedSample, RGB(255, 128, 0));
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));
    // The start colour's custom slot (3) took the added colour; the others stayed.
    EXPECT_EQ(custom[3], RGB(255, 128, 0));
    // The neighbours on both sides are checked, so a write to a wrong slot shows.
    EXPECT_EQ(custom[2], RGB(255, 255, 255));
    EXPECT_EQ(custom[4], RGB(255, 255, 255));
}

TEST_F(ColorDialogTest, CancelKeepsTheCallersColoursAndTheSmallFormOpensOnRequest)
{
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = RGB(1, 2, 3);
    // Each start value is the opposite of what is expected, so a step that never ran fails the
    // test.
    BOOL valuesBefore = TRUE, valuesAfter = FALSE;
    int widthBefore = 0, widthAfter = 0;
    Script({[&](HWND h) {
                valuesBefore = IsWindowEnabled(GetDlgItem(h, CDC_COLOR_RED));
                RECT r;
                GetWindowRect(h, &r);
                widthBefore = r.right - r.left;
                ClickControl(h, CDC_COLOR_DEFINE);
            },
            [&](HWND h) {
                valuesAfter = IsWindowEnabled(GetDlgItem(h, CDC_COLOR_RED));
                RECT r;
                GetWindowRect(h, &r);
                widthAfter = r.right - r.left;
                // Picking a cell here and adding it in the next step gives Escape changes to
                // discard; without them the unchanged colours would prove nothing.
                ClickControl(h, CDC_COLOR_BASIC);
            },
            [&](HWND h) { ClickControl(h, CDC_COLOR_ADD); }, [&](HWND h) { driver.Key(VK_ESCAPE); }});
    auto before = custom;
    EXPECT_FALSE(ChooseColor(&cc));
    // FALSE with code 0 is a cancel; a dialog that could not run leaves a nonzero code.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_FALSE(valuesBefore);
    EXPECT_TRUE(valuesAfter);
    EXPECT_GT(widthAfter, widthBefore);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_EQ(custom, before);

    // The two flags contradict each other, and preventing wins: the value fields stay disabled,
    // and so does the button that would open them.
    cc.Flags = CC_PREVENTFULLOPEN | CC_FULLOPEN;
    BOOL define = TRUE, values = TRUE;
    Script({[&](HWND h) {
        define = IsWindowEnabled(GetDlgItem(h, CDC_COLOR_DEFINE));
        values = IsWindowEnabled(GetDlgItem(h, CDC_COLOR_RED));
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_FALSE(define);
    EXPECT_FALSE(values);
}

// The hook is a plain function that can capture nothing, so the test and the hook share this
// counter and the list below. Both outlive a test and have to be reset before use.
UINT& Rejections()
{
    static UINT n = 0;
    return n;
}
std::vector<COLORREF>& Offered()
{
    static std::vector<COLORREF> v;
    return v;
}
// Returning 1 for the OK message refuses the colour and keeps the dialog open; 0 accepts it. With
// one rejection set, the first OK is refused and the second goes through.
UINT ColorHook(HWND dlg, UINT msg, WPARAM, LPARAM lParam)
{
    static const UINT ok = RegisterWindowMessage(COLOROKSTRING);
    if (msg == WM_INITDIALOG) {
        // The program's colour sets the dialog's through the registered message.
        SendMessage(dlg, RegisterWindowMessage(SETRGBSTRING), 0, RGB(0, 0, 200));
        return TRUE;
    }
    if (msg == ok) {
        // The colour is noted before the verdict, so refused offers are listed too: one refusal
        // and one acceptance give two entries.
        Offered().push_back(reinterpret_cast<CHOOSECOLOR*>(lParam)->rgbResult);
        if (Rejections() > 0) {
            --Rejections();
            return 1;
        }
    }
    return 0;
}

TEST_F(ColorDialogTest, TheHookSetsTheColourAndItsVerdictOnOkDecides)
{
    // CC_RGBINIT is left out, so 9,9,9 is only a marker to show whether rgbResult was touched; the
    // colour offered comes from the hook.
    cc.Flags = CC_ENABLEHOOK | CC_FULLOPEN;
    cc.lpfnHook = ColorHook;
    cc.rgbResult = RGB(9, 9, 9);
    Rejections() = 1;
    Offered().clear();
    bool open = false;
    COLORREF during = 0;
    // The second step can run only because the refused Enter left the dialog open.
    Script({[&](HWND h) { driver.Key(VK_RETURN); },
            [&](HWND h) {
                open = IsWindowVisible(h) != 0;
                during = cc.rgbResult;
                driver.Key(VK_RETURN);
            }});
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_TRUE(open);
    EXPECT_EQ(during, RGB(9, 9, 9));  // a refused choice is not kept
    EXPECT_EQ(Offered(), (std::vector<COLORREF>{RGB(0, 0, 200), RGB(0, 0, 200)}));
    EXPECT_EQ(cc.rgbResult, RGB(0, 0, 200));
}

// Each case starts from a new copy of cc, so just one thing is wrong at a time. No steps are
// queued, since the calls must fail before a dialog appears.
TEST_F(ColorDialogTest, RecordsThatCannotRunAnswerTheirCode)
{
    CHOOSECOLOR bad = cc;
    bad.lStructSize = 4;
    EXPECT_FALSE(ChooseColor(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    bad = cc;
    bad.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColor(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    bad = cc;
    // The hook is asked for while lpfnHook is still null from SetUp.
    bad.Flags = CC_ENABLEHOOK;
    EXPECT_FALSE(ChooseColor(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
}

class RefusingColorDialog : public CColorDialog {
public:
    using CColorDialog::CColorDialog;
    // TRUE keeps the dialog open. The count is 1 on the first OK, which is refused, and 2 on the
    // second, which is accepted.
    BOOL OnColorOK() override { return ++asked == 1; }
    int asked = 0;
};

TEST_F(ColorDialogTest, TheFrameworkDialogKeepsCustomColoursAcrossRuns)
{
    // No custom cell is chosen before Add, so the green lands in slot 0.
    RefusingColorDialog dlg(RGB(0, 255, 0), CC_FULLOPEN);
    Script({[&](HWND h) { ClickControl(h, CDC_COLOR_ADD); }, [&](HWND h) { ClickControl(h, IDOK); },
            [&](HWND h) { ClickControl(h, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.asked, 2);
    EXPECT_EQ(dlg.GetColor(), RGB(0, 255, 0));
    EXPECT_EQ(CColorDialog::clrSavedCustom[0], RGB(0, 255, 0));

    // This dialog is given no colour; the green it returns can only come from the shared custom
    // slot the first one filled.
    CColorDialog second;
    Script({[&](HWND h) { ClickControl(h, CDC_COLOR_CUSTOM); }, [&](HWND h) { ClickControl(h, IDOK); }});
    ASSERT_EQ(second.DoModal(), IDOK);
    SetModalDialogHook(nullptr);
    EXPECT_EQ(second.GetColor(), RGB(0, 255, 0));
    // The static array outlives both dialogs, so the slot is set to white again for later tests.
    CColorDialog::clrSavedCustom[0] = RGB(255, 255, 255);
}

}  // namespace
