// The program-wide stop list: words never made keywords. It is read once, from "stoplist.txt"
// in the program's directory, when the first collection opens; a collection does not open
// without it.
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CStopList {
public:
    static constexpr int MaxWord = 127;

    // From the program's own file name: 0, -3 when its path has no backslash, -4 when the file
    // cannot be opened (the list then stays unloaded, so the next collection tries again).
    int16_t Load();
    // The file named, one word per line, each line taken whole up to 127 characters.
    int16_t LoadFile(const char* path);
    BOOL IsLoaded() const { return m_loaded; }
    // Case ignored.
    BOOL Contains(const char* word) const;
    const std::vector<CString>& GetWords() const { return m_words; }
    // Tests: a fresh run.
    void Reset();

private:
    std::vector<CString> m_words;
    BOOL m_loaded = FALSE;
};

CStopList& GetStopList();
