/*
 * Keeps the creator tables of a document database and runs the use-counted life of its shared
 * records. Start-up code fills program-wide default tables, and each new database copies them into
 * its own, so later changes to the defaults do not reach databases that already exist. Shared
 * records are found or created through the directory record, which is locked for the search and
 * for changes to its lists, while a CSharedRecordKind supplies the steps that differ by kind. The
 * change, flag, signal and missing-graphic calls pass to optional hooks, and a single glyph engine
 * is held for the whole program.
 */
#include "storage/documentdatabase.h"

#include "storage/arrayrecord.h"
#include "storage/bitmapdatarecord.h"
#include "storage/directoryrecord.h"
#include "storage/fieldlist.h"
#include "storage/filedatarecord.h"

namespace {

// Zero-filled before any dynamic initialiser runs, so start-up code in other files can fill
// entries in whatever order it runs.
RecordCreator g_defaultRecordCreators[CRecordDatabase::kRecordTypes] = {};
ObjectCreator g_defaultObjectCreators[CObjectTypeRegistry::kObjectTypes] = {};

GlyphEngineCreate g_createEngine = nullptr;
GlyphEngineDestroy g_destroyEngine = nullptr;
void* g_engine = nullptr;

}  // namespace

// ---- page-object registry -------------------------------------------------------------------------

ERRORCODE CObjectTypeRegistry::RegisterObjectCreator(int16_t type, ObjectCreator creator)
{
    if (type < 0 || type >= kObjectTypes)
        return ERRORCODE_TypeOutOfRange;
    m_objectCreators[type] = creator;
    return 0;
}

// Clears the result first, so a type that is refused leaves nullptr. With 20 types, type 20 gives
// ERRORCODE_TypeOutOfRange, while type 13 gives ERRORCODE_NoCreator until something registers it
// on this database.
ERRORCODE CObjectTypeRegistry::CallObjectCreator(int16_t type, LPARAM creationData, CDocumentObject** object)
{
    *object = nullptr;
    if (type < 0 || type >= kObjectTypes)
        return ERRORCODE_TypeOutOfRange;
    if (!m_objectCreators[type])
        return ERRORCODE_NoCreator;
    return m_objectCreators[type](type, this, creationData, object);
}

// Success overwrites m_lastError with 0 too, unlike AddSharedRecordRef, which itself sets it only
// on failure.
CDocumentObject* CObjectTypeRegistry::CreateObjectOfType(int16_t type, LPARAM creationData)
{
    CDocumentObject* object = nullptr;
    m_lastError = CallObjectCreator(type, creationData, &object);
    return m_lastError == 0 ? object : nullptr;
}

// ---- document database ---------------------------------------------------------------------------

void CDocumentDatabase::SetDefaultRecordCreator(int16_t type, RecordCreator creator)
{
    if (type >= 0 && type < kRecordTypes)
        g_defaultRecordCreators[type] = creator;
}

// Out-of-range types and type 13 are ignored silently; the constructor skips 13 as well, so its
// creator has to be registered on each database.
void CDocumentDatabase::SetDefaultObjectCreator(int16_t type, ObjectCreator creator)
{
    if (type >= 0 && type < kObjectTypes && type != 13)
        g_defaultObjectCreators[type] = creator;
}

CDocumentDatabase::CDocumentDatabase(CStorageDevice* device, CFontServer* fontServer)
    : CObjectTypeRegistry(device, FALSE), m_fontServer(fontServer)
{
    for (int16_t type = 0; type < kRecordTypes; ++type)
        if (g_defaultRecordCreators[type])
            RegisterCreator(type, g_defaultRecordCreators[type]);
    // The directory, faces, layouts, field lists and the array records are this layer's own.
    RegisterDocumentRecordCreators(this);
    RegisterCreator(16, &CreateRecordOf<CArrayRecord>);
    RegisterCreator(18, &CreateRecordOf<CLongArrayRecord>);
    RegisterCreator(CBitmapDataRecord::kType, &CreateRecordOf<CBitmapDataRecord>);
    RegisterCreator(11, &CFileDataRecord::Create);
    // Steps over the odd types 17, 19, 21, 23, 25, 27 and 29, which share one block class; the
    // even head types between them are left alone.
    for (int16_t type = 17; type <= 29; type += 2)
        RegisterCreator(type, &CreateRecordOf<CArrayBlockRecord>);
    for (int16_t type = 0; type < kObjectTypes; ++type)
        if (type != 13 && g_defaultObjectCreators[type])
            RegisterObjectCreator(type, g_defaultObjectCreators[type]);
}

// The directory stays locked from the search until a new number is entered. When the key is found,
// creationArgument goes unused and neither Fill nor Enter runs.
LONG CDocumentDatabase::AddSharedRecordRef(const CSharedRecordKind& kind, const void* key, LPARAM creationArgument,
                                           int16_t useKind)
{
    ERRORCODE err = 0;
    CDatabaseRecord* directory = LockRecord(kDirectoryNumber, &err, kDirectoryType, FALSE);
    if (!directory) {
        m_lastError = err;
        return 0;
    }
    CDatabaseRecord* record = nullptr;
    const LONG found = kind.Find(directory, key);
    if (found != 0) {
        record = LockRecord(found, &err, kind.m_type, FALSE);
    } else {
        err = NewRecord(kind.m_type, creationArgument, &record);
        if (err == 0) {
            // Fill comes before Enter so that the directory never lists a record whose filling
            // failed. If either step fails, the new record is deleted and the cleared pointer
            // leads to the failure return below.
            err = kind.Fill(record, key);
            if (err == 0)
                err = kind.Enter(directory, record->GetNumber());
            if (err) {
                DeleteLockedRecord(record);
                record = nullptr;
            } else {
                ::MarkRecordChanged(directory);
            }
        }
    }
    ReleaseRecord(directory, FALSE);
    if (!record) {
        m_lastError = err;
        return 0;
    }
    // Found and newly made records meet here, so a new record gets its first use from the same
    // call. The number is read while the record is still locked.
    kind.AddUse(record, useKind);
    const LONG number = record->GetNumber();
    ReleaseRecord(record, TRUE);
    return number;
}

ERRORCODE CDocumentDatabase::AddRefSharedRecord(const CSharedRecordKind& kind, LONG number, int16_t useKind)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = LockRecord(number, &err, kind.m_type, FALSE);
    if (!record)
        return err;
    kind.AddUse(record, useKind);
    return ReleaseRecord(record, TRUE);
}

// A number of 0 or less counts as no reference and succeeds without locking anything.
ERRORCODE CDocumentDatabase::ReleaseSharedRecord(const CSharedRecordKind& kind, LONG number, int16_t useKind)
{
    if (number <= 0)
        return 0;
    ERRORCODE err = 0;
    CDatabaseRecord* record = LockRecord(number, &err, kind.m_type, FALSE);
    if (!record)
        return err;
    // DropUse stands first because the use must go even for kinds that keep unused records;
    // DeleteWhenUnused is asked only once no use is left.
    if (!kind.DropUse(record, useKind) || !kind.DeleteWhenUnused())
        return ReleaseRecord(record, TRUE);
    // The lock is given up before the deletion by number below. The directory entry is removed
    // first, and a directory error takes precedence over the deletion's code.
    ReleaseRecord(record, TRUE);
    CDatabaseRecord* directory = LockRecord(kDirectoryNumber, &err, kDirectoryType, FALSE);
    if (directory) {
        kind.Remove(directory, number);
        ReleaseRecord(directory, TRUE);
    }
    ERRORCODE deleted = DeleteRecordByNumber(number, -1);
    return err ? err : deleted;
}

// Answers a locked record that the caller must release, or nullptr. The lock is taken on the
// holder's own database, which need not be this one.
CDatabaseRecord* CDocumentDatabase::LockMergeFieldList()
{
    CDatabaseRecord* holder = m_mergeFieldSource ? m_mergeFieldSource->GetFieldListRecord() : nullptr;
    if (holder)
        return holder->GetDatabase()->LockRecord(holder->GetNumber(), nullptr, -1, FALSE);
    // Without an engine, or before it holds the list, the directory names the document's own
    // field list.
    CDatabaseRecord* record = LockRecord(kDirectoryNumber, nullptr, kDirectoryType, TRUE);
    auto* directory = dynamic_cast<CDocumentDirectory*>(record);
    // The number is copied out so the directory can be released before the field list is locked; 0
    // means the document has none.
    const LONG number = directory ? directory->m_fieldList : 0;
    if (record)
        ReleaseRecordReadOnly(record);
    return number ? LockRecord(number, nullptr, CSmartFieldListRecord::kType, FALSE) : nullptr;
}

// Without a hook the answer is 0, which a caller cannot tell from a hook that answers 0.
LONG CDocumentDatabase::NotifyChange(const RECT* area, int16_t code, CDocumentObject* object, LPARAM value)
{
    return m_changeHook ? m_changeHook(m_changeArgument, area, code, object, value) : 0;
}

LONG CDocumentDatabase::NotifyObjectFlagsChanged(CDocumentObject* object, WORD flags)
{
    return m_flagsHook ? m_flagsHook(flags, object, m_flagsArgument) : 0;
}

LONG CDocumentDatabase::SignalOwner() { return m_signalHook ? m_signalHook(m_signalArgument) : 0; }

LONG CDocumentDatabase::CallMissingGraphicHook(CDatabaseRecord* graphic, LPARAM first, LPARAM second)
{
    return m_missingGraphicHook ? m_missingGraphicHook(m_missingGraphicArgument, graphic, first, second) : 0;
}

// ---- engine start and stop --------------------------------------------------------------------------

void SetGlyphEngineFactory(GlyphEngineCreate create, GlyphEngineDestroy destroy)
{
    g_createEngine = create;
    g_destroyEngine = destroy;
}

void* GetGlyphEngine() { return g_engine; }

// A 0 does not prove that no engine exists, since a second call also gives 0 and keeps the first
// engine. After a failed creation g_engine stays null, so a later call tries again.
int16_t init_document_engine(LPARAM fontFileCallback, const char* path)
{
    if (g_engine || !g_createEngine)
        return 0;
    g_engine = g_createEngine(fontFileCallback, path);
    return g_engine ? 1 : 0;
}

// Clearing the pointer makes a repeated shutdown harmless and lets init_document_engine create a
// new engine. Pointers obtained earlier from GetGlyphEngine must not be used afterwards.
void shutdown_document_engine()
{
    if (g_engine && g_destroyEngine)
        g_destroyEngine(g_engine);
    g_engine = nullptr;
}
