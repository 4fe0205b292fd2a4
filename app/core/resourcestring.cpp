/*
 * Serves resource strings from the cache, bound to the library that SetResourceLibrary names, and
 * passes them through the product texts when there are any.
 */
#include "app/core/resourcestring.h"

#include "app/core/producttexts.h"

#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "platform/resources/resource.h"
#include "storage/stringcache.h"

#include <new>

namespace {

HINSTANCE g_resourceLibrary;

int LoadFromResourceLibrary(UINT id, LPSTR buffer, int size) { return LoadString(g_resourceLibrary, id, buffer, size); }

}  // namespace

void SetResourceLibrary(HINSTANCE module)
{
    g_resourceLibrary = module;
    GetResourceStringCache().SetModule(module);
    // Without a library the hook is taken out, so CString does not load from a null module.
    CString::SetLoadStringHook(module ? LoadFromResourceLibrary : nullptr);
}

HINSTANCE GetResourceLibrary() { return g_resourceLibrary; }

CStringCache& GetResourceStringCache()
{
    static CStringCache cache;
    return cache;
}

CString& LoadRawResourceString(UINT id, CString& text)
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

CString& LoadResourceString(UINT id, CString& text)
{
    // The product texts fetch the string with LoadRawResourceString; calling LoadResourceString
    // from there would come straight back here without end.
    if (CProductTexts* texts = GetProductTexts())
        return texts->LoadString(id, text);
    return LoadRawResourceString(id, text);
}
