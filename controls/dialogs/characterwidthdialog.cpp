#include "controls/dialogs/characterwidthdialog.h"

#include "controls/common/textsample.h"
#include "storage/textutil.h"
#include "winkit/windowutil.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

constexpr WidthPreset kPresets[] = {
    {IDC_WIDTH_110, 0x11999}, {IDC_WIDTH_105, 0x10CCC}, {IDC_WIDTH_100, 0x10000},
    {IDC_WIDTH_96, 0xF5C2},   {IDC_WIDTH_92, 0xEB85},
};
constexpr LONG kNarrowest = 0x8000, kWidest = 0x20000, kSampleSize = 18 << 16;
constexpr WORD kEnChange = 0x0300, kEnKillFocus = 0x0200, kBnClicked = 0;

}  // namespace

const WidthPreset* WidthPresets(int* count)
{
    *count = static_cast<int>(std::size(kPresets));
    return kPresets;
}

BEGIN_MESSAGE_MAP(CCharacterWidthDialog, CBaseDialog)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CCharacterWidthDialog::CCharacterWidthDialog(const CTextStyle& style, CWnd* parent)
    : CBaseDialog(IDD_CHARACTER_WIDTH, parent), m_style(style.GetDatabase()),
      m_initialWidth(style.m_widthRatio ? style.m_widthRatio : 0x10000)
{
    m_style.Assign(style);
    m_style.m_size = m_style.m_nominalSize = kSampleSize;
    m_style.UpdateMetrics();
}

CCharacterWidthDialog::~CCharacterWidthDialog() = default;

BOOL CCharacterWidthDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (HWND sample = ::GetDlgItem(m_hWnd, IDC_WIDTH_SAMPLE)) {
        ::GetClientRect(sample, &m_sampleRect);
        m_innerRect = m_sampleRect;
        ::InflateRect(&m_innerRect, -1, -1);
    }
    ::SendMessage(::GetDlgItem(m_hWnd, IDC_WIDTH_FIELD), EM_LIMITTEXT, 7, 0);
    SetWidthText(m_initialWidth);
    UINT checked = IDC_WIDTH_CUSTOM;
    for (const WidthPreset& preset : kPresets)
        if (preset.ratio == m_initialWidth) {
            checked = preset.id;
            break;
        }
    ::CheckRadioButton(m_hWnd, IDC_WIDTH_110, IDC_WIDTH_CUSTOM, checked);
    return TRUE;
}

void CCharacterWidthDialog::SetWidthText(LONG ratio)
{
    HWND field = ::GetDlgItem(m_hWnd, IDC_WIDTH_FIELD);
    if (!field)
        return;
    CString text;
    FormatReal((ratio ? ratio : 0x10000) / 65536.0 * 100, -2, text);
    m_updating = TRUE;
    ::SetWindowText(field, text);
    m_updating = FALSE;
}

LONG CCharacterWidthDialog::ReadWidth()
{
    CString text;
    GetDialogItemString(this, IDC_WIDTH_FIELD, text);
    const double percent = std::atof(text);
    double scaled = percent * 0.01 * 65536;
    // Far outside the range is only held to it (and a value past 32 bits too).
    if (!(scaled == scaled))
        scaled = 0;
    scaled = std::fmax(std::fmin(scaled, 2e9), -2e9);
    LONG ratio = static_cast<LONG>(scaled);
    if (ratio == 0)
        ratio = m_initialWidth;
    if (ratio < kNarrowest)
        ratio = kNarrowest;
    if (ratio > kWidest)
        ratio = kWidest;
    return ratio;
}

void CCharacterWidthDialog::OnWidthChanged()
{
    const LONG width = ReadWidth();
    if (width != m_style.m_widthRatio) {
        m_style.m_widthRatio = width;
        m_style.UpdateMetrics();
        InvalidateSample();
    }
    if (!m_updating)
        ::CheckRadioButton(m_hWnd, IDC_WIDTH_110, IDC_WIDTH_CUSTOM, IDC_WIDTH_CUSTOM);
}

void CCharacterWidthDialog::OnWidthKillFocus() { SetWidthText(ReadWidth()); }

BOOL CCharacterWidthDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (id == IDC_WIDTH_FIELD && code == kEnChange) {
        OnWidthChanged();
        return TRUE;
    }
    if (id == IDC_WIDTH_FIELD && code == kEnKillFocus) {
        OnWidthKillFocus();
        return TRUE;
    }
    if (code == kBnClicked) {
        for (const WidthPreset& preset : kPresets)
            if (preset.id == id) {
                SetWidthText(preset.ratio);
                return TRUE;
            }
        if (id == IDC_WIDTH_CUSTOM) {
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_WIDTH_FIELD));
            return TRUE;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CCharacterWidthDialog::InvalidateSample()
{
    if (HWND sample = ::GetDlgItem(m_hWnd, IDC_WIDTH_SAMPLE))
        ::InvalidateRect(sample, &m_innerRect, FALSE);
}

LRESULT CCharacterWidthDialog::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (id != IDC_WIDTH_SAMPLE || !item)
        return Default();
    static const WORD kSample[] = {'S', 'a', 'm', 'p', 'l', 'e'};
    DrawTextSample(*item, m_innerRect, m_style.GetDatabase(), m_style, kSample, 6);
    CDC* dc = CDC::FromHandle(item->hDC);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(m_sampleRect.left, m_sampleRect.top, m_sampleRect.right, m_sampleRect.bottom);
    return TRUE;
}

BOOL AskCharacterWidth(CTextStyle& style, CWnd* parent)
{
    CCharacterWidthDialog dialog(style, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const LONG current = style.m_widthRatio ? style.m_widthRatio : 0x10000;
    if (dialog.ChosenWidth() == current)
        return FALSE;
    style.m_widthRatio = dialog.ChosenWidth();
    return TRUE;
}
