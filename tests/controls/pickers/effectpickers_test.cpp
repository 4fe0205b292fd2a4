// The outline and shadow pickers in a dialog of the test's own with the program's texts: what
// they list, what selecting a value finds (or appends as the one custom item), the custom width
// asked through the program's dialog, and their samples as a person sees them opened.
#include "controls/pickers/effectpickers.h"

#include "app/core/resourcestring.h"
#include "controls/buttons/spinbutton.h"
#include "controls/pickers/linewidthpicker.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks two owner-drawn combo boxes, one for outlines and one for shadows, that share a dialog.
// The fixture fills both from the program's own tables, so the row numbers in the tests are
// positions in those tables and shift if a row is added. A value that is not in the table goes to
// a single custom item after the last row, at 12 for outlines and at 9 for shadows. The tests
// select by value, by key, by mouse and through the width dialog, then look at the items, the
// notifications to the owner and the painted samples.
constexpr int kOutline = 156, kShadow = 157;

// Only the dialog template is here; the names of the items come from the program's resources. The
// ids 156 and 157 must match kOutline and kShadow.
constexpr const char kScript[] = R"(
800 DIALOG 0, 0, 150, 170
STYLE WS_POPUP | WS_CAPTION
CAPTION "Effects"
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX 156, 8, 8, 130, 150, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP
    COMBOBOX 157, 8, 26, 130, 130, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_TABSTOP
END
)";

// One selection and what it leads to. The count belongs to the state after all earlier cases,
// because a custom item stays once it has been added.
struct OutlineCase {
    const char* name;
    // The fields in order are the name, the kind, the relative flag and the width. With the flag
    // at 0 the width is in points with 16 fraction bits, so 3 << 16 is 3 pt; with the flag at 1 it
    // is a relative width such as 786.
    OutlineChoice value;
    int selected;
    int count;
    const char* shown;
};
[[maybe_unused]] void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

// Keeps the notifications its controls send (the id in wParam, the code in the high word of
// lParam).
class NotedDialog : public CDialog {
public:
    // Notes the message and then hands it to the base class, so the dialog handles commands as it
    // would without the recording.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        noted.push_back({static_cast<int>(wParam), HIWORD(lParam)});
        return CDialog::OnCommand(wParam, lParam);
    }
    // Grows until a test clears it, so clear it just before the action whose notifications are to
    // be checked.
    std::vector<std::pair<int, int>> noted;
};

class EffectPickersTest : public dlgtest::FrameworkDialogFixture {
protected:
    // Two resource modules take turns. The program's is stored first, the script's is current just
    // while the dialog is created, and then the program's is put back so that the width dialog can
    // be found later. The spin button class must be registered before that dialog opens.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        program = AfxGetResourceHandle();
        SetResourceLibrary(program);
        ASSERT_TRUE(RegisterSpinButtonClass());
        module = Load(kScript);
        ASSERT_TRUE(module);
        UseResources(module);
        ASSERT_TRUE(dialog.Create(800));
        // Without this the program's width dialog would be looked up in the script's module.
        UseResources(program);
        outline.SubclassDlgItem(kOutline, &dialog);
        // The combo box was measured while the dialog was created, before the picker was attached,
        // so its item height has to be asked for again.
        outline.RemeasureItems();
        shadow.SubclassDlgItem(kShadow, &dialog);
        shadow.RemeasureItems();
        // Used for both tables in turn: each call overwrites it with the row count of the table it
        // returns, so each Fill must come before the next call.
        int n = 0;
        const OutlineChoice* outlines = OutlineChoices(&n);
        outline.FillOutlines(outlines, n);
        const ShadowChoice* shadows = ShadowChoices(&n);
        shadow.FillShadows(shadows, n);
    }
    // Destroys the window before its resources go. Just the script's module is freed here, and it
    // may be null when SetUp stopped early.
    void TearDown() override
    {
        dialog.DestroyWindow();
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    // Item must be the item class of the given combo box, because the item data is cast to it
    // without a check. The names are copied, so the result stays valid after the combo box is
    // filled again.
    template <class Item>
    static std::vector<std::string> Names(CWnd& combo)
    {
        std::vector<std::string> names;
        const LRESULT count = combo.SendMessage(CB_GETCOUNT);
        for (LRESULT i = 0; i < count; ++i)
            names.push_back(
                reinterpret_cast<Item*>(combo.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)))->GetName().str());
        return names;
    }
    static int Count(CWnd& combo) { return static_cast<int>(combo.SendMessage(CB_GETCOUNT)); }
    static int Selected(CWnd& combo) { return static_cast<int>(combo.SendMessage(CB_GETCURSEL)); }

    HINSTANCE module{}, program{};
    NotedDialog dialog;
    COutlinePicker outline;
    CShadowPicker shadow;
};

TEST_F(EffectPickersTest, ListTheProgramsOutlinesAndShadowsByName)
{
    EXPECT_EQ(Names<COutlinePickerItem>(outline),
              (std::vector<std::string>{"No outline", "Hairline", "Thin", "Medium", "Thick", "Shaded", "Double",
                                        "Slanted", "1 pt", "2 pt", "4 pt", "8 pt"}));
    EXPECT_EQ(Names<CShadowPickerItem>(shadow),
              (std::vector<std::string>{"No shadow", "Lower right", "Lower left", "Upper right", "Upper left",
                                        "Block, lower right", "Block, lower left", "Block, upper right",
                                        "Block, upper left"}));
    // Filled again, the old items and the custom one go (the sanitizer sees them freed).
    outline.SelectOutline(OutlineChoice{0, -1, 0, 3 << 16});
    // The 3 pt outline selected above was not in the table and so made a thirteenth item, which
    // the new filling has to remove.
    int n = 0;
    const OutlineChoice* table = OutlineChoices(&n);
    outline.FillOutlines(table, n);
    EXPECT_EQ(Count(outline), 12);
    // -1 means that there is no custom item.
    EXPECT_EQ(outline.GetCustomIndex(), -1);
}

TEST_F(EffectPickersTest, AnOutlineFindsItsRowOrOneCustomItem)
{
    // A match needs the kind, the relative flag and the width to agree. The value 786 is row 3 as
    // a relative width, but as points it is 786 / 65536, about 0.01, which becomes a custom item
    // shown as 0 pt. The relative width 600 is not in the table either, and its text gives it in
    // points, as 3 pt. The first case adds the thirteenth item and the later ones reuse it or
    // leave it alone.
    const OutlineCase cases[] = {
        {"three points is not listed", {0, -1, 0, 3 << 16}, 12, 13, "Custom: 3 pt"},
        {"five points replaces it", {0, -1, 0, 5 << 16}, 12, 13, "Custom: 5 pt"},
        {"two points is row 9, the custom item stays", {0, -1, 0, 2 << 16}, 9, 13, "2 pt"},
        {"the medium relative width", {0, -1, 1, 786}, 3, 13, "Medium"},
        {"the name is not compared", {22350, 4, 1, 0}, 7, 13, "Slanted"},
        {"none", {0, 0, 0, 0}, 0, 13, "No outline"},
        {"points of a relative width's value", {0, -1, 0, 786}, 12, 13, "Custom: 0 pt"},
        {"a relative width not listed", {0, -1, 1, 600}, 12, 13, "Custom: 3 pt"},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline.SelectOutline(c.value), c.selected);
        EXPECT_EQ(Count(outline), c.count);
        const OutlineChoice* chosen = outline.GetSelectedOutline();
        // Stops here on null, which is the answer when nothing is selected, because the next lines
        // read through the pointer.
        ASSERT_TRUE(chosen);
        // The name is left out of the comparison: the Slanted case passes a name of its own and
        // still finds the table's row.
        EXPECT_EQ(chosen->m_kind, c.value.m_kind);
        EXPECT_EQ(chosen->m_relative, c.value.m_relative);
        EXPECT_EQ(chosen->m_width, c.value.m_width);
        EXPECT_EQ(reinterpret_cast<COutlinePickerItem*>(outline.SendMessage(CB_GETITEMDATA, c.selected))->GetName(),
                  c.shown);
    }
    // A mixed outline selects nothing and answers nothing.
    EXPECT_EQ(outline.SelectOutline(OutlineChoice{0, kMixedEffectKind, 0, 0}), -1);
    EXPECT_EQ(outline.GetSelectedOutline(), nullptr);
}

TEST_F(EffectPickersTest, AShadowFindsItsRowOrOneCustomItemNamedByItsKind)
{
    // After the name, the kind and the on flag come the two offsets. A negative first offset is to
    // the left and a positive second one is up, so this is the upper left shadow in row 4.
    EXPECT_EQ(shadow.SelectShadow(ShadowChoice{0, 1, 1, -1280, 1280}), 4);
    // Offsets of 2560 are not in the table, so a tenth item appears at index 9.
    EXPECT_EQ(shadow.SelectShadow(ShadowChoice{0, 1, 1, 2560, -2560}), 9);
    EXPECT_EQ(Names<CShadowPickerItem>(shadow).back(), "Custom shadow");
    EXPECT_EQ(shadow.SelectShadow(ShadowChoice{0, 2, 1, 2560, 2560}), 9);
    EXPECT_EQ(Count(shadow), 10) << "one custom item at most";
    // The same custom item has been given the new value, and its name has followed the kind from 1
    // to 2.
    EXPECT_EQ(Names<CShadowPickerItem>(shadow).back(), "Custom block");
    // The on flag counts.
    EXPECT_EQ(shadow.SelectShadow(ShadowChoice{0, 1, 0, 1280, -1280}), 9);
    // An outline of the rule: with the flag at 0 the shadow matches no row, so it becomes the
    // custom item although its offsets are of the listed size.
    EXPECT_EQ(Names<CShadowPickerItem>(shadow).back(), "Custom shadow");
    EXPECT_EQ(shadow.SelectShadow(ShadowChoice{0, kMixedEffectKind, 1, 0, 0}), -1);
    EXPECT_EQ(shadow.GetSelectedShadow(), nullptr);
}

TEST_F(EffectPickersTest, KeysAndTheMouseChooseAndNotifyTheOwner)
{
    dialog.ShowWindow(SW_SHOW);
    outline.SelectOutline(OutlineChoice{0, -1, 1, 786});
    outline.SetFocus();
    driver.RunUntilIdle();
    // Showing the dialog and moving the focus may have sent notifications of their own; clearing
    // here leaves those caused by the key.
    dialog.noted.clear();
    driver.Key(VK_DOWN);
    driver.RunUntilIdle();
    ASSERT_TRUE(outline.GetSelectedOutline());
    // The selection started at 786 in row 3, and one press of Down moves it to row 4.
    EXPECT_EQ(outline.GetSelectedOutline()->m_width, 1146) << "the next row, thick";
    // Searches the list instead of comparing it whole, because a combo box sends other codes
    // around a change of selection.
    EXPECT_NE(std::find(dialog.noted.begin(), dialog.noted.end(), std::pair<int, int>{kOutline, CBN_SELCHANGE}),
              dialog.noted.end());
    // Opened with the mouse, a click on the first row chooses no shadow.
    dialog.noted.clear();
    shadow.SelectShadow(ShadowChoice{0, 1, 1, 1280, -1280});
    RECT field{};
    shadow.GetClientRect(&field);
    // Four pixels in from the right edge is on the drop-down button.
    driver.Click(TestDriver::At(shadow.GetSafeHwnd(), field.right - 4, field.bottom / 2));
    driver.RunUntilIdle();
    // If the list were not open, the next click would land on whatever lies below the field.
    ASSERT_TRUE(shadow.SendMessage(CB_GETDROPPEDSTATE));
    // The open list starts right under the field, so four pixels below its bottom edge is inside
    // the first row.
    driver.Click(TestDriver::At(shadow.GetSafeHwnd(), 20, field.bottom + 4));
    driver.RunUntilIdle();
    ASSERT_TRUE(shadow.GetSelectedShadow());
    EXPECT_EQ(shadow.GetSelectedShadow()->m_kind, 0);
    EXPECT_NE(std::find(dialog.noted.begin(), dialog.noted.end(), std::pair<int, int>{kShadow, CBN_SELCHANGE}),
              dialog.noted.end());
}

TEST_F(EffectPickersTest, TheCustomWidthComesFromTheWidthDialog)
{
    struct Case {
        const char* name;
        const char* typed;
        int selected;
        const char* shown;
    } cases[] = {
        {"none", "none", 0, "No outline"},
        {"hairline by its first letter", "h", 1, "Hairline"},
        {"a listed width", "4", 10, "4 pt"},
        {"a width not listed", "12", 12, "Custom: 12 pt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the call, since ChooseCustomOutlineWidth returns only when the dialog has
        // closed. The step replaces the whole text and confirms it with Enter.
        Script({[&](HWND dlg) {
            Retype(dlg, IDC_CUSTOM_WIDTH, c.typed);
            driver.Key(VK_RETURN);
        }});
        EXPECT_TRUE(outline.ChooseCustomOutlineWidth(72));
        // A typed width goes through the same search as SelectOutline: 4 is found as row 10, while
        // 12 is in no row and takes the custom item at 12.
        EXPECT_EQ(Selected(outline), c.selected);
        EXPECT_EQ(reinterpret_cast<COutlinePickerItem*>(outline.SendMessage(CB_GETITEMDATA, c.selected))->GetName(),
                  c.shown);
    }
    // The dialog starts from the selected width in points; Cancel changes nothing.
    std::string start;
    Script({[&](HWND dlg) {
        char text[16] = {};
        GetDlgItemText(dlg, IDC_CUSTOM_WIDTH, text, sizeof text);
        start = text;
        driver.Key(VK_ESCAPE);
    }});
    EXPECT_FALSE(outline.ChooseCustomOutlineWidth(72));
    // The last case left the custom 12 pt outline selected, and that is what the field shows when
    // the dialog opens.
    EXPECT_EQ(start, "12");
    EXPECT_EQ(Selected(outline), 12);
}

TEST_F(EffectPickersTest, BarsFollowTheWidthAndShadowSamplesTheirKind)
{
    // The thickness of the sample bar in whole points. The three relative widths give 2, 4 and 6,
    // a width in points gives its own value, and an outline of kind 1 with no width gives 0.
    struct Bar {
        OutlineChoice choice;
        int points;
    } bars[] = {{{0, -1, 1, 491}, 2}, {{0, -1, 1, 786}, 4}, {{0, -1, 1, 1146}, 6}, {{0, -1, 0, 3 << 16}, 3},
                {{0, 1, 0, 0}, 0}};
    for (const Bar& b : bars)
        EXPECT_EQ(COutlinePickerItem::BarPoints(b.choice), b.points);

    // The focus goes to the dialog itself, so that no focused look of a picker mixes with the
    // pixels counted below.
    dialog.ShowWindow(SW_SHOW);
    ::SetFocus(dialog.m_hWnd);
    driver.RunUntilIdle();
    TEXTMETRIC tm{};
    ASSERT_TRUE(shadow.GetFontMetrics(&tm));
    RECT field{};
    shadow.GetClientRect(&field);
    // The grey of the shadow in the selection field's sample.
    auto greyPixels = [&] {
        // Counts exact matches of one grey in the left strip of the field, which holds the sample.
        // The number means little alone; the test compares counts taken from the same strip.
        int grey = 0;
        for (int x = 0; x < 2 + 4 * tm.tmAveCharWidth; ++x)
            for (int y = 0; y < field.bottom; ++y)
                if (TestDriver::PixelAt(shadow.GetSafeHwnd(), x, y) == RGB(128, 128, 128))
                    ++grey;
        return grey;
    };
    shadow.SelectShadow(ShadowChoice{0, 1, 1, 1280, -1280});
    // The field has to be repainted before it is counted, here and after the two selections that
    // follow.
    driver.RunUntilIdle();
    const int soft = greyPixels();
    shadow.SelectShadow(ShadowChoice{0, 2, 1, 1280, -1280});
    driver.RunUntilIdle();
    const int solid = greyPixels();
    shadow.SelectShadow(ShadowChoice{0, 0, 0, 0, 0});
    driver.RunUntilIdle();
    // The field's own frame is grey too.
    const int none = greyPixels();
    // The count without a shadow is the base line, since the frame's grey is in all three counts.
    EXPECT_GT(soft, none);
    EXPECT_GT(solid, soft) << "a block draws every step between the shadow and the characters";

    // Opened, as a person sees them.
    outline.SelectOutline(OutlineChoice{0, -1, 1, 786});
    outline.SetFocus();
    // F4 opens the list of a combo box that has the focus, so SetFocus must come first.
    driver.Key(VK_F4);
    driver.RunUntilIdle();
    const std::string shot = TempDir() + "/outline_picker.png";
    ASSERT_TRUE(TestDriver::Screenshot(dialog.GetSafeHwnd(), shot));
    orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/controls/pickers/fixtures/outline_picker.png");
    // Closes the outline list so that it does not cover the shadow picker in the second picture.
    driver.Key(VK_ESCAPE);
    shadow.SelectShadow(ShadowChoice{0, 2, 1, -1280, 1280});
    shadow.SetFocus();
    driver.Key(VK_F4);
    driver.RunUntilIdle();
    const std::string shadows = TempDir() + "/shadow_picker.png";
    ASSERT_TRUE(TestDriver::Screenshot(dialog.GetSafeHwnd(), shadows));
    orvtest::ExpectPngMatchesFixture(shadows, ORV_SOURCE_DIR "/tests/controls/pickers/fixtures/shadow_picker.png");
    driver.Key(VK_ESCAPE);
    driver.RunUntilIdle();
}

}  // namespace
