// Rendered glyph masks kept between drawings under one byte budget with least-recently-used
// eviction across every font and context. The cache is also the table of font instances.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "storage/hashtable.h"

class CGlyphTable;

class CGlyphBitmapKey : public CHashKey {
public:
    CGlyphBitmapKey(WORD code = 0, LONG effect = 0) : m_code(code), m_effect(effect) {}
    void ComputeHash() override { m_hash = DWORD(m_effect) * 16 ^ m_code; }
    BOOL Equals(const CHashKey& other) const override
    {
        auto* o = dynamic_cast<const CGlyphBitmapKey*>(&other);
        return o && o->m_code == m_code && o->m_effect == m_effect;
    }
    WORD m_code;
    LONG m_effect;
};

struct GlyphBitmapHeader {
    WORD m_width = 0;
    WORD m_height = 0;
    BYTE* m_bits = nullptr;  // height rows of ((width + 31) / 32) * 4 bytes, taken over
    int16_t m_bounds[4] = {};
    LONG m_originX = 0;
    LONG m_originY = 0;
};

class CGlyphBitmap : public CHashEntry {
public:
    CGlyphBitmap(WORD code, LONG effect, const GlyphBitmapHeader& header);
    ~CGlyphBitmap() override;
    CHashKey* GetKey() override { return &m_key; }
    // ((width + 31) / 32) * height * 4.
    DWORD GetSize();

    CGlyphBitmapKey m_key;
    GlyphBitmapHeader m_bitmap;
    CGlyphTable* m_owner = nullptr;
    CGlyphBitmap* m_prev = nullptr;  // towards the most recently used end
    CGlyphBitmap* m_next = nullptr;

private:
    BOOL m_sizeKnown = FALSE;
    DWORD m_size = 0;
};

class CBitmapCache : public CHashTable {
public:
    CBitmapCache(DWORD budget, DWORD largest);
    ~CBitmapCache() override;

    // Makes room for a bitmap of the size; FALSE when it cannot be cached.
    BOOL MakeRoom(DWORD size);
    void LinkFront(CGlyphBitmap* bitmap);
    void Unlink(CGlyphBitmap* bitmap);

    DWORD m_inUse = 0;
    DWORD m_budget;
    DWORD m_largest;
    CGlyphBitmap* m_mostRecent = nullptr;
    CGlyphBitmap* m_leastRecent = nullptr;
};

class CGlyphTable : public CHashTable {
public:
    explicit CGlyphTable(CBitmapCache* cache);
    ~CGlyphTable() override;
    CHashEntry* Find(CHashKey* key) override;
    int Add(CHashEntry* entry) override;
    void Remove(CHashEntry* entry) override;

    CBitmapCache* m_cache;
};

extern CBitmapCache* g_bitmapCache;
