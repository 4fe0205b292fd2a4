// The wizard sheet driven as a person drives it: through every page with Back, Next and
// Finish, a page that refuses to be left, a Finish that is not ready, Cancel, Escape and the
// close box, the keyboard across the page and the sheet's buttons, its layout from the first
// page, and a preview page's picture.
#include "controls/sheets/wizardsheet.h"

#include "platform/resources/rc.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives modal wizards built from the dialog templates in this script. The three page classes set
// the sheet's buttons when shown and write what they are asked into the shared Log. A test adds
// its pages, queues steps, and calls DoModal, whose loop runs one step at each idle point; the
// result, the log and the owner's state are compared after it returns. A step has to end the
// wizard, by Finish, Cancel, a close message or a quit message. Buttons are found through the
// sheet and other controls through their page, as the two are separate windows.
constexpr const char kScript[] = R"(
600 DIALOG 0, 0, 200, 90
STYLE WS_CHILD | WS_CAPTION
CAPTION "Your Name"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "N&ame:", 601, 6, 8, 40, 9
    EDITTEXT 602, 50, 6, 100, 12, ES_AUTOHSCROLL | WS_TABSTOP
    AUTORADIOBUTTON "&Portrait", 603, 6, 26, 80, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "&Landscape", 604, 6, 40, 80, 10
END
610 DIALOG 0, 0, 200, 90
STYLE WS_CHILD
CAPTION "Ready"
FONT 8, "MS Sans Serif"
BEGIN
    AUTOCHECKBOX "&Ready to go on", 611, 6, 8, 120, 10, WS_TABSTOP
    PUSHBUTTON "&Try it", 612, 6, 30, 50, 14, WS_TABSTOP
    EDITTEXT 613, 6, 50, 100, 30, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP
END
620 DIALOG 0, 0, 100, 40
STYLE WS_CHILD
CAPTION "Done"
FONT 8, "MS Sans Serif"
BEGIN
    AUTOCHECKBOX "&Checked it all", 621, 6, 8, 90, 10, WS_TABSTOP
END
630 DIALOG 0, 0, 200, 90
STYLE WS_CHILD
CAPTION "Picture"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "This is how it will look:", -1, 6, 6, 120, 9
    CONTROL "", 516, "STATIC", SS_BLACKRECT, 6, 18, 90, 60
END
STRINGTABLE
BEGIN
    97, "< &Back"
    98, "&Next >"
    99, "Finish"
    107, "Cancel"
    640, "Test Wizard"
    641, "The Second Step"
END
)";

// Shared by the page classes and kept for the whole program run, so the fixture empties it for
// each test.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The first page: a name, read when Next leaves the page.
class CNamePage : public COrvWizardPropertyPage {
public:
    CNamePage() : COrvWizardPropertyPage(600) {}
    std::string name;
    BOOL OnSetActive() override
    {
        if (!COrvWizardPropertyPage::OnSetActive())
            return FALSE;
        // Written after the base class has accepted the activation, so an entry means that the
        // page was really shown.
        Log().push_back("name shown");
        // Without the Back flag the first page shows a disabled Back button.
        GetSheet()->SetWizardButtons(COrvWizardPropertySheet::WIZB_NEXT);
        return TRUE;
    }
    // Zero lets the wizard move on. The name is copied here, while the edit still exists, so the
    // test can read it after the wizard's windows are gone.
    LRESULT OnWizardNext() override
    {
        CString text;
        GetDlgItemText(602, text);
        name = static_cast<LPCSTR>(text);
        return 0;
    }
};

// The second page refuses to be left until its box is checked; with `gated` its Next stays
// disabled until then.
class CReadyPage : public COrvWizardPropertyPage {
public:
    // The second number is a caption string. It takes the place of the template's caption, so the
    // page is called "The Second Step" and not "Ready".
    explicit CReadyPage(bool gated = false) : COrvWizardPropertyPage(610, 641), m_gated(gated) {}
    BOOL OnSetActive() override
    {
        if (!COrvWizardPropertyPage::OnSetActive())
            return FALSE;
        Log().push_back("ready shown");
        Flags();
        return TRUE;
    }
    // Any answer but zero would keep the page; 1 is given here while the box is clear. The request
    // is logged first, so refused attempts count as well.
    LRESULT OnWizardNext() override
    {
        Log().push_back("ready next");
        return IsDlgButtonChecked(611) ? 0 : 1;
    }
    LRESULT OnWizardBack() override
    {
        Log().push_back("ready back");
        return 0;
    }
    // Notes the cancel and does nothing more; ending the wizard is left to the sheet.
    void OnCancel() override { Log().push_back("ready cancel"); }

protected:
    // The buttons are set as a whole, so Back is named each time along with Next. Next is left out
    // only for a gated page whose box is clear.
    void Flags()
    {
        const bool ready = IsDlgButtonChecked(611) != 0;
        GetSheet()->SetWizardButtons(COrvWizardPropertySheet::WIZB_BACK |
                                     (!m_gated || ready ? COrvWizardPropertySheet::WIZB_NEXT : 0));
    }
    void OnReady() { Flags(); }
    void OnTry() { Log().push_back("tried"); }
    bool m_gated;
    DECLARE_MESSAGE_MAP()
};

// Ties the two controls to their handlers: a click on the box works out the buttons afresh, and
// the push button just leaves a log entry.
BEGIN_MESSAGE_MAP(CReadyPage, COrvWizardPropertyPage)
ON_BN_CLICKED(611, OnReady)
ON_BN_CLICKED(612, OnTry)
END_MESSAGE_MAP()

// The last page: Finish is disabled until the box is checked, and refuses without it.
class CDonePage : public COrvWizardPropertyPage {
public:
    // gate and refuse are separate so that a test can enable Finish and still have the page turn
    // it down.
    BOOL gate = TRUE;    // Finish disabled until the box is checked
    BOOL refuse = TRUE;  // Finish refused until the box is checked
    CDonePage() : COrvWizardPropertyPage(620) {}
    BOOL OnSetActive() override
    {
        if (!COrvWizardPropertyPage::OnSetActive())
            return FALSE;
        Log().push_back("done shown");
        Flags();
        return TRUE;
    }
    // Logs each request, then accepts if the box is checked or refusing is switched off.
    BOOL OnWizardFinish() override
    {
        Log().push_back("finish asked");
        return IsDlgButtonChecked(621) != 0 || !refuse;
    }

protected:
    // Runs when the page is shown and when its box is clicked. Changing gate from outside
    // therefore does not touch the button until one of these happens.
    void Flags()
    {
        const bool ready = IsDlgButtonChecked(621) != 0;
        GetSheet()->SetWizardButtons(
            COrvWizardPropertySheet::WIZB_BACK |
            (ready || !gate ? COrvWizardPropertySheet::WIZB_FINISH : COrvWizardPropertySheet::WIZB_DISABLEDFINISH));
    }
    void OnChecked() { Flags(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDonePage, COrvWizardPropertyPage)
ON_BN_CLICKED(621, OnChecked)
END_MESSAGE_MAP()

class CPictureSheet : public COrvPreviewWizardSheet {
public:
    using COrvPreviewWizardSheet::COrvPreviewWizardSheet;
    CBitmap picture;
    // Gives null until a bitmap has been attached, so the picture has to be made before the wizard
    // is run.
    CBitmap* GetPreviewBitmap() override { return picture.m_hObject ? &picture : nullptr; }
    // Replaces the title from the string table, so this sheet is found by "Picture Wizard" and not
    // by the fixture's Sheet().
    void OnInitSheet() override { SetWindowText("Picture Wizard"); }
};

class WizardTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        Log().clear();
        module = Load(kScript);
        ASSERT_TRUE(module);
        UseResources(module);
        // Made with new and not deleted here: an MFC frame window deletes itself when its window
        // is destroyed.
        owner = new CFrameWnd;
        ASSERT_TRUE(owner->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 600, 400}));
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // SetUp may have stopped before the owner or its window was made, so both are tested. The
        // module is freed last, after the windows and the base fixture.
        if (owner && owner->m_hWnd)
            owner->DestroyWindow();
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    // The steps run one at each idle point of the wizard's loop.
    void Steps(std::vector<std::function<void()>> steps)
    {
        for (auto& s : steps)
            driver.Then(std::move(s));
    }
    // Searches by title at the time of the call, so it finds a window only while a wizard with
    // that title is open.
    static HWND Sheet() { return TestDriver::FindByText("Test Wizard"); }
    static HWND Button(UINT id) { return GetDlgItem(Sheet(), static_cast<int>(id)); }
    void Press(HWND window)
    {
        // A client rectangle starts at 0, 0, so half of right and bottom is the centre.
        RECT r{};
        GetClientRect(window, &r);
        driver.Click(TestDriver::At(window, r.right / 2, r.bottom / 2));
    }
    void PressButton(UINT id) { Press(Button(id)); }
    HWND PageItem(const COrvWizardPropertyPage& page, int id) const { return GetDlgItem(page.m_hWnd, id); }

    HINSTANCE module{};
    CFrameWnd* owner = nullptr;
};

// Goes forward, back, forward again and on to the end. The log shows the order in which the sheet
// called the pages, and the owner is looked at both during and after the run.
TEST_F(WizardTest, BackNextAndFinishGoThroughEveryPageAndTheOwnerWaits)
{
    CNamePage name;
    CReadyPage ready;
    CDonePage done;
    // Finish is enabled as soon as the last page shows and is accepted without the box.
    done.gate = done.refuse = FALSE;
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&name);
    wizard.AddPage(&ready);
    wizard.AddPage(&done);
    wizard.SetWizardMode();
    std::vector<int> seen;
    std::string nextText, finishText;
    BOOL ownerEnabled = TRUE;
    Steps({[&] {
               seen.push_back(wizard.GetActiveIndex());
               ownerEnabled = owner->IsWindowEnabled();
               EXPECT_FALSE(IsWindowEnabled(Button(COrvWizardPropertySheet::ID_BACK)));
               // The text must be in the edit before Next is pressed, as the page reads it when it
               // is left.
               SetDlgItemText(name.m_hWnd, 602, "Ada");
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               EXPECT_FALSE(name.IsWindowVisible()) << "the page left is hidden";
               PressButton(COrvWizardPropertySheet::ID_BACK);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] {
               // Sets the mark without a click message. That is enough here, because the page is
               // not gated and looks at the box itself when Next is pressed.
               CheckDlgButton(ready.m_hWnd, 611, BST_CHECKED);
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               // Finish is the same button as Next with another text, so it is reached by ID_NEXT.
               finishText = Text(Button(COrvWizardPropertySheet::ID_NEXT));
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           }});
    EXPECT_EQ(wizard.DoModal(), COrvWizardPropertySheet::kFinished);
    // The fourth step does not note its index, so the second visit to page 1 is missing from this
    // list.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_FALSE(ownerEnabled) << "the owner is disabled while the wizard runs";
    EXPECT_TRUE(owner->IsWindowEnabled());
    EXPECT_EQ(name.name, "Ada");
    EXPECT_EQ(finishText, "Finish");
    // "ready next" appears once, because the first visit to that page ended with Back. The name
    // page does not log its Next.
    EXPECT_EQ(Log(), (std::vector<std::string>{"name shown", "ready shown", "ready back", "name shown", "ready shown",
                                               "ready next", "done shown", "finish asked"}));
    EXPECT_FALSE(wizard.m_hWnd);
    EXPECT_EQ(ready.GetCaption(), "The Second Step") << "a caption string wins";
    EXPECT_EQ(name.GetCaption(), "Your Name") << "else the template's caption";
}

// Tries Next by mouse, Ctrl+Tab and Enter while it is disabled, then checks the box and goes
// forward and back by keyboard.
TEST_F(WizardTest, APageThatRefusesToBeLeftOrANextNotYetEnabledKeepsItsPlace)
{
    CNamePage name;
    CReadyPage ready(true);
    CDonePage done;
    // The last argument is the index of the page to start with, here the gated one.
    COrvWizardPropertySheet wizard(640, owner, 1);
    wizard.AddPage(&name);
    wizard.AddPage(&ready);
    wizard.AddPage(&done);
    std::vector<int> seen;
    Steps({[&] {
               EXPECT_FALSE(IsWindowEnabled(Button(COrvWizardPropertySheet::ID_NEXT)));
               // A click on a disabled button must have no effect; the index noted three steps
               // later is still 1.
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] {
               // Neither the keyboard's shortcut nor Enter passes a disabled Next.
               driver.KeyWith(VK_CONTROL, VK_TAB);
           },
           [&] {
               SetFocus(PageItem(ready, 611));
               driver.Key(VK_RETURN);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               // A real click is needed: it sends the notification that leads to OnReady, while
               // setting the mark with CheckDlgButton would leave Next disabled.
               Press(PageItem(ready, 611));  // the box: Next comes on
           },
           [&] {
               EXPECT_TRUE(IsWindowEnabled(Button(COrvWizardPropertySheet::ID_NEXT)));
               driver.KeyWith(VK_CONTROL, VK_TAB);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               // Shift is held down by separate calls around Ctrl+Tab, since KeyWith takes one
               // modifier. The three keys together go back a page.
               driver.KeyDown(VK_SHIFT);
               driver.KeyWith(VK_CONTROL, VK_TAB);
               driver.KeyUp(VK_SHIFT);
           },
           [&] {
               seen.push_back(wizard.GetActiveIndex());
               PressButton(IDCANCEL);
           }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
    // The one request comes from the Ctrl+Tab after the box was checked; the three earlier tries
    // did not get as far as the page.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), std::string("ready next")), 1)
        << "a disabled Next never asked the page";
    EXPECT_EQ(Log().back(), "ready cancel") << "the page hears of the cancel";
}

// Separates a disabled Finish, where the page is not asked, from an enabled one that the page
// refuses. The wizard stays open in both cases.
TEST_F(WizardTest, AFinishThatIsNotReadyDoesNothingAndAReadyOneEnds)
{
    CDonePage done;
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&done);
    std::string text;
    BOOL enabled = TRUE;
    Steps({[&] {
               text = Text(Button(COrvWizardPropertySheet::ID_NEXT));
               enabled = IsWindowEnabled(Button(COrvWizardPropertySheet::ID_NEXT));
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] { driver.KeyWith(VK_CONTROL, VK_TAB); },
           [&] { driver.Key(VK_RETURN); },
           [&] {
               EXPECT_TRUE(wizard.m_hWnd);
               // Finish enabled, but the page still refuses: the wizard stays.
               done.gate = FALSE;
               // Clearing gate does not update the button by itself, so Finish is enabled directly
               // on the sheet.
               wizard.SetWizardButtons(COrvWizardPropertySheet::WIZB_FINISH);
               PressButton(COrvWizardPropertySheet::ID_NEXT);
           },
           [&] {
               EXPECT_TRUE(wizard.m_hWnd);
               CheckDlgButton(done.m_hWnd, 621, BST_CHECKED);
               // With the box checked, Ctrl+Tab on the last page does the work of Finish and ends
               // the wizard.
               driver.KeyWith(VK_CONTROL, VK_TAB);
           }});
    EXPECT_EQ(wizard.DoModal(), COrvWizardPropertySheet::kFinished);
    EXPECT_EQ(text, "Finish");
    EXPECT_FALSE(enabled);
    // The first request was refused and the second accepted; the click, Ctrl+Tab and Enter on the
    // disabled button added none.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), std::string("finish asked")), 2)
        << "only the enabled Finish asked the page";
}

// The ways of leaving a wizard early, each of which must give IDCANCEL and an enabled owner.
enum class Ending { CancelButton, EscapeInAnEdit, CloseBox, PageClosed, QuitMessage };

struct EndCase {
    const char* name;
    Ending how;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WizardEndTest : public WizardTest, public testing::WithParamInterface<EndCase> {};

TEST_P(WizardEndTest, TheWizardEndsAsCancelled)
{
    CNamePage name;
    CReadyPage ready;
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&name);
    wizard.AddPage(&ready);
    Steps({[&] {
        switch (GetParam().how) {
        case Ending::CancelButton: PressButton(IDCANCEL); break;
        case Ending::EscapeInAnEdit:
            // Escape has to reach the wizard even while the focus is in the page's edit.
            SetFocus(PageItem(name, 602));
            driver.Key(VK_ESCAPE);
            break;
        case Ending::CloseBox: PostMessage(Sheet(), WM_CLOSE, 0, 0); break;
        // This close message goes to the page's window and not to the sheet, and it must end the
        // whole wizard.
        case Ending::PageClosed: PostMessage(name.m_hWnd, WM_CLOSE, 0, 0); break;
        case Ending::QuitMessage: PostQuitMessage(7); break;
        }
    }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_TRUE(owner->IsWindowEnabled());
    // Empties the queue before the fixture is taken down. In the quit case, the quit message that
    // the wizard posted again is still waiting there.
    driver.RunUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Ways, WizardEndTest,
                         testing::Values(EndCase{"CancelButton", Ending::CancelButton},
                                         EndCase{"EscapeInAnEdit", Ending::EscapeInAnEdit},
                                         EndCase{"CloseBox", Ending::CloseBox},
                                         EndCase{"PageClosed", Ending::PageClosed},
                                         EndCase{"QuitMessage", Ending::QuitMessage}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The wizard's own loop takes the quit message out of the queue and ends as cancelled. Were it not
// posted again with its code, the program's main loop would go on running.
TEST_F(WizardTest, AQuitMessageIsPostedAgainForTheMainLoop)
{
    CNamePage name;
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&name);
    Steps({[] { PostQuitMessage(7); }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_TRUE(driver.RunUntilIdle());
    EXPECT_EQ(driver.QuitCode(), 7);
}

// Follows the focus round the page and the sheet's buttons as if they were one dialog, then tries
// letters with and without Alt. The wizard starts at the second page, which has an edit that
// accepts Enter.
TEST_F(WizardTest, TabCrossesFromThePageToTheButtonsAndBackAndLettersFindTheirControls)
{
    CNamePage name;
    CReadyPage ready;
    COrvWizardPropertySheet wizard(640, owner, 1);
    wizard.AddPage(&name);
    wizard.AddPage(&ready);
    std::vector<int> focus;
    // Records the number of the control that has the focus. It is called in the step after a key,
    // when the key has been handled.
    auto note = [&] { focus.push_back(GetDlgCtrlID(GetFocus())); };
    Steps({[&] {
               // Tab from the page's last tab stop goes to the sheet's first button.
               SetFocus(PageItem(ready, 613));
               driver.Key(VK_TAB);
           },
           [&] {
               note();
               // Tab from Cancel enters the page at its first tab stop.
               SetFocus(Button(IDCANCEL));
               driver.Key(VK_TAB);
           },
           [&] {
               note();
               // Shift+Tab from the page's first control goes back to Cancel.
               driver.KeyWith(VK_SHIFT, VK_TAB);
           },
           [&] {
               note();
               // A letter outside an edit clicks the box that has it; Alt and a letter
               // presses the sheet's button at once.
               driver.Key('R');
           },
           [&] {
               EXPECT_EQ(IsDlgButtonChecked(ready.m_hWnd, 611), BST_CHECKED);
               SetFocus(PageItem(ready, 611));
               // Alt+T belongs to "&Try it" on the page, and its handler writes "tried" into the
               // log.
               driver.KeyWith(VK_MENU, 'T');
           },
           [&] {
               EXPECT_EQ(Log().back(), "tried");
               // Enter in an edit that takes it starts a line there.
               SetFocus(PageItem(ready, 613));
               // The edit has ES_WANTRETURN, so Enter must not be taken as a press of the wizard's
               // default button.
               driver.Key(VK_RETURN);
           },
           [&] {
               EXPECT_EQ(wizard.GetActiveIndex(), 1) << "Enter stayed in the edit";
               SetFocus(PageItem(ready, 611));
               // The focus is on the page while the B belongs to the sheet's Back button, so the
               // letter has to be looked for beyond the page.
               driver.KeyWith(VK_MENU, 'B');
           },
           [&] {
               note();
               EXPECT_EQ(wizard.GetActiveIndex(), 0) << "Alt+B pressed Back";
               PressButton(IDCANCEL);
           }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Guards the indexes below. The fourth entry, noted after Alt+B, is counted but its value is
    // not compared.
    ASSERT_EQ(focus.size(), 4u);
    EXPECT_EQ(focus[0], static_cast<int>(COrvWizardPropertySheet::ID_BACK));
    EXPECT_EQ(focus[1], 611) << "the page's first tab stop";
    EXPECT_EQ(focus[2], IDCANCEL);
}

// Measures the sheet, page and buttons in client coordinates and checks how they depend on each
// other, so the figures hold for whatever size the dialog font gives.
TEST_F(WizardTest, TheLayoutComesFromTheFirstPageAndANarrowPageTakesTheButtonsWidth)
{
    CDonePage done;  // narrower than the row of buttons
    done.gate = done.refuse = FALSE;
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&done);
    RECT client{}, page{}, back{}, next{}, cancel{};
    Steps({[&] {
        GetClientRect(Sheet(), &client);
        GetWindowRect(done.m_hWnd, &page);
        // ScreenToClient converts one point. A RECT is laid out as two points, so the top-left and
        // the bottom-right corner are converted in turn.
        ScreenToClient(Sheet(), reinterpret_cast<POINT*>(&page));
        ScreenToClient(Sheet(), reinterpret_cast<POINT*>(&page) + 1);
        // IDCANCEL is cast to UINT to give the three pairs one type, which the braced list of the
        // loop requires.
        for (auto [id, r] : {std::pair{COrvWizardPropertySheet::ID_BACK, &back},
                             std::pair{COrvWizardPropertySheet::ID_NEXT, &next}, std::pair{UINT(IDCANCEL), &cancel}}) {
            GetWindowRect(Button(id), r);
            ScreenToClient(Sheet(), reinterpret_cast<POINT*>(r));
            ScreenToClient(Sheet(), reinterpret_cast<POINT*>(r) + 1);
        }
        const std::string shot = files.Picture("wizard_page.png");
        ASSERT_TRUE(TestDriver::Screenshot(Sheet(), shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/sheets/fixtures/"
                                                                             "wizard_page.png");
        PressButton(IDCANCEL);
    }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    RECT units{6, 0, 45, 16}, margins{0, 0, 6, 6};
    orv::res::DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(module, MAKEINTRESOURCE(620), t));
    const int bw = back.right - back.left, bh = back.bottom - back.top, gap = cancel.left - next.right;
    EXPECT_EQ(next.left, back.right) << "Back and Next side by side";
    EXPECT_GT(gap, 0);
    // The page sits one pixel to the right of the margin, so that pixel is taken off to get the
    // margin itself.
    const int mx = page.left - 1, my = page.top;
    // Two margins, three buttons of equal width and the gap before Cancel; Back and Next touch and
    // add no gap.
    EXPECT_EQ(client.right, 2 * mx + 3 * bw + gap) << "the buttons set the width";
    // Of the four vertical margins one lies above the page, two between the page and the buttons,
    // and one below the buttons.
    EXPECT_EQ(client.bottom, 4 * my + bh + (page.bottom - page.top));
    // Starting at mx + 1 and being 3 pixels short of the space between the margins, the page ends
    // 2 pixels before the right margin.
    EXPECT_EQ(page.right - page.left, client.right - 2 * mx - 3);
    EXPECT_EQ(back.top, client.bottom - bh - my);
    EXPECT_EQ(cancel.right, client.right - mx);
    (void)units;
    (void)margins;
}

// The script has no dialog 699, so the first page cannot be created. DoModal must then return at
// once, without a step to close anything, and leave the owner enabled.
TEST_F(WizardTest, AWizardWhoseFirstPageCannotBeMadeAnswersThreeAndLeavesTheOwnerAlone)
{
    COrvWizardPropertyPage missing(699);
    COrvWizardPropertySheet wizard(640, owner);
    wizard.AddPage(&missing);
    EXPECT_EQ(wizard.DoModal(), COrvWizardPropertySheet::kNoWindow);
    EXPECT_TRUE(owner->IsWindowEnabled());
}

TEST_F(WizardTest, APreviewPageShowsTheSheetsPictureInASunkenFrame)
{
    COrvPreviewWizardPage page(630);
    CPictureSheet wizard(640, owner);
    wizard.AddPage(&page);
    HDC screen = GetDC(HWND());
    // Made from the screen's device context to get a colour bitmap; one made from a new memory
    // context would be monochrome.
    ASSERT_TRUE(wizard.picture.Attach(CreateCompatibleBitmap(screen, 4, 4)));
    ReleaseDC(HWND(), screen);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&wizard.picture);
        CBrush red(RGB(255, 0, 0));
        RECT all{0, 0, 4, 4};
        dc.FillRect(&all, &red);
        // Puts the old bitmap back before the context goes, because a bitmap can be selected into
        // only one device context at a time and the preview has yet to draw this one.
        dc.SelectObject(old);
    }
    std::string title;
    COLORREF middle = 0, corner = 0, inner = 0;
    Steps({[&] {
        HWND sheet = TestDriver::FindByText("Picture Wizard");
        ASSERT_TRUE(sheet) << "the preview sheet sets its title once made";
        title = Text(sheet);
        // Found by its number on the page. It must be the page's m_preview window and no longer
        // the black rectangle from the template.
        HWND preview = GetDlgItem(page.m_hWnd, COrvPreviewWizardPage::IDC_PREVIEW);
        ASSERT_TRUE(preview);
        EXPECT_EQ(page.m_preview.m_hWnd, preview) << "the placeholder gave way";
        RECT r{};
        GetClientRect(preview, &r);
        middle = TestDriver::PixelAt(preview, r.right / 2, r.bottom / 2);
        // The frame is two pixels deep at this corner: the button shadow colour outside at 0, 0
        // and the button text colour inside at 1, 1.
        corner = TestDriver::PixelAt(preview, 0, 0);
        inner = TestDriver::PixelAt(preview, 1, 1);
        // The sheet found above is closed directly, as the fixture's button helpers look for the
        // title "Test Wizard".
        PostMessage(sheet, WM_CLOSE, 0, 0);
    }});
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_EQ(title, "Picture Wizard");
    EXPECT_EQ(middle, RGB(255, 0, 0)) << "the picture stretched over the control";
    EXPECT_EQ(corner, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(inner, GetSysColor(COLOR_BTNTEXT));
}

}  // namespace
