/*
 * Maintains keywords and the item numbers listed under them, with one index searched by text and
 * another that turns an id back into text. Exact and prefix searches end in the same step, which
 * copies the current record into the caller's key and marks it as found. Adding looks the keyword
 * up first and either extends its list or creates it in both indexes. Lists are edited in memory
 * and written back whole over the current record, so no other search of the text index may come
 * between finding a keyword and changing it.
 */
#include "content/keywordtable.h"

#include <algorithm>
#include <cstring>

#include "storage/byteorder.h"

namespace {

constexpr int16_t kBadArgument = -2;
constexpr int16_t kNotOpen = -4;
constexpr int16_t kFailed = -27;
constexpr int16_t kTextIndex = 1;
constexpr int16_t kIdIndex = 2;

bool BeginsWith(const char* text, const CString& prefix)
{
    const size_t n = static_cast<size_t>(prefix.GetLength());
    if (std::strlen(text) < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (up(text[i]) != up(static_cast<const char*>(prefix)[i]))
            return false;
    }
    return true;
}

// The prefix of a word ending in "*", else false.
bool Prefix(const char* word, CString& prefix)
{
    // Only a star at the very end counts: "wal*" gives "wal", while "a*b" is an ordinary word. A
    // lone "*" gives an empty prefix, which the callers refuse.
    const size_t n = std::strlen(word);
    if (n == 0 || word[n - 1] != '*')
        return false;
    prefix = CString(word, static_cast<int>(n - 1));
    return true;
}

}  // namespace

// Makes no check for an existing keyword and writes no text record; AddItemsToKeyword does both
// around this call.
int32_t CKeywordTable::AddKeyword(const char* text)
{
    if (!m_file || !text)
        return kFailed;
    uint8_t header[4] = {};
    if (m_file->ReadUserHeader(header, 4) != 0)
        return kFailed;
    const uint32_t id = GetLE32(header) + 1;
    PutLE32(header, id);
    // With 41 in the header the new id is 42. The counter is stored before the record, so a
    // failure further on skips a number instead of giving it out twice.
    if (m_file->WriteUserHeader(header, 4) != 0)
        return kFailed;
    if (m_file->AddLong(id, text, static_cast<int32_t>(std::strlen(text) + 1), 1, kIdIndex, FALSE) != 0)
        return kFailed;
    m_lastId = id;
    return static_cast<int32_t>(id);
}

// Reads from the text index's current record, so a search must have placed it on the keyword.
int16_t CKeywordTable::ReadList(CKeywordKey& key)
{
    CRecordBuffer& buffer = key.GetBuffer();
    buffer.Reset();
    key.m_items.clear();
    const uint16_t length = m_file->GetCurrentDataLength();
    if (length == 0)
        return 0;
    if (!buffer.Allocate(length) || m_file->ReadCurrentData(kTextIndex, buffer.GetData(), length) != 0)
        return kFailed;
    // A tail shorter than 4 bytes is ignored: 10 bytes of data give two items.
    for (uint16_t i = 0; i + 4 <= length; i += 4)
        key.m_items.push_back(GetLE32(buffer.GetData() + i));
    buffer.Reset();
    return 0;
}

// The key's item list as the keyword's data (in its buffer).
int16_t CKeywordTable::WriteList(const CKeywordKey& key)
{
    // The cast allows the const key's buffer to be filled; its item list is not touched. The
    // caller then passes that buffer to the engine.
    auto& buffer = const_cast<CKeywordKey&>(key).GetBuffer();
    // Data lengths are 16-bit, so 16383 items (65532 bytes) fit and 16384 are refused.
    if (key.m_items.size() * 4 > 0xFFFF || !buffer.Allocate(static_cast<uint32_t>(key.m_items.size() * 4)))
        return kFailed;
    for (size_t i = 0; i < key.m_items.size(); ++i)
        PutLE32(buffer.GetData() + 4 * i, key.m_items[i]);
    return 0;
}

int16_t CKeywordTable::LookupKeyword(const char* text, CKeywordKey& key, BOOL readList)
{
    key.SetKey(text);
    // The raw data is not read here because ReadList turns it into item numbers itself.
    if (Lookup(key, FALSE, FALSE) != 0)
        return kFailed;
    return readList ? ReadList(key) : 0;
}

// The key receives the text as stored, not as typed, so a search for "wal*" can return "Wall".
// Setting the current key here is what later lets RemoveItemFromKeyword accept it.
int16_t CKeywordTable::TakeCurrent(CKeywordKey& key, BOOL readList)
{
    CString current;
    m_file->GetCurrentKey(current);
    key.SetKey(current);
    key.SetId(m_file->GetCurrentId());
    m_current = &key;
    m_found = TRUE;
    return readList ? ReadList(key) : 0;
}

int16_t CKeywordTable::FindKeyword(const char* word, CKeywordKey& key, BOOL readList)
{
    if (!word || !*word)
        return kBadArgument;
    CString prefix;
    if (!Prefix(word, prefix)) {
        key.SetKey(word);
        if (Lookup(key, FALSE, FALSE) != 0)
            return kFailed;
        return TakeCurrent(key, readList);
    }
    if (prefix.IsEmpty())
        return kBadArgument;
    key.SetKey(prefix);
    const int16_t result = Lookup(key, FALSE, TRUE);
    if ((result != 0 && result != OnlyGreater) || !m_found)
        return kFailed;
    CString current;
    m_file->GetCurrentKey(current);
    // The search stops at the first key not below the prefix. If that one does not begin with it,
    // no match is expected further on.
    if (!BeginsWith(current, prefix)) {
        // The lookup has marked a merely greater key as found; without this reset, Delete would
        // remove an unrelated keyword.
        m_found = FALSE;
        return kFailed;
    }
    return TakeCurrent(key, readList);
}

// Steps on from the text index's current record, so pass the same word as before and make no other
// search in that index between calls. A word without a star has no next match and ends the loop at
// once.
int16_t CKeywordTable::FindNextKeyword(const char* word, CKeywordKey& key, BOOL readList)
{
    CString prefix;
    if (!word || !Prefix(word, prefix) || prefix.IsEmpty() || !m_file)
        return kFailed;
    if (m_file->Next(kTextIndex, nullptr, 0) != 0)
        return kFailed;
    CString current;
    m_file->GetCurrentKey(current);
    if (!BeginsWith(current, prefix))
        return kFailed;
    return TakeCurrent(key, readList);
}

int16_t CKeywordTable::GetKeywordText(uint32_t id, CString& text)
{
    if (!m_file)
        return kNotOpen;
    const int16_t result = m_file->FindLong(id, nullptr, 0, 0, kIdIndex);
    if (result == CCIndexFile::NotOpen)
        return kNotOpen;
    // Records in this index are stored with record id 1 but searched with 0, so a result of 1 is
    // accepted as well.
    if (result != 0 && result != 1)
        return kFailed;
    const uint16_t length = m_file->GetCurrentDataLength();
    if (length < 1)
        return kFailed;
    // The extra zero byte ends the text even when the stored data has no NUL.
    std::vector<char> bytes(length + 1, 0);
    if (m_file->ReadCurrentData(kIdIndex, bytes.data(), length) != 0)
        return kFailed;
    text = bytes.data();
    return 0;
}

int32_t CKeywordTable::AddItemsToKeyword(CKeywordKey& key)
{
    if (!m_file)
        return kBadArgument;
    // A separate key takes the stored list, which keeps the caller's own items intact for
    // appending.
    CKeywordKey existing;
    if (LookupKeyword(key.GetKey(), existing, TRUE) == 0) {
        // Repeats are kept: adding 7 to a list that holds 7 gives 7, 7, and one removal takes away
        // one of them.
        existing.m_items.insert(existing.m_items.end(), key.m_items.begin(), key.m_items.end());
        if (WriteList(existing) != 0)
            return -1;
        CRecordBuffer& buffer = existing.GetBuffer();
        if (m_file->WriteCurrentData(kTextIndex, buffer.GetData(), static_cast<int32_t>(buffer.GetSize())) != 0)
            return -1;
        key.SetId(existing.GetId());
        return static_cast<int32_t>(existing.GetId());
    }
    // The id has to exist first, because the text record written below carries it as its record
    // id.
    const int32_t id = AddKeyword(key.GetKey());
    if (id < 0)
        return kFailed;
    key.SetId(static_cast<uint32_t>(id));
    if (WriteList(key) != 0 || Write(key) != 0)
        return kFailed;
    return id;
}

int32_t CKeywordTable::AddItemToKeyword(uint32_t item, const char* word)
{
    CKeywordKey key;
    key.SetKey(word);
    key.m_items.push_back(item);
    return AddItemsToKeyword(key);
}

// The key must be the very object found last, with its list read: an empty list is taken to mean
// that the last item is gone, and the keyword is deleted. An item that is not listed changes
// nothing and still returns 0. Removing 5 from 5, 9, 5 leaves 9, 5.
int16_t CKeywordTable::RemoveItemFromKeyword(uint32_t item, CKeywordKey& key)
{
    if (!m_file || !m_found || m_current != &key)
        return kBadArgument;
    auto it = std::find(key.m_items.begin(), key.m_items.end(), item);
    if (it != key.m_items.end())
        key.m_items.erase(it);
    if (key.m_items.empty()) {
        // Its last item gone, the keyword goes, in both indexes.
        if (m_file->DeleteCurrent(kTextIndex) != 0)
            return kFailed;
        m_found = FALSE;
        // A missing id record is tolerated; only a failed deletion is an error.
        if (m_file->FindLong(key.GetId(), nullptr, 0, 1, kIdIndex) == 0 && m_file->DeleteCurrent(kIdIndex) != 0)
            return kFailed;
        return 0;
    }
    if (WriteList(key) != 0)
        return kFailed;
    CRecordBuffer& buffer = key.GetBuffer();
    return m_file->WriteCurrentData(kTextIndex, buffer.GetData(), static_cast<int32_t>(buffer.GetSize())) == 0 ? 0
                                                                                                                : kFailed;
}
