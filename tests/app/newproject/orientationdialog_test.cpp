// The orientation step from the program's own resources: the groups each type shows, the
// choices preset from the settings and stored back, the preview named from the buttons and
// drawn from the resource library's metafiles, and Back, Cancel and OK.
#include "app/newproject/orientationdialog.h"

#include "app/core/newprojectsettings.h"
#include "controls/pictures/metafilepicture.h"
#include "platform/base/muldiv.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using D = COrientationDialog;

// Runs the real dialog modally under scripted input and checks what it shows and what it hands
// back. A test fills settings, builds the dialog from them, queues steps with Script and calls
// RunModal, which plays the steps; the lambdas copy control states into locals while the window
// exists, and those locals are checked after it has closed. Picks reach the dialog's members on
// OK, and StoreChoices then writes them into the settings as paper index and layout variant.
// Settings hands out one shared object, so its cases must be used one after another.
class OrientationDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
    }
    // Returns the same static object each time with three fields overwritten, so a reference from
    // an earlier call sees the later values. Finish with one case before asking for the next.
    static CNewProjectSettings* Settings(INT16 type, INT16 variant, INT16 paper)
    {
        static CNewProjectSettings s;
        s.m_type = type, s.m_layoutVariant = variant, s.m_paperIndex = paper;
        return &s;
    }
    // 0 hidden (and disabled), 1 shown and enabled; -1 for a mix.
    static int GroupState(HWND dlg, std::initializer_list<int> ids)
    {
        // -2 means no control looked at yet; the first one replaces it, so it comes back only for
        // an empty list.
        int state = -2;
        for (int id : ids) {
            HWND c = GetDlgItem(dlg, id);
            // A control that is visible but disabled, or hidden but enabled, is a mix by itself
            // and counts as -1.
            const int s = IsWindowVisible(c) && IsWindowEnabled(c) ? 1 : !IsWindowVisible(c) && !IsWindowEnabled(c) ? 0 : -1;
            // -1 sticks: states 1, 0, 0 go to 1, then -1, and stay -1, since 0 does not match it.
            state = state == -2 || state == s ? s : -1;
        }
        return state;
    }
    // Gives the offset of the first checked button, not its id, and relies on the group's ids
    // being consecutive. No button checked gives -1, which differs from the -9 the tests start
    // from, so a script that never ran shows up.
    static int Checked(HWND dlg, int first, int count)
    {
        for (int i = 0; i < count; ++i)
            if (IsDlgButtonChecked(dlg, first + i) == BST_CHECKED)
                return i;
        return -1;
    }
    // Sends a mouse click at the control's screen position, 4 pixels in from the left and halfway
    // down: a button with left 100, top 50 and bottom 70 is hit at (104, 60).
    void ClickButton(HWND dlg, int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, id), &r);
        driver.Click(POINT{r.left + 4, (r.top + r.bottom) / 2});
    }
};

TEST_F(OrientationDialogTest, EachTypeShowsItsGroupsAndItsButtons)
{
    struct Case {
        INT16 type;
        int orientation, fold, panels;
        const char* second;  // the text of the wizard's second button
    };
    // The columns are GroupState answers, so 0 demands both hidden and disabled. The half-fold
    // card has an orientation group but no fold group, the brochure alone shows panels, and the
    // calendar alone has Next. Of the bare numbers, 15 shows the orientation group while 0, 16 and
    // -4 show no group at all.
    const Case cases[] = {
        {PROJECT_POSTER, 1, 0, 0, "Finish"},         {PROJECT_CARD, 1, 1, 0, "Finish"},
        {PROJECT_BANNER, 0, 0, 0, "Finish"},         {PROJECT_CALENDAR, 1, 0, 0, "&Next >"},
        {PROJECT_LABELS, 0, 0, 0, "Finish"},         {PROJECT_ENVELOPE, 0, 0, 0, "Finish"},
        {PROJECT_BUSINESS_CARDS, 1, 0, 0, "Finish"}, {PROJECT_NOTE_CARD, 1, 1, 0, "Finish"},
        {PROJECT_BROCHURE, 1, 0, 1, "Finish"},       {PROJECT_HALF_FOLD_CARD, 1, 0, 0, "Finish"},
        {0, 0, 0, 0, "Finish"},                      {15, 1, 0, 0, "Finish"},
        {16, 0, 0, 0, "Finish"},                     {-4, 0, 0, 0, "Finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        D dialog(*Settings(c.type, 0, 0));
        int orientation = -9, fold = -9, panels = -9;
        std::string second;
        BOOL back = FALSE;
        Script({[&](HWND dlg) {
            orientation = GroupState(dlg, {D::IDC_ORIENTATION_LABEL, D::IDC_FIRST_ORIENTATION, D::IDC_SECOND_ORIENTATION});
            fold = GroupState(dlg, {D::IDC_FOLD_LABEL, D::IDC_FIRST_FOLD, D::IDC_SECOND_FOLD});
            panels = GroupState(dlg, {D::IDC_PANELS_LABEL, D::IDC_TWO_PANELS, D::IDC_THREE_PANELS, D::IDC_FOUR_PANELS});
            second = Text(GetDlgItem(dlg, IDOK));
            back = IsWindowEnabled(GetDlgItem(dlg, CBackdropDialog::IDC_BACK));
            // Escape goes last, after the controls are read, because it ends the modal run and the
            // window with it.
            driver.Key(VK_ESCAPE);
        }});
        EXPECT_EQ(dialog.RunModal(), IDCANCEL);
        EXPECT_EQ(orientation, c.orientation);
        EXPECT_EQ(fold, c.fold);
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(second, c.second);
        EXPECT_TRUE(back);
    }
}

TEST_F(OrientationDialogTest, TheChoicesComeFromTheSettingsAndNameThePreview)
{
    struct Case {
        INT16 type, variant, paper;
        int orientation, fold, panels;  // the buttons checked (-1: none)
        const char* preview;
        const char* first;  // the first orientation button's text
    };
    // The preset buttons come from variant and paper: a card's fold is variant minus 1 and a
    // brochure's panel button is variant minus 2, so brochure variant 3 checks button 1.
    // Out-of-range values are held to the ends: brochure variant 12 gives button 2, -1 gives 0,
    // paper 7 gives orientation 1 and -3 gives 0. The name joins the type, an orientation letter
    // and a fold letter or panel count; card variant 2 on paper 0 is CARD, T, T, WMF. Banner and
    // envelope have no orientation letter, even with the second button checked.
    const Case cases[] = {
        {PROJECT_CARD, 2, 0, 0, 1, 0, "CARDTTWMF", "&Tall"},
        {PROJECT_CARD, 1, 1, 1, 0, 0, "CARDWSWMF", "&Tall"},
        {PROJECT_NOTE_CARD, 2, 1, 1, 1, 0, "NOTECARDWTWMF", "&Tall"},
        {PROJECT_HALF_FOLD_CARD, 2, 0, 0, 0, 0, "HCARDTWMF", "&Tall"},  // no fold choice of its own
        {PROJECT_BROCHURE, 3, 0, 0, 0, 1, "BROCHUREL3WMF", "&Landscape"},
        {PROJECT_BROCHURE, 4, 1, 1, 0, 2, "BROCHUREP4WMF", "&Landscape"},
        {PROJECT_BROCHURE, 12, 0, 0, 0, 2, "BROCHUREL4WMF", "&Landscape"},  // held to four panels
        {PROJECT_BROCHURE, -1, 0, 0, 0, 0, "BROCHUREL2WMF", "&Landscape"},
        {PROJECT_CALENDAR, 0, 1, 1, 0, 0, "CALENDARLMWMF", "&Portrait"},
        {PROJECT_POSTER, 2, 7, 1, 0, 0, "POSTERLWMF", "&Portrait"},  // an orientation beyond the two
        {PROJECT_BUSINESS_CARDS, 0, -3, 0, 0, 0, "BIZCARDPWMF", "&Portrait"},
        {PROJECT_BANNER, 0, 1, 1, 0, 0, "BANNERWMF", "&Portrait"},
        {PROJECT_ENVELOPE, 0, 1, 1, 0, 0, "ENVELOPEWMF", "&Portrait"},
    };
    for (const Case& c : cases) {
        // Traced by preview name because a type, such as the brochure, has several rows.
        SCOPED_TRACE(c.preview);
        D dialog(*Settings(c.type, c.variant, c.paper));
        int orientation = -9, fold = -9, panels = -9;
        std::string first;
        Script({[&](HWND dlg) {
            orientation = Checked(dlg, D::IDC_FIRST_ORIENTATION, 2);
            fold = Checked(dlg, D::IDC_FIRST_FOLD, 2);
            panels = Checked(dlg, D::IDC_TWO_PANELS, 3);
            first = Text(GetDlgItem(dlg, D::IDC_FIRST_ORIENTATION));
            driver.Key(VK_ESCAPE);
        }});
        dialog.RunModal();
        EXPECT_EQ(orientation, c.orientation);
        EXPECT_EQ(fold, c.fold);
        EXPECT_EQ(panels, c.panels);
        // The preview can still be asked for its name and picture through the dialog object after
        // the window has closed.
        EXPECT_EQ(std::string(dialog.GetPreview().GetMetafileName()), c.preview);
        EXPECT_TRUE(dialog.GetPreview().HasPicture()) << "every shipped preview loads";
        EXPECT_EQ(first, c.first);
    }
}

TEST_F(OrientationDialogTest, TheButtonsPickThePreviewAndOkStoresTheChoices)
{
    // A card: wide, folded at the top.
    CNewProjectSettings& card = *Settings(PROJECT_CARD, 1, 0);
    D cardDialog(card);
    std::vector<std::string> names;
    // Two steps, because the clicks have to be worked through before the preview is read; the
    // second step sees the name they lead to.
    Script({[&](HWND dlg) {
                ClickButton(dlg, D::IDC_SECOND_ORIENTATION);
                ClickButton(dlg, D::IDC_SECOND_FOLD);
            },
            [&](HWND dlg) {
                names.push_back(std::string(cardDialog.GetPreview().GetMetafileName()));
                driver.Key(VK_RETURN);
            }});
    ASSERT_EQ(cardDialog.RunModal(), IDOK);
    // Orientation 0 and fold 0 at the start stand for CARDTSWMF, so both letters after CARD have
    // changed.
    EXPECT_EQ(names, (std::vector<std::string>{"CARDWTWMF"}));
    // Orientation 1 becomes paper 1, and fold button 1 becomes variant 2, as a card's variants
    // count from 1.
    cardDialog.StoreChoices(card);
    EXPECT_EQ(card.m_paperIndex, 1);
    EXPECT_EQ(card.m_layoutVariant, 2);

    // A brochure: four panels, then the first orientation (its letter is L); by the keyboard.
    CNewProjectSettings& brochure = *Settings(PROJECT_BROCHURE, 2, 1);
    // Settings has just refilled the object that card also refers to; the card's checks are over
    // by now. This dialog opens on two panels and the second orientation, so both inputs below
    // change something.
    D brochureDialog(brochure);
    Script({[&](HWND dlg) {
                ClickButton(dlg, D::IDC_FOUR_PANELS);
                driver.KeyWith(VK_MENU, 'L');
            },
            [&](HWND dlg) {
                names.push_back(std::string(brochureDialog.GetPreview().GetMetafileName()));
                ClickButton(dlg, IDOK);
            }});
    ASSERT_EQ(brochureDialog.RunModal(), IDOK);
    // The list still holds the card's entry, so only the last one is the brochure's.
    EXPECT_EQ(names.back(), "BROCHUREL4WMF");
    brochureDialog.StoreChoices(brochure);
    EXPECT_EQ(brochure.m_paperIndex, 0);
    EXPECT_EQ(brochure.m_layoutVariant, 4);
}

TEST_F(OrientationDialogTest, StoringTheChoicesFollowsTheType)
{
    struct Case {
        INT16 type;
        int orientation, fold, panels;
        INT16 paper, variant;  // after storing, from variant 7 and paper 5 before
    };
    // Variant 7 in a row means StoreChoices left the field alone, while the paper index is written
    // in every row. Card and note card store fold plus 1, and a fold of -1 gives 1. The brochure
    // stores panels plus 2, so button 1 gives 3. The half-fold card stores orientation plus 1 and
    // ignores the fold: orientation 0 with fold 1 gives 1. Banner and envelope store paper 1 and
    // labels paper 0, against the orientation given.
    const Case cases[] = {
        {PROJECT_CARD, 1, 1, 0, 1, 2},           {PROJECT_CARD, 0, 0, 0, 0, 1},
        {PROJECT_NOTE_CARD, 0, 1, 0, 0, 2},      {PROJECT_NOTE_CARD, 0, -1, 0, 0, 1},
        {PROJECT_BANNER, 0, 0, 0, 1, 7},         {PROJECT_ENVELOPE, 0, 0, 0, 1, 7},
        {PROJECT_LABELS, 1, 0, 0, 0, 7},         {PROJECT_BROCHURE, 1, 0, 1, 1, 3},
        {PROJECT_HALF_FOLD_CARD, 1, 0, 0, 1, 2}, {PROJECT_HALF_FOLD_CARD, 0, 1, 0, 0, 1},
        {PROJECT_POSTER, 1, 1, 2, 1, 7},         {PROJECT_CALENDAR, 0, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CNewProjectSettings settings;
        settings.m_type = c.type;
        D dialog(settings);
        dialog.m_orientation = c.orientation, dialog.m_fold = c.fold, dialog.m_panels = c.panels;
        // Set after the dialog is built, so 7 and 5 cannot come in as presets and serve only to
        // show which fields StoreChoices overwrites. No window is opened here; the members set
        // above take the place of the user's picks.
        settings.m_layoutVariant = 7, settings.m_paperIndex = 5;
        dialog.StoreChoices(settings);
        EXPECT_EQ(settings.m_paperIndex, c.paper);
        EXPECT_EQ(settings.m_layoutVariant, c.variant);
    }
}

TEST_F(OrientationDialogTest, BackAndCancelEndTheStepWithoutTakingTheChoices)
{
    // Both ids are cast to one type because a braced list in a range-for needs a single element
    // type.
    for (UINT button : {static_cast<UINT>(CBackdropDialog::IDC_BACK), static_cast<UINT>(IDCANCEL)}) {
        D dialog(*Settings(PROJECT_POSTER, 0, 0));
        // The pick is made in a step of its own, so the button is already checked when the second
        // step closes the dialog.
        Script({[&](HWND dlg) { ClickButton(dlg, D::IDC_SECOND_ORIENTATION); },
                [&](HWND dlg) { ClickButton(dlg, static_cast<int>(button)); }});
        EXPECT_EQ(dialog.RunModal(), static_cast<int>(button));
        EXPECT_EQ(dialog.m_orientation, 0) << "the choice is taken only by OK";
    }
}

TEST_F(OrientationDialogTest, APictureWiderThanThePreviewFillsItsWidthBetweenFaceMargins)
{
    D dialog(*Settings(PROJECT_BANNER, 0, 1));
    RECT client{};
    COLORREF above = 0, top = 0, inside = 0, left = 0;
    int fittedTop = 0;
    Script({[&](HWND dlg) {
        HWND preview = GetDlgItem(dlg, D::IDC_PREVIEW);
        GetClientRect(preview, &client);
        const int w = client.right, h = client.bottom;
        // The expected fit is full width with the height in proportion, rounded by MulDiv. With a
        // preview 220 wide and 200 high the picture is 40 high and starts at 80, so row 79 must be
        // face colour and row 80 frame. The checks are exact to the pixel, so a different rounding
        // in the dialog could fail them.
        const int fittedHeight = MulDiv(2000, w, 11000);  // the banner preview is 11 by 2 inches
        fittedTop = (h - fittedHeight) / 2;
        above = TestDriver::PixelAt(preview, w / 2, fittedTop - 1);
        top = TestDriver::PixelAt(preview, w / 2, fittedTop);
        left = TestDriver::PixelAt(preview, 0, fittedTop + fittedHeight / 2);
        // Four pixels in is past the frame, on the picture's white ground; at 0 the frame itself
        // is read.
        inside = TestDriver::PixelAt(preview, 4, fittedTop + fittedHeight / 2);
        driver.Key(VK_ESCAPE);
    }});
    dialog.RunModal();
    // Stops here if the picture fills the height, since there would then be no margin row above it
    // to compare.
    ASSERT_GT(fittedTop, 0);
    EXPECT_EQ(above, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(top, GetSysColor(COLOR_BTNSHADOW)) << "the sunken frame starts at the fitted top";
    EXPECT_EQ(left, GetSysColor(COLOR_BTNSHADOW)) << "the picture reaches the left edge";
    EXPECT_EQ(inside, RGB(255, 255, 255));
}

TEST_F(OrientationDialogTest, AMissingPreviewLeavesThePictureOutAndTheStepWorks)
{
    // A type without a row of its own asks for a name no resource has.
    D dialog(*Settings(0, 0, 0));
    // Return rather than Escape: the run has to end with IDOK to show that the step works without
    // a picture.
    Script({[&](HWND) { driver.Key(VK_RETURN); }});
    EXPECT_EQ(dialog.RunModal(), IDOK);
    // Only the common ending of the names is left, as type 0 adds nothing in front of it.
    EXPECT_EQ(std::string(dialog.GetPreview().GetMetafileName()), "WMF");
    EXPECT_FALSE(dialog.GetPreview().HasPicture());
    // A name that is not there, asked for directly.
    CMetafilePreview preview;
    // One object, no dialog, and a name that loads between two that do not: HasPicture has to
    // follow the latest name, so a picture loaded before must be dropped.
    preview.SetMetafileName("NOSUCHPREVIEWWMF");
    EXPECT_FALSE(preview.HasPicture());
    preview.SetMetafileName("CARDTSWMF");
    EXPECT_TRUE(preview.HasPicture());
    preview.SetMetafileName("");
    EXPECT_FALSE(preview.HasPicture());
}

TEST_F(OrientationDialogTest, LooksAsAUserSeesIt)
{
    struct Shot {
        INT16 type, variant, paper;
        const char* name;
    };
    // One shot for each arrangement of groups: orientation with fold, orientation with panels, and
    // orientation alone.
    for (const Shot& s : {Shot{PROJECT_CARD, 1, 0, "orientation_card"}, Shot{PROJECT_BROCHURE, 3, 0, "orientation_brochure"},
                          Shot{PROJECT_CALENDAR, 0, 1, "orientation_calendar"}}) {
        // Declared outside the lambda, which captures it by reference and runs inside RunModal;
        // the comparison afterwards reads the same path.
        const std::string shot = files.Picture(std::string(s.name) + ".png");
        Script({[&](HWND dlg) {
            EXPECT_TRUE(TestDriver::Screenshot(dlg, shot));
            driver.Key(VK_ESCAPE);
        }});
        // The temporary dialog lives to the end of this statement, which covers the whole modal
        // run.
        D(*Settings(s.type, s.variant, s.paper)).RunModal();
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR "/tests/app/newproject/fixtures/") + s.name + ".png");
    }
}

}  // namespace
