/*
 * Proposes a numbered file name for a scanned bitmap, lets the user change it and writes the
 * bitmap as a BMP file. DoModal keeps the bitmap handle, OnInitDialog locks the block for the
 * preview and fills in the proposal, and OnOK completes the typed path, asks before replacing and
 * saves. The lock is held until the destructor, so the bitmap has to outlive the dialog object and
 * not just the DoModal call. m_path holds the proposal or the browsed path while the dialog runs
 * and the written file once OnOK succeeds.
 */
#include "app/dialogs/acquiredpicturedialog.h"

#include "app/core/pathmanager.h"
#include "app/core/resourcestring.h"
#include "app/dialogs/messages.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/replacefile.h"
#include "platform/winframework/afxdlgs.h"
#include "platform/winframework/ddx.h"
#include "storage/errorcode.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace acquired {

namespace {

int g_counter = 0;  // lives for the run

// The buffer starts zeroed, so a resolution that writes nothing gives an empty string.
CString Resolve(LPCSTR path)
{
    char out[CPathManager::kPath] = {};
    GetPathManager().ResolvePath(path, out, FALSE, FALSE, nullptr);
    return out;
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void ResetPictureCounter() { g_counter = 0; }

BOOL MakeUniquePictureName(CString& result, LPCSTR path)
{
    CString drive, directory, base, extension;
    SplitPathComponents(Resolve(path), &drive, &directory, &base, &extension);
    if (base.GetLength() > 252)
        base = base.Left(252);
    for (int tries = 0; tries < 9999; ++tries) {
        // After number 9999 the counter is 10000, which would print as five digits.
        if (g_counter > 9999)
            g_counter = 0;
        char number[16];
        std::snprintf(number, sizeof number, "%04d", g_counter++);
        CString candidate = drive + directory + base + number + extension;
        if (!FileExists(candidate)) {
            result = candidate;
            return TRUE;
        }
    }
    return FALSE;
}

CString CompletePath(LPCSTR typed, BOOL* noBaseName)
{
    CString drive, directory, base, extension;
    SplitPathComponents(typed ? typed : "", &drive, &directory, &base, &extension);
    // Has to be noted before the defaults go in, because afterwards the base name is never empty.
    if (noBaseName)
        *noBaseName = base.IsEmpty();
    if (drive.IsEmpty())
        drive = CAcquiredPictureDialog::kDrive;
    if (directory.IsEmpty())
        directory = CAcquiredPictureDialog::kFolder;
    if (base.IsEmpty())
        base = CAcquiredPictureDialog::kBaseName;
    if (extension.IsEmpty())
        extension = CAcquiredPictureDialog::kExtension;
    return Resolve(drive + directory + base + extension);
}

// Writes nothing unless the block holds at least a full BITMAPINFOHEADER and the folder exists or
// can be made. Every failure, a null bitmap included, ends in the same message and FALSE.
BOOL SaveAcquiredBitmap(CWnd* owner, LPCSTR path, HGLOBAL bitmap)
{
    CString directory;
    SplitDirectoryAndFile(path, &directory, nullptr);
    BOOL written = FALSE;
    const auto* dib = static_cast<const uint8_t*>(bitmap ? GlobalLock(bitmap) : nullptr);
    const DWORD size = bitmap ? GlobalSize(bitmap) : 0;
    BITMAPINFOHEADER header{};
    // If the block is too small the header stays zeroed and the next test refuses it.
    if (dib && size >= sizeof header)
        std::memcpy(&header, dib, sizeof header);
    // The upper limit on size keeps 14 + size from overflowing the 32-bit file size field.
    if (dib && size >= sizeof header && header.biSize >= sizeof header && size <= 0xFFFFFFFFu - 14 &&
        (directory.IsEmpty() || EnsureDirectoryExists(directory))) {
        DWORD colours = 0;
        // A biClrUsed of 0 means a full colour table: an 8-bit bitmap then has 256 entries of 4
        // bytes, so its pixels start at 14 + 40 + 1024 = 1078.
        if (header.biBitCount <= 8)
            colours = header.biClrUsed ? header.biClrUsed : (DWORD(1) << header.biBitCount);
        uint8_t fileHeader[14] = {'B', 'M'};
        const uint32_t fileSize = 14 + size, offset = 14 + 40 + 4 * colours;
        // Bytes 2 and 10 are not aligned for 32-bit values, hence the copies.
        std::memcpy(fileHeader + 2, &fileSize, 4);
        std::memcpy(fileHeader + 10, &offset, 4);
        // A replaced file goes only once the new one is whole: a failed write leaves the old
        // one, or nothing, where the picture was to go.
        CReplacementFile file;
        written = file.Begin(DosPathToHost(static_cast<LPCSTR>(path))) == 0 &&
                  WriteAll(file.Descriptor(), fileHeader, sizeof fileHeader) && WriteAll(file.Descriptor(), dib, size);
        if (written)
            written = file.Commit() == 0;
        else
            file.Abandon();
    }
    if (dib)
        GlobalUnlock(bitmap);
    if (!written)
        ShowLibraryMessage(owner, CAcquiredPictureDialog::IDS_NOT_WRITTEN, 0, MB_OK | MB_ICONEXCLAMATION, path);
    return written;
}

}  // namespace acquired

BEGIN_MESSAGE_MAP(CAcquiredPictureDialog, CBaseDialog)
ON_COMMAND(IDC_BROWSE, OnBrowse)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CAcquiredPictureDialog::CAcquiredPictureDialog(CWnd* parent) : CBaseDialog(IDD, parent) {}

CAcquiredPictureDialog::~CAcquiredPictureDialog()
{
    // The preview was handed a pointer into the locked block, so it lets go before the unlock.
    m_preview.Release();
    if (m_bits)
        GlobalUnlock(m_bitmap);
}

int CAcquiredPictureDialog::DoModal(COrvDoc* document, HGLOBAL bitmap)
{
    // Both are set before the base call, since OnInitDialog runs inside it and locks m_bitmap.
    m_document = document;
    m_bitmap = bitmap;
    return CBaseDialog::DoModal();
}

BOOL CAcquiredPictureDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_preview.Init(this, IDC_PREVIEW);
    if (m_bitmap && !m_bits)
        m_bits = GlobalLock(m_bitmap);
    m_preview.Show(static_cast<const BITMAPINFOHEADER*>(m_bits), m_bits ? GlobalSize(m_bitmap) : 0);
    CString proposal;
    acquired::MakeUniquePictureName(proposal, CString(kDrive) + kFolder + kBaseName + kExtension);
    m_path = proposal;
    // The box shows the bare file name; on OK, CompletePath supplies the default drive and folder
    // again.
    SetDlgItemText(IDC_FILE, FindFileName(proposal));
    return TRUE;
}

void CAcquiredPictureDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_NAME, m_pictureName);
    DDX_Text(dx, IDC_FILE, m_fileName);
    DDX_Check(dx, IDC_ADD_TO_COLLECTION, m_addToCollection);
}

// Answering anything but Yes to the replace question, or a failed save, leaves the dialog open for
// another try.
void CAcquiredPictureDialog::OnOK()
{
    if (!GetDlgItem(IDC_FILE)) {
        EndDialog(IDOK);
        return;
    }
    GetDlgItemText(IDC_NAME, m_pictureNameRead);
    CString typed;
    GetDlgItemText(IDC_FILE, typed);
    BOOL noBaseName = FALSE;
    CString path = acquired::CompletePath(typed, &noBaseName);
    // CompletePath has already put in "pict", so numbering that path gives a name such as
    // pict0003.bmp instead of plain pict.bmp.
    if (noBaseName) {
        CString unique;
        if (acquired::MakeUniquePictureName(unique, path))
            path = unique;
    }
    if (FileExists(path) &&
        ShowLibraryMessage(this, IDS_REPLACE, 0, MB_YESNO | MB_ICONQUESTION, static_cast<LPCSTR>(path)) != IDYES)
        return;
    if (!acquired::SaveAcquiredBitmap(this, path, m_bitmap)) {
        m_path.Empty();
        return;
    }
    m_path = path;
    // Fills the public members through DoDataExchange while the controls still exist.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

// Starts from m_path, not from what is typed in the box. The strings title, directory and file
// must live until DoModal returns, because the file dialog works with raw pointers to them.
void CAcquiredPictureDialog::OnBrowse()
{
    CString directory, file;
    SplitDirectoryAndFile(m_path, &directory, &file);
    if (!directory.IsEmpty())
        EnsureDirectoryExists(directory);
    CString title;
    LoadResourceString(IDS_BROWSE_TITLE, title);
    CFileDialog dialog(FALSE, "bmp", file.IsEmpty() ? nullptr : static_cast<LPCSTR>(file),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, "Bitmap Files (*.BMP)|*.bmp||", this);
    RemoveTrailingBackslash(directory, TRUE);
    if (!directory.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = directory;
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    m_path = dialog.GetPathName();
    // The full path goes into the box, so OnOK keeps the chosen drive and folder.
    SetDlgItemText(IDC_FILE, m_path);
}

LRESULT CAcquiredPictureDialog::OnDrawItem(WPARAM id, LPARAM item)
{
    if (static_cast<int>(id) != IDC_PREVIEW)
        return Default();
    m_preview.Draw(reinterpret_cast<const DRAWITEMSTRUCT*>(item));
    return TRUE;
}
