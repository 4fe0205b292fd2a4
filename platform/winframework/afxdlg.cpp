// CDialog over the dialog manager.
#include "platform/winframework/afxdlg.h"

#include <vector>

#include "platform/winframework/ddx.h"
#include "platform/framework/exceptions.h"

namespace {

// The dialog object whose window is being made: its window's first message attaches it.
CDialog*& Creating()
{
    // One slot serves all dialogs, so it may be set only just before a window is made and must be
    // emptied once that window is attached.
    static CDialog* creating = nullptr;
    return creating;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
ON_COMMAND(ID_HELP, OnHelpCommand)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(templateId))), m_nIDHelp(templateId), m_pParentWnd(parent)
{}

// Only the pointer is kept, so the name must outlive the last load of the template. m_nIDHelp
// stays 0.
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

// The window is destroyed only if the handle still maps to this object. Overrides in derived
// classes no longer run at this point, because their part of the object is already gone.
CDialog::~CDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd) && CWnd::FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
}

BOOL CDialog::AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
    // An unknown window with a pending object is the dialog being created. The slot is emptied
    // before anything else runs, so a dialog opened from OnInitDialog cannot pick up this object.
    if (!dlg && Creating()) {
        dlg = Creating();
        Creating() = nullptr;
        if (!dlg->SubclassWindow(hwnd))
            return FALSE;
    }
    if (!dlg)
        return FALSE;
    switch (msg) {
    // TRUE lets the dialog manager set the initial focus; an override that sets the focus itself
    // answers FALSE.
    case WM_INITDIALOG: return dlg->OnInitDialog();
    case WM_SETFONT:
        dlg->m_pFont = CFont::FromHandle(HFONT(static_cast<uint16_t>(wParam)));
        dlg->OnSetFont(dlg->m_pFont);
        return FALSE;
    default: return FALSE;
    }
}

bool CDialog::LoadTemplate(orv::res::DialogTemplate& t) const
{
    // A dialog built with the default constructor has no name yet: DoModal then answers -1.
    if (!m_lpszTemplateName)
        return false;
    return ::LoadDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName, t);
}

namespace {

// The framework's dialogs whose modal loops run, innermost last, and the filter that
// gives them their keys first.
std::vector<CDialog*>& ModalDialogs()
{
    static std::vector<CDialog*> dialogs;
    return dialogs;
}
HHOOK g_modalFilter;

// Only the innermost dialog is asked, and only for messages to it or its descendants. Answering 1
// swallows the message; everything else goes on to the next hook.
LRESULT ModalKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    CDialog* dlg = ModalDialogs().empty() ? nullptr : ModalDialogs().back();
    if (code == MSGF_DIALOGBOX && msg && dlg && dlg->m_hWnd &&
        (msg->hwnd == dlg->m_hWnd || ::IsChild(dlg->m_hWnd, msg->hwnd)) && dlg->PreTranslateModalMessage(msg))
        return 1;
    return ::CallNextHookEx(g_modalFilter, code, wParam, lParam);
}

}  // namespace

BOOL CDialog::PreTranslateModalMessage(MSG* msg)
{
    // The high bit of GetKeyState means the key is down, so Shift+F1 is left alone.
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_F1 || (::GetKeyState(VK_SHIFT) & 0x8000))
        return FALSE;
    // Each window is asked before it is compared with the dialog, so the dialog itself gets its
    // turn before the walk ends. The key counts as taken even if no window answered.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (::SendMessage(h, WM_COMMANDHELP, 0, 0) || h == m_hWnd)
            break;
    }
    return TRUE;
}

int CDialog::DoModal()
{
    orv::res::DialogTemplate t;
    if (!LoadTemplate(t))
        return -1;
    CWnd* owner = CWnd::GetSafeOwner(m_pParentWnd);
    m_bModal = TRUE;
    m_nModalResult = -1;
    Creating() = this;
    // Nested dialogs share one hook. With two open, the outer one installed it; closing the inner
    // leaves one entry and keeps the hook, and closing the outer empties the list and removes it.
    if (ModalDialogs().empty())
        g_modalFilter = ::SetWindowsHookEx(WH_MSGFILTER, ModalKeyFilter, HINSTANCE(), HTASK());
    ModalDialogs().push_back(this);
    int result = ::DialogBoxIndirectParam(AfxGetResourceHandle(), &t, owner ? owner->m_hWnd : HWND(), AfxDlgProc,
                                          reinterpret_cast<LPARAM>(this));
    ModalDialogs().pop_back();
    if (ModalDialogs().empty() && g_modalFilter) {
        ::UnhookWindowsHookEx(g_modalFilter);
        g_modalFilter = HHOOK();
    }
    // Needed when creation failed before the first message; otherwise the next unknown window
    // would be attached to this object.
    Creating() = nullptr;
    m_bModal = FALSE;
    // Letting go of the handle leaves the object free for another DoModal, with its members still
    // readable.
    if (m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this)
        Detach();
    m_nModalResult = result;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDHelp = templateId;
    return Create(MAKEINTRESOURCE(static_cast<WORD>(templateId)), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent)
{
    m_lpszTemplateName = templateName;
    // A null parent keeps the one given to the constructor.
    if (parent)
        m_pParentWnd = parent;
    orv::res::DialogTemplate t;
    if (!LoadTemplate(t))
        return FALSE;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    Creating() = this;
    HWND h = ::CreateDialogIndirectParam(AfxGetResourceHandle(), &t, owner ? owner->m_hWnd : HWND(), AfxDlgProc,
                                         reinterpret_cast<LPARAM>(this));
    Creating() = nullptr;
    // A window alone is not enough: this object must also have been attached to it.
    return h && m_hWnd == h;
}

BOOL CDialog::OnInitDialog()
{
    // The members go into the controls; the dialog manager sets the focus.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed check leaves the dialog open for the user to correct the entry.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnSetFont(CFont*) {}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // The flag sets the direction for every exchange in DoDataExchange. Only CUserException counts
    // as a failed check; other exceptions pass on to the caller.
    CDataExchange dx(this, saveAndValidate);
    BOOL ok = TRUE;
    TRY { DoDataExchange(&dx); }
    CATCH(CUserException, e)
    {
        // The message was shown and the focus moved by the check that failed.
        ok = FALSE;
    }
    END_CATCH
    return ok;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Modeless dialogs take their keys through the dialog manager from any pump.
    if (m_bModal || !m_hWnd || !msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    return ::IsDialogMessage(m_hWnd, msg);
}

// With lParam 0, wParam gives the direction: 0 for the next control, nonzero for the previous.
// GotoDlgCtrl passes lParam 1, which makes wParam a window handle.
void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control)
        ::SendMessage(m_hWnd, WM_NEXTDLGCTL, control->m_hWnd.value, 1);
}
void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
// The whole answer is returned: the id in the low word and DC_HASDEFID in the high word, or 0
// without a default button.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(RECT* r) const { ::MapDialogRect(m_hWnd, r); }

int CDialog::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id))
            return id;
    return 0;
}

int CDialog::GetDlgItemText(int id, CString& text) const
{
    HWND c = ::GetDlgItem(m_hWnd, id);
    int n = c ? ::GetWindowTextLength(c) : 0;
    // The extra byte holds the terminator. For a missing control both lengths are 0, so
    // ReleaseBuffer leaves the text empty.
    LPSTR p = text.GetBuffer(n + 1);
    int got = c ? ::GetWindowText(c, p, n + 1) : 0;
    text.ReleaseBuffer(got);
    return got;
}
