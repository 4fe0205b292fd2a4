// The style record (type 32): a named style shared by the paragraphs of a document, and the
// style iterator, the one way to learn the style in force at a position of a text.
//
// Style record stored form: a sized block of 10 bytes (u16 length, then, little-endian:
//   0 i16 kind   2 u32 flags (bit 1 = the document default style)   6 i32 use count),
// then the name (u16 length counting the terminating zero, the characters, 0; 0 = no name),
// then the style's stored form (textstyle.h).
#pragma once

#include "platform/base/windef.h"
#include "storage/namedrecord.h"
#include "storage/recordinterfaces.h"
#include "text/model/textentries.h"
#include "text/model/textstyle.h"

class CTextRecord;

class CStyleRecord : public CStyleRecordBase {
public:
    static constexpr uint16_t kBlockSize = 10;

    CStyleRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    const char* GetSharedName() const override { return m_name.Get(); }
    const CTextStyle* GetStyleValue() const override { return &m_style; }

    DWORD m_flags = 0;
    CTextStyle m_style;
    CStoredText m_name;
};

ERRORCODE CreateStyleRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record);

// Walks one paragraph's run list at a time. The caller keeps the text locked while it is used.
class CStyleIterator {
public:
    explicit CStyleIterator(CTextRecord* text = nullptr);
    CStyleIterator(const CStyleIterator&) = delete;
    CStyleIterator& operator=(const CStyleIterator&) = delete;

    void SetText(CTextRecord* text);
    void MoveTo(LONG position);
    const TextPosition& Sync(BOOL restart);
    void ResetToParagraph();
    LONG NextChangePosition() const;
    void Advance();
    void StepBack();
    void ApplyCurrent(BOOL updateMetrics);
    void AddChange(const StyleChange& pattern);
    void RemoveCurrent();
    void MergeRangeStyle(LONG first, LONG last, CTextStyle& style);

    // Puts the iterator at the head of a paragraph with positions counted from the paragraph's
    // start (the editing and styling code), the position at the offset, nothing applied yet.
    void StartParagraph(LONG paragraph, LONG offset);
    BOOL HasNode() const { return m_nodeIndex != 0; }
    // The position where the current paragraph starts.
    LONG ParagraphStart() const { return m_position.m_position - m_position.m_offset; }

    CTextRecord* m_text = nullptr;
    TextPosition m_position;
    CTextStyle m_style;
    TextPosition m_synced;
    LONG m_resetParagraph = -1;
    StyleChange m_node;
    LONG m_nodeIndex = 0;
    LONG m_runStart = 0;
    LONG m_previousIndex = 0;  // -1 the head node, 0 none

private:
    void Fetch();
    LONG m_steps = 0;
};
