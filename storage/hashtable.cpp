/*
 * Implements a chained hash table that owns its entries: removing an entry also deletes it. Each
 * entry carries its bucket number and both chain links, so it can be in one table at a time and is
 * unlinked without a search by key. Find remembers its last hit to answer repeated lookups
 * quickly, and Remove must drop that pointer before deleting the entry.
 */
#include "storage/hashtable.h"

#include <new>

DWORD CHashKey::GetHash()
{
    if (!m_bHashComputed) {
        ComputeHash();
        m_bHashComputed = TRUE;
    }
    return m_hash;
}

CHashTable::CHashTable(int bucketCount)
{
    // Bucket numbers are kept in a SHORT with -1 for unlinked, hence the upper limit.
    if (bucketCount <= 0 || bucketCount > 0x7FFF)
        return;
    // The trailing parentheses zero the array, so each chain starts empty.
    m_ppBuckets = new (std::nothrow) CHashEntry*[bucketCount]();
    if (m_ppBuckets)
        m_nBuckets = bucketCount;
}

CHashTable::~CHashTable()
{
    CHashTable::RemoveAll();
    delete[] m_ppBuckets;
}

CHashEntry* CHashTable::Find(CHashKey* key)
{
    if (!key)
        return nullptr;
    if (m_pLastFound) {
        if (m_pLastFound->GetKey()->Equals(*key))
            return m_pLastFound;
        m_pLastFound = nullptr;
    }
    if (!m_ppBuckets)
        return nullptr;
    for (CHashEntry* at = m_ppBuckets[BucketOf(*key)]; at; at = at->m_pNextInBucket) {
        if (at->GetKey()->Equals(*key)) {
            m_pLastFound = at;
            return at;
        }
    }
    return nullptr;
}

int CHashTable::Add(CHashEntry* entry)
{
    if (!entry || !m_ppBuckets)
        return 0;
    CHashKey* key = entry->GetKey();
    if (!key)
        return 0;
    // An entry linked into a table has its chain links in use: linking it again would
    // make its bucket run in a circle.
    assert(entry->m_nBucket == -1);
    const int bucket = BucketOf(*key);
    entry->m_pPrevInBucket = nullptr;
    // New entries go to the head without a check for an equal key, so a chain walk meets the
    // newest duplicate first.
    entry->m_pNextInBucket = m_ppBuckets[bucket];
    if (entry->m_pNextInBucket)
        entry->m_pNextInBucket->m_pPrevInBucket = entry;
    m_ppBuckets[bucket] = entry;
    entry->m_nBucket = static_cast<SHORT>(bucket);
    return 1;
}

BOOL CHashTable::Contains(const CHashEntry* entry) const
{
    if (!m_ppBuckets || entry->m_nBucket < 0 || entry->m_nBucket >= m_nBuckets)
        return FALSE;
    for (const CHashEntry* at = m_ppBuckets[entry->m_nBucket]; at; at = at->m_pNextInBucket)
        if (at == entry)
            return TRUE;
    return FALSE;
}

void CHashTable::Remove(CHashEntry* entry)
{
    if (!entry)
        return;
    // An entry linked in another table is left alone, while one never linked is simply deleted.
    if (entry->m_nBucket != -1 && !Contains(entry))
        return;
    if (m_pLastFound == entry)
        m_pLastFound = nullptr;
    if (entry->m_nBucket != -1) {
        if (entry->m_pPrevInBucket)
            entry->m_pPrevInBucket->m_pNextInBucket = entry->m_pNextInBucket;
        else
            m_ppBuckets[entry->m_nBucket] = entry->m_pNextInBucket;
        if (entry->m_pNextInBucket)
            entry->m_pNextInBucket->m_pPrevInBucket = entry->m_pPrevInBucket;
    }
    entry->m_nBucket = -1;
    entry->m_pPrevInBucket = entry->m_pNextInBucket = nullptr;
    delete entry;
}

void CHashTable::RemoveAll()
{
    if (!m_ppBuckets)
        return;
    for (int b = 0; b < m_nBuckets; ++b)
        while (m_ppBuckets[b])
            Remove(m_ppBuckets[b]);
}

DWORD HashBytes(const void* bytes, int n)
{
    const auto* p = static_cast<const BYTE*>(bytes);
    DWORD sum = 0;
    for (int i = 0; i < n; ++i) {
        // Bytes 1, 2, 3 get 32, 16 and 0 added, which gives 54. The term wraps as a signed 16-bit
        // value: 2048 places before the last byte it is -32768.
        const auto weight = static_cast<SHORT>(static_cast<WORD>(16 * (n - 1 - i)));
        sum += p[i] + static_cast<DWORD>(static_cast<LONG>(weight));
    }
    return sum;
}
