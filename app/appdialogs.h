// The small dialogs of the program's shell: the About box (the program's name, its version,
// what it is made of, the user), the status dialog shown while start-up runs, and the quit
// and print prompts.
#pragma once

#include "platform/winframework/afxdlg.h"
#include "winkit/basedialog.h"

class CAboutDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 100;
    // Items whose resource text is a format: the version (279), the part number (280) and
    // the user's name (237).
    static constexpr int kVersionItem = 279, kPartNumberItem = 280, kUserItem = 237;
    static constexpr int kIconItem = 101;
    static constexpr UINT kProgramIcon = 2;

    CAboutDialog(LPCSTR version, LPCSTR partNumber, LPCSTR userName, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

private:
    // The item's text is a format for the value (at most 79 characters either way); an empty
    // text is left alone.
    void FillFormatItem(int id, LPCSTR value);

    CString m_version, m_partNumber, m_userName;
};

// Modeless while start-up runs: the parent is disabled while it shows.
class CStartupStatusDialog : public CDialog {
public:
    static constexpr UINT IDD = 392;
    explicit CStartupStatusDialog(CWnd* parent);
    ~CStartupStatusDialog() override;
    // The parent enabled again and the dialog gone.
    void Close();
    BOOL OnInitDialog() override;

private:
    CWnd* m_parent;
};

// Modal prompts; the caller acts on IDOK.
class CQuitPromptDialog : public CDialog {
public:
    static constexpr UINT IDD = 399;
    explicit CQuitPromptDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
};

class CPrintPromptDialog : public CDialog {
public:
    static constexpr UINT IDD = 400;
    explicit CPrintPromptDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
};

// The hub's About box (dialog 159 of the hub's resource library) for the add-on mode: shown
// with that library as the resource library; nothing when it does not load.
int ShowHubAboutBox(CWnd* parent);
