#include "pageobjects/warprecord.h"

#include <new>

#include "storage/byteorder.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/storagedevice.h"

CWarpRecord::CWarpRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{
}

CWarpRecord::~CWarpRecord() = default;

ERRORCODE CreateWarpRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record)
{
    auto* warp = new (std::nothrow) CWarpRecord(number, database, type, slot, argument);
    *record = warp;
    if (!warp)
        return ERRORCODE_OutOfMemory;
    ERRORCODE error = 0;
    if (const auto* description = reinterpret_cast<const WarpDescription*>(argument)) {
        error = warp->m_name.Set(description->m_name);
        if (description->m_envelope)
            warp->m_envelope.Copy(*description->m_envelope);
    }
    if (error) {
        delete warp;
        *record = nullptr;
    }
    return error;
}

ERRORCODE CWarpRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    if (ERRORCODE error = m_name.Read(device))
        return error;
    m_useCount = static_cast<int16_t>(GetWord(block));
    m_envelope.Load(block + 2);
    return 0;
}

ERRORCODE CWarpRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    PutWord(block, static_cast<WORD>(m_useCount));
    m_envelope.Store(block + 2);
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    return m_name.Write(device);
}

LONG CWarpRecord::GetStoredSize(CStorageDevice* device)
{
    return m_name.GetStoredSize(device) + device->SizeOfSized(kBlockSize);
}

namespace {

class CWarpKind : public CSharedRecordKind {
public:
    CWarpKind() : CSharedRecordKind(CWarpRecord::kType) {}
    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        auto* d = dynamic_cast<CDocumentDirectory*>(directory);
        return d ? d->FindWarpByName(static_cast<const WarpDescription*>(key)->m_name) : 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        auto* d = dynamic_cast<CDocumentDirectory*>(directory);
        return d ? d->AppendEntry(CDocumentDirectory::Warps, number) : ERRORCODE_WrongType;
    }
    void Remove(CDatabaseRecord* directory, LONG number) const override
    {
        if (auto* d = dynamic_cast<CDocumentDirectory*>(directory))
            d->RemoveWarpEntry(number);
    }
    void AddUse(CDatabaseRecord* record, int16_t) const override
    {
        if (auto* warp = dynamic_cast<CWarpRecord*>(record))
            ++warp->m_useCount;
    }
    BOOL DropUse(CDatabaseRecord* record, int16_t) const override
    {
        auto* warp = dynamic_cast<CWarpRecord*>(record);
        if (!warp)
            return FALSE;
        if (warp->m_useCount > 0)
            --warp->m_useCount;
        return warp->m_useCount == 0;
    }
};

const CWarpKind g_warpKind;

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
        shape.m_name = warp->m_name.Get() ? warp->m_name.Get() : "";
        shape.m_envelope.Copy(warp->m_envelope);
        shape.m_fitted.Copy(warp->m_envelope);
        shape.m_sourceRect = RECT{};
        shape.m_transform.SetIdentity();
    } else {
        error = ERRORCODE_WrongType;
    }
    const ERRORCODE released = ReleaseRecordReadOnly(record);
    return error ? error : released;
}

void RegisterWarpRecordType() { CDocumentDatabase::SetDefaultRecordCreator(CWarpRecord::kType, &CreateWarpRecord); }
