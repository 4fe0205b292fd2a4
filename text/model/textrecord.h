// The text record (type 30): one story's characters, paragraphs, named paragraph styles and
// character style runs, kept in three child array records, and the operations that keep them
// consistent (editing in textedit.cpp, styling in textstyling.cpp).
//
// Stored form: a sized block of 36 bytes (u16 length, then, little-endian):
//    0 u16 reserved word
//    2 i32 characters array record (type 20; 0 = not yet made)
//    6 i32 style-change array record (type 24)
//   10 i32 paragraph array record (type 26)
//   14 i32 first frame record (type 31; 0 = none)
//   18 i32 scale numerator (0 = not scaled)   22 i32 scale denominator   26 i32 width scale (16.16)
//   30 i32 merge-field character count
//   34 u16 version, 1 (a text read with another version has its composite changes expanded)
// Child arrays: characters, 2-byte codes, 2048 per block; style changes, 20-byte entries (see
// textentries.h), 600 per block, whose head adds a sized block of 4 bytes: the first-free hint;
// paragraphs, 32-byte entries, 300 per block.
//
// Operations that meet an inconsistent or damaged text throw CErrorcodeException:
// ERRORCODE_AlreadyFree for a bad change index, ERRORCODE_Unexpected for lists that do not fit
// the paragraph lengths or that loop.
// Threads: one thread only; texts live in a document database of the storage layer.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "storage/arrayrecord.h"
#include "storage/recordinterfaces.h"
#include "text/model/styledescriptors.h"
#include "text/model/textarrays.h"
#include "text/model/textentries.h"
#include "text/model/textstyle.h"

class CDocumentDatabase;
class CTabStopList;
class CTextStyle;
class CStyleIterator;
class CParagraphStarts;

// The style-change array head (type 24) with its first-free hint.
class CStyleChangeArray : public CTextArrayHead<StyleChange::kSize, 600, 8> {
public:
    CStyleChangeArray(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override { return CArrayRecord::GetStoredSize(device) + 6; }
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;

    LONG m_hint = 0;
};

class CTextRecord : public CTextRecordBase {
public:
    static constexpr int16_t kCharacterArray = 20;
    static constexpr int16_t kChangeArray = 24;
    static constexpr int16_t kParagraphArray = 26;
    static constexpr uint16_t kBlockSize = 36;

    CTextRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CTextRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;
    void OnDelete() override;
    void ReleaseChildRecords() override;
    // Through the installed layout function; ERRORCODE_NoCreator while there is none.
    ERRORCODE FlowWholeText() override;

    CDocumentDatabase* GetDocument() const;

    // Characters.
    LONG GetLength();
    WORD GetCharAt(LONG position);
    // Copies up to count codes from the position; answers how many.
    LONG GetChars(LONG position, WORD* codes, LONG count);
    void InsertChars(LONG position, const WORD* codes, LONG count);
    void RemoveChars(LONG position, LONG count);

    // Paragraph entries.
    LONG GetParagraphCount();
    ParagraphEntry GetParagraph(LONG index);
    void PutParagraph(LONG index, const ParagraphEntry& entry);
    // Adds a use of each entry's style record, then inserts.
    void InsertParagraphs(LONG index, const ParagraphEntry* entries, LONG count);
    // Releases the use of each removed entry's style record, then removes.
    void RemoveParagraphs(LONG index, LONG count);

    // Style changes (1-based indices).
    LONG GetChangeCount();
    LONG NewStyleChange(const StyleChange* pattern);
    StyleChange GetStyleChange(LONG index);
    void PutStyleChange(LONG index, const StyleChange& change);
    void FreeStyleChange(LONG index, BOOL releaseFace);
    // Node -1 is the paragraph's head node, 1.. change entries.
    StyleChange GetChangeNode(LONG paragraph, LONG index);
    void PutChangeNode(LONG paragraph, LONG index, const StyleChange& node);

    void GetParagraphPosition(TextPosition& state, LONG target, BOOL restart);

    void SetTextScale(LONG numerator, LONG denominator, LONG widthScale);
    void ClearTextScale();
    void ApplyTextScale(CTextStyle& style) const;

    // Styling (textstyling.cpp).
    void GetParagraphStyle(LONG paragraph, CTextStyle& style, BOOL withOwnChanges);
    void SetParagraphCharStyle(LONG paragraph, const CTextStyle* style);
    LONG ApplyCharStyle(LONG first, LONG last, const CTextStyle& style);
    LONG ApplyParagraphStyle(LONG first, LONG last, const CTextStyle& style);
    LONG SetParagraphAttribute(LONG first, LONG last, const CTextStyle& style, WORD opcode);
    ERRORCODE SetParagraphTabs(LONG first, LONG last, const CTabStopList& tabs, BOOL merge);
    BOOL SetOwnChange(LONG paragraph, const CTextStyle& base, const CTextStyle& wanted, WORD opcode);

    // Editing (textedit.cpp).
    ERRORCODE InsertText(LONG position, const WORD* codes, LONG count, LONG frame = 0);
    ERRORCODE DeleteText(LONG position, LONG count, LONG frame = 0);
    void SplitParagraph(LONG paragraph, LONG offset);
    void MergeWithNextParagraph(LONG paragraph);
    void CutRuns(LONG paragraph, LONG offset, LONG count);
    // Moves the first characters of the frames after an edit at the position (framerecord.cpp).
    void UpdateFrameStarts(const TextPosition& edit, LONG characterDelta, LONG paragraphDelta, LONG frame);
    // The frame record showing the position (framerecord.cpp); ERRORCODE_NotFound is thrown for a
    // position outside the text, ERRORCODE_Unexpected for a chain that does not fit its starts.
    LONG FindFrameOfPosition(LONG position, LONG frame, BOOL atEnd);

    // Copying formatting between texts (faces taken by name across documents).
    void CopyOwnChanges(LONG target, LONG sourceParagraph, CTextRecord* source, BOOL all);
    void CopyRunChanges(LONG target, LONG sourceParagraph, CTextRecord* source);
    void RemapFieldCharacters(CDocumentDatabase* source, LONG first, LONG last);

    // Fills an empty text from an older text object: its attribute block, its characters (0x800D
    // a paragraph end, 0x8009 a tab) and its 8-byte style holders in position order.
    ERRORCODE BuildFromOlderText(const CTextStyle::TextAttributes& attributes, const WORD* codes, LONG count,
                                 const OldStyleHolder* holders, LONG holderCount);
    // With a linked text, the linked text's field characters.
    void CollectFieldCharacters(std::vector<WORD>& codes);
    // Keeps a locked text record (none: no linked text), releasing the one kept before.
    void SetLinkedText(CTextRecord* text);
    CTextRecord* GetLinkedText() const { return m_linkedText; }
    // Lays the whole text out again in merge mode from its first frame (or the frame given);
    // 0 without merge fields or frames (textflow.cpp).
    ERRORCODE ReflowMergeFields(BOOL merge, LONG frame = 0, LONG fieldCount = 0, const WORD* fields = nullptr);

    // The number of steps a list walk may take before it is known to loop.
    LONG ListLimit() { return GetChangeCount() + 1; }

    WORD m_reserved = 0;
    LONG m_characters = 0;
    LONG m_changes = 0;
    LONG m_paragraphs = 0;
    LONG m_scaleNumerator = 0;
    LONG m_scaleDenominator = 0;
    LONG m_widthScale = 0;
    LONG m_fieldCount = 0;
    WORD m_version = 1;

private:
    CArrayRecord* Characters(BOOL create = TRUE);
    CStyleChangeArray* Changes(BOOL create = TRUE);
    CArrayRecord* Paragraphs(BOOL create = TRUE);
    CArrayRecord* Child(CDatabaseRecord** cached, LONG* number, int16_t type, LONG elementSize, BOOL create);
    void ConvertVersion0();
    // Joins the n paragraphs after p to p, as n joins of the next paragraph would.
    void MergeFollowingParagraphs(LONG p, LONG n);
    BOOL m_converting = FALSE;
    LONG TakeFace(LONG face, CTextRecord* source);

    CTextRecord* m_linkedText = nullptr;
    CDatabaseRecord* m_cachedCharacters = nullptr;
    CDatabaseRecord* m_cachedChanges = nullptr;
    CDatabaseRecord* m_cachedParagraphs = nullptr;
    // Where the paragraphs start, so that a position's paragraph is found without a walk from
    // the first one; kept right by the paragraph operations above.
    std::unique_ptr<CParagraphStarts> m_starts;
};

// Registers the creators of the text record and its three array heads with every new document
// database (recordtypes.h registers the whole model's).
void RegisterTextRecordType();

// The layout the text engine's flow gives a whole text (installed by the layout layer).
using TextFlowFunction = ERRORCODE (*)(CTextRecord* text);
void SetTextFlowFunction(TextFlowFunction function);
