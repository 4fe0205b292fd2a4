#include "controls/objectdialogs/tabstopsdialog.h"

#include "platform/winframework/ddx.h"
#include "storage/textutil.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr LONG kNoInterval = static_cast<LONG>(0x80000000);
constexpr UINT kAlignments[4] = {IDC_TAB_LEFT, IDC_TAB_CENTRE, IDC_TAB_RIGHT, IDC_TAB_DECIMAL};

}  // namespace

CTabStopsDialog::CTabStopsDialog(const CTabStopList& tabs, BOOL mixed, CWnd* parent)
    : CBaseDialog(IDD_TAB_STOPS, parent), m_mixed(mixed)
{
    if (!mixed)
        m_tabs.Copy(tabs);
    m_tabs.m_interval = tabs.m_interval;
    m_intervalValid = tabs.m_interval != kNoInterval;
    m_interval = m_intervalValid ? tabs.m_interval / 65536.0 : 0.0;
}

void CTabStopsDialog::PositionText(LONG position, CString& text) { FormatReal(position / 65536.0, -3, text); }

LONG CTabStopsDialog::TypedPosition()
{
    char typed[32] = {};
    GetDlgItemText(IDC_TAB_POSITION, typed, sizeof typed);
    char* end = nullptr;
    const double inches = std::strtod(typed, &end);
    if (end == typed || inches < 0)
        return -1;
    while (*end == ' ')
        ++end;
    if (*end)
        return -1;
    // Kept to the 3 decimals it is shown with.
    CString kept;
    FormatReal(inches, -3, kept);
    const double value = std::strtod(kept, nullptr) * 65536.0;
    return value > 0x7FFFFFFF ? -1 : static_cast<LONG>(value);
}

BOOL CTabStopsDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SendDlgItemMessage(IDC_TAB_DECIMAL_CHAR, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(IDC_TAB_LEADER_CHARS, EM_LIMITTEXT, 2, 0);
    CTabStopList::InitTabStop(&m_scratch);
    FillList(-1);
    ShowCurrent(FALSE);
    EnableButtons();
    return TRUE;
}

void CTabStopsDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate)
        DDX_OptionalDouble(dx, IDC_TAB_INTERVAL, m_interval, m_intervalValid, 0.0, 99.0);
    else
        SetOptionalDoubleText(this, IDC_TAB_INTERVAL, m_interval, -4, m_intervalValid);
}

void CTabStopsDialog::FillList(LONG select)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_TAB_LIST);
    ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < m_tabs.GetCount(); ++i) {
        const LONG position = m_tabs.GetTab(i).m_position;
        // Sorted by position: before the first item further right.
        int at = 0;
        const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
        while (at < count && ::SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0) <= position)
            ++at;
        CString text;
        PositionText(position, text);
        const auto index = ::SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(at),
                                         reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
        ::SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), position);
        if (position == select)
            ::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

TabStop CTabStopsDialog::Current()
{
    const auto item = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCURSEL, 0, 0);
    if (item >= 0) {
        const auto position = static_cast<LONG>(SendDlgItemMessage(IDC_TAB_LIST, LB_GETITEMDATA, item, 0));
        const int index = m_tabs.FindTab(position);
        if (index >= 0)
            return m_tabs.GetTab(index);
    }
    return m_scratch;
}

void CTabStopsDialog::ShowCurrent(BOOL withPosition)
{
    m_showing = TRUE;
    const TabStop tab = Current();
    const int kind = std::clamp<int>(tab.m_kind, 0, 3);
    ::CheckRadioButton(m_hWnd, IDC_TAB_LEFT, IDC_TAB_DECIMAL, kAlignments[kind]);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_DECIMAL_CHAR), kind == 3);
    const char decimal[2] = {static_cast<char>(tab.m_alignChar ? tab.m_alignChar : '.'), 0};
    SetDlgItemText(IDC_TAB_DECIMAL_CHAR, decimal);
    const WORD first = static_cast<WORD>(tab.m_leader & 0xFFFF), second = static_cast<WORD>(tab.m_leader >> 16);
    const UINT leader = first == 0 ? IDC_TAB_NO_LEADER : first == kDotLeader ? IDC_TAB_DOT_LEADER : IDC_TAB_OWN_LEADER;
    ::CheckRadioButton(m_hWnd, IDC_TAB_NO_LEADER, IDC_TAB_OWN_LEADER, leader);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_LEADER_CHARS), leader == IDC_TAB_OWN_LEADER);
    char chars[3] = {};
    if (leader == IDC_TAB_OWN_LEADER) {
        chars[0] = static_cast<char>(first);
        chars[1] = static_cast<char>(second);
    }
    SetDlgItemText(IDC_TAB_LEADER_CHARS, chars);
    if (withPosition && tab.m_position != -1 && ::GetFocus() != ::GetDlgItem(m_hWnd, IDC_TAB_POSITION)) {
        CString text;
        PositionText(tab.m_position, text);
        SetDlgItemText(IDC_TAB_POSITION, text);
    }
    m_showing = FALSE;
}

void CTabStopsDialog::EnableButtons()
{
    const BOOL typed = TypedPosition() >= 0;
    const BOOL selected = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCURSEL, 0, 0) >= 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_SET), typed);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_CLEAR), m_mixed ? typed : selected);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_CLEAR_ALL), !m_mixed && m_tabs.GetCount() > 0);
}

void CTabStopsDialog::OnSet()
{
    LONG position = -1;
    if (SendDlgItemMessage(IDC_TAB_LIST, LB_GETCURSEL, 0, 0) < 0) {
        position = TypedPosition();
        if (position < 0)
            return;
        TabStop made = m_scratch;
        made.m_position = position;
        m_tabs.RemoveTabs(position);
        if (m_tabs.AddTab(made) != ERRORCODE_None)
            return;
    } else {
        position = Current().m_position;
    }
    const int index = m_tabs.FindTab(position);
    if (index < 0)
        return;
    TabStop tab = m_tabs.GetTab(index);
    for (int kind = 0; kind < 4; ++kind)
        if (IsDlgButtonChecked(kAlignments[kind]) == BST_CHECKED)
            tab.m_kind = static_cast<int16_t>(kind);
    if (tab.m_kind == 3) {
        char decimal[4] = {};
        GetDlgItemText(IDC_TAB_DECIMAL_CHAR, decimal, sizeof decimal);
        tab.m_alignChar = static_cast<BYTE>(decimal[0] ? decimal[0] : '.');
    }
    if (IsDlgButtonChecked(IDC_TAB_NO_LEADER) == BST_CHECKED) {
        tab.m_leader = 0;
    } else if (IsDlgButtonChecked(IDC_TAB_DOT_LEADER) == BST_CHECKED) {
        tab.m_leader = kDotLeader;
    } else {
        char chars[4] = {};
        GetDlgItemText(IDC_TAB_LEADER_CHARS, chars, sizeof chars);
        tab.m_leader = static_cast<BYTE>(chars[0]) | (static_cast<LONG>(static_cast<BYTE>(chars[1])) << 16);
    }
    m_tabs.RemoveTabs(position);
    m_tabs.AddTab(tab);
    FillList(position);
    ShowCurrent(TRUE);
    EnableButtons();
}

void CTabStopsDialog::OnClear()
{
    if (m_mixed) {
        const LONG typed = TypedPosition();
        if (typed >= 0 && std::find(m_cleared.begin(), m_cleared.end(), typed) == m_cleared.end())
            m_cleared.push_back(typed);
    }
    const auto item = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCURSEL, 0, 0);
    if (item >= 0) {
        m_tabs.RemoveTabs(Current().m_position);
        FillList(-1);
        const auto count = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCOUNT, 0, 0);
        if (count > 0)
            SendDlgItemMessage(IDC_TAB_LIST, LB_SETCURSEL, std::min<LRESULT>(item, count - 1), 0);
    }
    ShowCurrent(TRUE);
    EnableButtons();
}

void CTabStopsDialog::OnClearAll()
{
    if (m_mixed && std::find(m_cleared.begin(), m_cleared.end(), kAllTabs) == m_cleared.end())
        m_cleared.push_back(kAllTabs);
    if (m_tabs.GetCount() > 0) {
        m_tabs.RemoveTabs(kAllTabs);
        FillList(-1);
    }
    ShowCurrent(FALSE);
    EnableButtons();
}

BOOL CTabStopsDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The 16-bit form: the id in wParam, the notification in lParam's high word.
    const UINT id = static_cast<UINT>(wParam);
    const UINT code = HIWORD(static_cast<DWORD>(lParam));
    switch (id) {
    case IDC_TAB_SET: OnSet(); return TRUE;
    case IDC_TAB_CLEAR: OnClear(); return TRUE;
    case IDC_TAB_CLEAR_ALL: OnClearAll(); return TRUE;
    case IDC_TAB_LIST:
        if (code == LBN_SELCHANGE) {
            ShowCurrent(TRUE);
            EnableButtons();
            return TRUE;
        }
        break;
    case IDC_TAB_POSITION:
        if (code == EN_CHANGE && !m_showing) {
            // The item of the typed position is selected, none when there is no such item.
            const LONG typed = TypedPosition();
            const auto before = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCURSEL, 0, 0);
            LRESULT found = -1;
            const auto count = SendDlgItemMessage(IDC_TAB_LIST, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; typed >= 0 && i < count; ++i)
                if (SendDlgItemMessage(IDC_TAB_LIST, LB_GETITEMDATA, i, 0) == typed)
                    found = i;
            if (found != before) {
                SendDlgItemMessage(IDC_TAB_LIST, LB_SETCURSEL, found, 0);
                ShowCurrent(FALSE);
            }
            EnableButtons();
            return TRUE;
        }
        break;
    case IDC_TAB_DECIMAL:
    case IDC_TAB_LEFT:
    case IDC_TAB_CENTRE:
    case IDC_TAB_RIGHT:
        if (code == BN_CLICKED) {
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_DECIMAL_CHAR), id == IDC_TAB_DECIMAL);
            return TRUE;
        }
        break;
    case IDC_TAB_NO_LEADER:
    case IDC_TAB_DOT_LEADER:
    case IDC_TAB_OWN_LEADER:
        if (code == BN_CLICKED) {
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAB_LEADER_CHARS), id == IDC_TAB_OWN_LEADER);
            return TRUE;
        }
        break;
    default: break;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CTabStopsDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_intervalValid)
        m_tabs.m_interval = static_cast<LONG>(m_interval * 65536.0);
    EndDialog(IDOK);
}

void CTabStopsDialog::GetTabs(CTabStopList& tabs) const
{
    tabs.RemoveTabs(kAllTabs);
    // The positions cleared in mixed mode go first, as removal marks.
    for (LONG position : m_cleared) {
        TabStop mark;
        mark.m_kind = -1;
        mark.m_alignChar = 0;
        mark.m_position = position;
        mark.m_leader = 0;
        tabs.AddTab(mark);
    }
    for (int i = 0; i < m_tabs.GetCount(); ++i)
        tabs.AddTab(m_tabs.GetTab(i));
    tabs.m_interval = m_tabs.m_interval;
}

BOOL AskTabStops(CTabStopList& tabs, BOOL mixed, CWnd* parent)
{
    CTabStopsDialog dialog(tabs, mixed, parent);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    dialog.GetTabs(tabs);
    return TRUE;
}
