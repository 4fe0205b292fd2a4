// Threads: one thread only, the message loop's.
// Page > Insert Pages and Page > Delete Pages. Page numbers are typed counting from 1; a check
// that fails shows why, puts the focus into the edit at fault and keeps the dialog open.
#pragma once

#include "winkit/basedialog.h"

// How many pages (1 to 99), before or after the current page, empty or copies of a page.
class CInsertPagesDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 301;
    static constexpr int IDC_BEFORE = 539, IDC_AFTER = 540, IDC_BLANK = 544, IDC_COPY = 545, IDC_COUNT = 496,
                         IDC_PAGE = 495;
    static constexpr int kMostPages = 99;

    // where: 0 before the current page, 1 after it; copy: 0 empty pages, 1 copies of the page
    // typed (the current one to begin with).
    CInsertPagesDialog(int pageCount, int current, CWnd* parent = nullptr, int where = 1, int count = 1,
                       int copy = 0);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int Count() const;
    // The page to copy (counting from 1), or 0 for empty pages.
    int SourcePage() const;

    int m_where;
    CString m_countText;
    int m_copy;
    CString m_pageText;
    // What the page edit held when empty pages were chosen, given back when a copy is.
    CString m_savedPageText;

protected:
    void OnBlank();
    void OnCopy();
    void OnPageChanged();
    int m_pageCount;
    DECLARE_MESSAGE_MAP()
};

// The first and the last page to delete; never every page.
class CDeletePagesDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30854;
    static constexpr int IDC_FROM = 495, IDC_TO = 497;

    CDeletePagesDialog(int pageCount, int current, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int First() const;
    int Last() const;

    CString m_fromText, m_toText;

private:
    int m_pageCount;
};

namespace pagemsg {
// Messages of the page dialogs.
constexpr UINT kCount = 86, kEveryPage = 87, kBackwards = 88, kRange = 89;
}
// "Enter a page number from 1 to <count>." (the range of valid page numbers).
void ShowPageRangeMessage(int pageCount);
