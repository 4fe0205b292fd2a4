/*
 * Extends the common print dialog with a print scale, a choice of poster sheets and printer
 * options. The scale drives the rest: SetScale stores it, drops the sheets chosen and refreshes
 * both texts, and the scale and setup buttons go through it. Scale, sheet mask and double-sided
 * choice stay in members for the caller to read, while the fast-bitmaps and instruction boxes
 * write straight to the shared printer settings.
 */
#include "view/printing/printdialog.h"

#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "platform/base/format.h"
#include "platform/user/winuser.h"
#include "view/printing/gammadialog.h"
#include "view/printing/postertiledialog.h"
#include "view/printing/postertiles.h"
#include "view/printing/printscaledialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// String resources whose placeholders must match UpdatePosterText: kPoster takes the sheet count,
// columns and rows, kPosterChosen the chosen sheets and the sheet count.
constexpr UINT kOneSheet = 102, kPoster = 103, kPosterChosen = 104;


}  // namespace

COrvPrintDialog::COrvPrintDialog(COrvDoc* document, UINT templateId, CWnd* parent)
    : CPrintDialog(FALSE, PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE, parent), m_document(document)
{
    m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
    m_pd.lpPrintTemplateName = MAKEINTRESOURCE(templateId);
    const LONG pages = document ? document->GetPageCount() : 1;
    // A project of one page has no range to choose.
    if (pages <= 1)
        m_pd.Flags |= PD_NOPAGENUMS;
    m_pd.nMinPage = 1;
    // At least 1, so that a document without pages does not put the maximum below the minimum.
    m_pd.nMaxPage = static_cast<WORD>(std::max<LONG>(1, pages));
    m_pd.nFromPage = 1;
    m_pd.nToPage = m_pd.nMaxPage;
}

BEGIN_MESSAGE_MAP(COrvPrintDialog, CPrintDialog)
ON_BN_CLICKED(COrvPrintDialog::kScaleButton, OnScale)
ON_BN_CLICKED(COrvPrintDialog::kPosterButton, OnPosterSheets)
ON_BN_CLICKED(COrvPrintDialog::kFastBitmaps, OnFastBitmaps)
ON_BN_CLICKED(COrvPrintDialog::kDoubleSided, OnDoubleSided)
ON_BN_CLICKED(COrvPrintDialog::kSetup, OnSetup)
ON_BN_CLICKED(COrvPrintDialog::kGamma, OnGamma)
ON_BN_CLICKED(COrvPrintDialog::kInstructions, OnInstructions)
END_MESSAGE_MAP()

BOOL COrvPrintDialog::OnInitDialog()
{
    BOOL result = CPrintDialog::OnInitDialog();
    UpdateScaleText();
    UpdatePosterText();
    if (const CPrinterInfo* printer = GetDocumentContext().printerInfo[0])
        ::CheckDlgButton(m_hWnd, kFastBitmaps, printer->m_fastBitmaps ? BST_CHECKED : BST_UNCHECKED);
    // Not every template need have this box, so its absence is allowed for here and in OnOK.
    if (HWND box = ::GetDlgItem(m_hWnd, kDoubleSided)) {
        const BOOL pages = m_document && m_document->GetPageCount() > 1;
        if (!pages)
            m_doubleSided = FALSE;
        ::EnableWindow(box, pages);
        ::CheckDlgButton(m_hWnd, kDoubleSided, m_doubleSided ? BST_CHECKED : BST_UNCHECKED);
    }
    // Comes after the double-sided box is set, because it reads that box's state.
    UpdateInstructionsBox();
    return result;
}

void COrvPrintDialog::OnOK()
{
    // Read before the base class closes the dialog. Without the box, m_doubleSided keeps the value
    // the caller gave it.
    if (::GetDlgItem(m_hWnd, kDoubleSided))
        m_doubleSided = ::IsDlgButtonChecked(m_hWnd, kDoubleSided) == BST_CHECKED;
    CPrintDialog::OnOK();
}

// Turning double-sided off clears and disables the box but leaves the printer's setting alone, so
// turning it on again brings back the earlier tick.
void COrvPrintDialog::UpdateInstructionsBox()
{
    HWND box = m_hWnd ? ::GetDlgItem(m_hWnd, kInstructions) : HWND{};
    if (!box)
        return;
    const BOOL on = ::IsDlgButtonChecked(m_hWnd, kDoubleSided) == BST_CHECKED;
    ::EnableWindow(box, on);
    const CPrinterInfo* printer = GetDocumentContext().printerInfo[0];
    ::CheckDlgButton(m_hWnd, kInstructions, on && printer && printer->m_printInstructions ? BST_CHECKED : BST_UNCHECKED);
}

void COrvPrintDialog::OnDoubleSided() { UpdateInstructionsBox(); }

void COrvPrintDialog::OnInstructions()
{
    const BOOL on = ::IsDlgButtonChecked(m_hWnd, kInstructions) == BST_CHECKED;
    CDocumentContext& context = GetDocumentContext();
    // Every printer entry gets the same value, but only the first one present saves it. This
    // happens at the click, so cancelling the dialog does not undo it.
    for (CPrinterInfo* printer : context.printerInfo)
        if (printer)
            printer->m_printInstructions = on ? 1 : 0;
    if (context.printerInfo[0])
        context.printerInfo[0]->SaveSettings();
    else if (context.printerInfo[1])
        context.printerInfo[1]->SaveSettings();
}

void COrvPrintDialog::UpdateScaleText()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", m_scale);
    if (m_hWnd)
        ::SetDlgItemText(m_hWnd, kScaleText, text);
}

void COrvPrintDialog::UpdatePosterText()
{
    if (!m_hWnd || !m_document)
        return;
    // The dialog keeps percent and the tiling takes a factor: 250 percent becomes 2.5.
    const PosterTileGeometry g = ComputePosterTiles(m_document, m_scale * 0.01);
    CString format;
    char text[256];
    if (g.columns == 1 && g.rows == 1) {
        ::EnableWindow(::GetDlgItem(m_hWnd, kPosterButton), FALSE);
        LoadResourceString(kOneSheet, format);
        // Copied through "%s" so that a percent sign in the resource text is not taken as a
        // placeholder.
        wsnprintf(text, sizeof text, "%s", static_cast<LPCSTR>(format));
    } else {
        ::EnableWindow(::GetDlgItem(m_hWnd, kPosterButton), TRUE);
        if (m_tileMask.empty())
            wsnprintf(text, sizeof text, LoadResourceString(kPoster, format), static_cast<int>(g.Count()),
                      static_cast<int>(g.columns), static_cast<int>(g.rows));
        else
            wsnprintf(text, sizeof text, LoadResourceString(kPosterChosen, format), m_selectedTiles,
                      static_cast<int>(g.Count()));
    }
    ::SetDlgItemText(m_hWnd, kPosterText, text);
}

void COrvPrintDialog::SetDefaultScale() { SetScale(100.0); }

void COrvPrintDialog::SetScale(double percent)
{
    m_scale = percent;
    // The mask belongs to the grid of the old scale, and another scale may give other columns and
    // rows. It is cleared before UpdatePosterText, which picks its wording by whether the mask is
    // empty.
    m_tileMask.clear();
    m_selectedTiles = 0;
    UpdateScaleText();
    UpdatePosterText();
}

void COrvPrintDialog::OnScale()
{
    CPrintScaleDialog dialog(m_document, this);
    dialog.m_scale = m_scale;
    // Confirming drops the chosen sheets even when the scale is unchanged; cancelling keeps them.
    if (dialog.DoModal() == IDOK)
        SetScale(dialog.m_scale);
}

void COrvPrintDialog::OnPosterSheets()
{
    CPosterTileDialog dialog(m_document, m_scale, this);
    dialog.m_mask = m_tileMask;
    dialog.m_selected = m_selectedTiles;
    if (dialog.DoModal() != IDOK)
        return;
    m_tileMask = dialog.m_mask;
    // An empty mask means all sheets print, so the count goes back to 0 with it.
    m_selectedTiles = m_tileMask.empty() ? 0 : dialog.m_selected;
    UpdatePosterText();
}

// Like the instructions box, this takes effect at the click and not on OK.
void COrvPrintDialog::OnFastBitmaps()
{
    const BOOL on = ::IsDlgButtonChecked(m_hWnd, kFastBitmaps) == BST_CHECKED;
    CDocumentContext& context = GetDocumentContext();
    for (CPrinterInfo* printer : context.printerInfo)
        if (printer)
            printer->m_fastBitmaps = on ? 1 : 0;
    if (context.printerInfo[0])
        context.printerInfo[0]->SaveSettings();
    else if (context.printerInfo[1])
        context.printerInfo[1]->SaveSettings();
}

void COrvPrintDialog::OnSetup()
{
    char before[256] = {}, after[256] = {};
    ::GetDlgItemText(m_hWnd, kPrinterLine, before, sizeof before);
    // The common dialog's own setup runs, and shows the printer chosen in its line.
    Default();
    ::GetDlgItemText(m_hWnd, kPrinterLine, after, sizeof after);
    // The printer line is compared as text before and after the setup. Choosing the same printer
    // again leaves it equal, so the scale and the chosen sheets survive.
    if (std::strcmp(before, after) != 0)
        SetDefaultScale();
}

void COrvPrintDialog::OnGamma()
{
    CGammaDialog dialog(this);
    dialog.DoModal();
}
