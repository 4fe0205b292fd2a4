// The warp record (type 14): a named envelope shared by the shaped texts of a document,
// counted by its users.
//
// Stored form (little-endian): u16 140, then the 140-byte block: u16 use count (0 in
// records that never counted), the envelope (138 bytes, warp.h); then the name (u16
// length counting the terminating zero, the characters, 0; length 0 = no name).
#pragma once

#include "pageobjects/warp.h"
#include "storage/namedrecord.h"

class CDocumentDatabase;

// The creation argument of a warp record and the key it is found by (its name).
struct WarpDescription {
    const char* m_name = nullptr;
    const CWarpEnvelope* m_envelope = nullptr;
};

class CWarpRecord : public CNamedRecord {
public:
    static constexpr int16_t kType = 14;
    static constexpr uint16_t kBlockSize = 2 + WARP_ENVELOPE_STORED_SIZE;

    using CNamedRecord::CNamedRecord;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    int16_t m_useCount = 0;
    CWarpEnvelope m_envelope;
};

ERRORCODE CreateWarpRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record);

// Makes new document databases create warp records; run once at start-up.
void RegisterWarpRecordType();

// Find by name or make one from the description, adding a use; a record whose last use
// goes is deleted.
LONG AddWarpRecordRef(CDocumentDatabase* database, const WarpDescription& warp);
ERRORCODE AddRefWarpRecord(CDocumentDatabase* database, LONG number);
ERRORCODE ReleaseWarpRecord(CDocumentDatabase* database, LONG number);
// A shape for drawing from the record: its name and envelope, not yet fitted.
ERRORCODE ReadWarpRecord(CDocumentDatabase* database, LONG number, CWarpShape& shape);
