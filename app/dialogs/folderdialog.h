// A folder chooser made of the common open dialog: its file list is ignored, an edit shows
// the folder being browsed and takes a typed path, and OK checks the folder against the
// caller's rules (must exist, may be created, must be writable), asking before it makes a
// missing folder. Failures are told in message boxes (unless quiet) and keep the dialog
// open with the typed path selected for correction.
#pragma once

#include "platform/winframework/afxdlgs.h"

class CFolderDialog : public CFileDialog {
public:
    static constexpr UINT IDD = 30810;
    static constexpr int IDC_FOLDER = 1200;
    static constexpr int IDC_CURRENT = 1088;  // the dialog's label of the folder shown

    // Validation flags.
    static constexpr WORD kAcceptAny = 0x01;
    static constexpr WORD kNeedNotExist = 0x02;
    static constexpr WORD kMustExist = 0x04;
    static constexpr WORD kCreateSilently = 0x08;
    static constexpr WORD kNoWriteAccess = 0x10;
    static constexpr WORD kQuiet = 0x20;
    static constexpr WORD kNormalize = 0x40;

    // ClassifyPath's answers.
    static constexpr WORD kNoFolder = 0, kFolder = 1, kWritableFolder = 3, kFile = 4;

    explicit CFolderDialog(CWnd* parent = nullptr);

    // Runs the dialog from m_path (when not empty); 1 only when the user chose OK and the
    // folder passed the checks, the chosen folder then in m_path.
    WORD RunWithFlags(WORD flags);
    virtual WORD ValidateFolder(const CString& path, WORD flags);
    virtual WORD ClassifyPath(const CString& path, WORD flags);
    virtual void ClearPath() { m_path.Empty(); }

    CString m_path;
    WORD m_flags = 0;
    WORD m_result = 0;
    WORD m_initialPending = 0;

protected:
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;
    void OnLBSelChangedNotify(UINT idBox, UINT index, UINT code) override;
    void OnDestroy();
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    LRESULT OnHelpHitTest(WPARAM, LPARAM) { return 0; }
    // A box of the text with the path, unless quiet (a question then counts as Yes).
    static constexpr UINT IDS_CAPTION = 150;  // of every message box of the chooser
    int Tell(UINT textId, const CString& path, WORD flags, UINT style, UINT captionId = IDS_CAPTION);

    DECLARE_MESSAGE_MAP()
};
