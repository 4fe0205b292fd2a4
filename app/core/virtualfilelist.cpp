/*
 * Finds a file that is named in a list file (*.VFL) instead of lying in its own directory.
 * FindInVirtualFileLists searches the directory where the file was expected and hands each list to
 * LookUpVirtualFileList, which reads the base line, looks for the name among the entries and
 * builds a reference from the base folder. An empty string means not found.
 */
#include "app/core/virtualfilelist.h"

#include "app/core/pathmanager.h"
#include <cstdlib>
#include "platform/kernel/dosfs.h"
#include "platform/kernel/system.h"
#include "storage/pathutil.h"

#include <cstring>
#include <string>

CString CPathManager::LookUpVirtualFileList(LPCSTR listPath, LPCSTR fileName, LPCSTR virtualPath)
{
    CVirtualFileListReader reader(listPath);
    if (reader.Open() != 0)
        return CString();
    // The base line has to be read before the entries.
    const char* base = reader.ReadBaseLine();
    if (!base)
        return CString();
    std::string folder = base;
    CString wanted(fileName);
    for (;;) {
        const char* entry = reader.ReadEntry();
        if (!entry)
            return CString();
        if (wanted.CompareNoCase(entry) == 0)
            break;
    }
    char combined[kPath], real[kPath];
    CombinePath(combined, folder.c_str(), fileName);
    CString upper(combined);
    upper.MakeUpper();
    if (ExpandMacro(upper, real, nullptr) == pathkind::Invalid)
        return CString();
    return MakeFileReference(real, virtualPath);
}

CString CPathManager::FindInVirtualFileLists(LPCSTR virtualPath)
{
    char expanded[kPath];
    if (ExpandMacro(virtualPath, expanded, nullptr) == pathkind::Invalid)
        return CString();
    // Ends up behind the last backslash or colon: "C:\ART\CAT.TIF" gives "CAT.TIF".
    const char* name = virtualPath;
    for (const char* p = virtualPath; *p; ++p)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    std::string fileName = name;
    char* cut = FindFileName(expanded);
    *cut = '\0';
    std::string pattern = expanded;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != ':')
        pattern += '\\';
    std::string directory = pattern;
    pattern += "*.VFL";
    // Keeps the system's critical-error box away while a drive without a disk is searched; the old
    // mode is restored below.
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    CString answer;
    DosFindData data;
    if (DosFindFirst(pattern, 1, data) == 0) {
        // The first list that gives an answer ends the search.
        do {
            answer = LookUpVirtualFileList((directory + data.name).c_str(), fileName.c_str(), virtualPath);
        } while (answer.IsEmpty() && DosFindNext(data) == 0);
        DosFindClose(data);
    }
    SetErrorMode(mode);
    return answer;
}
