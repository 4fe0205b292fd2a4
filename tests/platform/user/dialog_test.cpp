// The dialog manager: templates laid out in dialog units, keyboard navigation through
// IsDialogMessage, default buttons, mnemonics, modal loops and bad templates.
#include "dialog_fixture.h"

#include "platform/base/muldiv.h"
#include "platform/user/wm.h"

using namespace dlgtest;

namespace {

// The commands of buttons (the edit's focus and change notices left out).
std::vector<Command> Buttons()
{
    std::vector<Command> out;
    for (const Command& c : Commands())
        if (c.code < EN_SETFOCUS)
            out.push_back(c);
    return out;
}

const char kScript[] = R"(
200 DIALOG 0, 0, 100, 60
STYLE WS_POPUP | WS_CAPTION
CAPTION "Bad"
BEGIN
    LTEXT "Fine", 1, 4, 4, 40, 8
    CONTROL "", 2, "NoSuchClass", WS_VISIBLE, 4, 20, 40, 12
END

300 DIALOG 0, 0, 60, 40
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Outside"
BEGIN
    EDITTEXT 1, 500, 500, 40, 12
    LTEXT "Far", 2, -200, -50, 30, 8
    DEFPUSHBUTTON "OK", IDOK, 4, 20, 40, 14
END

400 DIALOG 0, 0, 120, 40
STYLE WS_POPUP | WS_CAPTION
CAPTION "Hidden"
BEGIN
    LTEXT "&File:", -1, 4, 4, 30, 8
    EDITTEXT 2, 36, 4, 80, 12, ES_AUTOHSCROLL
    EDITTEXT 3, 36, 20, 80, 12, ES_AUTOHSCROLL | WS_DISABLED
    DEFPUSHBUTTON "OK", IDOK, 4, 20, 30, 14
END
)";

std::string Script() { return std::string("#define IDOK 1\n#define IDCANCEL 2\n") + kOptionsDialog + kScript; }

}  // namespace

TEST_F(DialogTest, ControlsSitWhereTheirDialogUnitsMapThroughTheDialogFont)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    struct Case {
        int id, x, y, cx, cy;
    };
    const Case cases[] = {{10, 6, 8, 40, 8}, {11, 50, 6, 80, 12}, {13, 12, 34, 60, 10}, {IDOK, 40, 100, 50, 14}};
    for (const Case& c : cases) {
        RECT want{c.x, c.y, c.x + c.cx, c.y + c.cy};
        ASSERT_TRUE(MapDialogRect(dlg, &want));
        RECT got;
        HWND control = GetDlgItem(dlg, c.id);
        ASSERT_TRUE(control) << c.id;
        GetWindowRect(control, &got);
        POINT origin{0, 0};
        ClientToScreen(dlg, &origin);
        OffsetRect(&got, -origin.x, -origin.y);
        EXPECT_EQ(got.left, want.left) << c.id;
        EXPECT_EQ(got.top, want.top) << c.id;
        EXPECT_EQ(got.right, want.right) << c.id;
        EXPECT_EQ(got.bottom, want.bottom) << c.id;
    }
    RECT client, units{0, 0, 200, 120};
    GetClientRect(dlg, &client);
    MapDialogRect(dlg, &units);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    // The template's font is not the system font: its units differ from the system's.
    DWORD base = GetDialogBaseUnits();
    EXPECT_TRUE(units.right != MulDiv(200, LOWORD(base), 4) || units.bottom != MulDiv(120, HIWORD(base), 8));
    // Controls draw with the dialog's font.
    EXPECT_EQ(SendDlgItemMessage(dlg, 11, WM_GETFONT, 0, 0), SendMessage(dlg, WM_GETFONT, 0, 0));
    EXPECT_NE(SendMessage(dlg, WM_GETFONT, 0, 0), 0);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, TabAndArrowsFollowTabStopsGroupsAndTheCheckedRadioButton)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    CheckRadioButton(dlg, 13, 15, 14);
    // Focus starts on the first tab stop.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
    struct Step {
        UINT vk;
        bool shift;
        int focus;
    };
    // Statics, the group box and the disabled button are passed over; the radio group
    // is entered at its checked button; Tab wraps from the last stop to the first.
    const Step steps[] = {{VK_TAB, false, 14}, {VK_TAB, false, 16}, {VK_TAB, false, IDOK}, {VK_TAB, false, IDCANCEL},
                          {VK_TAB, false, 19}, {VK_TAB, false, 11}, {VK_TAB, true, 19},    {VK_TAB, true, IDCANCEL}};
    for (const Step& s : steps) {
        if (s.shift)
            KeyWith(dlg, VK_SHIFT, s.vk);
        else
            Key(dlg, s.vk);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
    }
    // Arrows move inside the group and check the auto radio button they reach.
    SetFocus(GetDlgItem(dlg, 14));
    Commands().clear();
    Key(dlg, VK_DOWN);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 15);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 15), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 14), 0u);
    Key(dlg, VK_DOWN);  // wraps inside the group
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 13);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 15), 0u);
    EXPECT_EQ(Commands(), (std::vector<Command>{{15, BN_CLICKED}, {13, BN_CLICKED}}));
    // The edit's text is selected whole when Tab brings the focus to it.
    SetDlgItemText(dlg, 11, "hello");
    SetFocus(GetDlgItem(dlg, 19));
    Key(dlg, VK_TAB);
    EXPECT_EQ(SendDlgItemMessage(dlg, 11, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELONG(0, 5)));
    DestroyWindow(dlg);
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels)
{
    HINSTANCE inst = Load(Script());
    struct Case {
        int focus;
        UINT vk;
        int command;  // 0: none
    };
    const Case cases[] = {
        {11, VK_RETURN, IDOK},  // from an edit: the default button
        {19, VK_RETURN, 19},    // a focused push button is pressed itself
        {16, VK_RETURN, IDOK},  // from a check box
        {11, VK_ESCAPE, IDCANCEL},
    };
    for (const Case& c : cases) {
        HWND dlg = Open(inst, 100);
        SetFocus(GetDlgItem(dlg, c.focus));
        Commands().clear();
        Key(dlg, c.vk);
        ASSERT_EQ(Buttons().size(), 1u) << c.focus;
        EXPECT_EQ(Buttons()[0], (Command{c.command, BN_CLICKED}));
        if (IsWindow(dlg))
            DestroyWindow(dlg);
    }
}

TEST_F(DialogTest, TheFocusedPushButtonLooksDefaultAndSetDefIdMovesTheDefault)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    auto kind = [&](int id) { return GetWindowLong(GetDlgItem(dlg, id), GWL_STYLE) & 0x0F; };
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID)));
    SetFocus(GetDlgItem(dlg, 19));
    EXPECT_EQ(kind(19), static_cast<LONG>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(kind(IDOK), static_cast<LONG>(BS_PUSHBUTTON));
    SetFocus(GetDlgItem(dlg, 11));
    EXPECT_EQ(kind(19), static_cast<LONG>(BS_PUSHBUTTON));
    EXPECT_EQ(kind(IDOK), static_cast<LONG>(BS_DEFPUSHBUTTON));

    SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(kind(IDCANCEL), static_cast<LONG>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(kind(IDOK), static_cast<LONG>(BS_PUSHBUTTON));
    Commands().clear();
    Key(dlg, VK_RETURN);
    EXPECT_EQ(Buttons(), (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));

    // A disabled default button is not pressed.
    dlg = Open(inst, 100);
    SendMessage(dlg, DM_SETDEFID, 17, 0);
    SetFocus(GetDlgItem(dlg, 11));
    Commands().clear();
    Key(dlg, VK_RETURN);
    EXPECT_TRUE(Buttons().empty());
    DestroyWindow(dlg);
}

TEST_F(DialogTest, MnemonicsMoveFromLabelsAndPressButtons)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    SetFocus(GetDlgItem(dlg, 19));
    // Alt+N: the label "&Name:" hands the focus to the edit after it.
    KeyWith(dlg, VK_MENU, 'N');
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 11);
    // Alt+L: focus to the radio button and a click on it.
    Commands().clear();
    KeyWith(dlg, VK_MENU, 'L');
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 15);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 15), 1u);
    // Without Alt while a button has the focus, the letter is enough; "&Apply" is pressed.
    Key(dlg, 'A');
    EXPECT_EQ(Buttons(), (std::vector<Command>{{15, BN_CLICKED}, {19, BN_CLICKED}}));
    // In an edit the letter is typed, not a mnemonic.
    SetFocus(GetDlgItem(dlg, 11));
    Commands().clear();
    Key(dlg, 'B');
    EXPECT_EQ(IsDlgButtonChecked(dlg, 16), 0u);
    EXPECT_EQ(Text(GetDlgItem(dlg, 11)), "b");
    // "&&" is a plain ampersand: "A && B" has no mnemonic, so Alt+B reaches "&Bold".
    KeyWith(dlg, VK_MENU, 'B');
    EXPECT_EQ(IsDlgButtonChecked(dlg, 16), 1u);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerAndAnswersTheEndDialogCode)
{
    HINSTANCE inst = Load(Script());
    HWND owner = CreateWindow("Static", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
    ASSERT_TRUE(owner);
    bool ownerDisabled = false;
    HWND seen;
    SetModalDialogHook([&](HWND dlg) {
        seen = dlg;
        ownerDisabled = !IsWindowEnabled(owner);
        SetModalDialogHook(nullptr);
        SetFocus(GetDlgItem(dlg, 11));
        driver.Key('X');
        driver.Key(VK_RETURN);
    });
    std::string typed;
    static std::string* out;
    out = &typed;
    auto proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
        if (msg == WM_COMMAND && wParam == IDOK) {
            *out = dlgtest::DialogTest::Text(GetDlgItem(dlg, 11));
            EndDialog(dlg, 42);
            return TRUE;
        }
        return msg == WM_INITDIALOG;
    };
    int result = DialogBox(inst, MAKEINTRESOURCE(100), owner, proc);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(typed, "x");
    // The owner is active again (EndDialog hid the dialog while the owner was disabled).
    EXPECT_EQ(GetActiveWindow(), owner);

    // The close box asks for IDCANCEL.
    SetModalDialogHook([&](HWND dlg) {
        SetModalDialogHook(nullptr);
        SendMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(DialogBox(inst, MAKEINTRESOURCE(100), owner, RecordingProc), IDCANCEL);
    ASSERT_FALSE(Buttons().empty());
    EXPECT_EQ(Buttons().back(), (Command{IDCANCEL, BN_CLICKED}));
    EXPECT_EQ(GetActiveWindow(), owner);
    DestroyWindow(owner);
}

TEST_F(DialogTest, BadTemplatesFailWithoutLeavingWindows)
{
    HINSTANCE inst = Load(Script());
    auto topLevel = [] { return user::Desktop().children.size(); };
    size_t before = topLevel();
    EXPECT_EQ(DialogBox(inst, MAKEINTRESOURCE(200), HWND(), RecordingProc), -1);
    EXPECT_FALSE(CreateDialog(inst, MAKEINTRESOURCE(200), HWND(), RecordingProc));
    EXPECT_EQ(DialogBox(inst, MAKEINTRESOURCE(999), HWND(), RecordingProc), -1);
    EXPECT_EQ(DialogBoxIndirect(inst, nullptr, HWND(), RecordingProc), -1);
    EXPECT_EQ(topLevel(), before);
    // Controls outside the dialog are made and answer as usual.
    HWND dlg = Open(inst, 300);
    ASSERT_TRUE(dlg);
    SetDlgItemText(dlg, 1, "far away");
    EXPECT_EQ(Text(GetDlgItem(dlg, 1)), "far away");
    EXPECT_TRUE(GetDlgItem(dlg, 2));
    driver.RunUntilIdle();
    DestroyWindow(dlg);
    // Calls on what is not a dialog answer their failure values.
    EXPECT_FALSE(EndDialog(HWND(uint16_t{0x7777}), 1));
    EXPECT_FALSE(IsDialogMessage(HWND(), nullptr));
    EXPECT_FALSE(GetNextDlgTabItem(HWND(uint16_t{0x7777}), HWND(), FALSE));
}

TEST_F(DialogTest, DialogItemNumbersReadAndWriteAsTheOldPlatformDid)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    };
    const Case cases[] = {
        {"  12 ", FALSE, TRUE, 12}, {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
        {"-5", FALSE, FALSE, 0},    {"65535", FALSE, TRUE, 65535},
        {"65536", FALSE, FALSE, 0}, {"32768", TRUE, FALSE, 0},
        {"", TRUE, FALSE, 0},       {"12a", TRUE, FALSE, 0},
        {"+7", TRUE, TRUE, 7},
    };
    for (const Case& c : cases) {
        SetDlgItemText(dlg, 11, c.text);
        BOOL ok = 2;
        UINT v = GetDlgItemInt(dlg, 11, &ok, c.isSigned);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    SetDlgItemInt(dlg, 11, static_cast<UINT>(-300), TRUE);
    EXPECT_EQ(Text(GetDlgItem(dlg, 11)), "-300");
    SetDlgItemInt(dlg, 11, 65000, FALSE);
    EXPECT_EQ(Text(GetDlgItem(dlg, 11)), "65000");
    DestroyWindow(dlg);
}

TEST_F(DialogTest, TheDialogsBrushFromCtlColorPaintsItsBackground)
{
    HINSTANCE inst = Load(Script());
    static HBRUSH brush;
    brush = CreateSolidBrush(RGB(0, 128, 255));
    auto proc = [](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (msg == WM_CTLCOLOR && (HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_DLG ||
                                   HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_STATIC)) {
            SetBkColor(HDC(static_cast<uint16_t>(wParam)), RGB(0, 128, 255));
            return static_cast<BOOL>(brush.value);
        }
        return msg == WM_INITDIALOG;
    };
    HWND dlg = Open(inst, 100, proc);
    EXPECT_EQ(TestDriver::PixelAt(dlg, 2, 2), RGB(0, 128, 255));
    // The label's background too, left of its text.
    RECT label;
    GetClientRect(GetDlgItem(dlg, 10), &label);
    EXPECT_EQ(TestDriver::PixelAt(GetDlgItem(dlg, 10), label.right - 1, label.bottom - 1), RGB(0, 128, 255));
    // Without an answer the 3-D face colour is used.
    HWND plain = Open(inst, 100);
    EXPECT_EQ(TestDriver::PixelAt(plain, 2, 2), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(dlg);
    DestroyWindow(plain);
    DeleteObject(brush);
}

TEST_F(DialogTest, TemplateDialogPicture)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    CheckRadioButton(dlg, 13, 15, 14);
    CheckDlgButton(dlg, 16, 1);
    SetDlgItemText(dlg, 11, "Ann Smith");
    driver.RunUntilIdle();
    ASSERT_TRUE(TestDriver::Screenshot(dlg, files.Picture("dialog_template.png")));
    // The check box's mark and the button faces are drawn.
    EXPECT_EQ(TestDriver::PixelAt(GetDlgItem(dlg, IDOK), 4, 4), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(dlg);
}

namespace {

std::vector<std::string>* g_custom;

LRESULT CustomProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        g_custom->push_back(std::string("create ") + cs->lpszName + " " + std::to_string(cs->style & 0xFFFF));
    } else if (msg == WM_SETFONT) {
        g_custom->push_back("font");
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(DialogTest, CustomClassesArePlacedByNameAndGetTheDialogFont)
{
    std::vector<std::string> log;
    g_custom = &log;
    WNDCLASS wc;
    wc.lpfnWndProc = CustomProc;
    wc.lpszClassName = "TestSpinner";
    ASSERT_TRUE(RegisterClass(&wc));
    HINSTANCE inst = Load(R"(
400 DIALOG 0, 0, 100, 40
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "0,10,5", 7, "TestSpinner", 0x0005 | WS_TABSTOP, 4, 4, 20, 12
END
)");
    HWND dlg = Open(inst, 400);
    ASSERT_TRUE(dlg);
    HWND spinner = GetDlgItem(dlg, 7);
    char name[32] = {};
    GetClassName(spinner, name, sizeof name);
    EXPECT_STREQ(name, "TestSpinner");
    EXPECT_EQ(log, (std::vector<std::string>{"create 0,10,5 5", "font"}));
    DestroyWindow(dlg);
    UnregisterClass("TestSpinner", HINSTANCE());
}

TEST_F(DialogTest, WithNoControlFocusedTabStartsAtTheFirstTabStopAndShiftTabAtTheLast)
{
    struct Case {
        const char* name;
        bool stops[3];
        int forward, backward;  // the button found, -1 for none
    };
    const Case cases[] = {
        {"first and last", {true, false, true}, 0, 2},
        {"last only", {false, false, true}, 2, 2},
        {"first only", {true, false, false}, 0, 0},
        {"none", {false, false, false}, -1, -1},
    };
    for (const Case& c : cases) {
        HWND frame = CreateWindow("Static", "hub", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 100, HWND(), HMENU(),
                                  HINSTANCE(), nullptr);
        ASSERT_TRUE(frame);
        HWND buttons[3];
        for (int i = 0; i < 3; ++i)
            buttons[i] = CreateWindow("Button", "", WS_CHILD | WS_VISIBLE | (c.stops[i] ? WS_TABSTOP : 0), 10 + 50 * i,
                                      10, 40, 20, frame, HMENU(static_cast<uint16_t>(40 + i)), HINSTANCE(), nullptr);
        auto found = [&](int i) { return i < 0 ? HWND() : buttons[i]; };
        EXPECT_EQ(GetNextDlgTabItem(frame, HWND(), FALSE), found(c.forward)) << c.name;
        EXPECT_EQ(GetNextDlgTabItem(frame, HWND(), TRUE), found(c.backward)) << c.name;
        DestroyWindow(frame);
    }
}

// A dialog made hidden (most are, and shown after their set-up) still starts at its first tab
// stop: WM_INITDIALOG names it, and the edit's text, set up there, is selected whole, so that
// what the person types replaces it.
TEST_F(DialogTest, AHiddenDialogStartsAtItsFirstTabStopWithItsTextSelected)
{
    static HWND named;
    named = HWND();
    const DLGPROC proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> BOOL {
        if (msg != WM_INITDIALOG)
            return FALSE;
        named = HWND(static_cast<uint16_t>(wParam));
        SetDlgItemText(dlg, 2, "*.orv");
        return TRUE;
    };
    HINSTANCE inst = Load(Script());
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(400), HWND(), proc);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(IsWindowVisible(dlg));
    EXPECT_EQ(named, GetDlgItem(dlg, 2));
    ShowWindow(dlg, SW_SHOWNORMAL);
    driver.RunUntilIdle();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 2));
    EXPECT_EQ(SendDlgItemMessage(dlg, 2, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELONG(0, 5)));
    // A hidden control of a shown dialog is still passed over.
    ShowWindow(GetDlgItem(dlg, 2), SW_HIDE);
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dlg, HWND(), FALSE)), IDOK);
    DestroyWindow(dlg);
}

// Focusing a control of a dialog that is not active first activates the dialog, which gives the
// focus back to its last control; that control, not the window that had the focus before, loses
// it then, so that only one button of the dialog ever shows the focus.
TEST_F(DialogTest, FocusingAControlOfAnInactiveDialogLeavesOneFocusedButton)
{
    HINSTANCE inst = Load(Script());
    HWND dlg = Open(inst, 100);
    HWND bold = GetDlgItem(dlg, 16), apply = GetDlgItem(dlg, 19);
    SetFocus(bold);
    HWND other = CreateWindow("Static", "elsewhere", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 50, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
    ASSERT_TRUE(other);
    SetActiveWindow(other);
    SetFocus(other);
    ASSERT_EQ(GetFocus(), other);
    SetFocus(apply);
    EXPECT_EQ(GetFocus(), apply);
    EXPECT_TRUE(SendMessage(apply, BM_GETSTATE, 0, 0) & BST_FOCUS);
    EXPECT_FALSE(SendMessage(bold, BM_GETSTATE, 0, 0) & BST_FOCUS) << "the dialog's last control lost the focus";
    DestroyWindow(other);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, OnAPlainWindowTabMovesBetweenOwnerDrawnButtonsAndEnterPressesThem)
{
    HWND frame = CreateWindow("Static", "hub", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 100, HWND(), HMENU(), HINSTANCE(),
                              nullptr);
    ASSERT_TRUE(frame);
    static std::vector<Command>* pressed;
    std::vector<Command> seen;
    pressed = &seen;
    // The parent hears the buttons' commands.
    SetWindowProc(frame, [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_COMMAND)
            pressed->push_back(Command{static_cast<int>(w), HIWORD(static_cast<DWORD>(l))});
        if (msg == WM_DRAWITEM)
            return TRUE;
        return DefWindowProc(h, msg, w, l);
    });
    HWND a = CreateWindow("Button", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 10, 10, 40, 20, frame,
                          HMENU(uint16_t{31}), HINSTANCE(), nullptr);
    HWND b = CreateWindow("Button", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 60, 10, 40, 20, frame,
                          HMENU(uint16_t{32}), HINSTANCE(), nullptr);
    SetFocus(a);
    Key(frame, VK_TAB);
    EXPECT_EQ(GetFocus(), b);
    Key(frame, VK_RETURN);
    Key(frame, VK_TAB);
    EXPECT_EQ(GetFocus(), a);
    Key(frame, VK_SPACE);
    EXPECT_EQ(seen, (std::vector<Command>{{32, BN_CLICKED}, {31, BN_CLICKED}}));
    // Their style stays owner-drawn while they have the focus.
    EXPECT_EQ(GetWindowLong(a, GWL_STYLE) & 0x0F, static_cast<LONG>(BS_OWNERDRAW));
    DestroyWindow(frame);
}
