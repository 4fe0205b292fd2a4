/*
 * Holds the glyph masks of many glyph tables in one recency list with one byte count, so all
 * tables share the same budget. A table's Add asks the cache for room before it stores a bitmap,
 * and that may evict bitmaps of other tables through their owners' Remove. Find moves a hit to the
 * front, which leaves the longest unused bitmap at the tail.
 */
#include "text/fonts/bitmapcache.h"

#include <cstdlib>

CBitmapCache* g_bitmapCache = nullptr;

CGlyphBitmap::CGlyphBitmap(WORD code, LONG effect, const GlyphBitmapHeader& header)
    : m_key(code, effect), m_bitmap(header)
{
}

CGlyphBitmap::~CGlyphBitmap() { std::free(m_bitmap.m_bits); }

DWORD CGlyphBitmap::GetSize()
{
    if (!m_sizeKnown) {
        // Rows are padded to whole 32-bit units: 33 pixels wide and 10 high gives 2 * 10 * 4 = 80
        // bytes.
        m_size = DWORD((m_bitmap.m_width + 31) / 32) * m_bitmap.m_height * 4;
        m_sizeKnown = TRUE;
    }
    return m_size;
}

CBitmapCache::CBitmapCache(DWORD budget, DWORD largest) : CHashTable(301), m_budget(budget), m_largest(largest) {}

CBitmapCache::~CBitmapCache() { RemoveAll(); }

BOOL CBitmapCache::MakeRoom(DWORD size)
{
    if (m_budget == 0)
        return TRUE;
    // Sizes were worked out in signed 16 bits: from 32768 bytes on they came out above any
    // largest size.
    if (size > m_largest || size >= 0x8000)
        return FALSE;
    // The subtraction is unsigned and wraps when more is in use than the budget, hence the second
    // test.
    if (m_budget - m_inUse >= size && m_inUse <= m_budget)
        return TRUE;
    // Tested before evicting, so a bitmap that can never fit does not empty the cache.
    if (m_budget < size)
        return FALSE;
    while (m_leastRecent && (m_inUse > m_budget || m_budget - m_inUse < size))
        m_leastRecent->m_owner->Remove(m_leastRecent);
    return m_budget - m_inUse >= size;
}

void CBitmapCache::LinkFront(CGlyphBitmap* b)
{
    b->m_prev = nullptr;
    b->m_next = m_mostRecent;
    if (m_mostRecent)
        m_mostRecent->m_prev = b;
    m_mostRecent = b;
    if (!m_leastRecent)
        m_leastRecent = b;
}

void CBitmapCache::Unlink(CGlyphBitmap* b)
{
    (b->m_prev ? b->m_prev->m_next : m_mostRecent) = b->m_next;
    (b->m_next ? b->m_next->m_prev : m_leastRecent) = b->m_prev;
    b->m_prev = b->m_next = nullptr;
}

CGlyphTable::CGlyphTable(CBitmapCache* cache) : CHashTable(127), m_cache(cache) {}

CGlyphTable::~CGlyphTable() { RemoveAll(); }

CHashEntry* CGlyphTable::Find(CHashKey* key)
{
    auto* found = static_cast<CGlyphBitmap*>(CHashTable::Find(key));
    if (found && m_cache && found->m_owner == this) {
        m_cache->Unlink(found);
        m_cache->LinkFront(found);
    }
    return found;
}

int CGlyphTable::Add(CHashEntry* entry)
{
    auto* bitmap = dynamic_cast<CGlyphBitmap*>(entry);
    if (!bitmap || !m_cache || !m_cache->MakeRoom(bitmap->GetSize()) || !CHashTable::Add(bitmap))
        return 0;
    bitmap->m_owner = this;
    m_cache->LinkFront(bitmap);
    m_cache->m_inUse += bitmap->GetSize();
    return 1;
}

void CGlyphTable::Remove(CHashEntry* entry)
{
    auto* bitmap = dynamic_cast<CGlyphBitmap*>(entry);
    if (bitmap && bitmap->m_owner == this && m_cache) {
        // Uncounted and unlinked before the base call, while the entry is certainly still there.
        m_cache->m_inUse -= bitmap->GetSize();
        m_cache->Unlink(bitmap);
        bitmap->m_owner = nullptr;
    }
    CHashTable::Remove(entry);
}
