// The bases of the program's tabbed sheets and their pages: the framework's sheet and page
// with the 3-D look of the application's loader, help by control for the sheet and each page, the Help button routed to the page
// shown, the dialog manager told when the sheet goes, and every page's OnSetActive called
// again whenever the sheet window becomes active (so pages that refresh there are fresh
// after a message box or a second dialog over the sheet closes).
#pragma once

#include "platform/winframework/afxpropsheet.h"

// The help context at a point of a window (client coordinates): the id of the control under
// it (not 0 or 0xFFFF), else 0x20000 + helpId.
DWORD GetWindowHelpIdAt(CWnd* window, UINT helpId, POINT point);

class COrvPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(COrvPropertySheet)
public:
    static constexpr UINT kHelpHitTest = 0x0366;

    // The caption is the resource library's string.
    COrvPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT firstPage = 0);
    ~COrvPropertySheet() override;

    // The help id of the page shown; 0 without one.
    UINT GetActivePageHelpId() const;

protected:
    // The framework's sheet, then the 3-D look for the sheet and every control in it (when
    // the application's 3-D library is in use).
    int OnCreate(CREATESTRUCT* cs);
    void OnDestroy();
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    LRESULT OnHelpHitTest(WPARAM, LPARAM lParam);
    void OnHelp();

    DECLARE_MESSAGE_MAP()
};

class COrvPropertyPage : public CPropertyPage {
public:
    // The tab's text is the caption of the page's template.
    explicit COrvPropertyPage(UINT templateId);
    ~COrvPropertyPage() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    LRESULT OnHelpHitTest(WPARAM, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
