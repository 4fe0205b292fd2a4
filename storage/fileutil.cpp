/*
 * Wraps DOS-style file calls and system queries so that callers get plain answers: error codes
 * become 0, -1 or a framework exception cause. The path helpers first bring a path into the form
 * the calls need, such as a closing separator or a bare drive number. Where framework file objects
 * can throw, in the lock probe and the line reader, the exception is caught, deleted and turned
 * into an ordinary result. The two classes at the end hold state between calls: an open directory
 * search, and ownership of a flag word.
 */
#include "storage/fileutil.h"

#include <cstring>
#include <string>

#include "platform/base/cp1252.h"
#include "platform/base/format.h"
#include "platform/framework/cfile.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/stdiofile.h"
#include "platform/kernel/process.h"
#include "platform/kernel/system.h"
#include "storage/pathutil.h"

namespace {

// An empty path stays empty and "C:" stays "C:", so both keep meaning a current directory; adding
// a backslash would turn them into a root.
std::string WithSeparator(const char* path)
{
    std::string text = path ? path : "";
    if (!text.empty() && text.back() != '\\' && text.back() != '/' && text.back() != ':')
        text += '\\';
    return text;
}

// The drive number of the DOS calls (1 = A) for a letter in either case; 0 when none.
unsigned DriveNumber(char letter)
{
    char upper = AnsiUpperChar(letter);
    return upper >= 'A' && upper <= 'Z' ? static_cast<unsigned>(upper - 'A' + 1) : 0;
}

// The version word with the major version in the high byte.
WORD SwappedVersion()
{
    // GetVersion has the major version in the low byte. Swapping makes versions comparable as
    // numbers: 3.10 arrives as 0x0A03 and becomes 0x030A.
    WORD low = LOWORD(GetVersion());
    return static_cast<WORD>((LOBYTE(low) << 8) | HIBYTE(low));
}

}  // namespace

BOOL DirectoryExists(const char* path)
{
    DosFindData data;
    WORD error = DosFindFirst(WithSeparator(path) + "*.*", _A_NORMAL, data);
    DosFindClose(data);
    // An existing directory may have nothing to list, such as an empty root, so running out of
    // files also counts as success.
    return error == DOSERR_NONE || error == DOSERR_NO_MORE_FILES ? 1 : 0;
}

BOOL EnsureDirectoryExists(const char* path)
{
    CString normal(path ? path : "");
    NormalizePath(normal, TRUE);
    std::string text = normal.str();
    AnsiToOem(text.data(), text.data());
    int rootLength = PathRootLength(text.c_str());
    if (rootLength == 0)
        return 0;
    // Creation starts after the share, or after the drive's backslash.
    size_t start = static_cast<size_t>(rootLength) + 1;
    if (text.size() < start)
        return 0;
    // Each backslash ends one prefix, and parents are created before children. With a root length
    // of 2, "C:\A\B\" is cut at 4 and 6, giving "C:\A" and then "C:\A\B". A last name with no
    // backslash after it is not created here. Directories made before a failure remain.
    for (size_t cut = text.find('\\', start); cut != std::string::npos; cut = text.find('\\', cut + 1)) {
        std::string prefix = text.substr(0, cut);
        if (!DirectoryExists(prefix.c_str()) && _mkdir(prefix.c_str()) != 0)
            return 0;
    }
    return 1;
}

BOOL IsDirectoryWritable(const char* path)
{
    std::string probe = WithSeparator(path) + "$$$$$$$$.$$$";
    CFile file;
    if (!file.Open(probe.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return 0;
    // The file has to be closed before it can be removed; Abort closes it without throwing.
    file.Abort();
    DosRemove(probe);
    return 1;
}

BOOL FileExists(const char* path)
{
    WORD attributes = 0;
    if (!path || _dos_getfileattr(path, &attributes) != DOSERR_NONE)
        return 0;
    return (attributes & (_A_SUBDIR | _A_VOLID)) == 0 ? 1 : 0;
}

int CheckFileExists(const char* path, WORD flags)
{
    if (!path)
        return CFileException::fileNotFound;
    DosFindData data;
    WORD error = DosFindFirst(path, (flags & 0x0002) ? _A_NORMAL : _A_RDONLY, data);
    // A DOS search accepts wildcards, so "*.TXT" could succeed by finding "A.TXT". Comparing the
    // found name with the requested one turns such a match into not found.
    if (error == DOSERR_NONE && !AsciiEqualNoCase(data.name, FindFileName(path)))
        error = DOSERR_FILE_NOT_FOUND;
    DosFindClose(data);
    if (error == DOSERR_NO_MORE_FILES)
        error = DOSERR_FILE_NOT_FOUND;
    return error == DOSERR_NONE ? CFileException::none : CFileException::OsErrorToException(error);
}

int64_t GetFileModificationTime(const char* path)
{
    CFileStatus status;
    if (!path || !CFile::GetStatus(path, status))
        return 0;
    return static_cast<int64_t>(status.m_mtime.GetTime());
}

int64_t GetDiskFreeBytes(const char* path)
{
    CString root;
    if (!GetPathRoot(path, root))
        return -1;
    // A two-character root such as "C:" is asked by drive letter; any other root is passed on as a
    // path, closed with a backslash.
    if (root.GetLength() == 2 && root[1] == ':')
        return GetDriveFreeBytes(root[0]);
    return GetPathFreeBytes(root.str() + "\\");
}

int64_t GetDriveFreeBytes(char letter)
{
    unsigned drive = DriveNumber(letter);
    DosDiskFree free;
    if (drive == 0 || _dos_getdiskfree(drive, &free) != DOSERR_NONE)
        return -1;
    return static_cast<int64_t>(free.availBytes);
}

LONG GetDriveClusterSize(char letter)
{
    unsigned drive = DriveNumber(letter);
    DosDiskFree free;
    if (drive == 0 || _dos_getdiskfree(drive, &free) != DOSERR_NONE)
        return -1;
    // For example, 8 sectors of 512 bytes give 4096.
    return static_cast<LONG>(free.sectors_per_cluster * free.bytes_per_sector);
}

// This call counts drives from 0 for A, unlike the disk-free calls, which count from 1.
UINT GetDriveTypeOfLetter(char letter) { return GetDriveType(AnsiUpperChar(letter) - 'A'); }

BOOL IsFileLockingAvailable()
{
    WORD version = SwappedVersion();
    // Only versions 3.00 and 3.10 are probed; every other version is answered with 1 straight
    // away.
    if (version != 0x0300 && version != 0x030A)
        return 1;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (GetDriveTypeOfLetter(letter) != DRIVE_FIXED)
            continue;
        std::string probe;
        for (int number = 0; number < 500 && probe.empty(); ++number) {
            std::string name = WinFormat("%c:\\ORV%05d.$$$", letter, number);
            WORD attributes = 0;
            // A failed attribute query is taken to mean the name is unused. That matters because
            // modeCreate would empty an existing file. If all 500 names are taken, the drive is
            // skipped.
            if (_dos_getfileattr(name.c_str(), &attributes) != DOSERR_NONE)
                probe = name;
        }
        if (probe.empty())
            continue;
        CFile file;
        if (!file.Open(probe.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive))
            continue;
        bool locked = false;
        try {
            // LockRange throws when the lock is refused. The exception is swallowed so that the
            // probe file is still removed and the next fixed drive gets its turn; one successful
            // lock settles the answer.
            file.LockRange(0, 1);
            locked = true;
        } catch (CException* e) {
            e->Delete();
        }
        file.Abort();
        DosRemove(probe);
        if (locked)
            return 1;
    }
    return 0;
}

// The inner call without arguments is a different overload that returns the text, so this does not
// recurse. At most 259 characters are kept.
void GetWindowsDirectoryString(CString& out) { out = CString(GetWindowsDirectoryString().substr(0, 259)); }

void GetSystemDirectoryString(CString& out) { out = CString(GetSystemDirectoryString().substr(0, 259)); }

void GetCurrentLocalTime(struct tm& time)
{
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1))
        now = 0;
    struct tm* local = std::localtime(&now);
    if (local) {
        // localtime returns a shared structure that later calls may overwrite, hence the copy.
        time = *local;
    } else {
        std::memset(&time, 0, sizeof time);
    }
}

BOOL ReadTextLine(CStdioFile& file, CString& line)
{
    std::string text;
    bool any = false;
    try {
        char piece[128];
        // Each read yields at most 127 characters, so a 300-character line is gathered as 127, 127
        // and 46 before its newline is dropped.
        while (file.ReadString(piece, sizeof piece)) {
            any = true;
            size_t length = std::strlen(piece);
            if (length > 0 && piece[length - 1] == '\n') {
                text.append(piece, length - 1);
                break;
            }
            text.append(piece, length);
        }
    } catch (CException* e) {
        // A read error ends the line like the end of the file does; text gathered before it is
        // still delivered.
        e->Delete();
    }
    line = CString(text);
    // The flag, not the text, signals the end: a blank line gives an empty string and 1.
    return any ? 1 : 0;
}

// WinExec reports failure with values below 32.
BOOL RunProgram(const char* commandLine, UINT show) { return WinExec(commandLine, show) >= 32 ? 1 : 0; }

void HugeMemMove(const void* source, void* destination, DWORD count)
{
    // The argument order is the reverse of memmove's. A zero count skips the call, so the pointers
    // may then be null.
    if (count)
        std::memmove(destination, source, count);
}

void HugeMemSet(void* destination, BYTE value, DWORD count)
{
    if (count)
        std::memset(destination, value, count);
}

BOOL IsWindowsNT() { return (GetWinFlags() & WF_WINNT) ? 1 : 0; }

void GetWindowsVersionInfo(BOOL* isNT, BOOL* newer, BOOL* windows3, WORD* version)
{
    WORD word = SwappedVersion();
    BOOL nt = IsWindowsNT();
    // 4.00 is 0x0400, or 1024, and counts as newer; 3.10 is 778 and does not. On NT both this and
    // the windows3 answer are 0.
    BOOL isNewer = !nt && word >= 863;
    if (version)
        *version = word;
    if (isNT)
        *isNT = nt;
    if (newer)
        *newer = isNewer;
    if (windows3)
        *windows3 = !nt && !isNewer && HIBYTE(word) == 3;
}

CFileFinder::~CFileFinder() { DosFindClose(m_data); }

BOOL CFileFinder::FindFirst(const char* pattern, WORD attributes)
{
    // Ends the previous search first, so one finder can be used for several patterns in turn.
    DosFindClose(m_data);
    return DosFindFirst(pattern ? pattern : "", attributes, m_data) == DOSERR_NONE ? 1 : 0;
}

BOOL CFileFinder::FindNext() { return DosFindNext(m_data) == DOSERR_NONE ? 1 : 0; }

CReentryGuard::~CReentryGuard()
{
    // A guard that was refused must leave the word alone, or it would release it while the outer
    // holder is still running.
    if (m_owner)
        m_flag = 0;
}

BOOL CReentryGuard::Enter()
{
    // A second Enter on the guard that already holds the word is refused too, but that guard still
    // clears it when destroyed.
    if (m_flag != 0)
        return 0;
    m_flag = 1;
    m_owner = TRUE;
    return 1;
}
