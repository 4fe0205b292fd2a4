// The keyword table (".KDR": key 1 text, key 2 number): in index 1 each keyword with its id as
// record id and the item numbers that carry it as data (4 bytes each, little-endian, in the
// order they were added); in index 2 its id with its text (and NUL) as data. The user header
// holds the last id given out (ids start at 1).
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "content/keyedtables.h"

class CKeywordKey : public CCatalogueKey {
public:
    uint32_t GetId() const override { return m_id; }
    void SetId(uint32_t id) override { m_id = id; }

    std::vector<uint32_t> m_items;

private:
    uint32_t m_id = 0;
};

class CKeywordTable : public CKeyedTable {
public:
    // A new keyword id, its index-2 record written; negative on failure (-27).
    virtual int32_t AddKeyword(const char* text);

    // The keyword exactly; with readList its item numbers. -27 when it is not there.
    int16_t LookupKeyword(const char* text, CKeywordKey& key, BOOL readList);
    // A word, or a prefix ending in "*" (the first keyword beginning with it, case ignored).
    // -2 for an empty word or prefix, -27 when none is found.
    int16_t FindKeyword(const char* word, CKeywordKey& key, BOOL readList);
    // The keyword after the one found last that begins with the same prefix; -27 after the last.
    int16_t FindNextKeyword(const char* word, CKeywordKey& key, BOOL readList);
    // -4 when the file is not open, -27 when the id is not there.
    int16_t GetKeywordText(uint32_t id, CString& text);
    // Adds the key's item numbers to its keyword, made first when new: the keyword's id, or a
    // negative error.
    int32_t AddItemsToKeyword(CKeywordKey& key);
    int32_t AddItemToKeyword(uint32_t item, const char* word);
    // Removes the item number's first occurrence from the keyword LookupKeyword found; the
    // keyword goes with its last item, so that a search no longer finds a deleted item.
    int16_t RemoveItemFromKeyword(uint32_t item, CKeywordKey& key);

    uint32_t GetLastKeywordId() const { return m_lastId; }

private:
    int16_t ReadList(CKeywordKey& key);
    int16_t WriteList(const CKeywordKey& key);
    int16_t TakeCurrent(CKeywordKey& key, BOOL readList);

    uint32_t m_lastId = 0;
};
