// After a scan: the scanned bitmap previewed, a file name proposed in the program folder's
// "acquired" folder (pict0000.bmp, pict0001.bmp, ... the first that is free), the picture's
// name and the file's name to edit or a file to browse for, a question before an existing
// file is replaced, and the bitmap written as a ".bmp" file. The caller keeps the bitmap and
// frees it after the dialog.
// Threads: one thread only, the message loop's.
#pragma once

#include "app/dialogs/picturepreviewbox.h"
#include "winkit/basedialog.h"

class COrvDoc;

class CAcquiredPictureDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30864;
    static constexpr int IDC_PREVIEW = 343, IDC_FILE = 361, IDC_NAME = 362, IDC_ADD_TO_COLLECTION = 575,
                         IDC_BROWSE = 488;
    static constexpr UINT IDS_BROWSE_TITLE = 22373, IDS_REPLACE = 22374, IDS_NOT_WRITTEN = 22375;
    // The proposal's parts, also what an empty part of a typed path becomes.
    static constexpr const char* kDrive = "[[P]]";
    static constexpr const char* kFolder = "\\acquired\\";
    static constexpr const char* kBaseName = "pict";
    static constexpr const char* kExtension = ".bmp";

    explicit CAcquiredPictureDialog(CWnd* parent = nullptr);
    ~CAcquiredPictureDialog() override;

    // Runs the dialog over the bitmap (a packed device-independent bitmap); the document,
    // when there is one, is the one the picture is for. IDOK when the file was written.
    using CBaseDialog::DoModal;
    int DoModal(COrvDoc* document, HGLOBAL bitmap);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    // The written file (a resolved DOS path) and the picture's name, after IDOK.
    const CString& GetPath() const { return m_path; }
    const CString& GetPictureName() const { return m_pictureNameRead; }

    CString m_pictureName;        // control 362
    CString m_fileName;           // control 361
    int m_addToCollection = 0;    // control 575

protected:
    void OnBrowse();
    LRESULT OnDrawItem(WPARAM id, LPARAM item);

    CPicturePreviewBox m_preview;
    COrvDoc* m_document = nullptr;
    HGLOBAL m_bitmap;
    void* m_bits = nullptr;
    CString m_path;
    CString m_pictureNameRead;

    DECLARE_MESSAGE_MAP()
};

namespace acquired {

// The first free name of the path with a four-digit number after its base name (macros
// resolved), counting on from where the last call of the run stopped and going round after
// 9999; FALSE, the result untouched, when 9999 tries found none.
BOOL MakeUniquePictureName(CString& result, LPCSTR path);
// The counter back to 0, as at the start of a run.
void ResetPictureCounter();
// A typed path with its empty parts filled from the proposal's and its macros resolved;
// *noBaseName tells that the user gave no base name (a unique one is to be picked).
CString CompletePath(LPCSTR typed, BOOL* noBaseName);
// The bitmap file: a 14-byte file header and the packed bitmap unchanged; the folder is made
// first. A failed write removes the partial file and shows message 22375 (owned by owner).
BOOL SaveAcquiredBitmap(CWnd* owner, LPCSTR path, HGLOBAL bitmap);

}  // namespace acquired
