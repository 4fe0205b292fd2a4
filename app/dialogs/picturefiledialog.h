// The picture Open dialog: the project Open dialog's file list (with the virtual files of the
// folder's ".VFL" lists) over the picture types, a preview of the picture chosen in the list
// (from its prepared ".PPV" image when one lies beside it) with the picture's description
// under it, and a check box that keeps a copy of the picture's file in the project. The
// preview's graphic records are made in the owner project's database and go again with the
// preview.
// Threads: one thread only, the message loop's.
#pragma once

#include "app/dialogs/projectfiledialog.h"

class CPictureObject;

class CPictureFileDialog : public CProjectFileDialog {
public:
    static constexpr UINT IDD = 1536;
    static constexpr int IDC_EMBED = 274;

    // A template of the caller's keeps the controls' ids of this one.
    CPictureFileDialog(COrvDoc* owner, LPCSTR fileName, LPCSTR initialFolder, CWnd* parent, LPCSTR filter,
                       UINT templateId = IDD);
    ~CPictureFileDialog() override;

    BOOL OnInitDialog() override;
    // After OK: whether the picture's file is to be kept in the project.
    BOOL m_embed = FALSE;
    // The picture shown, or none (tests).
    CPictureObject* PreviewPicture() const { return m_shown; }
    const RECT& PictureRect() const { return m_picture; }

protected:
    void OnLBSelChangedNotify(UINT idBox, UINT index, UINT code) override;
    BOOL OnFileNameOK() override;
    LRESULT OnDrawPreview(WPARAM id, LPARAM item);
    void OnDestroy();
    void ShowPicture(LPCSTR path);
    void ReleasePicture();

    COrvDoc* m_owner;
    CPictureObject* m_original = nullptr;  // the picture itself (its description)
    CPictureObject* m_prepared = nullptr;  // its ".PPV" image, or none
    CPictureObject* m_shown = nullptr;     // what the preview draws
    RECT m_picture{};                      // in the control

    DECLARE_MESSAGE_MAP()
};

// The filter of the picture types the program reads, for the picture Open dialog.
CString PictureFileFilter();
