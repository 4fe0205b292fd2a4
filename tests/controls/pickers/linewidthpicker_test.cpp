// The line width picker in a dialog of the test's own: what it lists, what selecting a width
// finds (or appends), how a bar is drawn; and the custom line width dialog of the program's
// resources driven by keys, the spin button and the mouse.
#include "controls/pickers/linewidthpicker.h"

#include "app/core/resourcestring.h"
#include "controls/buttons/spinbutton.h"
#include "platform/user/messagebox.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the line width picker and the dialog that asks for a custom width, each with a fixture of
// its own. The picker's fixture puts it in a small scripted dialog and reads back its items, its
// answers and its painted bars. The dialog's fixture runs the program's real dialog as a modal
// one: the steps are queued first, DoModal runs them, and the result is read after it closes. In
// both, 0 stands for a hairline and -1 for no line.
constexpr int kPicker = 317;

// The id 317 must equal kPicker, and 800 is the template number that SetUp passes to Create.
constexpr const char kScript[] = R"(
800 DIALOG 0, 0, 180, 140
STYLE WS_POPUP | WS_CAPTION
CAPTION "Widths"
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX 317, 10, 10, 120, 120, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP
END
)";

class LineWidthPickerTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The script's module must be current before Create looks for the template. RemeasureItems
    // follows the attachment because the combo box first asked for its item height while the
    // dialog was being created.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        module = Load(kScript);
        ASSERT_TRUE(module);
        UseResources(module);
        ASSERT_TRUE(dialog.Create(800));
        picker.SubclassDlgItem(kPicker, &dialog);
        picker.RemeasureItems();
    }
    // The window is destroyed before the module that its template came from is freed. The module
    // is null if loading it failed in SetUp.
    void TearDown() override
    {
        dialog.DestroyWindow();
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    LRESULT Count() { return picker.SendMessage(CB_GETCOUNT); }
    // The none item has no entry, so it is listed as "(none)" whatever text FillWidths was given
    // for it.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (LRESULT i = 0; i < Count(); ++i) {
            auto* item = reinterpret_cast<CLineWidthItem*>(picker.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
            names.push_back(item->GetEntry() ? item->GetEntry()->m_name.str() : "(none)");
        }
        return names;
    }

    HINSTANCE module{};
    CDialog dialog;
    CLineWidthPicker picker;
};

TEST_F(LineWidthPickerTest, ListsTheStandardWidthsAfterTheNoneItem)
{
    picker.FillWidths("No line");
    EXPECT_EQ(Names(), (std::vector<std::string>{"(none)", "Hairline", "1 pt", "2 pt", "3 pt", "4 pt", "5 pt",
                                                 "6 pt", "7 pt", "8 pt"}));
    EXPECT_TRUE(picker.AllowsNone());
    picker.FillWidths(nullptr);
    // One item fewer than before: the hairline and the widths from 1 to 8 remain.
    EXPECT_EQ(Count(), 9);
    EXPECT_FALSE(picker.AllowsNone()) << "without a none text the custom dialog offers none either";
    EXPECT_EQ(FormatLineWidth(12, TRUE), "Custom: 12 pt");
    // A width of 0 is written as a word, not as 0 pt.
    EXPECT_EQ(FormatLineWidth(0, TRUE), "Custom: Hairline");
}

TEST_F(LineWidthPickerTest, SelectingAWidthFindsItsItemOrOneCustomItem)
{
    // The none item takes index 0 and the hairline index 1, so a standard width w is at w + 1; 3
    // is at 4, for example. The cases build on each other: 12 adds an eleventh item at index 10,
    // and 20 later takes over that same item.
    picker.FillWidths("No line");
    struct Case {
        const char* name;
        int16_t width;
        LRESULT selected;
        LRESULT count;
        int16_t answered;
    } cases[] = {
        {"standard", 3, 4, 10, 3},
        {"hairline", 0, 1, 10, 0},
        {"none", -1, 0, 10, -1},
        {"any negative is none", -7, 0, 10, -1},
        {"not listed", 12, 10, 11, 12},
        {"standard again, the custom item stays", 3, 4, 11, 3},
        {"another custom replaces it", 20, 10, 11, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picker.SelectWidth(c.width), c.selected);
        EXPECT_EQ(Count(), c.count);
        EXPECT_EQ(picker.GetSelectedWidth(), c.answered);
    }
    EXPECT_EQ(Names().back(), "Custom: 20 pt");
    picker.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
    // An empty selection gives the same answer as the none item, so -1 alone does not tell the two
    // apart.
    EXPECT_EQ(picker.GetSelectedWidth(), -1);
}

TEST_F(LineWidthPickerTest, BarsAreAsThickAsTheLineWithinTheItem)
{
    picker.FillWidths(nullptr);
    dialog.ShowWindow(SW_SHOW);
    // No focus frame over the bar.
    ::SetFocus(dialog.m_hWnd);
    driver.RunUntilIdle();
    TEXTMETRIC tm{};
    ASSERT_TRUE(picker.GetFontMetrics(&tm));
    HWND field = picker.GetSafeHwnd();
    RECT client{};
    picker.GetClientRect(&client);
    // The thickness of the bar in the selection field: the run of black pixels through its middle
    // in the bar's column (the field's frame lies apart from it).
    auto barThickness = [&]() {
        // Starts at the middle row and widens the run both ways. top is the first black row and
        // bottom is one past the last, so black rows 9 to 12 give 13 - 9 = 4. A bar one pixel
        // thick is found both on the middle row and on the row just above it.
        const int x = 2 + tm.tmAveCharWidth, middle = (client.top + client.bottom) / 2;
        int top = middle, bottom = middle;
        while (top > client.top && TestDriver::PixelAt(field, x, top - 1) == RGB(0, 0, 0))
            --top;
        while (bottom < client.bottom && TestDriver::PixelAt(field, x, bottom) == RGB(0, 0, 0))
            ++bottom;
        return bottom - top;
    };
    // The numbers fit 96 pixels to the inch, which is width * 96 / 72 rounded: 1 pt is 1.33 and
    // gives 1, 3 pt gives 4, and 8 pt is 10.67 and gives 11. A hairline is still one pixel.
    struct Case {
        int16_t width;
        int thickness;  // -1: as thick as the text or the item allows
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 11}, {72, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        picker.SelectWidth(c.width);
        picker.Invalidate(TRUE);
        driver.RunUntilIdle();
        // 72 pt would be 96 pixels, more than an item can hold, so the bar ends at the text height
        // or the field height, whichever is smaller.
        const int expected = c.thickness >= 0 ? c.thickness : std::min<int>(tm.tmHeight, client.bottom - client.top);
        EXPECT_EQ(barThickness(), expected);
    }
}

// ---- the custom width dialog ----

class CustomWidthDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The dialog and its texts come from the program's resources, and the spin button class must
    // exist before the dialog creates its controls.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        ASSERT_TRUE(RegisterSpinButtonClass());
    }
    void TearDown() override
    {
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // Runs the dialog with the steps; answers its result and the width it ended with.
    std::pair<int, int16_t> Run(int16_t width, int16_t maximum, BOOL allowNone,
                                std::vector<std::function<void(HWND)>> steps)
    {
        // Must come before DoModal, which does not return until one of the steps has closed the
        // dialog.
        Script(std::move(steps));
        CCustomLineWidthDialog dialog(width, maximum, allowNone);
        const int result = static_cast<int>(dialog.DoModal());
        // The dialog object outlives its window, so the width can still be read here.
        return {result, dialog.m_width};
    }
    static std::string Text(HWND dlg)
    {
        char text[64] = {};
        GetDlgItemText(dlg, IDC_CUSTOM_WIDTH, text, sizeof text);
        return text;
    }
    // Sends the scroll message that the dialog gets from its spin button. SendMessage returns
    // after it is handled, so the text can be read straight away.
    void Spin(HWND dlg, WPARAM code) { SendMessage(dlg, WM_VSCROLL, code, 0); }
};

TEST_F(CustomWidthDialogTest, ArrowsStopAtTheLimits)
{
    std::vector<std::string> seen;
    // From 22 two steps up reach the maximum of 24 and the third does nothing. From there 24 steps
    // down reach the hairline at 0 and the 25th reaches none; the remaining five change nothing.
    // One step up is then the hairline again.
    auto result = Run(22, 24, TRUE,
                      {[&](HWND dlg) {
                           seen.push_back(Text(dlg));
                           for (int i = 0; i < 3; ++i)
                               Spin(dlg, SB_LINEUP);
                           seen.push_back(Text(dlg));
                           for (int i = 0; i < 30; ++i)
                               Spin(dlg, SB_LINEDOWN);
                           seen.push_back(Text(dlg));
                           Spin(dlg, SB_LINEUP);
                           seen.push_back(Text(dlg));
                       },
                       [&](HWND) { driver.Key(VK_RETURN); }});
    EXPECT_EQ(seen, (std::vector<std::string>{"22", "24", "None", "Hairline"}));
    EXPECT_EQ(result, (std::pair<int, int16_t>{IDOK, 0}));
    // Without none the arrows stop at the hairline.
    seen.clear();
    // The first step down goes from 1 to the hairline, and the second has nowhere to go because
    // none is not allowed.
    result = Run(1, 24, FALSE,
                 {[&](HWND dlg) {
                      Spin(dlg, SB_LINEDOWN);
                      Spin(dlg, SB_LINEDOWN);
                      seen.push_back(Text(dlg));
                  },
                  [&](HWND) { driver.Key(VK_RETURN); }});
    EXPECT_EQ(seen, (std::vector<std::string>{"Hairline"}));
    EXPECT_EQ(result.second, 0);
}

TEST_F(CustomWidthDialogTest, TypedTextsBecomeWidthsOrAreCorrected)
{
    // Accepted texts close the dialog at the first OK. Refused ones are replaced by a usable
    // number: 0 and -3 become 1, 30 becomes the maximum of 24, and 9x keeps its leading 9. The
    // starting width of 5 never comes back.
    struct Case {
        const char* name;
        const char* typed;
        BOOL allowNone;
        bool refused;    // a message, then the corrected text
        int16_t width;   // what OK ends with (after the correction, a second OK)
    } cases[] = {
        {"a number", "12", TRUE, false, 12},
        {"with blanks", " 7 ", TRUE, false, 7},
        {"hairline's first letter", "h", TRUE, false, 0},
        {"none's first letters in capitals", "NO", TRUE, false, -1},
        {"empty with none", "", TRUE, false, -1},
        {"empty without none", "", FALSE, false, 0},
        {"none without none", "no", FALSE, true, 1},
        {"zero", "0", TRUE, true, 1},
        {"negative", "-3", TRUE, true, 1},
        {"above the maximum", "30", TRUE, true, 24},
        {"not a number", "9x", TRUE, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count checked below belongs to that case alone.
        ScriptedMessageBoxes boxes;
        std::string corrected;
        std::vector<std::function<void(HWND)>> steps = {[&](HWND dlg) {
            Retype(dlg, IDC_CUSTOM_WIDTH, c.typed);
            // OK through the default button, as a person presses it.
            PostMessage(dlg, WM_COMMAND, IDOK, 0);
        }};
        // After a refusal the dialog is still open, so a second step is needed to read the
        // corrected text and press OK again. Without it the dialog would not close.
        if (c.refused)
            steps.push_back([&](HWND dlg) {
                corrected = Text(dlg);
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            });
        const auto result = Run(5, 24, c.allowNone, steps);
        EXPECT_EQ(result.first, IDOK);
        EXPECT_EQ(result.second, c.width);
        // Also guards the lines below, which read the first message.
        ASSERT_EQ(boxes.Shown().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(corrected, std::to_string(c.width));
            EXPECT_NE(boxes.Shown()[0].text.find("24"), std::string::npos) << "the message names the largest width";
            // The message also names the lowest choice, which depends on whether none is allowed.
            EXPECT_NE(boxes.Shown()[0].text.find(c.allowNone ? "None" : "Hairline"), std::string::npos);
        }
    }
}

TEST_F(CustomWidthDialogTest, CancelRightAfterTypingAsksNothing)
{
    ScriptedMessageBoxes boxes;
    const auto result = Run(5, 24, TRUE, {[&](HWND dlg) {
                                Retype(dlg, IDC_CUSTOM_WIDTH, "99");
                                // A real click, not a posted command, because the click moves the
                                // focus out of the field, and that is the moment when the text
                                // would be checked.
                                driver.Click(TestDriver::At(GetDlgItem(dlg, IDCANCEL), 5, 5));
                            }});
    EXPECT_EQ(result.first, IDCANCEL);
    EXPECT_TRUE(boxes.Shown().empty()) << "no message box came up";
    // Leaving the field for another control does look at the text.
    const auto checked = Run(5, 24, TRUE, {[&](HWND dlg) {
                                 Retype(dlg, IDC_CUSTOM_WIDTH, "99");
                                 // The same text of 99, above the maximum of 24, now brings up the
                                 // message, since the focus goes to a control other than Cancel.
                                 SetFocus(GetDlgItem(dlg, IDOK));
                             },
                             [&](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(checked.first, IDCANCEL);
    // Exactly one: cancelling afterwards does not ask again.
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace
