// A yes-or-no question whose text is filled with an argument, a second text, and a check
// box with which the user stops further questions of the kind.
#pragma once

#include "winkit/basedialog.h"

class CConfirmDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 196;
    static constexpr int IDC_QUESTION = 438, IDC_SECOND = 437, IDC_DONT_ASK = 346;

    CConfirmDialog(LPCSTR argument, LPCSTR secondText, int checkState, CWnd* parent = nullptr, UINT id = IDD);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    CString m_argument;
    CString m_secondText;
    int m_check;

protected:
    // Yes takes the box's state; No leaves the caller's.
    void OnYes();
    void OnNo() { EndDialog(IDNO); }

    DECLARE_MESSAGE_MAP()
};
