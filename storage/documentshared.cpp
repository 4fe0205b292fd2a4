// The document database's shared named records of each kind: faces and layouts through their
// functions beside the records, graphics and styles over the bases of the layers that own them,
// warps and shapes through the kinds their layer installs.
#include "platform/kernel/debugtrace.h"
#include "storage/countedkind.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/namedrecord.h"
#include "storage/recordinterfaces.h"

namespace {

// Gives null for a record that is not a directory; the callers check for it.
CDocumentDirectory* AsDirectory(CDatabaseRecord* record) { return dynamic_cast<CDocumentDirectory*>(record); }

using CGraphicKind = CCountedNamedKind<CGraphicRecordBase, GraphicDescription, &GraphicDescription::m_fileName,
                                       CDocumentDirectory::Graphics, &CDocumentDirectory::FindGraphicByName,
                                       &CDocumentDirectory::RemoveGraphicEntry>;

// Tells the shared-record procedures how to find, enter and count styles. The key passed as a
// plain pointer must be a StyleTemplate, as AddStyleRecordRef builds it.
class CStyleKind : public CSharedRecordKind {
public:
    CStyleKind() : CSharedRecordKind(CStyleRecordBase::kType) {}
    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        const auto* style = static_cast<const StyleTemplate*>(key);
        // A style is identified by name and kind together, so the same name under two kinds means
        // two records. Without a directory the answer is 0, the same as not found.
        return d ? d->FindStyle(style->m_name, style->m_kind) : 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        return d ? d->AppendEntry(CDocumentDirectory::Styles, number) : ERRORCODE_WrongType;
    }
    // Styles are never taken out of the directory.
    void Remove(CDatabaseRecord*, LONG) const override {}
    // The use kind is ignored: a style keeps one count for all its uses.
    void AddUse(CDatabaseRecord* record, int16_t) const override
    {
        if (auto* style = dynamic_cast<CStyleRecordBase*>(record))
            style->AddUse();
    }
    BOOL DropUse(CDatabaseRecord* record, int16_t) const override
    {
        auto* style = dynamic_cast<CStyleRecordBase*>(record);
        // TRUE reports that the last use is gone. A record that is no style reports FALSE.
        return style && style->ReleaseUse() == 0;
    }
    // Goes together with the empty Remove. Since the directory entry stays, deleting the record
    // would leave an entry that names nothing.
    BOOL DeleteWhenUnused() const override { return FALSE; }
};

const CGraphicKind g_graphicKind;
const CStyleKind g_styleKind;

// Indexed by record type and shared by all databases, null where nothing is installed. The array
// only points to the kinds, so an installed kind must live as long as it is in use.
const CSharedRecordKind* g_installedKinds[CRecordDatabase::kRecordTypes] = {};

// There is no range check here, so the type must lie within the array; the callers below pass
// fixed types.
const CSharedRecordKind* InstalledKind(int16_t type) { return g_installedKinds[type]; }

}  // namespace

void CDocumentDatabase::SetSharedRecordKind(int16_t type, const CSharedRecordKind* kind)
{
    // A type outside the table is ignored without a report. Passing null for a valid type takes
    // its kind out again.
    if (type >= 0 && type < kRecordTypes)
        g_installedKinds[type] = kind;
}

// ---- faces and layouts ----------------------------------------------------------------------------

LONG CDocumentDatabase::AddFontFaceRef(const char* name, int16_t useKind, ERRORCODE* error)
{
    // The leading :: is needed in these wrappers. Inside the class the plain name finds the
    // member, which hides the global function of the same name.
    return ::AddFontFaceRef(this, name, useKind, error);
}

ERRORCODE CDocumentDatabase::AddRefFontFace(LONG number, int16_t useKind)
{
    return ::AddRefFontFace(this, number, useKind);
}

ERRORCODE CDocumentDatabase::ReleaseFontFace(LONG number, int16_t useKind)
{
    return ::ReleaseFontFace(this, number, useKind);
}

ERRORCODE CDocumentDatabase::GetFontFaceName(LONG number, char* buffer, size_t size)
{
    return ::GetFontFaceName(this, number, buffer, size);
}

LONG CDocumentDatabase::AddLayoutRecordRef(const char* name, int16_t kind, const InsetArea* areas, int count)
{
    return ::AddLayoutRecordRef(this, name, kind, areas, count);
}

ERRORCODE CDocumentDatabase::AddRefLayoutRecord(LONG number) { return ::AddRefLayoutRecord(this, number); }

ERRORCODE CDocumentDatabase::ReleaseLayoutRecord(LONG number) { return ::ReleaseLayoutRecord(this, number); }

// ---- graphics -------------------------------------------------------------------------------------

LONG CDocumentDatabase::AddGraphicRecordRef(const GraphicDescription* description)
{
    // The result is a record number and 0 stands for failure, so the reason has to go into
    // m_lastError.
    if (!description) {
        m_lastError = ERRORCODE_NoName;
        return 0;
    }
    // The same description is passed twice, as the key to look for and as an LPARAM.
    return AddSharedRecordRef(g_graphicKind, description, reinterpret_cast<LPARAM>(description));
}

ERRORCODE CDocumentDatabase::AddRefGraphicRecord(LONG number) { return AddRefSharedRecord(g_graphicKind, number); }

ERRORCODE CDocumentDatabase::ReleaseGraphicRecord(LONG number) { return ReleaseSharedRecord(g_graphicKind, number); }

ERRORCODE CDocumentDatabase::RefreshGraphic(const char* name)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = LockRecord(kDirectoryNumber, &err, kDirectoryType, FALSE);
    if (!record)
        return err;
    CDocumentDirectory* directory = AsDirectory(record);
    // The directory is needed only to turn the name into a number, and it is released before the
    // graphic itself is locked.
    const LONG number = directory ? directory->FindGraphicByName(name) : 0;
    ReleaseRecord(record);
    if (number == 0)
        return ERRORCODE_NotFound;
    record = LockRecord(number, &err, CGraphicRecordBase::kType, FALSE);
    if (!record)
        return err;
    auto* graphic = dynamic_cast<CGraphicRecordBase*>(record);
    // A record of another class gives ERRORCODE_WrongType, but it still goes through the release
    // below.
    err = graphic ? graphic->RefreshInfo(FALSE) : ERRORCODE_WrongType;
    ReleaseRecord(record, TRUE);
    return err;
}

LONG CDocumentDatabase::HandleMissingGraphic(CDatabaseRecord* graphic, LPARAM first, LPARAM second)
{
    // The name serves only the trace line. A record without one is traced with an empty string,
    // because a null pointer must not reach %s; the hook is called either way and its answer
    // returned.
    const auto* named = dynamic_cast<const CSharedName*>(graphic);
    const char* name = named ? named->GetSharedName() : nullptr;
    DebugTrace("Handle missing graphic %s\r\n", name ? name : "");
    return CallMissingGraphicHook(graphic, first, second);
}

// ---- warps and shapes ----------------------------------------------------------------------------

namespace {

// Shared by warps and shapes. If no kind is installed for the type, it returns 0 and leaves
// ERRORCODE_NoCreator in m_lastError, whereas the AddRef and Release functions return that code
// directly.
LONG AddInstalled(CDocumentDatabase* database, int16_t type, const void* key)
{
    const CSharedRecordKind* kind = InstalledKind(type);
    if (!kind) {
        database->m_lastError = ERRORCODE_NoCreator;
        return 0;
    }
    return database->AddSharedRecordRef(*kind, key, reinterpret_cast<LPARAM>(key));
}

// These are record types and index the installed kinds. They are unrelated to the object types 14
// and 15 of text frame objects, although the numbers are the same.
constexpr int16_t kWarpType = 14;
constexpr int16_t kShapeType = 15;

}  // namespace

LONG CDocumentDatabase::AddWarpRecordRef(const WarpDescription& warp) { return AddInstalled(this, kWarpType, &warp); }

ERRORCODE CDocumentDatabase::AddRefWarpRecord(LONG number)
{
    // Looked up on each call, because a kind may be installed or replaced while the program runs.
    const CSharedRecordKind* kind = InstalledKind(kWarpType);
    return kind ? AddRefSharedRecord(*kind, number) : ERRORCODE_NoCreator;
}

ERRORCODE CDocumentDatabase::ReleaseWarpRecord(LONG number)
{
    const CSharedRecordKind* kind = InstalledKind(kWarpType);
    return kind ? ReleaseSharedRecord(*kind, number) : ERRORCODE_NoCreator;
}

LONG CDocumentDatabase::AddShapeRecordRef(const ShapeDescription& shape)
{
    return AddInstalled(this, kShapeType, &shape);
}

ERRORCODE CDocumentDatabase::AddRefShapeRecord(LONG number)
{
    const CSharedRecordKind* kind = InstalledKind(kShapeType);
    return kind ? AddRefSharedRecord(*kind, number) : ERRORCODE_NoCreator;
}

ERRORCODE CDocumentDatabase::ReleaseShapeRecord(LONG number)
{
    const CSharedRecordKind* kind = InstalledKind(kShapeType);
    return kind ? ReleaseSharedRecord(*kind, number) : ERRORCODE_NoCreator;
}

// ---- styles ------------------------------------------------------------------------------------------

LONG CDocumentDatabase::AddStyleRecordRef(const char* name, int16_t kind, const CTextStyle* style)
{
    // The key lives on the stack, so its address is good only until this call returns and must not
    // be kept.
    const StyleTemplate key{name, kind, style};
    return AddSharedRecordRef(g_styleKind, &key, reinterpret_cast<LPARAM>(&key));
}

ERRORCODE CDocumentDatabase::AddRefStyleRecord(LONG number) { return AddRefSharedRecord(g_styleKind, number); }

ERRORCODE CDocumentDatabase::ReleaseStyleRecord(LONG number) { return ReleaseSharedRecord(g_styleKind, number); }

LONG CDocumentDatabase::CopyStyleRecordRef(LONG number, CDocumentDatabase* source, CDocumentDatabase* target)
{
    // Within one database no copy is needed: the record gets one more use and keeps its number.
    if (source == target) {
        const ERRORCODE err = target->AddRefStyleRecord(number);
        if (err)
            target->m_lastError = err;
        return err ? 0 : number;
    }
    ERRORCODE err = 0;
    // The style stays locked until the target has taken it over, because the name and value passed
    // on come from this record.
    CDatabaseRecord* record = source->LockRecord(number, &err, CStyleRecordBase::kType, TRUE);
    auto* style = dynamic_cast<CStyleRecordBase*>(record);
    if (!style) {
        ReleaseRecordReadOnly(record);
        // A record that was locked but has the wrong class is told apart from a failed lock. The
        // pointer is only tested for null here, as the record has been released.
        target->m_lastError = record ? ERRORCODE_WrongType : err;
        return 0;
    }
    // The target looks the style up by name and kind, so the result is its own number there: style
    // 12 of the source may be 7 in the target. Callers must store the returned number, not the old
    // one.
    const LONG copy = target->AddStyleRecordRef(style->GetSharedName(), style->m_kind, style->GetStyleValue());
    ReleaseRecordReadOnly(record);
    return copy;
}
