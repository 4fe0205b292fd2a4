/*
 * Finds, adds and deletes records by text key, and ties each content key to the bytes stored for
 * it in a separate data file. A lookup remembers the caller's key object and whether a record was
 * found; reading and deleting then work on that state and on the keyed file's current record.
 * Adding writes the content first, because its position becomes the key's record id. Reading goes
 * the other way, from key to position to record header to bytes, and checks the sizes before
 * taking memory.
 */
#include "content/keyedtables.h"

#include <cstring>

#include "pageobjects/blockcompression.h"
#include "storage/byteorder.h"

namespace {

constexpr int16_t kBadArgument = -2;
constexpr int16_t kNotOpen = -4;
constexpr int16_t kShortRead = -7;
constexpr int16_t kFailed = -27;

}  // namespace

// The fields lie at offsets 0, 4 and 8 of the 10 bytes the key's buffer is attached to, so a
// lookup that reads data fills them directly and a write stores them as they stand.
uint32_t CContentKey::GetItemNumber() const { return GetLE32(m_data); }
void CContentKey::SetItemNumber(uint32_t number) { PutLE32(m_data, number); }
uint32_t CContentKey::GetFileTime() const { return GetLE32(m_data + 4); }
void CContentKey::SetFileTime(uint32_t time) { PutLE32(m_data + 4, time); }
uint16_t CContentKey::GetKind() const { return GetLE16(m_data + 8); }
void CContentKey::SetKind(uint16_t kind) { PutLE16(m_data + 8, kind); }

// The table keeps a pointer to the caller's key, not a copy, so later calls that use the current
// key need it to be still alive. The key's text is left as it was even when only a greater key
// matched.
int16_t CKeyedTable::Lookup(CCatalogueKey& key, BOOL readData, BOOL acceptGreater)
{
    m_found = FALSE;
    m_current = &key;
    if (!m_file)
        return kBadArgument;
    // An owned buffer is emptied so that no earlier record's data remains; an attached one, such
    // as a content key's, has to stay in place.
    if (key.GetBuffer().IsOwned())
        key.GetBuffer().Reset();
    const int16_t result = m_file->FindString(key.GetKey(), nullptr, 0, 0, 1);
    if (result == 0 || result == 1 || (result == 2 && acceptGreater)) {
        m_found = TRUE;
        key.SetId(m_file->GetCurrentId());
        if (readData)
            if (int16_t error = ReadData())
                return error;
        return result == 2 ? OnlyGreater : 0;
    }
    // Any other failure of an open file is reported as not found.
    return m_file->IsOpen() ? kFailed : kNotOpen;
}

int16_t CKeyedTable::ReadData()
{
    if (!m_file || !m_current)
        return kBadArgument;
    const uint16_t length = m_file->GetCurrentDataLength();
    // A record without data counts as an error here, so keys that carry none must be looked up
    // with readData off.
    if (length < 1)
        return kShortRead;
    CRecordBuffer& buffer = m_current->GetBuffer();
    // An owned buffer is sized to the record. An attached one keeps its size, so a content key
    // asks for its 10 bytes however long the record is.
    if (buffer.IsOwned() && !buffer.Allocate(length))
        return kShortRead;
    if (m_file->ReadCurrentData(1, buffer.GetData(), static_cast<int32_t>(buffer.GetSize())) != 0)
        return kShortRead;
    return 0;
}

int16_t CKeyedTable::Write(CCatalogueKey& key)
{
    if (!m_file)
        return kBadArgument;
    CRecordBuffer& buffer = key.GetBuffer();
    return m_file->AddString(key.GetKey(), buffer.GetData(), static_cast<int32_t>(buffer.GetSize()), key.GetId(), 1,
                             FALSE) == 0
               ? 0
               : kFailed;
}

int16_t CKeyedTable::Delete()
{
    if (!m_found || !m_file)
        return kBadArgument;
    if (m_file->DeleteCurrent(1) != 0)
        return kFailed;
    // Cleared so that a second call returns -2 instead of deleting whichever record is current by
    // then.
    m_found = FALSE;
    return 0;
}

// The id stays 0 unless content is really written, and only a key of kind Stored with a record
// gets that far.
int16_t CContentTable::Add(CContentKey& key, const CContentRecord* record)
{
    key.SetId(0);
    uint8_t kept[CContentKey::DataSize];
    std::memcpy(kept, key.GetBuffer().GetData(), sizeof kept);  // a lookup that finds reads over them
    if (Lookup(key, TRUE, FALSE) == 0)
        return AlreadyPresent;
    std::memcpy(key.GetBuffer().GetData(), kept, sizeof kept);
    key.SetId(0);
    if (!record) {
        key.SetKind(CContentKey::Referenced);  // nothing stored, so nothing to look for at an id
    } else if (key.GetKind() == CContentKey::Stored) {
        if (!record->GetData())
            return kBadArgument;
        int32_t position = 0;
        if (int16_t error = m_stream.WriteRecord(*record, position))
            return error;
        key.SetId(static_cast<uint32_t>(position));
    }
    return Write(key);
}

int16_t CContentTable::Find(CContentKey& key, CContentRecord* record)
{
    const int16_t result = Lookup(key, TRUE, FALSE);
    if (result != 0) {
        m_foundId = 0;
        return result;
    }
    m_foundId = key.GetId();
    // An id with all bits set is not used as a position, so the result can be 0 without a header
    // having been read.
    if (record && key.GetKind() == CContentKey::Stored && key.GetId() != 0xFFFFFFFFu)
        return m_stream.Attach(record, static_cast<int32_t>(key.GetId()));
    return 0;
}

int16_t CContentTable::DeleteContent()
{
    // The cast needs the last lookup to have been given a CContentKey with its data read, since
    // the kind decides whether there is content to delete.
    auto* key = static_cast<CContentKey*>(m_current);
    if (!m_found || !key)
        return kBadArgument;
    const bool stored = key->GetKind() == CContentKey::Stored;
    const uint32_t position = key->GetId();
    // The key goes before the content, so no entry is left pointing at deleted bytes if a later
    // step fails.
    if (int16_t error = Delete())
        return error;
    if (!stored)
        return 0;
    CContentRecord old;
    // DeleteData takes no argument and acts on the stream's attached record, so the header is read
    // back first.
    if (int16_t error = m_stream.Attach(&old, static_cast<int32_t>(position)))
        return error;
    return m_stream.DeleteData();
}

// On every failure the caller's vector is left empty.
int16_t CContentTable::ReadContent(const char* fileReference, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    CContentKey key;
    key.SetKey(fileReference);
    CContentRecord record;
    if (int16_t error = Find(key, &record))
        return error;
    // Find also returns 0 when it attached nothing, so the stream is asked whether it really holds
    // this record.
    if (key.GetKind() != CContentKey::Stored || m_stream.GetRecord() != &record)
        return kFailed;
    // An empty file is valid and needs no read; a full size without stored bytes is not.
    if (record.m_storedSize == 0)
        return record.m_fullSize == 0 ? 0 : kFailed;
    // Sizes a damaged header makes up are refused before any memory is taken for them: the
    // stored bytes lie inside the data file, and deflate packs at most about 1032 to 1.
    int32_t length = 0;
    // The sum is made in 64 bits so that a huge stored size cannot wrap below the file length. For
    // packed content of 100 stored bytes, a full size above 114096 is refused.
    if (m_stream.GetStorage()->GetLength(&length) != 0 ||
        int64_t(key.GetId()) + CContentRecord::HeaderSize + record.m_storedSize > length ||
        (record.m_kind != CContentRecord::StoredAsIs && record.m_fullSize > uint64_t(record.m_storedSize) * 1100 + 4096))
        return kFailed;
    if (int16_t error = m_stream.ReadData(record.m_storedSize))
        return error;
    if (record.m_kind != CContentRecord::StoredAsIs && record.m_storedSize < record.m_fullSize) {
        bytes.resize(record.m_fullSize);
        void* out = nullptr;
        uint32_t outSize = 0;
        CCompressionMonitor monitor;
        // Expansion writes straight into the vector and has to yield exactly the full size.
        if (ExpandBlock(record.GetData(), record.m_storedSize, &out, &outSize, bytes.data(), record.m_fullSize,
                        InitCompressionMonitor(&monitor)) != 1 ||
            outSize != record.m_fullSize) {
            bytes.clear();
            return kFailed;
        }
        return 0;
    }
    bytes.assign(record.GetData(), record.GetData() + record.m_storedSize);
    return 0;
}

// Kind Stored is what makes Add write the record to the data file. A reference that is already
// present gives -1003 and keeps its old content.
int16_t CContentTable::AddContent(const char* fileReference, const uint8_t* bytes, uint32_t size, BOOL compress,
                                  uint32_t itemNumber, uint32_t fileTime)
{
    CContentRecord record;
    if (!record.SetContent(bytes, size, compress != FALSE))
        return kBadArgument;
    CContentKey key;
    key.SetKey(fileReference);
    key.SetItemNumber(itemNumber);
    key.SetFileTime(fileTime);
    key.SetKind(CContentKey::Stored);
    return Add(key, &record);
}
