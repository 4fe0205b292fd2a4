// Property sheets: one modal dialog that shows one of several pages at a time, chosen by a
// row of tabs (or, in wizard mode, stepped through with Back, Next and Finish). Each page
// is a child dialog of its own template, made when it is first shown; its caption is
// its tab's text. A page may refuse to be left (OnKillActive, or OnWizardNext/Back
// answering -1); OK asks the shown page first, then tells every made page.
#pragma once

#include "platform/winframework/afxdlg.h"

#include <vector>

inline constexpr UINT ID_WIZBACK = 0x3023, ID_WIZNEXT = 0x3024;  // ID_WIZFINISH: afxwin.h
inline constexpr DWORD PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8;

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);

    // Base first: makes the page's window when it has none; FALSE keeps the old page.
    virtual BOOL OnSetActive();
    // Checks and takes the page's data (UpdateData); FALSE keeps the page shown.
    virtual BOOL OnKillActive();
    void OnOK() override {}
    void OnCancel() override {}
    // 0: the neighbouring page; -1: stay; another value: the page of that template id.
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    // FALSE keeps the wizard open.
    virtual BOOL OnWizardFinish() { return TRUE; }
    // Enables the sheet's Apply Now while the page has changes.
    void SetModified(BOOL changed = TRUE);
    CPropertySheet* GetSheet() const { return m_pSheet; }
    const CString& GetTitle() const { return m_strCaption; }
    UINT GetTemplateId() const { return m_nTemplateId; }

protected:
    bool LoadTemplate(orv::res::DialogTemplate& t) const override;
    BOOL OnInitDialog() override;

    CPropertySheet* m_pSheet = nullptr;
    CString m_strCaption;
    UINT m_nTemplateId;
    BOOL m_bChanged = FALSE;
    friend class CPropertySheet;
};

class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages.at(static_cast<size_t>(index)); }
    CPropertyPage* GetActivePage() const { return m_nCurPage >= 0 ? GetPage(m_nCurPage) : nullptr; }
    int GetActiveIndex() const { return m_nCurPage; }
    // FALSE when the shown page refuses to go or the new one to come.
    BOOL SetActivePage(int index);
    // Back, Next and Finish instead of tabs, OK and Apply Now.
    void SetWizardMode() { m_bWizard = TRUE; }
    void SetWizardButtons(DWORD flags);
    void SetTitle(LPCSTR caption) { m_strCaption = caption; }
    // IDOK, IDCANCEL, or ID_WIZFINISH for a finished wizard.
    int DoModal() override;
    // The pages' tabs in the sheet's client coordinates.
    RECT GetTabRect(int index) const;

    std::vector<CPropertyPage*> m_pages;

protected:
    bool LoadTemplate(orv::res::DialogTemplate& t) const override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    // The tab row's two messages: whether the shown page may be left (it checks its data
    // now), then the chosen tab's page comes.
    LRESULT OnTabQuery(WPARAM index, LPARAM);
    LRESULT OnTabChanged(WPARAM index, LPARAM);
    // Help is the shown page's first (its template's), the sheet's otherwise.
    LRESULT OnCommandHelp(WPARAM, LPARAM lParam);
    // A tab chosen on the row: asked, then told (nothing when the query refuses).
    // Ctrl+Tab and Ctrl+Page Down choose the next tab, Ctrl+Shift+Tab and Ctrl+Page Up
    // the one before, round the row.
    void SelectTab(int index);
    BOOL PreTranslateModalMessage(MSG* msg) override;
    void PageChanged();
    void Wizard(int direction);
    RECT PageRect() const;  // where pages go (client pixels)

    CString m_strCaption;
    int m_nCurPage = -1;
    UINT m_nStartPage;
    BOOL m_bWizard = FALSE;
    DWORD m_dwWizButtons = PSWIZB_NEXT;
    SIZE m_pageSize{0, 0};  // dialog units
    BOOL m_bPageLeft = FALSE;  // the query took the shown page's data already
    friend class CPropertyPage;

    DECLARE_MESSAGE_MAP()
};
