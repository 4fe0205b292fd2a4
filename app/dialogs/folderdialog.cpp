/*
 * Drives the common open dialog as a folder picker. RunWithFlags resets the state and runs the
 * dialog, and OnFileNameOK then takes the text of the edit, normalizes it if asked and hands it to
 * ValidateFolder. That method loops over ClassifyPath, which asks the disk, and Tell, which speaks
 * to the user. m_result carries the verdict back: 0 keeps the dialog open and becomes the answer
 * on Cancel, 1 lets it close.
 */
#include "app/dialogs/folderdialog.h"

#include "app/dialogs/messages.h"
#include "platform/kernel/system.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "winkit/basedialog.h"

namespace {

constexpr UINT IDS_CREATE_CAPTION = 34;
constexpr UINT IDS_MUST_EXIST = 47, IDS_CREATE = 48, IDS_IS_FILE = 50, IDS_NOT_WRITABLE = 51, IDS_EMPTY = 53;
constexpr UINT IDS_NOT_CREATED = 412;

// Critical-error boxes stay off while the disk is asked.
class QuietErrors {
public:
    // SetErrorMode replaces the mode of the whole process and returns the former one, so the
    // destructor must put that back on every way out of ClassifyPath.
    QuietErrors() : m_old(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietErrors() { SetErrorMode(m_old); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    UINT m_old;
};

}  // namespace

BEGIN_MESSAGE_MAP(CFolderDialog, CFileDialog)
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_MESSAGE(CBaseDialog::kHelpHitTest, OnHelpHitTest)
END_MESSAGE_MAP()

CFolderDialog::CFolderDialog(CWnd* parent)
    : CFileDialog(TRUE, nullptr, "dummy", OFN_HIDEREADONLY | OFN_ENABLETEMPLATE | OFN_NOVALIDATE | OFN_NOTESTFILECREATE,
                  nullptr, parent)
{
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(static_cast<WORD>(IDD));
}

WORD CFolderDialog::RunWithFlags(WORD flags)
{
    m_flags = flags;
    m_result = 0;
    m_initialPending = 0;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpstrInitialDir = nullptr;
    if (!m_path.IsEmpty()) {
        m_initialPending = 1;
        m_ofn.lpstrInitialDir = m_path;
    }
    if (DoModal() != IDOK)
        m_result = 0;
    // The pointer borrowed m_path's buffer, so it is dropped before a later change of m_path can
    // leave it dangling.
    m_ofn.lpstrInitialDir = nullptr;
    return m_result;
}

BOOL CFolderDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    DialogManager::DialogOpened(this, static_cast<int>(IDD));
    SendDlgItemMessage(IDC_FOLDER, EM_LIMITTEXT, 255);
    return TRUE;
}

void CFolderDialog::OnDestroy()
{
    DialogManager::DialogClosed(this, static_cast<int>(IDD));
    Default();
}

void CFolderDialog::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    DialogManager::DialogActivated(this, static_cast<int>(IDD), state, other, minimized);
    Default();
}

void CFolderDialog::OnLBSelChangedNotify(UINT, UINT, UINT)
{
    // The first notification comes from the dialog's own start, so the edit gets the caller's path
    // as given; later ones copy the label of the folder being browsed.
    if (m_initialPending) {
        m_initialPending = 0;
        SetDlgItemText(IDC_FOLDER, m_path);
        return;
    }
    char shown[257] = {};
    GetDlgItemText(IDC_CURRENT, shown, sizeof shown);
    SetDlgItemText(IDC_FOLDER, shown);
}

BOOL CFolderDialog::OnFileNameOK()
{
    char typed[257] = {};
    GetDlgItemText(IDC_FOLDER, typed, sizeof typed);
    m_path = typed;
    m_result = 0;
    // An empty path skips normalizing so that ValidateFolder can report it. A path that fails to
    // normalize leaves m_result at 0 without a message.
    if ((m_flags & kNormalize) && !m_path.IsEmpty()) {
        if (NormalizePath(m_path, FALSE))
            m_result = ValidateFolder(m_path, m_flags);
    } else {
        m_result = ValidateFolder(m_path, m_flags);
    }
    if (m_result == 0) {
        SendDlgItemMessage(IDC_FOLDER, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        GotoDlgCtrl(GetDlgItem(IDC_FOLDER));
        return TRUE;
    }
    return FALSE;
}

WORD CFolderDialog::ClassifyPath(const CString& path, WORD flags)
{
    QuietErrors quiet;
    if (FileExists(path))
        return kFile;
    if (!DirectoryExists(path))
        return kNoFolder;
    // The answers are bits: 1 for a folder, 2 for writable, so kWritableFolder is 3. With
    // kNoWriteAccess the write test is skipped and even a writable folder answers 1.
    if ((flags & kNoWriteAccess) || !IsDirectoryWritable(path))
        return kFolder;
    return kWritableFolder;
}

int CFolderDialog::Tell(UINT textId, const CString& path, WORD flags, UINT style, UINT captionId)
{
    if (flags & kQuiet)
        return (style & MB_YESNO) ? IDYES : IDOK;
    return ShowLibraryMessage(this, textId, captionId, style, static_cast<LPCSTR>(path));
}

WORD CFolderDialog::ValidateFolder(const CString& path, WORD flags)
{
    if (flags & kAcceptAny)
        return 1;
    if (path.IsEmpty()) {
        Tell(IDS_EMPTY, path, flags, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    bool created = false;
    // Two passes at most. A missing folder with flags 0 classifies as 0, is created after a Yes,
    // and the second pass classifies it again, so a new folder must pass the same write check as
    // an old one.
    for (;;) {
        const WORD c = ClassifyPath(path, flags);
        if (c & kFile) {
            Tell(IDS_IS_FILE, path, flags, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        const bool exists = (c & kFolder) != 0;
        if (exists || (flags & kNeedNotExist)) {
            if (!exists || (flags & kNoWriteAccess) || (c & 2))
                return 1;
            Tell(IDS_NOT_WRITABLE, path, flags, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        // Missing, and it must exist: made once at most.
        if (created)
            return 0;
        // Order decides between flags: kNeedNotExist has already accepted a missing folder above,
        // and kMustExist refuses here before kCreateSilently is looked at.
        if (flags & kMustExist) {
            Tell(IDS_MUST_EXIST, path, flags, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        if (!(flags & kCreateSilently) &&
            Tell(IDS_CREATE, path, flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDS_CREATE_CAPTION) != IDYES)
            return 0;
        if (!EnsureDirectoryExists(path)) {
            Tell(IDS_NOT_CREATED, path, flags, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        created = true;
    }
}
