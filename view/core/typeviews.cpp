/*
 * Gives the project types their view classes and holds the card view's handling of faces. The
 * current face lives in the document, not in the view: CurrentPanel reads it, and the panel
 * commands and the page gadget's buttons both end in SetCurrentPanel, which changes the document
 * and then has its views lay out, zoom and draw again. Extent, editability, gadget text and
 * command states are worked out from that one value on demand. The view counts the whole sheet as
 * -1 while the document stores -2, so the two functions that cross over translate.
 */
#include "view/core/typeviews.h"

#include "app/core/resourcestring.h"
#include "app/document/projectdocs.h"

#include <algorithm>
#include <iterator>
#include "view/backgrounds/pagebackground.h"

IMPLEMENT_DYNCREATE(CCardView, COrvView)
IMPLEMENT_DYNCREATE(CHalfCardView, CCardView)
IMPLEMENT_DYNCREATE(CNoteCardView, CCardView)
IMPLEMENT_DYNCREATE(CCalendarView, COrvView)
IMPLEMENT_DYNCREATE(CPosterView, COrvView)
IMPLEMENT_DYNCREATE(CCertificateView, CPosterView)
IMPLEMENT_DYNCREATE(CFaxCoverView, CPosterView)
IMPLEMENT_DYNCREATE(CStationeryView, CPosterView)

BEGIN_MESSAGE_MAP(CCardView, COrvView)
ON_COMMAND(CCardView::kFront, OnFront)
ON_COMMAND(CCardView::kInside, OnInside)
ON_COMMAND(CCardView::kBack, OnBack)
ON_COMMAND(CCardView::kSheet, OnSheet)
ON_UPDATE_COMMAND_UI(CCardView::kFront, OnUpdatePanel)
ON_UPDATE_COMMAND_UI(CCardView::kInside, OnUpdatePanel)
ON_UPDATE_COMMAND_UI(CCardView::kBack, OnUpdatePanel)
ON_UPDATE_COMMAND_UI(CCardView::kSheet, OnUpdatePanel)
END_MESSAGE_MAP()

namespace {
constexpr UINT kPanelNames = 83;  // "front|inside|back"
}

// Answers a face from 0 up, or -1 for any negative panel and also when the view has no project
// document.
int16_t CCardView::CurrentPanel() const
{
    // The document's sheet (-2) is the view's whole sheet (-1).
    COrvDoc* doc = GetProjectDocument();
    return doc && doc->m_currentPanel >= 0 ? doc->m_currentPanel : -1;
}

CCardDoc* CCardView::GetCardDocument() const { return dynamic_cast<CCardDoc*>(GetProjectDocument()); }

BOOL CCardView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // On the whole sheet nothing may be pasted or made: it would land beside the faces.
    static constexpr UINT kFaceOnly[] = {32801, 32771, 32881, 32812, 32880, 57856, 57637, 57639};
    // A non-null pHandlerInfo means the framework is only looking up a handler, so that query
    // passes through untouched.
    if (!pHandlerInfo && CurrentPanel() < 0 && std::find(std::begin(kFaceOnly), std::end(kFaceOnly), nID) != std::end(kFaceOnly)) {
        if (nCode == CN_UPDATE_COMMAND_UI) {
            static_cast<CCmdUI*>(pExtra)->Enable(FALSE);
            return TRUE;
        }
        // Answering TRUE without acting swallows the command, so one that arrives without a menu
        // update first does nothing either.
        if (nCode == CN_COMMAND)
            return TRUE;
    }
    return COrvView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The panel is set on the document directly, not through this view's SetCurrentPanel, so no hints
// go out before the base has set the view up.
void CCardView::OnInitialUpdate()
{
    // The document points its object list at the front's group and stands turned faces
    // upright, so what is made or picked belongs to the front.
    if (CCardDoc* card = GetCardDocument())
        card->SetCurrentPanel(0);
    COrvView::OnInitialUpdate();
}

// The scope object has to live until the base has drawn, as the sheet panel is meant to hold for
// that one call.
void CCardView::OnDraw(CDC* dc)
{
    if (!dc->IsPrinting()) {
        COrvView::OnDraw(dc);
        return;
    }
    // A previewed card is the sheet, its turned faces turned as they print.
    CCardPanelScope sheet(GetProjectDocument(), -2);
    COrvView::OnDraw(dc);
}

CPageBackground* CCardView::CreatePageBackground()
{
    // A pointer fetched earlier from GetPageBackground is dead after this call.
    delete m_pBackground;
    m_pBackground = new CCardBackground(GetProjectDocument());
    return m_pBackground;
}

void CCardView::GetPageExtent(RECT* out)
{
    COrvDoc* doc = GetProjectDocument();
    if (doc && doc->m_currentPanel >= 0)
        doc->GetPanelBounds(out, doc->m_currentPanel);
    else
        COrvView::GetPageExtent(out);
}

BOOL CCardView::IsPageEditable() { return COrvView::IsPageEditable() && CurrentPanel() >= 0; }

void CCardView::SetCurrentPanel(int16_t panel, BOOL deselect)
{
    CCardDoc* doc = GetCardDocument();
    // Accepts -1 to 2. When the document refuses the panel, nothing is deselected or redrawn.
    if (!doc || panel < -1 || panel > 2 || !doc->SetCurrentPanel(panel < 0 ? int16_t(-2) : panel))
        return;
    if (deselect && doc->m_pEditing)
        doc->m_pEditing->DeselectAll();
    doc->UpdateViewsLayout();
    doc->UpdateAllViews(nullptr, dochint::Redraw);
    // The sender of the hints hears none of them.
    SetZoom(0, TRUE);
}

void CCardView::OnUpdatePanel(CCmdUI* ui)
{
    // The sheet command falls through to -1, the value CurrentPanel gives for the sheet, so one
    // comparison serves the four commands.
    const int16_t panel = ui->m_nID == kFront ? 0 : ui->m_nID == kInside ? 1 : ui->m_nID == kBack ? 2 : -1;
    ui->SetCheck(panel == CurrentPanel());
}

BOOL CCardView::HasGadget(UINT gadget) { return gadget == 'Z' || COrvView::HasGadget(gadget); }

BOOL CCardView::IsGadgetButtonEnabled(UINT gadget, UINT button)
{
    if (gadget != 'Z')
        return COrvView::IsGadgetButtonEnabled(gadget, button);
    // From the whole sheet (-1) there is no step back, but the step forward is enabled and leads
    // to face 0.
    if (button == '_')
        return CurrentPanel() > 0;
    if (button == 'a')
        return CurrentPanel() < 2;
    return TRUE;
}

void CCardView::OnGadgetButton(UINT gadget, UINT button)
{
    if (gadget != 'Z') {
        COrvView::OnGadgetButton(gadget, button);
        return;
    }
    // The limits are tested again here, so a click at either end changes nothing: on face 2 'a' is
    // ignored, on the sheet it gives -1 + 1 = 0.
    const int16_t panel = CurrentPanel();
    if (button == '_' && panel > 0)
        SwitchPanel(static_cast<int16_t>(panel - 1));
    else if (button == 'a' && panel < 2)
        SwitchPanel(static_cast<int16_t>(panel + 1));
}

void CCardView::GetGadgetText(UINT gadget, CString& text)
{
    if (gadget != 'Z') {
        COrvView::GetGadgetText(gadget, text);
        return;
    }
    text.Empty();
    const int16_t panel = CurrentPanel();
    if (panel < 0)
        return;
    CString names;
    LoadResourceString(kPanelNames, names);
    std::string all = static_cast<LPCSTR>(names);
    // Drops one name per step: for panel 1 "front|inside|back" becomes "inside|back", and the text
    // is "inside". With too few names the text stays empty.
    for (int16_t i = 0; i < panel; ++i) {
        const size_t bar = all.find('|');
        if (bar == std::string::npos)
            return;
        all.erase(0, bar + 1);
    }
    text = all.substr(0, all.find('|')).c_str();
}
