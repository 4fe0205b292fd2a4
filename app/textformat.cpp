#include "app/textformat.h"

#include "controls/dialogs/characterwidthdialog.h"
#include "controls/objectdialogs/fontsheet.h"
#include "controls/objectdialogs/tabstopsdialog.h"
#include "controls/objectdialogs/textframedialog.h"
#include "text/editing/txp.h"
#include "text/model/textstyle.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

namespace {

COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (TextFormatCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

void RegisterTextFormatCommands()
{
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

BOOL TextFormatCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != viewtext::kFontDialog && id != viewtext::kCharacterWidth && id != viewtext::kFrameSettings &&
        id != viewtext::kTabStops)
        return FALSE;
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
    return ApplyChangedAttributes(view, chosen, original, textcmd::kFontDialog);
}

BOOL EditTextWidth(COrvView* view, CWnd* parent)
{
    CTxp* txp = GetViewTxp(view);
    const CTextStyle* working = GetWorkingTextStyle(view);
    if (!txp || !working)
        return FALSE;
    CTextStyle style(*working);
    style.m_widthRatio = GetTextWidthScale(view);
    if (!AskCharacterWidth(style, parent) || GetViewTxp(view) != txp)
        return FALSE;
    return SetTextWidthScale(view, style.m_widthRatio ? style.m_widthRatio : 0x10000);
}

BOOL EditTextFrame(COrvView* view, CWnd* parent)
{
    FrameAttributes settings;
    if (!CollectSelectionFrameAttributes(view, settings) || !AskTextFrameAttributes(settings, parent))
        return FALSE;
    return SetTextFrameAttributes(view, std::move(settings));
}

BOOL EditTextTabs(COrvView* view, CWnd* parent)
{
    CTabStopList tabs;
    BOOL mixed = FALSE;
    if (!GetSelectionTabs(view, tabs, &mixed) || !AskTabStops(tabs, mixed, parent))
        return FALSE;
    // Over paragraphs with different tabs only what the dialog set or cleared changes.
    return SetSelectionTabs(view, tabs, mixed);
}

BOOL ApplyTextBarBox(COrvView* view, UINT box, const char* text)
{
    if (!view || !GetViewTxp(view))
        return FALSE;
    if (box == viewtext::kFaceBox)
        return ApplyTextFaceName(view, text);
    if (box == viewtext::kSizeBox)
        return ApplyTextSizeText(view, text);
    return FALSE;
}
