/*
 * Keeps named warp envelopes as counted, shared records of a document database.
 * RegisterWarpRecordType connects the creator, the shared kind and the use-counting functions to
 * the type; after that, adding a warp goes through AddSharedRecordRef with g_warpKind, and drawing
 * code gets its own copy of a record through ReadWarpRecord.
 */
#include "pageobjects/warprecord.h"

#include <new>

#include "pageobjects/pageobject.h"
#include "storage/byteorder.h"
#include "storage/countedkind.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/storagedevice.h"

ERRORCODE CreateWarpRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record)
{
    return CreateNamedRecord<CWarpRecord>(number, type, database, argument, slot, record, [&](CWarpRecord& warp) {
        const auto* description = reinterpret_cast<const WarpDescription*>(argument);
        // Without a description the record keeps its default envelope and gets no name.
        if (!description)
            return ERRORCODE_None;
        if (description->m_envelope)
            warp.m_envelope.Copy(*description->m_envelope);
        return warp.m_name.Set(description->m_name);
    });
}

ERRORCODE CWarpRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = ReadBlockAndName(device, block, kBlockSize))
        return error;
    // The count sits in the first two bytes and the envelope's 138 follow, which fills the
    // 140-byte block. Write must keep the same layout.
    m_useCount = static_cast<int16_t>(GetWord(block));
    m_envelope.Load(block + 2);
    return 0;
}

ERRORCODE CWarpRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    PutWord(block, static_cast<WORD>(m_useCount));
    m_envelope.Store(block + 2);
    return WriteBlockAndName(device, block, kBlockSize);
}

LONG CWarpRecord::GetStoredSize(CStorageDevice* device) { return BlockAndNameSize(device, kBlockSize); }

namespace {

using CWarpKind = CCountedNamedKind<CWarpRecord, WarpDescription, &WarpDescription::m_name, CDocumentDirectory::Warps,
                                    &CDocumentDirectory::FindWarpByName, &CDocumentDirectory::RemoveWarpEntry>;

// Registered by address, so it has to live as long as the databases that use it; hence a
// namespace-scope object.
const CWarpKind g_warpKind;

ERRORCODE AddWarpUse(CDocumentDatabase* database, LONG number) { return AddRefWarpRecord(database, number); }

ERRORCODE DropWarpUse(CDocumentDatabase* database, LONG number) { return ReleaseWarpRecord(database, number); }

// The target's warp of the same name and envelope, found or made.
LONG CopyWarp(CDocumentDatabase* source, LONG number, CDocumentDatabase* target, ERRORCODE* error)
{
    // Reading into a shape first means the source record is released again before the target
    // database is touched.
    CWarpShape shape;
    *error = ReadWarpRecord(source, number, shape);
    if (*error)
        return 0;
    // The description only points into shape, so shape must outlive the AddWarpRecordRef call.
    WarpDescription warp;
    warp.m_name = shape.m_name.c_str();
    warp.m_envelope = &shape.m_envelope;
    // Record number 0 means failure here, and the reason is then taken from the target's
    // m_lastError.
    const LONG copy = AddWarpRecordRef(target, warp);
    *error = copy ? 0 : target->m_lastError;
    return copy;
}

}  // namespace

LONG AddWarpRecordRef(CDocumentDatabase* database, const WarpDescription& warp)
{
    return database->AddSharedRecordRef(g_warpKind, &warp, reinterpret_cast<LPARAM>(&warp));
}

ERRORCODE AddRefWarpRecord(CDocumentDatabase* database, LONG number)
{
    return database->AddRefSharedRecord(g_warpKind, number);
}

ERRORCODE ReleaseWarpRecord(CDocumentDatabase* database, LONG number)
{
    return database->ReleaseSharedRecord(g_warpKind, number);
}

ERRORCODE ReadWarpRecord(CDocumentDatabase* database, LONG number, CWarpShape& shape)
{
    ERRORCODE error = 0;
    CDatabaseRecord* record = database->LockRecord(number, &error, CWarpRecord::kType, TRUE);
    if (!record)
        return error;
    if (auto* warp = dynamic_cast<CWarpRecord*>(record)) {
        // A std::string must not be built from a null pointer, so a missing name becomes an empty
        // one.
        shape.m_name = warp->m_name.Get() ? warp->m_name.Get() : "";
        shape.m_envelope.Copy(warp->m_envelope);
        shape.m_fitted.Copy(warp->m_envelope);
        // With the rectangle cleared, the next SetSourceRect with a non-zero rectangle sees a
        // difference and fits the new envelope.
        shape.m_sourceRect = RECT{};
        shape.m_transform.SetIdentity();
    } else {
        error = ERRORCODE_WrongType;
    }
    // Reached for a record of the wrong class too, since the lock has to be given back either way.
    // An earlier error takes precedence over one from the release.
    const ERRORCODE released = ReleaseRecordReadOnly(record);
    return error ? error : released;
}

void RegisterWarpRecordType()
{
    CDocumentDatabase::SetDefaultRecordCreator(CWarpRecord::kType, &CreateWarpRecord);
    CDocumentDatabase::SetSharedRecordKind(CWarpRecord::kType, &g_warpKind);
    // The warps that object attributes name count their uses through these.
    SharedRecordFunctions warps;
    warps.addRef = &AddWarpUse;
    warps.release = &DropWarpUse;
    warps.copyInto = &CopyWarp;
    SetSharedRecordFunctions(RECORD_WARP, warps);
}
