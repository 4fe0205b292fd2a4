/*
 * Runs the editing of text inside a view: view events become calls on an editing context (a CTxp),
 * changes are recorded as commands, and the caret and selection are drawn by inverting rectangles
 * on the window. The state hangs on the view as a CViewTextState, and Active hands it out while
 * the context is live and its frame is on the current page. BeginViewTextEditing attaches the
 * context and installs TextEventHandler, which passes events on to the key, mouse and selection
 * handlers; EndViewTextEditing takes this down again. A recorded change copies the text first,
 * takes the inverted rectangles off, and only then edits. RegisterViewText ties all this to the
 * view with hooks and a chained command procedure.
 */
#include "view/text/viewtext.h"

#include "app/core/resourcestring.h"
#include "pageobjects/groupobject.h"
#include "platform/kernel/ticks.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/documentdatabase.h"
#include "text/dialogs/textcommands.h"
#include "text/editing/txp.h"
#include "text/editing/txpsink.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/styledescriptors.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/editing/warptextedit.h"
#include "view/text/findreplace.h"
#include "view/text/framelinks.h"
#include "view/text/textclipboard.h"
#include "view/editing/editcommands.h"
#include "view/selection/selection.h"
#include "view/text/textundo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Values of the view's m_mode while TextEventHandler has the events. kModeArrow sets the arrow
// cursor once and falls into kModeNormal, kModeSelecting lasts from a press in the frame until the
// button is up, and kModeContextMenu swallows events until both buttons are up.
constexpr SHORT kModeArrow = 0, kModeNormal = 1, kModeContextMenu = 2, kModeSelecting = 120;

// The state is owned by the view through m_textEditing and outlives a single edit: between edits
// m_txp is null, while the button windows and their last places are kept for the next one.
class CViewTextState : public COrvView::CTextEditing {
public:
    explicit CViewTextState(COrvView* view) : m_view(view), m_doc(view->GetProjectDocument()) {}
    ~CViewTextState() override
    {
        // The timer belongs to the window, so it is killed only while there still is one; a view
        // being destroyed may have lost its window already.
        if (m_txp && m_view->GetSafeHwnd())
            ::KillTimer(m_view->GetSafeHwnd(), viewtext::kCaretTimer);
        m_txp.reset();
        if (!m_doc)
            return;
        int views = 0;
        for (POSITION pos = m_doc->GetFirstViewPosition(); pos;)
            views += m_doc->GetNextView(pos) != nullptr;
        // The view going away may still be in the document's list, so a count of 1 and a count of
        // 0 both mean that no other view is left. With a count of 2 the undo history stays for the
        // other view.
        if (views <= 1)
            ForgetTextUndo(m_doc);
    }

    COrvView* m_view;
    COrvDoc* m_doc;
    std::unique_ptr<CTxp> m_txp;
    // Not owned. Active checks that it is still on the page before handing the state out.
    CTextFrameObject* m_frame = nullptr;
    // The frame the user opened: the one the Link button links on from.
    CTextFrameObject* m_opened = nullptr;
    // The phase of the caret's blink, flipped by HookTimer. A selected range is painted in either
    // phase.
    BOOL m_blinkOn = FALSE;
    // What is inverted on the window now, and the origin it was drawn at.
    std::vector<RECT> m_shown;
    // Inverting the same pixels again restores them only if the picture has not scrolled since, so
    // Unpaint compares this origin with the present one.
    LONG m_shownX = 0, m_shownY = 0;
    RECT m_lastCaret{};
    // The Previous, Link and Next buttons by the edited frame.
    HWND m_buttons[3]{};
    // Where each button was last moved to, in window pixels, so that it is moved again only when
    // its place changes.
    RECT m_buttonRects[3]{};
};

// Gives null when the view has no text editing state, unless make is set; then a new one is made
// and handed to the view, which owns it.
CViewTextState* StateOf(COrvView* view, BOOL make)
{
    if (!view)
        return nullptr;
    auto* state = dynamic_cast<CViewTextState*>(view->m_textEditing.get());
    if (!state && make) {
        view->m_textEditing = std::make_unique<CViewTextState>(view);
        state = static_cast<CViewTextState*>(view->m_textEditing.get());
    }
    return state;
}

// Climbs to the outermost group and then looks for it by address in the document's current object
// list. An object in any other list counts as not on the page, and a null document or object gives
// FALSE.
BOOL IsOnPage(COrvDoc* doc, CPageObject* object)
{
    // A member of a group (a calendar's day text) is on the page with its outermost group.
    while (object && object->m_pOwnerGroup)
        object = object->m_pOwnerGroup;
    if (CPageObjectList* list = doc ? doc->GetCurrentObjectList() : nullptr)
        for (CPageObject* o = list->First(); o; o = o->Next())
            if (o == object)
                return TRUE;
    return FALSE;
}

// The editing, while its frame is still on the page: a frame another command took away (an
// undone creation, say) takes nothing more.
CViewTextState* Active(COrvView* view)
{
    CViewTextState* state = StateOf(view, FALSE);
    if (!state || !state->m_txp || !txp_is_active(state->m_txp.get()))
        return nullptr;
    return state->m_frame && IsOnPage(state->m_doc, state->m_frame) ? state : nullptr;
}

// Compares addresses and does not use the view itself, so it can be asked about a pointer whose
// view may have closed, such as one a command recorded earlier.
BOOL IsViewOf(COrvDoc* doc, COrvView* view)
{
    if (!doc || !view)
        return FALSE;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (doc->GetNextView(pos) == view)
            return TRUE;
    return FALSE;
}

// Inverting twice restores the pixels, so the same call puts the highlight on and takes it off.
// That works only with the same rectangles both times, which is why they are kept in m_shown.
void Invert(COrvView* view, const std::vector<RECT>& rects)
{
    if (rects.empty())
        return;
    HWND window = view->GetSafeHwnd();
    HDC dc = ::GetDC(window);
    if (!dc)
        return;
    for (const RECT& r : rects)
        ::PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
    ::ReleaseDC(window, dc);
}

// Takes the caret and selection off the window.
void Unpaint(COrvView* view, CViewTextState* state)
{
    // An empty list means that nothing is inverted now, so a second call does nothing instead of
    // putting the highlight back on.
    if (state->m_shown.empty())
        return;
    const CRenderContext& rc = view->GetRenderContext();
    if (rc.m_originX == state->m_shownX && rc.m_originY == state->m_shownY) {
        Invert(view, state->m_shown);
    } else {
        // The window scrolled beneath them: what was inverted is drawn again.
        for (const RECT& r : state->m_shown)
            ::InvalidateRect(view->GetSafeHwnd(), &r, TRUE);
    }
    // Emptied in both cases, because Paint refuses to draw while anything is still listed.
    state->m_shown.clear();
}

// Puts them on where they are now.
void Paint(COrvView* view, CViewTextState* state)
{
    CTxp* txp = state->m_txp.get();
    // A list that is not empty means that the highlight is already on, and inverting it again
    // would take it off.
    if (!txp || !txp_is_active(txp) || !state->m_shown.empty())
        return;
    CRenderContext& rc = view->GetRenderContext();
    RECT client{};
    view->GetViewRect(&client);
    std::vector<RECT> doc;
    // A range shows its rectangles and no caret. A bare caret shows only in the on phase of the
    // blink, and only while the low bit of the context's m_display is set.
    if (txp->m_selectionStart != txp->m_selectionEnd) {
        if (txp_get_selection_rects(txp) == ERRORCODE_None)
            doc = txp->m_selectionRects;
    } else if (state->m_blinkOn && (txp->m_display & 1)) {
        // The caret's rectangle may be too thin to show, so it is widened to at least
        // m_pixelSizeX: with left and right both 1000 and a pixel size of 15, the right edge
        // becomes 1015.
        RECT caret = txp->m_caretRect;
        caret.right = std::max<LONG>(caret.right, caret.left + std::max<LONG>(rc.m_pixelSizeX, 1));
        doc.push_back(caret);
    }
    for (RECT r : doc) {
        // The edges may come in either order; they are sorted so that the mapping and the clipping
        // get them rising.
        if (r.left > r.right)
            std::swap(r.left, r.right);
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        if (r.left == r.right || r.top == r.bottom)
            continue;
        rc.MapRectToDevice(r, TRUE);
        RECT device{};
        // Only the part inside the view's rectangle is kept, so the list holds just what Invert
        // will touch. A rectangle that misses the view is dropped.
        if (!CRenderContext::ClipRectToDevice(r, device) || !::IntersectRect(&device, &device, &client))
            continue;
        state->m_shown.push_back(device);
    }
    state->m_shownX = rc.m_originX;
    state->m_shownY = rc.m_originY;
    Invert(view, state->m_shown);
}

// The buttons are hidden and not destroyed, so the next edit can use them again. IsWindow is asked
// first because a handle can outlive its window.
void HideFrameLinkButtons(CViewTextState* state)
{
    for (int i = 0; i < 3; ++i)
        if (state->m_buttons[i] && ::IsWindow(state->m_buttons[i]) && ::IsWindowVisible(state->m_buttons[i]))
            ::ShowWindow(state->m_buttons[i], SW_HIDE);
}

// Previous above the frame a quarter of the way across (when there is a previous frame), Link
// and Next below it three quarters across; each only where the window shows it.
void PositionFrameLinkButtons(COrvView* view, CViewTextState* state)
{
    CTxp* txp = state->m_txp.get();
    if (!txp || !state->m_frame) {
        HideFrameLinkButtons(state);
        return;
    }
    static const char* const kTexts[3] = {"<", "Link", ">"};
    static const UINT kIds[3] = {framelink::kPreviousFrame, framelink::kLink, framelink::kNextFrame};
    constexpr int kWidth = 36, kHeight = 18;
    HWND window = view->GetSafeHwnd();
    // Buttons are made on first use, or again when their window is gone. They are created without
    // WS_VISIBLE, so a new one stays hidden until the last loop has placed it.
    for (int i = 0; i < 3; ++i)
        if (!state->m_buttons[i] || !::IsWindow(state->m_buttons[i]))
            state->m_buttons[i] = ::CreateWindow("Button", kTexts[i], WS_CHILD | BS_PUSHBUTTON, 0, 0, kWidth, kHeight,
                                                 window, HMENU(static_cast<uint16_t>(kIds[i])), HINSTANCE(), nullptr);
    // If the frame's record cannot be locked both stay 0, which hides the two arrows and leaves
    // only Link on offer.
    LONG previous = 0, next = 0;
    if (CFrameRecord* frame = txp_lock_frame(txp, -1)) {
        previous = frame->m_previousFrame, next = frame->m_nextFrame;
        ReleaseRecord(frame);
    }
    RECT device = state->m_frame->GetBounds();
    view->GetRenderContext().MapRectToDevice(device, TRUE);
    const int width = device.right - device.left;
    const int quarter = device.left + width / 4, three = device.left + width * 3 / 4;
    // For a frame from 100 to 500 pixels the three-quarter point is 400. With a next frame the
    // pair meets there, Link at 364 to 400 and Next at 400 to 436; without one, Link alone is
    // centred on it at 382 to 418.
    const int pairLeft = three - (next ? kWidth : kWidth / 2);
    const RECT places[3] = {{quarter - kWidth / 2, device.top - 1 - kHeight, quarter + kWidth / 2, device.top - 1},
                            {pairLeft, device.bottom + 1, pairLeft + kWidth, device.bottom + 1 + kHeight},
                            {pairLeft + kWidth, device.bottom + 1, pairLeft + 2 * kWidth, device.bottom + 1 + kHeight}};
    const bool wanted[3] = {previous != 0, true, next != 0};
    RECT client{};
    view->GetViewRect(&client);
    for (int i = 0; i < 3; ++i) {
        RECT meet{};
        const bool show = wanted[i] && ::IntersectRect(&meet, &places[i], &client);
        // This runs after keys, mouse steps and display changes, so a button is moved only when
        // its place differs and shown or hidden only when that changes.
        if (show && !::EqualRect(&places[i], &state->m_buttonRects[i])) {
            ::MoveWindow(state->m_buttons[i], places[i].left, places[i].top, kWidth, kHeight, TRUE);
            state->m_buttonRects[i] = places[i];
        }
        if (show != (::IsWindowVisible(state->m_buttons[i]) != FALSE))
            ::ShowWindow(state->m_buttons[i], show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
}

// Takes the highlight off where it was drawn and puts it on where the context now has it. It uses
// StateOf and not Active, so an old highlight is cleared even when its frame has left the page.
void Redisplay(COrvView* view)
{
    if (CViewTextState* state = StateOf(view, FALSE)) {
        Unpaint(view, state);
        Paint(view, state);
        PositionFrameLinkButtons(view, state);
    }
}

// The editing context's display changed.
void OnTxpDisplay(CTxp*, WORD, LPARAM data) { Redisplay(reinterpret_cast<COrvView*>(data)); }

// Starts the blink again in its on phase, so that the caret can be seen right after a key or a
// click. Setting a timer with the same id replaces the running one, so a full blink interval
// follows.
void RestartBlink(COrvView* view, CViewTextState* state)
{
    Unpaint(view, state);
    // The editing calls take caret and selection off as they move them.
    state->m_txp->m_callback = nullptr;
    // With the callback off, txp_show cannot lead back into Redisplay, which would paint before
    // the phase is set below.
    txp_show(state->m_txp.get(), 3);
    state->m_txp->m_callback = &OnTxpDisplay;
    state->m_blinkOn = TRUE;
    ::SetTimer(view->GetSafeHwnd(), viewtext::kCaretTimer, ::GetCaretBlinkTime(), nullptr);
    Paint(view, state);
    PositionFrameLinkButtons(view, state);
}

// The walk goes on to the end of the list and keeps the last hit, so where frames overlap the
// later one wins. It does not look inside groups.
CTextFrameObject* TextFrameAt(COrvDoc* doc, POINT p)
{
    CTextFrameObject* hit = nullptr;
    if (CPageObjectList* list = doc ? doc->GetCurrentObjectList() : nullptr)
        for (CPageObject* o = list->First(); o; o = o->Next())
            if (o->GetType() == OBJECT_TEXT_FRAME && o->HitTestPoint(p))
                if (auto* frame = dynamic_cast<CTextFrameObject*>(o))
                    hit = frame;
    return hit;
}

// Gives the frame the user opened, or the context's present frame when that one has left the page.
// The two differ once the caret has moved along the chain, since SwitchEditFrame changes m_frame
// but not m_opened.
LONG LinkSource(COrvView* view, CViewTextState* state)
{
    if (state->m_opened && IsOnPage(view->GetProjectDocument(), state->m_opened))
        return state->m_opened->GetFrameNumber();
    return state->m_txp->m_frame;
}

void ShowTextFull(COrvView* view)
{
    CString text;
    LoadResourceString(viewtext::kTextFull, text);
    view->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// Ends the editing and hands the same event to the default handler, so one click outside the text
// both closes it and reaches whatever lies under it.
WORD ToDefault(CViewEvent* event, COrvView* view)
{
    // Installing a handler posts notifications through the one event record.
    const CViewEvent saved = *event;
    EndViewTextEditing(view, TRUE);
    *event = saved;
    return COrvView::DefaultEventHandler(event, view);
}

// Called after an edit with the frame's right edge as it was before. The object follows its frame
// first and only then are the edges compared: with 500 before and 530 after the view is fitted
// again, with 500 both times it is not.
void AfterChange(COrvView* view, CViewTextState* state, LONG rightBefore)
{
    COrvDoc* doc = view->GetProjectDocument();
    doc->SetModifiedFlag(TRUE);
    // A frame that widens with its text: the edit sized the frame, its object follows.
    if (state->m_txp->m_caretFlags & 8)
        if (auto* frame = dynamic_cast<CTextFrameObject*>(state->m_frame))
            frame->FollowFrameSize();
    if ((state->m_txp->m_caretFlags & 8) && state->m_frame && state->m_frame->GetBounds().right != rightBefore)
        doc->FitToMainObject();
}

// Characters arrive as kChar and are typed; shortcuts, deleting and caret keys arrive as key-downs
// or repeats, and kDeleteSelection is treated as the Delete key. The result is 1 throughout, also
// for keys that have no use here.
WORD HandleTextKey(CViewEvent* event, COrvView* view, CViewTextState* state)
{
    CTxp* txp = state->m_txp.get();
    if (event->type == viewevent::kChar) {
        UINT c = event->key;
        // These were already served as key-downs. Ctrl+I, for one, also arrives as character 9 and
        // would be typed as a tab without this test, and backspace (8) would be handled twice.
        if ((c < 32 && event->Control()) || c == 8)
            return 1;
        // Enter arrives as 13 but goes into the text as 10. Apart from that and the tab, control
        // characters are dropped.
        if (c == '\r')
            c = 10;
        if (c < 32 && c != '\t' && c != 10)
            return 1;
        // A banner's own line of text is one line: a tab there is a space.
        if (c == '\t' && state->m_frame && state->m_frame->m_common.m_memberNumber == kFixedFrameMember)
            if (COrvDoc* doc = view->GetProjectDocument(); doc && doc->GetProjectInfo().m_type == PROJECT_BANNER)
                c = ' ';
        // The right edge has to be read before typing, since a frame that widens with its text may
        // move it.
        const LONG rightBefore = state->m_frame ? state->m_frame->GetBounds().right : 0;
        TypeText(view, static_cast<WORD>(c), std::max<LONG>(1, event->repeat));
        AfterChange(view, state, rightBefore);
        return 1;
    }
    if (event->type != viewevent::kKeyDown && event->type != viewevent::kKeyRepeat &&
        event->type != viewevent::kDeleteSelection)
        return 1;
    const BOOL extend = event->Shift();
    const BOOL control = event->Control();
    const LONG count = std::max<LONG>(1, event->repeat);
    const UINT key = event->type == viewevent::kDeleteSelection ? VK_DELETE : event->key;
    // A control key with no case here goes on to the switch below, where control turns Left into a
    // word step and Home into a jump to the start of the text.
    if (control) {
        switch (key) {
        case 'B': ToggleTextStyle(view, viewtext::kBold); return 1;
        case 'I': ToggleTextStyle(view, viewtext::kItalic); return 1;
        case 'U': ToggleTextStyle(view, viewtext::kUnderline); return 1;
        case 'Z': UndoText(view); return 1;
        case 'Y': RedoText(view); return 1;
        case 'L': PickLinkTool(view, LinkSource(view, state)); return 1;
        case 'H': RunFindReplace(view); return 1;
        case 'A':
            // The Edit menu's Select All, as its key says.
            txp_select_all(txp);
            Redisplay(view);
            return 1;
        case 'C': CopyText(view); return 1;
        case 'X': CutText(view); return 1;
        case 'V':
            if (PasteText(view) == ERRORCODE_Full)
                ShowTextFull(view);
            return 1;
        default: break;
        }
    }
    const LONG rightBefore = state->m_frame ? state->m_frame->GetBounds().right : 0;
    BOOL changed = FALSE;
    // A repeat of 3 runs the key three times. Repeated deletions can merge into one command
    // through DeleteText, and AfterChange runs once for the whole batch.
    for (LONG i = 0; i < count; ++i) {
        switch (key) {
        case VK_DELETE:
        case VK_BACK:
            DeleteText(view, key == VK_BACK, 1);
            changed = TRUE;
            break;
        case VK_HOME: control ? txp_move_to_start(txp, extend) : txp_move_to_line_start(txp, extend); break;
        case VK_END: control ? txp_move_to_end(txp, extend) : txp_move_to_line_end(txp, extend); break;
        case VK_PRIOR: txp_move_to_start(txp, extend); break;
        case VK_NEXT: txp_move_to_end(txp, extend); break;
        case VK_LEFT: control ? txp_move_word_left(txp, extend) : txp_move_left(txp, extend); break;
        case VK_RIGHT: control ? txp_move_word_right(txp, extend) : txp_move_right(txp, extend); break;
        case VK_UP: txp_move_up(txp, extend); break;
        case VK_DOWN: txp_move_down(txp, extend); break;
        default: return 1;
        }
    }
    if (changed)
        AfterChange(view, state, rightBefore);
    return 1;
}

// Sorts the events of an open text: a key release returns -1 untouched, Escape ends the editing,
// other keys go to HandleTextKey, and mouse events depend on whether they hit the edited frame.
// Types up to kRightDoubleClick are taken as mouse events, so the order of those constants
// matters.
WORD HandleTextEvent(CViewEvent* event, COrvView* view, CViewTextState* state)
{
    CTxp* txp = state->m_txp.get();
    const POINT p = view->EventDocPoint(event);
    const bool mouse = event->type <= viewevent::kRightDoubleClick;
    const BOOL over = mouse && state->m_frame && state->m_frame->HitTestPoint(p);
    if (over)
        view->SetViewCursor(state->m_frame->GetCursor());
    if (event->type == viewevent::kKeyUp)
        return static_cast<WORD>(-1);
    if (IsEscapeKeyEvent(event)) {
        EndViewTextEditing(view, TRUE);
        return 1;
    }
    if (!mouse) {
        const WORD result = HandleTextKey(event, view, state);
        // A command run by the key, such as an undo, can end the editing or take the frame off the
        // page, so the state is asked for again before the caret is shown.
        if (Active(view)) {
            EnsureCaretVisible(view);
            RestartBlink(view, state);
        }
        return result;
    }
    if (!over) {
        // Only a left press outside the frame closes the text; moves and the other button there
        // leave it open.
        if (event->LeftDown() && (event->type == viewevent::kLeftDown || event->type == viewevent::kLeftDoubleClick))
            return ToDefault(event, view);
        if (!event->LeftDown())
            view->SetViewCursor(::LoadCursor(nullptr, IDC_ARROW));
        return 1;
    }
    if (event->type == viewevent::kRightDown && !event->LeftDown()) {
        // The editing's own menu (cut, copy, paste, the text's dialogs); its command may end
        // the editing.
        ShowContextMenu(view, event->point);
        if (Active(view) == state) {
            EnsureCaretVisible(view);
            RestartBlink(view, state);
        }
        return 1;
    }
    if (event->LeftDown()) {
        if (event->type == viewevent::kLeftDoubleClick) {
            txp_select_all(txp);
        } else if (event->type == viewevent::kLeftDown || event->moved) {
            ::SetFocus(view->GetSafeHwnd());
            // A plain press puts the caret at the point, and with Shift the selection reaches to
            // it. The selecting mode set next makes TrackTextSelection extend the range as the
            // mouse is dragged.
            txp_move_to_point(txp, p.x, p.y, event->Shift() ? TXP_EXTEND_TO : TXP_COLLAPSE, TRUE);
            view->m_mode = kModeSelecting;
        }
    }
    EnsureCaretVisible(view);
    RestartBlink(view, state);
    return 1;
}

// Takes the events that follow a press in the text. A release ends the tracking, and so does any
// event that finds the button already up, in case the release itself never arrived here.
WORD TrackTextSelection(CViewEvent* event, COrvView* view, CViewTextState* state)
{
    if (!event->LeftDown() || event->type == viewevent::kLeftUp) {
        view->m_mode = kModeNormal;
        return 1;
    }
    if (event->type != viewevent::kMouseMove || !event->moved)
        return 1;
    CTxp* txp = state->m_txp.get();
    const POINT p = view->EventDocPoint(event);
    const RECT& visible = view->GetVisibleRect();
    static DWORD lastStep = 0;
    // Only the left and right edges make the selection creep. Past the top or bottom the point
    // itself is used, as it is inside the window.
    if (p.x > visible.right || p.x < visible.left) {
        // Past the window's edge: a character a step, the window following the caret.
        const DWORD now = ::GetTickCount();
        // At least 3 milliseconds lie between two steps. The difference is unsigned, so it stays
        // right when the tick counter wraps: 5 minus 0xFFFFFFFE gives 7.
        if (now - lastStep > 2) {
            lastStep = now;
            if (p.x > visible.right)
                txp_move_right(txp, TRUE);
            else
                txp_move_left(txp, TRUE);
            txp_compute_caret(txp);
            // The highlight comes off before the window may scroll; afterwards the inverted pixels
            // would no longer lie where m_shown says.
            Unpaint(view, state);
            view->KeepRectVisible(txp->m_caretRect);
        }
    } else {
        txp_move_to_point(txp, p.x, p.y, TXP_EXTEND_TO, TRUE);
    }
    Redisplay(view);
    return 1;
}

// ---- the view's hooks -------------------------------------------------------------------

BOOL HookBegin(COrvView* view, CPageObject* frame, const POINT* point)
{
    return BeginViewTextEditing(view, frame, point);
}

void HookEnd(COrvView* view) { EndViewTextEditing(view, TRUE); }

BOOL HookActive(COrvView* view) { return Active(view) != nullptr; }

// Opens the text frame under the pointer with its whole text selected; FALSE leaves the event to
// the caller. A kLeftDown has to pass the test for a second press, while an event of any other
// type is taken as a double click as it stands.
BOOL HookDoubleClick(CViewEvent* event, COrvView* view)
{
    // A second press soon after the first, near it, is a double click.
    static HWND lastWindow{};
    static DWORD lastTime = 0;
    static POINT lastPoint{};
    if (event->type == viewevent::kLeftDown) {
        const DWORD now = ::GetTickCount();
        // The second press must be in the same window, in time and near enough: with a system
        // double-click width of 4, up to 2 pixels to either side.
        const bool second = lastWindow == view->GetSafeHwnd() && now - lastTime <= ::GetDoubleClickTime() &&
                            std::abs(event->point.x - lastPoint.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                            std::abs(event->point.y - lastPoint.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // After a second press the window is forgotten, so a quick third press starts a new pair
        // instead of counting as another double click.
        lastWindow = second ? HWND() : view->GetSafeHwnd();
        lastTime = now;
        lastPoint = event->point;
        if (!second)
            return FALSE;
    }
    const POINT p = view->EventDocPoint(event);
    CTextFrameObject* frame = TextFrameAt(view->GetProjectDocument(), p);
    // A shaped text opens its sheet through the select tool.
    if (!frame || IsWarpedText(frame) || !BeginViewTextEditing(view, frame, &p))
        return FALSE;
    if (CTxp* txp = GetViewTxp(view))
        txp_select_all(txp);
    Redisplay(view);
    return TRUE;
}

// The calls need not come in pairs: Paint does nothing while the highlight is on, and Unpaint
// nothing while it is off.
void HookHighlight(COrvView* view, BOOL show)
{
    if (CViewTextState* state = StateOf(view, FALSE)) {
        if (show)
            Paint(view, state);
        else
            Unpaint(view, state);
    }
}

// Each tick takes the highlight off and paints it in the other phase. When the editing is no
// longer active the timer stops itself.
void HookTimer(COrvView* view, UINT id)
{
    if (id != viewtext::kCaretTimer)
        return;
    CViewTextState* state = Active(view);
    if (!state) {
        ::KillTimer(view->GetSafeHwnd(), id);
        return;
    }
    Unpaint(view, state);
    state->m_blinkOn = !state->m_blinkOn;
    Paint(view, state);
}

// The command procedure that was installed before TextCommand, or null. Ids not served here are
// passed on to it.
COrvView::ToolCommandProc g_nextCommands = nullptr;

// The caret goes to the first character the next frame shows, or the last the previous one
// shows; a frame that shows nothing is only selected.
void GoToChainFrame(COrvView* view, BOOL next)
{
    // The result of Active is used without a test, so callers must have made sure that text is
    // being edited, as TextCommand does.
    CViewTextState* state = Active(view);
    CTxp* txp = state->m_txp.get();
    LONG target = 0, first = -1;
    if (CFrameRecord* frame = txp_lock_frame(txp, -1)) {
        target = next ? frame->m_nextFrame : frame->m_previousFrame;
        ReleaseRecord(frame);
    }
    // A frame number of 0 means that the chain ends here, and the caret stays where it is.
    if (!target)
        return;
    if (CFrameRecord* frame = txp_lock_frame(txp, target)) {
        first = frame->m_firstChar.m_position;
        ReleaseRecord(frame);
    }
    CDocumentDatabase* database = view->GetProjectDocument()->GetDatabase();
    const LONG shown = CharactersShown(database, target);
    // For a frame that begins at character 120 and shows 30, going forward puts the caret at 120
    // and going back puts it at 149 (120 + 30 - 1).
    const LONG position = first < 0 || shown == 0 ? -1 : next ? first : first + shown - 1;
    if (position < 0 || !SwitchEditFrame(view, target, position))
        return;
    EnsureCaretVisible(view);
    RestartBlink(view, state);
}

// Serves each id in two roles: with ui it only sets how the item looks, without ui it does the
// work. TRUE means that the id was dealt with; a break passes it to the procedure installed before
// this one, as happens when a command needs edited text and there is none.
BOOL TextCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    switch (id) {
    case viewtext::kBold:
    case viewtext::kItalic:
    case viewtext::kUnderline:
        if (!Active(view))
            break;
        if (ui) {
            ui->Enable(TRUE);
            // The state's 0, 1 and 2 are the values SetCheck takes for off, on and undetermined.
            ui->SetCheck(GetTextStyleState(view, id));
        } else {
            ToggleTextStyle(view, id);
        }
        return TRUE;
    case framelink::kLink:
        // The button that picks the link tool also puts it down again. This is tested before
        // Active, because the text editing ends when another handler takes over from
        // TextEventHandler.
        if (view->GetEventHandler() == LinkToolHandler) {
            if (!ui)
                CancelLink(view);
            else
                ui->Enable(TRUE);
            return TRUE;
        }
        if (!Active(view))
            break;
        if (ui)
            ui->Enable(TRUE);
        else
            PickLinkTool(view, LinkSource(view, Active(view)));
        return TRUE;
    case viewtext::kAlignLeft:
    case viewtext::kAlignCentre:
    case viewtext::kAlignRight:
    case viewtext::kAlignJustify: {
        if (!Active(view))
            break;
        const int16_t alignment = id == viewtext::kAlignLeft     ? 0
                                  : id == viewtext::kAlignCentre ? 1
                                  : id == viewtext::kAlignRight  ? 2
                                                                 : 3;
        if (ui) {
            ui->Enable(TRUE);
            ui->SetCheck(IsTextAligned(view, alignment));
        } else {
            AlignText(view, alignment);
        }
        return TRUE;
    }
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE: {
        CTxp* txp = GetViewTxp(view);
        if (!txp)
            break;
        // Copy and Cut need a selected range; Paste depends only on what the clipboard offers.
        const BOOL selected = txp->m_selectionStart != txp->m_selectionEnd;
        if (ui)
            ui->Enable(id == ID_EDIT_PASTE ? CanPasteText() : selected);
        else if (id == ID_EDIT_COPY)
            CopyText(view);
        else if (id == ID_EDIT_CUT)
            CutText(view);
        else if (PasteText(view) == ERRORCODE_Full)
            ShowTextFull(view);
        return TRUE;
    }
    case ID_EDIT_SELECT_ALL:
        if (!Active(view))
            break;
        if (ui) {
            ui->Enable(TRUE);
        } else {
            txp_select_all(GetViewTxp(view));
            Redisplay(view);
        }
        return TRUE;
    case findreplace::kCommand:
        if (ui)
            ui->Enable(CanFindReplace(view));
        else
            RunFindReplace(view);
        return TRUE;
    case framelink::kPreviousFrame:
    case framelink::kNextFrame:
        if (!Active(view))
            break;
        if (ui)
            ui->Enable(TRUE);
        else
            GoToChainFrame(view, id == framelink::kNextFrame);
        return TRUE;
    case viewtext::kTextTop:
    case viewtext::kTextMiddle:
    case viewtext::kTextBottom: {
        if (!Active(view))
            break;
        // Relies on the three ids being consecutive in the order top, middle, bottom, so that the
        // difference is the stored alignment: kTextMiddle gives 1.
        const auto alignment = static_cast<int16_t>(id - viewtext::kTextTop);
        if (ui) {
            ui->Enable(TRUE);
            ui->SetCheck(GetTextVerticalAlignment(view) == alignment);
        } else {
            AlignTextVertically(view, alignment);
        }
        return TRUE;
    }
    case viewtext::kFitText: {
        if (!Active(view))
            break;
        // A state of -1 greys the item; 0 and 1 leave it enabled and set its check.
        const int fit = GetFitTextState(view);
        if (ui) {
            ui->Enable(fit >= 0);
            ui->SetCheck(fit == 1);
        } else {
            ToggleFitText(view);
        }
        return TRUE;
    }
    case viewtext::kParagraph:
        if (!Active(view))
            break;
        if (ui)
            ui->Enable(TRUE);
        else
            EditTextParagraphs(view, view);
        return TRUE;
    case viewtext::kFaceBox:
    case viewtext::kSizeBox: {
        // The boxes show the working face and size, but not over what is being typed into them.
        if (!ui || !Active(view) || !ui->m_pOther)
            break;
        ui->Enable(TRUE);
        HWND box = ui->m_pOther->GetSafeHwnd();
        HWND focus = ::GetFocus();
        // The focus may be in the box itself or, as in a combo box, in an edit window inside it.
        // TRUE is returned without writing, which leaves the user's half-typed entry alone.
        if (focus && (focus == box || ::IsChild(box, focus)))
            return TRUE;
        CString wanted, shown;
        if (id == viewtext::kFaceBox)
            GetTextFaceText(view, wanted);
        else
            GetTextSizeText(view, wanted);
        ui->m_pOther->GetWindowText(shown);
        // Updates come again and again, so the text is set only when it differs; setting the same
        // text each time would redraw the box for nothing.
        if (shown != wanted)
            ui->SetText(wanted);
        return TRUE;
    }
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO: {
        // Outside the text the editing commands undo.
        if (!Active(view))
            break;
        CCommandList* list = GetTextCommandList(view->GetProjectDocument());
        const BOOL can = list && (id == ID_EDIT_UNDO ? list->CanUndo() : list->CanRedo());
        if (ui)
            ui->Enable(can);
        else if (id == ID_EDIT_UNDO)
            UndoText(view);
        else
            RedoText(view);
        return TRUE;
    }
    default:
        break;
    }
    return g_nextCommands ? g_nextCommands(view, id, ui) : FALSE;
}

}  // namespace

void RegisterViewText()
{
    COrvView::TextHooks hooks;
    hooks.begin = HookBegin;
    hooks.end = HookEnd;
    hooks.active = HookActive;
    hooks.doubleClick = HookDoubleClick;
    hooks.highlight = HookHighlight;
    hooks.timer = HookTimer;
    COrvView::SetTextHooks(hooks);
    // Guards against a repeated call: chaining again while TextCommand is installed would make
    // g_nextCommands point to TextCommand itself, and an unknown id would then recurse without
    // end.
    if (COrvView::GetToolCommands() != TextCommand) {
        g_nextCommands = COrvView::GetToolCommands();
        COrvView::SetToolCommands(TextCommand);
    }
}

// Null unless text is being edited and its frame is on the page. The pointer is not to be kept,
// since EndViewTextEditing destroys the context.
CTxp* GetViewTxp(COrvView* view)
{
    CViewTextState* state = Active(view);
    return state ? state->m_txp.get() : nullptr;
}

CTextFrameObject* GetEditedFrame(COrvView* view)
{
    CViewTextState* state = Active(view);
    return state ? state->m_frame : nullptr;
}

// The view's event handler while text is edited. On kLeft and kReinstalled it ends the editing
// without asking for the default handler, so no handler is installed from inside a notification.
// With no active editing left, the event goes to the default handler.
WORD TextEventHandler(CViewEvent* event, COrvView* view)
{
    if (event->IsNotification()) {
        if (event->type == viewevent::kLeft || event->type == viewevent::kReinstalled)
            EndViewTextEditing(view, FALSE);
        return 0;
    }
    CViewTextState* state = Active(view);
    if (!state)
        return ToDefault(event, view);
    switch (view->m_mode) {
    case kModeArrow:
        view->SetViewCursor(::LoadCursor(nullptr, IDC_ARROW));
        view->m_mode = kModeNormal;
        return HandleTextEvent(event, view, state);
    case kModeSelecting:
        return TrackTextSelection(event, view, state);
    case kModeContextMenu:
        // The menu's button is let go before the text takes the mouse again.
        if (!event->LeftDown() && !event->RightDown())
            view->m_mode = kModeNormal;
        return 1;
    default:
        return HandleTextEvent(event, view, state);
    }
}

// Opens the frame's text in the view; when that frame is already being edited, it only places the
// caret and shows it again. FALSE when the object is not a text frame on the current page with a
// number above 0, or when the context cannot be attached to it.
BOOL BeginViewTextEditing(COrvView* view, CPageObject* object, const POINT* point)
{
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    auto* frame = dynamic_cast<CTextFrameObject*>(object);
    if (!doc || !frame || !IsOnPage(doc, frame) || frame->GetFrameNumber() <= 0)
        return FALSE;
    CViewTextState* state = Active(view);
    // Another frame's editing ends, also one whose frame went.
    if (!state || state->m_frame != frame) {
        // The default handler is not installed in between, because the code below needs
        // TextEventHandler in place anyway.
        EndViewTextEditing(view, FALSE);
        state = nullptr;
    }
    if (!state) {
        state = StateOf(view, TRUE);
        state->m_txp = std::make_unique<CTxp>(doc->GetDatabase());
        if (txp_attach_record(state->m_txp.get(), frame->GetFrameNumber(), doc->GetDatabase(), 0, &OnTxpDisplay,
                              reinterpret_cast<LPARAM>(view)) != ERRORCODE_None) {
            // Keeps the rule that m_txp is set only while it is attached to a frame; the other
            // functions read a set m_txp as an open text.
            state->m_txp.reset();
            return FALSE;
        }
        state->m_frame = frame;
        frame->SetEditMode(TRUE);
        // Clearing the remembered caret makes sure that the first one is scrolled into view, even
        // if it stands exactly where the caret of an earlier edit stood.
        state->m_lastCaret = RECT{};
    }
    state->m_opened = frame;
    Unpaint(view, state);
    CTxp* txp = state->m_txp.get();
    if (point)
        txp_move_to_point(txp, point->x, point->y, TXP_COLLAPSE, TRUE);
    txp_show(txp, 3);
    // Installed only when it is not in place yet, because TextEventHandler ends the editing when
    // it gets a kReinstalled notification.
    if (view->GetEventHandler() != TextEventHandler)
        view->SetEventHandler(TextEventHandler, 1);
    EnsureCaretVisible(view);
    RestartBlink(view, state);
    return TRUE;
}

// May be called when nothing is edited. The state comes from StateOf and not from Active, so a
// context whose frame has left the page is closed as well. The state object itself stays with the
// view.
void EndViewTextEditing(COrvView* view, BOOL installDefault)
{
    CViewTextState* state = StateOf(view, FALSE);
    if (state && state->m_txp) {
        Unpaint(view, state);
        ::KillTimer(view->GetSafeHwnd(), viewtext::kCaretTimer);
        // The keystrokes after this start new commands.
        if (CCommandList* list = GetTextCommandList(view->GetProjectDocument()))
            if (CCommand* last = list->GetUndoCommand())
                last->m_sealed = TRUE;
        CTxp* txp = state->m_txp.get();
        // The callback goes first, so that hiding cannot lead back into Redisplay and paint the
        // highlight on a text that is being closed.
        txp->m_callback = nullptr;
        txp_hide(txp, 3);
        if (state->m_frame && IsOnPage(view->GetProjectDocument(), state->m_frame))
            state->m_frame->SetEditMode(FALSE);
        state->m_frame = state->m_opened = nullptr;
        state->m_txp.reset();
        HideFrameLinkButtons(state);
    }
    if (installDefault && view->GetEventHandler() == TextEventHandler)
        view->SetEventHandler(COrvView::DefaultEventHandler, 1);
}

// Works out the caret, follows it into another frame of the chain and scrolls the window to it.
// When it scrolls it leaves the highlight off, so callers go on with RestartBlink.
void EnsureCaretVisible(COrvView* view)
{
    CViewTextState* state = Active(view);
    if (!state)
        return;
    CTxp* txp = state->m_txp.get();
    if (txp_compute_caret(txp) != ERRORCODE_None)
        return;
    // Typing or moving can carry the caret into another frame of the chain, which then becomes the
    // edited one; if that frame cannot be taken, the former is set again. The position -1 leaves
    // the selection alone, and the caret is worked out anew for the frame that resulted.
    if (txp->m_caretFrame != 0 && txp->m_caretFrame != txp->m_frame) {
        const LONG edited = txp->m_frame;
        if (!SwitchEditFrame(view, txp->m_caretFrame, -1))
            SwitchEditFrame(view, edited, -1);
        txp_compute_caret(txp);
    }
    const RECT caret = txp->m_caretRect;
    // A caret that has not moved leaves the window alone, so a view scrolled by hand is not pulled
    // back by a key that changes nothing.
    if (::EqualRect(&caret, &state->m_lastCaret))
        return;
    state->m_lastCaret = caret;
    Unpaint(view, state);
    view->KeepRectVisible(caret);
}

// Makes another frame the edited one while the context stays attached, so the text, selection and
// undo list go on. The frame must belong to the same story, which is not tested here. A negative
// position keeps the selection. FALSE, with nothing changed, when the frame is not found or not on
// the page.
BOOL SwitchEditFrame(COrvView* view, LONG frameNumber, LONG position)
{
    CViewTextState* state = Active(view);
    COrvDoc* doc = view->GetProjectDocument();
    if (!state || !doc)
        return FALSE;
    CDocumentObject* found = doc->GetDatabase()->FindFrameObject(frameNumber);
    auto* frame = dynamic_cast<CTextFrameObject*>(found);
    if (!frame || !IsOnPage(doc, frame))
        return FALSE;
    Unpaint(view, state);
    // The frame left behind gives up its edit mode, so that the chain has one frame in that mode
    // at a time.
    if (state->m_frame && state->m_frame != frame)
        state->m_frame->SetEditMode(FALSE);
    state->m_frame = frame;
    frame->SetEditMode(TRUE);
    CTxp* txp = state->m_txp.get();
    txp->m_frame = frameNumber;
    if (position >= 0)
        txp_select_range(txp, position, position, TRUE);
    Paint(view, state);
    return TRUE;
}

// ---- the editing commands ------------------------------------------------------------------

void TypeText(COrvView* view, WORD character, LONG count)
{
    CViewTextState* state = Active(view);
    if (!state)
        return;
    COrvDoc* doc = view->GetProjectDocument();
    CCommandList* list = GetTextCommandList(doc);
    auto* last = list ? dynamic_cast<CTypingCommand*>(list->GetUndoCommand()) : nullptr;
    // Merge is asked before the text is touched, since it judges the place by the caret as it
    // stands. When the keystroke does not continue the last command, a new one copies the text and
    // takes the keystroke as its own first through the same Merge.
    if (!last || !last->Merge(count, character, view)) {
        auto command = std::make_unique<CTypingCommand>(doc);
        // Without its record the text is typed all the same, only not undoable.
        if (list && command->Before(view) && command->Merge(count, character, view))
            list->AddCommand(command.release());
    }
    Unpaint(view, state);
    const ERRORCODE error = txp_insert(state->m_txp.get(), &character, count, TRUE);
    if (error == ERRORCODE_Full)
        ShowTextFull(view);
}

// Types one code as if it came from the keyboard, so it is recorded and merged like typing, and
// then does the follow-up that the key handlers do for real keys.
void InsertFieldCharacter(COrvView* view, WORD code)
{
    CViewTextState* state = Active(view);
    if (!state)
        return;
    const LONG rightBefore = state->m_frame ? state->m_frame->GetBounds().right : 0;
    TypeText(view, code, 1);
    // TypeText can put up a message box, which lets other messages run, so the editing is checked
    // again before the state is used.
    if (!Active(view))
        return;
    AfterChange(view, state, rightBefore);
    EnsureCaretVisible(view);
    RestartBlink(view, state);
}

// With a range selected, that range goes whatever the count and direction. With a bare caret the
// characters are selected first, so that the command's Before and Merge see the range about to go
// and the actual delete is the same in both cases.
void DeleteText(COrvView* view, BOOL backward, LONG count)
{
    CViewTextState* state = Active(view);
    if (!state)
        return;
    CTxp* txp = state->m_txp.get();
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (start == end) {
        LONG length = 0;
        if (CatchErrorcode([&] {
                CTextRecord* text = txp_get_text_record(txp);
                length = text->GetLength();
                ReleaseRecord(text);
            }) != ERRORCODE_None)
            return;
        const LONG caret = txp->m_caret;
        // The range is held inside the text: caret 2 and count 5 going back select 0 to 2, and
        // caret 8 going forward in a text of 10 selects 8 to 10. At the very start or end it stays
        // empty, and nothing is recorded or deleted.
        if (backward)
            txp_select_range(txp, std::max<LONG>(0, caret - count), caret, FALSE);
        else
            txp_select_range(txp, caret, std::min(length, caret + count), FALSE);
        txp_get_selection(txp, &start, &end);
        if (start == end)
            return;
    }
    COrvDoc* doc = view->GetProjectDocument();
    CCommandList* list = GetTextCommandList(doc);
    CCommand* top = list ? list->GetUndoCommand() : nullptr;
    auto* last = dynamic_cast<CDeleteTextCommand*>(top);
    // CBackspaceCommand derives from CDeleteTextCommand, so the first cast fits both and the
    // second tells them apart. A Delete after a Backspace therefore begins a new command.
    const bool sameKind = last && (dynamic_cast<CBackspaceCommand*>(top) != nullptr) == (backward != FALSE);
    if (!sameKind || !last->Merge(view)) {
        std::unique_ptr<CDeleteTextCommand> command;
        if (backward)
            command = std::make_unique<CBackspaceCommand>(doc);
        else
            command = std::make_unique<CDeleteTextCommand>(doc);
        // The text is copied here while it still holds the range; after the delete it would be too
        // late.
        if (list && command->Before(view) && command->Merge(view))
            list->AddCommand(command.release());
    }
    Unpaint(view, state);
    txp_delete(txp, 1);
}

// With a bare caret the change goes into the caret's style, and nothing is recorded or marked as
// modified. With a range it is written to the characters as one undoable step, and if that cannot
// be recorded it is made anyway.
void ApplyTextStyle(COrvView* view, const std::function<void(CTextStyle&)>& set, UINT nameId)
{
    CViewTextState* state = Active(view);
    if (!state)
        return;
    CTxp* txp = state->m_txp.get();
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (start == end) {
        // Brought up to date first, so that the change builds on the style that belongs to the
        // caret's present place.
        if (txp->m_stylesStale)
            txp_update_styles(txp);
        set(txp->m_caretStyle);
        txp->m_caretStyle.UpdateMetrics();
        return;
    }
    COrvDoc* doc = view->GetProjectDocument();
    CCommandList* list = GetTextCommandList(doc);
    auto command = std::make_unique<CTextEditCommand>(nameId, doc);
    const BOOL recorded = list && command->Before(view);
    Unpaint(view, state);
    txp_hide(txp, 3);
    LONG changes = 0;
    CatchErrorcode([&] {
        CTextStyle style(txp->m_database);
        // The style starts with its character attributes all mixed, which means leave as it is, so
        // only what set writes reaches the text. Making a range bold that holds 12 and 14 point
        // text keeps both sizes.
        for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
            SetStyleAttributeMixed(opcode, style);
        set(style);
        CTextRecord* text = txp_get_text_record(txp);
        changes = text->ApplyCharStyle(start, end, style);
        ReleaseRecord(text, changes > 0);
    });
    // The context's cached styles and selection rectangles describe the text before the change;
    // these flags have them worked out again when next needed.
    txp->m_stylesStale = TRUE;
    txp->m_rectsValid = FALSE;
    if (changes > 0)
        txp_refresh_range(txp, nullptr);
    // The after side is copied at once here, whereas typing and deleting leave it until the first
    // undo.
    if (recorded && command->After())
        list->AddCommand(command.release());
    txp_show(txp, 3);
    doc->SetModifiedFlag(TRUE);
    if (txp->m_caretFlags & 8)
        doc->FitToMainObject();
    Redisplay(view);
}

// Gives the selected text frames that have a frame number. The list is empty while text is being
// edited in this view, so styles for whole frames and styles for edited text do not get in each
// other's way.
std::vector<CTextFrameObject*> GetSelectedTextFrames(COrvView* view)
{
    std::vector<CTextFrameObject*> frames;
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    if (!doc || Active(view))
        return frames;
    for (CPageObject* object : GetSelection(doc))
        if (auto* frame = object && object->GetType() == OBJECT_TEXT_FRAME ? dynamic_cast<CTextFrameObject*>(object)
                                                                            : nullptr;
            frame && frame->GetFrameNumber() > 0)
            frames.push_back(frame);
    return frames;
}

// Merges the styles of the selected frames' stories into one: the first is copied, then each
// attribute in which a later one differs is set to mixed. Stories of 12 and 14 points in one face
// give that face and a mixed size. FALSE, with style untouched, when no story could be read.
BOOL GetSelectedFramesStyle(COrvView* view, CTextStyle& style)
{
    const std::vector<CTextFrameObject*> frames = GetSelectedTextFrames(view);
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    BOOL any = FALSE;
    for (CTextFrameObject* frame : frames) {
        // The whole story's style, as an editing context selecting all of it reads it.
        CTxp txp(doc->GetDatabase());
        if (txp_attach_record(&txp, frame->GetFrameNumber(), doc->GetDatabase(), 0, nullptr, 0) != ERRORCODE_None ||
            txp_select_all(&txp) != ERRORCODE_None || txp_update_styles(&txp) != ERRORCODE_None)
            continue;
        // In an empty story selecting all leaves start and end equal, so its caret style is read
        // instead.
        const CTextStyle& story = txp.m_selectionStart != txp.m_selectionEnd ? txp.m_selectionStyle : txp.m_caretStyle;
        if (!any) {
            style.Assign(story);
            any = TRUE;
        } else {
            for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
                if (!IsStyleAttributeEqual(opcode, style, story))
                    SetStyleAttributeMixed(opcode, style);
        }
    }
    return any;
}

// Gives the change to the whole stories of the selected frames as one undoable step, without
// opening any of them for editing. FALSE when no frame is selected, there is no command list, or
// no story took the style.
BOOL ApplyStyleToSelectedFrames(COrvView* view, const std::function<void(CTextStyle&)>& set, UINT nameId)
{
    const std::vector<CTextFrameObject*> frames = GetSelectedTextFrames(view);
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    CCommandList* list = GetTextCommandList(doc);
    if (frames.empty() || !list)
        return FALSE;
    // Each story once, though several of its frames may be selected.
    std::vector<std::pair<CTextFrameObject*, LONG>> stories;
    for (CTextFrameObject* frame : frames) {
        const LONG text = frame->GetTextRecordNumber();
        // Linked frames share one text record, so records 7, 7 and 9 among the selected frames
        // leave two entries: 7 with its first frame, and 9.
        if (text > 0 && std::none_of(stories.begin(), stories.end(), [text](const auto& s) { return s.second == text; }))
            stories.emplace_back(frame, text);
    }
    auto command = std::make_unique<CStoriesCommand>(nameId, doc);
    BOOL recorded = TRUE;
    // All stories are copied before the first is changed. One that cannot be copied ends the
    // recording, and the half-recorded step is then not put on the list.
    for (const auto& story : stories)
        recorded = recorded && command->Before(story.second);
    CTextStyle style(doc->GetDatabase());
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        SetStyleAttributeMixed(opcode, style);
    set(style);
    BOOL changed = FALSE;
    // The call stands first in the condition so that it runs for each story; with the operands
    // exchanged, the loop would stop styling after the first success.
    for (const auto& story : stories)
        changed = story.first->ApplyStyleToText(style) == ERRORCODE_None || changed;
    if (!changed)
        return FALSE;
    doc->RefreshExtent(nullptr, 0, nullptr, 0);
    // A step that cannot be recorded is made all the same, only not undoable.
    if (recorded && command->After())
        list->AddCommand(command.release());
    doc->SetModifiedFlag(TRUE);
    doc->FitToMainObject();
    return TRUE;
}

namespace {

// Points to the byte of the style that the command switches, or null for a command that is not one
// of the three; callers use the null to turn such a command down.
BYTE* StyleField(CTextStyle& style, UINT command)
{
    switch (command) {
    case viewtext::kBold: return &style.m_bold;
    case viewtext::kItalic: return &style.m_italic;
    case viewtext::kUnderline: return &style.m_underline;
    default: return nullptr;
    }
}

// The style the switches read: the selection's, or the caret's with nothing selected.
CTextStyle* WorkingStyle(CTxp* txp)
{
    // Edits only mark the styles as stale, and they are worked out here when asked for. The
    // pointer returned leads into the context, so it is not to be kept beyond the next edit.
    if (txp->m_stylesStale)
        txp_update_styles(txp);
    return txp->m_selectionStart != txp->m_selectionEnd ? &txp->m_selectionStyle : &txp->m_caretStyle;
}

}  // namespace

int GetTextStyleState(COrvView* view, UINT command)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return 0;
    BYTE* field = StyleField(*WorkingStyle(txp), command);
    if (!field)
        return 0;
    // A byte of 0xFF marks a selection whose characters differ and is reported as 2.
    return *field == 0xFF ? 2 : *field != 0 ? 1 : 0;
}

void ToggleTextStyle(COrvView* view, UINT command)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || !StyleField(*WorkingStyle(txp), command))
        return;
    // Only a selection that is on throughout is switched off. A half-bold one counts as mixed, so
    // the first press makes it all bold and the second all plain.
    const BYTE value = GetTextStyleState(view, command) == 1 ? 0 : 1;
    const UINT name = command == viewtext::kBold     ? textcmd::kBold
                      : command == viewtext::kItalic ? textcmd::kItalic
                                                     : textcmd::kUnderline;
    ApplyTextStyle(view, [command, value](CTextStyle& style) { *StyleField(style, command) = value; }, name);
}

void AlignText(COrvView* view, int16_t alignment)
{
    CViewTextState* state = Active(view);
    if (!state || alignment < 0 || alignment > 3)
        return;
    // The command names in the order of the alignment values. The last does not follow on from the
    // others, so a table is used and not a sum.
    static const UINT kNames[4] = {3032, 3033, 3034, 3063};
    COrvDoc* doc = view->GetProjectDocument();
    CCommandList* list = GetTextCommandList(doc);
    auto command = std::make_unique<CTextEditCommand>(kNames[alignment], doc);
    const BOOL recorded = list && command->Before(view);
    Unpaint(view, state);
    if (txp_set_alignment(state->m_txp.get(), alignment) != 1)
        return;
    state->m_txp->m_stylesStale = TRUE;
    // The lines moved: the selection is measured again where they now are.
    state->m_txp->m_rectsValid = FALSE;
    if (recorded && command->After())
        list->AddCommand(command.release());
    doc->SetModifiedFlag(TRUE);
    EnsureCaretVisible(view);
    RestartBlink(view, state);
}

namespace {

// A command that changes the edited text's frames: recorded, done and put on the undo list;
// nothing changes when it cannot be recorded.
template <class Command>
BOOL RunFrameCommand(COrvView* view, std::unique_ptr<Command> command)
{
    // The change is made by the command's own Execute, so doing it first and redoing it later take
    // the same path. Until release hands the command to the list it belongs to the unique_ptr and
    // is destroyed on any failure.
    CViewTextState* state = Active(view);
    CCommandList* list = GetTextCommandList(view->GetProjectDocument());
    if (!state || !list || !command->Before(view))
        return FALSE;
    Unpaint(view, state);
    if (!command->Execute())
        return FALSE;
    list->AddCommand(command.release());
    return TRUE;
}

}  // namespace

// Asking for the alignment that the edited frame already has returns FALSE and makes no undo step.
BOOL AlignTextVertically(COrvView* view, int16_t alignment)
{
    if (!Active(view) || alignment < 0 || alignment > 2 || GetTextVerticalAlignment(view) == alignment)
        return FALSE;
    return RunFrameCommand(view, std::make_unique<CFrameAlignCommand>(view->GetProjectDocument(), alignment));
}

// The settings are moved into the command, so the caller must not go on using them, even when the
// answer is FALSE.
BOOL SetTextFrameAttributes(COrvView* view, FrameAttributes&& settings)
{
    return RunFrameCommand(view, std::make_unique<CFrameFormatCommand>(view->GetProjectDocument(), std::move(settings)));
}

// Answers -1 when nothing is edited or the frame cannot have the switch (it has the fixed member
// number or does not stand alone), otherwise 1 for on and 0 for off.
int GetFitTextState(COrvView* view)
{
    CViewTextState* state = Active(view);
    CTextFrameObject* frame = state ? state->m_frame : nullptr;
    if (!frame || frame->m_common.m_memberNumber == kFixedFrameMember || !frame->IsStandalone())
        return -1;
    return frame->IsFitText() ? 1 : 0;
}

BOOL ToggleFitText(COrvView* view)
{
    if (GetFitTextState(view) < 0)
        return FALSE;
    return RunFrameCommand(view, std::make_unique<CFitTextCommand>(view->GetProjectDocument()));
}

// Answers -1 when nothing is edited or the frame's record cannot be locked. That equals none of
// the three alignments, so no menu item is checked.
int16_t GetTextVerticalAlignment(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    int16_t alignment = -1;
    if (CFrameRecord* frame = txp ? txp_lock_frame(txp, -1) : nullptr) {
        alignment = frame->m_verticalAlign;
        ReleaseRecord(frame);
    }
    return alignment;
}

BOOL IsTextAligned(COrvView* view, int16_t alignment)
{
    CTxp* txp = GetViewTxp(view);
    return txp && WorkingStyle(txp)->m_alignment == alignment;
}

BOOL UndoText(COrvView* view)
{
    CCommandList* list = GetTextCommandList(view->GetProjectDocument());
    return list && list->Undo();
}

BOOL RedoText(COrvView* view)
{
    CCommandList* list = GetTextCommandList(view->GetProjectDocument());
    return list && list->Redo();
}

// Brings a view back in line after a text was replaced beneath it: the layout is refreshed, the
// editing opened if needed, the selection put back and the caret shown. The document is refreshed
// even when the recorded view is no longer one of its views.
void AfterTextRestored(COrvView* view, COrvDoc* doc, LONG frame, LONG start, LONG end)
{
    if (!doc)
        return;
    doc->RefreshExtent(nullptr, 0, nullptr, 0);
    if (!IsViewOf(doc, view))
        return;
    CViewTextState* state = Active(view);
    // The change may be undone while no text is open. The frame is then opened again so that the
    // restored selection can be shown; a frame number of 0 or less leaves the text closed.
    if (!state && frame > 0) {
        if (CDocumentObject* object = doc->GetDatabase()->FindFrameObject(frame))
            BeginViewTextEditing(view, dynamic_cast<CPageObject*>(object), nullptr);
        state = Active(view);
    }
    if (!state)
        return;
    CTxp* txp = state->m_txp.get();
    Unpaint(view, state);
    LONG length = 0;
    CatchErrorcode([&] {
        CTextRecord* text = txp_get_text_record(txp);
        length = text->GetLength();
        ReleaseRecord(text);
    });
    txp->m_stylesStale = TRUE;
    txp->m_rectsValid = FALSE;
    // Held inside the restored text: with a length of 20, 5 and 40 become 5 to 20, and -1 and -1
    // put the caret at 0. If the text cannot be read, length is still 0 and the caret goes to the
    // start.
    start = std::clamp<LONG>(start < 0 ? 0 : start, 0, length);
    end = std::clamp<LONG>(end < 0 ? start : end, 0, length);
    txp_select_range(txp, start, end, TRUE);
    EnsureCaretVisible(view);
    RestartBlink(view, state);
}

void RefreshTextHighlight(COrvView* view) { Redisplay(view); }

// ---- the dialogs and boxes of the Text menu and bar ------------------------------------------

namespace {

// Sizes and ratios are fixed point with 16 fraction bits, so this is one point and also a ratio of
// 1; 12 points are 0xC0000.
constexpr LONG kOnePoint = 0x10000;

// One attribute of `from` written into `to`: the face and the size as they stand (the size's
// own change scales by a ratio, which a mixed size cannot give), the others through their
// descriptor.
void CopyAttribute(WORD opcode, const CTextStyle& from, CTextStyle& to)
{
    if (opcode == 0) {
        to.SetFont(from.GetFace());
    } else if (opcode == 2) {
        to.m_size = from.m_size;
        to.m_nominalSize = from.m_nominalSize;
    } else {
        StyleChange change = MakeStyleChange(opcode, from, to);
        ApplyStyleChange(change, FALSE, to);
    }
}

// A change of the edited text (which `change` makes, answering whether it changed anything)
// recorded as one undoable step of the name; a change that cannot be recorded is made all the same.
BOOL RecordTextChange(COrvView* view, UINT nameId, const std::function<BOOL(CTxp*)>& change)
{
    CViewTextState* state = Active(view);
    if (!state)
        return FALSE;
    CTxp* txp = state->m_txp.get();
    COrvDoc* doc = view->GetProjectDocument();
    CCommandList* list = GetTextCommandList(doc);
    auto command = std::make_unique<CTextEditCommand>(nameId, doc);
    const BOOL recorded = list && command->Before(view);
    Unpaint(view, state);
    txp_hide(txp, 3);
    // The text is copied before this call, and the highlight is off while it runs. The answer must
    // be TRUE only when the text changed, since it decides whether the step goes on the undo list
    // and the document counts as modified.
    const BOOL changed = change(txp);
    txp->m_stylesStale = TRUE;
    txp->m_rectsValid = FALSE;
    if (changed && recorded && command->After())
        list->AddCommand(command.release());
    txp_show(txp, 3);
    if (changed)
        doc->SetModifiedFlag(TRUE);
    EnsureCaretVisible(view);
    RestartBlink(view, state);
    return changed;
}

}  // namespace

const CTextStyle* GetWorkingTextStyle(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    return txp ? WorkingStyle(txp) : nullptr;
}

// Compares the style a user chose with the one offered and applies only attributes that are set
// and differ. With the size changed from 12 to 14 points and the face left mixed, only the size is
// applied and the characters keep their faces. FALSE, with no undo step, when nothing differs.
BOOL ApplyChangedAttributes(COrvView* view, const CTextStyle& chosen, const CTextStyle& original, UINT nameId)
{
    if (!Active(view))
        return FALSE;
    std::vector<WORD> changed;
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (IsStyleAttributeSet(opcode, chosen) && !IsStyleAttributeEqual(opcode, chosen, original))
            changed.push_back(opcode);
    if (changed.empty())
        return FALSE;
    ApplyTextStyle(
        view,
        [&](CTextStyle& style) {
            for (WORD opcode : changed)
                CopyAttribute(opcode, chosen, style);
        },
        nameId);
    return TRUE;
}

// Finds the name in the font list, gets the document's id for that font and applies it. FALSE when
// the name is empty or unknown, when no id can be had, or when it already is the working face.
BOOL ApplyTextFaceName(COrvView* view, const char* name)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || !name || !*name)
        return FALSE;
    const int index = g_fontList.FindFontByName(name, FALSE);
    CFontServer* server = txp->m_database ? txp->m_database->GetFontServer() : nullptr;
    // Once this gives an id above 0 the document holds one more use of the face, so the way out
    // has to pass ReleaseFontFace below, even when the style turns out to have the face already.
    const LONG face = index >= 0 && server ? server->GetDocumentFontId(index) : 0;
    if (face <= 0)
        return FALSE;
    BOOL changed = FALSE;
    if (WorkingStyle(txp)->GetFace() != face) {
        ApplyTextStyle(view, [face](CTextStyle& style) { style.SetFont(face); }, textcmd::kFontName);
        changed = TRUE;
    }
    // The style took its own use of the face; the one the server added goes again.
    txp->m_database->ReleaseFontFace(face, 1);
    return changed;
}

BOOL ApplyTextSizeText(COrvView* view, const char* text)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || !text)
        return FALSE;
    char* end = nullptr;
    const double typed = std::strtod(text, &end);
    if (end == text || !std::isfinite(typed) || typed == 0.0)
        return FALSE;
    // The size is held between 4 and 1000 and cut to whole points: "12.7" and "12pt" give 12, "2"
    // gives 4 and "5000" gives 1000. The upper limit also keeps the product on the next line, at
    // most 65536000, inside a LONG.
    const LONG points = static_cast<LONG>(std::clamp(typed, 4.0, 1000.0));
    const LONG size = points * kOnePoint;
    if (WorkingStyle(txp)->m_nominalSize == size)
        return FALSE;
    ApplyTextStyle(
        view, [size](CTextStyle& style) { style.m_size = style.m_nominalSize = size; }, textcmd::kPointSize);
    return TRUE;
}

BOOL GetTextFaceText(COrvView* view, CString& text)
{
    text.Empty();
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return FALSE;
    CFontServer* server = txp->m_database ? txp->m_database->GetFontServer() : nullptr;
    const LONG face = WorkingStyle(txp)->GetFace();
    // An index of -1 stands for no server or no usable face. GetAt is called with it all the same
    // and is relied on to answer null, which leads to the text for an unknown face.
    const int index = server && face > 0 ? server->GetFontIndex(face) : -1;
    if (const CFontFamily* family = g_fontList.GetAt(index))
        text = family->m_name.c_str();
    else
        LoadResourceString(viewtext::kUnknownFace, text);
    return TRUE;
}

BOOL GetTextSizeText(COrvView* view, CString& text)
{
    text.Empty();
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return FALSE;
    // A mixed size leaves the text empty, though the answer is still TRUE. Fractions are cut off,
    // so 12.5 points (0xC8000) show as 12.
    const LONG size = WorkingStyle(txp)->m_nominalSize;
    if (size != kMixedLong && size > 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(size / kOnePoint));
        text = buffer;
    }
    return TRUE;
}

BOOL EditTextParagraphs(COrvView* view, CWnd* owner)
{
    CTxp* txp = GetViewTxp(view);
    CTextStyle chosen(txp ? txp->m_database : nullptr);
    // The dialog comes before the recording, so cancelling it costs no copy of the text and leaves
    // no undo step.
    if (!txp || !AskParagraphStyle(txp, owner, chosen))
        return FALSE;
    return RecordTextChange(view, viewtext::kParagraphName,
                            [&](CTxp* edited) { return ApplyParagraphStyle(edited, chosen) == ERRORCODE_None; });
}

namespace {

// The order of the stops does not matter: each stop of a is looked up in b by its position and
// then compared whole. As the counts are equal, one direction is enough as long as no position
// occurs twice in a list.
bool SameTabs(const CTabStopList& a, const CTabStopList& b)
{
    if (a.GetCount() != b.GetCount() || a.m_interval != b.m_interval)
        return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (b.FindTab(a.GetTab(i).m_position) < 0 || !(b.GetTab(b.FindTab(a.GetTab(i).m_position)) == a.GetTab(i)))
            return false;
    return true;
}

}  // namespace

// Hands back the tab stops of the first selected paragraph and sets *mixed when a later one has
// others. With a bare caret, first and last are the same paragraph, so the loop does not run and
// *mixed stays FALSE.
BOOL GetSelectionTabs(COrvView* view, CTabStopList& tabs, BOOL* mixed)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return FALSE;
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    *mixed = FALSE;
    return CatchErrorcode([&] {
               CTextRecord* text = txp_get_text_record(txp);
               TextPosition first, last;
               text->GetParagraphPosition(first, start, TRUE);
               text->GetParagraphPosition(last, end, TRUE);
               CTextStyle style(txp->m_database);
               text->GetParagraphStyle(first.m_paragraph, style, TRUE);
               // The caller's list is emptied first, so that no earlier stop is left among the
               // copied ones.
               tabs.RemoveTabs(kAllTabs);
               tabs.Copy(style.m_tabs);
               for (LONG p = first.m_paragraph + 1; p <= last.m_paragraph && !*mixed; ++p) {
                   CTextStyle other(txp->m_database);
                   text->GetParagraphStyle(p, other, TRUE);
                   *mixed = !SameTabs(style.m_tabs, other.m_tabs);
               }
               ReleaseRecord(text);
           }) == ERRORCODE_None;
}

BOOL SetSelectionTabs(COrvView* view, const CTabStopList& tabs, BOOL merge)
{
    return RecordTextChange(view, viewtext::kTabsName, [&](CTxp* txp) {
        CTxpSink sink(txp);
        return sink.SetParagraphTabs(tabs, merge) == ERRORCODE_None;
    });
}

// The answer is a ratio of 1 when nothing is edited, when the record cannot be read, or when the
// record has no scale in use (a numerator of 0).
LONG GetTextWidthScale(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    LONG scale = kOnePoint;
    if (!txp)
        return scale;
    CatchErrorcode([&] {
        CTextRecord* text = txp_get_text_record(txp);
        if (text->m_scaleNumerator != 0 && text->m_widthScale > 0)
            scale = text->m_widthScale;
        ReleaseRecord(text);
    });
    return scale;
}

// The ratio is fixed point: 0x8000 is half the width and 0x18000 one and a half times. A ratio of
// 0 or less, or the one already in force, is turned down before anything is recorded.
BOOL SetTextWidthScale(COrvView* view, LONG ratio)
{
    if (ratio <= 0 || ratio == GetTextWidthScale(view))
        return FALSE;
    return RecordTextChange(view, viewtext::kWidthName, [ratio](CTxp* txp) {
        LONG length = 0;
        if (CatchErrorcode([&] {
                CTextRecord* text = txp_get_text_record(txp);
                // A fitted text keeps its size scale; any other gets one of 1.
                if (text->m_scaleNumerator != 0 && text->m_scaleDenominator != 0)
                    text->SetTextScale(text->m_scaleNumerator, text->m_scaleDenominator, ratio);
                else
                    text->SetTextScale(kOnePoint, kOnePoint, ratio);
                length = text->GetLength();
                ReleaseRecord(text, TRUE);
            }) != ERRORCODE_None)
            return FALSE;
        // The scale belongs to the whole text and not to the selection, so the refresh runs from 0
        // to its length.
        const LONG range[2] = {0, length};
        txp_refresh_range(txp, range);
        return TRUE;
    });
}

// Moves the Text popup out of its own menu resource into the given menu. The popup is detached
// with RemoveMenu before the holder is destroyed, because DestroyMenu also destroys the submenus
// still attached to a menu.
void InsertTextMenu(HMENU menu)
{
    HMENU holder = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(viewtext::kTextMenu));
    if (!menu || !holder)
        return;
    char name[64] = {};
    ::GetMenuString(holder, 0, name, sizeof name, MF_BYPOSITION);
    HMENU popup = ::GetSubMenu(holder, 0);
    // Before the Window menu, or at the end.
    UINT at = static_cast<UINT>(::GetMenuItemCount(menu));
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // The name is compared with its ampersand, which GetMenuString leaves in. Without a match
        // the position stays at the item count, which puts the popup last.
        if (std::strcmp(text, "&Window") == 0) {
            at = static_cast<UINT>(i);
            break;
        }
    }
    ::RemoveMenu(holder, 0, MF_BYPOSITION);
    ::InsertMenu(menu, at, MF_BYPOSITION | MF_POPUP, popup.value, name);
    ::DestroyMenu(holder);
}
