// The base of the program's main frame: the framework's frame of project windows whose
// status line shows a command's prompt without the bubble tip that follows it in the same
// string, and which remembers whether a print preview is showing (the status row's gadgets
// serve no view meanwhile).
#pragma once

#include "platform/winframework/afxmdi.h"

class CMDIFrameWndEx : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWndEx)
public:
    CMDIFrameWndEx() = default;
    ~CMDIFrameWndEx() override;

    void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state) override;
    BOOL IsInPrintPreview() const { return m_bInPrintPreview; }

protected:
    // wParam a string id: a string holding a newline reaches the status line as the text
    // before it; anything else goes to the framework unchanged.
    LRESULT OnSetMessageString(WPARAM id, LPARAM text);

    BOOL m_bInPrintPreview = FALSE;

    DECLARE_MESSAGE_MAP()
};
