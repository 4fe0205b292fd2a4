// The cache of resource strings loaded by id from one resource module, kept by the
// application behind LoadResourceString and used directly by dialogs and bars
// (Find first, then Load). Entries stay at their address until they are dropped,
// so callers may keep the pointer they get while the cache lives.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CStringCacheEntry {
public:
    CStringCacheEntry(UINT id, CString text) : m_nID(id), m_string(std::move(text)) {}

    UINT GetID() const { return m_nID; }
    const CString& GetString() const { return m_string; }
    operator LPCSTR() const { return m_string; }

private:
    UINT m_nID;
    CString m_string;
};

class CStringCache {
public:
    CStringCache() = default;
    explicit CStringCache(HINSTANCE module) : m_hModule(module) {}
    CStringCache(const CStringCache&) = delete;
    CStringCache& operator=(const CStringCache&) = delete;

    // Binds the cache to a module; a different module empties it first.
    void SetModule(HINSTANCE module);
    void SetInstance(HINSTANCE module) { SetModule(module); }
    HINSTANCE GetModule() const { return m_hModule; }

    // The cached entry of an id, searched round from the last hit; null when absent.
    CStringCacheEntry* Find(UINT id);
    // Loads the string into a new entry, dropping the oldest entries at the limit.
    // Null, with nothing cached, for a missing (empty) string or any failure.
    // Does not look for an existing entry: Find comes first.
    CStringCacheEntry* Load(UINT id);
    // Find, else Load.
    CStringCacheEntry* Get(UINT id);

    void Clear();
    void DropOldest();

    // 0 means no limit, as the application leaves it.
    void SetLimit(int limit) { m_nLimit = limit; }
    int GetLimit() const { return m_nLimit; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    HINSTANCE m_hModule;
    std::vector<std::unique_ptr<CStringCacheEntry>> m_entries;  // oldest first
    int m_nSearchPos = 0;
    int m_nLimit = 0;
};
