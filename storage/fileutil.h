// File, directory and disk helpers over the platform's DOS-style file system (drive
// table, names matched without regard to case), text-line reading, huge memory moves and
// the system's version answers. Every function answers as stated and never throws.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/kernel/dosfs.h"

class CStdioFile;

// 1 when a search for "*.*" in the directory finds a file or reports no more files.
BOOL DirectoryExists(const char* path);
// Creates every missing directory of the path; 0 when a creation failed.
BOOL EnsureDirectoryExists(const char* path);
// 1 when a file "$$$$$$$$.$$$" can be created in the directory (it is removed again).
BOOL IsDirectoryWritable(const char* path);
// 1 when the path names an entry that is neither a directory nor a volume label.
BOOL FileExists(const char* path);
// The framework's file-exception cause for a search of the path: 0 (none) when an entry
// named exactly like the path's file name (A-Z folded) is found; flags bit 0x0002 leaves
// read-only files out of the search.
int CheckFileExists(const char* path, WORD flags);
// Seconds since 1970; 0 when the file's status cannot be read.
int64_t GetFileModificationTime(const char* path);

// Free bytes of the path's drive or network share; -1 when it cannot be found out.
int64_t GetDiskFreeBytes(const char* path);
// Free bytes and cluster size of a drive (letter in either case); -1 for a letter outside
// A to Z or a drive that is not there.
int64_t GetDriveFreeBytes(char letter);
LONG GetDriveClusterSize(char letter);
UINT GetDriveTypeOfLetter(char letter);
// 1 when byte-range locking works on this system.
BOOL IsFileLockingAvailable();

void GetWindowsDirectoryString(CString& out);
void GetSystemDirectoryString(CString& out);
// The local time now, broken down; a failing clock counts as time 0.
void GetCurrentLocalTime(struct tm& time);

// One line of any length without its line end; 0 at the end of the file.
BOOL ReadTextLine(CStdioFile& file, CString& line);

// Starts the program of a command line (split into arguments, never given to a shell); 1
// when it started.
BOOL RunProgram(const char* commandLine, UINT show);

// Overlap-safe moves and fills of any length (32-bit counts).
void HugeMemMove(const void* source, void* destination, DWORD count);
void HugeMemSet(void* destination, BYTE value, DWORD count);

BOOL IsWindowsNT();
// version: the system's version word with the major version in the high byte
// (3.10 = 0x030A); newer: not NT and at least 3.95 (863); windows3: neither, major 3.
void GetWindowsVersionInfo(BOOL* isNT, BOOL* newer, BOOL* windows3, WORD* version);

// One directory search in the manner of the DOS find-first/next calls.
class CFileFinder {
public:
    CFileFinder() = default;
    ~CFileFinder();
    CFileFinder(const CFileFinder&) = delete;
    CFileFinder& operator=(const CFileFinder&) = delete;

    BOOL FindFirst(const char* pattern, WORD attributes);
    BOOL FindNext();
    const char* GetName() const { return m_data.name.c_str(); }
    BYTE GetAttributes() const { return m_data.attrib; }

private:
    DosFindData m_data;
};

// Guards a flag word it does not own against re-entry.
class CReentryGuard {
public:
    explicit CReentryGuard(WORD& flag) : m_flag(flag) {}
    ~CReentryGuard();
    CReentryGuard(const CReentryGuard&) = delete;
    CReentryGuard& operator=(const CReentryGuard&) = delete;

    // Takes the word when it is 0 (answers 1); 0 when someone else holds it.
    BOOL Enter();

private:
    WORD& m_flag;
    BOOL m_owner = FALSE;
};
