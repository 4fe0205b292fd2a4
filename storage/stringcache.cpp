#include "storage/stringcache.h"

#include "platform/framework/exceptions.h"
#include "platform/resources/resource.h"

namespace {

constexpr int kBufferStep = 64;

}  // namespace

void CStringCache::SetModule(HINSTANCE module)
{
    if (module == m_hModule)
        return;
    Clear();
    m_hModule = module;
}

CStringCacheEntry* CStringCache::Find(UINT id)
{
    const int n = GetCount();
    if (m_nSearchPos >= n)
        m_nSearchPos = 0;
    for (int k = 0; k < n; ++k) {
        const int i = (m_nSearchPos + k) % n;
        if (m_entries[i]->GetID() == id) {
            m_nSearchPos = i;
            return m_entries[i].get();
        }
    }
    return nullptr;
}

CStringCacheEntry* CStringCache::Load(UINT id)
{
    if (m_nLimit > 0)
        while (GetCount() > 0 && GetCount() >= m_nLimit)
            DropOldest();
    CStringCacheEntry* entry = nullptr;
    TRY
    {
        // The loader cuts a string to the buffer; a length reaching size - 1 may
        // have been cut, so the buffer grows until the string fits with room left.
        CString text;
        int size = kBufferStep;
        int length;
        for (;;) {
            length = LoadString(m_hModule, id, text.GetBuffer(size - 1), size);
            if (length < size - 1)
                break;
            size += kBufferStep;
        }
        text.ReleaseBuffer(length);
        if (length > 0) {
            m_entries.push_back(std::make_unique<CStringCacheEntry>(id, std::move(text)));
            entry = m_entries.back().get();
        }
    }
    CATCH_ALL(e) { entry = nullptr; }
    END_CATCH_ALL
    return entry;
}

CStringCacheEntry* CStringCache::Get(UINT id)
{
    CStringCacheEntry* entry = Find(id);
    return entry ? entry : Load(id);
}

void CStringCache::Clear()
{
    m_entries.clear();
    m_nSearchPos = 0;
}

void CStringCache::DropOldest()
{
    if (m_entries.empty())
        return;
    m_entries.erase(m_entries.begin());
    // The search position follows its entry down by one.
    if (m_nSearchPos > 0)
        --m_nSearchPos;
}
