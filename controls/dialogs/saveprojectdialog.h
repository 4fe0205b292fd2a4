// Naming a project before it is saved under a new name: the file name, the folder it goes to
// (with a browse button), whether the pictures are kept in the project, and the entry in the
// user's own projects (a friendly name and a description) with the choice whether the file
// is added there. The document's save-as step fills it, runs it and, on OK, saves to the full
// path it built: the dialog checks the name, makes a missing folder and asks before it
// replaces a file that is there.
#pragma once

#include "winkit/basedialog.h"

class CDocument;
class CDocTemplate;

// The folder chooser the browse button opens over the dialog, from the folder given; TRUE
// with the chosen folder when the user confirms. The application installs the program's
// chooser; without one the button does nothing.
using FolderChooser = BOOL (*)(CWnd* owner, CString& folder);
void SetSaveFolderChooser(FolderChooser chooser);

class CSaveProjectDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 30806;
    static constexpr int IDC_FILE_NAME = 361, IDC_FRIENDLY_NAME = 362, IDC_DESCRIPTION = 363, IDC_KEEP_PICTURES = 274,
                         IDC_ADD_TO_COLLECTION = 597, IDC_BROWSE = 366, IDC_FOLDER = 429;
    static constexpr int kTextLimit = 255;
    // The messages: no name; a folder that cannot be made (%s); a file that is there (%s).
    static constexpr UINT IDS_NO_NAME = 22229, IDS_NO_FOLDER = 412, IDS_REPLACE = 22374;
    // Where projects go when the caller names no folder.
    static constexpr const char* kDefaultFolder = "[[U]]";

    CSaveProjectDialog();
    ~CSaveProjectDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Given before DoModal.
    CDocument* m_pDocument = nullptr;
    CString m_fileName;  // without its extension
    CString m_folder;
    CString m_friendlyName;
    CString m_description;
    // Read after IDOK (the names too).
    CString m_fullPath;
    WORD m_keepPictures = 0;
    WORD m_addToCollection = 0;

protected:
    void UpdateOkButton();
    void UpdateCollectionFields();
    void ShowFolder();
    void OnBrowse();
    // The path manager's real path of a virtual one.
    static CString Resolve(const char* path);

    CDocTemplate* m_pTemplate = nullptr;

    DECLARE_MESSAGE_MAP()
};
