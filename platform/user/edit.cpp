// EDIT: single-line and multi-line text fields with a selection, a caret, a length
// limit, read-only and password styles, one level of undo, the clipboard and the EM_
// messages with their 16-bit packing (EM_SETSEL: lParam = MAKELONG(start, end)).
// Lines of a multi-line edit end at "\r\n"; without ES_AUTOHSCROLL (or WS_HSCROLL) they
// also wrap at the formatting rectangle's width, after the last blank that fits.
// Character positions count the text as typed: the "\r\r\n" marks EM_FMTLINES puts at
// the wrap points appear only in the text given out.
#include "platform/base/cp1252.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_common.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace user::ctl {

namespace {

// Keeps the text, selection and scroll position of an edit window in a record of its own and turns
// window messages into changes of that record. EditProc finds the record, offers the message to
// CommonMessage and then calls the handler HandlerOf picks. Typing, deleting, pasting and
// EM_REPLACESEL meet in Replace, which applies the limits, saves the undo copy, then syncs,
// notifies and redraws; a whole new text goes through TakeText instead. Wrapped lines are not
// stored: a Layout is measured afresh when a line or pixel position is needed, and it is stale
// once the text, font or rectangle changes.
constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 2;
constexpr int kBarRange = 100;  // an edit's own scroll bars run 0..100

// Positions are byte offsets into text and must stay within 0..text.size(), because the handlers
// index the string with them unchecked. Code that swaps in another text therefore has to reset or
// clamp anchor and caret as well.
struct EditState {
    std::string text;
    // The end of the selection that stays put while the caret moves. It may lie on either side of
    // the caret, and the two are equal when nothing is selected; SelMin and SelMax give them in
    // order.
    size_t anchor = 0;
    size_t caret = 0;
    // Counts the characters of text, with a line break as two. Replace enforces it on inserted
    // text; TakeText does not, so a text set as a whole may be longer.
    size_t limit = kDefaultLimit;
    bool modified = false;
    // Nonzero: the character shown in place of each one of the text. It changes measuring and
    // drawing only, text keeps what was typed.
    char password = 0;
    bool focus = false;
    // True from a button press in the edit until the release or the loss of the focus; mouse moves
    // extend the selection meanwhile.
    bool tracking = false;
    int xOffset = 0;       // pixels scrolled to the left
    size_t firstLine = 0;  // multi-line: first line shown
    // The whole text before the last Replace, valid only while canUndo is set. Undo swaps it with
    // text, so a second undo brings the change back.
    std::string undoText;
    size_t undoCaret = 0;
    bool canUndo = false;
    std::vector<int> tabStops;  // dialog units; empty: every 32
    bool ownRect = false;       // EM_SETRECT gave the formatting rectangle
    RECT rect{};
    bool fmtLines = false;
    HGLOBAL block;  // EM_GETHANDLE / EM_SETHANDLE: the text kept in a global block
};

StateTable<EditState> g_states;

EditState* StateOf(HWND hwnd) { return g_states.Find(hwnd); }

// The style is read from the window at each call, so there is no copy in EditState to keep in
// step.
bool Multi(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

bool Wraps(HWND hwnd)
{
    DWORD st = Style(hwnd);
    return (st & ES_MULTILINE) && !(st & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// A single-line edit holds no line breaks.
void StripBreaks(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), text.end());
}

// Wrap marks coming back in (text once given out with EM_FMTLINES) are not the user's.
void StripWrapMarks(std::string& text)
{
    // The search starts over from the beginning after each erase, so a mark formed by the
    // characters on both sides of an erased one is found too.
    for (size_t at; (at = text.find("\r\r\n")) != std::string::npos;)
        text.erase(at, 3);
}

// What a new text becomes in this edit.
void Adopt(HWND hwnd, std::string& text)
{
    if (!Multi(hwnd))
        StripBreaks(text);
    else
        StripWrapMarks(text);
}

size_t SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Masks one character for one, so an index into the shown part is also an index into the text.
// Width and Draw both use it, which keeps the caret and mouse positions in line with the masked
// characters on screen.
std::string Shown(const EditState& s, size_t from, size_t to)
{
    std::string part = s.text.substr(from, to - from);
    if (s.password)
        std::fill(part.begin(), part.end(), s.password);
    return part;
}

// A rectangle given by EM_SETRECT is used as it is, with no margin taken off. Otherwise the client
// area shrinks by 2 pixels on each side, and so follows the window's size.
RECT FormatRect(HWND hwnd, const EditState& s)
{
    if (s.ownRect)
        return s.rect;
    RECT r = Client(hwnd);
    InflateRect(&r, -kMargin, -kMargin);
    return r;
}

// Offsets into the text, not into the text given out. A soft line's end equals the next line's
// start; after a hard one the next start lies past the break.
struct Line {
    size_t start;
    size_t end;  // before the line's break
    bool soft;   // ends at a wrap point, not at "\r\n"
};

// The lines of the text as they are laid out in a DC holding the control's font.
class Layout {
public:
    // The DC must already hold the control's font, since the metrics and widths come from it. The
    // state is kept by reference and has to outlive the layout. At least one line is always made,
    // even for an empty text, so callers may index lines with LineOf's answer.
    Layout(HWND hwnd, const EditState& s, HDC dc) : rect(FormatRect(hwnd, s)), s_(s), dc_(dc)
    {
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        avgWidth = std::max<int>(1, tm.tmAveCharWidth);
        // Tab stops come in dialog units, a quarter of the average character width: a stop of 16
        // with an average width of 8 becomes 32 pixels. They must be ready before the wrapping
        // below, which measures with them.
        for (int du : s.tabStops)
            tabs_.push_back(std::max(1, du * avgWidth / 4));
        if (!Multi(hwnd)) {
            lines.push_back(Line{0, s.text.size(), false});
            return;
        }
        bool wrap = Wraps(hwnd);
        int room = rect.right - rect.left;
        for (size_t p = 0;;) {
            size_t nl = s.text.find('\n', p);
            size_t e = nl == std::string::npos ? s.text.size() : nl;
            // A lone "\n" breaks a line as well; the '\r' is left out of the line only when one
            // stands directly before it.
            if (nl != std::string::npos && e > p && s.text[e - 1] == '\r')
                --e;
            // A rectangle without width cannot hold a character, so the lines are then left
            // unwrapped.
            if (wrap && room > 0)
                Wrap(p, e, room);
            else
                lines.push_back(Line{p, e, false});
            if (nl == std::string::npos)
                break;
            p = nl + 1;
        }
    }

    // Width of the part of a line from its start to `to`.
    int Width(size_t from, size_t to) const
    {
        if (to <= from)
            return 0;
        std::string part = Shown(s_, from, to);
        return LOWORD(GetTabbedTextExtent(dc_, part.c_str(), static_cast<int>(part.size()),
                                          static_cast<int>(tabs_.size()), tabs_.empty() ? nullptr : tabs_.data()));
    }

    // Draws a part of the line that starts at lineStart, the line's text beginning at x0.
    int Draw(int x0, int y, size_t lineStart, size_t from, size_t to) const
    {
        int x = x0 + Width(lineStart, from);
        std::string part = Shown(s_, from, to);
        TabbedTextOut(dc_, x, y, part.c_str(), static_cast<int>(part.size()), static_cast<int>(tabs_.size()),
                      tabs_.empty() ? nullptr : tabs_.data(), x0);
        return x0 + Width(lineStart, to);
    }

    size_t LineOf(size_t index) const
    {
        auto it =
            std::upper_bound(lines.begin(), lines.end(), index, [](size_t i, const Line& l) { return i < l.start; });
        return it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
    }

    int X(size_t index) const { return Width(lines[LineOf(index)].start, index); }

    // The character boundary of a line nearest to x (pixels from the line's start).
    size_t IndexAt(size_t line, int x) const
    {
        const Line& l = lines[line];
        int prev = 0;
        for (size_t i = l.start; i < l.end; ++i) {
            int next = Width(l.start, i + 1);
            // The boundary flips at the middle of a character: for one that spans pixels 0 to 8
            // the middle is 4, so x = 3 gives the position before it and x = 4 the one after.
            if (x < (prev + next + 1) / 2)
                return i;
            prev = next;
        }
        // The end of a wrapped line is the start of the next: stay before its last blank.
        return l.soft && l.end > l.start && IsBlank(s_.text[l.end - 1]) ? l.end - 1 : l.end;
    }

    // Measures each line again, so its cost grows with the whole text; it serves the horizontal
    // scroll range.
    int Widest() const
    {
        int w = 0;
        for (const Line& l : lines)
            w = std::max(w, Width(l.start, l.end));
        return w;
    }

    RECT rect;
    std::vector<Line> lines;
    int avgWidth = 1;

private:
    // Cuts the hard line p..e into lines that fit room, appending them to lines. In "one two" with
    // room for five characters, k stops at 5, b goes back to 4 after the blank, and the lines are
    // 0..4 (soft) and 4..7.
    void Wrap(size_t p, size_t e, int room)
    {
        for (size_t pos = p;;) {
            size_t k = pos;
            while (k < e && Width(pos, k + 1) <= room)
                ++k;
            if (k >= e) {
                lines.push_back(Line{pos, e, false});
                return;
            }
            // When not even one character fits, one is taken all the same; otherwise pos would not
            // advance and the loop would not end.
            k = std::max(k, pos + 1);  // at least one character a line
            size_t b = k;
            // A blank at the cut means the word before it fits whole, so the line may end right
            // here. Only a cut inside a word has to go back to the blank before that word.
            if (!IsBlank(s_.text[k])) {
                while (b > pos && !IsBlank(s_.text[b - 1]))
                    --b;
                if (b == pos)
                    b = k;  // a word wider than the line is cut
            }
            while (b < e && s_.text[b] == ' ')
                ++b;  // blanks hang past the edge
            // Nothing but blanks was left over. They stay on this line, and no empty line is made
            // for them.
            if (b >= e) {
                lines.push_back(Line{pos, e, false});
                return;
            }
            lines.push_back(Line{pos, b, true});
            pos = b;
        }
    }

    const EditState& s_;
    HDC dc_;
    std::vector<int> tabs_;
};

// Holds the window's DC with the control's font selected for as long as it lives. The destructor
// puts the old font back before it releases the DC. It must not be copied, as the copy would
// release the same DC again.
struct Measure {
    HWND hwnd;
    HDC dc;
    HGDIOBJ old;
    explicit Measure(HWND h) : hwnd(h), dc(GetDC(h)), old(SelectControlFont(h, dc)) {}
    ~Measure()
    {
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
};

// The measured layout of an edit, for the calls outside painting.
struct Laid {
    // The order of these two members matters: the layout measures with m's DC, so m has to be
    // built first and destroyed last.
    Measure m;
    Layout layout;
    Laid(HWND hwnd, const EditState& s) : m(hwnd), layout(hwnd, s, m.dc) {}
};

// Whole lines that fit the formatting rectangle. A partly visible last line does not count, and
// the answer is at least 1 so that paging and scrolling always move.
int Rows(HWND hwnd, const Layout& l)
{
    int lh = std::max(1, LineHeight(hwnd));
    return std::max(1, static_cast<int>(l.rect.bottom - l.rect.top) / lh);
}

// The text as given out: with "\r\r\n" at the wrap points while EM_FMTLINES is on.
std::string Outward(HWND hwnd, const EditState& s)
{
    // Marks are needed only where soft line ends exist, so the costly layout is skipped for other
    // edits.
    if (!s.fmtLines || !Wraps(hwnd))
        return s.text;
    Laid laid(hwnd, s);
    std::string out;
    size_t from = 0;
    for (const Line& l : laid.layout.lines)
        if (l.soft) {
            // from stays behind across hard lines, so their "\r\n" is copied along with the text.
            // "one two" wrapped after the blank goes out as "one \r\r\ntwo".
            out.append(s.text, from, l.end - from);
            out += "\r\r\n";
            from = l.end;
        }
    out.append(s.text, from, std::string::npos);
    return out;
}

size_t IndexAt(const EditState& s, HWND hwnd, POINT p)
{
    Laid laid(hwnd, s);
    const Layout& l = laid.layout;
    size_t line = 0;
    if (Multi(hwnd)) {
        int lh = std::max(1, LineHeight(hwnd));
        long n = static_cast<long>(s.firstLine) + (p.y - l.rect.top) / lh;
        // Division rounds toward zero, so a point 3 pixels above the rectangle would still count
        // as the first line shown. Taking the line before it lets a drag above the edit scroll up
        // line by line.
        if (p.y < l.rect.top)
            n = static_cast<long>(s.firstLine) - 1;
        line = static_cast<size_t>(std::clamp<long>(n, 0, static_cast<long>(l.lines.size()) - 1));
    }
    return l.IndexAt(line, p.x - l.rect.left + s.xOffset);
}

void PlaceCaret(HWND hwnd, EditState& s)
{
    // The system caret is made in OnSetFocus and destroyed in OnKillFocus, so without the focus
    // there is none of ours to move.
    if (!s.focus)
        return;
    Laid laid(hwnd, s);
    const Layout& l = laid.layout;
    size_t line = l.LineOf(s.caret);
    int lh = LineHeight(hwnd);
    int x = l.rect.left + l.X(s.caret) - s.xOffset;
    int y = l.rect.top + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * lh;
    SetCaretPos(x, y);
}

// An edit with its own scroll bars shows where it is on them.
void UpdateBars(HWND hwnd, const EditState& s, const Layout& l)
{
    DWORD st = Style(hwnd);
    if (!(st & ES_MULTILINE))
        return;
    if (st & WS_VSCROLL) {
        size_t n = l.lines.size();
        // The first line's share of the last line's number, scaled to the bar: with 5 lines and
        // firstLine 2 it is 2 * 100 / 4 = 50. A single line would divide by zero, hence the test
        // of n.
        SetScrollPos(hwnd, SB_VERT, n > 1 ? static_cast<int>(s.firstLine * kBarRange / (n - 1)) : 0, TRUE);
    }
    if (st & WS_HSCROLL) {
        int w = l.Widest();
        SetScrollPos(hwnd, SB_HORZ, w > 0 ? std::min(kBarRange, s.xOffset * kBarRange / w) : 0, TRUE);
    }
}

// Scrolls so that the caret can be seen.
void ScrollToCaret(HWND hwnd, EditState& s)
{
    Laid laid(hwnd, s);
    const Layout& l = laid.layout;
    int room = std::max(1, static_cast<int>(l.rect.right - l.rect.left));
    int x = l.X(s.caret);
    if (x - s.xOffset > room - 1)
        s.xOffset = x - room + room / 3;
    if (x < s.xOffset)
        s.xOffset = std::max(0, x - room / 3);
    // Wrapped lines fit the width apart from hanging blanks, so a wrapping edit is never scrolled
    // sideways.
    if (s.xOffset < 0 || Wraps(hwnd))
        s.xOffset = 0;
    if (Multi(hwnd)) {
        size_t rows = static_cast<size_t>(Rows(hwnd, l));
        size_t line = l.LineOf(s.caret);
        if (line < s.firstLine)
            s.firstLine = line;
        else if (line >= s.firstLine + rows)
            s.firstLine = line - rows + 1;
        // A shorter text may have fewer lines than were scrolled past; firstLine must remain a
        // valid line number.
        s.firstLine = std::min(s.firstLine, l.lines.size() - 1);
    }
    UpdateBars(hwnd, s, l);
}

void Paint(HWND hwnd, HDC dc)
{
    EditState* sp = StateOf(hwnd);
    if (!sp)
        return;
    EditState& s = *sp;
    RECT c = Client(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    bool readOnly = (Style(hwnd) & ES_READONLY) != 0;
    // Called before the colours are read from the DC below, so that colours set there during the
    // call are the ones used for unselected text.
    HBRUSH bg = ControlColor(hwnd, dc, readOnly ? CTLCOLOR_STATIC : CTLCOLOR_EDIT);
    COLORREF ink = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    COLORREF paper = GetBkColor(dc);
    FillRect(dc, &c, bg);
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    // Built only after the font is in the DC, as it measures with it.
    Layout l(hwnd, s, dc);
    if (s.ownRect)
        IntersectClipRect(dc, l.rect.left, l.rect.top, l.rect.right, l.rect.bottom);
    bool multi = Multi(hwnd);
    int lh = LineHeight(hwnd);
    bool showSel = s.focus || (Style(hwnd) & ES_NOHIDESEL);
    size_t a = SelMin(s), b = SelMax(s);
    UINT align = Style(hwnd) & 3;
    for (size_t line = multi ? s.firstLine : 0; line < l.lines.size(); ++line) {
        int y = l.rect.top + static_cast<int>(line - (multi ? s.firstLine : 0)) * lh;
        if (y >= c.bottom)
            break;
        size_t from = l.lines[line].start, to = l.lines[line].end;
        int x0 = l.rect.left - s.xOffset;
        if (!multi && align != ES_LEFT) {
            int w = l.Width(from, to);
            int room = static_cast<int>(l.rect.right - l.rect.left);
            if (w < room)
                x0 = l.rect.left + (align == ES_CENTER ? (room - w) / 2 : room - w);
        }
        // Three runs: before, inside and after the selection.
        size_t cuts[4] = {from, std::clamp(a, from, to), std::clamp(b, from, to), to};
        for (int run = 0; run < 3; ++run) {
            if (cuts[run + 1] <= cuts[run])
                continue;
            bool selected = run == 1 && showSel && a != b;
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
            SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : paper);
            // Unselected text goes straight on the background already filled; only selected text
            // paints its own.
            SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
            l.Draw(x0, y, from, cuts[run], cuts[run + 1]);
        }
    }
    SelectObject(dc, old);
}

// To be called after a change of text or caret. Scrolling comes first because PlaceCaret works
// from xOffset and firstLine.
void Refresh(HWND hwnd, EditState& s)
{
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, s);
}

// The window text and the edit's global block (once asked for) follow the text.
void SyncWindowText(HWND hwnd, const EditState& s)
{
    std::string out = Outward(hwnd, s);
    // Goes to DefWindowProc directly. Sending WM_SETTEXT to the window would end in OnSetText,
    // which calls TakeText and so this function again, without end.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(out.c_str()));
    if (!s.block)
        return;
    // The block only grows, to the text and its closing zero. When it cannot grow it keeps its old
    // contents, while the edit itself goes on with the new text.
    if (GlobalSize(s.block) < out.size() + 1 &&
        !GlobalReAlloc(s.block, static_cast<DWORD>(out.size() + 1), GMEM_MOVEABLE))
        return;
    if (auto* p = static_cast<char*>(GlobalLock(s.block))) {
        std::memcpy(p, out.c_str(), out.size() + 1);
        GlobalUnlock(s.block);
    }
}

// Replaces the selection by text as typing does; false (and a beep) when the limit,
// the width of a field without ES_AUTOHSCROLL or read-only refuses it.
bool Replace(HWND hwnd, EditState& s, std::string text, bool fromUser)
{
    DWORD style = Style(hwnd);
    if (fromUser && (style & ES_READONLY)) {
        MessageBeep(0);
        return false;
    }
    if (style & ES_UPPERCASE)
        text = AnsiUpperString(text);
    else if (style & ES_LOWERCASE)
        text = AnsiLowerString(text);
    if (!(style & ES_MULTILINE))
        StripBreaks(text);
    size_t a = SelMin(s), b = SelMax(s);
    // The selected characters make room for new ones. With a limit of 10, 8 characters and 3 of
    // them selected, keep is 5, so 7 new characters are cut to 5.
    size_t keep = s.text.size() - (b - a);
    if (keep + text.size() > s.limit) {
        // keep can exceed the limit when the limit was lowered or a longer text was set; the test
        // stops the unsigned subtraction from wrapping round.
        size_t room = s.limit > keep ? s.limit - keep : 0;
        text.resize(std::min(room, text.size()));
        // With a selection the work goes on even when no new character fits: the selection is
        // still removed.
        if (text.empty() && b == a) {
            MessageBeep(0);
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
        Notify(hwnd, EN_MAXTEXT);
    }
    std::string next = s.text.substr(0, a) + text + s.text.substr(b);
    if (!(style & (ES_MULTILINE | ES_AUTOHSCROLL)) && fromUser) {
        // Measures the text as it would be on a copy of the state, so that the real one is
        // untouched if it turns out too wide.
        EditState after = s;
        after.text = next;
        Laid laid(hwnd, after);
        if (laid.layout.Width(0, next.size()) > laid.layout.rect.right - laid.layout.rect.left) {
            MessageBeep(0);
            return false;
        }
    }
    // Each change overwrites the copy, which is why there is just one level of undo.
    s.undoText = s.text;
    s.undoCaret = s.caret;
    s.canUndo = true;
    s.text = std::move(next);
    s.anchor = s.caret = a + text.size();
    s.modified = true;
    // State and window text are complete before the parent hears of the change, since it may ask
    // for the text while handling the notification. EN_UPDATE goes out before the redraw,
    // EN_CHANGE after it.
    SyncWindowText(hwnd, s);
    Notify(hwnd, EN_UPDATE);
    Refresh(hwnd, s);
    Notify(hwnd, EN_CHANGE);
    return true;
}

// The one way keys and mouse move the caret. to may lie past the end, it is clamped; with extend
// the anchor stays and the selection grows or shrinks.
void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend)
{
    s.caret = std::min(to, s.text.size());
    if (!extend)
        s.anchor = s.caret;
    Refresh(hwnd, s);
}

// A negative position means the end of the text, so EM_SETSEL with (0, -1) selects everything.
size_t Clamp(const EditState& s, long v)
{
    return v < 0 ? s.text.size() : std::min<size_t>(static_cast<size_t>(v), s.text.size());
}

bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

void Key(HWND hwnd, EditState& s, UINT vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool multi = Multi(hwnd);
    if (vk == VK_INSERT) {
        // The clipboard keys are sent as messages rather than called directly, so they take the
        // same path as a WM_PASTE or WM_COPY from outside.
        if (shift)
            SendMessage(hwnd, WM_PASTE, 0, 0);
        else if (control)
            SendMessage(hwnd, WM_COPY, 0, 0);
        return;
    }
    Laid laid(hwnd, s);
    const std::vector<Line>& lines = laid.layout.lines;
    size_t line = laid.layout.LineOf(s.caret);
    switch (vk) {
    case VK_LEFT: {
        // Without Shift an arrow key first collapses the selection to its edge on that side and
        // moves no further.
        if (!shift && s.anchor != s.caret) {
            MoveCaret(hwnd, s, SelMin(s), false);
            return;
        }
        size_t to = s.caret;
        if (to > 0) {
            --to;
            // Steps over "\r\n" as one, so that the caret does not stop inside a line break.
            if (to > 0 && s.text[to] == '\n' && s.text[to - 1] == '\r')
                --to;
            if (control)
                while (to > 0 && !(IsWordChar(s.text[to]) && !IsWordChar(s.text[to - 1])))
                    --to;
        }
        MoveCaret(hwnd, s, to, shift);
        return;
    }
    case VK_RIGHT: {
        if (!shift && s.anchor != s.caret) {
            MoveCaret(hwnd, s, SelMax(s), false);
            return;
        }
        size_t to = s.caret;
        if (to < s.text.size()) {
            if (s.text[to] == '\r' && to + 1 < s.text.size() && s.text[to + 1] == '\n')
                ++to;
            ++to;
            if (control)
                while (to < s.text.size() && !(IsWordChar(s.text[to]) && !IsWordChar(s.text[to - 1])))
                    ++to;
        }
        MoveCaret(hwnd, s, to, shift);
        return;
    }
    case VK_HOME: MoveCaret(hwnd, s, control ? 0 : lines[line].start, shift); return;
    case VK_END:
        MoveCaret(
            hwnd, s,
            control ? s.text.size() : laid.layout.IndexAt(line, laid.layout.Width(lines[line].start, lines[line].end)),
            shift);
        return;
    case VK_UP:
    case VK_DOWN: {
        if (!multi) {
            // In a single-line edit, up and down act as left and right, with Shift and Ctrl
            // keeping their meaning.
            Key(hwnd, s, vk == VK_UP ? VK_LEFT : VK_RIGHT);
            return;
        }
        if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= lines.size()))
            return;
        size_t target = vk == VK_UP ? line - 1 : line + 1;
        // Aims at the caret's current pixel position in the other line. The column is not
        // remembered, so passing through a short line loses it.
        MoveCaret(hwnd, s, laid.layout.IndexAt(target, laid.layout.X(s.caret)), shift);
        return;
    }
    case VK_DELETE:
        if (s.anchor == s.caret) {
            if (s.caret >= s.text.size())
                return;
            // Without a selection the next character, or a line break as a whole, is selected
            // first, so that the cut or Replace below removes it.
            s.anchor = s.caret + ((s.text[s.caret] == '\r' && s.caret + 1 < s.text.size()) ? 2 : 1);
        }
        if (shift) {
            SendMessage(hwnd, WM_CUT, 0, 0);
            return;
        }
        Replace(hwnd, s, std::string(), true);
        return;
    default: return;
    }
}

void Char(HWND hwnd, EditState& s, BYTE ch)
{
    if (ch == 8) {
        if (s.anchor == s.caret) {
            if (s.caret == 0)
                return;
            // Backspace selects what lies before the caret and lets Replace remove it. A line
            // break goes as a whole: in "a\r\n" with the caret at 3 the anchor moves to 1.
            s.anchor = s.caret - ((s.caret >= 2 && s.text[s.caret - 1] == '\n' && s.text[s.caret - 2] == '\r') ? 2 : 1);
        }
        Replace(hwnd, s, std::string(), true);
        return;
    }
    // Both characters of a break are stored whichever one arrives, since the rest of the code
    // treats "\r\n" as a unit. Single-line edits ignore the key.
    if (ch == '\r' || ch == '\n') {
        if (Multi(hwnd))
            Replace(hwnd, s, "\r\n", true);
        return;
    }
    if (ch == '\t') {
        if (Multi(hwnd))
            Replace(hwnd, s, "\t", true);
        return;
    }
    // Ctrl+C, Ctrl+V and Ctrl+X.
    UINT clip = ch == 3 ? WM_COPY : ch == 22 ? WM_PASTE : ch == 24 ? WM_CUT : 0;
    if (clip) {
        SendMessage(hwnd, clip, 0, 0);
        return;
    }
    // Control characters without a meaning here are dropped rather than inserted.
    if (ch < ' ')
        return;
    Replace(hwnd, s, std::string(1, static_cast<char>(ch)), true);
}

// The selection goes on the clipboard as CF_TEXT; never from a password edit.
bool Copy(HWND hwnd, const EditState& s)
{
    // Opening comes last in the test, so that the early return never leaves the clipboard open.
    if (s.anchor == s.caret || s.password || !OpenClipboard(hwnd))
        return false;
    std::string part = s.text.substr(SelMin(s), SelMax(s) - SelMin(s));
    bool done = false;
    EmptyClipboard();
    if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(part.size() + 1))) {
        if (auto* p = static_cast<char*>(GlobalLock(h))) {
            std::memcpy(p, part.c_str(), part.size() + 1);
            GlobalUnlock(h);
            done = static_cast<bool>(SetClipboardData(CF_TEXT, h));
        }
        // After a successful SetClipboardData the block belongs to the system and must not be
        // freed here; after a failure it is still ours.
        if (!done)
            GlobalFree(h);
    }
    CloseClipboard();
    return done;
}

// A single-line edit takes the clipboard's text up to its first line break.
void Paste(HWND hwnd, EditState& s)
{
    if (!OpenClipboard(hwnd))
        return;
    std::string text;
    bool found = false;
    if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
        if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
            // The length is bounded by the block's size, as the data may lack a closing zero. The
            // text is copied because the block stays the clipboard's property.
            text.assign(p, strnlen(p, GlobalSize(h)));
            found = true;
            GlobalUnlock(h);
        }
    }
    // Closed before Replace runs, since Replace notifies the parent, which may want the clipboard
    // itself.
    CloseClipboard();
    if (!found)
        return;
    // Without a break find_first_of gives npos, and substr then keeps the whole text.
    if (!Multi(hwnd))
        text = text.substr(0, text.find_first_of("\r\n"));
    Replace(hwnd, s, text, true);
}

// Takes the text of a global block (up to its first zero).
std::string BlockText(HGLOBAL h)
{
    std::string text;
    if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
        text.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    return text;
}

// A whole new text: the caret at the start, unmodified, nothing to undo.
void TakeText(HWND hwnd, EditState& s, std::string text)
{
    s.text = std::move(text);
    Adopt(hwnd, s.text);
    s.anchor = s.caret = 0;
    s.xOffset = 0;
    s.firstLine = 0;
    s.modified = false;
    s.canUndo = false;
    SyncWindowText(hwnd, s);
}

// Moves the view by lines and pixels and leaves caret and selection alone, so the caret may end up
// out of sight. Both movements are clamped here, so callers may ask for more than there is; the
// last line can be scrolled up to the top.
void ScrollLines(HWND hwnd, EditState& s, long lines, long pixels)
{
    Laid laid(hwnd, s);
    long count = static_cast<long>(laid.layout.lines.size());
    s.firstLine = static_cast<size_t>(std::clamp<long>(static_cast<long>(s.firstLine) + lines, 0, count - 1));
    if (!Wraps(hwnd))
        s.xOffset = static_cast<int>(std::clamp<long>(s.xOffset + pixels, 0, std::max(0, laid.layout.Widest())));
    UpdateBars(hwnd, s, laid.layout);
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, s);
}

}  // namespace

namespace {

// Every message the procedure handles has a handler of its own; they share one signature so
// that the table below can name them.
using Handler = LRESULT (*)(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam);

// Makes the state, so sp is null here, unlike in the other handlers. The text given at creation is
// adopted before it is synced, so that the window text matches what the edit holds.
LRESULT OnCreate(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState& s = g_states.Make(hwnd);
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    if (cs && cs->lpszName)
        s.text = cs->lpszName;
    Adopt(hwnd, s.text);
    if (Style(hwnd) & ES_PASSWORD)
        s.password = '*';
    // Writes the adopted text back as the window text, which may still have line breaks a
    // single-line edit drops.
    SyncWindowText(hwnd, s);
    if (Multi(hwnd)) {
        if (Style(hwnd) & WS_VSCROLL)
            SetScrollRange(hwnd, SB_VERT, 0, kBarRange, FALSE);
        if (Style(hwnd) & WS_HSCROLL)
            SetScrollRange(hwnd, SB_HORZ, 0, kBarRange, FALSE);
    }
    return 0;
}

LRESULT OnNcDestroy(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The edit owns its block, whether made in OnGetHandle or handed over by EM_SETHANDLE, and
    // frees it with the window. After the Erase below, sp must not be used.
    if (sp->block)
        GlobalFree(sp->block);
    g_states.Erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnGetDlgCode(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (Multi(hwnd)) {
        auto* m = reinterpret_cast<const MSG*>(lParam);
        // In a dialog, Tab, Esc and, without ES_WANTRETURN, Enter stay with the dialog; a
        // multi-line edit claims the other keys. With no message in lParam it claims them all.
        bool keyOfDialog = m && m->message == WM_KEYDOWN &&
                           (m->wParam == VK_TAB || m->wParam == VK_ESCAPE ||
                            (m->wParam == VK_RETURN && !(Style(hwnd) & ES_WANTRETURN)));
        if (!keyOfDialog)
            code |= DLGC_WANTALLKEYS;
    }
    return code;
}

LRESULT OnSetFont(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    CommonMessage(hwnd, msg, wParam, lParam, Paint, r);
    if (sp->focus) {
        // The caret's height is that of a line, so a new font needs a new caret, made after
        // CommonMessage has taken the font. A new caret starts hidden, hence ShowCaret.
        CreateCaret(hwnd, HBITMAP(), 1, LineHeight(hwnd));
        PlaceCaret(hwnd, *sp);
        ShowCaret(hwnd);
    }
    return 0;
}

LRESULT OnSetText(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TakeText(hwnd, *sp, lParam ? reinterpret_cast<const char*>(lParam) : "");
    Notify(hwnd, EN_UPDATE);
    Refresh(hwnd, *sp);
    Notify(hwnd, EN_CHANGE);
    return TRUE;
}

LRESULT OnGetText(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    std::string out = Outward(hwnd, *sp);
    // wParam counts the closing zero: with "hello" and a buffer of 4, three characters and the
    // zero are written and 3 is returned.
    size_t n = std::min<size_t>(out.size(), wParam - 1u);
    std::memcpy(buffer, out.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Counts the wrap marks too, so that a buffer of this size plus one holds what OnGetText
    // writes.
    return static_cast<LRESULT>(Outward(hwnd, *sp).size());
}

LRESULT OnSize(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->ownRect = false;  // a new size brings the default formatting rectangle back
    Refresh(hwnd, *sp);
    return 0;
}

LRESULT OnSetFocus(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Set before PlaceCaret, which does nothing without it.
    sp->focus = true;
    CreateCaret(hwnd, HBITMAP(), 1, LineHeight(hwnd));
    PlaceCaret(hwnd, *sp);
    ShowCaret(hwnd);
    // The selection may be shown only with the focus, so gaining or losing it needs a repaint.
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->focus = false;
    // Losing the focus in the middle of a drag ends the drag. The capture is released only if it
    // is still this window's.
    if (sp->tracking) {
        sp->tracking = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    HideCaret(hwnd);
    DestroyCaret();
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_KILLFOCUS);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    // SetFocus sends messages to this window and to others, and their handlers may destroy the
    // edit; the state has to be looked up again.
    if (!(sp = StateOf(hwnd)))
        return 0;
    size_t at = IndexAt(*sp, hwnd, PointOf(lParam));
    MoveCaret(hwnd, *sp, at, (wParam & MK_SHIFT) != 0);
    sp->tracking = true;
    SetCapture(hwnd);
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The anchor set by the press stays, so the selection runs from there to the mouse.
    if (sp->tracking)
        MoveCaret(hwnd, *sp, IndexAt(*sp, hwnd, PointOf(lParam)), true);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->tracking) {
        sp->tracking = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT OnLButtonDoubleClick(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState& s = *sp;
    size_t at = IndexAt(s, hwnd, PointOf(lParam));
    size_t a = at, b = at;
    // Grows in both directions from the click: in "one two" a click at 5 selects 4..7. A click at
    // 3, just behind "one", selects that word.
    while (a > 0 && IsWordChar(s.text[a - 1]))
        --a;
    while (b < s.text.size() && IsWordChar(s.text[b]))
        ++b;
    s.anchor = a;
    MoveCaret(hwnd, s, b, true);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Key(hwnd, *sp, wParam);
    return 0;
}

LRESULT OnChar(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Char(hwnd, *sp, static_cast<BYTE>(wParam));
    return 0;
}

LRESULT OnClear(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->anchor != sp->caret)
        Replace(hwnd, *sp, std::string(), true);
    return 0;
}

LRESULT OnCut(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read-only edits still copy but keep their text.
    if (Style(hwnd) & ES_READONLY) {
        Copy(hwnd, *sp);
        return 0;
    }
    // The selection is deleted only once it is on the clipboard. Copy refuses a password edit, so
    // nothing is cut there either.
    if (!Copy(hwnd, *sp))
        return 0;
    return OnClear(hwnd, sp, msg, wParam, lParam);
}

LRESULT OnCopy(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Copy(hwnd, *sp);
    return 0;
}

LRESULT OnPaste(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Paste(hwnd, *sp);
    return 0;
}

LRESULT OnUndo(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState& s = *sp;
    if (!s.canUndo)
        return FALSE;
    // Swapping text and caret position with the saved ones makes the next undo a redo. If "a"
    // became "ab", one undo gives "a" with the caret at 1, another "ab" with the caret at 2.
    std::swap(s.text, s.undoText);
    size_t caret = s.caret;
    s.anchor = s.caret = std::min(s.undoCaret, s.text.size());
    s.undoCaret = caret;
    s.modified = true;
    SyncWindowText(hwnd, s);
    Refresh(hwnd, s);
    Notify(hwnd, EN_CHANGE);
    return TRUE;
}

LRESULT OnCanUndo(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->canUndo; }

LRESULT OnEmptyUndoBuffer(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->canUndo = false;
    return 0;
}

LRESULT OnGetSel(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The lower position comes first, whichever end the caret is at, so the caller cannot tell the
    // direction.
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(SelMin(*sp)), static_cast<WORD>(SelMax(*sp))));
}

LRESULT OnSetSel(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState& s = *sp;
    DWORD v = static_cast<DWORD>(lParam);
    long start = static_cast<int16_t>(LOWORD(v)), end = static_cast<int16_t>(HIWORD(v));
    if (LOWORD(v) == 0xFFFF && start < 0) {
        // (-1, x): no selection, the caret stays.
        s.anchor = s.caret;
    } else {
        s.anchor = Clamp(s, start);
        // The caret goes to the second position even when that is the lower one; the two are not
        // sorted.
        s.caret = Clamp(s, end);
    }
    // A nonzero wParam asks for the selection to change without scrolling the caret into view.
    if (!wParam)
        ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, s);
    return 0;
}

LRESULT OnReplaceSel(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Replace(hwnd, *sp, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
    return 0;
}

LRESULT OnLimitText(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Zero brings the default of 30000 back. A text already longer is not cut; it just cannot take
    // more.
    sp->limit = wParam ? wParam : kDefaultLimit;
    return 0;
}

LRESULT OnGetModify(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->modified; }

LRESULT OnSetModify(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->modified = wParam != 0;
    return 0;
}

LRESULT OnSetPasswordChar(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Zero shows the plain text again and also lets Copy work.
    sp->password = static_cast<char>(wParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetPasswordChar(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return static_cast<BYTE>(sp->password);
}

LRESULT OnSetReadOnly(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD st = Style(hwnd);
    // The flag lives in the window style, where Replace, OnCut and Paint read it each time.
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? st | ES_READONLY : st & ~ES_READONLY));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetLineCount(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return static_cast<LRESULT>(Laid(hwnd, *sp).layout.lines.size());
}

LRESULT OnLineIndex(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Laid laid(hwnd, *sp);
    const std::vector<Line>& lines = laid.layout.lines;
    int line = static_cast<int16_t>(wParam);
    // A negative number asks for the line the caret is in.
    if (line < 0)
        return static_cast<LRESULT>(lines[laid.layout.LineOf(sp->caret)].start);
    if (static_cast<size_t>(line) >= lines.size())
        return -1;
    return static_cast<LRESULT>(lines[static_cast<size_t>(line)].start);
}

LRESULT OnLineFromChar(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int index = static_cast<int16_t>(wParam);
    return static_cast<LRESULT>(Laid(hwnd, *sp).layout.LineOf(index < 0 ? sp->caret : static_cast<size_t>(index)));
}

LRESULT OnLineLength(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Laid laid(hwnd, *sp);
    const Layout& l = laid.layout;
    int index = static_cast<int16_t>(wParam);
    if (index < 0) {
        // The unselected part of the lines the selection touches.
        const Line& a = l.lines[l.LineOf(SelMin(*sp))];
        const Line& b = l.lines[l.LineOf(SelMax(*sp))];
        // With "hello\r\nworld" and the selection 2..9 this is (2 - 0) + (12 - 9) = 5: "he" and
        // "rld". The max keeps the unsigned subtraction from wrapping when the selection ends
        // inside a line break.
        return static_cast<LRESULT>((SelMin(*sp) - a.start) + (std::max(b.end, SelMax(*sp)) - SelMax(*sp)));
    }
    // The parameter is a character position, not a line number; one past the end counts as the
    // last line.
    const Line& line = l.lines[l.LineOf(std::min<size_t>(static_cast<size_t>(index), sp->text.size()))];
    return static_cast<LRESULT>(line.end - line.start);
}

LRESULT OnGetLine(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* buffer = reinterpret_cast<BYTE*>(lParam);
    if (!buffer)
        return 0;
    Laid laid(hwnd, *sp);
    const std::vector<Line>& lines = laid.layout.lines;
    size_t line = wParam;
    // The caller puts the buffer's size in its first two bytes, low byte first. It must be read
    // before the copy overwrites it. No closing zero is written, so the caller has to use the
    // returned length.
    WORD room = static_cast<WORD>(buffer[0] | (buffer[1] << 8));
    if (line >= lines.size())
        return 0;
    size_t n = std::min<size_t>(lines[line].end - lines[line].start, room);
    std::memcpy(buffer, sp->text.data() + lines[line].start, n);
    return static_cast<LRESULT>(n);
}

LRESULT OnGetFirstVisibleLine(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return static_cast<LRESULT>(Multi(hwnd) ? sp->firstLine : 0);
}

LRESULT OnLineScroll(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Multi(hwnd))
        return FALSE;
    // LOWORD: lines down, HIWORD: characters to the right.
    long lines = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    long chars = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
    long avg = Laid(hwnd, *sp).layout.avgWidth;
    ScrollLines(hwnd, *sp, lines, chars * avg);
    return TRUE;
}

LRESULT OnGetRect(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (auto* r = reinterpret_cast<RECT*>(lParam))
        *r = FormatRect(hwnd, *sp);
    return 0;
}

LRESULT OnSetRect(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* r = reinterpret_cast<const RECT*>(lParam);
    if (!r)
        return 0;
    sp->ownRect = true;
    sp->rect = *r;
    // An inverted rectangle collapses to an empty one, so that widths and heights are never
    // negative; with no width the text is not wrapped.
    if (sp->rect.right < sp->rect.left)
        sp->rect.right = sp->rect.left;
    if (sp->rect.bottom < sp->rect.top)
        sp->rect.bottom = sp->rect.top;
    ScrollToCaret(hwnd, *sp);
    // EM_SETRECTNP differs only in leaving the repaint to the caller.
    if (msg == EM_SETRECT)
        InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, *sp);
    return 0;
}

LRESULT OnSetTabStops(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Multi(hwnd))
        return FALSE;
    auto* stops = reinterpret_cast<const int*>(lParam);
    // With a count of 0 the list stays empty and GDI's default spacing applies; a single value is
    // repeated by GDI at that distance.
    sp->tabStops.clear();
    if (wParam == 1 && stops)
        sp->tabStops.push_back(stops[0]);
    else if (wParam > 1 && stops)
        sp->tabStops.assign(stops, stops + wParam);
    SyncWindowText(hwnd, *sp);  // wrap points may move
    Refresh(hwnd, *sp);
    return TRUE;
}

LRESULT OnFormatLines(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Multi(hwnd))
        return FALSE;
    sp->fmtLines = wParam != 0;
    // Turning the marks on or off changes the text given out, so the window text and the block
    // have to be written anew.
    SyncWindowText(hwnd, *sp);
    return sp->fmtLines;
}

LRESULT OnGetHandle(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Multi(hwnd))
        return 0;
    if (!sp->block) {
        // One byte is enough to start with: SyncWindowText sees the block from now on and grows it
        // to fit the text. The edit keeps ownership of the handle it returns.
        sp->block = GlobalAlloc(GMEM_MOVEABLE, 1);
        SyncWindowText(hwnd, *sp);
    }
    return sp->block.value;
}

LRESULT OnSetHandle(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HGLOBAL h(static_cast<uint16_t>(wParam));
    if (!Multi(hwnd) || !h || !GlobalSize(h))
        return 0;
    EditState& s = *sp;
    // The old block was the edit's own and is freed, unless the same handle is handed in again,
    // which would destroy the text about to be read.
    if (s.block && s.block != h)
        GlobalFree(s.block);
    s.block = h;
    // The block is read in full before TakeText runs, which matters because its sync writes the
    // adopted text back into that same block.
    TakeText(hwnd, s, BlockText(h));
    if (s.text.size() > s.limit)
        s.limit = s.text.size();
    Refresh(hwnd, s);
    return 0;
}

LRESULT OnScroll(HWND hwnd, EditState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Multi(hwnd))
        return 0;
    bool vertical = msg == WM_VSCROLL;
    Laid laid(hwnd, *sp);
    const Layout& l = laid.layout;
    // Vertical amounts are in lines and horizontal ones in pixels, matching the two parameters of
    // ScrollLines.
    long page = vertical ? Rows(hwnd, l) : std::max<long>(1, l.rect.right - l.rect.left);
    long line = vertical ? 1 : l.avgWidth;
    long total = vertical ? static_cast<long>(l.lines.size()) - 1 : l.Widest();
    long now = vertical ? static_cast<long>(sp->firstLine) : sp->xOffset;
    long to = now;
    switch (wParam) {
    case SB_LINEUP: to = now - line; break;
    case SB_LINEDOWN: to = now + line; break;
    case SB_PAGEUP: to = now - page; break;
    case SB_PAGEDOWN: to = now + page; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = total; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))) * total / kBarRange; break;
    default: return 0;
    }
    Notify(hwnd, vertical ? EN_VSCROLL : EN_HSCROLL);
    // to may be out of range, as paging up from the top gives a negative one; ScrollLines clamps
    // it.
    if (vertical)
        ScrollLines(hwnd, *sp, to - now, 0);
    else
        ScrollLines(hwnd, *sp, 0, to - now);
    return 0;
}

// Null means the edit does not handle the message and EditProc passes it to DefWindowProc. A
// handler added here may count on a state, except the one for WM_CREATE.
Handler HandlerOf(UINT msg)
{
    switch (msg) {
    case WM_CREATE: return OnCreate;
    case WM_NCDESTROY: return OnNcDestroy;
    case WM_GETDLGCODE: return OnGetDlgCode;
    case WM_SETFONT: return OnSetFont;
    case WM_SETTEXT: return OnSetText;
    case WM_GETTEXT: return OnGetText;
    case WM_GETTEXTLENGTH: return OnGetTextLength;
    case WM_SIZE: return OnSize;
    case WM_SETFOCUS: return OnSetFocus;
    case WM_KILLFOCUS: return OnKillFocus;
    case WM_LBUTTONDOWN: return OnLButtonDown;
    case WM_MOUSEMOVE: return OnMouseMove;
    case WM_LBUTTONUP: return OnLButtonUp;
    case WM_LBUTTONDBLCLK: return OnLButtonDoubleClick;
    case WM_KEYDOWN: return OnKeyDown;
    case WM_CHAR: return OnChar;
    case WM_CUT: return OnCut;
    case WM_CLEAR: return OnClear;
    case WM_COPY: return OnCopy;
    case WM_PASTE: return OnPaste;
    case WM_UNDO:
    case EM_UNDO: return OnUndo;
    case EM_CANUNDO: return OnCanUndo;
    case EM_EMPTYUNDOBUFFER: return OnEmptyUndoBuffer;
    case EM_GETSEL: return OnGetSel;
    case EM_SETSEL: return OnSetSel;
    case EM_REPLACESEL: return OnReplaceSel;
    case EM_LIMITTEXT: return OnLimitText;
    case EM_GETMODIFY: return OnGetModify;
    case EM_SETMODIFY: return OnSetModify;
    case EM_SETPASSWORDCHAR: return OnSetPasswordChar;
    case EM_GETPASSWORDCHAR: return OnGetPasswordChar;
    case EM_SETREADONLY: return OnSetReadOnly;
    case EM_GETLINECOUNT: return OnGetLineCount;
    case EM_LINEINDEX: return OnLineIndex;
    case EM_LINEFROMCHAR: return OnLineFromChar;
    case EM_LINELENGTH: return OnLineLength;
    case EM_GETLINE: return OnGetLine;
    case EM_GETFIRSTVISIBLELINE: return OnGetFirstVisibleLine;
    case EM_LINESCROLL: return OnLineScroll;
    case EM_GETRECT: return OnGetRect;
    case EM_SETRECT:
    case EM_SETRECTNP: return OnSetRect;
    case EM_SETTABSTOPS: return OnSetTabStops;
    case EM_FMTLINES: return OnFormatLines;
    case EM_GETHANDLE: return OnGetHandle;
    case EM_SETHANDLE: return OnSetHandle;
    case WM_VSCROLL:
    case WM_HSCROLL: return OnScroll;
    default: return nullptr;
    }
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* sp = StateOf(hwnd);
    // A window has no state before WM_CREATE and after WM_NCDESTROY; messages at those times get
    // the default treatment. Without this test the handlers would use a null state.
    if (!sp && msg != WM_NCCREATE && msg != WM_CREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT r = 0;
    // WM_SETFONT skips the common handling here because OnSetFont calls it itself and must then
    // rebuild the caret.
    if (msg != WM_SETFONT && CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    if (Handler handler = HandlerOf(msg))
        return handler(hwnd, sp, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user::ctl
