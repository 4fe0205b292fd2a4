/*
 * Reads a text file of words, one to a line, into a list kept for the program's life, and looks
 * words up in it by a plain walk.
 */
#include "content/stoplist.h"

#include <new>
#include <string>

#include "platform/framework/stdiofile.h"
#include "platform/kernel/dosfs.h"
#include "storage/fileutil.h"

int16_t CStopList::Load()
{
    std::string module = GetModuleFileNameString();
    size_t cut = module.find_last_of('\\');
    if (cut == std::string::npos)
        return -3;
    // The cut keeps the backslash: C:\App\prog.exe gives C:\App\stoplist.txt.
    return LoadFile((module.substr(0, cut + 1) + "stoplist.txt").c_str());
}

int16_t CStopList::LoadFile(const char* path)
{
    try {
        CStdioFile file;
        if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText))
            return -4;
        // The words gather in a local list that is swapped in after the last line, so an exception
        // halfway leaves m_words and m_loaded as they were.
        std::vector<CString> words;
        CString line;
        while (ReadTextLine(file, line))
            words.push_back(line.GetLength() > MaxWord ? line.Left(MaxWord) : line);
        file.Close();
        m_words.swap(words);
        m_loaded = TRUE;
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return -4;
}

BOOL CStopList::Contains(const char* word) const
{
    if (!word)
        return FALSE;
    for (const CString& entry : m_words)
        if (entry.CompareNoCase(word) == 0)
            return TRUE;
    return FALSE;
}

void CStopList::Reset()
{
    m_words.clear();
    m_loaded = FALSE;
}

CStopList& GetStopList()
{
    static CStopList list;
    return list;
}
