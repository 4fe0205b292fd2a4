/*
 * Carries the five look settings of a calendar's grid from a description into dialog controls and
 * back. The constructor copies them into members, DoDataExchange moves those to and from the
 * controls, and Apply writes them into a description. The caller's description stays as it was
 * until Apply is called.
 */
#include "view/editing/calendarlayoutdialog.h"

#include "platform/winframework/ddx.h"

#include <algorithm>

namespace {

void Fill(CWnd* dialog, int id, std::initializer_list<const char*> entries)
{
    if (CWnd* box = dialog->GetDlgItem(id))
        for (const char* entry : entries)
            box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

// A combo box with nothing selected gives -1, which becomes 0; a stored shadow of 9 becomes 6.
int Within(int v, int last) { return std::clamp(v, 0, last); }

}  // namespace

CCalendarLayoutDialog::CCalendarLayoutDialog(const CCalendarInfo& info, CWnd* parent)
    : CBaseDialog(IDD, parent),
      m_lines(Within(info.gridLines, 2)),
      m_band(Within(info.weekdayBand, 2)),
      m_frame(info.outline != 0),
      m_shadow(Within(info.shadow, 6)),
      m_names(Within(info.nameForm, 2))
{}

BOOL CCalendarLayoutDialog::OnInitDialog()
{
    // The position of an entry is the stored value, so the order must stay. The lists are filled
    // first because an index can only be selected once its entry exists.
    Fill(this, IDC_LINES, {"None", "Across only", "Across and down"});
    Fill(this, IDC_BAND, {"None", "Outlined", "Filled"});
    Fill(this, IDC_SHADOW,
         {"None", "Black", "Half black", "Three-quarters black", "Colour", "Half colour", "Three-quarters colour"});
    Fill(this, IDC_NAMES, {"First letter", "Three letters", "Whole name"});
    return CBaseDialog::OnInitDialog();
}

void CCalendarLayoutDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_LINES, m_lines);
    DDX_CBIndex(dx, IDC_BAND, m_band);
    DDX_Check(dx, IDC_FRAME, m_frame);
    DDX_CBIndex(dx, IDC_SHADOW, m_shadow);
    DDX_CBIndex(dx, IDC_NAMES, m_names);
}

BOOL CCalendarLayoutDialog::Apply(CCalendarInfo& info) const
{
    // Compared after clamping, so a stored value out of range counts as a change even when the
    // user touched nothing.
    const CCalendarInfo before = info;
    info.gridLines = static_cast<int16_t>(Within(m_lines, 2));
    info.weekdayBand = static_cast<int16_t>(Within(m_band, 2));
    info.outline = static_cast<int16_t>(m_frame ? 1 : 0);
    info.shadow = static_cast<int16_t>(Within(m_shadow, 6));
    info.nameForm = static_cast<int16_t>(Within(m_names, 2));
    return info.gridLines != before.gridLines || info.weekdayBand != before.weekdayBand ||
           info.outline != before.outline || info.shadow != before.shadow || info.nameForm != before.nameForm;
}
