// Edit controls as text boxes: word wrap, horizontal scrolling, tab stops, the
// formatting rectangle, wrap marks, the text's global block, their own scroll bars and
// cut, copy and paste through the clipboard.
#include "dialog_fixture.h"

#include "platform/gdi/font.h"
#include "platform/gdi/text.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"

#include <cstring>

using namespace dlgtest;

namespace {

const char kScript[] = R"(
200 DIALOG 0, 0, 220, 140
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Text"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 1, 4, 4, 80, 40, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL
    EDITTEXT 2, 90, 4, 80, 40, ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN | WS_HSCROLL
    EDITTEXT 3, 4, 50, 100, 12, ES_AUTOHSCROLL
    EDITTEXT 4, 4, 66, 100, 12, ES_AUTOHSCROLL | ES_PASSWORD
    EDITTEXT 5, 4, 82, 100, 12, ES_AUTOHSCROLL | ES_READONLY
    EDITTEXT 6, 110, 50, 100, 60, ES_MULTILINE | ES_WANTRETURN
    DEFPUSHBUTTON "OK", 9, 4, 120, 40, 14
END
)";

const char kProse[] = "the quick brown fox jumps over the lazy dog and runs on and on";

class EditTextTest : public ScriptDialogTest {
protected:
    EditTextTest() : ScriptDialogTest(kScript, 200) {}
    void SetUp() override
    {
        user::ResetClipboard();
        ScriptDialogTest::SetUp();
    }
    void TearDown() override
    {
        ScriptDialogTest::TearDown();
        user::ResetClipboard();
    }
    HWND Edit(int id) { return GetDlgItem(dlg, id); }
    LRESULT Send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(Edit(id), msg, w, l); }
    std::vector<std::string> Lines(int id)
    {
        std::vector<std::string> out;
        LRESULT n = Send(id, EM_GETLINECOUNT);
        for (LRESULT i = 0; i < n; ++i) {
            BYTE buffer[256] = {255, 0};
            LRESULT len = Send(id, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.emplace_back(reinterpret_cast<char*>(buffer), static_cast<size_t>(len));
        }
        return out;
    }
    int TextWidth(int id, const std::string& text)
    {
        HDC dc = GetDC(Edit(id));
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(static_cast<uint16_t>(Send(id, WM_GETFONT))));
        SIZE sz{};
        GetTextExtentPoint(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(Edit(id), dc);
        return sz.cx;
    }
    int AverageWidth(int id)
    {
        HDC dc = GetDC(Edit(id));
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(static_cast<uint16_t>(Send(id, WM_GETFONT))));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(Edit(id), dc);
        return tm.tmAveCharWidth;
    }
    RECT FormatRect(int id)
    {
        RECT r{};
        Send(id, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    POINT CaretAt(int id, int index)
    {
        SetFocus(Edit(id));
        Send(id, EM_SETSEL, 0, MAKELPARAM(index, index));
        POINT p{};
        GetCaretPos(&p);
        return p;
    }
    static std::string ClipboardText()
    {
        std::string text = "(none)";
        if (!OpenClipboard(HWND()))
            return "(busy)";
        if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }
    static void PutOnClipboard(const std::string& text)
    {
        ASSERT_TRUE(OpenClipboard(HWND()));
        EmptyClipboard();
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
        std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
    std::pair<int, int> Sel(int id)
    {
        DWORD v = static_cast<DWORD>(Send(id, EM_GETSEL));
        return {LOWORD(v), HIWORD(v)};
    }
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l;
    return all;
}

}  // namespace

TEST_F(EditTextTest, MultiLineEditsWrapAtTheirWidthAfterTheLastBlankThatFits)
{
    SetWindowText(Edit(1), kProse);
    std::vector<std::string> lines = Lines(1);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(Joined(lines), kProse);  // a wrap adds and drops nothing
    RECT r = FormatRect(1);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::string trimmed = lines[i].substr(0, lines[i].find_last_not_of(' ') + 1);
        EXPECT_LE(TextWidth(1, trimmed), r.right - r.left) << i;
        EXPECT_EQ(lines[i].back(), ' ') << i;  // broken after a blank
        // The next word would not have fitted.
        std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(TextWidth(1, lines[i] + next), r.right - r.left) << i;
    }
    // EM_LINEINDEX and EM_LINEFROMCHAR count wrapped lines.
    EXPECT_EQ(Send(1, EM_LINEINDEX, 1), static_cast<LRESULT>(lines[0].size()));
    EXPECT_EQ(Send(1, EM_LINEFROMCHAR, lines[0].size()), 1);
    EXPECT_EQ(Send(1, EM_LINELENGTH, lines[0].size()), static_cast<LRESULT>(lines[1].size()));

    // With ES_AUTOHSCROLL the same text stays one line.
    SetWindowText(Edit(2), kProse);
    EXPECT_EQ(Send(2, EM_GETLINECOUNT), 1);

    // A word wider than the line is cut where it meets the edge; hard breaks still hold.
    std::string word(40, 'w');
    SetWindowText(Edit(1), (word + "\r\nx").c_str());
    lines = Lines(1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Joined(lines), word + "x");
    EXPECT_EQ(lines.back(), "x");
    EXPECT_LE(TextWidth(1, lines[0]), r.right - r.left);
    EXPECT_GT(TextWidth(1, lines[0] + "w"), r.right - r.left);
}

TEST_F(EditTextTest, TypingRewrapsAndTheArrowsFollowTheWrappedLines)
{
    SetFocus(Edit(1));
    Type(dlg, "one two three four five six seven");
    std::vector<std::string> lines = Lines(1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Joined(lines), "one two three four five six seven");
    // The caret is at the end, on the last line; Up goes to the line above, Home to its start.
    EXPECT_EQ(Send(1, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), static_cast<LRESULT>(lines.size() - 1));
    Key(dlg, VK_UP);
    EXPECT_EQ(Send(1, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), static_cast<LRESULT>(lines.size() - 2));
    Key(dlg, VK_HOME);
    EXPECT_EQ(Sel(1).first, static_cast<int>(Send(1, EM_LINEINDEX, lines.size() - 2)));
    // End stays on the wrapped line, before its hanging blank.
    Key(dlg, VK_END);
    EXPECT_EQ(Send(1, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), static_cast<LRESULT>(lines.size() - 2));
    // Deleting text joins the lines again.
    SendMessage(Edit(1), EM_SETSEL, 0, MAKELPARAM(3, 0xFFFF));
    Key(dlg, VK_DELETE);
    EXPECT_EQ(Send(1, EM_GETLINECOUNT), 1);
}

TEST_F(EditTextTest, FmtLinesMarksTheWrapPointsInTheTextGivenOut)
{
    SetWindowText(Edit(1), kProse);
    std::vector<std::string> lines = Lines(1);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(Send(1, EM_FMTLINES, TRUE));
    std::string marked;
    for (size_t i = 0; i < lines.size(); ++i)
        marked += lines[i] + (i + 1 < lines.size() ? "\r\r\n" : "");
    EXPECT_EQ(Text(Edit(1)), marked);
    EXPECT_EQ(Send(1, WM_GETTEXTLENGTH), static_cast<LRESULT>(marked.size()));
    EXPECT_EQ(Send(1, EM_GETLINECOUNT), static_cast<LRESULT>(lines.size()));  // the marks are no lines
    // The marked text set back is the same text; without the marks it is given out plain.
    SetWindowText(Edit(1), marked.c_str());
    EXPECT_FALSE(Send(1, EM_FMTLINES, FALSE));
    EXPECT_EQ(Text(Edit(1)), kProse);
    // Hard breaks are kept as they are; single-line edits refuse.
    SetWindowText(Edit(1), "a\r\nb");
    Send(1, EM_FMTLINES, TRUE);
    EXPECT_EQ(Text(Edit(1)), "a\r\nb");
    EXPECT_FALSE(Send(3, EM_FMTLINES, TRUE));
}

TEST_F(EditTextTest, TabStopsAreDialogUnitsFromTheLineStart)
{
    int avg = AverageWidth(6);
    ASSERT_GT(avg, 0);
    SetWindowText(Edit(6), "a\tb\tc");
    int left = FormatRect(6).left;
    struct Case {
        std::vector<int> stops;
        int b, c;  // expected pixel offsets of 'b' and 'c'
    } cases[] = {
        {{}, 8 * avg, 16 * avg},                 // every 32 units
        {{16}, 16 * avg / 4, 32 * avg / 4},      // one stop: every 16 units
        {{12, 60}, 12 * avg / 4, 60 * avg / 4},  // the stops given
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Send(6, EM_SETTABSTOPS, c.stops.size(), reinterpret_cast<LPARAM>(c.stops.data())));
        EXPECT_EQ(CaretAt(6, 2).x - left, c.b) << c.stops.size();
        EXPECT_EQ(CaretAt(6, 4).x - left, c.c) << c.stops.size();
    }
    int stop = 40;
    EXPECT_FALSE(Send(3, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop)));
}

TEST_F(EditTextTest, TheFormattingRectanglePlacesWrapsAndClipsTheText)
{
    RECT client;
    GetClientRect(Edit(6), &client);
    RECT def = FormatRect(6);
    EXPECT_EQ(def.left, 2);
    EXPECT_EQ(def.top, 2);
    EXPECT_EQ(def.right, client.right - 2);
    EXPECT_EQ(def.bottom, client.bottom - 2);
    SetWindowText(Edit(6), kProse);
    LRESULT wide = Send(6, EM_GETLINECOUNT);

    RECT narrow{20, 10, 80, client.bottom - 4};
    Send(6, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    RECT back = FormatRect(6);
    EXPECT_TRUE(EqualRect(&back, &narrow));
    EXPECT_GT(Send(6, EM_GETLINECOUNT), wide);
    POINT first = CaretAt(6, 0);
    EXPECT_EQ(first.x, 20);
    EXPECT_EQ(first.y, 10);
    // Nothing is drawn outside the rectangle.
    SetFocus(Edit(3));
    UpdateWindow(dlg);
    driver.RunUntilIdle();
    COLORREF paper = TestDriver::PixelAt(Edit(6), 1, 1);
    bool inkInside = false;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) {
            COLORREF px = TestDriver::PixelAt(Edit(6), x, y);
            bool inside = x >= narrow.left && x < narrow.right && y >= narrow.top && y < narrow.bottom;
            if (!inside)
                ASSERT_EQ(px, paper) << x << "," << y;
            else
                inkInside |= px != paper;
        }
    EXPECT_TRUE(inkInside);
    // A new size brings the default rectangle back.
    RECT outer;
    GetWindowRect(Edit(6), &outer);
    SetWindowPos(Edit(6), HWND(), 0, 0, outer.right - outer.left + 20, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT after = FormatRect(6), grown;
    GetClientRect(Edit(6), &grown);
    EXPECT_EQ(grown.right, client.right + 20);
    EXPECT_EQ(after.right, grown.right - 2);
    EXPECT_EQ(after.left, 2);
}

TEST_F(EditTextTest, TheTextLivesInAGlobalBlockTheProgramCanSwap)
{
    SetWindowText(Edit(6), "first");
    HGLOBAL h(static_cast<uint16_t>(Send(6, EM_GETHANDLE)));
    ASSERT_TRUE(h);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "first");
    GlobalUnlock(h);
    // Typing keeps the block current.
    SetFocus(Edit(6));
    Send(6, EM_SETSEL, 0, MAKELPARAM(5, 5));
    Type(dlg, "er");
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "firster");
    GlobalUnlock(h);
    EXPECT_EQ(HGLOBAL(static_cast<uint16_t>(Send(6, EM_GETHANDLE))), h);

    // A block of the program's replaces it: the old one is freed, the new one is the edit's.
    Send(6, EM_SETMODIFY, TRUE);
    const char fresh[] = "new\r\ntext";
    HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, sizeof fresh);
    std::memcpy(GlobalLock(mine), fresh, sizeof fresh);
    GlobalUnlock(mine);
    Send(6, EM_SETHANDLE, mine.value);
    EXPECT_EQ(Text(Edit(6)), fresh);
    EXPECT_EQ(Send(6, EM_GETLINECOUNT), 2);
    EXPECT_FALSE(Send(6, EM_GETMODIFY));
    EXPECT_FALSE(Send(6, EM_CANUNDO));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(HGLOBAL(static_cast<uint16_t>(Send(6, EM_GETHANDLE))), mine);
    // A text longer than the block grows it.
    std::string longer(300, 'z');
    SetWindowText(Edit(6), longer.c_str());
    EXPECT_GE(GlobalSize(mine), 301u);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(mine))), longer);
    GlobalUnlock(mine);
    // Single-line edits have no block; the block goes with the window.
    EXPECT_EQ(Send(3, EM_GETHANDLE), 0);
    DestroyWindow(Edit(6));
    EXPECT_EQ(GlobalSize(mine), 0u);
}

TEST_F(EditTextTest, OwnScrollBarsScrollTheTextAndFollowIt)
{
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "line " + std::to_string(i) + "\r\n";
    SetWindowText(Edit(1), many.c_str());
    int lo = -1, hi = -1;
    GetScrollRange(Edit(1), SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    Commands().clear();
    SendMessage(Edit(1), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Send(1, EM_GETFIRSTVISIBLELINE), 1);
    EXPECT_NE(std::find(Commands().begin(), Commands().end(), Command{1, EN_VSCROLL}), Commands().end());
    SendMessage(Edit(1), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Send(1, EM_GETFIRSTVISIBLELINE), 20);
    EXPECT_EQ(GetScrollPos(Edit(1), SB_VERT), 100);
    SendMessage(Edit(1), WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(50, 0));
    EXPECT_EQ(Send(1, EM_GETFIRSTVISIBLELINE), 10);
    EXPECT_EQ(GetScrollPos(Edit(1), SB_VERT), 50);
    SendMessage(Edit(1), WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_LT(Send(1, EM_GETFIRSTVISIBLELINE), 10);
    // EM_LINESCROLL: lines down in the low word.
    SendMessage(Edit(1), WM_VSCROLL, SB_TOP, 0);
    Send(1, EM_LINESCROLL, 0, MAKELPARAM(3, 0));
    EXPECT_EQ(Send(1, EM_GETFIRSTVISIBLELINE), 3);
    // A click on the bar's down arrow scrolls a line.
    RECT c;
    GetClientRect(Edit(1), &c);
    int side = GetSystemMetrics(SM_CXVSCROLL);
    driver.Click(TestDriver::At(Edit(1), c.right + side / 2, c.bottom - side / 2));
    Pump(dlg);
    EXPECT_EQ(Send(1, EM_GETFIRSTVISIBLELINE), 4);

    // ES_AUTOHSCROLL: typing past the right edge scrolls; the bar follows, WM_HSCROLL goes back.
    SetFocus(Edit(2));
    Type(dlg, "a long line that runs well past the right edge");
    EXPECT_EQ(Send(2, EM_GETLINECOUNT), 1);
    EXPECT_GT(GetScrollPos(Edit(2), SB_HORZ), 0);
    POINT end{};
    GetCaretPos(&end);
    RECT r = FormatRect(2);
    EXPECT_LT(end.x, r.right);
    EXPECT_GE(end.x, r.left);
    SendMessage(Edit(2), WM_HSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(Edit(2), SB_HORZ), 0);
    Send(2, EM_SETSEL, 0, MAKELPARAM(0, 0));
    Send(2, EM_LINESCROLL, 0, MAKELPARAM(0, 4));
    POINT start{};
    GetCaretPos(&start);
    EXPECT_EQ(start.x, r.left - 4 * AverageWidth(2));
}

TEST_F(EditTextTest, CutCopyAndPasteGoThroughTheClipboard)
{
    SetFocus(Edit(3));
    Type(dlg, "hello world");
    Send(3, EM_SETSEL, 0, MAKELPARAM(6, 11));
    struct Step {
        UINT modifier;
        UINT vk;
        std::string text;
        std::string clip;
    } steps[] = {
        {VK_CONTROL, 'C', "hello world", "world"},
        {VK_CONTROL, 'X', "hello ", "world"},
        {0, VK_HOME, "hello ", "world"},
        {VK_CONTROL, 'V', "worldhello ", "world"},
        {VK_SHIFT, VK_INSERT, "worldworldhello ", "world"},
        {VK_SHIFT, VK_HOME, "worldworldhello ", "world"},
        {VK_CONTROL, VK_INSERT, "worldworldhello ", "worldworld"},
        {VK_SHIFT, VK_DELETE, "hello ", "worldworld"},
    };
    for (const Step& s : steps) {
        if (s.modifier)
            KeyWith(dlg, s.modifier, s.vk);
        else
            Key(dlg, s.vk);
        EXPECT_EQ(Text(Edit(3)), s.text) << s.vk;
        EXPECT_EQ(ClipboardText(), s.clip) << s.vk;
    }
    // WM_CLEAR deletes and leaves the clipboard alone; nothing selected copies nothing.
    Send(3, EM_SETSEL, 0, MAKELPARAM(0, 1));
    Send(3, WM_CLEAR);
    EXPECT_EQ(Text(Edit(3)), "ello ");
    Send(3, EM_SETSEL, 0, MAKELPARAM(2, 2));
    Send(3, WM_COPY);
    EXPECT_EQ(ClipboardText(), "worldworld");

    // Lines: a single-line edit takes the first, a multi-line edit all of them.
    PutOnClipboard("one\r\ntwo");
    Send(3, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    Send(3, WM_PASTE);
    EXPECT_EQ(Text(Edit(3)), "one");
    Send(6, WM_PASTE);
    EXPECT_EQ(Text(Edit(6)), "one\r\ntwo");

    // A password is never copied; a read-only edit copies on cut and takes no paste.
    SetWindowText(Edit(4), "secret");
    Send(4, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    Send(4, WM_COPY);
    Send(4, WM_CUT);
    EXPECT_EQ(ClipboardText(), "one\r\ntwo");
    EXPECT_EQ(Text(Edit(4)), "secret");
    SetWindowText(Edit(5), "fixed");
    Send(5, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    Send(5, WM_CUT);
    EXPECT_EQ(ClipboardText(), "fixed");
    EXPECT_EQ(Text(Edit(5)), "fixed");
    PutOnClipboard("other");
    Send(5, WM_PASTE);
    EXPECT_EQ(Text(Edit(5)), "fixed");
    // An empty clipboard pastes nothing.
    OpenClipboard(HWND());
    EmptyClipboard();
    CloseClipboard();
    Send(3, WM_PASTE);
    EXPECT_EQ(Text(Edit(3)), "one");
}
