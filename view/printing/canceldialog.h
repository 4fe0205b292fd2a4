// Threads: one thread only, the message loop's.
// The box with a Cancel button shown while the program does something long for another program
// (the clipboard's rendering of its formats): the work asks PumpCancelDialogMessages between its
// steps, which keeps the program answering and says whether the user cancelled.
#pragma once

#include "platform/winframework/afxdlg.h"

class CCancelDialog : public CDialog {
public:
    static constexpr UINT kRenderingTemplate = 30745;

    // Makes the box (modeless) and clears the cancel flag.
    CCancelDialog(UINT templateId, CWnd* parent);
    ~CCancelDialog() override;
    BOOL OnInitDialog() override;
    // Cancel: the flag is set and the box goes.
    void OnCancel() override;
};

// Handles the waiting messages while the work is not cancelled: 1 when the user cancelled or the
// program is asked to end (the quit comes back for the main loop), else 0.
int PumpCancelDialogMessages();
BOOL CancelRequested();
