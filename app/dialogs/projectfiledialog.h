// The Open dialog of projects: the common Open dialog with a preview of the project chosen
// in its file list (opened out of sight, its first page drawn whole in the preview, which
// takes the page's shape) and the project's description under it. A project already open in
// the program is previewed as it stands and stays open.
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/winframework/afxdlgs.h"

class COrvDoc;

class CProjectFileDialog : public CFileDialog {
public:
    static constexpr UINT IDD = 1537;
    static constexpr int IDC_PREVIEW = 109, IDC_DESCRIPTION = 204;

    CProjectFileDialog(LPCSTR fileName, LPCSTR initialFolder, CWnd* parent, LPCSTR filter, UINT id = 0);
    ~CProjectFileDialog() override;

    BOOL OnInitDialog() override;
    COrvDoc* PreviewDocument() const { return m_preview; }
    // Where the page is drawn in the preview control.
    const RECT& PageRect() const { return m_page; }

protected:
    void OnLBSelChangedNotify(UINT idBox, UINT index, UINT code) override;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    void OnDestroy();
    void ClosePreview();
    void ShowPreview(LPCSTR path);

    UINT m_id;
    CString m_initialFolder;
    COrvDoc* m_preview = nullptr;
    BOOL m_ownsPreview = FALSE;
    RECT m_control{};  // the preview's first rectangle, in the dialog
    RECT m_page{};     // in the control
    int m_dx = 96, m_dy = 96;

    DECLARE_MESSAGE_MAP()
};
