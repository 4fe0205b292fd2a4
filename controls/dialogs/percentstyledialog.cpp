/*
 * Lets the user set one ratio of a text style as a percentage, by preset button or typed number,
 * with a sample that follows. The layout names the controls, the limits and, through a member
 * pointer, the style field to edit. Changes take one path: a preset only writes its text into the
 * field, and the change notice this raises brings OnValueChanged to read the value, store it in
 * m_chosen and redraw the sample. m_style is a private copy, so the caller's style stays as it
 * was.
 */
#include "controls/dialogs/percentstyledialog.h"

#include "controls/common/textsample.h"
#include "storage/textutil.h"
#include "winkit/windowutil.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr LONG kSampleSize = 18 << 16;
constexpr WORD kEnChange = 0x0300, kEnKillFocus = 0x0200, kBnClicked = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CPercentStyleDialog, CBaseDialog)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CPercentStyleDialog::CPercentStyleDialog(const PercentDialogLayout& layout, const CTextStyle& style, CWnd* parent)
    : CBaseDialog(layout.dialog, parent), m_style(style.GetDatabase()), m_layout(layout),
      m_initial(style.*layout.value == kMixedLong ? kMixedLong : PercentOrNormal(style.*layout.value)),
      m_chosen(m_initial)
{
    // Assign comes first because it would overwrite the sample's size and ratio, and UpdateMetrics
    // last because it works from them.
    m_style.Assign(style);
    m_style.m_size = m_style.m_nominalSize = kSampleSize;
    // A mixed value draws its sample at 100%.
    m_style.*layout.value = m_initial == kMixedLong ? 0x10000 : m_initial;
    m_style.UpdateMetrics();
}

CPercentStyleDialog::~CPercentStyleDialog() = default;

BOOL CPercentStyleDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (HWND sample = ::GetDlgItem(m_hWnd, m_layout.sample)) {
        ::GetClientRect(sample, &m_sampleRect);
        m_innerRect = m_sampleRect;
        ::InflateRect(&m_innerRect, -1, -1);
    }
    ::SendMessage(::GetDlgItem(m_hWnd, m_layout.field), EM_LIMITTEXT, 7, 0);
    SetValueText(m_initial);
    // 0 matches no button, so a mixed value leaves the whole group unchecked; a value that is no
    // preset checks the custom button.
    UINT checked = m_initial == kMixedLong ? 0 : m_layout.custom;
    for (int i = 0; i < m_layout.presetCount; ++i)
        if (m_layout.presets[i].value == m_initial) {
            checked = m_layout.presets[i].id;
            break;
        }
    for (UINT id = m_layout.first; id <= m_layout.custom; ++id)
        ::CheckDlgButton(m_hWnd, static_cast<int>(id), id == checked);
    return TRUE;
}

void CPercentStyleDialog::SetValueText(LONG value)
{
    HWND field = ::GetDlgItem(m_hWnd, m_layout.field);
    if (!field)
        return;
    CString text;
    // A mixed value leaves the field empty, which ReadValue turns back into m_initial, so it
    // survives when the user types nothing.
    if (value != kMixedLong)
        FormatReal(PercentOrNormal(value) / 65536.0 * 100, -2, text);
    m_updating = TRUE;
    ::SetWindowText(field, text);
    m_updating = FALSE;
}

LONG CPercentStyleDialog::ReadValue()
{
    CString text;
    GetDialogItemString(this, m_layout.field, text);
    double scaled = std::atof(text) * 0.01 * 65536;
    // Far outside the range is only held to it (and a value past 32 bits too).
    if (!(scaled == scaled))
        scaled = 0;
    scaled = std::fmax(std::fmin(scaled, 2e9), -2e9);
    const LONG value = static_cast<LONG>(scaled);
    if (value == 0)
        return m_initial;
    // A typed 75 gives 0.75 * 65536 = 49152 and is kept; with a least value of 0x8000 a typed 30
    // gives 19660 and becomes 32768, which is 50%.
    return value < m_layout.least ? m_layout.least : value > m_layout.most ? m_layout.most : value;
}

void CPercentStyleDialog::OnValueChanged()
{
    m_chosen = ReadValue();
    const LONG shown = m_chosen == kMixedLong ? 0x10000 : m_chosen;
    if (shown != m_style.*m_layout.value) {
        m_style.*m_layout.value = shown;
        m_style.UpdateMetrics();
        InvalidateSample();
    }
    // Typing moves the selection to the custom button; text written by SetValueText leaves the
    // buttons alone.
    if (!m_updating)
        ::CheckRadioButton(m_hWnd, static_cast<int>(m_layout.first), static_cast<int>(m_layout.custom),
                           static_cast<int>(m_layout.custom));
}

BOOL CPercentStyleDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (id == m_layout.field && code == kEnChange) {
        OnValueChanged();
        return TRUE;
    }
    if (id == m_layout.field && code == kEnKillFocus) {
        // Leaving the field rewrites it with the value in force, so a number outside the limits is
        // replaced by the limit it was held to.
        SetValueText(ReadValue());
        return TRUE;
    }
    if (code == kBnClicked) {
        for (int i = 0; i < m_layout.presetCount; ++i)
            if (m_layout.presets[i].id == id) {
                SetValueText(m_layout.presets[i].value);
                return TRUE;
            }
        if (id == m_layout.custom) {
            ::SetFocus(::GetDlgItem(m_hWnd, m_layout.field));
            return TRUE;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CPercentStyleDialog::InvalidateSample()
{
    if (HWND sample = ::GetDlgItem(m_hWnd, m_layout.sample))
        ::InvalidateRect(sample, &m_innerRect, FALSE);
}

LRESULT CPercentStyleDialog::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (id != m_layout.sample || !item)
        return Default();
    static const WORD kSample[] = {'S', 'a', 'm', 'p', 'l', 'e'};
    DrawTextSample(*item, m_innerRect, m_style.GetDatabase(), m_style, kSample, 6);
    CDC* dc = CDC::FromHandle(item->hDC);
    // The frame is drawn after the sample and with an empty brush, so that Rectangle does not
    // paint over the text.
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(m_sampleRect.left, m_sampleRect.top, m_sampleRect.right, m_sampleRect.bottom);
    return TRUE;
}
