// The document database's operations on text records, word arrays and page objects: listing
// texts in the directory, invalidating and deleting objects, finding the object of a text frame,
// and copying object lists with their text frame chains.
#include "storage/documentobjects.h"

#include <cstdint>
#include <set>

#include "platform/framework/collections.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/recordinterfaces.h"

namespace {

// One set serves every database in the process. Its members start out null, so the operations
// below test a function before they call it.
DocumentObjectFunctions g_functions;

// These are object types, not record types. Groups and calendars are both searched for frames, but
// only groups have their members mapped when copied, and of the frame types 14 to 16 only 14 is
// relinked.
constexpr int16_t kGroupType = 5;
constexpr int16_t kCalendarType = 6;
constexpr int16_t kLinkedFrameType = 14;
constexpr int16_t kLastFrameType = 16;

// Record numbers travel through the pointer map as plain pointer values. Such a pointer must not
// be dereferenced, only turned back with Number.
void* Key(LONG number) { return reinterpret_cast<void*>(static_cast<intptr_t>(number)); }
LONG Number(void* key) { return static_cast<LONG>(reinterpret_cast<intptr_t>(key)); }

// Locks the directory for writing; the caller must give it back with ReleaseRecord. A record of
// another class is released here, so a null result leaves the caller nothing to release.
CDocumentDirectory* LockDirectory(CRecordDatabase* database, ERRORCODE* error)
{
    CDatabaseRecord* record =
        database->LockRecord(CDocumentDatabase::kDirectoryNumber, error, CDocumentDatabase::kDirectoryType, FALSE);
    auto* directory = dynamic_cast<CDocumentDirectory*>(record);
    if (record && !directory) {
        ReleaseRecord(record);
        *error = ERRORCODE_WrongType;
    }
    return directory;
}

// A record of the type locked as its base class; none (with the code) when that fails.
template <class T>
T* LockAs(CRecordDatabase* database, LONG number, BOOL readOnly, ERRORCODE* error)
{
    CDatabaseRecord* record = database->LockRecord(number, error, static_cast<int16_t>(T::kType), readOnly);
    auto* typed = dynamic_cast<T*>(record);
    if (record && !typed) {
        // The release has to match the way the record was locked, so the same flag picks it.
        readOnly ? ReleaseRecordReadOnly(record) : ReleaseRecord(record);
        *error = ERRORCODE_WrongType;
    }
    return typed;
}

// For use inside a TRY block. A failure that left no code is thrown as ERRORCODE_RecordZero, so
// the exception does not carry 0, which reads as success elsewhere.
template <class T>
T* LockOrThrow(CRecordDatabase* database, LONG number, BOOL readOnly)
{
    ERRORCODE err = 0;
    T* record = LockAs<T>(database, number, readOnly, &err);
    if (!record)
        ThrowErrorcode(err ? err : ERRORCODE_RecordZero);
    return record;
}

}  // namespace

// Replaces the whole set, so a caller that passes a fresh structure would wipe out the members
// another layer has installed.
void SetDocumentObjectFunctions(const DocumentObjectFunctions& functions) { g_functions = functions; }

const DocumentObjectFunctions& GetDocumentObjectFunctions() { return g_functions; }

// ---- text records and word arrays -----------------------------------------------------------------

CDatabaseRecord* CDocumentDatabase::NewTextRecord()
{
    CDatabaseRecord* text = nullptr;
    // The new record comes back locked and is handed on that way, so the caller has to release it.
    ERRORCODE err = NewRecord(CTextRecordBase::kType, 0, &text);
    if (err == 0) {
        // A text the directory does not list would be lost to every walk over the document's texts.
        CDocumentDirectory* directory = LockDirectory(this, &err);
        if (directory) {
            err = directory->AppendEntry(CDocumentDirectory::Texts, text->GetNumber());
            ReleaseRecord(directory);
        }
        // When the directory entry can't be made the record is deleted again. The caller gets
        // either a listed text or null, with the code in m_lastError.
        if (err) {
            DeleteLockedRecord(text);
            text = nullptr;
        }
    }
    if (err)
        m_lastError = err;
    return text;
}

ERRORCODE CDocumentDatabase::DeleteTextRecord(LONG number)
{
    // A number of 0 or below means there is no text, which counts as success.
    if (number <= 0)
        return 0;
    // The entry goes first, so the directory does not name a record that is already deleted. Only
    // the code of the deletion itself is returned.
    RemoveTextRecordFromDirectory(number);
    return DeleteRecordByNumber(number, CTextRecordBase::kType);
}

ERRORCODE CDocumentDatabase::AddTextRecordToDirectory(LONG number, BOOL onlyOnce)
{
    ERRORCODE err = 0;
    CDocumentDirectory* directory = LockDirectory(this, &err);
    if (!directory)
        return err;
    // A negative position means the text is not listed yet. Without onlyOnce the search is
    // skipped, and a number already listed gets a second entry.
    if (!onlyOnce || directory->FindTextRecordEntry(number) < 0)
        err = directory->AppendEntry(CDocumentDirectory::Texts, number);
    ReleaseRecord(directory);
    return err;
}

ERRORCODE CDocumentDatabase::RemoveTextRecordFromDirectory(LONG number)
{
    ERRORCODE err = 0;
    CDocumentDirectory* directory = LockDirectory(this, &err);
    if (!directory)
        return err;
    directory->RemoveTextRecordEntry(number);
    // Taking out the entry yields no code here, so the result is that of releasing the directory.
    return ReleaseRecord(directory);
}

ERRORCODE CDocumentDatabase::DeleteWordArrayRecord(LONG number)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = LockRecord(number, &err, CWordArrayRecordBase::kType, FALSE);
    if (!record)
        return err;
    if (auto* words = dynamic_cast<CWordArrayRecordBase*>(record)) {
        // The record holds uses of font faces. They are given back while it can still be read,
        // because its numbers are the way to find those faces.
        const LONG count = words->GetOldChangeCount();
        for (LONG i = 0; i < count; ++i) {
            WORD kind = 0;
            LONG face = 0;
            words->GetOldChange(i, &kind, &face);
            // Only a change of kind 0 has its value treated as a face number; for other kinds the
            // value is left alone.
            if (kind == 0)
                ReleaseFontFace(face, 0);
        }
        words->ReleaseFormatFace();
    }
    // A successful deletion also ends the lock. If it fails the record is still locked and must be
    // released by hand.
    err = DeleteLockedRecord(record);
    if (err)
        ReleaseRecord(record);
    return err;
}

// ---- page objects ------------------------------------------------------------------------------------

LONG CDocumentDatabase::InvalidateObject(CDocumentObject* object)
{
    // With no object or no installed function nothing is notified, and the answer is 0.
    if (!object || !g_functions.getRefreshRect)
        return 0;
    const RECT area = g_functions.getRefreshRect(object);
    return NotifyChange(&area, 3, nullptr, 0);
}

LONG CDocumentDatabase::InvalidateAndDeleteObject(CDocumentObject* object)
{
    if (!object)
        return 0;
    // The area has to be asked for while the object still exists, so the notification comes before
    // the deletion. Its answer is what the caller gets.
    const LONG answer = InvalidateObject(object);
    if (g_functions.releaseAndDelete)
        g_functions.releaseAndDelete(object);
    return answer;
}

// Goes from the frame record to its page number, from there through the directory to the page
// record, and then searches that page's object list. Null covers every failure on the way; the
// code is not passed on.
CDocumentObject* CDocumentDatabase::FindFrameObject(LONG frame)
{
    ERRORCODE err = 0;
    auto* record = LockAs<CFrameRecordBase>(this, frame, TRUE, &err);
    if (!record)
        return nullptr;
    // The page number is copied out so that the frame can be released before the directory is
    // locked.
    const LONG page = record->m_pageRecord;
    ReleaseRecordReadOnly(record);
    if (page < 1 || !g_functions.getPageObjects)
        return nullptr;
    CDocumentDirectory* directory = LockDirectory(this, &err);
    if (!directory)
        return nullptr;
    CDatabaseRecord* pageRecord = directory->GetPageData(page);
    ReleaseRecord(directory);
    if (!pageRecord)
        return nullptr;
    return FindFrameObjectInList(g_functions.getPageObjects(pageRecord), frame);
}

// Searches depth first in list order and returns the first match. Frame numbers of 0 or below are
// refused at the start, so an object without a frame record can't match by accident.
CDocumentObject* CDocumentDatabase::FindFrameObjectInList(CPageObjectList* list, LONG frame)
{
    const DocumentObjectFunctions& f = g_functions;
    if (!list || frame <= 0 || !f.first || !f.next || !f.getType)
        return nullptr;
    for (CDocumentObject* object = f.first(list); object; object = f.next(object)) {
        const int16_t type = f.getType(object);
        // Containers are searched through their own member lists. Looking for frame 40 in a list
        // of a group holding 40 followed by a frame object for 41 descends into the group and
        // returns its member. If the group holds no match, the walk goes on with the next object.
        if (type == kGroupType || type == kCalendarType) {
            if (CDocumentObject* found = f.getMembers ? FindFrameObjectInList(f.getMembers(object), frame) : nullptr)
                return found;
        } else if (type >= kLinkedFrameType && type <= kLastFrameType && f.getFrameRecord &&
                   f.getFrameRecord(object) == frame) {
            return object;
        }
    }
    return nullptr;
}

// ---- copying -----------------------------------------------------------------------------------------

void CDocumentDatabase::MapCopiedFrameRecords(CDocumentObject* source, CDocumentObject* copy, CMapPtrToPtr& map)
{
    // Walks an object and its copy side by side and records which copied frame belongs to which
    // source frame. RelinkCopiedTextFrames uses these pairs later.
    const DocumentObjectFunctions& f = g_functions;
    if (!source || !copy || !f.getType)
        return;
    const int16_t type = f.getType(source);
    // Objects of different types are no counterparts, so neither they nor their members are
    // paired.
    if (f.getType(copy) != type)
        return;
    if (type == kGroupType && f.getMembers && f.first && f.next) {
        // Members are paired by position, which relies on the copy keeping the order of the
        // source. Group members with frames 10 and 11, copied as 20 and 21, give 10 to 20 and 11
        // to 21. If one list is shorter, the surplus members stay unpaired.
        CDocumentObject* s = f.first(f.getMembers(source));
        CDocumentObject* c = f.first(f.getMembers(copy));
        for (; s && c; s = f.next(s), c = f.next(c))
            MapCopiedFrameRecords(s, c, map);
    } else if (type == kLinkedFrameType && f.getFrameRecord) {
        map.SetAt(Key(f.getFrameRecord(source)), Key(f.getFrameRecord(copy)));
    }
}

namespace {

// Links the copies of the frames of one source text (those the map holds) into one chain that
// shares the first copy's text, taking each linked frame out of the map.
void RelinkChain(CDocumentDatabase* source, CTextRecordBase* sourceText, CMapPtrToPtr& map, BOOL reflow,
                 CDocumentDatabase* target)
{
    // The latest copied frame stays locked until the next one is found, because only then is its
    // m_nextFrame known. These variables stand outside the TRY block so that the clean-up after it
    // still sees them.
    CFrameRecordBase* lastCopy = nullptr;
    CTextRecordBase* copyText = nullptr;
    // Stays TRUE only if every frame of the source chain had a copy in the map and no step failed.
    BOOL complete = TRUE;
    // A damaged chain may lead back into itself; a frame met again ends the walk.
    std::set<LONG> met;
    TRY
    {
        for (LONG number = sourceText->m_firstFrame; number != 0;) {
            if (!met.insert(number).second)
                ThrowErrorcode(ERRORCODE_BadChain);
            auto* frame = LockOrThrow<CFrameRecordBase>(source, number, TRUE);
            // The link is read before the release, since the frame must not be used afterwards.
            const LONG next = frame->m_nextFrame;
            ReleaseRecordReadOnly(frame);
            void* copyKey = nullptr;
            if (map.Lookup(Key(number), copyKey)) {
                // Removed before the copy is locked, so the entry is used up even if that lock
                // throws.
                map.RemoveKey(Key(number));
                auto* copy = LockOrThrow<CFrameRecordBase>(target, Number(copyKey), FALSE);
                if (!lastCopy) {
                    lastCopy = copy;
                    // The first copy found supplies the text that all later copies in this chain
                    // will share.
                    copyText = LockOrThrow<CTextRecordBase>(target, copy->m_textRecord, FALSE);
                } else {
                    CFrameRecordBase* previous = lastCopy;
                    lastCopy = copy;  // released by whoever ends the walk
                    // The copy came with a text of its own and has to let go of it before it joins
                    // the shared one.
                    copy->DetachText();
                    copy->SetTextRecord(copyText->GetNumber());
                    // Frames without a copy are skipped and the gap is closed. For a source chain
                    // 10, 11, 12 with copies 20 of 10 and 22 of 12, frame 20 is linked straight to
                    // 22, and complete is FALSE because 11 was missing.
                    copy->m_previousFrame = previous->GetNumber();
                    previous->m_nextFrame = copy->GetNumber();
                    ReleaseRecord(previous, TRUE);
                }
            } else {
                complete = FALSE;
            }
            number = next;
        }
    }
    // An error ends the walk but is not passed on. The links made so far stay, and the code below
    // still finishes the text.
    CATCH(CErrorcodeException, e) { complete = FALSE; }
    END_CATCH
    if (copyText) {
        // The source text is taken over only for a chain copied whole and of more than one frame;
        // with a single frame the last copy is also the text's first. lastCopy is set before
        // copyText, so it is not null here.
        if (complete && copyText->m_firstFrame != lastCopy->GetNumber())
            copyText->CopyFrom(sourceText);
        // The flow comes last because it needs the final links and the final content.
        if (reflow)
            copyText->FlowWholeText();
        ReleaseRecord(copyText, TRUE);
    }
    ReleaseRecord(lastCopy, TRUE);
}

}  // namespace

void CDocumentDatabase::RelinkCopiedTextFrames(CDocumentDatabase* source, CMapPtrToPtr& map, BOOL reflow,
                                               CDocumentDatabase* target)
{
    while (!map.IsEmpty()) {
        // A fresh start position is taken in each round, since RelinkChain removes entries and
        // would upset a position kept from before. One round handles all mapped frames its text's
        // chain reaches.
        POSITION position = map.GetStartPosition();
        void* key = nullptr;
        void* value = nullptr;
        map.GetNextAssoc(position, key, value);
        ERRORCODE err = 0;
        auto* frame = LockAs<CFrameRecordBase>(source, Number(key), TRUE, &err);
        CTextRecordBase* text = nullptr;
        if (frame) {
            // A frame without a text has no chain to rebuild; its entry is simply dropped below.
            text = frame->m_textRecord ? LockAs<CTextRecordBase>(source, frame->m_textRecord, FALSE, &err) : nullptr;
            ReleaseRecordReadOnly(frame);
        }
        if (text) {
            RelinkChain(source, text, map, reflow, target);
            ReleaseRecord(text);
        }
        // Taken out whatever happened, or a frame its text's chain does not reach comes back
        // for ever; its copy keeps a text of its own.
        map.RemoveKey(key);
    }
}

ERRORCODE CDocumentDatabase::CopyObjectList(CPageObjectList* target, CPageObjectList* source, LONG tag,
                                            CDocumentDatabase* database)
{
    const DocumentObjectFunctions& f = g_functions;
    // Without a target database the copies are made in this one.
    if (!database)
        database = this;
    if (!source)
        return 0;
    // Checked before the first copy, so a missing function leaves the target list untouched.
    if (!f.first || !f.next || !f.duplicate || !f.appendCopy)
        return ERRORCODE_NoCreator;
    CMapPtrToPtr map;
    ERRORCODE result = 0;
    for (CDocumentObject* object = f.first(source); object; object = f.next(object)) {
        ERRORCODE err = 0;
        CDocumentObject* copy = f.duplicate(object, database, &err);
        if (err || !copy) {
            // A half-made copy may hold uses of shared records already.
            if (copy && f.releaseAndDelete)
                f.releaseAndDelete(copy);
            // The first failure stops the copying. Copies already appended stay in the target
            // list, and the code is returned after they have been relinked.
            result = err ? err : ERRORCODE_OutOfMemory;
            break;
        }
        MapCopiedFrameRecords(object, copy, map);
        f.appendCopy(target, copy, tag);
    }
    // Runs after the loop because one text chain may join frames from several objects in the list.
    // It also runs after a failure, so that the copies already appended get their links.
    RelinkCopiedTextFrames(this, map, TRUE, database);
    return result;
}
