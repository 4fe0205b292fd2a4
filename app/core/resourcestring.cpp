#include "app/core/resourcestring.h"

#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "storage/stringcache.h"

#include <new>

CStringCache& GetResourceStringCache()
{
    static CStringCache cache;
    return cache;
}

CString& LoadResourceString(UINT id, CString& text)
{
    try {
        if (CStringCacheEntry* entry = GetResourceStringCache().Get(id)) {
            text = entry->GetString();
            return text;
        }
        text = WinFormat("(Can't load resource string: %u)", id);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return text;
}
