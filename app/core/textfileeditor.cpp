/*
 * Edits a text file by writing a changed copy beside it and then swapping the two by renaming, so
 * the original keeps its content until the commit. Open only notes the path; the first read opens
 * the input, the first write makes the numbered output, and Close either deletes that output or
 * puts it in place. The functions at the end use the editor to put the lock program's line at the
 * head of the start-up batch file.
 */
#include "app/core/textfileeditor.h"

#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/system.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"

#include <cstring>
#include <vector>

namespace {

// CFile::Remove throws for a missing file too, so callers may pass a name that does not exist.
void RemoveQuietly(LPCSTR path)
{
    TRY { CFile::Remove(path); }
    CATCH(CFileException, e) { e->Delete(); }
    END_CATCH
}

// Changes only the extension: with "BAK", C:\AUTOEXEC.BAT gives C:\AUTOEXEC.BAK. Drive and
// directory stay the same, so the renames in Close never cross volumes.
CString WithExtension(LPCSTR path, LPCSTR extension)
{
    CString drive, directory, base, ext;
    SplitPathComponents(path, &drive, &directory, &base, &ext);
    CString out;
    MakePath(out, drive, directory, base, extension);
    return out;
}

}  // namespace

// An edit that was not committed is discarded here. The exception is swallowed because none may
// leave a destructor.
CTextFileEditor::~CTextFileEditor()
{
    try {
        Close(FALSE, nullptr);
    } catch (CException* e) {
        e->Delete();
    }
}

BOOL CTextFileEditor::Open(LPCSTR path)
{
    try {
        CloseFiles();
        m_path = path;
        m_outputPath.Empty();
        return TRUE;
    } catch (CException* e) {
        e->Delete();
    }
    return FALSE;
}

void CTextFileEditor::OpenInput()
{
    if (m_input.m_hFile != CFile::hFileNull)
        return;
    CFileException error;
    // A missing file is created empty, so the first read finds the end at once instead of failing.
    UINT mode = FileExists(m_path) ? CFile::modeRead | CFile::typeText
                                   : CFile::modeCreate | CFile::modeReadWrite | CFile::typeText;
    if (!m_input.Open(m_path, mode, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, m_path);
}

void CTextFileEditor::OpenOutput()
{
    if (m_output.m_hFile != CFile::hFileNull)
        return;
    CString candidate;
    for (int i = 0; i < 500; ++i) {
        CString name = WithExtension(m_path, WinFormat("%03d", i).c_str());
        if (!FileExists(name)) {
            candidate = name;
            break;
        }
    }
    // Every name taken: a file of someone else's is never overwritten.
    if (candidate.IsEmpty())
        AfxThrowFileException(CFileException::fileNotFound, -1, m_path);
    CFileException error;
    if (!m_output.Open(candidate, CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, candidate);
    // Set only after the open succeeded, so Close never deletes a file the editor could not
    // create.
    m_outputPath = candidate;
}

BOOL CTextFileEditor::ReadLine(CString& line)
{
    OpenInput();
    char buffer[kLineLimit + 1];
    if (!m_input.ReadString(buffer, sizeof buffer)) {
        line.Empty();
        return FALSE;
    }
    size_t length = std::strlen(buffer);
    bool ended = length > 0 && buffer[length - 1] == '\n';
    // The buffer takes 1023 characters and the zero. A line of 1022 characters plus its line feed
    // just fits; without a line feed, 1022 characters or more count as too long, so a cut line is
    // never copied as two.
    if (!ended && length >= static_cast<size_t>(kLineLimit - 1))
        AfxThrowFileException(CFileException::generic, -1, m_path);
    line = buffer;
    if (!ended)
        line += '\n';
    return TRUE;
}

void CTextFileEditor::WriteLine(LPCSTR text)
{
    OpenOutput();
    m_output.WriteString(text);
}

BOOL CTextFileEditor::CopyLine()
{
    CString line;
    if (!ReadLine(line))
        return FALSE;
    WriteLine(line);
    return TRUE;
}

void CTextFileEditor::CopyRest()
{
    while (CopyLine()) {
    }
}

void CTextFileEditor::CloseFiles()
{
    try {
        if (m_input.m_hFile != CFile::hFileNull)
            m_input.Close();
    } catch (CException* e) {
        e->Delete();
    }
    try {
        if (m_output.m_hFile != CFile::hFileNull)
            m_output.Close();
    } catch (CException* e) {
        e->Delete();
    }
}

BOOL CTextFileEditor::Close(BOOL commit, CString* backupName)
{
    if (backupName)
        backupName->Empty();
    // Both files must be closed before they can be removed or renamed.
    CloseFiles();
    if (!commit) {
        if (!m_outputPath.IsEmpty())
            RemoveQuietly(m_outputPath);
        m_outputPath.Empty();
        return TRUE;
    }
    // Nothing was written, so there is no output to swap in and the edited file stays as it is.
    if (m_outputPath.IsEmpty())
        return TRUE;
    CString backup;
    if (FileExists(m_path)) {
        backup = WithExtension(m_path, "BAQ");
        if (FileExists(backup))
            backup = WithExtension(m_path, "BAK");
        // The rename needs a free name. When BAQ is taken, an older BAK is given up here.
        RemoveQuietly(backup);
        if (backupName)
            *backupName = backup;
        // From here to the next rename no file bears the original name; the handler below moves
        // the backup back if that rename fails.
        CFile::Rename(m_path, backup);
    }
    try {
        CFile::Rename(m_outputPath, m_path);
    } catch (CException*) {
        if (!backup.IsEmpty()) {
            TRY { CFile::Rename(backup, m_path); }
            CATCH(CFileException, e) { e->Delete(); }
            END_CATCH
        }
        RemoveQuietly(m_outputPath);
        m_outputPath.Empty();
        throw;
    }
    m_outputPath.Empty();
    if (!backupName && !backup.IsEmpty())
        RemoveQuietly(backup);
    return TRUE;
}

BOOL FindAutoexec(int drive, CTextFileEditor& editor)
{
    // The boot drive is the user's data drive.
    if (drive == -1 && HIWORD(GetVersion()) >= 0x0500)
        drive = 'C';
    if (drive == -1) {
        // Letters are tried in order, so the lowest fixed drive with the file wins.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (GetDriveTypeOfLetter(letter) == DRIVE_FIXED &&
                FileExists(WinFormat("%c:\\AUTOEXEC.BAT", letter).c_str())) {
                drive = letter;
                break;
            }
    }
    if (drive == -1)
        return FALSE;
    std::string path = WinFormat("%c:\\AUTOEXEC.BAT", drive);
    if (!FileExists(path.c_str()))
        return FALSE;
    return editor.Open(path.c_str());
}

BOOL CheckFileSharing(BOOL skipShareTest)
{
    if (skipShareTest)
        return TRUE;
    return IsFileLockingAvailable();
}

BOOL AddShareToAutoexec(CTextFileEditor& editor, CString& backupName, CString& message)
{
    message.Empty();
    backupName.Empty();
    try {
        if (!FindAutoexec(-1, editor)) {
            LoadResourceString(22355, message);
            return FALSE;
        }
        CString share;
        // The Windows directory comes first, so its copy is taken when both directories have one.
        for (const std::string& directory : {GetWindowsDirectoryString(), GetSystemDirectoryString()}) {
            std::string candidate = directory + "\\SHARE.EXE";
            if (FileExists(candidate.c_str())) {
                share = candidate;
                break;
            }
        }
        if (share.IsEmpty()) {
            LoadResourceString(22354, message);
            return FALSE;
        }
        // The inner handler only sets the message and throws on; the outer one deletes the
        // exception and lets the output be discarded.
        try {
            CString first;
            LoadResourceString(22356, first);
            editor.WriteLine(first);
            editor.WriteLine(share + "\n");
            editor.WriteLine("\n");
            // The old content follows the inserted lines, which therefore run first at start-up.
            editor.CopyRest();
            editor.Close(TRUE, &backupName);
        } catch (CException*) {
            LoadResourceString(22353, message);
            throw;
        }
        return TRUE;
    } catch (CException* e) {
        e->Delete();
    }
    // Reached only after an exception: removes the unfinished output.
    editor.Close(FALSE, nullptr);
    return FALSE;
}
