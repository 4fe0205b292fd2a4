// The window shown while a project of the older format is converted as it opens: made at
// once, modeless, over its parent; the caller shows it, keeps the main window disabled
// meanwhile and destroys it afterwards.
#pragma once

#include "platform/winframework/afxdlg.h"

class CConvertProgressDialog : public CDialog {
public:
    static constexpr UINT IDD = 144;

    explicit CConvertProgressDialog(CWnd* parent);
    ~CConvertProgressDialog() override;

    BOOL OnInitDialog() override;

protected:
    void OnDestroy();
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    LRESULT OnHelpHitTest(WPARAM, LPARAM) { return 0; }

    DECLARE_MESSAGE_MAP()
};
