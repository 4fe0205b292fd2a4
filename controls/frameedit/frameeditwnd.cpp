/*
 * Edits the text of one frame in a window that has a temporary document database of its own. Init
 * builds the storage, a frame and the editing context, LoadText copies a text in and StoreText
 * copies the result back, so the caller's document is untouched until then. Window messages become
 * Event values that Run hands on by state. Edits are bracketed by BeforeEdit and AfterEdit, which
 * keep the undo steps, and end in Changed, which places the frame again and repaints. Until Init
 * has succeeded m_ready is FALSE and loading, storing and input do nothing.
 */
#include "controls/frameedit/frameeditwnd.h"

#include "app/core/resourcestring.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboard.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/tempstoragefile.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontserver.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/palette/apppalette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Pixels kept free on each side, so the text stays clear of the border OnEraseBkgnd draws.
constexpr int kInset = 2;

// The display callback of the editing context: the window draws caret and selection anew.
void DisplayChanged(CTxp*, WORD, LPARAM data) { reinterpret_cast<CFrameEditWnd*>(data)->OnDisplayChanged(); }

// The frame record of a frame object, locked; released by the holder.
struct FrameHold {
    explicit FrameHold(CTextFrameObject* object) : m_record(object ? object->GetFrameRecord() : nullptr) {}
    ~FrameHold()
    {
        if (m_record)
            ReleaseRecord(m_record, m_changed);
    }
    CFrameRecord* operator->() const { return m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    CFrameRecord* m_record;
    // Handed to ReleaseRecord by the destructor; code that writes to the record must set it before
    // the holder goes out of scope.
    BOOL m_changed = FALSE;
};

// Gives every frame of the chain that starts at `first` the text record.
void SetChainText(CDocumentDatabase* database, LONG first, LONG text)
{
    for (LONG number = first; number != 0;) {
        ERRORCODE error = 0;
        auto* frame = dynamic_cast<CFrameRecord*>(database->LockRecord(number, &error, CFrameRecordBase::kType, FALSE));
        if (!frame)
            return;
        frame->m_textRecord = text;
        // Read while the record is still locked, as the pointer is not to be used after the
        // release.
        const LONG next = frame->m_nextFrame;
        ReleaseRecord(frame, TRUE);
        // A chain may end in 0 or link back to its start; both stop the loop.
        number = next == first ? 0 : next;
    }
}

// The text record's copy in the target database, whose first frame is `frame`; 0 on failure.
LONG CopyText(CDocumentDatabase* from, LONG text, CDocumentDatabase* to, LONG frame)
{
    ERRORCODE error = 0;
    const LONG copy = from->DuplicateRecord(text, to, &error);
    if (copy <= 0)
        return 0;
    auto* record = dynamic_cast<CTextRecord*>(to->LockRecord(copy, &error, CTextRecordBase::kType, FALSE));
    if (!record)
        return 0;
    // Record numbers belong to one database, so the copy must name a frame of the target rather
    // than the one its source named.
    record->m_firstFrame = frame;
    // Fit text scales its text to its frame; the copy starts unscaled.
    record->SetTextScale(1, 1, FIXED_ONE);
    ReleaseRecord(record, TRUE);
    return copy;
}

}  // namespace

// CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK, which selects the whole text;
// CS_GLOBALCLASS lets dialogs of other modules create the window by its class name.
BOOL RegisterFrameEditClass()
{
    return RegisterFirstMessageClass(kFrameEditClass, CS_GLOBALCLASS | CS_DBLCLKS, &FirstMessageProc<CFrameEditWnd>,
                                     HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1)), AfxGetInstanceHandle());
}

namespace {

// One step of the editor's text: copies of the whole text before and after it in the editor's
// own database (the after copy taken when the step is first undone).
class CFrameEditCommand : public CCommand {
public:
    // Indexed by EditKind, so the order here must follow that enumeration.
    static constexpr UINT kNames[5] = {3026, 3025, 3027, 3053, 3054};

    CFrameEditCommand(CFrameEditWnd* editor, CFrameEditWnd::EditKind kind)
        : CCommand(kNames[kind]), m_editor(editor), m_kind(kind)
    {}
    // The copies are records of the editor's database, so the steps must be destroyed while that
    // database is still open.
    ~CFrameEditCommand() override
    {
        Free(m_before);
        Free(m_after);
    }
    // Takes the selection and the text as they are ahead of the edit; on FALSE the step is useless
    // and BeforeEdit drops it.
    BOOL Before()
    {
        CTxp* txp = m_editor->GetTxp();
        txp_get_selection(txp, &m_beforeStart, &m_beforeEnd);
        return Copy(m_before);
    }
    // Whether the next edit of the kind, at the selection, continues this step.
    BOOL Continues(CFrameEditWnd::EditKind kind) const
    {
        // A cut or a paste is a step by itself, however close the next one follows.
        if (m_sealed || kind != m_kind || kind == CFrameEditWnd::kCutEdit || kind == CFrameEditWnd::kPasteEdit)
            return FALSE;
        CTxp* txp = m_editor->GetTxp();
        LONG start = 0, end = 0;
        txp_get_selection(txp, &start, &end);
        // Typing one letter at 5 leaves m_next at 6. Another letter typed with the caret at 6
        // joins the step; after a click at 2, or with a range selected, a new step begins.
        return start == end && start == m_next;
    }
    void After()
    {
        LONG end = 0;
        txp_get_selection(m_editor->GetTxp(), &m_next, &end);
        m_afterStart = m_next, m_afterEnd = end;
        // The text goes on changing: a later Undo copies it as it then is.
        Free(m_after);
    }
    BOOL Undo() override
    {
        // The live text is copied before RestoreText overwrites it, since this is the last moment
        // it exists. A copy from an earlier Undo is used again until After frees it.
        if (!m_after && !Copy(m_after))
            return FALSE;
        return m_editor->RestoreText(m_before, m_beforeStart, m_beforeEnd);
    }
    // Redo relies on the copy Undo took; with none, RestoreText is given 0 and returns FALSE.
    BOOL Execute() override { return m_editor->RestoreText(m_after, m_afterStart, m_afterEnd); }

private:
    BOOL Copy(LONG& side)
    {
        CDocumentDatabase* database = m_editor->GetDatabase();
        CTxp* txp = m_editor->GetTxp();
        if (!database || !txp)
            return FALSE;
        // An older copy goes first, so the side holds 0 if anything below fails.
        Free(side);
        if (CTextRecord* text = txp_get_text_record(txp)) {
            text->ReleaseChildRecords();
            ReleaseRecord(text);
        }
        ERRORCODE error = 0;
        const LONG copy = database->DuplicateRecord(txp->m_text, database, &error);
        if (copy <= 0 || error)
            return FALSE;
        // The copy is no story of the page: it names no frame and is in no list of texts.
        if (auto* made = LockRecordIfAs<CTextRecord>(database, copy, CTextRecordBase::kType)) {
            made->m_firstFrame = 0;
            ReleaseRecord(made, TRUE);
        }
        database->RemoveTextRecordFromDirectory(copy);
        side = copy;
        return TRUE;
    }
    void Free(LONG& side)
    {
        if (side)
            if (CDocumentDatabase* database = m_editor->GetDatabase())
                database->DeleteTextRecord(side);
        side = 0;
    }

    CFrameEditWnd* m_editor;
    CFrameEditWnd::EditKind m_kind;
    LONG m_before = 0, m_after = 0;
    LONG m_beforeStart = 0, m_beforeEnd = 0, m_afterStart = 0, m_afterEnd = 0;
    // Stays -1 until After has run, a value that matches no caret position, so Continues refuses
    // until then.
    LONG m_next = -1;
};

}  // namespace

BEGIN_MESSAGE_MAP(CFrameEditWnd, CFirstMessageWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CFrameEditWnd::CFrameEditWnd() = default;

// The order matters: the editing context is attached to the frame's record and goes first, then
// the frame, then the undo steps, whose destructors delete records from the database. The change
// hook holds a pointer to this window and is removed before the storage closes.
CFrameEditWnd::~CFrameEditWnd()
{
    m_txp.reset();
    if (m_frame) {
        m_frame->ReleaseReferences();
        delete m_frame;
        m_frame = nullptr;
    }
    m_commands.RemoveAll();
    if (CDocumentDatabase* database = m_storage.GetDatabase()) {
        // The field engine is the real document's.
        database->SetMergeFieldSource(nullptr);
        database->SetChangeHook(nullptr, 0);
    }
    m_storage.Close();
}

// Building happens once; a second call returns TRUE and ignores its arguments. The value is the
// paragraph alignment for the new text, with -1 leaving the alignment alone.
BOOL CFrameEditWnd::Init(CMergeFieldSource* fields, int16_t value)
{
    if (m_ready)
        return TRUE;
    auto fail = [this] {
        m_storage.Close();
        return FALSE;
    };
    // The conditions run left to right, each step building on the one before, and the first
    // failure skips the rest.
    if (!m_storage.AdoptStorageFile(new (std::nothrow) CTempStorageFile("~FE")) ||
        m_storage.CreateParts(nullptr, FALSE) != ERRORCODE_None ||
        m_storage.WriteHeader(docheader::kFrameEditText, docheader::kCurrentTag, docheader::kDocument, 0) !=
            ERRORCODE_None ||
        m_storage.InitDocumentRecord(DirectoryCreationBlock{}) != ERRORCODE_None)
        return fail();
    CDocumentDatabase* database = m_storage.GetDatabase();
    m_fields = fields;
    if (fields) {
        database->SetMergeFieldSource(fields);
        if (m_storage.GetFontServer())
            m_storage.GetFontServer()->SetMergeFieldSource(fields);
    }
    // From here on changes reported by the database reach OnRefresh, with this window as the
    // argument.
    database->SetChangeHook(&OnRefresh, reinterpret_cast<LPARAM>(this));

    GetClientRect(&m_clientRect);
    InflateRect(&m_clientRect, -kInset, -kInset);
    // Keeps at least one pixel each way in a tiny window: a client 3 wide gives left 2 and right 1
    // after the inset, and right becomes 3.
    m_clientRect.right = std::max(m_clientRect.right, m_clientRect.left + 1);
    m_clientRect.bottom = std::max(m_clientRect.bottom, m_clientRect.top + 1);
    // No paint is under way, so the screen's device context supplies the resolution; m_rc gets a
    // context to draw on in OnPaint.
    HDC screen = ::GetDC(HWND());
    m_rc.m_resolutionX = static_cast<WORD>(::GetDeviceCaps(screen, LOGPIXELSX));
    m_rc.m_resolutionY = static_cast<WORD>(::GetDeviceCaps(screen, LOGPIXELSY));
    m_rc.DetectRasterType(screen, FALSE);
    ::ReleaseDC(HWND(), screen);
    m_rc.m_hWnd = m_hWnd;
    m_rc.SetZoom(1, 1);
    // Puts the document's origin at the top left corner of the inset area.
    m_rc.m_deviceOffsetX = static_cast<SHORT>(m_clientRect.left);
    m_rc.m_deviceOffsetY = static_cast<SHORT>(m_clientRect.top);
    m_rc.UpdateScaleFactors();

    TextFrameParams params;
    // Turns the pixel size into document units, which needs the scale factors updated just above.
    params.m_rect = RECT{0, 0, m_rc.DeviceToDocX(static_cast<SHORT>(m_clientRect.right - m_clientRect.left)),
                         m_rc.DeviceToDocY(static_cast<SHORT>(m_clientRect.bottom - m_clientRect.top))};
    CDocumentObject* made = nullptr;
    if (database->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) != ERRORCODE_None ||
        !dynamic_cast<CTextFrameObject*>(made)) {
        delete made;
        return fail();
    }
    m_frame = static_cast<CTextFrameObject*>(made);
    if (value != -1) {
        // The text starts with the paragraph alignment of the caller's text.
        CTextRecord* text = m_frame->GetTextRecord();
        if (text) {
            CTextStyle style(database);
            // The paragraph attributes are marked mixed first, so the alignment set next is the
            // one with a definite value.
            style.SetParagraphMixed();
            style.m_alignment = value;
            text->ApplyParagraphStyle(0, text->GetLength(), style);
            ReleaseRecord(text, TRUE);
        }
    }
    m_frame->PlaceInRect(nullptr, 0);
    m_txp = std::make_unique<CTxp>(database);
    if (txp_attach_record(m_txp.get(), m_frame->GetFrameNumber(), database, 0, &DisplayChanged,
                          reinterpret_cast<LPARAM>(this)) != ERRORCODE_None)
        return fail();
    // The first event Run receives turns this into kReady.
    m_state = kStart;
    m_ready = TRUE;
    Layout();
    return TRUE;
}

// Fits the drawing to the window's present size. The frame keeps its own size in the document, so
// a resize moves the offsets and the clip area but does not break the lines anew.
void CFrameEditWnd::Layout()
{
    if (!m_frame || !m_hWnd)
        return;
    GetClientRect(&m_clientRect);
    InflateRect(&m_clientRect, -kInset, -kInset);
    m_clientRect.right = std::max(m_clientRect.right, m_clientRect.left + 1);
    m_clientRect.bottom = std::max(m_clientRect.bottom, m_clientRect.top + 1);
    m_rc.m_deviceOffsetX = static_cast<SHORT>(m_clientRect.left);
    m_rc.m_deviceOffsetY = static_cast<SHORT>(m_clientRect.top);
    m_viewRect = m_frame->GetBounds();
    m_rc.UpdateScaleFactors();
    Invalidate(TRUE);
}

BOOL CFrameEditWnd::LoadText(CTextFrameObject* object)
{
    if (!m_ready || !object)
        return FALSE;
    CDocumentDatabase* database = GetDatabase();
    const LONG source = object->GetTextRecordNumber();
    if (source <= 0)
        return FALSE;
    // Copied before the present text is touched: if this fails, the editor keeps what it had.
    const LONG copy = CopyText(object->GetDatabase(), source, database, m_frame->GetFrameNumber());
    if (copy <= 0)
        return FALSE;
    {
        // Held in a block of its own, so the frame is released before the text is flowed through
        // it.
        FrameHold frame(m_frame);
        if (!frame)
            return FALSE;
        const LONG old = frame->m_textRecord;
        // The frame takes the new number before the old text is deleted, so it is not left naming
        // a deleted record.
        frame->m_textRecord = copy;
        frame.m_changed = TRUE;
        if (old > 0)
            database->DeleteTextRecord(old);
    }
    database->AddTextRecordToDirectory(copy, TRUE);
    m_frame->FlowRange(0, -1);
    // The context was attached to the text just deleted; it is reset and attached again by frame
    // number to find the new one.
    txp_reset(m_txp.get(), FALSE);
    txp_attach_record(m_txp.get(), m_frame->GetFrameNumber(), database, 0, &DisplayChanged,
                      reinterpret_cast<LPARAM>(this));
    Layout();
    return TRUE;
}

// Replaces the text of the whole chain the object belongs to, not just of this frame. The old text
// is deleted before the final flow, so FALSE from that flow does not mean the old text is still
// there.
BOOL CFrameEditWnd::StoreText(CTextFrameObject* object)
{
    if (!m_ready || !object)
        return FALSE;
    CDocumentDatabase* target = object->GetDatabase();
    LONG first = 0, old = 0;
    {
        FrameHold frame(object);
        if (!frame)
            return FALSE;
        old = frame->m_textRecord;
        first = object->GetFrameNumber();
        // The chain's first frame: the text names it.
        CTextRecord* text = object->GetTextRecord();
        if (text) {
            // The object may be a later frame of its chain. The text knows the first one; the
            // object's own number serves when there is no text or it names none.
            first = text->m_firstFrame != 0 ? text->m_firstFrame : first;
            ReleaseRecord(text);
        }
    }
    const LONG copy = CopyText(GetDatabase(), m_frame->GetTextRecordNumber(), target, first);
    if (copy <= 0)
        return FALSE;
    // The linked frames must get the new number before the old text is deleted below.
    SetChainText(target, first, copy);
    if (old > 0)
        target->DeleteTextRecord(old);
    // The text of an object outside the document is not entered in the directory of texts.
    if (object->IsInDocument())
        target->AddTextRecordToDirectory(copy, TRUE);
    return object->FlowRange(0, -1) == ERRORCODE_None;
}

// Enters a character as if it had been typed, through the same states and undo steps. No modifier
// flags are set, so the Ctrl test in Type does not apply to it.
void CFrameEditWnd::TypeCharacter(UINT character)
{
    Event event;
    event.m_kind = kChar;
    event.m_code = character;
    event.m_count = 1;
    Run(event);
}

// ---- drawing ----

void CFrameEditWnd::OnPaint()
{
    // Made even when the editor is not ready: beginning the paint validates the window, and
    // without it Windows would send WM_PAINT again and again.
    CPaintDC dc(this);
    if (!m_ready)
        return;
    CPalette* palette = GetAppPalette();
    CPalette* previous = palette ? dc.SelectPalette(palette, FALSE) : nullptr;
    if (palette)
        dc.RealizePalette();
    // Lent to the render context for this paint alone; it is cleared below, before the device
    // context is destroyed.
    m_rc.m_hDC = dc.GetSafeHdc();
    const RECT area = m_frame->GetBounds();
    CRenderResult* rest = m_frame->Draw(&m_rc, &area, nullptr, nullptr, 3);
    // Draw hands back an object when it has more to do. It is owned here, and another paint is
    // requested in place of waiting in this one.
    if (rest) {
        delete rest;
        Invalidate(FALSE);
    }
    // Last, because the caret and the selection are made by inverting the finished text.
    DrawDisplay(&dc);
    m_rc.m_hDC = HDC();
    if (previous)
        dc.SelectPalette(previous, FALSE);
}

// Shows either the selection or the caret. Inverting the same pixels twice restores them, so this
// must run once over freshly drawn text. A selection stays visible without the focus; the caret
// needs the focus and the visible half of its blink.
void CFrameEditWnd::DrawDisplay(CDC* dc)
{
    CTxp* txp = m_txp.get();
    if (!txp || !txp_is_active(txp))
        return;
    auto invert = [&](const RECT& doc) {
        RECT device = doc;
        m_rc.MapRectToDevice(device, TRUE);
        ::PatBlt(dc->GetSafeHdc(), device.left, device.top, device.right - device.left, device.bottom - device.top,
                 DSTINVERT);
    };
    if (txp->m_selectionStart != txp->m_selectionEnd) {
        if (txp_get_selection_rects(txp) == ERRORCODE_None)
            for (const RECT& r : txp->m_selectionRects)
                invert(r);
    } else if (m_hasFocus && m_caretShown) {
        RECT caret = txp->m_caretRect;
        // At least a pixel wide.
        caret.right = std::max(caret.right, caret.left + m_rc.DeviceToDocX(1) - m_rc.DeviceToDocX(0));
        invert(caret);
    }
}

BOOL CFrameEditWnd::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    CBrush white(RGB(255, 255, 255));
    dc->FillRect(&client, &white);
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(&client, &black);
    // TRUE says the background is done, so the class brush is not used on top of the border.
    return TRUE;
}

void CFrameEditWnd::OnDisplayChanged()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// The database's change hook. The area comes in document units, is mapped to pixels and is cut to
// the inset area, so a change to the text does not invalidate the border.
LONG CFrameEditWnd::OnRefresh(LPARAM argument, const RECT* area, int16_t, CDocumentObject*, LPARAM)
{
    auto* self = reinterpret_cast<CFrameEditWnd*>(argument);
    if (!self || !self->m_hWnd || !::IsWindowVisible(self->m_hWnd) || !area)
        return 0;
    RECT device = *area;
    self->m_rc.MapRectToDevice(device, TRUE);
    RECT shown{};
    if (IntersectRect(&shown, &device, &self->m_clientRect))
        self->InvalidateRect(&shown, FALSE);
    return 0;
}

void CFrameEditWnd::OnSize(UINT, int, int)
{
    if (m_frame)
        Layout();
}

// ---- focus, caret, cursor ----

void CFrameEditWnd::OnSetFocus(CWnd*)
{
    m_hasFocus = TRUE;
    // The caret starts in its visible half, so it is seen at once rather than after the first
    // tick.
    m_caretShown = TRUE;
    if (m_txp && txp_is_active(m_txp.get()))
        txp_show(m_txp.get(), 3);
    SetTimer(kCaretTimer, ::GetCaretBlinkTime(), nullptr);
    Invalidate(FALSE);
}

void CFrameEditWnd::OnKillFocus(CWnd*)
{
    m_hasFocus = FALSE;
    KillTimer(kCaretTimer);
    if (m_txp && txp_is_active(m_txp.get()))
        txp_hide(m_txp.get(), 1);
    Invalidate(FALSE);
}

void CFrameEditWnd::OnTimer(UINT id)
{
    if (id != kCaretTimer || !m_txp || !txp_is_active(m_txp.get()))
        return;
    // Only the flag flips here; the caret itself appears or vanishes in the repaint.
    m_caretShown = !m_caretShown;
    Invalidate(FALSE);
}

BOOL CFrameEditWnd::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (hitTest != HTCLIENT)
        return static_cast<BOOL>(Default());
    ::SetCursor(::LoadCursor(HINSTANCE(), IDC_IBEAM));
    return TRUE;
}

LRESULT CFrameEditWnd::OnGetDlgCode(WPARAM, LPARAM lParam)
{
    // Tab is not asked for, so it goes on moving the focus between the dialog's controls.
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Enter reaches the editor rather than the dialog's default button.
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (message && (message->message == WM_KEYDOWN || message->message == WM_CHAR) && message->wParam == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
    return code;
}

// ---- input ----

WORD CFrameEditWnd::KeyFlags() const
{
    WORD flags = 0;
    // GetKeyState sets the high bit of its SHORT while a key is down, which makes the value
    // negative.
    if (::GetKeyState(VK_SHIFT) < 0)
        flags |= kShift;
    if (::GetKeyState(VK_CONTROL) < 0)
        flags |= kControl;
    if (::GetKeyState(VK_LBUTTON) < 0)
        flags |= kLeftButton;
    return flags;
}

void CFrameEditWnd::DocPoint(POINT device, LONG out[2]) const { m_rc.DeviceToDocPoint(device, out); }

void CFrameEditWnd::Run(const Event& event)
{
    if (!m_ready)
        return;
    // Kept for the mouse handlers, which take its point as the previous position.
    m_event = event;
    if (m_state == kStart)
        m_state = kReady;
    switch (m_state) {
    case kReady: Ready(event); break;
    case kWaitForUp:
        // Ignores everything until the button is up. The event that ends the wait is used up by it
        // and does nothing else.
        if (!(event.m_flags & kLeftButton) || event.m_kind == kUp)
            m_state = kReady;
        break;
    case kDragging: Drag(event); break;
    default: break;
    }
}

void CFrameEditWnd::Ready(const Event& event)
{
    CTxp* txp = m_txp.get();
    switch (event.m_kind) {
    case kKeyUp: return;
    case kKeyDown:
    case kRepeat: EditKey(event); return;
    case kChar: Type(event); return;
    case kDown: {
        LONG at[2];
        DocPoint(event.m_point, at);
        // With Shift the click extends the selection to the point; without it the selection
        // collapses there.
        txp_move_to_point(txp, at[0], at[1], (event.m_flags & kShift) ? TXP_EXTEND_TO : TXP_COLLAPSE, TRUE);
        SetFocus();
        m_state = kDragging;
        OnDisplayChanged();
        return;
    }
    case kDoubleClick:
        txp_select_all(txp);
        OnDisplayChanged();
        return;
    default:
        // The button is down without a press handled in this state, as when a double-click is
        // still held. Waiting for its release keeps such movement from changing the selection.
        if (event.m_flags & kLeftButton)
            m_state = kWaitForUp;
        return;
    }
}

void CFrameEditWnd::Drag(const Event& event)
{
    // The flag is tested as well as the kind, so a drag also ends when the release itself was not
    // delivered here.
    if (!(event.m_flags & kLeftButton) || event.m_kind == kUp) {
        m_state = kReady;
        return;
    }
    // Windows also sends mouse moves when the pointer has not moved; those are skipped. Keys
    // pressed during a drag are ignored, as this state acts on movement and release alone.
    if (event.m_kind == kMove && event.m_moved) {
        LONG at[2];
        DocPoint(event.m_point, at);
        txp_move_to_point(m_txp.get(), at[0], at[1], TXP_EXTEND_TO, TRUE);
        OnDisplayChanged();
    }
}

void CFrameEditWnd::EditKey(const Event& event)
{
    CTxp* txp = m_txp.get();
    const BOOL extend = (event.m_flags & kShift) != 0;
    const BOOL control = (event.m_flags & kControl) != 0;
    const LONG count = std::max<LONG>(1, static_cast<LONG>(event.m_count));
    BOOL changed = FALSE;
    // A repeat count of 3 deletes three times. Each pass brackets its own edit, and Continues
    // folds the passes into one undo step where the caret allows it.
    for (LONG i = 0; i < count; ++i) {
        switch (event.m_code) {
        case VK_DELETE:
            BeforeEdit(kDeleteEdit);
            txp_delete(txp, 1);
            AfterEdit();
            changed = TRUE;
            break;
        case VK_BACK:
            BeforeEdit(kBackspaceEdit);
            txp_delete_before(txp, 1);
            AfterEdit();
            changed = TRUE;
            break;
        case VK_END: control ? txp_move_to_end(txp, extend) : txp_move_to_line_end(txp, extend); break;
        // Page Down and Page Up go to the ends of the text, the same as Ctrl+End and Ctrl+Home.
        case VK_NEXT: txp_move_to_end(txp, extend); break;
        case VK_HOME: control ? txp_move_to_start(txp, extend) : txp_move_to_line_start(txp, extend); break;
        case VK_PRIOR: txp_move_to_start(txp, extend); break;
        case VK_LEFT: control ? txp_move_word_left(txp, extend) : txp_move_left(txp, extend); break;
        case VK_RIGHT: control ? txp_move_word_right(txp, extend) : txp_move_right(txp, extend); break;
        case VK_UP: txp_move_up(txp, extend); break;
        case VK_DOWN: txp_move_down(txp, extend); break;
        // The code is the same on every pass, so an unknown key leaves on the first one with
        // nothing changed or redrawn.
        default: return;
        }
    }
    if (changed)
        Changed();
    else
        OnDisplayChanged();
}

void CFrameEditWnd::Type(const Event& event)
{
    UINT c = event.m_code;
    // Control characters typed with Ctrl are commands, not text; Backspace is a key.
    if ((c < 32 && (event.m_flags & kControl)) || c == VK_BACK)
        return;
    // A tab becomes a space, as it does in PasteText. Enter arrives as 13 and is stored as 10, the
    // character that ends a paragraph.
    if (c == '\t')
        c = ' ';
    else if (c == '\r')
        c = 10;
    const WORD code = static_cast<WORD>(c);
    BeforeEdit(kTypingEdit);
    const ERRORCODE error = txp_insert(m_txp.get(), &code, std::max<LONG>(1, static_cast<LONG>(event.m_count)), TRUE);
    AfterEdit();
    if (error == ERRORCODE_Full) {
        CString text;
        LoadResourceString(IDS_TEXT_FULL, text);
        MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
    // Runs after a failed insertion too, so the display follows whatever the text now holds.
    Changed();
}

BOOL CFrameEditWnd::HasSelection()
{
    CTxp* txp = m_ready ? m_txp.get() : nullptr;
    return txp && txp_is_active(txp) && txp->m_selectionStart != txp->m_selectionEnd;
}

BOOL CFrameEditWnd::CopySelection()
{
    if (!HasSelection())
        return FALSE;
    CTxp* txp = m_txp.get();
    std::string text;
    CTextRecord* record = txp_get_text_record(txp);
    if (!record)
        return FALSE;
    // Bounds the loop by the text's length, so GetCharAt is not asked for a position past the end.
    const LONG end = std::min(txp->m_selectionEnd, record->GetLength());
    for (LONG at = txp->m_selectionStart; at < end; ++at) {
        const WORD c = record->GetCharAt(at);
        // The stored 10 becomes the CR LF pair that CF_TEXT uses. Codes above 255 do not fit its
        // single bytes and are left out, as are control characters other than tab.
        if (c == 10)
            text += "\r\n";
        else if (c == '\t' || (c >= 32 && c <= 255))
            text += static_cast<char>(c);
    }
    ReleaseRecord(record);
    if (!::OpenClipboard(m_hWnd))
        return FALSE;
    BOOL done = FALSE;
    ::EmptyClipboard();
    // The clipboard needs a movable block, and CF_TEXT ends in a zero byte, hence the extra 1.
    // Once SetClipboardData succeeds the system owns the block; it is freed here only when that
    // did not happen.
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1))) {
        if (auto* bytes = static_cast<char*>(::GlobalLock(block))) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            ::GlobalUnlock(block);
            done = ::SetClipboardData(CF_TEXT, block) != HGLOBAL();
        }
        if (!done)
            ::GlobalFree(block);
    }
    ::CloseClipboard();
    return done;
}

BOOL CFrameEditWnd::CutSelection()
{
    // Nothing is deleted unless the text has reached the clipboard.
    if (!CopySelection())
        return FALSE;
    BeforeEdit(kCutEdit);
    txp_delete(m_txp.get(), 1);
    AfterEdit();
    Changed();
    return TRUE;
}

BOOL CFrameEditWnd::CanPaste() { return ::IsClipboardFormatAvailable(CF_TEXT); }

BOOL CFrameEditWnd::PasteText()
{
    CTxp* txp = m_ready ? m_txp.get() : nullptr;
    if (!txp || !txp_is_active(txp) || !::OpenClipboard(m_hWnd))
        return FALSE;
    // The characters are gathered in a buffer of our own, so the clipboard is closed again before
    // the text is edited.
    std::vector<WORD> characters;
    if (HGLOBAL block = ::GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const unsigned char*>(::GlobalLock(block))) {
            const size_t size = ::GlobalSize(block);
            // Stops at the zero byte or at the block's size, whichever comes first, as the block
            // can be larger than the text and need not hold a zero.
            for (size_t i = 0; i < size && bytes[i]; ++i) {
                const unsigned char c = bytes[i];
                // Line ends of any kind end a paragraph; other control characters are dropped.
                if (c == '\r' || c == '\n') {
                    characters.push_back(10);
                    // Takes CR LF as one line end: "a\r\nb" gives a, 10, b, while "a\n\nb" gives
                    // two paragraph ends.
                    if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                        ++i;
                } else if (c == '\t') {
                    characters.push_back(' ');
                } else if (c >= 32) {
                    characters.push_back(c);
                }
            }
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    if (characters.empty())
        return FALSE;
    BeforeEdit(kPasteEdit);
    const ERRORCODE error = txp_insert(txp, characters.data(), static_cast<LONG>(characters.size()), FALSE);
    AfterEdit();
    if (error == ERRORCODE_Full) {
        CString text;
        LoadResourceString(IDS_TEXT_FULL, text);
        MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
    Changed();
    // A full text counts as pasted, the user having been told by the message above.
    return error == ERRORCODE_None || error == ERRORCODE_Full;
}

// Called ahead of each change to the text. It either lets the latest undo step go on, whose
// earlier copy already covers the new edit, or begins a step with a fresh copy. AfterEdit must
// follow the edit to note where the caret ended up.
void CFrameEditWnd::BeforeEdit(EditKind kind)
{
    if (!m_txp || !txp_is_active(m_txp.get()))
        return;
    auto* last = dynamic_cast<CFrameEditCommand*>(m_commands.GetUndoCommand());
    // The latest step can be continued only when it is the newest in the list; after an Undo,
    // current and count differ and a new step is begun.
    if (last && m_commands.GetCurrent() == m_commands.GetCount() && last->Continues(kind))
        return;
    // The text changes all the same when its step cannot be recorded.
    auto command = std::make_unique<CFrameEditCommand>(this, kind);
    // The command list takes ownership on success; otherwise the unique_ptr deletes the step.
    if (command->Before())
        m_commands.AddCommand(command.release());
}

void CFrameEditWnd::AfterEdit()
{
    if (auto* last = dynamic_cast<CFrameEditCommand*>(m_commands.GetUndoCommand()))
        if (m_commands.GetCurrent() == m_commands.GetCount() && !last->m_sealed)
            last->After();
}

// Puts a saved copy back into the live text, for both Undo and Redo. The contents are copied and
// the record stays the same, so the frame and the editing context keep their numbers and the saved
// copy can be used again.
BOOL CFrameEditWnd::RestoreText(LONG copy, LONG start, LONG end)
{
    CDocumentDatabase* database = GetDatabase();
    CTxp* txp = m_txp.get();
    if (!database || !txp || !copy)
        return FALSE;
    auto* saved = LockRecordIfAs<CTextRecord>(database, copy, CTextRecordBase::kType);
    if (!saved)
        return FALSE;
    CTextRecord* text = txp_get_text_record(txp);
    if (!text) {
        ReleaseRecord(saved);
        return FALSE;
    }
    saved->ReleaseChildRecords();
    // Saved copies name no first frame, so the live text's own is kept across CopyFrom; without it
    // the text would lose its frame.
    const LONG firstFrame = text->m_firstFrame;
    ERRORCODE error = text->CopyFrom(saved);
    text->m_firstFrame = firstFrame;
    ReleaseRecord(saved);
    const LONG length = text->GetLength();
    // Flowing can throw an error code; catching it here lets the record be released below before
    // failure is reported.
    if (!error)
        error = CatchErrorcode([&] { text->FlowWholeText(); });
    ReleaseRecord(text, TRUE);
    if (error)
        return FALSE;
    // The context's cached styles and rectangles describe the replaced text and must be worked out
    // again before use.
    txp->m_stylesStale = TRUE;
    txp->m_rectsValid = FALSE;
    // The positions are held within the restored text, so a stale one cannot point past its end.
    txp_select_range(txp, std::clamp<LONG>(start, 0, length), std::clamp<LONG>(end, 0, length), TRUE);
    Changed();
    return TRUE;
}

void CFrameEditWnd::Changed()
{
    m_frame->PlaceInRect(nullptr, 0);
    // Shows the caret at once after an edit, whichever half of the blink was running.
    m_caretShown = TRUE;
    Invalidate(FALSE);
}

void CFrameEditWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    Event event;
    // 0x4000 here is bit 30 of the message's lParam: the key was already down, so this is an
    // automatic repeat.
    event.m_kind = (flags & 0x4000) ? kRepeat : kKeyDown;
    event.m_code = key;
    event.m_count = repeat;
    event.m_flags = KeyFlags();
    Run(event);
}

void CFrameEditWnd::OnKeyUp(UINT key, UINT repeat, UINT)
{
    Event event;
    event.m_kind = kKeyUp;
    event.m_code = key;
    event.m_count = repeat;
    event.m_flags = KeyFlags();
    Run(event);
}

void CFrameEditWnd::OnChar(UINT character, UINT repeat, UINT)
{
    Event event;
    event.m_kind = kChar;
    event.m_code = character;
    event.m_count = repeat;
    event.m_flags = KeyFlags();
    Run(event);
}

void CFrameEditWnd::OnLButtonDown(UINT, CPoint point)
{
    // With the mouse captured, a drag that leaves the window still delivers its moves and its
    // release here.
    SetCapture();
    Event event;
    event.m_kind = kDown;
    event.m_point = point;
    event.m_previous = m_event.m_point;
    // The message itself says the button is down, so the flag is set whatever KeyFlags reports.
    event.m_flags = static_cast<WORD>(KeyFlags() | kLeftButton);
    Run(event);
}

void CFrameEditWnd::OnLButtonUp(UINT, CPoint point)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    Event event;
    event.m_kind = kUp;
    event.m_point = point;
    event.m_previous = m_event.m_point;
    // Cleared on purpose, so that Drag and the waiting state both see the release.
    event.m_flags = static_cast<WORD>(KeyFlags() & ~kLeftButton);
    Run(event);
}

void CFrameEditWnd::OnLButtonDblClk(UINT, CPoint point)
{
    Event event;
    event.m_kind = kDoubleClick;
    event.m_point = point;
    event.m_flags = static_cast<WORD>(KeyFlags() | kLeftButton);
    Run(event);
}

void CFrameEditWnd::OnMouseMove(UINT flags, CPoint point)
{
    Event event;
    event.m_kind = kMove;
    event.m_point = point;
    event.m_previous = m_event.m_point;
    // Compared with the point of the last event run, which is how Drag tells real movement from a
    // repeated message.
    event.m_moved = point.x != m_event.m_point.x || point.y != m_event.m_point.y;
    event.m_flags = static_cast<WORD>(KeyFlags() | ((flags & MK_LBUTTON) ? kLeftButton : 0));
    Run(event);
}
