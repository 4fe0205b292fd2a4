// The shape record (type 15): a named outline shared by the drawn shapes of a document, with
// its use count and the reference box of the outline's coordinate space.
//
// Stored form (little-endian): u16 18, then i16 use count and the reference box left, top,
// right, bottom as i32 16.16 values; the name (u16 length counting the terminating zero, the
// characters, 0; length 0 = no name); then the outline in the path's stored form. A box empty
// in either direction reads back as the unit square.
#pragma once

#include "pageobjects/path.h"
#include "storage/namedrecord.h"

class CDocumentDatabase;

// The creation argument of a shape record and the key it is found by (its name); each part may
// be none.
struct ShapeDescription {
    const char* m_name = nullptr;
    const CPathObject* m_outline = nullptr;
    const RECT* m_box = nullptr;
};

class CShapeRecord : public CNamedRecord {
public:
    static constexpr int16_t kType = 15;
    static constexpr uint16_t kBlockSize = 18;

    using CNamedRecord::CNamedRecord;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    int16_t m_useCount = 0;
    RECT m_box{};
    CPathObject m_outline;
};

ERRORCODE CreateShapeRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record);

// Makes new document databases create shape records and lets the drawn shapes read them; run
// once at start-up.
void RegisterShapeRecordType();

// The database's shape functions: find by name or make one from the description, adding a use;
// a record whose last use goes is deleted.
LONG AddShapeRecordRef(CDocumentDatabase* database, const ShapeDescription& shape);
ERRORCODE AddRefShapeRecord(CDocumentDatabase* database, LONG number);
ERRORCODE ReleaseShapeRecord(CDocumentDatabase* database, LONG number);
// The outline, reference box and name of a shape record (the name cut to its buffer).
ERRORCODE ReadShapeRecord(CDocumentDatabase* database, LONG number, CPathObject* outline, RECT* box, char* name,
                          int nameSize);
