/*
 * Edits the picture and the outline gamma as two integers held in the dialog. The constructor
 * loads them from the printer settings, each scroll changes one, clamps it and redraws its bar and
 * number, and storing waits for OK, so closing without it stores neither. The picture gamma is
 * read from printer entry 0 but written to both entries.
 */
#include "view/printing/gammadialog.h"

#include "app/core/printerinfo.h"
#include "app/document/documentcontext.h"
#include "platform/user/winuser.h"
#include "view/printing/alignmentdialog.h"

#include <algorithm>
#include <cstdio>

BEGIN_MESSAGE_MAP(CGammaDialog, CBaseDialog)
ON_WM_HSCROLL()
ON_BN_CLICKED(CGammaDialog::kAlignment, OnAlignment)
END_MESSAGE_MAP()

CGammaDialog::CGammaDialog(CWnd* parent) : CBaseDialog(IDD, parent)
{
    m_outlineGamma = GetPrinterOutlineGamma();
    // Without printer entry 0 the picture gamma keeps its default of 1000.
    if (const CPrinterInfo* printer = GetDocumentContext().printerInfo[0])
        m_pictureGamma = printer->GetGamma();
}

BOOL CGammaDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    for (int bar : {kPictureBar, kOutlineBar}) {
        ::SetScrollRange(::GetDlgItem(m_hWnd, bar), SB_CTL, kLowest, kHighest, FALSE);
        Show(bar);
    }
    return TRUE;
}

void CGammaDialog::Show(int bar)
{
    const int value = bar == kPictureBar ? m_pictureGamma : m_outlineGamma;
    // Scroll can be called before the window exists; the member then changes with nothing to
    // redraw.
    if (!m_hWnd)
        return;
    ::SetScrollPos(::GetDlgItem(m_hWnd, bar), SB_CTL, value, TRUE);
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ::SetDlgItemText(m_hWnd, bar == kPictureBar ? kPictureText : kOutlineText, text);
}

void CGammaDialog::Scroll(int bar, UINT code, int position)
{
    int& value = bar == kPictureBar ? m_pictureGamma : m_outlineGamma;
    switch (code) {
    case SB_LINELEFT: value -= kLine; break;
    case SB_LINERIGHT: value += kLine; break;
    case SB_PAGELEFT: value -= kPage; break;
    case SB_PAGERIGHT: value += kPage; break;
    case SB_TOP: value = kLowest; break;  // the left end
    case SB_BOTTOM: value = kHighest; break;  // the right end
    // The thumb counts once it is let go; dragging it changes nothing yet.
    case SB_THUMBPOSITION: value = position; break;
    default: return;
    }
    // A page left from 130 gives 80, which is brought back to 100; the thumb's position passes
    // through the same limits.
    value = std::clamp(value, kLowest, kHighest);
    Show(bar);
}

void CGammaDialog::OnHScroll(UINT code, UINT position, CWnd* bar)
{
    const int id = bar ? ::GetDlgCtrlID(bar->GetSafeHwnd()) : 0;
    if (id == kPictureBar || id == kOutlineBar)
        Scroll(id, code, static_cast<int16_t>(position));
}

void CGammaDialog::OnAlignment()
{
    // The printer alignment, as File > Printer Alignment runs it.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, ID_PRINTER_ALIGNMENT, 0);
}

void CGammaDialog::OnOK()
{
    SetPrinterOutlineGamma(static_cast<int16_t>(m_outlineGamma));
    CDocumentContext& context = GetDocumentContext();
    if (CPrinterInfo* portrait = context.printerInfo[0]) {
        portrait->SetGamma(static_cast<int16_t>(m_pictureGamma));
        portrait->SaveSettings();
    }
    // This entry has a separate gamma for fast bitmaps, so the value goes to the field its current
    // mode uses.
    if (CPrinterInfo* landscape = context.printerInfo[1])
        (landscape->m_fastBitmaps ? landscape->m_fastBitmapGamma : landscape->m_gamma) =
            static_cast<int16_t>(m_pictureGamma);
    CBaseDialog::OnOK();
}
