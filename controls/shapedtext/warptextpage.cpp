/*
 * Runs a small text editor inside a property page, with a font bar whose commands and button
 * states are handled here. The editor is loaded from the object in OnInitDialog, and ApplyText
 * stores the text back; edits in between stay in the editor. Character changes go through
 * ChangeCharacters, which takes the current style, lets a function alter it and applies it to the
 * selection or the caret. The handlers first ask ActiveTxp for the editing context and do nothing
 * without one. OnKickIdle brings the font bar's buttons up to date, on idle and straight after
 * most edits.
 */
#include "controls/shapedtext/warptextpage.h"

#include "controls/shapedtext/shapedtextids.h"
#include "storage/documentdatabase.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/stylerecord.h"
#include "text/model/textrecord.h"

namespace {

// The paragraph alignment the text starts with, -1 when it cannot be read.
int16_t FirstAlignment(CTextFrameObject* object)
{
    // The style at position 0 decides. An exception is swallowed so that the record is still
    // released, and the result stays -1.
    CTextRecord* text = object ? object->GetTextRecord() : nullptr;
    if (!text)
        return -1;
    int16_t alignment = -1;
    TRY
    {
        CStyleIterator iterator(text);
        iterator.MoveTo(0);
        alignment = iterator.m_style.m_alignment;
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    ReleaseRecord(text);
    return alignment;
}

}  // namespace

// The alignment commands are handled as a range, and OnAlign and OnUpdateAlign subtract
// ID_ALIGN_LEFT to get the alignment value. Their ids must stay consecutive and in the order of
// those values.
BEGIN_MESSAGE_MAP(CWarpTextPage, COrvPropertyPage)
ON_WM_DESTROY()
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
ON_CBN_KILLFOCUS(IDC_FACE_NAME_BOX, OnFaceKillFocus)
ON_UPDATE_COMMAND_UI(IDC_FACE_NAME_BOX, OnUpdateFace)
ON_COMMAND(ID_TEXT_BOLD, OnBold)
ON_UPDATE_COMMAND_UI(ID_TEXT_BOLD, OnUpdateBold)
ON_COMMAND(ID_TEXT_ITALIC, OnItalic)
ON_UPDATE_COMMAND_UI(ID_TEXT_ITALIC, OnUpdateItalic)
ON_COMMAND_RANGE(ID_ALIGN_LEFT, ID_ALIGN_RIGHT, OnAlign)
ON_UPDATE_COMMAND_UI_RANGE(ID_ALIGN_LEFT, ID_ALIGN_RIGHT, OnUpdateAlign)
ON_COMMAND(ID_EDIT_UNDO, OnUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateUndo)
ON_COMMAND(ID_EDIT_REDO, OnRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateRedo)
ON_COMMAND(ID_EDIT_CUT, OnCut)
ON_COMMAND(ID_EDIT_COPY, OnCopy)
ON_COMMAND(ID_EDIT_PASTE, OnPaste)
ON_COMMAND(ID_INSERT_FIELD, OnNothing)
ON_COMMAND(ID_SMART_FIELDS, OnNothing)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(ID_INSERT_FIELD, OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(ID_SMART_FIELDS, OnUpdateDisabled)
END_MESSAGE_MAP()

CWarpTextPage::CWarpTextPage(CTextFrameObject* object) : COrvPropertyPage(IDD_SHAPED_TEXT_PAGE), m_object(object) {}

BOOL CWarpTextPage::OnInitDialog()
{
    m_accelerators = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_SHAPED_TEXT_KEYS));
    // FromHandlePermanent finds only a window that already has its own C++ object, and the cast
    // gives null for one of another class. The rest of the page therefore tests m_editor before
    // using it.
    m_editor = dynamic_cast<CFrameEditWnd*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_SHAPED_TEXT_EDITOR)));
    CDocumentDatabase* database = m_object ? m_object->GetDatabase() : nullptr;
    if (m_editor)
        m_editor->Init(database ? database->GetMergeFieldSource() : nullptr, FirstAlignment(m_object));
    COrvPropertyPage::OnInitDialog();
    if (m_fontBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, ID_FONT_BAR)) {
        m_fontBar.SetDefaultLayout();
        m_fontBar.SetWindowPos(nullptr, 8, 25, 600, m_fontBar.GetBarHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Text is loaded only once Init has made the editor ready.
    if (m_object && m_editor && m_editor->IsReady())
        m_editor->LoadText(m_object);
    // Posted, not sent, so the buttons get their first update after the dialog's set-up has
    // returned.
    PostMessage(WM_KICKIDLE);
    return TRUE;
}

void CWarpTextPage::OnDestroy()
{
    if (m_object && m_object->GetDatabase())
        m_object->GetDatabase()->InvalidateObject(m_object);
    Default();
}

// Translated keys reach this window as WM_COMMAND, so they run the same handlers as the font bar's
// buttons.
BOOL CWarpTextPage::PreTranslateMessage(MSG* msg)
{
    // Only the page's keys: the sheet goes on with the rest.
    return m_accelerators && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
           ::TranslateAccelerator(m_hWnd, m_accelerators, msg);
}

// Passing the page as target makes the bar ask the OnUpdate handlers below for each button's
// state.
LRESULT CWarpTextPage::OnKickIdle(WPARAM, LPARAM)
{
    if (m_fontBar.m_hWnd) {
        m_fontBar.UpdateButtons(this);
    }
    return 0;
}

CTxp* CWarpTextPage::ActiveTxp() const
{
    CTxp* txp = m_editor && m_editor->IsReady() ? m_editor->GetTxp() : nullptr;
    return txp && txp_is_active(txp) ? txp : nullptr;
}

// Uses the context without a null test: call it only after ActiveTxp has returned one. The cached
// styles are recomputed here if an edit has marked them stale.
CTextStyle CWarpTextPage::CurrentStyle() const
{
    CTxp* txp = ActiveTxp();
    if (txp->m_stylesStale)
        txp_update_styles(txp);
    return txp->m_selectionStart == txp->m_selectionEnd ? txp->m_caretStyle : txp->m_selectionStyle;
}

// The function gets a copy of the current style and returns false to cancel, in which case nothing
// is touched.
template <class Change>
void CWarpTextPage::ChangeCharacters(Change&& change)
{
    CTxp* txp = ActiveTxp();
    if (!txp)
        return;
    CTextStyle style(CurrentStyle());
    if (!change(style))
        return;
    if (txp->m_selectionStart == txp->m_selectionEnd) {
        // With nothing selected no character changes; the style is kept at the caret for what is
        // typed next.
        txp->m_caretStyle.Assign(style);
        return;
    }
    // Hidden before the change and shown again after it with the same argument. Exceptions are
    // swallowed in between so that txp_show is still reached.
    txp_hide(txp, 3);
    BOOL changed = FALSE;
    TRY
    {
        CTextRecord* text = txp_get_text_record(txp);
        changed = text->ApplyCharStyle(txp->m_selectionStart, txp->m_selectionEnd, style) > 0;
        ReleaseRecord(text, changed);
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    if (changed)
        txp_refresh_range(txp, nullptr);
    // Without this CurrentStyle would go on returning the style from before the change, and the
    // buttons would show it.
    txp->m_stylesStale = TRUE;
    txp_show(txp, 3);
    m_editor->Invalidate(FALSE);
    OnKickIdle(0, 0);
}

// The name is applied when the user leaves the box, not at each key.
void CWarpTextPage::OnFaceKillFocus()
{
    CString name;
    m_fontBar.m_faceBox.GetWindowText(name);
    ChangeCharacters([&](CTextStyle& style) {
        // Only a face of the font list, which the document can name.
        const int index = g_fontList.FindFontByName(name, FALSE);
        CFontServer* server = m_editor->GetDatabase() ? m_editor->GetDatabase()->GetFontServer() : nullptr;
        // An unknown name or a missing font server gives 0, which cancels the change; the text
        // keeps its face.
        const LONG face = index >= 0 && server ? server->GetDocumentFontId(index) : 0;
        if (face <= 0)
            return false;
        style.SetFont(face);
        // The lookup's own use of the face: the style holds one of its own.
        m_editor->GetDatabase()->ReleaseFontFace(face, 1);
        return true;
    });
}

void CWarpTextPage::OnBold()
{
    ChangeCharacters([](CTextStyle& style) {
        // Anything but 1 turns bold on, so a mixed selection (0xFF) becomes bold throughout and a
        // second click clears it.
        style.m_bold = style.m_bold == 1 ? 0 : 1;
        return true;
    });
}

void CWarpTextPage::OnItalic()
{
    ChangeCharacters([](CTextStyle& style) {
        // Toggles as bold does: mixed goes to on first.
        style.m_italic = style.m_italic == 1 ? 0 : 1;
        return true;
    });
}

void CWarpTextPage::OnAlign(UINT id)
{
    if (CTxp* txp = ActiveTxp()) {
        // Alignment belongs to paragraphs, so it bypasses ChangeCharacters and has to do the
        // marking, redrawing and button update itself. ID_ALIGN_LEFT gives 0 and the next id 1.
        txp_set_alignment(txp, static_cast<int16_t>(id - ID_ALIGN_LEFT));
        txp->m_stylesStale = TRUE;
        m_editor->Invalidate(FALSE);
        OnKickIdle(0, 0);
    }
}

void CWarpTextPage::OnUpdateFace(CCmdUI* ui)
{
    if (!ActiveTxp()) {
        ui->Enable(FALSE);
        return;
    }
    ui->Enable(TRUE);
    // Not while the user types a name in it.
    const HWND focus = ::GetFocus();
    // The child test is needed because a combo box's edit field is a window of its own and holds
    // the focus in its place.
    if (focus == m_fontBar.m_faceBox.m_hWnd || ::IsChild(m_fontBar.m_faceBox.m_hWnd, focus))
        return;
    const CTextStyle style = CurrentStyle();
    CFontServer* server = m_editor->GetDatabase()->GetFontServer();
    const int index = server ? server->GetFontIndex(style.GetFace()) : -1;
    const CFontFamily* family = index >= 0 ? g_fontList.GetAt(index) : nullptr;
    // A face that isn't in the font list leaves the box blank.
    m_fontBar.m_faceBox.SetWindowText(family ? family->m_name.c_str() : "");
}

void CWarpTextPage::OnUpdateBold(CCmdUI* ui)
{
    ui->Enable(ActiveTxp() != nullptr);
    if (ActiveTxp()) {
        const BYTE bold = CurrentStyle().m_bold;
        // 0xFF marks a selection that is bold only in part and gives check state 2, the
        // indeterminate one; 1 gives 1 and 0 gives 0.
        ui->SetCheck(bold == 0xFF ? 2 : bold ? 1 : 0);
    }
}

void CWarpTextPage::OnUpdateItalic(CCmdUI* ui)
{
    ui->Enable(ActiveTxp() != nullptr);
    if (ActiveTxp()) {
        const BYTE italic = CurrentStyle().m_italic;
        ui->SetCheck(italic == 0xFF ? 2 : italic ? 1 : 0);
    }
}

void CWarpTextPage::OnUpdateAlign(CCmdUI* ui)
{
    ui->Enable(ActiveTxp() != nullptr);
    // An alignment that matches none of the ids leaves all the buttons unchecked.
    if (ActiveTxp())
        ui->SetCheck(CurrentStyle().m_alignment == static_cast<int16_t>(ui->m_nID - ID_ALIGN_LEFT) ? 1 : 0);
}

// ActiveTxp is tested first because it also proves that m_editor is not null; the handlers below
// rely on the same order.
void CWarpTextPage::OnUpdateUndo(CCmdUI* ui) { ui->Enable(ActiveTxp() && m_editor->GetCommands().CanUndo()); }

void CWarpTextPage::OnUpdateRedo(CCmdUI* ui) { ui->Enable(ActiveTxp() && m_editor->GetCommands().CanRedo()); }

void CWarpTextPage::OnUndo()
{
    if (ActiveTxp())
        m_editor->GetCommands().Undo();
}

void CWarpTextPage::OnRedo()
{
    if (ActiveTxp())
        m_editor->GetCommands().Redo();
}

// Greys a command whatever the editor's state; the message map uses it for the two field commands.
void CWarpTextPage::OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }

void CWarpTextPage::OnUpdateCopy(CCmdUI* ui) { ui->Enable(ActiveTxp() && m_editor->HasSelection()); }

void CWarpTextPage::OnUpdatePaste(CCmdUI* ui) { ui->Enable(ActiveTxp() && CFrameEditWnd::CanPaste()); }

void CWarpTextPage::OnCut()
{
    // The buttons are refreshed only when something was really cut; copy and paste do the same.
    if (ActiveTxp() && m_editor->CutSelection())
        OnKickIdle(0, 0);
}

void CWarpTextPage::OnCopy()
{
    if (ActiveTxp() && m_editor->CopySelection())
        OnKickIdle(0, 0);
}

void CWarpTextPage::OnPaste()
{
    if (ActiveTxp() && m_editor->PasteText())
        OnKickIdle(0, 0);
}

// Trims the editor's own text first and then stores it. If the context isn't active the trimming
// is skipped, but the text is still stored.
void CWarpTextPage::ApplyText()
{
    if (!m_object || !m_editor || !m_editor->IsReady())
        return;
    TRY
    {
        CTxp* txp = m_editor->GetTxp();
        // Empty lines at the very end are not kept.
        LONG trailing = 0;
        if (txp_is_active(txp)) {
            CTextRecord* text = txp_get_text_record(txp);
            const LONG length = text->GetLength();
            // Counts line feeds (10) back from the end: for "abc" followed by two of them,
            // positions 4 and 3 match, 2 stops the loop and trailing is 2. In an empty text the
            // loop doesn't run.
            for (LONG at = length - 1; at >= 0 && text->GetCharAt(at) == 10; --at)
                ++trailing;
            // Released before the deletion below, which changes the same text.
            ReleaseRecord(text);
            if (trailing > 0) {
                // The deletion works backwards from the caret, so the caret has to be at the end
                // first.
                txp_move_to_end(txp, FALSE);
                txp_delete_before(txp, trailing);
            }
        }
        m_editor->StoreText(m_object);
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
}
