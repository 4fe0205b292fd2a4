// The Open dialog of projects: the common Open dialog with a preview of the project chosen
// in its file list (opened out of sight, its first page drawn whole in the preview, which
// takes the page's shape) and the project's description under it. A project already open in
// the program is previewed as it stands and stays open. The file list also shows the
// virtual files that the folder's ".VFL" lists name (files that lie elsewhere, in the base
// folder of their list); choosing one answers the file where it really lies.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/winframework/afxdlgs.h"

#include <vector>

class COrvDoc;

class CProjectFileDialog;

// The dialog's file list: after every refill by the common dialog, the virtual files are
// added (item data: the 1-based number of the list that named it; 0 for a real file).
class CVirtualFileListBox : public CWnd {
public:
    explicit CVirtualFileListBox(CProjectFileDialog& owner) : m_owner(owner) {}
    BOOL m_adding = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CProjectFileDialog& m_owner;
};

// Whether the name matches one of the ";"-separated patterns (case ignored; a name or a
// pattern without a dot has ".*" added; "?" is any one character but a dot, "*" the rest up
// to the next dot). An empty list matches every name.
BOOL MatchFilePatterns(LPCSTR name, LPCSTR patterns);

class CProjectFileDialog : public CFileDialog {
public:
    static constexpr UINT IDS_NOT_FOUND = 178;
    static constexpr UINT IDD = 1537;
    static constexpr int IDC_PREVIEW = 109, IDC_DESCRIPTION = 204;

    CProjectFileDialog(LPCSTR fileName, LPCSTR initialFolder, CWnd* parent, LPCSTR filter, UINT id = 0);
    ~CProjectFileDialog() override;

    BOOL OnInitDialog() override;
    COrvDoc* PreviewDocument() const { return m_preview; }
    // After OK on a virtual file: where it really lies (else empty).
    const CString& GetChosenRealPath() const { return m_chosenRealPath; }
    // The virtual files of the current folder's lists added to the file list.
    void RefreshVirtualFiles();
    // Where the page is drawn in the preview control.
    const RECT& PageRect() const { return m_page; }

protected:
    void OnLBSelChangedNotify(UINT idBox, UINT index, UINT code) override;
    BOOL OnFileNameOK() override;
    void AddVirtualFiles(LPCSTR listPath, LPCSTR pattern);
    // The real path of the list's item (a virtual one through its list's base folder).
    CString ItemPath(int index);
    // The folder the dialog shows, with its separator.
    CString FolderShown() const;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    void OnDestroy();
    void ClosePreview();
    void ShowPreview(LPCSTR path);
    // The preview control moved and sized to a picture of width by height document units
    // fitted into its first rectangle, and shown; answers the picture's rectangle inside it.
    RECT ShowPreviewControl(HWND control, LONG width, LONG height);

    UINT m_id;
    CString m_initialFolder;
    COrvDoc* m_preview = nullptr;
    BOOL m_ownsPreview = FALSE;
    RECT m_control{};  // the preview's first rectangle, in the dialog
    RECT m_page{};     // in the control
    int m_dx = 96, m_dy = 96;
    CVirtualFileListBox m_list{*this};
    std::vector<CString> m_folders;  // the base folders of the lists, by number less one
    CString m_chosenRealPath;

    DECLARE_MESSAGE_MAP()
};
