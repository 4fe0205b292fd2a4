#include "app/core/objectlayouts.h"

#include "app/core/resourcestring.h"
#include "platform/resources/resource.h"
#include "storage/bufferedstoragefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The five numbers of an element line; what is missing counts 0, and a number beyond 16 bits
// is held at its limit.
void ParseElement(const char* line, InsetArea& area)
{
    long values[5] = {};
    const char* p = line;
    for (long& value : values) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        value = std::clamp<long>(v, -32768, 65535);
        p = end;
    }
    area.m_flags = static_cast<WORD>(values[0]);
    area.m_left = static_cast<int16_t>(std::clamp<long>(values[1], -32768, 32767));
    area.m_top = static_cast<int16_t>(std::clamp<long>(values[2], -32768, 32767));
    area.m_right = static_cast<int16_t>(std::clamp<long>(values[3], -32768, 32767));
    area.m_bottom = static_cast<int16_t>(std::clamp<long>(values[4], -32768, 32767));
}

// One line; a last line without its line end counts as a line too (the file's own reader
// answers the end of the file for it), then the end of the file follows.
ERRORCODE NextLine(CTextStorageFile& file, char* line, uint16_t size, WORD flags)
{
    const ERRORCODE error = file.ReadLine(line, size, flags);
    if (error != ERRORCODE_ShortRead || line[0] == '\0')
        return error;
    if ((flags & CTextStorageFile::SkipComments) && line[0] == '#')
        return error;
    return ERRORCODE_None;
}

}  // namespace

int CObjectLayoutList::Count() const
{
    int n = 0;
    for (CListNode* node = GetHead(); node; node = node->GetNext())
        ++n;
    return n;
}

ERRORCODE ReadLayoutList(CTextStorageFile& file, CObjectLayoutList& list)
{
    char line[kLayoutLineSize];
    for (;;) {
        ERRORCODE error = NextLine(file, line, sizeof line, CTextStorageFile::SkipComments | CTextStorageFile::SkipEmpty);
        if (error == ERRORCODE_ShortRead)
            return ERRORCODE_None;
        if (error != ERRORCODE_None)
            return error;
        auto* layout = new (std::nothrow) CObjectLayout;
        if (!layout)
            return ERRORCODE_OutOfMemory;
        layout->m_name = line;
        list.AddTail(layout);
        for (bool last = false; !last;) {
            error = NextLine(file, line, sizeof line, 0);
            if (error != ERRORCODE_None)
                return error;  // the end of the file inside a layout is the short read
            auto* element = new (std::nothrow) CLayoutElement;
            if (!element)
                return ERRORCODE_OutOfMemory;
            ParseElement(line, element->m_area);
            layout->m_elements.AddTail(element);
            const size_t length = std::strlen(line);
            last = length > 0 && line[length - 1] == '.';
        }
    }
}

ERRORCODE ReadLayoutFile(const char* fileName, CObjectLayoutList& list)
{
    CTextStorageFile file(fileName);
    file.SetBuffer(kLayoutFileBuffer);
    const ERRORCODE error = ReadLayoutList(file, list);
    file.Close();
    return error;
}

ERRORCODE LoadLayoutList(UINT stringId, CObjectLayoutList& list)
{
    char name[260] = {};
    if (::LoadString(GetResourceLibrary(), stringId, name, sizeof name) <= 0)
        return ERRORCODE_NotFound;
    return ReadLayoutFile(name, list);
}
