/*
 * Edits a copy of a calendar's style and hands it back on request. The constructor takes the
 * values from the description, the data exchange ties five of them to controls, and the colour
 * lives in its member alone, set by the colour dialog or by Defaults. The caller's description
 * stays untouched until ApplyTo is called.
 */
#include "app/newproject/calendarstyledialog.h"

#include "app/core/systemcolors.h"
#include "platform/resources/resource.h"
#include "platform/user/winuser.h"
#include "platform/winframework/ddx.h"
#include "storage/color.h"

#include <string>

CCalendarStyleDialog::CCalendarStyleDialog(const CCalendarInfo& info, CWnd* parent)
    : CBaseDialog(IDD, parent),
      m_gridLines(info.gridLines),
      m_weekdayBand(info.weekdayBand),
      m_outline(info.outline != 0),
      m_shadow(info.shadow),
      m_nameForm(info.nameForm),
      m_colour(info.colour),
      m_kind(info.kind)
{
}

BEGIN_MESSAGE_MAP(CCalendarStyleDialog, CBaseDialog)
ON_BN_CLICKED(CCalendarStyleDialog::IDC_DEFAULTS, OnDefaults)
ON_BN_CLICKED(CCalendarStyleDialog::IDC_COLOUR, OnColour)
END_MESSAGE_MAP()

BOOL CCalendarStyleDialog::OnInitDialog()
{
    // The shadow list before the exchange selects in it.
    char names[256] = {};
    ::LoadString(AfxGetResourceHandle(), IDS_SHADOWS, names, sizeof names);
    const std::string all = names;
    // The resource holds all the names in one string, parted by bars: "A|B" adds A, moves begin to
    // 2, adds B and stops as no bar follows. An entry's position is the shadow value stored, so
    // the order of the names matters.
    for (size_t begin = 0; begin <= all.size();) {
        const size_t end = all.find('|', begin);
        const std::string name = all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        ::SendDlgItemMessage(m_hWnd, IDC_SHADOW, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return CBaseDialog::OnInitDialog();
}

void CCalendarStyleDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_SHADOW, m_shadow);
    DDX_Radio(dx, IDC_GRID_LINES, m_gridLines);
    DDX_Radio(dx, IDC_NAME_FORM, m_nameForm);
    DDX_Radio(dx, IDC_BAND, m_weekdayBand);
    DDX_Check(dx, IDC_OUTLINE, m_outline);
}

BOOL CCalendarStyleDialog::ApplyTo(CCalendarInfo& info) const
{
    // A choice the dialog left unset keeps the description's value.
    const CCalendarInfo before = info;
    // A radio group with no button checked, or a list with no selection, exchanges as -1, and that
    // must not reach the description.
    auto take = [](int16_t& field, int value) {
        if (value >= 0)
            field = static_cast<int16_t>(value);
    };
    take(info.gridLines, m_gridLines);
    take(info.weekdayBand, m_weekdayBand);
    take(info.shadow, m_shadow);
    take(info.nameForm, m_nameForm);
    // The outline is stored as 0 or 1 but compared as a truth value below, so another nonzero
    // value turning into 1 is not reported as a change.
    info.outline = m_outline ? 1 : 0;
    info.colour = m_colour;
    return info.gridLines != before.gridLines || info.weekdayBand != before.weekdayBand ||
           (info.outline != 0) != (before.outline != 0) || info.shadow != before.shadow ||
           info.nameForm != before.nameForm || info.colour != before.colour;
}

void CCalendarStyleDialog::OnDefaults()
{
    CCalendarInfo defaults;
    // The defaults depend on the calendar's kind, which this dialog keeps but does not edit.
    InitCalendarInfo(m_kind, defaults);
    m_gridLines = defaults.gridLines;
    m_weekdayBand = defaults.weekdayBand;
    m_outline = defaults.outline != 0;
    m_shadow = defaults.shadow;
    m_nameForm = defaults.nameForm;
    m_colour = defaults.colour;
    UpdateData(FALSE);
}

void CCalendarStyleDialog::OnColour()
{
    CCustomColorDialog dialog(ColorToRgb(m_colour), CC_FULLOPEN, this);
    // Cancel in the colour dialog keeps the colour. The dialog works in RGB, so the stored colour
    // is converted on the way in and out.
    if (dialog.DoModal() == IDOK)
        m_colour = RgbToColor(dialog.GetColor());
}
