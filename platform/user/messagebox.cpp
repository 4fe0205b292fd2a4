/*
 * Asks a question in a modal window and returns the ID of the button chosen, or settles the answer
 * without a window. MessageBox tries its ways in a fixed order: the quit answer while the program
 * ends, the installed answerer, a real window, then the default button with a line on stderr.
 * ShowBoxWindow lays out a Box on its own stack, registers it by window handle and runs a modal
 * loop; BoxProc looks that Box up for each message. Input handlers record a nonzero result, which
 * ends the loop, and the window is torn down afterwards. The answerer is shared by the whole
 * process.
 */
#include "platform/user/messagebox.h"

#include "platform/base/cp1252.h"
#include "platform/gdi/text.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <map>

#include <cstdio>

namespace {

// Built on first use, so a static object elsewhere can install an answerer before this file's own
// statics would be ready.
MessageBoxAnswerer& Answerer()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}

// The keyboard shortcut in BoxProc reads the first character of this name, so the fallback must
// not be an empty or null string.
const char* ButtonName(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    }
    return "?";
}

}  // namespace

// Never returns an empty list: MB_OK and unknown styles both give a lone OK.
// MessageBoxDefaultAnswer takes front() and the focus keys divide by the count, so both depend on
// that.
std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(UINT type)
{
    std::vector<int> buttons = MessageBoxButtons(type);
    // MB_YESNO | MB_DEFBUTTON2 is 0x0104: the mask leaves 0x0100, the shift gives 1, and the
    // answer is IDNO. With MB_DEFBUTTON3 the index is 2, past the two buttons, so it is IDYES.
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxQuitAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

// Repeats the two tests MessageBox makes before it falls through to stderr; keep them in step. A
// pending quit is not considered here.
bool MessageBoxesAnswerThemselves() { return !Answerer() && !user::InputCanArrive(); }

namespace {

// State of one open box. rects runs parallel to buttons, and focus and pressed are indexes into
// both, with pressed at -1 while no button is held. A result of 0 means unanswered, which works
// because the button IDs start at 1.
struct Box {
    MessageBoxRequest request;
    std::vector<int> buttons;
    std::vector<RECT> rects;
    RECT textRect;
    RECT iconRect;
    int focus = 0;
    int pressed = -1;
    bool pressedInside = false;
    int result = 0;
};

// Holds borrowed pointers to Box objects on the stack of ShowBoxWindow, so each entry must go
// before that call returns. A map rather than one pointer lets boxes nest. It is never deleted, so
// no destructor runs on it at exit.
std::map<uint16_t, Box*>& Boxes()
{
    static auto* boxes = new std::map<uint16_t, Box*>;
    return *boxes;
}

Box* BoxOf(HWND hwnd)
{
    auto it = Boxes().find(hwnd.value);
    return it == Boxes().end() ? nullptr : it->second;
}

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 8;
constexpr int kMargin = 16;

// The rectangles do not overlap, so the first hit is the sole one. Gaps and margins give -1;
// PtInRect leaves out the right and bottom edges.
int ButtonAt(const Box& b, POINT p)
{
    for (size_t i = 0; i < b.rects.size(); ++i)
        if (PtInRect(&b.rects[i], p))
            return static_cast<int>(i);
    return -1;
}

void DrawIcon(HDC dc, const RECT& r, UINT icon)
{
    if (!icon)
        return;
    COLORREF fill = icon == MB_ICONSTOP          ? RGB(255, 0, 0)
                    : icon == MB_ICONEXCLAMATION ? RGB(255, 255, 0)
                                                 : RGB(255, 255, 255);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    // GDI does not allow deleting a brush that is still selected into a DC, so the old one goes
    // back first.
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    const char* mark = icon == MB_ICONSTOP          ? "X"
                       : icon == MB_ICONQUESTION    ? "?"
                       : icon == MB_ICONEXCLAMATION ? "!"
                                                    : "i";
    RECT t = r;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, icon == MB_ICONSTOP          ? RGB(255, 255, 255)
                     : icon == MB_ICONINFORMATION ? RGB(0, 0, 255)
                                                  : RGB(0, 0, 0));
    DrawText(dc, mark, 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void DrawButton(HDC dc, const RECT& r, const char* label, bool focused, bool pressed)
{
    // System colour brushes belong to the system and are not deleted here, unlike the brush
    // DrawIcon creates.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &r, face);
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &r, frame);
    RECT in = r;
    InflateRect(&in, -1, -1);
    // The focused button gets a second frame line; shrinking the rectangle again keeps the bevel
    // inside it.
    if (focused) {
        FrameRect(dc, &in, frame);
        InflateRect(&in, -1, -1);
    }
    // A raised button is light at top and left and dark at bottom and right. A pressed one has
    // shadow at top and left only, and its label moves by one pixel, which together make it look
    // sunk.
    HBRUSH light = GetSysColorBrush(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT top{in.left, in.top, in.right, in.top + 1}, left{in.left, in.top, in.left + 1, in.bottom};
    FillRect(dc, &top, light);
    FillRect(dc, &left, light);
    if (!pressed) {
        RECT bottom{in.left, in.bottom - 1, in.right, in.bottom}, right{in.right - 1, in.top, in.right, in.bottom};
        FillRect(dc, &bottom, dark);
        FillRect(dc, &right, dark);
    }
    RECT t = r;
    if (pressed)
        OffsetRect(&t, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(dc, label, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (focused) {
        RECT f = t;
        InflateRect(&f, -6, -5);
        DrawFocusRect(dc, &f);
    }
}

// An index outside the buttons leaves the box open. That is how Escape or closing does nothing on
// a Yes/No box, where IndexOf finds no Cancel and returns -1.
void Finish(HWND hwnd, Box& b, int index)
{
    if (index >= 0 && index < static_cast<int>(b.buttons.size()))
        b.result = b.buttons[index];
    (void)hwnd;
}

int IndexOf(const Box& b, int id)
{
    auto it = std::find(b.buttons.begin(), b.buttons.end(), id);
    return it == b.buttons.end() ? -1 : static_cast<int>(it - b.buttons.begin());
}

LRESULT BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Box* b = BoxOf(hwnd);
    // Messages sent during creation arrive before the box is registered, and those sent by
    // DestroyWindow after it is erased; both get default handling.
    if (!b)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        DrawIcon(dc, b->iconRect, b->request.type & MB_ICONMASK);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT t = b->textRect;
        // The wrapping and prefix flags must match those used for measuring in ShowBoxWindow, or
        // lines could break differently from the space reserved. DT_NOPREFIX draws an ampersand as
        // it stands.
        DrawText(dc, b->request.text.c_str(), -1, &t, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        for (size_t i = 0; i < b->buttons.size(); ++i)
            DrawButton(dc, b->rects[i], ButtonName(b->buttons[i]), static_cast<int>(i) == b->focus,
                       static_cast<int>(i) == b->pressed && b->pressedInside);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The casts to int16_t keep the sign: with the mouse captured, a point left of or above
        // the client area has negative coordinates.
        POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
        int i = ButtonAt(*b, p);
        if (i >= 0) {
            b->pressed = i;
            b->pressedInside = true;
            b->focus = i;
            // Capture keeps moves and the release coming here when the pointer leaves the window,
            // so a press cannot be left hanging.
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (b->pressed >= 0) {
            POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                    static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
            // Sliding off the held button raises it and sliding back sinks it again. Repainting
            // just on a change avoids flicker.
            bool inside = ButtonAt(*b, p) == b->pressed;
            if (inside != b->pressedInside) {
                b->pressedInside = inside;
                InvalidateRect(hwnd, &b->rects[b->pressed], TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (b->pressed >= 0) {
            POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                    static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
            int i = ButtonAt(*b, p);
            int pressed = b->pressed;
            // The press is cleared before capture is released, so a message that ReleaseCapture
            // causes finds no button held.
            b->pressed = -1;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // Counts as a click only if the release is over the button that was pressed; letting
            // go elsewhere cancels it.
            if (i == pressed)
                Finish(hwnd, *b, i);
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
        case VK_SPACE: Finish(hwnd, *b, b->focus); return 0;
        case VK_ESCAPE: {
            int i = IndexOf(*b, IDCANCEL);
            // A lone OK button also answers to Escape, since there is nothing else to choose.
            if (i < 0 && b->buttons.size() == 1)
                i = 0;
            Finish(hwnd, *b, i);
            return 0;
        }
        case VK_TAB:
        case VK_RIGHT:
        case VK_LEFT: {
            int n = static_cast<int>(b->buttons.size());
            bool back = wParam == VK_LEFT || (wParam == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000));
            // Going back adds n - 1 rather than subtracting 1, so the remainder is never negative:
            // with three buttons, 0 goes to (0 + 2) % 3 = 2.
            b->focus = (b->focus + (back ? n - 1 : 1)) % n;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        default:
            // Virtual key codes of letters equal their uppercase ASCII codes, so Y answers Yes.
            // Within each button set the first letters differ, so the match is unique.
            for (size_t i = 0; i < b->buttons.size(); ++i)
                if (ButtonName(b->buttons[i])[0] == static_cast<char>(wParam)) {
                    Finish(hwnd, *b, static_cast<int>(i));
                    return 0;
                }
            return 0;
        }
    case WM_CLOSE: {
        int i = IndexOf(*b, IDCANCEL);
        if (i < 0 && b->buttons.size() == 1)
            i = 0;
        Finish(hwnd, *b, i);
        return 0;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void EnsureBoxClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASS wc;
    wc.lpfnWndProc = BoxProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    // Win32 convention: a class background may be a system colour index plus one in place of a
    // brush handle.
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kMessageBoxClassName;
    user::RegisterSystemClass(wc);
}

int ShowBoxWindow(const MessageBoxRequest& request)
{
    EnsureBoxClass();
    Box box;
    box.request = request;
    box.buttons = MessageBoxButtons(request.type);
    box.focus = IndexOf(box, MessageBoxDefaultAnswer(request.type));
    bool icon = (request.type & MB_ICONMASK) != 0;

    HDC dc = GetDC(HWND());
    // Text wraps at 360 pixels; DT_CALCRECT draws nothing and puts the size needed into the
    // rectangle.
    RECT measure{0, 0, 360, 0};
    DrawText(dc, request.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    RECT captionSize{0, 0, 0, 0};
    DrawText(dc, request.caption.c_str(), -1, &captionSize, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    ReleaseDC(HWND(), dc);
    // Example: text 100 by 16 with an icon and Yes/No. The text starts at 16 + 32 + 16 = 64 and is
    // centred on the icon at y 16 + (32 - 16) / 2 = 24. The buttons take 2 * 75 + 8 = 158, so with
    // a short caption the client is max(180, 190, 160) = 190 wide and 16 + 32 + 16 + 23 + 16 = 103
    // high.
    int textLeft = kMargin + (icon ? 32 + kMargin : 0);
    int textHeight = std::max<int>(measure.bottom, icon ? 32 : 0);
    int n = static_cast<int>(box.buttons.size());
    int buttonsWidth = n * kButtonWidth + (n - 1) * kGap;
    int clientWidth = std::max({textLeft + static_cast<int>(measure.right) + kMargin, buttonsWidth + 2 * kMargin,
                                static_cast<int>(captionSize.right) + 48, 160});
    int clientHeight = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    box.iconRect = icon ? RECT{kMargin, kMargin, kMargin + 32, kMargin + 32} : RECT{};
    int textTop = kMargin + (textHeight - static_cast<int>(measure.bottom)) / 2;
    box.textRect =
        RECT{textLeft, textTop, textLeft + static_cast<int>(measure.right), textTop + static_cast<int>(measure.bottom)};
    int bx = (clientWidth - buttonsWidth) / 2, by = clientHeight - kMargin - kButtonHeight;
    for (int i = 0; i < n; ++i)
        box.rects.push_back(RECT{bx + i * (kButtonWidth + kGap), by, bx + i * (kButtonWidth + kGap) + kButtonWidth,
                                 by + kButtonHeight});

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (request.owner && IsWindowVisible(request.owner))
        GetWindowRect(request.owner, &over);
    // Centred on a visible owner, else on the screen, then kept on screen. The inner max stops the
    // upper bound falling below 0 when the box is larger than the screen, which std::clamp does
    // not allow.
    int x = std::clamp<int>(over.left + (over.right - over.left - w) / 2, 0,
                            std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    int y =
        std::clamp<int>(over.top + (over.bottom - over.top - h) / 2, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));

    HWND owner = IsWindow(request.owner) ? request.owner : HWND();
    // Remembered so that an owner already disabled, say by another modal window, is not enabled by
    // this box.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    HWND hwnd = CreateWindowEx(WS_EX_DLGMODALFRAME, kMessageBoxClassName, request.caption.c_str(), style, x, y, w, h,
                               owner, HMENU(), HINSTANCE(), nullptr);
    if (!hwnd)
        return MessageBoxDefaultAnswer(request.type);
    // Must come before the window is shown, or the first paint would find no Box.
    Boxes()[hwnd.value] = &box;
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    // The window can also vanish without an answer, hence the second condition. A recorded result
    // wins below even if a quit is pending by then.
    bool ran = user::ModalLoop([&] { return box.result != 0 || !IsWindow(hwnd); }, hwnd, MSGF_MESSAGEBOX);
    // A box the program's end closed undertakes nothing; one nobody can answer any more
    // (headless, the test script run out) takes its default.
    int answer = box.result             ? box.result
                 : user::QuitPending() ? MessageBoxQuitAnswer(request.type)
                 : ran                  ? IDCANCEL
                                        : MessageBoxDefaultAnswer(request.type);
    // The owner may have been destroyed while the loop ran, so its handle is tested again. It is
    // enabled before the box goes, ready to become active.
    if (ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    Boxes().erase(hwnd.value);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    return answer;
}

}  // namespace

BOOL GetMessageBoxButtonRect(HWND box, int id, RECT* rect)
{
    Box* b = BoxOf(box);
    if (!b || !rect)
        return FALSE;
    int i = IndexOf(*b, id);
    if (i < 0)
        return FALSE;
    *rect = b->rects[i];
    return TRUE;
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", type};
    // While the program ends (a log-out, or its display gone) nobody is asked: a loop that
    // asks again and again ends with the rest.
    user::HandleEndSignal();
    if (user::QuitPending())
        return MessageBoxQuitAnswer(type);
    if (Answerer())
        return Answerer()(request);
    if (user::InputCanArrive())
        return ShowBoxWindow(request);
    // Prints, for example, "[Setup] Continue? [*Yes] [No]", the star marking the answer returned.
    const int answer = MessageBoxDefaultAnswer(type);
    std::string buttons;
    for (int id : MessageBoxButtons(type)) {
        buttons += id == answer ? " [*" : " [";
        buttons += ButtonName(id);
        buttons += "]";
    }
    std::fprintf(stderr, "[%s] %s%s\n", Cp1252ToUtf8(request.caption).c_str(), Cp1252ToUtf8(request.text).c_str(),
                 buttons.c_str());
    std::fflush(stderr);
    return answer;
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    MessageBoxAnswerer previous = std::move(Answerer());
    Answerer() = std::move(answerer);
    return previous;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : m_answers(std::move(answers))
{
    // The lambda holds this, so the object must stay in place while installed, and nested ones
    // must end in reverse order. Script entries are returned unchecked against the box's buttons.
    // Boxes asked while a quit is pending do not reach it and are not recorded.
    m_previous = SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
        m_shown.push_back(request);
        if (m_next < m_answers.size())
            return m_answers[m_next++];
        return MessageBoxDefaultAnswer(request.type);
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxAnswerer(std::move(m_previous)); }
