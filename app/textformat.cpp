/*
 * Carries text commands from the menu and the Text bar to the text being edited in a view.
 * Chained, installed as the view's tool command handler, asks TextFormatCommand first and then the
 * handler it replaced. Most commands follow one path: read the current values into a local copy,
 * run a modal dialog on the copy, and write the result back through the view's text functions only
 * when the dialog was accepted. The merge field functions instead walk the document's text records
 * or type field characters at the caret.
 */
#include "app/textformat.h"

#include "addressbook/insertfielddialog.h"
#include "addressbook/smartfieldengine.h"
#include "storage/directoryrecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

#include "controls/dialogs/characterwidthdialog.h"
#include "controls/dialogs/spacingdialog.h"
#include "controls/objectdialogs/fontsheet.h"
#include "controls/objectdialogs/tabstopsdialog.h"
#include "controls/objectdialogs/textframedialog.h"
#include "text/editing/txp.h"
#include "text/model/textstyle.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

#include <algorithm>
#include <functional>

namespace {

// The handler that was installed before Chained; null when there was none.
COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    // FALSE also comes back for a known command that cannot run now, such as the font sheet with
    // no text being edited, so the earlier handler is asked then too.
    if (TextFormatCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

CSmartFieldEngine* EngineOf(COrvDoc* doc)
{
    CDocumentDatabase* database = doc ? doc->GetDatabase() : nullptr;
    // The cast gives null when the database's field source is of another type, so callers have one
    // null test for no document, no database and no engine.
    return database ? dynamic_cast<CSmartFieldEngine*>(database->GetMergeFieldSource()) : nullptr;
}

// Each text record the document's directory lists, locked for the call.
void EachText(COrvDoc* doc, const std::function<void(CTextRecord*)>& call)
{
    CDocumentDirectory* directory = doc ? doc->GetDirectory() : nullptr;
    if (!directory)
        return;
    for (LONG i = 0; i < directory->GetTextRecordCount(); ++i)
        if (CTextRecord* text = LockRecordIfAs<CTextRecord>(doc->GetDatabase(), directory->GetTextRecordEntry(i),
                                                            CTextRecordBase::kType)) {
            // The call runs guarded and the release stands outside it, so that each record locked
            // here is unlocked again.
            CatchErrorcode([&] { call(text); });
            ReleaseRecord(text);
        }
}

// The insert-field dialog's target in a view: the characters go to the caret as typing.
class CViewFieldInsertTarget : public CFieldInsertTarget {
public:
    // The view is borrowed and must outlive the target, which InsertTextField keeps on its stack
    // while the dialog runs.
    explicit CViewFieldInsertTarget(COrvView* view) : m_view(view) {}
    void InsertField(int index) override
    {
        // A code equal to kFirstCode counts as no field for this index, and nothing is typed.
        if (CSmartFieldEngine* engine = EngineOf(m_view->GetProjectDocument()))
            if (const WORD code = engine->GetFieldCode(index); code != smartfield::kFirstCode)
                InsertFieldCharacter(m_view, code);
    }
    void InsertCharacters(const WORD* characters, int count) override
    {
        for (int i = 0; i < count; ++i)
            InsertFieldCharacter(m_view, characters[i]);
    }
    void Reflow() override { ReflowAllText(m_view->GetProjectDocument()); }
    CSmartFieldList* GetFieldList() override
    {
        CSmartFieldEngine* engine = EngineOf(m_view->GetProjectDocument());
        return engine ? engine->GetFieldList() : nullptr;
    }
    void CollectUsedCodes(std::vector<WORD>& codes) override { CollectUsedFieldCodes(m_view->GetProjectDocument(), codes); }

private:
    COrvView* m_view;
};

}  // namespace

void ReflowAllText(COrvDoc* doc)
{
    EachText(doc, [](CTextRecord* text) { text->ReflowMergeFields(FALSE); });
    // EachText accepts a null document by itself; these two calls do not go through it and need
    // their own test. They come after the reflow because they depend on the new layout.
    if (doc) {
        doc->RefreshExtent(nullptr, 0, nullptr, 0);
        doc->FitToMainObject();
    }
}

void CollectUsedFieldCodes(COrvDoc* doc, std::vector<WORD>& codes)
{
    EachText(doc, [&codes](CTextRecord* text) {
        // Codes from kFirstCode up are merge characters. Codes already in the caller's vector stay
        // and are not added again: texts holding A B A and then C B give A, B, C.
        for (LONG i = 0; i < text->GetLength(); ++i)
            if (const WORD c = text->GetCharAt(i); c >= smartfield::kFirstCode)
                if (std::find(codes.begin(), codes.end(), c) == codes.end())
                    codes.push_back(c);
    });
}

BOOL InsertTextField(COrvView* view, CWnd* parent)
{
    CTxp* txp = GetViewTxp(view);
    COrvDoc* doc = view->GetProjectDocument();
    // Both an edited text, which has the caret, and a field engine are needed before the dialog
    // opens.
    if (!txp || !EngineOf(doc))
        return FALSE;
    CViewFieldInsertTarget target(view);
    const int result = RunInsertFieldDialog(&target, parent);
    // The dialog may have changed the list, whichever way it ended.
    if (CSmartFieldEngine* engine = EngineOf(doc))
        engine->MarkFieldListChanged();
    ::SetFocus(view->GetSafeHwnd());
    return result == IDOK;
}

void RegisterTextFormatCommands()
{
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    // Registering twice must not store Chained as its own successor: an unknown command would then
    // call it without end.
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

BOOL TextFormatCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id == viewtext::kInsertField) {
        if (!GetViewTxp(view))
            return FALSE;
        // With a ui the caller only asks for the command's state, so it is enabled and no dialog
        // opens.
        if (ui)
            ui->Enable(TRUE);
        else
            InsertTextField(view, view);
        return TRUE;
    }
    if (id == viewtext::kCharacterSpacing) {
        // On the text being edited, or on the whole text of the selected frames.
        if (!GetViewTxp(view) && GetSelectedTextFrames(view).empty())
            return FALSE;
        if (ui)
            ui->Enable(TRUE);
        else
            EditTextSpacing(view, view);
        return TRUE;
    }
    if (id != viewtext::kFontDialog && id != viewtext::kCharacterWidth && id != viewtext::kFrameSettings &&
        id != viewtext::kTabStops)
        return FALSE;
    // These four commands work on edited text only; unlike character spacing they have no way to
    // act on selected frames.
    if (!GetViewTxp(view))
        return FALSE;
    if (ui)
        ui->Enable(TRUE);
    else if (id == viewtext::kFontDialog)
        EditTextFont(view, view);
    else if (id == viewtext::kCharacterWidth)
        EditTextWidth(view, view);
    else if (id == viewtext::kTabStops)
        EditTextTabs(view, view);
    else
        EditTextFrame(view, view);
    return TRUE;
}

BOOL EditTextFont(COrvView* view, CWnd* parent)
{
    CTxp* txp = GetViewTxp(view);
    const CTextStyle* working = GetWorkingTextStyle(view);
    if (!txp || !working)
        return FALSE;
    // The sheet works on a copy; the attributes it changed go to the text as one step.
    const CTextStyle original(*working);
    CTextStyle chosen(*working);
    if (RunFontPropertySheet(txp->m_database, chosen, parent) != 1)
        return FALSE;
    // The sheet ran modally: the editing may have ended meanwhile.
    if (GetViewTxp(view) != txp)
        return FALSE;
    // Both copies are passed so that the attributes left alone in the sheet can be told from the
    // changed ones, and mixed text keeps its differences.
    return ApplyChangedAttributes(view, chosen, original, textcmd::kFontDialog);
}

BOOL EditTextWidth(COrvView* view, CWnd* parent)
{
    CTxp* txp = GetViewTxp(view);
    const CTextStyle* working = GetWorkingTextStyle(view);
    if (!txp || !working)
        return FALSE;
    CTextStyle style(*working);
    // The dialog starts from the scale of the edited text, not from the ratio in the working
    // style.
    style.m_widthRatio = GetTextWidthScale(view);
    if (!AskCharacterWidth(style, parent) || GetViewTxp(view) != txp)
        return FALSE;
    // A ratio of 0 is written as 0x10000, which is 1 << 16; any other value goes through
    // unchanged.
    return SetTextWidthScale(view, style.m_widthRatio ? style.m_widthRatio : 0x10000);
}

BOOL EditTextSpacing(COrvView* view, CWnd* parent)
{
    CTxp* txp = GetViewTxp(view);
    // The returned function holds the spacing by value and sets that one field, so the other
    // attributes of each style it is applied to stay as they are.
    auto set = [](LONG spacing) { return [spacing](CTextStyle& style) { style.m_spacing = spacing; }; };
    if (txp) {
        const CTextStyle* working = GetWorkingTextStyle(view);
        CTextStyle style(*working);
        // The pointer taken before the dialog is compared with the view's present one, since the
        // editing may have ended or moved to another text while the dialog ran.
        if (!AskCharacterSpacing(style, parent) || GetViewTxp(view) != txp)
            return FALSE;
        ApplyTextStyle(view, set(style.m_spacing), viewtext::kSpacingName);
        return TRUE;
    }
    // With no text being edited, a fresh style on the document's database is filled from the
    // selected frames and serves as the dialog's starting values.
    CTextStyle style(view->GetProjectDocument()->GetDatabase());
    if (!GetSelectedFramesStyle(view, style) || !AskCharacterSpacing(style, parent))
        return FALSE;
    return ApplyStyleToSelectedFrames(view, set(style.m_spacing), viewtext::kSpacingName);
}

BOOL EditTextFrame(COrvView* view, CWnd* parent)
{
    FrameAttributes settings;
    // The tests run in order: the dialog does not open when no attributes could be collected.
    if (!CollectSelectionFrameAttributes(view, settings) || !AskTextFrameAttributes(settings, parent))
        return FALSE;
    return SetTextFrameAttributes(view, std::move(settings));
}

BOOL EditTextTabs(COrvView* view, CWnd* parent)
{
    CTabStopList tabs;
    BOOL mixed = FALSE;
    // mixed is filled by GetSelectionTabs and must reach both the dialog and SetSelectionTabs.
    if (!GetSelectionTabs(view, tabs, &mixed) || !AskTabStops(tabs, mixed, parent))
        return FALSE;
    // Over paragraphs with different tabs only what the dialog set or cleared changes.
    return SetSelectionTabs(view, tabs, mixed);
}

BOOL ApplyTextBarBox(COrvView* view, UINT box, const char* text)
{
    // The box can lose the focus when there is no view or the editing is over; the typed text is
    // then dropped.
    if (!view || !GetViewTxp(view))
        return FALSE;
    if (box == viewtext::kFaceBox)
        return ApplyTextFaceName(view, text);
    if (box == viewtext::kSizeBox)
        return ApplyTextSizeText(view, text);
    return FALSE;
}
