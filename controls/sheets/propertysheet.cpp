/*
 * Answers help hit tests and does the sheet-wide chores around the framework's own handling. Sheet
 * and page both pass a hit test to GetWindowHelpIdAt with their own help id as the fallback, so a
 * control's id wins over the page's. The window handlers leave the framework's part to Default():
 * it comes first on creation and activation, but last on destruction, so that the active page's
 * help id is read before the framework handles the message.
 */
#include "controls/sheets/propertysheet.h"

#include "controls/common/ctl3d.h"

#include "platform/user/winuser.h"
#include "winkit/basedialog.h"
#include "winkit/windowutil.h"

namespace {

CString CaptionOf(UINT id)
{
    char text[256] = "";
    ::LoadString(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

// The casts to int16_t keep the sign, so a point left of the window stays negative: a low word of
// 0xFFFE gives x = -2, not 65534.
POINT PointOf(LPARAM lParam)
{
    return POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                 static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
}

}  // namespace

DWORD GetWindowHelpIdAt(CWnd* window, UINT helpId, POINT point)
{
    CWnd* child = FindVisibleChildAtPoint(window, point);
    if (child && child != window) {
        const int id = ::GetDlgCtrlID(child->GetSafeHwnd());
        // 0xFFFF and -1 are the same 16-bit id read without and with its sign; children with such
        // an id, or with 0, fall back to the window's help id.
        if (id != 0 && id != 0xFFFF && id != -1)
            return static_cast<DWORD>(id);
    }
    return CBaseDialog::kResourceHelpBase + helpId;
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(COrvPropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(COrvPropertySheet, CPropertySheet)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_MESSAGE(COrvPropertySheet::kHelpHitTest, OnHelpHitTest)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

COrvPropertySheet::COrvPropertySheet(UINT captionId, CWnd* parent, UINT firstPage)
    : CPropertySheet(CaptionOf(captionId), parent, firstPage)
{}

COrvPropertySheet::~COrvPropertySheet() = default;

UINT COrvPropertySheet::GetActivePageHelpId() const
{
    const CPropertyPage* page = GetActivePage();
    return page ? page->m_nIDHelp : 0;
}

int COrvPropertySheet::OnCreate(CREATESTRUCT*)
{
    if (Default() == -1)
        return -1;
    GetApplicationCtl3d().SubclassDlgEx(m_hWnd, 0xFFFF);
    return 0;
}

void COrvPropertySheet::OnDestroy()
{
    DialogManager::DialogClosed(this, static_cast<int>(GetActivePageHelpId()));
    Default();
}

void COrvPropertySheet::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    Default();
    if (state != WA_ACTIVE && state != WA_CLICKACTIVE)
        return;
    // Hidden pages get the call too, so an override cannot take it to mean that its page has just
    // been shown.
    for (CPropertyPage* page : m_pages)
        page->OnSetActive();
}

LRESULT COrvPropertySheet::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    return static_cast<LRESULT>(GetWindowHelpIdAt(this, GetActivePageHelpId(), PointOf(lParam)));
}

void COrvPropertySheet::OnHelp()
{
    if (CPropertyPage* page = GetActivePage(); page && page->GetSafeHwnd())
        page->SendMessage(WM_COMMANDHELP, 0, 0);
}

// ---- the page ----

BEGIN_MESSAGE_MAP(COrvPropertyPage, CPropertyPage)
ON_MESSAGE(COrvPropertySheet::kHelpHitTest, OnHelpHitTest)
END_MESSAGE_MAP()

COrvPropertyPage::COrvPropertyPage(UINT templateId) : CPropertyPage(templateId) {}

COrvPropertyPage::~COrvPropertyPage() = default;

void COrvPropertyPage::DoDataExchange(CDataExchange*) {}

LRESULT COrvPropertyPage::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    return static_cast<LRESULT>(GetWindowHelpIdAt(this, m_nIDHelp, PointOf(lParam)));
}
