/*
 * Loads, saves and copies the stored form of a word array and gives access to its characters,
 * words and changes. Read and Write go through the parts in the same order, with the words split
 * into a base part and an extension that bit 0 of m_flags announces. Changes are raw 8-byte
 * entries that GetChange decodes; those of kind 0 hold a font face number, so AddOldChange,
 * RemoveOldChange and CopyFrom keep the document's face references in step with them. CopyFrom
 * also translates merge-field codes and face numbers when the copy goes to another document.
 */
#include "text/model/wordarrayrecord.h"

#include <cstring>

#include "platform/kernel/debugtrace.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/storagedevice.h"

CWordArrayRecord::CWordArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CWordArrayRecordBase(number, database, type, slot),
      m_format(dynamic_cast<CDocumentDatabase*>(database), 0),
      m_characters(2),
      m_words(kWordSize, kWordBaseSize),
      m_changes(kChangeSize)
{}

// The line height at byte 28 lies outside the 28-byte base part, so it is missing when no
// extension was stored. Ascent 12 and descent 3 give 15; the unsigned sum wraps on overflow
// instead of being undefined.
void CWordArrayRecord::DeriveLineHeights()
{
    for (int i = 0; i < m_words.GetCount(); ++i) {
        auto* p = static_cast<BYTE*>(m_words.GetAt(i));
        PutLong(p + 28,
                static_cast<LONG>(static_cast<uint32_t>(GetLong(p + 12)) + static_cast<uint32_t>(GetLong(p + 16))));
    }
}

// The order of the reads is the stored layout and must stay the same as in Write.
ERRORCODE CWordArrayRecord::Read(CStorageDevice* device)
{
    BYTE block[4] = {};
    uint16_t stored = 0;
    if (ERRORCODE error = device->ReadSized(block, sizeof block, &stored))
        return error;
    m_flags = GetWord(block);
    m_mergeFlag = GetWord(block + 2);
    // A shorter block can't vouch for the extension flag, so it is cleared and the heights are
    // derived. As the flag stays clear, a later Write leaves the extension out as well.
    if (stored < 4)
        m_flags &= ~1;
    if (ERRORCODE error = m_format.Read(device))
        return error;
    if (ERRORCODE error = m_characters.Read(device))
        return error;
    if (ERRORCODE error = ReadVersionedArrayBase(device, m_words))
        return error;
    if (ERRORCODE error = m_changes.Read(device))
        return error;
    if (m_flags & 1)
        return ReadVersionedArrayExtension(device, m_words);
    DeriveLineHeights();
    return 0;
}

ERRORCODE CWordArrayRecord::Write(CStorageDevice* device)
{
    BYTE block[4];
    PutWord(block, m_flags);
    PutWord(block + 2, m_mergeFlag);
    if (ERRORCODE error = device->WriteSized(block, sizeof block))
        return error;
    if (ERRORCODE error = m_format.Write(device))
        return error;
    if (ERRORCODE error = m_characters.Write(device))
        return error;
    if (ERRORCODE error = WriteVersionedArrayBase(device, m_words))
        return error;
    if (ERRORCODE error = m_changes.Write(device))
        return error;
    return (m_flags & 1) ? WriteVersionedArrayExtension(device, m_words) : ERRORCODE(0);
}

// Must agree with what Write puts out, so a change to the stored form has to be made in both.
LONG CWordArrayRecord::GetStoredSize(CStorageDevice* device)
{
    // The 2 is the word count. Three words take 2 + 3 x 28 = 86 bytes here.
    LONG size = device->SizeOfSized(4) + m_format.GetStoredSize() + m_characters.GetStoredSize() + 2 +
                static_cast<LONG>(m_words.GetCount()) * kWordBaseSize + m_changes.GetStoredSize();
    // The 4 covers the extension's size and count fields; three words add 4 + 3 x 4 = 16 bytes.
    if (m_flags & 1)
        size += 4 + static_cast<LONG>(m_words.GetCount()) * (kWordSize - kWordBaseSize);
    return size;
}

// Returns a copy, which stays usable after the entry is removed. An index without an entry gives a
// default change, so a caller that must tell the two apart has to ask the array.
OldFormatChange CWordArrayRecord::GetChange(int index) const
{
    OldFormatChange change;
    if (const auto* p = static_cast<const BYTE*>(m_changes.GetAt(index))) {
        // The cast through int16_t brings the sign back.
        change.m_position = static_cast<int16_t>(GetWord(p));
        change.m_kind = GetWord(p + 2);
        change.m_value = GetLong(p + 4);
    }
    return change;
}

void CWordArrayRecord::GetOldChange(LONG index, WORD* kind, LONG* value)
{
    const OldFormatChange change = GetChange(static_cast<int>(index));
    *kind = change.m_kind;
    *value = change.m_value;
}

// An index outside the text gives 0.
WORD CWordArrayRecord::GetChar(int index) const
{
    const auto* p = static_cast<const BYTE*>(m_characters.GetAt(index));
    return p ? GetWord(p) : 0;
}

// Touches only the characters; the changes behind the insertion are moved by ShiftOldChanges.
ERRORCODE CWordArrayRecord::InsertChar(WORD code, int index)
{
    if (m_characters.GetCount() >= kMaxCharacters)
        return ERRORCODE_Full;
    // Codes from 0xE000 up stand for merge fields. CopyFrom translates codes only when this bit is
    // set.
    if (code >= 0xE000)
        m_mergeFlag |= 1;
    BYTE bytes[2];
    PutWord(bytes, code);
    return m_characters.InsertAt(bytes, index);
}

ERRORCODE CWordArrayRecord::AddOldChange(int index, const OldFormatChange& change)
{
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    // The face reference is taken before the entry goes in and given back if the insertion fails,
    // so a failure leaves the count as it was.
    if (change.m_kind == 0 && document)
        if (ERRORCODE error = document->AddRefFontFace(change.m_value, 0))
            return error;
    BYTE bytes[kChangeSize];
    PutWord(bytes, static_cast<WORD>(change.m_position));
    PutWord(bytes + 2, change.m_kind);
    PutLong(bytes + 4, change.m_value);
    const ERRORCODE error = m_changes.InsertAt(bytes, index);
    if (error && change.m_kind == 0 && document)
        document->ReleaseFontFace(change.m_value, 0);
    return error;
}

ERRORCODE CWordArrayRecord::RemoveOldChange(int index)
{
    // Copied first, because the face number is still needed once the entry is gone.
    const OldFormatChange change = GetChange(index);
    if (!m_changes.GetAt(index))
        return ERRORCODE_OutOfRange;
    // The face is released only after the entry was really removed.
    if (ERRORCODE error = m_changes.RemoveAt(index))
        return error;
    if (change.m_kind == 0)
        if (auto* document = dynamic_cast<CDocumentDatabase*>(m_database))
            document->ReleaseFontFace(change.m_value, 0);
    return 0;
}

void CWordArrayRecord::OnDelete() { m_format.ReleaseFace(); }

ERRORCODE CWordArrayRecord::CopyFrom(CDatabaseRecord* record)
{
    // Checked before anything is copied, so a record of another class leaves this one unchanged.
    auto* source = dynamic_cast<CWordArrayRecord*>(record);
    if (!source)
        return ERRORCODE_WrongType;
    if (ERRORCODE error = CWordArrayRecordBase::CopyFrom(record))
        return error;
    m_flags = source->m_flags;
    m_mergeFlag = source->m_mergeFlag;
    m_format.Assign(source->m_format);
    // The arrays are copied as they are; the codes and face numbers in them still belong to the
    // source's document until the steps below.
    if (ERRORCODE error = m_characters.Copy(source->m_characters))
        return error;
    if (ERRORCODE error = m_words.Copy(source->m_words))
        return error;
    if (ERRORCODE error = m_changes.Copy(source->m_changes))
        return error;
    auto* target = dynamic_cast<CDocumentDatabase*>(m_database);
    auto* from = dynamic_cast<CDocumentDatabase*>(source->m_database);
    if (!target)
        return 0;
    // Field ids count within one document's list, so codes need translating only between two
    // documents.
    if (HasMergeFields() && from && from != target) {
        CDatabaseRecord* sourceList = from->LockMergeFieldList();
        CDatabaseRecord* targetList = target->LockMergeFieldList();
        auto* a = dynamic_cast<CSmartFieldListRecord*>(sourceList);
        auto* b = dynamic_cast<CSmartFieldListRecord*>(targetList);
        if (a && b)
            for (int i = 0; i < m_characters.GetCount(); ++i) {
                auto* p = static_cast<BYTE*>(m_characters.GetAt(i));
                const WORD code = GetWord(p);
                if (code < 0xE000)
                    continue;
                const int16_t id =
                    CSmartFieldList::MapFieldId(static_cast<int16_t>(code - 0xE000), a->GetList(), b->GetList());
                // An id mapped to 7 is stored as 0xE007; a field without a counterpart becomes a
                // question mark.
                PutWord(p, id > 0 ? static_cast<WORD>(0xE000 + id) : WORD('?'));
            }
        if (sourceList)
            ReleaseRecord(sourceList);
        if (targetList)
            ReleaseRecord(targetList, TRUE);
    }
    for (int i = 0; i < m_changes.GetCount(); ++i) {
        auto* p = static_cast<BYTE*>(m_changes.GetAt(i));
        if (GetWord(p + 2) != 0)
            continue;
        const LONG face = GetLong(p + 4);
        // Within one document the number stays valid, but the copy needs a reference of its own.
        if (from == target || !from) {
            target->AddRefFontFace(face, 0);
            continue;
        }
        char name[256];
        ERRORCODE error = from->GetFontFaceName(face, name, sizeof name);
        // Face numbers differ between documents, so the face is carried over by name; if the name
        // can't be read the change gets face 0.
        PutLong(p + 4, error ? 0 : target->AddFontFaceRef(name, 0, &error));
    }
    MarkRecordChanged(this);
    return 0;
}

// Looks for the first word that starts at or behind the offset and steps back one if it starts
// behind. With words starting at 0, 4 and 9, offset 6 gives word 1, offset 4 also word 1, and
// offset 10 finds none and gives -1.
int CWordArrayRecord::WordOfCharacter(LONG offset, BYTE* word) const
{
    if (offset > GetCharCount()) {
        DebugTrace("word_of_character: offset is beyond end of text\r\n");
        return -1;
    }
    const int count = m_words.GetCount();
    for (int i = 0; i < count; ++i) {
        const auto* p = static_cast<const BYTE*>(m_words.GetAt(i));
        const LONG first = static_cast<int16_t>(GetWord(p + 2));
        if (first < offset)
            continue;
        // The test i > 0 keeps an offset before the first word from giving index -1.
        const int found = first > offset && i > 0 ? i - 1 : i;
        if (word)
            std::memcpy(word, m_words.GetAt(found), kWordSize);
        return found;
    }
    DebugTrace("word_of_character: word array is inconsistent\r\n");
    return -1;
}

// Once called, document databases create records of this type as CWordArrayRecord.
void RegisterWordArrayRecordType()
{
    CDocumentDatabase::SetDefaultRecordCreator(CWordArrayRecordBase::kType, &CreateRecordOf<CWordArrayRecord>);
}
