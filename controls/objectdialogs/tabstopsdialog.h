// The tab stops dialog: the tab stops of the selected paragraphs in a list of positions, a
// position typed with its alignment and leader, Set, Clear and Clear All, and the default
// interval. When the paragraphs do not share one list the dialog starts empty and remembers
// the positions cleared, which the result carries as removal marks at its front.
#pragma once

#include "text/model/textstyle.h"
#include "winkit/basedialog.h"

#include <vector>

enum : UINT {
    IDD_TAB_STOPS = 251,
    IDC_TAB_LIST = 480,
    IDC_TAB_POSITION = 414,
    IDC_TAB_LEFT = 506,
    IDC_TAB_CENTRE = 507,
    IDC_TAB_RIGHT = 508,
    IDC_TAB_DECIMAL = 509,
    IDC_TAB_DECIMAL_CHAR = 498,
    IDC_TAB_NO_LEADER = 510,
    IDC_TAB_DOT_LEADER = 511,
    IDC_TAB_OWN_LEADER = 512,
    IDC_TAB_LEADER_CHARS = 495,
    IDC_TAB_INTERVAL = 497,
    IDC_TAB_SET = 4,
    IDC_TAB_CLEAR = 5,
    IDC_TAB_CLEAR_ALL = 3,
};

class CTabStopsDialog : public CBaseDialog {
public:
    // The leader mark of the dotted leader.
    static constexpr WORD kDotLeader = 0xE000;

    // Normal: the list is edited; mixed: only its interval is taken.
    CTabStopsDialog(const CTabStopList& tabs, BOOL mixed, CWnd* parent = nullptr);
    // After OK: the tabs (with the removal marks of mixed mode first) and the interval.
    void GetTabs(CTabStopList& tabs) const;

    // The position typed, in 16.16 inches kept to 3 decimals; -1 when it is none or negative.
    LONG TypedPosition();
    static void PositionText(LONG position, CString& text);

    CTabStopList m_tabs;
    BOOL m_mixed;
    double m_interval = 0;
    BOOL m_intervalValid = FALSE;
    std::vector<LONG> m_cleared;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    void FillList(LONG select);
    // The stop the list's selection names, else the template of a new one.
    TabStop Current();
    void ShowCurrent(BOOL withPosition);
    void EnableButtons();
    void OnSet();
    void OnClear();
    void OnClearAll();

    TabStop m_scratch;
    BOOL m_showing = FALSE;
};

// Runs the dialog; TRUE (and the result in tabs) on OK.
BOOL AskTabStops(CTabStopList& tabs, BOOL mixed, CWnd* parent);
