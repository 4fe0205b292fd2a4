// Edit controls: typing, selection by keys and mouse, limits, read-only, password and
// case styles, multi-line lines, undo and the EM_ messages' answers.
#include "dialog_fixture.h"

#include "platform/gdi/text.h"

#include <algorithm>

using namespace dlgtest;

namespace {

// Tests pick an edit by the one style it differs in: 5 and 6 are both multi-line but only 5 has
// ES_WANTRETURN, and 7 alone is a single line without ES_AUTOHSCROLL. The default button has id 9,
// so its clicks can't be mistaken for an edit's notifications.
const char kScript[] = R"(
100 DIALOG 0, 0, 220, 120
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Edits"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 1, 4, 4, 100, 12, ES_AUTOHSCROLL
    EDITTEXT 2, 4, 20, 100, 12, ES_AUTOHSCROLL | ES_READONLY
    EDITTEXT 3, 4, 36, 100, 12, ES_AUTOHSCROLL | ES_PASSWORD
    EDITTEXT 4, 4, 52, 100, 12, ES_AUTOHSCROLL | ES_UPPERCASE
    EDITTEXT 5, 110, 4, 100, 40, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL
    EDITTEXT 6, 110, 50, 100, 40, ES_MULTILINE
    EDITTEXT 7, 4, 68, 30, 12
    DEFPUSHBUTTON "OK", 9, 4, 100, 40, 14
END
)";

class EditTest : public ScriptDialogTest {
protected:
    EditTest() : ScriptDialogTest(kScript, 100) {}
    HWND Edit(int id) { return GetDlgItem(dlg, id); }
    // Empties the command log after the focus has moved, so a later Count sees neither the focus
    // notifications nor anything sent earlier in the test.
    void Focus(int id)
    {
        SetFocus(Edit(id));
        Commands().clear();
    }
    // EM_GETSEL packs the start in the low word and the end in the high word; equal values mean a
    // bare caret.
    std::pair<int, int> Sel(int id)
    {
        DWORD v = static_cast<DWORD>(SendMessage(Edit(id), EM_GETSEL, 0, 0));
        return {LOWORD(v), HIWORD(v)};
    }
    size_t Count(int id, WORD code)
    {
        size_t n = 0;
        // The condition adds 1 for a match and 0 otherwise.
        for (const Command& c : Commands())
            n += c.id == id && c.code == code;
        return n;
    }
};

}  // namespace

TEST_F(EditTest, TypingAndKeysEditTheTextAroundTheSelection)
{
    Focus(1);
    Type(dlg, "hello world");
    EXPECT_EQ(Text(Edit(1)), "hello world");
    // One notification for each typed character, and "hello world" has 11.
    EXPECT_EQ(Count(1, EN_CHANGE), 11u);
    struct Step {
        UINT modifier;
        UINT vk;
        std::string text;
        std::pair<int, int> sel;
    };
    // Each row starts from the state the row before left, so the order matters. 'J' replaces the
    // selected "h"; Ctrl+Left goes from 10 to 6, the start of "worl"; Shift+End then selects 6 to
    // 10 for Delete to remove.
    const Step steps[] = {
        {0, VK_HOME, "hello world", {0, 0}},
        {VK_SHIFT, VK_RIGHT, "hello world", {0, 1}},
        {0, 'J', "jello world", {1, 1}},
        {0, VK_END, "jello world", {11, 11}},
        {0, VK_BACK, "jello worl", {10, 10}},
        {VK_CONTROL, VK_LEFT, "jello worl", {6, 6}},
        {VK_SHIFT, VK_END, "jello worl", {6, 10}},
        {0, VK_DELETE, "jello ", {6, 6}},
        {0, VK_LEFT, "jello ", {5, 5}},
        {0, VK_DELETE, "jello", {5, 5}},
    };
    for (const Step& s : steps) {
        if (s.modifier)
            KeyWith(dlg, s.modifier, s.vk);
        else
            Key(dlg, s.vk);
        EXPECT_EQ(Text(Edit(1)), s.text) << s.vk;
        EXPECT_EQ(Sel(1), s.sel) << s.vk;
    }
    // One level of undo.
    EXPECT_TRUE(SendMessage(Edit(1), EM_CANUNDO, 0, 0));
    // Only the last Delete is taken back, which restores the blank at 5 but not "worl".
    SendMessage(Edit(1), EM_UNDO, 0, 0);
    EXPECT_EQ(Text(Edit(1)), "jello ");
    // EM_REPLACESEL and EM_SETSEL with the 16-bit packing; (0, -1) selects all.
    SendMessage(Edit(1), EM_SETSEL, 0, MAKELPARAM(1, 3));
    // Positions 1 to 3 hold "el", so "jello " becomes "jEElo ".
    SendMessage(Edit(1), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("EE"));
    EXPECT_EQ(Text(Edit(1)), "jEElo ");
    SendMessage(Edit(1), EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    EXPECT_EQ(Sel(1), (std::pair<int, int>{0, 6}));
    SendMessage(Edit(1), EM_SETSEL, 0, MAKELPARAM(40, 90));  // clamped to the text
    EXPECT_EQ(Sel(1), (std::pair<int, int>{6, 6}));
}

TEST_F(EditTest, MouseSetsTheCaretAndDragsASelection)
{
    SetWindowText(Edit(1), "abcdefghij");
    HWND e = Edit(1);
    // Character positions from the drawn text widths.
    HDC dc = GetDC(e);
    // The widths must be measured in the edit's own font, or the computed positions would not
    // match the drawn characters.
    SelectObject(dc, HGDIOBJ(HFONT(static_cast<uint16_t>(SendMessage(e, WM_GETFONT, 0, 0)))));
    // Gives the client x of the boundary after the first chars characters; the 2 is the left
    // margin before the text.
    auto x = [&](int chars) {
        SIZE sz{};
        GetTextExtentPoint(dc, "abcdefghij", chars, &sz);
        return 2 + sz.cx;
    };
    int x2 = x(2) + 1, x7 = x(7) + 1;
    ReleaseDC(e, dc);
    driver.Click(TestDriver::At(e, x2, 5));
    Pump(dlg);
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(Sel(1), (std::pair<int, int>{2, 2}));
    // Lets time pass so that the press on the same spot does not pair with the click before it as
    // a double click.
    driver.Advance(1000);
    driver.Press(TestDriver::At(e, x2, 5));
    driver.MoveMouse(TestDriver::At(e, x7, 5));
    driver.Release(TestDriver::At(e, x7, 5));
    Pump(dlg);
    EXPECT_EQ(Sel(1), (std::pair<int, int>{2, 7}));
    // The typed letter replaces the selected "cdefg", positions 2 to 7.
    Type(dlg, "z");
    EXPECT_EQ(Text(e), "abzhij");
    // A double click selects the word.
    SetWindowText(e, "one two three");
    driver.Advance(1000);
    dc = GetDC(e);
    SelectObject(dc, HGDIOBJ(HFONT(static_cast<uint16_t>(SendMessage(e, WM_GETFONT, 0, 0)))));
    SIZE sz{};
    // The width of "one tw" puts the pointer inside "two", which spans 4 to 7; the blank after it
    // stays unselected.
    GetTextExtentPoint(dc, "one tw", 6, &sz);
    ReleaseDC(e, dc);
    driver.DoubleClick(TestDriver::At(e, 2 + sz.cx, 5));
    Pump(dlg);
    EXPECT_EQ(Sel(1), (std::pair<int, int>{4, 7}));
}

TEST_F(EditTest, LimitsAndStylesRefuseOrChangeWhatIsTyped)
{
    // The limit stops typing and says so.
    SendMessage(Edit(1), EM_LIMITTEXT, 5, 0);
    Focus(1);
    Type(dlg, "abcdefg");
    EXPECT_EQ(Text(Edit(1)), "abcde");
    EXPECT_GE(Count(1, EN_MAXTEXT), 1u);
    // Pasted text past the limit is cut to it.
    SendMessage(Edit(1), EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    // The five selected characters go first, which leaves room for five of the ten new ones.
    SendMessage(Edit(1), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("0123456789"));
    EXPECT_EQ(Text(Edit(1)), "01234");

    // Read-only: keys move but do not change.
    SetWindowText(Edit(2), "fixed");
    Focus(2);
    Type(dlg, "xy");
    Key(dlg, VK_BACK);
    EXPECT_EQ(Text(Edit(2)), "fixed");
    EXPECT_EQ(Count(2, EN_CHANGE), 0u);

    // Password: the text is kept, stars are drawn.
    Focus(3);
    Type(dlg, "secret");
    EXPECT_EQ(Text(Edit(3)), "secret");
    EXPECT_EQ(SendMessage(Edit(3), EM_GETPASSWORDCHAR, 0, 0), '*');
    // Edit 4 has the same size and font, so six literal stars there must look exactly like the six
    // hidden letters of "secret".
    SetWindowText(Edit(4), "******");
    // Takes the focus out of the password edit, so that no caret spoils the pixel comparison.
    SetFocus(Edit(1));
    driver.RunUntilIdle();
    RECT c;
    GetClientRect(Edit(3), &c);
    for (int px = 0; px < c.right; ++px)
        for (int py = 0; py < c.bottom; ++py)
            ASSERT_EQ(TestDriver::PixelAt(Edit(3), px, py), TestDriver::PixelAt(Edit(4), px, py)) << px << "," << py;

    // Upper case.
    Focus(4);
    // Selects the stars left from the password check, so that typing replaces them.
    SendMessage(Edit(4), EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    Type(dlg, "mixed");
    EXPECT_EQ(Text(Edit(4)), "MIXED");

    // Without ES_AUTOHSCROLL a single-line edit takes only what fits.
    Focus(7);
    Type(dlg, "wwwwwwwwwwwwwwwwwwww");
    std::string fitted = Text(Edit(7));
    // The bounds are loose because the number of letters that fit depends on the font.
    EXPECT_GT(fitted.size(), 0u);
    EXPECT_LT(fitted.size(), 20u);
}

TEST_F(EditTest, SetTextClearsTheModifyFlagAndTypingSetsIt)
{
    Focus(1);
    Type(dlg, "a");
    EXPECT_TRUE(SendMessage(Edit(1), EM_GETMODIFY, 0, 0));
    SetWindowText(Edit(1), "new");
    EXPECT_FALSE(SendMessage(Edit(1), EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Sel(1), (std::pair<int, int>{0, 0}));
    SendMessage(Edit(1), EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(SendMessage(Edit(1), EM_GETMODIFY, 0, 0));
    // Focus notifications.
    Commands().clear();
    // Calls SetFocus directly, since Focus would clear the notifications counted below.
    SetFocus(Edit(2));
    EXPECT_EQ(Count(1, EN_KILLFOCUS), 1u);
    EXPECT_EQ(Count(2, EN_SETFOCUS), 1u);
}

TEST_F(EditTest, MultiLineEditsKeepLinesAndTakeEnterOnlyWithWantReturn)
{
    Focus(5);
    Type(dlg, "ab");
    Key(dlg, VK_RETURN);
    Type(dlg, "cde");
    Key(dlg, VK_RETURN);
    Type(dlg, "f");
    EXPECT_EQ(Text(Edit(5)), "ab\r\ncde\r\nf");
    // Neither Enter may have reached the default button.
    EXPECT_TRUE(Commands().end() == std::find(Commands().begin(), Commands().end(), Command{9, BN_CLICKED}));
    HWND e = Edit(5);
    struct Case {
        UINT msg;
        WPARAM w;
        LRESULT want;
    };
    const Case cases[] = {
        {EM_GETLINECOUNT, 0, 3}, {EM_LINEINDEX, 1, 4},     {EM_LINEINDEX, 2, 9},    {EM_LINEINDEX, 3, -1},
        {EM_LINELENGTH, 5, 3},   {EM_LINEFROMCHAR, 10, 2}, {EM_LINEFROMCHAR, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(e, c.msg, c.w, 0), c.want) << std::hex << c.msg << " " << c.w;
    // The first word of the buffer tells EM_GETLINE its size, here 10 with the low byte first. The
    // copied line gets no terminating null, so the string below is built from its length.
    BYTE line[16] = {10, 0};
    EXPECT_EQ(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 3), "cde");
    BYTE none[4] = {4, 0};
    EXPECT_EQ(SendMessage(e, EM_GETLINE, 9, reinterpret_cast<LPARAM>(none)), 0);
    // Up and down keep the column.
    SendMessage(e, EM_SETSEL, 0, MAKELPARAM(6, 6));  // "cd|e"
    Key(dlg, VK_UP);
    EXPECT_EQ(Sel(5), (std::pair<int, int>{2, 2}));
    Key(dlg, VK_DOWN);
    Key(dlg, VK_DOWN);
    EXPECT_EQ(Sel(5), (std::pair<int, int>{10, 10}));

    // Without ES_WANTRETURN, Enter goes to the dialog's default button.
    Focus(6);
    Type(dlg, "x");
    Key(dlg, VK_RETURN);
    EXPECT_EQ(Text(Edit(6)), "x");
    // Focus(6) cleared the log, so this is the click from this one Enter.
    EXPECT_EQ(Count(9, BN_CLICKED), 1u);
}
