// What the document database asks of the record kinds that higher layers own: graphic records
// (type 5) of the graphic layer; word array (7), text (30), frame (31) and style (32) records of
// the text engine. Those classes derive from these bases, so that this layer can count their
// uses, find them by name, and copy and relink them without knowing them.
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/namedrecord.h"

class CStorageFile;
class CTextStyle;

// The start of every graphic description (the graphic layer's import information derives from
// it): the file name a graphic record is found by. A graphic record is made with the whole
// description as its creation argument.
struct GraphicDescription {
    const char* m_fileName = nullptr;
};

// A graphic record: shared by the name of its file (its shared name), counted by its users. A
// copy into another database is the record's Duplicate.
class CGraphicRecordBase : public CDatabaseRecord, public CSharedName {
public:
    static constexpr WORD kType = 5;

    using CDatabaseRecord::CDatabaseRecord;

    // Re-examines the file through the graphic's reader when its stamp changed.
    virtual ERRORCODE RefreshInfo(BOOL flag) = 0;
    // Opens the graphic's data into the file: the embedded copy or the outside file.
    virtual ERRORCODE OpenFile(BOOL flag, CStorageFile* file) = 0;

    int16_t m_useCount = 0;
};

// The creation argument of a style record and the key it is found by (name and kind).
struct StyleTemplate {
    const char* m_name = nullptr;
    int16_t m_kind = 0;
    const CTextStyle* m_style = nullptr;  // none: an empty style
};

// A style record: found by name (letters compared without case) and kind; it stays when its
// uses end.
class CStyleRecordBase : public CDatabaseRecord, public CSharedName {
public:
    static constexpr WORD kType = 32;

    using CDatabaseRecord::CDatabaseRecord;

    int16_t GetSharedKind() const override { return m_kind; }
    // The style value the record names.
    virtual const CTextStyle* GetStyleValue() const = 0;

    // Both mark the record changed and answer the count; it never goes below 0.
    LONG AddUse();
    LONG ReleaseUse();

    int16_t m_kind = 0;
    LONG m_useCount = 0;
};

// A text record: one story, shown in a chain of frame records that starts at its first frame.
class CTextRecordBase : public CDatabaseRecord {
public:
    static constexpr WORD kType = 30;

    using CDatabaseRecord::CDatabaseRecord;

    // Lays the whole text out again from its first frame.
    virtual ERRORCODE FlowWholeText() = 0;

    LONG m_firstFrame = 0;
};

// A frame record: one frame's place in the chain of its text and the page that holds its object.
class CFrameRecordBase : public CDatabaseRecord {
public:
    static constexpr WORD kType = 31;

    using CDatabaseRecord::CDatabaseRecord;

    // Stores the number (the text engine also resets the frame's first character when it differs).
    virtual void SetTextRecord(LONG number) { m_textRecord = number; }
    // Deletes the frame's text record (taking it out of the directory) and forgets it.
    void DetachText();

    LONG m_textRecord = 0;
    LONG m_previousFrame = 0;
    LONG m_nextFrame = 0;
    LONG m_pageRecord = 0;
};

// A word array record of an older text: its base character format and its formatting changes
// each hold a use of a face record.
class CWordArrayRecordBase : public CDatabaseRecord {
public:
    static constexpr WORD kType = 7;

    using CDatabaseRecord::CDatabaseRecord;

    virtual LONG GetOldChangeCount() = 0;
    // The kind word and value of a change; a kind word of 0 is a face change whose value is the
    // number of the face record it holds a use of.
    virtual void GetOldChange(LONG index, WORD* kind, LONG* value) = 0;
    // Drops the base format's face use and forgets the face.
    virtual void ReleaseFormatFace() = 0;
};
