// The DOS-style file system over the host's: a drive table, path mapping, per-drive
// current directories, directory search, attributes, rename and delete, temporary names,
// free space and the directories the platform names.
//
// Paths inside the system keep the DOS form ("C:\ORV\USER001\USER.INI"), CP1252 bytes.
// DosPathToHost maps such a path once, at the edge: the drive letter through the drive
// table, '\' to '/', each existing component matched without regard to case, the rest
// kept as given, CP1252 converted to UTF-8. A path that begins with '/' is already a host
// path: it passes through (still case-resolved).
//
// Default drive table: C: is the user's data directory ($XDG_DATA_HOME/orv, or
// ~/.local/share/orv), fixed; the program drive (P: by default) is the installation
// directory ($ORV_INSTALL_DIR, or the directory of the running program), fixed. A
// settings file ($ORV_DRIVES_INI, or $XDG_CONFIG_HOME/orv/drives.ini) may add or replace
// drives:
//     [Settings]  ProgramDrive=P  CurrentDrive=C  WindowsDirectory=C:\WINDOWS
//                 SystemDirectory=C:\WINDOWS\SYSTEM
//     [D]         Path=/media/cdrom  Type=cdrom|fixed|removable|remote|auto  Label=ORVCD
// Tests call SetDriveMapping / ResetDriveTable with their own temporary directories.
#pragma once

#include "platform/base/windef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- drive table -----------------------------------------------------------------------
// Drive types as GetDriveType answers them (0 = no such drive). DRIVE_CDROM is the table's
// own kind: GetDriveType reports it as DRIVE_REMOTE, as the old platform did, and
// IsCdRomDrive tells it apart.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

struct DriveMapping {
    char letter = 0;       // 'A' .. 'Z'
    std::string hostRoot;  // absolute host directory, no trailing '/' (except "/")
    UINT type = DRIVE_FIXED;
    std::string label;  // CP1252, at most 11 characters, upper case; empty = none
};

// Maps a drive letter (either case) to a host directory. The label is upper-cased and cut
// to 11 characters. Replaces any earlier mapping of the letter; the drive's current
// directory becomes its root.
void SetDriveMapping(char letter, std::string_view hostDir, UINT type = DRIVE_FIXED, std::string_view label = {});
void RemoveDriveMapping(char letter);
std::optional<DriveMapping> GetDriveMapping(char letter);
std::vector<DriveMapping> GetDriveMappings();
// Drops every mapping (and current directories) and builds the default table again from
// the environment and the settings file. Called lazily on first use.
void ResetDriveTable();
// Drops every mapping; tests then map exactly the drives they need.
void ClearDriveTable();
// Creates the drive's root directory with every missing level (start-up does this for the
// user's data drive C:); false when the drive is not mapped or the root cannot be made.
bool EnsureDriveRootExists(char letter);

// The drive that holds the installation (default 'P').
char GetProgramDrive();
void SetProgramDrive(char letter);

// Windows and system directory stand-ins, DOS paths (defaults "C:\WINDOWS" and
// "C:\WINDOWS\SYSTEM" on the user's data drive, so profile writes to bare names work).
void SetWindowsDirectory(std::string_view dosPath);
void SetSystemDirectory(std::string_view dosPath);
std::string GetWindowsDirectoryString();
std::string GetSystemDirectoryString();
// The old calls: copy at most size - 1 characters and a zero; answer the full length (a
// value >= size means the buffer was too small and nothing useful was stored).
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);

// Old-style drive queries. drive: 0 = A. CD-ROM drives answer DRIVE_REMOTE.
UINT GetDriveType(int drive);
BOOL IsCdRomDrive(int drive);
// The drive's label, "" when it has none.
std::string GetDriveLabel(char letter);

// The user's settings and data directories of the program: $XDG_CONFIG_HOME/orv and
// $XDG_DATA_HOME/orv (~/.config/orv and ~/.local/share/orv when unset or not absolute).
std::string XdgConfigDirectory();
std::string XdgDataDirectory();
// Earlier versions kept the profiles in the data directory's WINDOWS folder. Moves every
// *.INI file found there (name matched without case) into the settings directory, unless
// a file of that name is already there, and answers the names moved; the old files are
// gone afterwards, so this happens once. Failures are written to *errors.
std::vector<std::string> MoveOldSettings(std::string* errors = nullptr);

// ---- path mapping ------------------------------------------------------------------------
// A DOS path (drive path, rooted, relative to the current drive and directory) or a host
// path to a host path. Answers "" when the path names an unmapped drive or a network
// (\\server\share) path.
std::string DosPathToHost(std::string_view path);
// A host path to the DOS path of the drive whose root holds it (the longest root wins),
// UTF-8 converted to CP1252; a host path under no drive comes back with '/' as it is.
std::string HostPathToDos(std::string_view hostPath);
// The length of a DOS path's root: "\\\\server\\share" of a network path, 2 for "C:", else 0
// (a network path without a server or share has none).
int DosPathRootLength(const char* path);

// ---- current drive and directories (the C run time's calls) --------------------------
// _getdrive: 1 = A. _chdrive: 0 on success, -1 when the drive is not mapped.
int _getdrive();
int _chdrive(int drive);
// "X:\DIR" of drive (0 = current, 1 = A); copies at most maxlen - 1 characters; null
// when the drive is not mapped or the buffer is too small.
char* _getdcwd(int drive, char* buffer, int maxlen);
char* _getcwd(char* buffer, int maxlen);
// Sets the current directory of the path's drive (the current drive stays); 0 or -1.
int _chdir(LPCSTR path);
std::string GetCurrentDirectoryString(char letter = 0);

// ---- DOS errors --------------------------------------------------------------------------
constexpr WORD DOSERR_NONE = 0;
constexpr WORD DOSERR_INVALID_FUNCTION = 1;
constexpr WORD DOSERR_FILE_NOT_FOUND = 2;
constexpr WORD DOSERR_PATH_NOT_FOUND = 3;
constexpr WORD DOSERR_TOO_MANY_OPEN_FILES = 4;
constexpr WORD DOSERR_ACCESS_DENIED = 5;
constexpr WORD DOSERR_INVALID_HANDLE = 6;
constexpr WORD DOSERR_NOT_ENOUGH_MEMORY = 8;
constexpr WORD DOSERR_INVALID_DRIVE = 15;
constexpr WORD DOSERR_CURRENT_DIRECTORY = 16;
constexpr WORD DOSERR_NOT_SAME_DEVICE = 17;
constexpr WORD DOSERR_NO_MORE_FILES = 18;
constexpr WORD DOSERR_WRITE_PROTECT = 19;
constexpr WORD DOSERR_NOT_READY = 21;
constexpr WORD DOSERR_GENERAL_FAILURE = 31;
constexpr WORD DOSERR_SHARING_VIOLATION = 32;
constexpr WORD DOSERR_LOCK_VIOLATION = 33;
constexpr WORD DOSERR_DISK_FULL = 39;
constexpr WORD DOSERR_FILE_EXISTS = 80;
// The DOS error for a host errno (ENOENT -> 2, EACCES -> 5, ENOSPC -> 39, ...); the one
// mapping every file operation of the layer uses.
WORD DosErrorFromErrno(int err);
// The same for a call on hostPath, telling a missing file (2) from a missing directory
// (3) when err is ENOENT.
WORD DosErrorForHostPath(int err, const std::string& hostPath);

// ---- attributes, rename, delete, directories ----------------------------------------------
constexpr BYTE _A_NORMAL = 0x00;
constexpr BYTE _A_RDONLY = 0x01;
constexpr BYTE _A_HIDDEN = 0x02;
constexpr BYTE _A_SYSTEM = 0x04;
constexpr BYTE _A_VOLID = 0x08;
constexpr BYTE _A_SUBDIR = 0x10;
constexpr BYTE _A_ARCH = 0x20;

// Attributes of a host entry: directory 0x10, regular file 0x20, read-only when the owner
// cannot write it, hidden for names starting with '.', system for anything that is
// neither a file nor a directory and for a symbolic link to a directory (so recursive
// scans, which skip system entries, do not follow links).
// _dos_getfileattr: 0 or a DOS error. _dos_setfileattr changes only the read-only bit.
WORD _dos_getfileattr(LPCSTR path, WORD* attributes);
WORD _dos_setfileattr(LPCSTR path, WORD attributes);

// 0 or a DOS error. Rename replaces an existing target (one step; the old target is never
// removed first). The failure switches "rename" and "remove" make them fail with 5.
WORD DosRename(std::string_view from, std::string_view to);
WORD DosRemove(std::string_view path);
WORD DosMkdir(std::string_view path);  // one level, mode 0777 & umask
WORD DosRmdir(std::string_view path);

// The C run time's forms over DOS paths: 0, or -1 with errno set.
int _mkdir(LPCSTR path);
int _rmdir(LPCSTR path);
int _unlink(LPCSTR path);
// mode: 0 exists, 2 writable, 4 readable, 6 both.
int _access(LPCSTR path, int mode);

struct DosFileStatus {
    BYTE attributes = 0;
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since 1970
    int64_t mtimeNsec = 0;
    int64_t atime = 0;
    int64_t ctime = 0;
};
// 0 or a DOS error.
WORD DosGetFileStatus(std::string_view path, DosFileStatus& status);
// Sets access and modification times (seconds since 1970); 0 or a DOS error.
WORD DosSetFileTimes(std::string_view path, int64_t atime, int64_t mtime);

// ---- directory search ---------------------------------------------------------------------
// One search in the manner of the DOS find-first/next calls. The pattern's last component
// holds '*' and '?' matched without case (a trailing ".*" also matches names without an
// extension, "*.*" matches everything). Entries come in the file system's order.
// Which entries match the attribute mask (DOS rules): files always, read-only ones too;
// directories, hidden and system entries only when their bit is in the mask; a mask of
// exactly _A_VOLID answers only the drive's volume label, in 8.3 form (a label longer
// than 8 characters has a dot after the eighth). "." and ".." come with directories,
// except at a drive root.
struct DosFindData {
    BYTE attrib = 0;
    WORD wr_time = 0;  // DOS packed time and date of the last write
    WORD wr_date = 0;
    DWORD size = 0;    // cut to 32 bits
    std::string name;  // as on disk (long names stay long), CP1252
    // The name leads back to this entry: Windows-1252 holds the host's name (a name in
    // another script, or not in UTF-8, comes with '?' in its place) and it holds none of
    // \ / : * ? " < > | or a control character, which a DOS path reads otherwise.
    bool exactName = true;
    std::shared_ptr<struct DosFindState> state;
};
// 0 with the first entry, DOSERR_NO_MORE_FILES when nothing matches in an existing
// directory, DOSERR_PATH_NOT_FOUND when the directory does not exist.
WORD DosFindFirst(std::string_view pattern, WORD attributeMask, DosFindData& data);
// 0 with the next entry, DOSERR_NO_MORE_FILES at the end.
WORD DosFindNext(DosFindData& data);
void DosFindClose(DosFindData& data);
// True when name matches the DOS wildcard pattern without regard to case.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// ---- free space ---------------------------------------------------------------------------
struct DosDiskFree {
    DWORD total_clusters = 0;  // cut to 32 bits
    DWORD avail_clusters = 0;
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    uint64_t availBytes = 0;  // full-width answers
    uint64_t totalBytes = 0;
    uint64_t clusterBytes = 0;
};
// drive: 1 = A (0 = current). 0 or DOSERR_INVALID_DRIVE.
WORD _dos_getdiskfree(unsigned drive, DosDiskFree* free);
// Free bytes for the file system that holds the path (DOS or host); -1 when unknown.
int64_t GetPathFreeBytes(std::string_view path);

// ---- temporary names ------------------------------------------------------------------------
// The host's temporary directory ($TMPDIR, else /tmp) as a path the system can use.
std::string GetDefaultTempDirectory();
// A name "<directory>\<prefix><6 characters>" that names no existing entry; nothing is
// created (the old _tempnam). An empty directory means GetDefaultTempDirectory. Answers
// "" when the directory does not exist.
std::string MakeUniqueTempName(std::string_view directory, std::string_view prefix);
// The same name, created atomically (O_CREAT | O_EXCL, mode 0600): answers the open host
// descriptor (read-write) and the name, or -1 (failure switch "tempfile").
int CreateUniqueTempFile(std::string_view directory, std::string_view prefix, std::string& name);
// The same name made a folder atomically (mkdir, mode 0700): the user's alone, for a file
// that must carry a name of its own (an extension another program reads). Answers the name,
// or "" (failure switch "tempfile").
std::string CreateUniqueTempFolder(std::string_view directory, std::string_view prefix);
// Writes every byte to a host descriptor, going on after an interruption or a short write:
// 0, or the errno that stopped it (ENOSPC when a write makes no progress).
int WriteAllToHost(int fd, const void* data, size_t size);
// The old _tempnam: a malloc'd copy of MakeUniqueTempName, freed with free(); null on
// failure.
char* _tempnam(LPCSTR directory, LPCSTR prefix);

// ---- path splitting (the C run time's calls) ------------------------------------------------
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;
// Drive ("X:"), directory (up to and with the last '\' or '/'), base name and extension
// (from the last dot after the directory, dot included). Each out may be null; each is
// cut to its _MAX_ size.
void _splitpath(LPCSTR path, char* drive, char* dir, char* fname, char* ext);
// drive (a letter, with ':' added when missing) + dir (with '\' added when missing) +
// fname + ext (with '.' added when missing); out holds at least _MAX_PATH (260) bytes.
void _makepath(char* out, LPCSTR drive, LPCSTR dir, LPCSTR fname, LPCSTR ext);

// ---- module file name -----------------------------------------------------------------------
// The program's DOS path: the installation directory on the program drive and the
// running program's file name. Copies at most size - 1 characters; answers the length
// stored. The instance is ignored.
int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size);
std::string GetModuleFileNameString();
// Test hook: the whole DOS path GetModuleFileName reports (empty = the running program).
void SetModuleFileNameOverride(std::string_view fileName);
