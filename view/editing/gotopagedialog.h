// Threads: one thread only, the message loop's.
// Page > Go to Page: the number of the page to show, from 1 to the document's page count.
#pragma once

#include "winkit/basedialog.h"

class CGotoPageDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 348, IDC_PAGE = 580, IDC_COUNT = 581;
    CGotoPageDialog(int pageCount, int current, CWnd* parent = nullptr)
        : CBaseDialog(IDD, parent), m_page(current), m_count(pageCount)
    {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_page;  // 1-based

private:
    int m_count;
};
