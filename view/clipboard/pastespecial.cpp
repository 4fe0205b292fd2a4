/*
 * Finds which forms the clipboard can give now, lets the user pick one in a list, and hands the
 * pick to the matching paste. Each list row carries its form number as item data, so a selection
 * is read back by number, whatever its row or text. The result text and the OK button follow the
 * selection.
 */
#include "view/clipboard/pastespecial.h"

#include "app/core/resourcestring.h"
#include "platform/user/clipboard.h"
#include "view/clipboard/clipboardblock.h"
#include "view/clipboard/objectclipboard.h"

std::vector<int> PasteSpecialForms()
{
    std::vector<int> forms;
    if (GetPrivateKind() == clipblock::kObjects)
        forms.push_back(pastespecial::kObjects);
    if (::IsClipboardFormatAvailable(CF_DIB))
        forms.push_back(pastespecial::kPicture);
    return forms;
}

BEGIN_MESSAGE_MAP(CPasteSpecialDialog, CBaseDialog)
ON_LBN_SELCHANGE(CPasteSpecialDialog::IDC_FORMS, ShowResult)
ON_LBN_DBLCLK(CPasteSpecialDialog::IDC_FORMS, OnOK)
END_MESSAGE_MAP()

BOOL CPasteSpecialDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_FORMS);
    for (int form : m_forms) {
        CString name;
        // Form numbers start at 1: kPicture (2) loads name 22250 + 2 - 1 = 22251. A third form
        // would load 22252, which is already the first result text.
        LoadResourceString(IDS_FORM_NAMES + static_cast<UINT>(form) - 1, name);
        const LRESULT at = ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
        ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), form);
    }
    ::SendMessage(list, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the first row's text has to be asked for here.
    ShowResult();
    ::SetFocus(list);
    // FALSE keeps the focus set on the list; TRUE would let Windows move it.
    return FALSE;
}

void CPasteSpecialDialog::ShowResult()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_FORMS);
    const LRESULT at = ::SendMessage(list, LB_GETCURSEL, 0, 0);
    const LRESULT form = at == LB_ERR ? LB_ERR : ::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    CString text;
    if (form != LB_ERR && form > 0)
        LoadResourceString(IDS_FORM_RESULTS + static_cast<UINT>(form) - 1, text);
    SetDlgItemText(IDC_RESULT, text);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(form != LB_ERR && form > 0);
}

void CPasteSpecialDialog::OnOK()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_FORMS);
    const LRESULT at = ::SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return;
    m_chosen = static_cast<int>(::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    CBaseDialog::OnOK();
}

ERRORCODE PasteSpecial(COrvView* view)
{
    std::vector<int> forms = PasteSpecialForms();
    if (forms.empty())
        return ERRORCODE_NotFound;
    CFrameWnd* frame = view->GetParentFrame();
    CPasteSpecialDialog dialog(std::move(forms), frame ? static_cast<CWnd*>(frame) : view);
    // Cancel gives the same error as an empty clipboard, so a caller cannot tell the two apart.
    if (dialog.DoModal() != IDOK)
        return ERRORCODE_NotFound;
    return dialog.m_chosen == pastespecial::kObjects ? PasteOwnObjects(view) : PasteClipboardPicture(view);
}
