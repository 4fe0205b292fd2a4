/*
 * Turns the stored tip flags into the page's two buttons and a reset mark, and those back into
 * flags.
 */
#include "controls/sheets/welcomeoptionspage.h"

#include "platform/winframework/ddx.h"

BEGIN_MESSAGE_MAP(CWelcomeOptionsPage, COrvPropertyPage)
ON_COMMAND(CWelcomeOptionsPage::IDC_RESET, OnReset)
END_MESSAGE_MAP()

CWelcomeOptionsPage::CWelcomeOptionsPage() : COrvPropertyPage(IDD) {}

void CWelcomeOptionsPage::DoDataExchange(CDataExchange* dx)
{
    COrvPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_SHOWN, m_shown);
    DDX_Check(dx, IDC_HIDDEN, m_hidden);
}

void CWelcomeOptionsPage::LoadFlags(DWORD flags)
{
    // With flags of 0 or 0x400 no other tip is left to bring back, so the reset counts as made;
    // 0x401 gives 0.
    m_reset = (flags & ~kTopicTen) == 0 ? 1 : 0;
    const bool hidden = (flags & kTopicTen) != 0;
    m_shown = hidden ? 0 : 1;
    m_hidden = hidden ? 1 : 0;
}

DWORD CWelcomeOptionsPage::ApplyToFlags(DWORD flags) const
{
    if (m_reset)
        flags &= kTopicTen;
    return m_shown == 1 ? flags & ~kTopicTen : flags | kTopicTen;
}
