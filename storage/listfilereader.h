// Line-based list files: a virtual file list (".VFL") names files that appear in its
// folder but lie in the base folder of its second line; the font file list of the font
// engine has the same form with another header. The name is resolved through the storage
// files' file-name hook (the path manager in the program).
//
//   line 1   the header (compared without case)
//   line 2   the base folder (a virtual path; in upper case when the reader asks for it)
//   then     entries "[n[.m],]name"; '#' lines and empty lines skipped, 79 characters a line
#pragma once

#include "platform/base/windef.h"
#include "storage/bufferedstoragefile.h"

#include <cstdint>

class CListFileReader {
public:
    explicit CListFileReader(LPCSTR path, BOOL upperCase);
    virtual ~CListFileReader();

    // 0, -14 when the first line is not the header, or the line reader's error.
    ERRORCODE Open();
    // The next line (in upper case when the reader was made so), or null at the end.
    const char* ReadBaseLine();
    // The next entry's name, or null at the end; the numbers stay in First and Second
    // (n.m gives m and n, n gives n and 0, none gives 0 and 0).
    const char* ReadEntry();
    int16_t GetFirstNumber() const { return m_first; }
    int16_t GetSecondNumber() const { return m_second; }

protected:
    virtual const char* GetHeader() const = 0;

private:
    BOOL NextLine();

    CTextStorageFile m_file;
    BOOL m_upper;
    char m_line[80] = {};
    int16_t m_first = 0;
    int16_t m_second = 0;
};

class CVirtualFileListReader : public CListFileReader {
public:
    explicit CVirtualFileListReader(LPCSTR path) : CListFileReader(path, TRUE) {}

protected:
    const char* GetHeader() const override { return "Tarrowbend Virtual File List"; }
};

class CFontFileListReader : public CListFileReader {
public:
    explicit CFontFileListReader(LPCSTR path) : CListFileReader(path, FALSE) {}

protected:
    const char* GetHeader() const override { return "Tarrowbend Font File List"; }
};
