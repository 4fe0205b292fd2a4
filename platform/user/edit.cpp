// EDIT: single-line and multi-line text fields with a selection, a caret, a length
// limit, read-only and password styles, one level of undo and the EM_ messages with
// their 16-bit packing (EM_SETSEL: lParam = MAKELONG(start, end)). Lines of a
// multi-line edit end at "\r\n" and are not wrapped.
#include "platform/base/cp1252.h"
#include "platform/user/control_common.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace user::ctl {

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 2;

struct EditState {
    std::string text;
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;
    char password = 0;
    bool focus = false;
    bool tracking = false;
    int xOffset = 0;      // pixels scrolled to the left
    size_t firstLine = 0;  // multi-line: first line shown
    std::string undoText;
    size_t undoCaret = 0;
    bool canUndo = false;
};

StateTable<EditState> g_states;

EditState* StateOf(HWND hwnd) { return g_states.Find(hwnd); }

bool Multi(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

// A single-line edit holds no line breaks.
void StripBreaks(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), text.end());
}

size_t SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }

// Starts of the lines (multi-line) or {0}.
std::vector<size_t> LineStarts(const EditState& s, bool multi)
{
    std::vector<size_t> starts{0};
    if (!multi)
        return starts;
    for (size_t i = 0; i < s.text.size(); ++i)
        if (s.text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

size_t LineEnd(const EditState& s, const std::vector<size_t>& starts, size_t line)
{
    size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : s.text.size();
    if (end > starts[line] && end <= s.text.size() && end > 0 && s.text[end - 1] == '\r' && line + 1 < starts.size())
        --end;
    return end;
}

size_t LineOf(const std::vector<size_t>& starts, size_t index)
{
    size_t line = 0;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] <= index)
            line = i;
    return line;
}

std::string Shown(const EditState& s, size_t from, size_t to)
{
    std::string part = s.text.substr(from, to - from);
    if (s.password)
        std::fill(part.begin(), part.end(), s.password);
    return part;
}

int Width(HDC dc, const std::string& text)
{
    if (text.empty())
        return 0;
    SIZE sz{};
    GetTextExtentPoint(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    return sz.cx;
}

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

// Pixel position of a character index inside its line, without scrolling.
int XOf(const EditState& s, HDC dc, const std::vector<size_t>& starts, size_t index)
{
    size_t line = LineOf(starts, index);
    return Width(dc, Shown(s, starts[line], index));
}

size_t IndexAt(const EditState& s, HWND hwnd, POINT p)
{
    Measure m(hwnd);
    bool multi = Multi(hwnd);
    std::vector<size_t> starts = LineStarts(s, multi);
    int lh = LineHeight(hwnd);
    size_t line = 0;
    if (multi) {
        long l = static_cast<long>(s.firstLine) + (p.y - kMargin) / std::max(1, lh);
        if (p.y < kMargin)
            l = static_cast<long>(s.firstLine) - 1;
        line = static_cast<size_t>(std::clamp<long>(l, 0, static_cast<long>(starts.size()) - 1));
    }
    size_t from = starts[line], to = LineEnd(s, starts, line);
    int x = p.x - kMargin + s.xOffset;
    size_t best = from;
    int prev = 0;
    for (size_t i = from; i < to; ++i) {
        int next = Width(m.dc, Shown(s, from, i + 1));
        if (x < (prev + next + 1) / 2)
            return i;
        prev = next;
        best = i + 1;
    }
    return best;
}

void PlaceCaret(HWND hwnd, EditState& s)
{
    if (!s.focus)
        return;
    Measure m(hwnd);
    std::vector<size_t> starts = LineStarts(s, Multi(hwnd));
    size_t line = LineOf(starts, s.caret);
    int lh = LineHeight(hwnd);
    int x = kMargin + XOf(s, m.dc, starts, s.caret) - s.xOffset;
    int y = kMargin + (static_cast<int>(line) - static_cast<int>(s.firstLine)) * lh;
    SetCaretPos(x, y);
}

// Scrolls so that the caret can be seen.
void ScrollToCaret(HWND hwnd, EditState& s)
{
    Measure m(hwnd);
    bool multi = Multi(hwnd);
    std::vector<size_t> starts = LineStarts(s, multi);
    RECT c = Client(hwnd);
    int room = std::max(1, static_cast<int>(c.right - c.left) - 2 * kMargin);
    int x = XOf(s, m.dc, starts, s.caret);
    if (x - s.xOffset > room - 1)
        s.xOffset = x - room + room / 3;
    if (x < s.xOffset)
        s.xOffset = std::max(0, x - room / 3);
    if (s.xOffset < 0)
        s.xOffset = 0;
    if (multi) {
        int lh = std::max(1, LineHeight(hwnd));
        size_t rows = static_cast<size_t>(std::max(1, static_cast<int>(c.bottom - c.top - 2 * kMargin) / lh));
        size_t line = LineOf(starts, s.caret);
        if (line < s.firstLine)
            s.firstLine = line;
        else if (line >= s.firstLine + rows)
            s.firstLine = line - rows + 1;
    }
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
    HBRUSH bg = ControlColor(hwnd, dc, readOnly ? CTLCOLOR_STATIC : CTLCOLOR_EDIT);
    COLORREF ink = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    COLORREF paper = GetBkColor(dc);
    FillRect(dc, &c, bg);
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    bool multi = Multi(hwnd);
    std::vector<size_t> starts = LineStarts(s, multi);
    int lh = LineHeight(hwnd);
    bool showSel = s.focus || (Style(hwnd) & ES_NOHIDESEL);
    size_t a = SelMin(s), b = SelMax(s);
    UINT align = Style(hwnd) & 3;
    for (size_t line = multi ? s.firstLine : 0; line < starts.size(); ++line) {
        int y = kMargin + static_cast<int>(line - (multi ? s.firstLine : 0)) * lh;
        if (y >= c.bottom)
            break;
        size_t from = starts[line], to = LineEnd(s, starts, line);
        int x = kMargin - s.xOffset;
        if (!multi && align != ES_LEFT) {
            int w = Width(dc, Shown(s, from, to));
            int room = static_cast<int>(c.right - c.left) - 2 * kMargin;
            if (w < room)
                x = kMargin + (align == ES_CENTER ? (room - w) / 2 : room - w);
        }
        // Three runs: before, inside and after the selection.
        size_t cuts[4] = {from, std::clamp(a, from, to), std::clamp(b, from, to), to};
        for (int run = 0; run < 3; ++run) {
            if (cuts[run + 1] <= cuts[run])
                continue;
            std::string part = Shown(s, cuts[run], cuts[run + 1]);
            bool selected = run == 1 && showSel && a != b;
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
            SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : paper);
            SetBkMode(dc, selected ? OPAQUE : TRANSPARENT);
            TextOut(dc, x, y, part.c_str(), static_cast<int>(part.size()));
            x += Width(dc, part);
        }
    }
    SelectObject(dc, old);
}

void Refresh(HWND hwnd, EditState& s)
{
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, s);
}

void SyncWindowText(HWND hwnd, const EditState& s)
{
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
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
    size_t keep = s.text.size() - (b - a);
    if (keep + text.size() > s.limit) {
        size_t room = s.limit > keep ? s.limit - keep : 0;
        text.resize(std::min(room, text.size()));
        if (text.empty() && b == a) {
            MessageBeep(0);
            Notify(hwnd, EN_MAXTEXT);
            return false;
        }
        Notify(hwnd, EN_MAXTEXT);
    }
    std::string next = s.text.substr(0, a) + text + s.text.substr(b);
    if (!(style & (ES_MULTILINE | ES_AUTOHSCROLL)) && fromUser) {
        Measure m(hwnd);
        RECT c = Client(hwnd);
        std::string shown = s.password ? std::string(next.size(), s.password) : next;
        if (Width(m.dc, shown) > c.right - c.left - 2 * kMargin) {
            MessageBeep(0);
            return false;
        }
    }
    s.undoText = s.text;
    s.undoCaret = s.caret;
    s.canUndo = true;
    s.text = std::move(next);
    s.anchor = s.caret = a + text.size();
    s.modified = true;
    SyncWindowText(hwnd, s);
    Notify(hwnd, EN_UPDATE);
    Refresh(hwnd, s);
    Notify(hwnd, EN_CHANGE);
    return true;
}

void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend)
{
    s.caret = std::min(to, s.text.size());
    if (!extend)
        s.anchor = s.caret;
    Refresh(hwnd, s);
}

size_t Clamp(const EditState& s, long v) { return v < 0 ? s.text.size() : std::min<size_t>(static_cast<size_t>(v), s.text.size()); }

bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

void Key(HWND hwnd, EditState& s, UINT vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool multi = Multi(hwnd);
    std::vector<size_t> starts = LineStarts(s, multi);
    size_t line = LineOf(starts, s.caret);
    switch (vk) {
    case VK_LEFT: {
        if (!shift && s.anchor != s.caret) {
            MoveCaret(hwnd, s, SelMin(s), false);
            return;
        }
        size_t to = s.caret;
        if (to > 0) {
            --to;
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
    case VK_HOME: MoveCaret(hwnd, s, control ? 0 : starts[line], shift); return;
    case VK_END: MoveCaret(hwnd, s, control ? s.text.size() : LineEnd(s, starts, line), shift); return;
    case VK_UP:
    case VK_DOWN: {
        if (!multi) {
            Key(hwnd, s, vk == VK_UP ? VK_LEFT : VK_RIGHT);
            return;
        }
        if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= starts.size()))
            return;
        size_t target = vk == VK_UP ? line - 1 : line + 1;
        size_t col = s.caret - starts[line];
        size_t to = std::min(starts[target] + col, LineEnd(s, starts, target));
        MoveCaret(hwnd, s, to, shift);
        return;
    }
    case VK_DELETE:
        if (s.anchor == s.caret) {
            if (s.caret >= s.text.size())
                return;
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
            s.anchor = s.caret - ((s.caret >= 2 && s.text[s.caret - 1] == '\n' && s.text[s.caret - 2] == '\r') ? 2 : 1);
        }
        Replace(hwnd, s, std::string(), true);
        return;
    }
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
    if (ch < ' ')
        return;
    Replace(hwnd, s, std::string(1, static_cast<char>(ch)), true);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* sp = StateOf(hwnd);
    if (!sp && msg != WM_NCCREATE && msg != WM_CREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT r = 0;
    if (msg != WM_SETFONT && CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    switch (msg) {
    case WM_CREATE: {
        EditState& s = g_states.Make(hwnd);
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName)
            s.text = cs->lpszName;
        if (!(Style(hwnd) & ES_MULTILINE))
            StripBreaks(s.text);
        if (Style(hwnd) & ES_PASSWORD)
            s.password = '*';
        SyncWindowText(hwnd, s);
        return 0;
    }
    case WM_NCDESTROY:
        g_states.Erase(hwnd);
        ForgetControl(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (Multi(hwnd)) {
            auto* m = reinterpret_cast<const MSG*>(lParam);
            bool keyOfDialog = m && m->message == WM_KEYDOWN &&
                               (m->wParam == VK_TAB || m->wParam == VK_ESCAPE ||
                                (m->wParam == VK_RETURN && !(Style(hwnd) & ES_WANTRETURN)));
            if (!keyOfDialog)
                code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETFONT:
        CommonMessage(hwnd, msg, wParam, lParam, Paint, r);
        if (sp->focus) {
            CreateCaret(hwnd, HBITMAP(), 1, LineHeight(hwnd));
            PlaceCaret(hwnd, *sp);
            ShowCaret(hwnd);
        }
        return 0;
    case WM_SETTEXT: {
        EditState& s = *sp;
        s.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (!Multi(hwnd))
            StripBreaks(s.text);
        s.anchor = s.caret = 0;
        s.xOffset = 0;
        s.firstLine = 0;
        s.modified = false;
        s.canUndo = false;
        SyncWindowText(hwnd, s);
        Notify(hwnd, EN_UPDATE);
        Refresh(hwnd, s);
        Notify(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        size_t n = std::min<size_t>(sp->text.size(), wParam - 1u);
        std::memcpy(buffer, sp->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(sp->text.size());
    case WM_SIZE: Refresh(hwnd, *sp); return 0;
    case WM_SETFOCUS:
        sp->focus = true;
        CreateCaret(hwnd, HBITMAP(), 1, LineHeight(hwnd));
        PlaceCaret(hwnd, *sp);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        sp->focus = false;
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
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!(sp = StateOf(hwnd)))
            return 0;
        size_t at = IndexAt(*sp, hwnd, PointOf(lParam));
        MoveCaret(hwnd, *sp, at, (wParam & MK_SHIFT) != 0);
        sp->tracking = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (sp->tracking)
            MoveCaret(hwnd, *sp, IndexAt(*sp, hwnd, PointOf(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (sp->tracking) {
            sp->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        EditState& s = *sp;
        size_t at = IndexAt(s, hwnd, PointOf(lParam));
        size_t a = at, b = at;
        while (a > 0 && IsWordChar(s.text[a - 1]))
            --a;
        while (b < s.text.size() && IsWordChar(s.text[b]))
            ++b;
        s.anchor = a;
        MoveCaret(hwnd, s, b, true);
        return 0;
    }
    case WM_KEYDOWN: Key(hwnd, *sp, wParam); return 0;
    case WM_CHAR: Char(hwnd, *sp, static_cast<BYTE>(wParam)); return 0;
    case WM_CLEAR:
    case WM_CUT:
        // No clipboard: cutting removes the selection.
        if (sp->anchor != sp->caret)
            Replace(hwnd, *sp, std::string(), true);
        return 0;
    case WM_COPY:
    case WM_PASTE: return 0;
    case WM_UNDO:
    case EM_UNDO: {
        EditState& s = *sp;
        if (!s.canUndo)
            return FALSE;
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
    case EM_CANUNDO: return sp->canUndo;
    case EM_EMPTYUNDOBUFFER: sp->canUndo = false; return 0;
    case EM_GETSEL:
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(SelMin(*sp)), static_cast<WORD>(SelMax(*sp))));
    case EM_SETSEL: {
        EditState& s = *sp;
        DWORD v = static_cast<DWORD>(lParam);
        long start = static_cast<int16_t>(LOWORD(v)), end = static_cast<int16_t>(HIWORD(v));
        if (LOWORD(v) == 0xFFFF && start < 0) {
            // (-1, x): no selection, the caret stays.
            s.anchor = s.caret;
        } else {
            s.anchor = Clamp(s, start);
            s.caret = Clamp(s, end);
        }
        if (!wParam)
            ScrollToCaret(hwnd, s);
        InvalidateRect(hwnd, nullptr, TRUE);
        PlaceCaret(hwnd, s);
        return 0;
    }
    case EM_REPLACESEL:
        Replace(hwnd, *sp, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
        return 0;
    case EM_LIMITTEXT:
        sp->limit = wParam ? wParam : kDefaultLimit;
        return 0;
    case EM_GETMODIFY: return sp->modified;
    case EM_SETMODIFY: sp->modified = wParam != 0; return 0;
    case EM_SETPASSWORDCHAR:
        sp->password = static_cast<char>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<BYTE>(sp->password);
    case EM_SETREADONLY: {
        DWORD st = Style(hwnd);
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? st | ES_READONLY : st & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(LineStarts(*sp, Multi(hwnd)).size());
    case EM_LINEINDEX: {
        std::vector<size_t> starts = LineStarts(*sp, Multi(hwnd));
        int line = static_cast<int16_t>(wParam);
        if (line < 0)
            return static_cast<LRESULT>(starts[LineOf(starts, sp->caret)]);
        if (static_cast<size_t>(line) >= starts.size())
            return -1;
        return static_cast<LRESULT>(starts[static_cast<size_t>(line)]);
    }
    case EM_LINEFROMCHAR: {
        std::vector<size_t> starts = LineStarts(*sp, Multi(hwnd));
        int index = static_cast<int16_t>(wParam);
        return static_cast<LRESULT>(LineOf(starts, index < 0 ? sp->caret : static_cast<size_t>(index)));
    }
    case EM_LINELENGTH: {
        std::vector<size_t> starts = LineStarts(*sp, Multi(hwnd));
        int index = static_cast<int16_t>(wParam);
        if (index < 0) {
            // The unselected part of the lines the selection touches.
            size_t a = LineOf(starts, SelMin(*sp)), b = LineOf(starts, SelMax(*sp));
            return static_cast<LRESULT>((SelMin(*sp) - starts[a]) + (LineEnd(*sp, starts, b) - SelMax(*sp)));
        }
        size_t line = LineOf(starts, std::min<size_t>(static_cast<size_t>(index), sp->text.size()));
        return static_cast<LRESULT>(LineEnd(*sp, starts, line) - starts[line]);
    }
    case EM_GETLINE: {
        auto* buffer = reinterpret_cast<BYTE*>(lParam);
        if (!buffer)
            return 0;
        std::vector<size_t> starts = LineStarts(*sp, Multi(hwnd));
        size_t line = wParam;
        WORD room = static_cast<WORD>(buffer[0] | (buffer[1] << 8));
        if (line >= starts.size())
            return 0;
        size_t n = std::min<size_t>(LineEnd(*sp, starts, line) - starts[line], room);
        std::memcpy(buffer, sp->text.data() + starts[line], n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(Multi(hwnd) ? sp->firstLine : 0);
    case EM_LINESCROLL: {
        if (!Multi(hwnd))
            return FALSE;
        long lines = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
        long count = static_cast<long>(LineStarts(*sp, true).size());
        sp->firstLine = static_cast<size_t>(std::clamp<long>(static_cast<long>(sp->firstLine) + lines, 0, count - 1));
        InvalidateRect(hwnd, nullptr, TRUE);
        PlaceCaret(hwnd, *sp);
        return TRUE;
    }
    case EM_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r) {
            *r = Client(hwnd);
            InflateRect(r, -kMargin, -kMargin);
        }
        return 0;
    }
    case WM_VSCROLL:
        if (Multi(hwnd)) {
            long delta = wParam == SB_LINEUP ? -1 : wParam == SB_LINEDOWN ? 1 : wParam == SB_PAGEUP ? -5 : wParam == SB_PAGEDOWN ? 5 : 0;
            SendMessage(hwnd, EM_LINESCROLL, 0, MAKELPARAM(static_cast<WORD>(delta), 0));
        }
        return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace user::ctl
