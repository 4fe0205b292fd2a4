/*
 * Picks the print dialog by project type and turns its controls into a page range and a
 * double-sided choice. The brochure has no free range: its three radio buttons stand for pages 1
 * to 2, page 1 or page 2, which are mirrored in the range boxes and finally forced into m_pd. The
 * newsletter keeps the ordinary range. Both load the double-sided choice in the constructor and
 * write it back, for the document's printer, once the base dialog's OnOK has run.
 */
#include "view/printing/pagesprintdialogs.h"

#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "app/document/projectinfo.h"
#include "platform/commdlg/dlgs.h"
#include "platform/user/winuser.h"

#include <algorithm>

namespace {

const CPrinterInfo* PrinterOf(COrvDoc* document)
{
    // A null document, or an index other than 1, falls to entry 0; the entry may be null, which
    // the callers below handle.
    return GetDocumentContext().printerInfo[document && document->GetPrinterIndex() == 1 ? 1 : 0];
}

}  // namespace

BOOL ReadDoubleSidedChoice(COrvDoc* document)
{
    const CPrinterInfo* printer = PrinterOf(document);
    return !printer || printer->ReadInt("DoubleSided", 1) != 0;
}

void WriteDoubleSidedChoice(COrvDoc* document, BOOL on)
{
    if (const CPrinterInfo* printer = PrinterOf(document))
        printer->WriteInt("DoubleSided", on ? 1 : 0);
}

COrvPrintDialog* CreateProjectPrintDialog(COrvDoc* document, CWnd* parent)
{
    // A null document counts as type 0. The dialog is allocated with new and handed to the caller.
    const int16_t type = document ? document->GetProjectInfo().m_type : 0;
    if (type == PROJECT_BROCHURE)
        return new CBrochurePrintDialog(document, parent);
    if (type == PROJECT_NEWSLETTER)
        return new CNewsletterPrintDialog(document, parent);
    return new COrvPrintDialog(document, COrvPrintDialog::IDD, parent);
}

// ---- the brochure -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBrochurePrintDialog, COrvPrintDialog)
ON_COMMAND_RANGE(CBrochurePrintDialog::kBothSides, CBrochurePrintDialog::kInside, OnSide)
END_MESSAGE_MAP()

CBrochurePrintDialog::CBrochurePrintDialog(COrvDoc* document, CWnd* parent) : COrvPrintDialog(document, IDD, parent)
{
    m_doubleSided = ReadDoubleSidedChoice(document);
}

BOOL CBrochurePrintDialog::OnInitDialog()
{
    const BOOL result = COrvPrintDialog::OnInitDialog();
    // Both sides are the brochure's two pages: the box stays offered even for one side.
    ::EnableWindow(::GetDlgItem(m_hWnd, kDoubleSided), TRUE);
    ::CheckDlgButton(m_hWnd, kDoubleSided, m_doubleSided ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, kBothSides, kInside, kBothSides + std::clamp(m_side, 0, 2));
    UpdateInstructionsBox();
    // CheckRadioButton sends no click notification, so the range boxes are filled by calling the
    // handler directly.
    OnSide(static_cast<UINT>(kBothSides + std::clamp(m_side, 0, 2)));
    return result;
}

void CBrochurePrintDialog::OnSide(UINT id)
{
    m_side = static_cast<int>(id) - kBothSides;
    const int from = m_side == 2 ? 2 : 1, to = m_side == 1 ? 1 : 2;
    ::SetDlgItemInt(m_hWnd, CDC_EDT1, static_cast<UINT>(from), FALSE);
    ::SetDlgItemInt(m_hWnd, CDC_EDT2, static_cast<UINT>(to), FALSE);
}

void CBrochurePrintDialog::OnOK()
{
    for (int id = kBothSides; id <= kInside; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            m_side = id - kBothSides;
    // The side chosen is the range the common dialog takes.
    OnSide(static_cast<UINT>(kBothSides + m_side));
    ::CheckRadioButton(m_hWnd, CDC_RAD1, CDC_RAD3, CDC_RAD3);
    COrvPrintDialog::OnOK();
    WriteDoubleSidedChoice(m_document, m_doubleSided);
    // Done after the base's OnOK, so that this range stands whatever the base left in m_pd.
    m_pd.Flags = (m_pd.Flags & ~PD_ALLPAGES) | PD_PAGENUMS;
    m_pd.nFromPage = static_cast<WORD>(m_side == 2 ? 2 : 1);
    m_pd.nToPage = static_cast<WORD>(m_side == 1 ? 1 : 2);
}

// ---- the newsletter -----------------------------------------------------------------------------

CNewsletterPrintDialog::CNewsletterPrintDialog(COrvDoc* document, CWnd* parent) : COrvPrintDialog(document, IDD, parent)
{
    // PD_NOPAGENUMS would disable the Pages button and its range boxes, so it is cleared before
    // the dialog opens.
    m_pd.Flags &= ~PD_NOPAGENUMS;
    m_doubleSided = ReadDoubleSidedChoice(document);
}

BOOL CNewsletterPrintDialog::OnInitDialog()
{
    const BOOL result = COrvPrintDialog::OnInitDialog();
    CString all;
    LoadResourceString(kAllPagesText, all);
    // If the string cannot be loaded, the button keeps the text it had.
    if (!all.IsEmpty())
        ::SetDlgItemText(m_hWnd, CDC_RAD1, all);
    return result;
}

void CNewsletterPrintDialog::OnOK()
{
    COrvPrintDialog::OnOK();
    WriteDoubleSidedChoice(m_document, m_doubleSided);
}
