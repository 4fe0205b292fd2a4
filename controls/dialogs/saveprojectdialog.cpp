/*
 * Carries the dialog from the caller's values to one full path. OnInitDialog puts the members into
 * the controls, notifications keep the OK button and the collection fields in step with the input,
 * and OnOK reads the controls back and runs its checks in order. A check that fails returns
 * without EndDialog, so the dialog stays open with the text as typed. The folder chooser is a
 * file-wide pointer shared by every instance, and m_pTemplate, looked up at opening, later
 * supplies the extension.
 */
#include "controls/dialogs/saveprojectdialog.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "platform/base/cp1252.h"
#include "platform/winframework/afxdoc.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "storage/textutil.h"
#include "winkit/windowutil.h"

namespace {
FolderChooser g_chooser = nullptr;
}  // namespace

void SetSaveFolderChooser(FolderChooser chooser) { g_chooser = chooser; }

BEGIN_MESSAGE_MAP(CSaveProjectDialog, CBaseDialog)
ON_EN_CHANGE(CSaveProjectDialog::IDC_FILE_NAME, UpdateOkButton)
ON_COMMAND(CSaveProjectDialog::IDC_BROWSE, OnBrowse)
ON_COMMAND(CSaveProjectDialog::IDC_ADD_TO_COLLECTION, UpdateCollectionFields)
END_MESSAGE_MAP()

CSaveProjectDialog::CSaveProjectDialog() : CBaseDialog(IDD) {}

CSaveProjectDialog::~CSaveProjectDialog() = default;

// Falls back to the path as it was given when the path manager returns none, so callers get a
// string either way.
CString CSaveProjectDialog::Resolve(const char* path)
{
    char real[CPathManager::kPath] = "";
    const char* resolved = GetPathManager().ResolvePath(path, real, FALSE, FALSE, nullptr);
    return resolved ? CString(resolved) : CString(path);
}

BOOL CSaveProjectDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_pTemplate = m_pDocument ? m_pDocument->GetDocTemplate() : nullptr;
    for (int id : {IDC_FILE_NAME, IDC_FRIENDLY_NAME, IDC_DESCRIPTION})
        SendDlgItemMessage(id, EM_LIMITTEXT, kTextLimit, 0);
    SetDlgItemText(IDC_FRIENDLY_NAME, m_friendlyName);
    SetDlgItemText(IDC_DESCRIPTION, m_description);
    // Set before UpdateCollectionFields, which reads this button to enable or disable the two
    // fields.
    CheckDlgButton(IDC_ADD_TO_COLLECTION, BST_CHECKED);
    UpdateCollectionFields();
    if (m_folder.IsEmpty())
        m_folder = Resolve(kDefaultFolder);
    ShowFolder();
    CWnd* name = GetDlgItem(IDC_FILE_NAME);
    if (!name || !name->m_hWnd)
        return TRUE;
    SetDlgItemText(IDC_FILE_NAME, m_fileName);
    UpdateOkButton();
    name->SetFocus();
    // FALSE tells the dialog manager that the focus has been placed here; the TRUE above lets it
    // pick the first control.
    return FALSE;
}

void CSaveProjectDialog::UpdateOkButton()
{
    CString name;
    GetDlgItemText(IDC_FILE_NAME, name);
    TrimBlanks(name, TRUE, TRUE);
    EnableControl(IDOK, !name.IsEmpty());
}

void CSaveProjectDialog::UpdateCollectionFields()
{
    const BOOL on = IsDlgButtonChecked(IDC_ADD_TO_COLLECTION) == BST_CHECKED;
    EnableControl(IDC_FRIENDLY_NAME, on);
    EnableControl(IDC_DESCRIPTION, on);
}

void CSaveProjectDialog::ShowFolder()
{
    CString shown = m_folder;
    RemoveTrailingBackslash(shown, TRUE);
    SetDlgItemText(IDC_FOLDER, shown);
}

void CSaveProjectDialog::OnBrowse()
{
    if (!g_chooser)
        return;
    // The chooser works on a copy, so cancelling leaves m_folder as it was.
    CString folder = m_folder;
    RemoveTrailingBackslash(folder, TRUE);
    if (!g_chooser(this, folder))
        return;
    m_folder = Resolve(folder);
    ShowFolder();
}

void CSaveProjectDialog::OnOK()
{
    GetDlgItemText(IDC_FRIENDLY_NAME, m_friendlyName);
    GetDlgItemText(IDC_FILE_NAME, m_fileName);
    GetDlgItemText(IDC_DESCRIPTION, m_description);
    m_keepPictures = IsDlgButtonChecked(IDC_KEEP_PICTURES) == BST_CHECKED ? 1 : 0;
    m_addToCollection = IsDlgButtonChecked(IDC_ADD_TO_COLLECTION) == BST_CHECKED ? 1 : 0;
    TrimBlanks(m_fileName, TRUE, TRUE);
    CString directory, name;
    // The typed name may carry folders of its own: "letters\may" splits into a folder part,
    // combined with m_folder below, and the name "may".
    SplitDirectoryAndFile(m_fileName, &directory, &name);
    // A name that is only a folder ("letters\") names no file either.
    if (m_fileName.IsEmpty() || name.IsEmpty()) {
        CString text;
        MessageBoxFormat(MB_ICONEXCLAMATION, 0, "%s", static_cast<LPCSTR>(LoadResourceString(IDS_NO_NAME, text)));
        GotoDlgCtrl(GetDlgItem(IDC_FILE_NAME));
        return;
    }
    if (m_pTemplate) {
        CString extension;
        if (m_pTemplate->GetDocString(extension, CDocTemplate::filterExt))
            name += extension;
    }
    char combined[CPathManager::kPath] = "";
    CombinePath(combined, m_folder, directory);
    // Resolved after combining, since a folder given by the caller may still be virtual.
    const CString target = Resolve(combined);
    if (!EnsureDirectoryExists(target)) {
        CString text;
        MessageBoxFormat(MB_ICONEXCLAMATION, 0, LoadResourceString(IDS_NO_FOLDER, text), static_cast<LPCSTR>(target));
        return;
    }
    // The name keeps the case it was typed in: on a file system that tells cases apart an
    // upper-case copy would be a different name, and its extension would escape the
    // program's own "*.orv" filters.
    CString full;
    JoinPath(full, target, name);
    m_fullPath = full;
    if (FileExists(m_fullPath)) {
        CString text;
        // Any answer but Yes goes back to the open dialog, where another name can be typed.
        if (MessageBoxFormat(MB_YESNO | MB_ICONEXCLAMATION, 0, LoadResourceString(IDS_REPLACE, text),
                             static_cast<LPCSTR>(m_fullPath)) != IDYES)
            return;
    }
    EndDialog(IDOK);
}
