// The modeless find and replace dialogs: what each button tells the owner through
// "commdlg_FindReplace", the texts and options written back, the option flags, bad
// records, and the framework's self-deleting CFindReplaceDialog.
#include "tests/platform/commdlg/commdlg_fixture.h"

#include "platform/winframework/afxdlgs.h"

#include <cstring>

using namespace cdtest;

namespace {

// Drives the modeless find and replace dialogs with simulated mouse and keyboard input and checks
// what their owner window hears. The owner procedures copy the contents of a notice into static
// lists at the moment it arrives, because the record or dialog object behind it changes or
// disappears later. The fixture supplies an owner and a FINDREPLACE over two small buffers. A test
// opens a dialog, stores its handle in dlg for the helpers, runs the queue until idle and then
// reads the list. The last test repeats this through CFindReplaceDialog, with an owner and a list
// of its own.
struct Notice {
    DWORD flags;
    std::string what, with;
    LPARAM record;
};

std::vector<Notice>& Notices()
{
    static std::vector<Notice> n;
    return n;
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registering the same string again yields the same number, which is how the owner and the
    // dialog agree on it. The value is known only at run time, so it is compared with an if and
    // cannot be a case label.
    static const UINT findMsg = RegisterWindowMessage("commdlg_FindReplace");
    if (msg == findMsg) {
        auto* fr = reinterpret_cast<FINDREPLACE*>(lParam);
        // The texts are copied into strings because a later notice reuses the same buffers. A null
        // replace pointer is stored as an empty string, and lParam is kept so that a test can
        // check whose record was sent.
        Notices().push_back({fr->Flags, fr->lpstrFindWhat, fr->lpstrReplaceWith ? fr->lpstrReplaceWith : "", lParam});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class FindDialogTest : public CommDlgTest {
protected:
    void SetUp() override
    {
        CommDlgTest::SetUp();
        // The list is static and outlives a test, so notices from the previous one must go before
        // the counts mean anything.
        Notices().clear();
        WNDCLASS wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "FindOwner";
        RegisterClass(&wc);
        owner = CreateWindow("FindOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
        ASSERT_TRUE(owner);
        std::strcpy(what, "cat");
        std::strcpy(with, "dog");
        fr = FINDREPLACE{};
        fr.hwndOwner = owner;
        fr.lpstrFindWhat = what;
        // The length includes the terminating zero: 8 bytes for what leave room for 7 characters,
        // and 6 bytes for with leave room for 5.
        fr.wFindWhatLen = sizeof what;
        fr.lpstrReplaceWith = with;
        fr.wReplaceWithLen = sizeof with;
        // A modeless dialog takes its keys through the dialog manager.
        driver.SetPreTranslate([this](MSG* m) { return dlg && IsWindow(dlg) && IsDialogMessage(dlg, m); });
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is dropped before the windows and the base
        // fixture go.
        driver.SetPreTranslate(nullptr);
        if (IsWindow(owner))
            DestroyWindow(owner);
        CommDlgTest::TearDown();
    }
    void Click(int id)
    {
        // Needs dlg to be set. A client rectangle starts at 0,0, so half of right and bottom is
        // the middle of the control. Running until idle lets the resulting notice reach the owner
        // before the caller goes on.
        HWND c = GetDlgItem(dlg, id);
        RECT r;
        GetClientRect(c, &r);
        driver.Click(TestDriver::At(c, r.right / 2, r.bottom / 2));
        driver.RunUntilIdle();
    }
    void Key(UINT vk)
    {
        driver.Key(vk);
        driver.RunUntilIdle();
    }
    void Retype(int id, const std::string& text)
    {
        Type(dlg, id, text);
        driver.RunUntilIdle();
    }

    HWND owner, dlg;
    char what[8];
    char with[6];
    FINDREPLACE fr;
};

TEST_F(FindDialogTest, FindNextAndCloseTellTheOwnerWithTheTypedTextAndOptions)
{
    fr.Flags = FR_DOWN | FR_WHOLEWORD;
    dlg = FindText(&fr);
    ASSERT_TRUE(dlg);
    driver.RunUntilIdle();
    EXPECT_EQ(Text(dlg, CDC_EDT1), "cat");
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDC_CHX1), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDC_RAD2), BST_CHECKED);
    Shot(dlg, "find");

    Retype(CDC_EDT1, "mouse");
    Click(CDC_CHX2);               // match case on
    Click(CDC_CHX1);               // whole word off
    driver.KeyWith(VK_MENU, 'U');  // up, by its mnemonic
    driver.RunUntilIdle();
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDC_RAD1), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CDC_RAD2), BST_UNCHECKED);
    // The mnemonic worked on the radio buttons, so the focus is put back in the edit before Enter
    // is pressed.
    SetFocus(GetDlgItem(dlg, CDC_EDT1));
    Key(VK_RETURN);  // the default button: Find Next
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_EQ(Notices().size(), 2u);
    // Compared whole, not masked: FR_DOWN and FR_WHOLEWORD were set at the start and must have
    // been cleared by the clicks.
    EXPECT_EQ(Notices()[0].flags, FR_FINDNEXT | FR_MATCHCASE);
    EXPECT_EQ(Notices()[0].what, "mouse");
    // The notice carries the address of the caller's own record, which therefore has to live as
    // long as the dialog.
    EXPECT_EQ(Notices()[0].record, reinterpret_cast<LPARAM>(&fr));
    // Option bits may still be set in the closing notice, so just the two bits that tell its kind
    // are looked at.
    EXPECT_EQ(Notices()[1].flags & (FR_DIALOGTERM | FR_FINDNEXT), FR_DIALOGTERM);
    EXPECT_STREQ(what, "mouse");
}

TEST_F(FindDialogTest, ReplaceButtonsTellTheirKindAndTextsAreCutToTheBuffers)
{
    dlg = ReplaceText(&fr);
    ASSERT_TRUE(dlg);
    driver.RunUntilIdle();
    EXPECT_EQ(Text(dlg, CDC_EDT2), "dog");
    Shot(dlg, "replace");
    // "elephants" has 9 letters and the buffer takes 7 plus the zero, hence "elephan" below.
    Retype(CDC_EDT1, "elephants");  // the edit holds at most 7 characters
    Retype(CDC_EDT2, "ant");
    Click(CDC_PSH1);
    Click(CDC_PSH2);
    Click(IDOK);
    Click(IDCANCEL);
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_EQ(Notices().size(), 4u);
    // Same order as the four clicks above: Replace, Replace All, Find Next, Cancel.
    const DWORD kinds[] = {FR_REPLACE, FR_REPLACEALL, FR_FINDNEXT, FR_DIALOGTERM};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Notices()[i].flags & (FR_REPLACE | FR_REPLACEALL | FR_FINDNEXT | FR_DIALOGTERM), kinds[i]) << i;
        // The record asked for no direction at all, yet the replace dialog reports a downward
        // search.
        EXPECT_TRUE(Notices()[i].flags & FR_DOWN) << i;
    }
    EXPECT_EQ(Notices()[0].what, "elephan");
    EXPECT_EQ(Notices()[0].with, "ant");
}

TEST_F(FindDialogTest, OptionFlagsHideOrDisableTheirControlsAndAnEmptyTextDisablesSearching)
{
    // FR_HIDE flags make a control invisible, while FR_NOMATCHCASE leaves it visible but disabled.
    // The checks below keep the two effects apart.
    fr.Flags = FR_HIDEWHOLEWORD | FR_NOMATCHCASE | FR_HIDEUPDOWN;
    dlg = FindText(&fr);
    ASSERT_TRUE(dlg);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, CDC_CHX1)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, CDC_CHX2)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CDC_CHX2)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, CDC_RAD1)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, CDC_HELP)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    Retype(CDC_EDT1, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    Retype(CDC_EDT1, "x");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    // Destroying the window directly, without Cancel, sends the owner nothing.
    DestroyWindow(dlg);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(FindDialogTest, RecordsThatCannotRunAnswerTheirCode)
{
    struct Case {
        const char* name;
        std::function<void(FINDREPLACE&)> spoil;
        // Picks ReplaceText over FindText; the zero replace length is the one case that needs it.
        bool replace;
        DWORD code;
    };
    const Case cases[] = {
        {"struct_size", [](FINDREPLACE& f) { f.lStructSize = 2; }, false, CDERR_STRUCTSIZE},
        {"no_owner", [](FINDREPLACE& f) { f.hwndOwner = HWND(); }, false, CDERR_INITIALIZATION},
        {"no_buffer", [](FINDREPLACE& f) { f.lpstrFindWhat = nullptr; }, false, CDERR_INITIALIZATION},
        {"zero_length", [](FINDREPLACE& f) { f.wFindWhatLen = 0; }, false, FRERR_BUFFERLENGTHZERO},
        {"zero_replace_length", [](FINDREPLACE& f) { f.wReplaceWithLen = 0; }, true, FRERR_BUFFERLENGTHZERO},
        {"hook_flag_without_hook", [](FINDREPLACE& f) { f.Flags = FR_ENABLEHOOK; }, false, CDERR_NOHOOK},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one spoiled field from leaking into the next. The copy still
        // points at the fixture's text buffers.
        FINDREPLACE f = fr;
        c.spoil(f);
        EXPECT_FALSE(c.replace ? ReplaceText(&f) : FindText(&f)) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), c.code) << c.name;
    }
}

// The program's find command in small: the owner finds the dialog object from the
// notice and reads the request through the accessors.
struct Request {
    std::string what, with;
    bool next, replace, all, down, term;
};
std::vector<Request>& Requests()
{
    static std::vector<Request> r;
    return r;
}
LRESULT FrameworkOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    static const UINT findMsg = RegisterWindowMessage(FINDMSGSTRING);
    if (msg == findMsg) {
        CFindReplaceDialog* d = CFindReplaceDialog::GetNotifier(lParam);
        // Copied at once, since the object is gone soon after its terminating notice. The
        // comparisons with 0 turn BOOL into bool, which a braced initialiser would otherwise
        // reject as narrowing.
        Requests().push_back({std::string(d->GetFindString()), std::string(d->GetReplaceString()), d->FindNext() != 0,
                              d->ReplaceCurrent() != 0, d->ReplaceAll() != 0, d->SearchDown() != 0,
                              d->IsTerminating() != 0});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(FindDialogTest, TheFrameworkDialogNotifiesThroughItsObjectAndGoesWithItsWindow)
{
    // SetUp clears Notices but not this list.
    Requests().clear();
    WNDCLASS wc;
    wc.lpfnWndProc = FrameworkOwnerProc;
    wc.lpszClassName = "FindFrameworkOwner";
    RegisterClass(&wc);
    HWND frameOwner = CreateWindow("FindFrameworkOwner", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                                   HWND(), HMENU(), HINSTANCE(), nullptr);
    CWnd* parent = CWnd::FromHandle(frameOwner);
    // Made with new and not deleted here, because the object deletes itself when its window goes.
    auto* d = new CFindReplaceDialog;
    // FALSE asks for the replace dialog, not the find one, so there is a Replace All button to
    // click.
    ASSERT_TRUE(d->Create(FALSE, "old", "new", FR_DOWN, parent));
    // The fixture's Click and its key translation work on dlg, so it must name the framework's
    // window from here on.
    dlg = d->m_hWnd;
    driver.RunUntilIdle();
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg), d);
    Click(CDC_PSH2);
    Click(IDCANCEL);  // the object deletes itself (the sanitizer would see a leak or a reuse)
    EXPECT_FALSE(IsWindow(dlg));
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[0].what, "old");
    EXPECT_EQ(Requests()[0].with, "new");
    EXPECT_TRUE(Requests()[0].all);
    EXPECT_FALSE(Requests()[0].next);
    EXPECT_TRUE(Requests()[0].down);
    EXPECT_TRUE(Requests()[1].term);
    // TearDown destroys the fixture's owner but knows nothing of this second one.
    DestroyWindow(frameOwner);
}

}  // namespace
