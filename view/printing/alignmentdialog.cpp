#include "view/printing/alignmentdialog.h"

#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxwin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

double Inches(LONG fixed) { return fixed / 65536.0; }
LONG Fixed(double inches) { return static_cast<LONG>(inches * 65536.0); }

// The printer object's lengths in the terms the user measures in (landscape turned).
struct Paper {
    LONG margins[4], physical[4];
    LONG width, height, offsetX, offsetY;
};

Paper PaperOf(const CPrinterInfo& printer)
{
    Paper p{};
    std::copy(printer.m_margins, printer.m_margins + 4, p.margins);
    std::copy(printer.m_physicalMargins, printer.m_physicalMargins + 4, p.physical);
    p.width = printer.m_paperSize[0];
    p.height = printer.m_paperSize[1];
    p.offsetX = printer.m_offsets[0];
    p.offsetY = printer.m_offsets[1];
    if (printer.m_index == 1) {
        printer.RotateForLandscape(p.margins, 0, FALSE);
        printer.RotateForLandscape(p.physical, 0, FALSE);
        std::swap(p.width, p.height);
        std::swap(p.offsetX, p.offsetY);
    }
    return p;
}

}  // namespace

AlignmentValues LoadAlignment(const CPrinterInfo& printer)
{
    const Paper p = PaperOf(printer);
    AlignmentValues v;
    v.left = Inches(p.margins[0]);
    v.top = Inches(p.margins[1]);
    v.right = Inches(p.margins[2]);
    v.bottom = Inches(p.margins[3]);
    v.across = Inches(p.margins[0] - p.physical[0]) + (Inches(p.width) * 0.5 - Inches(p.offsetX));
    v.down = Inches(p.margins[1] - p.physical[1]) + (Inches(p.height) * 0.5 - Inches(p.offsetY));
    return v;
}

AlignmentValues ResetAlignment(const CPrinterInfo& printer)
{
    const Paper p = PaperOf(printer);
    AlignmentValues v;
    v.left = Inches(p.physical[0]);
    v.top = Inches(p.physical[1]);
    v.right = Inches(p.physical[2]);
    v.bottom = Inches(p.physical[3]);
    v.across = Inches(p.width) * 0.5;
    v.down = Inches(p.height) * 0.5;
    return v;
}

BOOL StoreAlignment(CPrinterInfo& printer, const AlignmentValues& v)
{
    const Paper p = PaperOf(printer);
    const double W = Inches(p.width), H = Inches(p.height);
    if (H < v.top + v.bottom || W < v.left + v.right || v.across < v.left || v.across > W - v.right ||
        v.down < v.top || v.down > H - v.bottom)
        return FALSE;
    LONG margins[4] = {Fixed(v.left), Fixed(v.top), Fixed(v.right), Fixed(v.bottom)};
    LONG offsetX = Fixed((W * 0.5 - v.across) - Inches(p.physical[0]) + v.left);
    LONG offsetY = Fixed((H * 0.5 - v.down) - Inches(p.physical[1]) + v.top);
    // A value back where it came from keeps its exact bits (a reset removes its key).
    for (int i = 0; i < 4; ++i)
        if (std::abs(margins[i] - p.physical[i]) <= 1)
            margins[i] = p.physical[i];
    if (std::abs(offsetX) <= 1)
        offsetX = 0;
    if (std::abs(offsetY) <= 1)
        offsetY = 0;
    if (printer.m_index == 1) {
        printer.RotateForLandscape(margins, 1, FALSE);
        std::swap(offsetX, offsetY);
    }
    std::copy(margins, margins + 4, printer.m_margins);
    printer.m_offsets[0] = offsetX;
    printer.m_offsets[1] = offsetY;
    return TRUE;
}

// ---- the dialog -------------------------------------------------------------------------------

CPrinterAlignDialog::CPrinterAlignDialog(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent)
    : CBaseDialog(IDD, parent), m_portrait(portrait), m_landscape(landscape ? landscape : portrait)
{
}

BEGIN_MESSAGE_MAP(CPrinterAlignDialog, CBaseDialog)
ON_BN_CLICKED(CPrinterAlignDialog::kPortrait, OnPortrait)
ON_BN_CLICKED(CPrinterAlignDialog::kLandscape, OnLandscape)
ON_BN_CLICKED(CPrinterAlignDialog::kReset, OnReset)
END_MESSAGE_MAP()

BOOL CPrinterAlignDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    ::CheckRadioButton(m_hWnd, kPortrait, kLandscape, m_orientation == 2 ? kLandscape : kPortrait);
    Fill(LoadAlignment(*Current()));
    return TRUE;
}

void CPrinterAlignDialog::Fill(const AlignmentValues& v)
{
    const std::pair<int, double> fields[] = {{kLeft, v.left},     {kTop, v.top},       {kRight, v.right},
                                             {kBottom, v.bottom}, {kAcross, v.across}, {kDown, v.down}};
    for (const auto& [id, value] : fields) {
        char text[40];
        std::snprintf(text, sizeof text, "%.8f", value);
        // At most eight decimals, trailing zeros dropped.
        std::string s = text;
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        ::SetDlgItemText(m_hWnd, id, s.c_str());
    }
}

BOOL CPrinterAlignDialog::Read(AlignmentValues& v)
{
    const std::pair<int, double*> fields[] = {{kLeft, &v.left},     {kTop, &v.top},       {kRight, &v.right},
                                              {kBottom, &v.bottom}, {kAcross, &v.across}, {kDown, &v.down}};
    for (const auto& [id, value] : fields) {
        char text[64] = {};
        ::GetDlgItemText(m_hWnd, id, text, sizeof text);
        char* end = nullptr;
        *value = std::strtod(text, &end);
        if (end == text || *end != 0 || !std::isfinite(*value)) {
            ::SetFocus(::GetDlgItem(m_hWnd, id));
            return FALSE;
        }
    }
    return TRUE;
}

void CPrinterAlignDialog::OnPortrait()
{
    m_orientation = 1;
    Fill(LoadAlignment(*Current()));
}

void CPrinterAlignDialog::OnLandscape()
{
    m_orientation = 2;
    Fill(LoadAlignment(*Current()));
}

void CPrinterAlignDialog::OnReset() { Fill(ResetAlignment(*Current())); }

void CPrinterAlignDialog::OnOK()
{
    AlignmentValues v;
    if (!Read(v))
        return;
    if (!StoreAlignment(*Current(), v)) {
        CString text;
        AfxMessageBox(LoadResourceString(kDoesNotFit, text), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CBaseDialog::OnOK();
}

BOOL RunPrinterAlignment(CPrinterInfo* portrait, CPrinterInfo* landscape, CWnd* parent)
{
    if (!portrait)
        return FALSE;
    CPrinterAlignDialog dialog(portrait, landscape, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    portrait->SaveSettings();
    if (landscape && landscape != portrait)
        landscape->SaveSettings();
    return TRUE;
}
