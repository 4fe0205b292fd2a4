// The preferences page of the first-use tips. The tips keep, one bit per topic in
// [Welcome] Flags, that the user no longer wants them; the page shows topic 10 (bit 0x400)
// as a pair of buttons and offers to bring back all the other tips.
#pragma once

#include "controls/sheets/propertysheet.h"

class CWelcomeOptionsPage : public COrvPropertyPage {
public:
    static constexpr UINT IDD = 361;
    static constexpr int IDC_SHOWN = 592, IDC_HIDDEN = 610;
    static constexpr UINT IDC_RESET = 588;
    static constexpr DWORD kTopicTen = 0x400;

    CWelcomeOptionsPage();
    void DoDataExchange(CDataExchange* dx) override;

    // Before the sheet opens, from the flags kept.
    void LoadFlags(DWORD flags);
    // After OK: the flags to keep (the reset keeps only bit 0x400, which then follows the
    // shown button).
    DWORD ApplyToFlags(DWORD flags) const;

    int m_shown = 1;
    int m_hidden = 0;
    int m_reset = 0;

protected:
    void OnReset() { m_reset = 1; }

    DECLARE_MESSAGE_MAP()
};
