// The colour picker in a dialog of the test's own over a colour list of its own: what it
// lists, what selecting a colour finds (or appends), what it answers, how its items draw, and
// the colour dialog behind its custom colour.
#include "controls/pickers/colorpicker.h"

#include "app/core/resourcestring.h"
#include "platform/resources/rc.h"
#include "storage/color.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Checks a colour combo box against a list of three colours held by the fixture. SetUp builds a
// dialog and a string table from the script text and attaches the picker to the dialog's combo
// box; the tests fill the picker themselves, because whether it has a no-colour item changes its
// indices. Selections go in through SelectColor and are read back both by combo messages and by
// GetSelectedColor. The last two tests read painted pixels and drive the modal colour dialog with
// scripted keys.
constexpr int kPicker = 556;

// The ids here are tied to the code: 800 is the template passed to Create, and 556 must equal
// kPicker or the picker has no control to attach to. The string table gives the custom item its
// name.
constexpr const char kScript[] = R"(
800 DIALOG 0, 0, 180, 120
STYLE WS_POPUP | WS_CAPTION
CAPTION "Colours"
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX 556, 10, 10, 120, 90, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP
END
STRINGTABLE
BEGIN
    22445, "Custom colour"
END
)";

// Internal colours: black in the top byte, then cyan, magenta and yellow.
constexpr DWORD kRed = 0x0000FFFF;     // magenta and yellow
constexpr DWORD kBlue = 0x00FFFF00;    // cyan and magenta
constexpr DWORD kBlack = 0xFF000000;

class ColorPickerTest : public dlgtest::FrameworkDialogFixture {
protected:
    // UseResources has to come before Create, which looks up template 800 there. The combo box is
    // created with the dialog, so it asks for its item height before the picker is attached;
    // RemeasureItems repeats that question once the picker can answer it.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        module = Load(kScript);
        ASSERT_TRUE(module);
        UseResources(module);
        SetResourceLibrary(module);
        colors = {{kRed, "Basic-Red"}, {kBlue, "Basic-Blue"}, {kBlack, "Black"}};
        ASSERT_TRUE(dialog.Create(800));
        picker.SubclassDlgItem(kPicker, &dialog);
        picker.RemeasureItems();
    }
    // Runs even when an assertion in SetUp failed, hence the test of module. The window goes first
    // and the resource library is reset before the module is freed, so nothing still refers to it.
    void TearDown() override
    {
        dialog.DestroyWindow();
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    LRESULT Count() { return picker.SendMessage(CB_GETCOUNT); }
    LRESULT Selected() { return picker.SendMessage(CB_GETCURSEL); }
    // Answers null for the no-colour item, whose item carries no entry. The index must be below
    // Count(), since CB_GETITEMDATA answers CB_ERR, which is -1 and not null, for any other.
    const CSystemColor* EntryAt(LRESULT i)
    {
        auto* item = reinterpret_cast<CColorPickerItem*>(picker.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
        return item ? item->GetEntry() : nullptr;
    }

    HINSTANCE module{};
    // The picker's items point into this list, so it is declared before the picker and is
    // destroyed after it.
    CSystemColorList colors;
    CDialog dialog;
    CColorPicker picker;
};

TEST_F(ColorPickerTest, SelectingAColourFindsItsItemOrAppendsOneCustomItem)
{
    picker.FillColors(&colors, "No colour");
    ASSERT_EQ(Count(), 4);
    EXPECT_EQ(EntryAt(0), nullptr) << "the item for no colour comes first";
    // Compares addresses: a listed item refers to the entry in the caller's list, not to a copy.
    EXPECT_EQ(EntryAt(1), &colors[0]);
    struct Case {
        const char* name;
        DWORD color;
        BOOL isColor;
        LRESULT selected;
        LRESULT count;
        BOOL answers;  // GetSelectedColor's answer
    };
    // The order matters, since each case starts from the items the previous ones left. Four items
    // take indices 0 to 3, so the first unlisted colour is appended at 4 and the count becomes 5;
    // the next unlisted one reuses index 4. Of the two special values, 0xFFFFFFFF selects nothing,
    // while 0xFFFFFFFE selects the no-colour item.
    const Case cases[] = {
        {"listed", kBlue, TRUE, 2, 4, TRUE},
        {"same_rgb_another_form", 0x00FF0000 | 0x0000FF00 | 0x00000000, TRUE, 2, 4, TRUE},  // cyan+magenta
        {"nothing", 0xFFFFFFFF, TRUE, -1, 4, FALSE},
        {"no_colour_by_value", 0xFFFFFFFE, TRUE, 0, 4, FALSE},
        {"no_colour_by_flag", kRed, FALSE, 0, 4, FALSE},
        {"not_listed", 0x00FF0000, TRUE, 4, 5, TRUE},
        {"custom_again", 0x00FF0000, TRUE, 4, 5, TRUE},
        {"another_custom_replaces_it", 0x0000FF00, TRUE, 4, 5, TRUE},
        {"listed_after_a_custom", kBlack, TRUE, 3, 5, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picker.SelectColor(c.color, c.isColor), c.selected);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Count(), c.count);
        // An arbitrary mark that shows whether GetSelectedColor wrote to its argument when it
        // answers FALSE.
        DWORD got = 0x12345678;
        EXPECT_EQ(picker.GetSelectedColor(got), c.answers);
        if (!c.answers) {
            EXPECT_EQ(got, 0x12345678u) << "unchanged";
        }
    }
    // The last case selected black at index 3, but the custom item stays in the list with the last
    // unlisted colour given to it.
    ASSERT_NE(EntryAt(4), nullptr);
    EXPECT_STREQ(EntryAt(4)->name, "Custom colour");
    EXPECT_EQ(EntryAt(4)->color, 0x0000FF00u);
}

TEST_F(ColorPickerTest, WithoutANoneItemNoColourSelectsNothing)
{
    picker.FillColors(&colors, nullptr);
    EXPECT_EQ(Count(), 3);
    // With no item ahead of the colours every index is one lower than in the test above, so red is
    // at 0.
    EXPECT_EQ(picker.SelectColor(kRed, TRUE), 0);
    EXPECT_EQ(picker.SelectColor(kRed, FALSE), -1);
    DWORD got = 0;
    EXPECT_FALSE(picker.GetSelectedColor(got));
    // Filled again, the old items go (the sanitizer sees them freed).
    picker.FillColors(&colors, "None");
    // Three colours and the new none item; leftovers from the first filling would make it more.
    EXPECT_EQ(Count(), 4);
}

TEST_F(ColorPickerTest, ItemsDrawASwatchAndTheNameAfterItsDash)
{
    EXPECT_STREQ(CColorPickerItem::ShownName("Basic-Red"), "Red");
    EXPECT_STREQ(CColorPickerItem::ShownName("Black"), "Black");
    // The cut is at the first dash, so later dashes stay in the name.
    EXPECT_STREQ(CColorPickerItem::ShownName("A-B-C"), "B-C");
    picker.FillColors(&colors, "No colour");
    picker.SelectColor(kBlue, TRUE);
    dialog.ShowWindow(SW_SHOW);
    // Painting happens while messages are handled, so the pixels below are valid only after this.
    driver.RunUntilIdle();
    TEXTMETRIC tm{};
    ASSERT_TRUE(picker.GetFontMetrics(&tm));
    RECT field{};
    picker.GetClientRect(&field);
    // The selection field: a blue swatch four average characters wide at its left.
    const int y = (field.top + field.bottom) / 2;
    // Two character widths in from the left lies about the middle of the swatch, away from its
    // edges.
    const COLORREF swatch = TestDriver::PixelAt(picker.GetSafeHwnd(), 3 + 2 * tm.tmAveCharWidth, y);
    EXPECT_EQ(swatch, ColorToRgb(kBlue));
    const std::string shot = TempDir() + "/color_picker.png";
    ASSERT_TRUE(TestDriver::Screenshot(dialog.GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/pickers/fixtures/color_picker.png");
}

TEST_F(ColorPickerTest, TheCustomColourComesFromTheColourDialog)
{
    picker.FillColors(&colors, "No colour");
    picker.SelectColor(kRed, TRUE);
    // The step is set up before the call because ChooseCustomColor does not return until the
    // dialog is closed.
    Script({[&](HWND dlg) { driver.Key(VK_ESCAPE); }});
    EXPECT_FALSE(picker.ChooseCustomColor());
    // Red is the first colour, at index 1 after the no-colour item; Escape has left it selected.
    EXPECT_EQ(Selected(), 1);
    // OK takes the dialog's colour, the selected one to start with: red stays red.
    Script({[&](HWND dlg) { driver.Key(VK_RETURN); }});
    EXPECT_TRUE(picker.ChooseCustomColor());
    DWORD got = 0;
    ASSERT_TRUE(picker.GetSelectedColor(got));
    // Compared as RGB, so the test does not depend on which internal form the dialog's colour was
    // converted back to.
    EXPECT_EQ(ColorToRgb(got), RGB(255, 0, 0));
}

}  // namespace
