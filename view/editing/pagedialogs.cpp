/*
 * Runs the two dialogs that ask which pages to insert or delete. The constructors turn page
 * numbers into text, the data exchange moves that text between members and controls, and on saving
 * it parses the text and checks the ranges. A failed check goes through FailAt, which does not
 * return, so the checks after it may rely on those before. The accessors parse the member texts
 * again on each call, so their results are within range only after a saving exchange has
 * succeeded.
 */
#include "view/editing/pagedialogs.h"

#include "platform/winframework/ddx.h"

#include <cstdio>
#include <cstdlib>

namespace {

CString Number(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// Text that is not a number reads as 0, and so fails every range.
long Read(const CString& text) { return std::strtol(text, nullptr, 10); }

void LimitEdit(CWnd* dialog, int id)
{
    if (CWnd* edit = dialog->GetDlgItem(id))
        edit->SendMessage(EM_LIMITTEXT, 6, 0);
}

// The message, then the focus back into the edit at fault, and the exchange stops.
[[noreturn]] void FailAt(CDataExchange* dx, int id, UINT message, int pageCount)
{
    // Must come before Fail, which puts the focus into the control prepared last.
    dx->PrepareEditCtrl(id);
    if (message == pagemsg::kRange)
        ShowPageRangeMessage(pageCount);
    else
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

}  // namespace

void ShowPageRangeMessage(int pageCount)
{
    char format[128] = {};
    // The loaded text serves as a format string, so it may take no more than two int values: the
    // lowest page, then the highest.
    if (!::LoadString(AfxGetResourceHandle(), pagemsg::kRange, format, sizeof format))
        std::snprintf(format, sizeof format, "%s", "Enter a page number from %d to %d.");
    char text[160];
    std::snprintf(text, sizeof text, format, 1, pageCount);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// ---- insert ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInsertPagesDialog, CBaseDialog)
ON_BN_CLICKED(CInsertPagesDialog::IDC_BLANK, OnBlank)
ON_BN_CLICKED(CInsertPagesDialog::IDC_COPY, OnCopy)
ON_EN_CHANGE(CInsertPagesDialog::IDC_PAGE, OnPageChanged)
END_MESSAGE_MAP()

CInsertPagesDialog::CInsertPagesDialog(int pageCount, int current, CWnd* parent, int where, int count, int copy)
    : CBaseDialog(IDD, parent), m_where(where), m_countText(Number(count)), m_copy(copy),
      m_savedPageText(Number(current)), m_pageCount(pageCount)
{
    // With empty pages chosen the edit starts out blank; the current page number waits in
    // m_savedPageText until OnCopy puts it in.
    if (copy == 1)
        m_pageText = m_savedPageText;
}

BOOL CInsertPagesDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    LimitEdit(this, IDC_COUNT);
    LimitEdit(this, IDC_PAGE);
    return TRUE;
}

void CInsertPagesDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_BEFORE, m_where);
    DDX_Text(dx, IDC_COUNT, m_countText);
    DDX_Radio(dx, IDC_BLANK, m_copy);
    DDX_Text(dx, IDC_PAGE, m_pageText);
    if (!dx->m_bSaveAndValidate)
        return;
    const long count = Read(m_countText);
    if (count < 1 || count > kMostPages)
        FailAt(dx, IDC_COUNT, pagemsg::kCount, m_pageCount);
    const long page = Read(m_pageText);
    // The page number counts only for copies, so an empty edit, which reads as 0, passes when
    // blank pages are chosen.
    if (m_copy == 1 && (page < 1 || page > m_pageCount))
        FailAt(dx, IDC_PAGE, pagemsg::kRange, m_pageCount);
}

int CInsertPagesDialog::Count() const { return static_cast<int>(Read(m_countText)); }

int CInsertPagesDialog::SourcePage() const { return m_copy == 1 ? static_cast<int>(Read(m_pageText)) : 0; }

void CInsertPagesDialog::OnBlank()
{
    CString text;
    GetDlgItemText(IDC_PAGE, text);
    // A second click on the blank choice finds the edit already cleared; without this test it
    // would overwrite the saved number with nothing.
    if (!text.IsEmpty())
        m_savedPageText = text;
    SetDlgItemText(IDC_PAGE, "");
}

void CInsertPagesDialog::OnCopy() { SetDlgItemText(IDC_PAGE, m_savedPageText); }

void CInsertPagesDialog::OnPageChanged()
{
    // Typing a page number asks for copies of it.
    HWND edit = ::GetDlgItem(GetSafeHwnd(), IDC_PAGE);
    // SetDlgItemText raises the change notice too. Without the focus test, OnBlank clearing the
    // edit would switch the choice straight back to copies.
    if (!edit || ::GetFocus() != edit)
        return;
    CheckRadioButton(IDC_BLANK, IDC_COPY, IDC_COPY);
}

// ---- delete ----------------------------------------------------------------------------------

CDeletePagesDialog::CDeletePagesDialog(int pageCount, int current, CWnd* parent)
    : CBaseDialog(IDD, parent), m_fromText(Number(current)), m_toText(Number(current)), m_pageCount(pageCount)
{}

BOOL CDeletePagesDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    LimitEdit(this, IDC_FROM);
    LimitEdit(this, IDC_TO);
    return TRUE;
}

void CDeletePagesDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_FROM, m_fromText);
    DDX_Text(dx, IDC_TO, m_toText);
    if (!dx->m_bSaveAndValidate)
        return;
    // With 5 pages, 1 to 5 is refused as every page, 4 to 2 as backwards, 4 to 6 at the last page
    // and 0 to 3 at the first. In a document of one page, 1 to 1 is already every page.
    const long from = Read(m_fromText), to = Read(m_toText), n = m_pageCount;
    // The first rule that fails is the one told.
    if (from == 1 && to == n)
        FailAt(dx, IDC_FROM, pagemsg::kEveryPage, m_pageCount);
    if (to < from)
        FailAt(dx, IDC_FROM, pagemsg::kBackwards, m_pageCount);
    if (to <= 0 || to > n)
        FailAt(dx, IDC_TO, pagemsg::kRange, m_pageCount);
    if (from <= 0 || from > n)
        FailAt(dx, IDC_FROM, pagemsg::kRange, m_pageCount);
}

int CDeletePagesDialog::First() const { return static_cast<int>(Read(m_fromText)); }

int CDeletePagesDialog::Last() const { return static_cast<int>(Read(m_toText)); }
