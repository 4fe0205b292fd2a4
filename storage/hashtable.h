// Hash table of polymorphic entries under polymorphic keys (the font list and the
// font and glyph caches). Entries chain inside their bucket through their own links,
// and the table remembers the last entry it found, since lookups of one key come in
// runs.
#pragma once

#include <cassert>

#include "platform/base/windef.h"

class CHashKey {
public:
    CHashKey() = default;
    virtual ~CHashKey() = default;
    // Sets m_hash from the key's data.
    virtual void ComputeHash() = 0;
    virtual BOOL Equals(const CHashKey& other) const = 0;

    // The hash, computed on first use.
    DWORD GetHash();

    BOOL m_bHashComputed = FALSE;
    DWORD m_hash = 0;
};

class CHashEntry {
public:
    CHashEntry() = default;
    virtual ~CHashEntry() = default;
    CHashEntry(const CHashEntry&) = delete;
    CHashEntry& operator=(const CHashEntry&) = delete;

    virtual CHashKey* GetKey() = 0;

    CHashEntry* m_pPrevInBucket = nullptr;
    CHashEntry* m_pNextInBucket = nullptr;
    SHORT m_nBucket = -1;  // -1 while in no table
};

class CHashTable {
public:
    // A bucket array that cannot be allocated leaves a table that holds nothing.
    explicit CHashTable(int bucketCount);
    // Derived tables that override Remove or RemoveAll empty themselves in their own
    // destructor; here only the base operations run.
    virtual ~CHashTable();
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // The entry whose key equals the key, or null.
    virtual CHashEntry* Find(CHashKey* key);
    // Links the entry at the head of its bucket; 1, or 0 for no entry, no key or no
    // buckets. Equal keys are not looked for.
    virtual int Add(CHashEntry* entry);
    // Unlinks and deletes the entry. An entry linked into some other table is left alone.
    virtual void Remove(CHashEntry* entry);
    // Removes (and so deletes) every entry.
    virtual void RemoveAll();

    int GetBucketCount() const { return m_nBuckets; }
    CHashEntry* GetBucketHead(int bucket) const
    {
        assert(!m_ppBuckets || (bucket >= 0 && bucket < m_nBuckets));
        return m_ppBuckets ? m_ppBuckets[bucket] : nullptr;
    }

protected:
    CHashEntry* m_pLastFound = nullptr;
    int m_nBuckets = 0;
    CHashEntry** m_ppBuckets = nullptr;

    int BucketOf(CHashKey& key) { return static_cast<int>(key.GetHash() % DWORD(m_nBuckets)); }
    BOOL Contains(const CHashEntry* entry) const;
};

// Hash of a key made of bytes: the sum of byte i + 16 * (n - 1 - i), the second term
// taken as a signed 16-bit value.
DWORD HashBytes(const void* bytes, int n);
