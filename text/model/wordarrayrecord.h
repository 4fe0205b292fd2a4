// The word array record (type 7) of older texts: the characters, a base character format, the
// formatting changes and the laid-out words of one text block. The program reads, copies and
// writes these records and converts them into text records; the older editing operations are
// kept with the record (wordarrayediting.cpp).
//
// Stored form, in order (little-endian):
//   a sized block of 4 bytes: u16 flags (bit 0: the words carry their extension parts),
//     u16 merge flag (bit 0: the text holds merge-field codes)
//   the base format (characterformat.h)
//   the characters: u16 count, count x u16 code
//   the words' base parts: u16 count, count x 28 bytes
//   the changes: u16 count, count x 8 bytes: i16 position, u16 kind, i32 value
//   with flags bit 0: the words' extension parts (u16 size 4, u16 count, count x 4 bytes)
// OldWordEntry, 32 bytes: u8 kind, u8 flags, i16 first character, 4 bytes kept, i32 width,
//   i32 ascent, i32 descent, 8 bytes kept, i32 line height (ascent + descent when derived).
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "storage/elementarray.h"
#include "storage/recordinterfaces.h"
#include "text/model/characterformat.h"

class CWordArrayRecord : public CWordArrayRecordBase {
public:
    static constexpr LONG kMaxCharacters = 2000;
    static constexpr WORD kWordSize = 32;
    static constexpr WORD kWordBaseSize = 28;
    static constexpr WORD kChangeSize = 8;

    CWordArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnDelete() override;

    LONG GetOldChangeCount() override { return m_changes.GetCount(); }
    void GetOldChange(LONG index, WORD* kind, LONG* value) override;
    void ReleaseFormatFace() override { m_format.ReleaseFace(); }

    // ERRORCODE_Full when the text already holds 2000 characters.
    ERRORCODE InsertChar(WORD code, int index);
    ERRORCODE AddOldChange(int index, const OldFormatChange& change);
    ERRORCODE RemoveOldChange(int index);
    OldFormatChange GetChange(int index) const;
    WORD GetChar(int index) const;
    LONG GetCharCount() const { return m_characters.GetCount(); }
    BOOL HasMergeFields() const { return m_mergeFlag & 1; }
    // The index of the word holding the character offset (its 32 bytes into word when given),
    // -1 past the text or when the words do not reach it.
    int WordOfCharacter(LONG offset, BYTE* word = nullptr) const;

    // Older editing (wordarrayediting.cpp). After count characters were inserted (count > 0) or
    // removed (count < 0) at the position, the changes move with their characters (those at the
    // text's start stay), the changes of a removed range come to the position, and the changes
    // that then meet there are folded into the fewest that keep the following text's format.
    ERRORCODE ShiftOldChanges(LONG position, LONG count);
    // Characters first to last - 1 take every attribute the format sets (its mixed ones are left
    // as they are); the text from last on keeps its format.
    ERRORCODE ApplyOldFormat(LONG first, LONG last, const CCharacterFormat& format);
    // Replaces the changes at the position by the fewest that give the same format there; at
    // the text's start, unless one of them was kept as a change (kind bit 15), the base format
    // takes them.
    ERRORCODE FoldOldChanges(LONG position);
    // Breaks the words into lines of the width: tab stops every width / 16 (at least 1); a line
    // ends after a paragraph-end word or before a word that would pass the width, which is then
    // marked as starting a line (flags 8; the others 4). The first line is as high as its
    // largest ascent, each further one as its largest line height less its largest descent.
    void LayOutOldWords(LONG width, LONG* widest, LONG* height);

    WORD m_flags = 1;
    WORD m_mergeFlag = 0;
    CCharacterFormat m_format;
    CElementArray m_characters;
    CVersionedElementArray m_words;
    CElementArray m_changes;

private:
    void DeriveLineHeights();
};

// The format in force at the positions of a word array's text: its base format with its changes
// applied in position order (a change applies from its position on).
class COldFormatIterator {
public:
    explicit COldFormatIterator(CWordArrayRecord* record);
    // The format of the character at the position: every change at or before it applied.
    const CCharacterFormat& At(LONG position) { return Through(position, TRUE); }
    // The format just before the position: every change before it applied.
    const CCharacterFormat& Before(LONG position) { return Through(position, FALSE); }

private:
    const CCharacterFormat& Through(LONG position, BOOL inclusive);

    CWordArrayRecord* m_record;
    std::vector<int> m_order;  // change indices in position order
    size_t m_applied = 0;
    CCharacterFormat m_format;
};

void RegisterWordArrayRecordType();
