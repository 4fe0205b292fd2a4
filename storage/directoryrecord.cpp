/*
 * Stores a document's directory record: a fixed block of settings and record numbers with the
 * label sheet layout behind it. The lists of pages, faces, layouts, graphics and other named
 * objects are separate array records, each holding four-byte record numbers. List access goes
 * through LockList, which locks an array on first use and keeps it in a cached pointer until
 * ReleaseChildRecords. LockList reports failure by throwing, and the public list methods turn that
 * into an error code or a neutral result. One page at a time is also held locked, and its number
 * is shared with the document database.
 */
#include "storage/directoryrecord.h"

#include <cstring>

#include "platform/base/cp1252.h"
#include "storage/arrayrecord.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/elementarray.h"
#include "storage/facerecord.h"
#include "storage/fieldlist.h"
#include "storage/storagedevice.h"

namespace {

// Record types of the named lists.
constexpr WORD kFaceType = 3;
constexpr WORD kLayoutType = 8;
constexpr WORD kGraphicType = 5;
constexpr WORD kWarpType = 14;
constexpr WORD kShapeType = 15;
constexpr WORD kStyleType = 32;
// For deleting a child whose record type the directory does not know, as with the extra record.
constexpr WORD kAnyType = 0xFFFF;

// Used in place of CreateRecordOf because an exception from the constructor has to become an error
// code; the template handles only a failed allocation. The record pointer is null after a failure.
ERRORCODE CreateDirectory(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                          CDatabaseRecord** record)
{
    ERRORCODE error = 0;
    TRY { *record = new CDocumentDirectory(number, database, type, slot, argument); }
    CATCH_ALL(e)
    {
        *record = nullptr;
        error = ErrorcodeFromException(e);
    }
    END_CATCH_ALL
    return error;
}

}  // namespace

// The argument is a pointer to a creation block passed as an LPARAM, or 0 when a stored record is
// being rebuilt and Read will fill in the fields. Its values are copied here, including the layout
// it points to, which may be left null to keep the default.
CDocumentDirectory::CDocumentDirectory(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
    : CDatabaseRecord(number, database, type, slot)
{
    if (const auto* block = reinterpret_cast<const DirectoryCreationBlock*>(argument)) {
        m_kind = block->m_kind;
        m_variant = block->m_variant;
        m_orientation = block->m_orientation;
        m_reserved1 = block->m_reserved1;
        m_reserved2 = block->m_reserved2;
        m_pageWidth = block->m_pageWidth;
        m_pageHeight = block->m_pageHeight;
        if (block->m_layout)
            m_layout = *block->m_layout;
    }
}

CDocumentDirectory::~CDocumentDirectory() = default;

// Null when the record lives in a database of another class, so callers test the result.
CDocumentDatabase* CDocumentDirectory::Documents() const { return dynamic_cast<CDocumentDatabase*>(m_database); }

// ---- stored form ------------------------------------------------------------------------------------

void CDocumentDirectory::PackBlock(BYTE* b) const
{
    // Must stay the mirror of UnpackBlock: a field added or moved in one needs the same change in
    // the other, or stored directories are misread.
    PutWord(b + kKindOffset, static_cast<WORD>(m_kind));
    PutWord(b + kOrientationOffset, static_cast<WORD>(m_orientation));
    PutWord(b + kReserved1Offset, static_cast<WORD>(m_reserved1));
    PutWord(b + kReserved2Offset, static_cast<WORD>(m_reserved2));
    PutLong(b + kPageWidthOffset, m_pageWidth);
    PutLong(b + kPageHeightOffset, m_pageHeight);
    PutLong(b + kCurrentPageOffset, m_currentPage);
    PutLong(b + kExtraRecordOffset, m_extraRecord);
    PutLong(b + kFieldListOffset, m_fieldList);
    PutLong(b + kCountedListOffset, m_countedList);
    b[kFlagsOffset] = m_flags;
    b[kReservedByteOffset] = m_reservedByte;
    PutWord(b + kVariantOffset, static_cast<WORD>(m_variant));
    for (int i = 0; i < kLists; ++i)
        PutLong(b + kListsOffset + kListNumberSize * i, m_listNumbers[i]);
}

void CDocumentDirectory::UnpackBlock(const BYTE* b)
{
    // The cast restores the sign of the 16-bit fields: -1 is stored as 0xFFFF and must come back
    // as -1, not 65535.
    m_kind = static_cast<int16_t>(GetWord(b + kKindOffset));
    m_orientation = static_cast<int16_t>(GetWord(b + kOrientationOffset));
    m_reserved1 = static_cast<int16_t>(GetWord(b + kReserved1Offset));
    m_reserved2 = static_cast<int16_t>(GetWord(b + kReserved2Offset));
    m_pageWidth = GetLong(b + kPageWidthOffset);
    m_pageHeight = GetLong(b + kPageHeightOffset);
    m_currentPage = GetLong(b + kCurrentPageOffset);
    m_extraRecord = GetLong(b + kExtraRecordOffset);
    m_fieldList = GetLong(b + kFieldListOffset);
    m_countedList = GetLong(b + kCountedListOffset);
    m_flags = b[kFlagsOffset];
    m_reservedByte = b[kReservedByteOffset];
    m_variant = static_cast<int16_t>(GetWord(b + kVariantOffset));
    for (int i = 0; i < kLists; ++i)
        m_listNumbers[i] = GetLong(b + kListsOffset + kListNumberSize * i);
}

// Accepts two stored forms. With kSeparateLists set, the block holds the numbers of list records
// and the layout follows at once. Without it, the lists themselves lie between the block and the
// layout and are turned into list records while reading.
ERRORCODE CDocumentDirectory::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = device->ReadSized(block, kBlockSize))
        return error;
    UnpackBlock(block);
    BOOL readLayout = TRUE;
    ERRORCODE error = 0;
    TRY
    {
        if (!(m_flags & kSeparateLists)) {
            // The inline lists have no labels and follow one another, so they must be read in
            // exactly this order. Warps and shapes are present only if their flags say so; reading
            // one that is not there would consume the bytes of what comes next.
            for (List list : {Pages, Faces, Layouts, Graphics})
                ConvertInlineList(list, device);
            if (m_flags & kHasWarps)
                ConvertInlineList(Warps, device);
            if (m_flags & kHasShapes)
                ConvertInlineList(Shapes, device);
            // In the inline form the layout is optional; in the separate form it is always looked
            // for.
            readLayout = (m_flags & kHasLayout) != 0;
        }
    }
    CATCH_ALL(e) { error = ErrorcodeFromException(e); }
    END_CATCH_ALL
    if (error)
        return error;
    // A damaged or missing layout behind the block leaves the default layout; the directory
    // itself is still good.
    m_layout = CLabelSheetLayout();
    // Read into a local first, so that a layout which fails halfway leaves nothing behind in
    // m_layout.
    if (readLayout) {
        CLabelSheetLayout layout;
        if (layout.Read(device) == 0)
            m_layout = layout;
    }
    return 0;
}

// Reads one inline list at the device's position and moves it into a new list record, leaving the
// device just behind the inline data. Errors are thrown, and Read turns them into its return
// value.
void CDocumentDirectory::ConvertInlineList(List list, CStorageDevice* device)
{
    // A block in the inline form must not name a list record as well; with both there would be no
    // telling which list is valid.
    if (m_listNumbers[list] != 0)
        ThrowErrorcode(ERRORCODE_Unexpected);
    CElementArray elements(4);
    if (ERRORCODE error = elements.Read(device))
        ThrowErrorcode(error);
    // Remembered after the elements are consumed, because the next list or the layout starts
    // exactly here.
    int32_t position = 0;
    if (ERRORCODE error = device->Tell(&position))
        ThrowErrorcode(error);
    TRY
    {
        auto* child =
            static_cast<CArrayRecord*>(LockChildRecord(&m_lists[list], &m_listNumbers[list], kListType, TRUE));
        child->InsertElements(child->GetCount(), elements.Data(), elements.GetCount());
        ReleaseChildRecord(&m_lists[list]);
        // Making the list record may have moved the device.
        if (ERRORCODE error = device->Seek(position, 0))
            ThrowErrorcode(error);
    }
    CATCH_ALL(e)
    {
        // A partly filled list must not survive: its lock is given up first, then the record is
        // deleted, and the original exception goes on to Read.
        ReleaseChildRecord(&m_lists[list]);
        DeleteChildRecord(&m_listNumbers[list], kListType);
        THROW_LAST();
    }
    END_CATCH_ALL
}

// The layout is checked before the first byte goes out, so one that cannot be stored leaves the
// existing block untouched.
ERRORCODE CDocumentDirectory::Write(CStorageDevice* device)
{
    if (ERRORCODE error = m_layout.CheckStoredForm())
        return error;
    // Keeps the upper four flag bits, clears the lower four and sets kSeparateLists: 0x35 becomes
    // 0x30 plus that flag. A directory read in the inline form is thus written in the separate
    // form, and the next Read skips the conversion.
    m_flags = static_cast<BYTE>((m_flags & 0xF0) | kSeparateLists);
    BYTE block[kBlockSize];
    PackBlock(block);
    if (ERRORCODE error = device->WriteSized(block, kBlockSize))
        return error;
    return m_layout.Write(device);
}

// Has to add up to what Write puts out, the sized block and the layout, because the block in the
// file is allocated from this number.
LONG CDocumentDirectory::GetStoredSize(CStorageDevice* device)
{
    return device->SizeOfSized(kBlockSize) + m_layout.GetStoredSize(device);
}

// Gives up the held page and the cached list locks. The stored numbers stay, so the next LockList
// simply locks the same array again.
void CDocumentDirectory::ReleaseChildRecords()
{
    ReleaseCurrentPage();
    for (CDatabaseRecord*& list : m_lists)
        ReleaseChildRecord(&list);
}

// The cached locks must go before the records they hold are deleted. This deletes the list arrays
// and the directory's own extra records; it makes no call for the pages, faces or other records
// that the lists name.
void CDocumentDirectory::OnDelete()
{
    ReleaseChildRecords();
    for (LONG& number : m_listNumbers)
        DeleteChildRecord(&number, kListType);
    DeleteChildRecord(&m_extraRecord, kAnyType);
    DeleteChildRecord(&m_fieldList, CSmartFieldListRecord::kType);
    DeleteChildRecord(&m_countedList, CCountedListRecord::kType);
}

// ---- lists -------------------------------------------------------------------------------------------

CArrayRecord* CDocumentDirectory::LockList(List list)
{
    // The create flag means that a list without a record gets one on first use, even if the caller
    // only wants a count. Callers do not release the array; the lock stays in m_lists.
    auto* array =
        static_cast<CArrayRecord*>(LockChildRecord(&m_lists[list], &m_listNumbers[list], kListType, TRUE));
    // Entries are record numbers of four bytes: a damaged file may name an array of other
    // elements, which is refused before anything is read or written through it.
    if (!array || array->GetElementSize() != 4)
        ThrowErrorcode(ERRORCODE_Unexpected);
    return array;
}

// Adds at the end without looking for an equal number, so the same record can be listed twice.
ERRORCODE CDocumentDirectory::AppendEntry(List list, LONG number)
{
    ERRORCODE error = 0;
    TRY
    {
        CArrayRecord* array = LockList(list);
        BYTE element[4];
        PutLong(element, number);
        array->InsertElements(array->GetCount(), element, 1);
    }
    CATCH_ALL(e) { error = ErrorcodeFromException(e); }
    END_CATCH_ALL
    return error;
}

// Drops the error; a caller that must know whether the entry was added uses AppendEntry.
void CDocumentDirectory::AddEntry(List list, LONG number) { AppendEntry(list, number); }

// Removes the first match only. A number that is not listed changes nothing, and a failure is not
// reported.
void CDocumentDirectory::RemoveEntry(List list, LONG number){TRY{const LONG index = FindEntry(list, number);
if (index >= 0)
    LockList(list)->RemoveElements(index, 1);
}
CATCH_ALL(e) {}
END_CATCH_ALL
}

// A list that cannot be locked also counts as 0, so the result does not tell an empty list from a
// failed one.
LONG CDocumentDirectory::GetCount(List list)
{
    LONG count = 0;
    TRY { count = LockList(list)->GetCount(); }
    CATCH_ALL(e) { count = 0; }
    END_CATCH_ALL
    return count;
}

// Returns 0 for an index outside the list and for a failure.
LONG CDocumentDirectory::GetEntry(List list, LONG index)
{
    LONG number = 0;
    TRY
    {
        CArrayRecord* array = LockList(list);
        if (index >= 0 && index < array->GetCount())
            number = GetLong(array->GetElement(index));
    }
    CATCH_ALL(e) { number = 0; }
    END_CATCH_ALL
    return number;
}

// Returns the position of the first match, or -1 if there is none or the list fails. The loop ends
// as soon as found is no longer negative.
LONG CDocumentDirectory::FindEntry(List list, LONG number)
{
    LONG found = -1;
    TRY
    {
        CArrayRecord* array = LockList(list);
        const LONG count = array->GetCount();
        for (LONG i = 0; i < count && found < 0; ++i)
            if (GetLong(array->GetElement(i)) == number)
                found = i;
    }
    CATCH_ALL(e) { found = -1; }
    END_CATCH_ALL
    return found;
}

// Returns a record number, not a list index, or 0 if nothing matches. The search runs from the
// end, so of two records with the same name the one listed later wins. A non-null kind must match
// too, and entries whose record cannot be locked are skipped.
LONG CDocumentDirectory::FindByName(List list, WORD type, const char* name, Compare compare, const int16_t* kind)
{
    if (!name)
        return 0;
    LONG found = 0;
    TRY
    {
        CArrayRecord* array = LockList(list);
        for (LONG i = array->GetCount() - 1; i >= 0 && found == 0; --i) {
            const LONG number = GetLong(array->GetElement(i));
            CDatabaseRecord* record = m_database->LockRecord(number, nullptr, static_cast<int16_t>(type), TRUE);
            if (!record)
                continue;
            const auto* named = dynamic_cast<const CSharedName*>(record);
            const char* recordName = named ? named->GetSharedName() : nullptr;
            // The kind is compared first; the name is looked at only if the kind agrees. A record
            // without a CSharedName part cannot match.
            BOOL match = named && (!kind || named->GetSharedKind() == *kind);
            if (match) {
                switch (compare) {
                // The three modes differ for users of the list: ExactName compares bytes and
                // refuses a record without a name, CollatedName follows the locale's rules through
                // lstrcmp, and NameIgnoringCase treats a missing name as an empty one.
                case ExactName: match = recordName && std::strcmp(recordName, name) == 0; break;
                case CollatedName: match = lstrcmp(recordName, name) == 0; break;
                case NameIgnoringCase: match = AsciiCompareNoCase(recordName ? recordName : "", name) == 0; break;
                }
            }
            // Released before the result is used, so the search returns without a lock on the
            // record it found.
            ReleaseRecordReadOnly(record);
            if (match)
                found = number;
        }
    }
    CATCH_ALL(e) { found = 0; }
    END_CATCH_ALL
    return found;
}

LONG CDocumentDirectory::FindFaceByName(const char* name)
{
    return FindByName(Faces, kFaceType, name, ExactName, nullptr);
}

LONG CDocumentDirectory::FindLayout(const char* name, int16_t kind)
{
    return FindByName(Layouts, kLayoutType, name, ExactName, &kind);
}

LONG CDocumentDirectory::FindGraphicByName(const char* name)
{
    return FindByName(Graphics, kGraphicType, name, ExactName, nullptr);
}

LONG CDocumentDirectory::FindWarpByName(const char* name)
{
    return FindByName(Warps, kWarpType, name, CollatedName, nullptr);
}

LONG CDocumentDirectory::FindShapeByName(const char* name)
{
    return FindByName(Shapes, kShapeType, name, CollatedName, nullptr);
}

// Name and kind must both agree: a style of the same name but another kind is passed over.
LONG CDocumentDirectory::FindStyle(const char* name, int16_t kind)
{
    return FindByName(Styles, kStyleType, name, NameIgnoringCase, &kind);
}

// Without clear, this only resets the font index of each face. With clear, it also zeroes the
// second use count and removes the faces whose first count is zero as well. The loop runs
// backwards because removing entry i shifts the later ones down, and those have already been
// handled.
ERRORCODE CDocumentDirectory::PurgeUnusedFaces(BOOL clear)
{
    ERRORCODE error = 0;
    TRY
    {
        CArrayRecord* faces = LockList(Faces);
        for (LONG i = faces->GetCount() - 1; i >= 0; --i) {
            const LONG number = GetLong(faces->GetElement(i));
            CDatabaseRecord* record = m_database->LockRecord(number, nullptr, kFaceType, FALSE);
            auto* face = dynamic_cast<CFaceRecord*>(record);
            if (!face) {
                // An entry that does not lead to a face record stays in the list as it is.
                ReleaseRecord(record);
                continue;
            }
            face->m_fontIndex = -1;
            BOOL unused = FALSE;
            if (clear) {
                face->m_secondUses = 0;
                ::MarkRecordChanged(face);
                unused = face->m_firstUses + face->m_secondUses == 0;
            }
            ReleaseRecord(face, TRUE);
            // Acted on only after the face is released: its entry leaves the list first, then the
            // record is deleted, so the list does not name a deleted face.
            if (unused) {
                faces->RemoveElements(i, 1);
                m_database->DeleteRecordByNumber(number, kFaceType);
            }
        }
    }
    // Only CErrorcodeException becomes a return value here; other exceptions pass through to the
    // caller, unlike in the methods that use CATCH_ALL.
    CATCH(CErrorcodeException, e) { error = e->m_error; }
    END_CATCH
    return error;
}

// ---- pages -------------------------------------------------------------------------------------------

ERRORCODE CDocumentDirectory::InsertPage(LONG index, LONG* number)
{
    *number = 0;
    CDatabaseRecord* page = m_database->NewRecord(kPageType, 0);
    if (!page)
        return m_database->m_lastError;
    const LONG made = page->GetNumber();
    // The new page is not kept locked; the caller gets only its number and asks GetPageData for
    // the record.
    ReleaseRecord(page, FALSE);
    // If the page cannot be listed, its record is deleted again, so no page is left that the
    // directory does not name. The caller's number is still 0 in that case.
    if (ERRORCODE error = InsertPageEntry(made, index)) {
        m_database->DeleteRecordByNumber(made, kPageType);
        return error;
    }
    *number = made;
    return 0;
}

ERRORCODE CDocumentDirectory::InsertPageEntry(LONG number, LONG index)
{
    // Index -1 means at the end; other values go to InsertElements, and what it throws is returned
    // as an error code.
    if (index == -1)
        return AppendEntry(Pages, number);
    ERRORCODE error = 0;
    TRY
    {
        BYTE element[4];
        PutLong(element, number);
        LockList(Pages)->InsertElements(index, element, 1);
    }
    CATCH_ALL(e) { error = ErrorcodeFromException(e); }
    END_CATCH_ALL
    return error;
}

void CDocumentDirectory::RemovePageEntry(LONG number) { RemoveEntry(Pages, number); }

// The order matters: the held lock is given up first, then the database's and the directory's
// current page numbers are cleared, then the list entry goes and finally the record. Otherwise one
// of them could still refer to a deleted page. A number that is not in the page list is refused
// before anything changes.
ERRORCODE CDocumentDirectory::DeletePage(LONG number)
{
    if (FindPageEntry(number) < 0)
        return ERRORCODE_NotFound;
    CDocumentDatabase* documents = Documents();
    if (m_page && m_page->GetNumber() == number)
        ReleaseCurrentPage();
    if (documents && documents->m_currentPage == number)
        documents->m_currentPage = 0;
    if (m_currentPage == number) {
        m_currentPage = 0;
        ::MarkRecordChanged(this);
    }
    RemovePageEntry(number);
    return m_database->DeleteRecordByNumber(number, kPageType);
}

// The target index counts in the list after the removal, so the page ends up exactly at toIndex:
// moving 0 to 2 in A B C D gives B C D, then B C A D. The element is copied out first because
// removing it changes the array that GetElement points into.
ERRORCODE CDocumentDirectory::MovePage(LONG fromIndex, LONG toIndex)
{
    ERRORCODE error = 0;
    TRY
    {
        CArrayRecord* pages = LockList(Pages);
        const LONG count = pages->GetCount();
        if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count)
            ThrowErrorcode(ERRORCODE_OutOfRange);
        BYTE element[4];
        std::memcpy(element, pages->GetElement(fromIndex), 4);
        pages->RemoveElements(fromIndex, 1);
        pages->InsertElements(toIndex, element, 1);
    }
    CATCH_ALL(e) { error = ErrorcodeFromException(e); }
    END_CATCH_ALL
    return error;
}

LONG CDocumentDirectory::GetPageCount() { return GetCount(Pages); }

LONG CDocumentDirectory::GetPageEntry(LONG index) { return GetEntry(Pages, index); }

LONG CDocumentDirectory::FindPageEntry(LONG number) { return FindEntry(Pages, number); }

// Returns a page locked for writing and marked changed; the directory keeps the lock, so the
// caller must not release it. Number -1 means the page held now, which may be null, and 0 means
// the stored current page. Asking for another page releases the previous one, so pointers to it
// are no longer good.
CDatabaseRecord* CDocumentDirectory::GetPageData(LONG number)
{
    CDocumentDatabase* documents = Documents();
    if (number == -1) {
        if (m_page)
            ::MarkRecordChanged(m_page);
        return m_page;
    }
    if (number == 0)
        number = m_currentPage;
    // The database's number decides where there is one. If it was changed elsewhere, the page held
    // here no longer counts as current and is locked again.
    const LONG held = documents ? documents->m_currentPage : (m_page ? m_page->GetNumber() : 0);
    if (number != held || !m_page) {
        ReleaseCurrentPage();
        if (documents)
            documents->m_currentPage = number;
        m_page = m_database->LockRecord(number, nullptr, kPageType, FALSE);
        // On failure no page is held and the database's number is cleared, but the directory keeps
        // its previous m_currentPage; it takes the new number only after a successful lock.
        if (!m_page) {
            if (documents)
                documents->m_currentPage = 0;
            return nullptr;
        }
        m_currentPage = number;
    }
    ::MarkRecordChanged(m_page);
    return m_page;
}

void CDocumentDirectory::ReleaseCurrentPage()
{
    if (m_page) {
        // The member is cleared before the release, so a call back into the directory during the
        // release finds no page and does not release it twice.
        CDatabaseRecord* page = m_page;
        m_page = nullptr;
        ReleaseRecord(page, TRUE);
    }
}

// ---- creators ----------------------------------------------------------------------------------------

void RegisterDocumentRecordCreators(CRecordDatabase* database)
{
    // Must run before records of these types are locked, since the database builds a record
    // through the creator registered for its type. Directories are type 2.
    database->RegisterCreator(2, &CreateDirectory);
    database->RegisterCreator(kFaceType, &CreateFaceRecord);
    database->RegisterCreator(kLayoutType, &CreateRecordOf<CInsetLayoutRecord>);
    database->RegisterCreator(CSmartFieldListRecord::kType, &CreateRecordOf<CSmartFieldListRecord>);
    database->RegisterCreator(CCountedListRecord::kType, &CreateRecordOf<CCountedListRecord>);
}
