/*
 * Shows the document's fields in a list box and sends the chosen field or block to an insertion
 * target. OnInitDialog copies the target's field list into m_working; making, renaming or deleting
 * a field touches this copy, sets m_changed and refills the list box. A list box row doubles as
 * the index in m_working and, once Apply has run, in the document's list. Both insert paths end in
 * OnOK, which remembers the selected name for the next run. A second small dialog asks for a
 * field's name.
 */
#include "addressbook/insertfielddialog.h"

#include "addressbook/smartfieldengine.h"
#include "app/core/resourcestring.h"
#include "platform/user/dialog.h"
#include "platform/winframework/ddx.h"
#include "storage/textutil.h"
#include "winkit/windowutil.h"

#include <cstring>

namespace {

// Text entries go in whether or not the fields beside them exist: in a document without Title, the
// two line breaks around it stay and leave an empty line.
constexpr FieldBlockEntry kAddressBlock[] = {
    {"First Name", true}, {" ", false},    {"Last Name", true}, {"\n", false},     {"Title", true},
    {"\n", false},        {"Company", true}, {"\n", false},     {"Address1", true}, {"\n", false},
    {"Address2", true},   {"\n", false},   {"City", true},      {", ", false},     {"State", true},
    {" ", false},         {"Zip", true},   {nullptr, false},
};
// The names carry the Sender prefix because InsertBlock searches one list by name alone; a plain
// First Name would find the recipient's field.
constexpr FieldBlockEntry kSenderBlock[] = {
    {"Sender First Name", true}, {" ", false},  {"Sender Last Name", true}, {"\n", false},
    {"Sender Title", true},      {"\n", false}, {"Sender Company", true},   {"\n", false},
    {"Sender Address1", true},   {"\n", false}, {"Sender Address2", true},  {"\n", false},
    {"Sender City", true},       {", ", false}, {"Sender State", true},     {" ", false},
    {"Sender Zip", true},        {nullptr, false},
};
constexpr int kMaxFieldName = 40;
constexpr WORD kEnChange = 0x0300;

void ShowMessage(CWnd* owner, UINT id)
{
    CString text;
    LoadResourceString(id, text);
    owner->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

const FieldBlockEntry* AddressBlock() { return kAddressBlock; }
const FieldBlockEntry* SenderBlock() { return kSenderBlock; }

// Keeps a name and not an index, as another document may hold the field at another row or not at
// all.
CString& CInsertFieldDialog::LastChosenName()
{
    static CString name;
    return name;
}

CInsertFieldDialog::CInsertFieldDialog(CFieldInsertTarget* target, CWnd* parent)
    : CBaseDialog(IDD_INSERT_FIELD, parent), m_target(target)
{
}

BOOL CInsertFieldDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (CSmartFieldList* list = m_target ? m_target->GetFieldList() : nullptr)
        m_working.Copy(*list);
    if (m_target)
        m_target->CollectUsedCodes(m_used);
    // Minus one fills the list without a selection; LB_SELECTSTRING then picks the first row that
    // begins with the last name, ignoring case.
    Fill(-1);
    const CString& last = LastChosenName();
    if (!last.IsEmpty())
        ::SendDlgItemMessage(m_hWnd, IDC_FIELD_LIST, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(static_cast<const char*>(last)));
    // Fill(-1) leaves the buttons alone and LB_SELECTSTRING sends no LBN_SELCHANGE, so they are
    // set here.
    UpdateButtons();
    return TRUE;
}

// Rebuilds the rows from m_working with drawing switched off to avoid flicker. Rows are added in
// list order and Selected takes a row for an index, so the list box must not sort.
void CInsertFieldDialog::Fill(int select)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_FIELD_LIST);
    if (!list)
        return;
    ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < m_working.GetCount(); ++i) {
        CSmartField* item = m_working.GetAt(i);
        // A field without a name still gets an empty row, or the rows after it would no longer
        // match their indexes.
        const char* name = item->m_name.Get() ? item->m_name.Get() : "";
        const LRESULT row = ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(item));
    }
    if (select >= 0) {
        ::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
        UpdateButtons();
    }
    ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

int CInsertFieldDialog::Selected() const
{
    const LRESULT row = ::SendDlgItemMessage(m_hWnd, IDC_FIELD_LIST, LB_GETCURSEL, 0, 0);
    return row >= 0 && row < m_working.GetCount() ? static_cast<int>(row) : -1;
}

void CInsertFieldDialog::UpdateButtons()
{
    const int row = Selected();
    const CSmartField* item = row >= 0 ? m_working.GetAt(row) : nullptr;
    // Only the user's own fields, not one a book or the Global names gave.
    const BOOL own = item && smartfield::GetKind(*item) == smartfield::UserKind &&
                     (smartfield::GetPredefined(*item) & 1) == 0;
    EnableControl(IDC_FIELD_INSERT, row >= 0);
    EnableControl(IDC_FIELD_RENAME, own);
    EnableControl(IDC_FIELD_DELETE, own);
}

// Compares with strcmp, so City and city are different names. The renamed item itself is skipped,
// so a rename that keeps the old name passes.
BOOL CInsertFieldDialog::CheckName(const CString& name, const CSmartField* renamed)
{
    for (int i = 0; i < m_working.GetCount(); ++i) {
        CSmartField* item = m_working.GetAt(i);
        if (item == renamed || !item->m_name.Get() || std::strcmp(item->m_name.Get(), name) != 0)
            continue;
        ShowMessage(this, IDS_FIELD_EXISTS);
        ::SendDlgItemMessage(m_hWnd, IDC_FIELD_LIST, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        UpdateButtons();
        return FALSE;
    }
    return TRUE;
}

// Replaces the document's list as a whole, then has the text laid out again so that new names
// show. Clearing m_changed makes a second call harmless: after InsertSelected has applied, the
// call in OnOK does nothing.
void CInsertFieldDialog::Apply()
{
    if (!m_changed || !m_target)
        return;
    if (CSmartFieldList* list = m_target->GetFieldList()) {
        list->Copy(m_working);
        m_target->Reflow();
    }
    m_changed = FALSE;
}

void CInsertFieldDialog::InsertSelected()
{
    // The row counts in m_working but InsertField takes an index of the document's list, so a
    // field just made here exists there only after Apply.
    Apply();
    const int row = Selected();
    if (row >= 0 && m_target)
        m_target->InsertField(row);
    OnOK();
}

void CInsertFieldDialog::InsertBlock(const FieldBlockEntry* block)
{
    Apply();
    CSmartFieldList* list = m_target ? m_target->GetFieldList() : nullptr;
    for (const FieldBlockEntry* entry = block; m_target && entry->text; ++entry) {
        if (entry->field) {
            // A field the document lacks puts in nothing (not its name as text).
            for (int i = 0; list && i < list->GetCount(); ++i)
                if (const char* name = list->GetAt(i)->m_name.Get(); name && std::strcmp(name, entry->text) == 0) {
                    m_target->InsertField(i);
                    break;
                }
            continue;
        }
        for (const char* c = entry->text; *c; ++c) {
            // Goes through BYTE so that a character above 127 is not sign-extended: 0xE9 gives
            // 0x00E9, not 0xFFE9.
            const WORD character = static_cast<BYTE>(*c);
            m_target->InsertCharacters(&character, 1);
        }
    }
    OnOK();
}

void CInsertFieldDialog::NewField()
{
    CFieldNameDialog ask(IDD_NEW_FIELD, this);
    if (ask.DoModal() != IDOK || !CheckName(ask.m_name, nullptr))
        return;
    CSmartField* item = m_working.Add(ask.m_name, "");
    if (!item)
        return;
    smartfield::SetKind(*item, smartfield::UserKind);
    smartfield::SetSource(*item, smartfield::StoredValue);
    item->m_category.Set("Standard");
    m_changed = TRUE;
    Fill(m_working.GetCount() - 1);
}

void CInsertFieldDialog::RenameField()
{
    const int row = Selected();
    if (row < 0)
        return;
    CSmartField* item = m_working.GetAt(row);
    CFieldNameDialog ask(IDD_RENAME_FIELD, this);
    ask.m_name = item->m_name.Get() ? item->m_name.Get() : "";
    if (ask.DoModal() != IDOK || !CheckName(ask.m_name, item))
        return;
    // The id stays as it was, so merge characters already in the text still lead to this item.
    item->m_name.Set(ask.m_name);
    m_changed = TRUE;
    Fill(row);
}

void CInsertFieldDialog::DeleteField()
{
    const int row = Selected();
    if (row < 0)
        return;
    // A merge character is 0xE000 plus the item's id, so id 5 is looked for as 0xE005.
    const WORD code = static_cast<WORD>(smartfield::kFirstCode + m_working.GetAt(row)->m_id);
    for (WORD used : m_used)
        if (used == code) {
            ShowMessage(this, IDS_FIELD_IN_USE);
            return;
        }
    m_working.RemoveAt(row);
    m_changed = TRUE;
    // The field after the deleted one moves up and is selected. Deleting row 2 of three leaves
    // two, so row 1 is taken; deleting the only field gives -1.
    Fill(row < m_working.GetCount() ? row : row - 1);
    // Fill skips the buttons for -1, so an emptied list needs this call to turn them off.
    UpdateButtons();
}

void CInsertFieldDialog::OnOK()
{
    Apply();
    const int row = Selected();
    CString& last = LastChosenName();
    // With no row selected the name stays empty, and the next dialog opens without a selection.
    last.Empty();
    if (row >= 0 && m_working.GetAt(row)->m_name.Get())
        last = m_working.GetAt(row)->m_name.Get();
    CBaseDialog::OnOK();
}

BOOL CInsertFieldDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    // The notification code is read from the high word of lParam and the id from wParam alone,
    // unlike Win32's own WM_COMMAND, which packs both into wParam.
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    switch (id) {
    case IDC_FIELD_LIST:
        if (code == LBN_SELCHANGE)
            UpdateButtons();
        else if (code == LBN_DBLCLK)
            InsertSelected();
        return TRUE;
    case IDC_FIELD_INSERT: InsertSelected(); return TRUE;
    case IDC_FIELD_NEW: NewField(); return TRUE;
    case IDC_FIELD_RENAME: RenameField(); return TRUE;
    case IDC_FIELD_DELETE: DeleteField(); return TRUE;
    case IDC_ADDRESS_BLOCK: InsertBlock(kAddressBlock); return TRUE;
    case IDC_SENDER_BLOCK: InsertBlock(kSenderBlock); return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

// ---- the field name ----------------------------------------------------------------------

BOOL CFieldNameDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    ::SendDlgItemMessage(m_hWnd, IDC_FIELD_NAME, EM_LIMITTEXT, kMaxFieldName, 0);
    UpdateOk();
    return TRUE;
}

void CFieldNameDialog::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_FIELD_NAME, m_name);
    // The length is checked before the trim, so blanks at the ends count toward the 40.
    DDV_MaxChars(dx, m_name, kMaxFieldName);
    if (dx->m_bSaveAndValidate)
        TrimBlanks(m_name, TRUE, TRUE);
}

void CFieldNameDialog::UpdateOk()
{
    CString text;
    GetDialogItemString(this, IDC_FIELD_NAME, text);
    // Trims a copy the same way as DoDataExchange does, so a name of blanks alone keeps OK off
    // while the edit control keeps what was typed.
    TrimBlanks(text, TRUE, TRUE);
    EnableControl(IDOK, !text.IsEmpty());
}

BOOL CFieldNameDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<UINT>(wParam) == IDC_FIELD_NAME && HIWORD(static_cast<DWORD>(lParam)) == kEnChange) {
        UpdateOk();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

int RunInsertFieldDialog(CFieldInsertTarget* target, CWnd* parent)
{
    CInsertFieldDialog dialog(target, parent);
    return static_cast<int>(dialog.DoModal());
}
