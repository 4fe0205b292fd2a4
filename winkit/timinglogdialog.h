// The timing log's dialog: the log's lines in a list, and a command that empties the
// log and the list.
#pragma once

#include "platform/winframework/afxdlg.h"
#include "storage/timinglog.h"

class CTimingLogDialog : public CDialog {
public:
    static constexpr UINT IDD = 323;
    static constexpr int kLineList = 480;
    static constexpr int kClearCommand = 481;

    explicit CTimingLogDialog(CTimingLog& log, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnClear();
    // Refills the list from the lines: drawing held back while it fills, nothing selected.
    void FillList();

    CTimingLog& m_log;
    DECLARE_MESSAGE_MAP()
};

// Runs the log's dialog modally over the parent; answers its result. (The log itself
// lives in the storage layer, which knows no windows.)
int ShowTimingLogDialog(CTimingLog& log, CWnd* parent);
