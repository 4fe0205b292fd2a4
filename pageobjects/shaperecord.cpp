/*
 * Keeps named outlines as counted records that several drawn shapes can share, and moves them
 * between memory, a storage device and callers' buffers. Creation fills a record from a
 * description, while Read and Write pass the fixed block, the name and the outline in that same
 * order. Uses are added and dropped through the database with one shared kind object. Registration
 * hands that object and the creator to the database class and the reader to the drawn shapes, so
 * it has to run before either relies on them.
 */
#include "pageobjects/shaperecord.h"

#include <cstring>

#include "pageobjects/shapeobject.h"
#include "storage/byteorder.h"
#include "storage/countedkind.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/storagedevice.h"

// A null argument leaves the record as constructed, with a zero box and an empty outline.
// Otherwise the first part that cannot be copied ends the filling with its error.
ERRORCODE CreateShapeRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record)
{
    return CreateNamedRecord<CShapeRecord>(number, type, database, argument, slot, record, [&](CShapeRecord& shape) {
        const auto* description = reinterpret_cast<const ShapeDescription*>(argument);
        if (!description)
            return ERRORCODE_None;
        if (description->m_box)
            shape.m_box = *description->m_box;
        if (const ERRORCODE error = shape.m_name.Set(description->m_name))
            return error;
        if (description->m_outline && !CPathObject::Copy(description->m_outline, &shape.m_outline))
            return ERRORCODE_OutOfMemory;
        return ERRORCODE_None;
    });
}

ERRORCODE CShapeRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = ReadBlockAndName(device, block, kBlockSize))
        return error;
    m_useCount = static_cast<int16_t>(GetWord(block));
    m_box = RECT{GetLong(block + 2), GetLong(block + 6), GetLong(block + 10), GetLong(block + 14)};
    if (ERRORCODE error = m_outline.Read(device))
        return error;
    // An outline without a box of its own lives in the unit square.
    if (m_box.left == m_box.right || m_box.top == m_box.bottom)
        m_box = RECT{0, 0, FIXED_ONE, FIXED_ONE};
    return 0;
}

ERRORCODE CShapeRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    PutWord(block, static_cast<WORD>(m_useCount));
    PutLong(block + 2, m_box.left);
    PutLong(block + 6, m_box.top);
    PutLong(block + 10, m_box.right);
    PutLong(block + 14, m_box.bottom);
    if (ERRORCODE error = WriteBlockAndName(device, block, kBlockSize))
        return error;
    return m_outline.Write(device);
}

// Has to add up the same parts that Write puts out, so a new stored field belongs in both.
LONG CShapeRecord::GetStoredSize(CStorageDevice* device)
{
    return BlockAndNameSize(device, kBlockSize) + m_outline.GetStorageSize(device);
}

// ---- the database's shape functions -----------------------------------------------------------------

namespace {

using CShapeKind =
    CCountedNamedKind<CShapeRecord, ShapeDescription, &ShapeDescription::m_name, CDocumentDirectory::Shapes,
                      &CDocumentDirectory::FindShapeByName, &CDocumentDirectory::RemoveShapeEntry>;

const CShapeKind g_shapeKind;

}  // namespace

LONG AddShapeRecordRef(CDocumentDatabase* database, const ShapeDescription& shape)
{
    // The description serves twice: as the key of the search and as the creation argument that
    // CreateShapeRecord casts back.
    return database->AddSharedRecordRef(g_shapeKind, &shape, reinterpret_cast<LPARAM>(&shape));
}

ERRORCODE AddRefShapeRecord(CDocumentDatabase* database, LONG number)
{
    return database->AddRefSharedRecord(g_shapeKind, number);
}

ERRORCODE ReleaseShapeRecord(CDocumentDatabase* database, LONG number)
{
    return database->ReleaseSharedRecord(g_shapeKind, number);
}

// The outline and the box may be null, and a nameSize of 0 skips the name.
ERRORCODE ReadShapeRecord(CDocumentDatabase* database, LONG number, CPathObject* outline, RECT* box, char* name,
                          int nameSize)
{
    // Cleared before the lock, so a record that cannot be locked leaves an empty name.
    if (nameSize > 0)
        name[0] = '\0';
    ERRORCODE error = 0;
    CDatabaseRecord* record = database->LockRecord(number, &error, CShapeRecord::kType, TRUE);
    if (!record)
        return error;
    auto* shape = dynamic_cast<CShapeRecord*>(record);
    if (!shape)
        error = ERRORCODE_WrongType;
    else if (outline && !CPathObject::Copy(&shape->m_outline, outline))
        error = ERRORCODE_OutOfMemory;
    // A failed outline copy does not stop the box and name from being filled in, so they can hold
    // values although an error is returned.
    if (shape && box)
        *box = shape->m_box;
    if (shape && nameSize > 0)
        CopyNameTo(shape->m_name.Get(), name, static_cast<size_t>(nameSize));
    // Each path after a successful lock comes through here, so the record is released on errors
    // too; an earlier error wins over one from the release.
    const ERRORCODE released = ReleaseRecordReadOnly(record);
    return error ? error : released;
}

void RegisterShapeRecordType()
{
    CDocumentDatabase::SetDefaultRecordCreator(CShapeRecord::kType, &CreateShapeRecord);
    CDocumentDatabase::SetSharedRecordKind(CShapeRecord::kType, &g_shapeKind);
    SetShapeRecordReader(&ReadShapeRecord);
}
