/*
 * Fills an owner-drawn list with document templates and turns the chosen line into new-project
 * settings. The constructor keeps the remembered fold and panel choices; OnInitDialog adds the
 * named templates and stores each one's pointer as item data, which is how drawing and
 * SelectedTemplate get from a line back to its template. A selection change runs UpdateButtons,
 * while a double click or the choose button runs OnOK, which records template and type and closes
 * the page. ApplyTo belongs after OnOK, since the chosen template is null until then. The template
 * pointers are borrowed and not deleted here.
 */
#include "app/newproject/projecttypedialog.h"

#include "app/core/newprojectsettings.h"
#include "app/docframe.h"
#include "platform/gdi/text.h"
#include "platform/winframework/afxdoc.h"
#include "platform/winframework/ddx.h"
#include "platform/winframework/winapp.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kNextFlags = CBackdropDialog::WIZ_NEXT | CBackdropDialog::WIZ_CANCEL | CBackdropDialog::WIZ_HELP;
constexpr WORD kFinishFlags = CBackdropDialog::WIZ_FINISH | CBackdropDialog::WIZ_CANCEL | CBackdropDialog::WIZ_HELP;
// The dialog's result when a line cannot be added, distinct from both IDOK and IDCANCEL.
constexpr int kDialogFailed = 3;

}  // namespace

INT16 GetTemplateProjectType(const CDocTemplate* docTemplate)
{
    // The program's templates know their type; another's is known by its resource id.
    if (const auto* project = dynamic_cast<const COrvDocTemplate*>(docTemplate))
        return project->m_projectType;
    // A null template also fails the cast above and ends here as type 0.
    return docTemplate ? ProjectTypeOfTemplateResource(docTemplate->m_nIDResource) : 0;
}

std::vector<CDocTemplate*> GetTemplateList(const CWinApp* app)
{
    std::vector<CDocTemplate*> list;
    if (!app)
        return list;
    // GetNextDocTemplate moves pos on and leaves it null after the last template, which ends the
    // loop.
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;)
        list.push_back(app->GetNextDocTemplate(pos));
    return list;
}

// ---- the list ----

void CProjectTypeList::TakeFontMetrics()
{
    // A fresh device context holds the system font, so the list's own font is selected before
    // measuring and the old one put back afterwards. The list must already have its window.
    CClientDC dc(this);
    HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
    HGDIOBJ old = font ? ::SelectObject(dc.GetSafeHdc(), font) : HGDIOBJ();
    dc.GetTextMetrics(&m_metrics);
    if (font)
        ::SelectObject(dc.GetSafeHdc(), old);
}

// Owner-draw messages go to the list's parent, and the framework hands them back to the control
// here. TRUE marks a message as dealt with; FALSE leaves it to the parent.
BOOL CProjectTypeList::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        break;
    case WM_COMPAREITEM:
        *result = 0;  // no sorting
        return TRUE;
    case WM_DELETEITEM:
        break;  // the templates are the application's
    default:
        return FALSE;
    }
    *result = TRUE;
    return TRUE;
}

// Without a window or a valid item, the size falls back to 64 pixels by the height TakeFontMetrics
// stored. Otherwise the text is measured in the list's font: a text of 80 by 16 gives a line of
// 116 by 32, the icon setting the height.
void CProjectTypeList::MeasureItem(MEASUREITEMSTRUCT* item)
{
    SIZE text{64, m_metrics.tmHeight};
    if (m_hWnd && item->itemID != static_cast<UINT>(-1)) {
        char buffer[256] = {};
        // LB_GETTEXT takes no buffer size, so the length is checked first: 255 characters and the
        // terminator just fit, and a longer name is measured as empty.
        if (SendMessage(LB_GETTEXTLEN, item->itemID) < static_cast<LRESULT>(sizeof buffer))
            SendMessage(LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(buffer));
        CClientDC dc(this);
        HFONT font(static_cast<uint16_t>(SendMessage(WM_GETFONT)));
        HGDIOBJ old = font ? ::SelectObject(dc.GetSafeHdc(), font) : HGDIOBJ();
        text = dc.GetTextExtent(buffer, static_cast<int>(strlen(buffer)));
        if (font)
            ::SelectObject(dc.GetSafeHdc(), old);
    }
    item->itemWidth = static_cast<UINT>(text.cx + kIconSpace);
    item->itemHeight = static_cast<UINT>(std::max<LONG>(text.cy, kIconSize));
}

void CProjectTypeList::DrawItem(DRAWITEMSTRUCT* item)
{
    // An empty list that gets the focus asks for item -1 to be drawn.
    if (item->itemID == static_cast<UINT>(-1))
        return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    // The item data is still null between LB_ADDSTRING and LB_SETITEMDATA, so a line drawn then
    // gets no icon.
    const auto* docTemplate = reinterpret_cast<const CDocTemplate*>(item->itemData);
    if (m_icons && docTemplate) {
        HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(docTemplate->m_nIDResource)));
        if (icon) {
            // In a line higher than the icon, the icon stands at the bottom: a 40-pixel line
            // starting at 0 puts it at y 8.
            const int y = r.bottom - r.top > kIconSize ? r.bottom - kIconSize : r.top;
            ::DrawIcon(dc, 2, y, icon);
            // The background fill and the text both use r, so they start to the right of the icon
            // and leave it uncovered.
            r.left += kIconSpace;
        }
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // The device context is the list box's, so its previous colours are kept and restored at the
    // end.
    const COLORREF ink = ::SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF paper = ::SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::ExtTextOut(dc, r.left, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, "", 0, nullptr);
    char text[256] = {};
    if (SendMessage(LB_GETTEXTLEN, item->itemID) < static_cast<LRESULT>(sizeof text))
        SendMessage(LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    ::DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SetTextColor(dc, ink);
    ::SetBkColor(dc, paper);
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CProjectTypeDialog, CBackdropDialog)
ON_LBN_SELCHANGE(CProjectTypeDialog::IDC_TYPES, UpdateButtons)
ON_LBN_DBLCLK(CProjectTypeDialog::IDC_TYPES, OnOK)
ON_COMMAND(CProjectTypeDialog::IDC_CHOOSE, OnOK)
END_MESSAGE_MAP()

CProjectTypeDialog::CProjectTypeDialog(std::vector<CDocTemplate*> templates, const CNewProjectSettings& settings,
                                       UINT id, CWnd* parent)
    : CBackdropDialog(id ? id : IDD, parent, kNewProjectBackdrop, TRUE),
      m_templates(std::move(templates)),
      m_secondLayout(IsFoldedCardType(settings.m_type) && settings.m_layoutVariant == 2 ? 1 : 0),
      m_paperIndex(settings.m_paperIndex),
      // Two to four panels; remembered settings that say otherwise keep the nearest.
      m_brochureChoice(settings.m_type == PROJECT_BROCHURE
                           ? static_cast<INT16>(std::clamp<int>(settings.m_layoutVariant - 2, 0, 2))
                           : INT16(0)),
      m_chosenType(settings.m_type)
{}

// Subclassing comes first because the font metrics and the list messages need the window.
// Redrawing is off while lines are added, and the buttons are set last, once a line is selected.
BOOL CProjectTypeDialog::OnInitDialog()
{
    m_list.SetIconsShown(FALSE);
    m_list.SubclassDlgItem(IDC_TYPES, this);
    m_list.TakeFontMetrics();
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    m_list.SendMessage(LB_RESETCONTENT);
    for (CDocTemplate* docTemplate : m_templates) {
        CString name;
        // Templates without a new-file name get no line, so a line's index can differ from the
        // template's index in m_templates.
        if (!docTemplate || !docTemplate->GetDocString(name, CDocTemplate::fileNewName) || name.IsEmpty())
            continue;
        const LRESULT index = m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
        // LB_ERR and LB_ERRSPACE are both negative.
        if (index < 0) {
            EndDialog(kDialogFailed);
            return FALSE;
        }
        m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(docTemplate));
        // If no template has the remembered type, m_selectedIndex stays 0 and the first line is
        // selected.
        if (GetTemplateProjectType(docTemplate) == m_chosenType)
            m_selectedIndex = static_cast<int>(index);
    }
    m_list.SetIconsShown(TRUE);
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate();
    m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(m_selectedIndex));

    CBackdropDialog::OnInitDialog();
    CreateWizardButtons();
    SetWizardButtons(kNextFlags);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons must be matched to the preset line by
    // hand.
    UpdateButtons();
    if (!m_firstRunDone) {
        // The tip is posted rather than sent, so the main window handles it only after this method
        // has returned to the message loop.
        if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
            main->PostMessage(WM_ORV_FIRSTUSETIP, kTipProjectType, static_cast<LPARAM>(kNewProjectBackdrop));
        m_firstRunDone = 1;
    }
    return TRUE;
}

void CProjectTypeDialog::DoDataExchange(CDataExchange* dx)
{
    CBackdropDialog::DoDataExchange(dx);
    // With no line selected the index becomes -1, which SelectedTemplate checks for.
    DDX_LBIndex(dx, IDC_TYPES, m_selectedIndex);
}

// Reads the controls into the members first, so a call also refreshes m_selectedIndex. Null means
// that the data exchange failed, that no line is selected or that the line has no data.
CDocTemplate* CProjectTypeDialog::SelectedTemplate()
{
    if (!UpdateData(TRUE) || m_selectedIndex < 0)
        return nullptr;
    const LRESULT data = m_list.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(m_selectedIndex));
    return data == LB_ERR ? nullptr : reinterpret_cast<CDocTemplate*>(data);
}

void CProjectTypeDialog::UpdateButtons()
{
    CDocTemplate* docTemplate = SelectedTemplate();
    // A banner needs no further step, so its page offers Finish in place of Next. No selection
    // counts as type 0 and keeps Next.
    SetWizardButtons(GetTemplateProjectType(docTemplate) == PROJECT_BANNER ? kFinishFlags : kNextFlags);
}

void CProjectTypeDialog::OnOK()
{
    // Without a chosen line there is nothing to go on with.
    CDocTemplate* docTemplate = SelectedTemplate();
    // The page stays open, and the earlier choice is left as it was.
    if (!docTemplate) {
        ::MessageBeep(0);
        return;
    }
    m_pChosenTemplate = docTemplate;
    m_chosenType = GetTemplateProjectType(docTemplate);
    EndDialog(IDOK);
}

// The fold and panel choices come from the constructor, not from this page. A remembered brochure
// with variant 4 is held as choice 2 and written back as 4; a remembered 9 is clamped to choice 2
// and also becomes 4. If the remembered type was no brochure, choosing one gives variant 2.
void CProjectTypeDialog::ApplyTo(CNewProjectSettings& settings) const
{
    settings.m_type = m_chosenType;
    settings.m_layoutVariant = 0;
    settings.m_paperIndex = m_paperIndex;
    settings.m_pTemplate = m_pChosenTemplate;
    switch (m_chosenType) {
    case PROJECT_CARD:
    case PROJECT_NOTE_CARD:
    case PROJECT_HALF_FOLD_CARD:
        // Variant 2 survives only if the remembered type was a folded card with that variant;
        // otherwise a card starts with 1.
        settings.m_layoutVariant = m_secondLayout ? 2 : 1;
        settings.m_paperIndex = 0;
        break;
    // These types keep variant 0 and are the only ones given paper index 1.
    case PROJECT_BANNER:
    case PROJECT_ENVELOPE:
    case PROJECT_BUSINESS_CARDS:
        settings.m_paperIndex = 1;
        break;
    case PROJECT_BROCHURE:
        settings.m_layoutVariant = static_cast<INT16>(m_brochureChoice + 2);
        settings.m_paperIndex = 0;
        break;
    default:
        settings.m_paperIndex = 0;
        break;
    }
}
