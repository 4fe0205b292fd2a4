// The most recently used document paths: kept in a section of the configuration file
// and shown as numbered items of the File menu.
#pragma once

#include "platform/framework/cstring.h"

#include <vector>

class CCmdUI;

class CRecentFileList {
public:
    // maxDisplay: the longest display name (-1: names are never shortened).
    CRecentFileList(UINT base, const char* section, const char* entryFormat, int size, int maxDisplay = 30);

    int GetSize() const { return static_cast<int>(m_names.size()); }
    const CString& operator[](int i) const { return m_names[static_cast<size_t>(i)]; }

    // The path becomes entry 0; when it was among the first n - 1 entries (ignoring
    // case) it moves up, otherwise the last entry drops out.
    void Add(const char* path);
    void Remove(int i);
    void ReadList();
    // Deletes the whole section first, then writes the entries that are not empty.
    void WriteList();
    // 0 when entry i is empty. A file of the current directory shows its title only;
    // others are shortened (unless the maximum is -1).
    BOOL GetDisplayName(CString& text, int i, const char* currentDir, int currentDirLength,
                        BOOL atLeastName = TRUE) const;
    // The path when it fits; else the root, "\..." and as many trailing components as
    // fit; when not even that fits, the title (with atLeastName) or nothing.
    static void AbbreviateName(CString& path, int maxLength, BOOL atLeastName);
    // Fills the menu from the update state of the first recent-file command.
    void UpdateMenu(CCmdUI* cmdUI);

private:
    UINT m_base;
    CString m_section;
    CString m_entryFormat;
    int m_maxDisplay;
    std::vector<CString> m_names;
    CString m_originalText;
};
