/*
 * Sends a raster picture through an outside program and puts the saved result back.
 * PhotoEditorCommand finds the picture and calls EditInPhotoEditor, which exports the graphic to
 * memory, writes it into a HandOverFolder, spawns the program, waits in CPhotoEditorWait and reads
 * the file back. The exported bytes stay in memory throughout, because comparing them with the
 * file is how an unchanged picture is recognised. The picture is replaced only in the last step,
 * so an earlier return leaves its graphic as it was.
 */
#include "app/photoeditor.h"

#include "app/core/appprofile.h"
#include "app/dialogs/messages.h"
#include "app/pictureops.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/bytedevice.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/process.h"
#include "platform/kernel/ticks.h"
#include "platform/user/winuser.h"
#include "storage/storagefile.h"
#include "storage/tempstoragefile.h"
#include "view/selection/selection.h"
#include "winkit/basedialog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the editor may leave for the picture: larger files are not read back.
constexpr uintmax_t kLargestResult = 256u << 20;
constexpr UINT kPollTimer = 1, kPollMs = 100;

void Say(CWnd* parent, UINT id, const std::string& argument = {})
{
    ShowLibraryMessage(parent, id, 0, MB_OK | MB_ICONEXCLAMATION, argument.c_str());
}

// The folder of the user's alone that holds the file handed over, removed with whatever the
// editor left in it (its backups too) on every road out.
class HandOverFolder {
public:
    HandOverFolder()
    {
        const char* temp = CStorageFile::GetTempDirectory();
        const std::string folder = CreateUniqueTempFolder(temp && *temp ? temp : GetDefaultTempDirectory(),
                                                          NumberedTempPrefix("~xxxP"));
        // The folder's name comes in DOS form, while open and std::filesystem need the host's. On
        // failure m_host stays empty, which is what Made() tests.
        if (!folder.empty())
            m_host = DosPathToHost(folder);
    }
    ~HandOverFolder()
    {
        if (!m_host.empty()) {
            // The error_code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(m_host, ignored);
        }
    }
    // A copy would remove the folder while the other object still uses it.
    HandOverFolder(const HandOverFolder&) = delete;
    HandOverFolder& operator=(const HandOverFolder&) = delete;

    bool Made() const { return !m_host.empty(); }
    // Valid only after Made(): with an empty m_host the path would lie in the root directory.
    std::string File() const { return m_host + "/PICTURE.BMP"; }

private:
    std::string m_host;
};

// Created exclusively, mode 0600, never through a link: 0 or the errno.
int WriteNewFile(const std::string& host, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const int error = WriteAllToHost(fd, bytes.data(), bytes.size());
    ::close(fd);
    return error;
}

// The wait while the editor runs: polls the process, ends with IDOK when it has ended (its
// status kept), IDABORT at the limit, IDCANCEL when the user stops waiting.
class CPhotoEditorWait : public CBaseDialog {
public:
    CPhotoEditorWait(pid_t pid, DWORD limitMs, CWnd* parent)
        : CBaseDialog(photoedit::IDD_WAIT, parent), m_pid(pid), m_limit(limitMs)
    {}

    BOOL OnInitDialog() override
    {
        CBaseDialog::OnInitDialog();
        // Set before the first Poll(), which measures the limit from it.
        m_start = ::GetTickCount();
        SetTimer(kPollTimer, kPollMs);
        // An editor that has already ended closes the dialog at once, without waiting for the
        // first timer tick.
        Poll();
        return TRUE;
    }

    // The exit status, to be read after DoModal() and only when that answered IDOK.
    int m_status = kProcessRunning;

protected:
    void OnTimer(UINT) { Poll(); }
    void OnDestroy()
    {
        KillTimer(kPollTimer);
        CBaseDialog::OnDestroy();
    }
    void Poll()
    {
        // A timer message may still arrive after EndDialog; without this it would ask for the
        // process again and overwrite m_status.
        if (m_done)
            return;
        m_status = WaitForProcess(m_pid, 0);
        // Tested before the limit, so an editor found ended on the last poll still counts as
        // finished.
        if (m_status != kProcessRunning) {
            m_done = true;
            EndDialog(IDOK);
        } else if (::GetTickCount() - m_start >= m_limit) {
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000100 gives 0x200, 512 ms.
            m_done = true;
            EndDialog(IDABORT);
        }
    }

    pid_t m_pid;
    DWORD m_limit;
    DWORD m_start = 0;
    bool m_done = false;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPhotoEditorWait, CBaseDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

}  // namespace

BOOL CanEditInPhotoEditor(CPictureObject* picture)
{
    CGraphicRecord* record = picture ? picture->LockGraphicRecord() : nullptr;
    if (!record)
        return FALSE;
    // Copied out because the record may not be read once it is released.
    const int16_t kind = record->m_graphic_kind;
    ReleaseRecordReadOnly(record);
    for (int16_t raster : {GRAPHIC_TIFF, GRAPHIC_PCX, GRAPHIC_GIF, GRAPHIC_CUT, GRAPHIC_BMP, GRAPHIC_PHOTOCD,
                           GRAPHIC_JPEG, GRAPHIC_PSD})
        if (kind == raster)
            return TRUE;
    return FALSE;
}

BOOL EditInPhotoEditor(COrvDoc* document, CPictureObject* picture, CWnd* parent)
{
    if (!document || !CanEditInPhotoEditor(picture))
        return FALSE;
    // The picture as a BMP file, in a folder of its own so that it keeps a name with the
    // extension the editor reads.
    CByteBlockDevice written;
    {
        // Locked afresh, since CanEditInPhotoEditor released its own lock. The release below comes
        // before the error test, so both outcomes pass through it.
        CGraphicRecord* record = picture->LockGraphicRecord();
        if (!record)
            return FALSE;
        const ERRORCODE error = record->ExportAsBmp(&written);
        ReleaseRecordReadOnly(record);
        if (error != ERRORCODE_None) {
            Say(parent, photoedit::IDS_NOT_WRITTEN, "error " + std::to_string(error));
            return FALSE;
        }
    }
    // Lives to the end of the function, so the file is still there when it is read back and each
    // return below removes it.
    HandOverFolder folder;
    if (!folder.Made()) {
        Say(parent, photoedit::IDS_NOT_WRITTEN, "no temporary folder could be made");
        return FALSE;
    }
    const std::string file = folder.File();
    if (const int error = WriteNewFile(file, written.Bytes())) {
        Say(parent, photoedit::IDS_NOT_WRITTEN, std::strerror(error));
        return FALSE;
    }

    const CAppProfile& profile = GetAppProfile();
    const CString setting = profile.GetIniString(photoedit::kSection, photoedit::kProgramKey,
                                                 photoedit::kDefaultProgram);
    std::vector<std::string> args = SplitCommandLine(static_cast<LPCSTR>(setting));
    if (args.empty()) {
        Say(parent, photoedit::IDS_NOT_STARTED, "no program is named");
        return FALSE;
    }
    // Added after the split, as one argument of its own, so a space in the path cannot break it in
    // two.
    args.push_back(file);
    const UINT started = SpawnProgram(args);
    // As with WinExec, a value below 32 is an error code and not a started program.
    if (started < 32) {
        Say(parent, photoedit::IDS_NOT_STARTED,
            args.front() + (started == WINEXEC_FILE_NOT_FOUND || started == WINEXEC_PATH_NOT_FOUND
                                ? " is not there"
                                : " cannot be run"));
        return FALSE;
    }
    const INT16 seconds = profile.GetIniInt(photoedit::kSection, photoedit::kWaitKey, photoedit::kDefaultWaitSeconds);
    // Zero or a negative setting falls back to the default, 3600 s or 3,600,000 ms. The largest
    // INT16, 32767 s, still fits a DWORD as milliseconds.
    CPhotoEditorWait wait(GetLastSpawnedProcess(), DWORD(seconds > 0 ? seconds : photoedit::kDefaultWaitSeconds) * 1000,
                          parent);
    const int waited = wait.DoModal();
    if (waited != IDOK) {
        // The editor is the user's program: it keeps running, only its result is not taken.
        Say(parent, waited == IDCANCEL ? photoedit::IDS_STOPPED : photoedit::IDS_NOT_FINISHED);
        return FALSE;
    }
    if (wait.m_status != 0) {
        // A status above 128 is 128 plus the signal's number: 137 reads as signal 9, while 3 reads
        // as exit status 3.
        Say(parent, photoedit::IDS_FAILED,
            wait.m_status > 128 ? "ended by signal " + std::to_string(wait.m_status - 128)
                                : "exit status " + std::to_string(wait.m_status));
        return FALSE;
    }

    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    // Checked before reading, so an oversized file is never loaded. A missing file shows up in
    // error. file_size follows links, hence the separate test that turns a link away.
    if (error || size == 0 || size > kLargestResult || std::filesystem::is_symlink(file, error)) {
        Say(parent, photoedit::IDS_NOT_A_PICTURE);
        return FALSE;
    }
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Compared byte for byte: a file saved again with the same pixels but another header counts as
    // changed.
    if (bytes == written.Bytes()) {
        Say(parent, photoedit::IDS_UNCHANGED);
        return FALSE;
    }
    // The edited picture is kept in the project under a name of its own.
    char name[64];
    // The tick count tells one edit's name from another's: at tick 123456 it is
    // 00\0001e240\PHOTO.BMP.
    std::snprintf(name, sizeof name, "%02x\\%08lx\\PHOTO.BMP", 0, static_cast<unsigned long>(::GetTickCount()));
    // Takes over the bytes, so the vector is not to be used after this. The import holds only the
    // device's address, so the device must outlive the call below.
    CByteBlockDevice device(std::move(bytes));
    CGraphicImportInfo import;
    import.m_fileName = name;
    import.m_device = &device;
    import.m_flags = 0;
    import.m_embed = 1;
    if (!ReplacePictureGraphic(document, picture, import, FALSE, photoedit::kChangeName)) {
        Say(parent, photoedit::IDS_NOT_A_PICTURE);
        return FALSE;
    }
    return TRUE;
}

// TRUE means the id was this command's, even when nothing could be edited, so the caller looks no
// further. With ui given it only sets the menu item's state; without it the same condition is
// tested again before the edit runs.
BOOL PhotoEditorCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != photoedit::kCommand)
        return FALSE;
    COrvDoc* document = view->GetProjectDocument();
    CPictureObject* picture = SelectedPicture(document);
    const BOOL can = picture && view->IsPageEditable() && CanEditInPhotoEditor(picture);
    if (ui) {
        ui->Enable(can);
    } else if (can) {
        CFrameWnd* frame = view->GetParentFrame();
        EditInPhotoEditor(document, picture, frame ? static_cast<CWnd*>(frame) : view);
    }
    return TRUE;
}
