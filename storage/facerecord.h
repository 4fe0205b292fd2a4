// The face record (type 3): one font face name of a document with two use counts, shared by
// every style and stored change that names the face.
//
// Stored form (little-endian): u16 10, then i32 first use count, i32 second use count,
// i16 font-list index (-1 = not looked up yet); then the name (u16 length counting the
// terminating zero, the characters, 0; length 0 = no name).
#pragma once

#include "storage/namedrecord.h"

class CFaceRecord : public CNamedRecord {
public:
    // The stored block's fields and length.
    static constexpr int kFirstUsesOffset = 0;
    static constexpr int kSecondUsesOffset = 4;
    static constexpr int kFontIndexOffset = 8;
    static constexpr uint16_t kBlockSize = 10;

    using CNamedRecord::CNamedRecord;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    // Use kind 0 counts in the first count, any other in the second; both answer the sum.
    LONG AddRef(int16_t useKind);
    // Never below 0.
    LONG Release(int16_t useKind);
    // Marks the record changed.
    ERRORCODE SetName(const char* text);

    LONG m_firstUses = 0;
    LONG m_secondUses = 0;
    int16_t m_fontIndex = -1;
};

// The creation argument is the face name or none.
ERRORCODE CreateFaceRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record);
