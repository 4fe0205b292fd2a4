// Shared named records: resources that many objects of a document share and that are found by
// name through the document directory's lists (searched from the last entry to the first, the
// first match winning), each carrying its use counts. This file holds what every kind shares,
// the inset layout record (type 8) and the database's face and layout functions.
//
// Inset layout record, stored form (little-endian):
//   i16 use count, i16 kind, name (u16 length counting the terminating zero, the characters, 0;
//   length 0 = no name), u16 area count n, then n areas of 14 bytes:
//   u16 flags, i16 left, i16 top, i16 right, i16 bottom, i16 reserved, i16 reserved.
#pragma once

#include <new>
#include <utility>

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/linkedlist.h"

class CDocumentDatabase;

// What the directory's name search asks of a locked record of a named list.
class CSharedName {
public:
    virtual ~CSharedName() = default;
    // The record's name, or none.
    virtual const char* GetSharedName() const = 0;
    // The kind a layout or style is found by together with its name.
    virtual int16_t GetSharedKind() const { return 0; }
};

// A copy of the text in the program's heap (free it with ProgramFree); none for none, and none
// with ERRORCODE_OutOfMemory in *error when it cannot be had.
char* DuplicateName(const char* text, ERRORCODE* error = nullptr);
// The text (none: the empty text) into a buffer of the size, cut to it.
void CopyNameTo(const char* text, char* buffer, size_t size);

// A text in the program's heap with "none" kept apart from the empty text.
class CStoredText {
public:
    CStoredText() = default;
    ~CStoredText();
    CStoredText(const CStoredText&) = delete;
    CStoredText& operator=(const CStoredText&) = delete;

    const char* Get() const { return m_text; }
    ERRORCODE Set(const char* text);
    void Swap(CStoredText& other) { std::swap(m_text, other.m_text); }
    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize(CStorageDevice* device) const;

private:
    char* m_text = nullptr;
};

// A record of a named list whose stored form is a sized block of its fixed fields followed by
// its name; the kinds add their fields (and what follows the name).
class CNamedRecord : public CDatabaseRecord, public CSharedName {
public:
    CNamedRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CDatabaseRecord(number, database, type, slot)
    {}

    const char* GetSharedName() const override { return m_name.Get(); }

    CStoredText m_name;

protected:
    ERRORCODE ReadBlockAndName(CStorageDevice* device, BYTE* block, uint16_t size);
    ERRORCODE WriteBlockAndName(CStorageDevice* device, const BYTE* block, uint16_t size) const;
    LONG BlockAndNameSize(CStorageDevice* device, uint16_t size) const;
};

// The creator of a named record kind: T(number, database, type, slot, argument), then fill
// takes what the creation argument gives (the name among it); a record that cannot take it
// all is not made, and fill's error is answered.
template <class T, class Fill>
ERRORCODE CreateNamedRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record, Fill fill)
{
    auto* created = new (std::nothrow) T(number, database, type, slot, argument);
    *record = created;
    if (!created)
        return ERRORCODE_OutOfMemory;
    if (const ERRORCODE error = fill(*created)) {
        delete created;
        *record = nullptr;
        return error;
    }
    return 0;
}

// Inset area flags.
enum : WORD {
    INSET_SIZE_FROM_ITEM = 0x0004,  // right and bottom are the item's width and height in hundredths
    INSET_CENTER_H = 0x0020,        // centred in the whole frame
    INSET_CENTER_V = 0x0040,
    INSET_ALIGN_LEFT = 0x0080,  // with INSET_ALIGN_RIGHT: stretched to both edges
    INSET_ALIGN_RIGHT = 0x0100,
    INSET_ALIGN_TOP = 0x0200,  // with INSET_ALIGN_BOTTOM: stretched
    INSET_ALIGN_BOTTOM = 0x0400,
    INSET_SQUARE_KEEP_RIGHT = 0x0800,
    INSET_SQUARE_KEEP_LEFT = 0x1000,  // decides when both square flags are set
};

// Edges in thousandths of the frame's width (left, right) and height (top, bottom) from its
// top-left corner.
struct InsetArea {
    WORD m_flags = 0;
    int16_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int16_t m_reserved[2] = {};
};

class CInsetAreaNode : public CListNode {
public:
    InsetArea m_area;
};

class CInsetLayoutRecord : public CDatabaseRecord, public CSharedName {
public:
    CInsetLayoutRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CInsetLayoutRecord() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    const char* GetSharedName() const override { return m_name.Get(); }
    int16_t GetSharedKind() const override { return m_kind; }

    ERRORCODE SetName(const char* text) { return m_name.Set(text); }
    ERRORCODE AppendArea(const InsetArea& area);

    CStoredText m_name;
    CLinkedList m_areas{TRUE};  // of CInsetAreaNode
    int16_t m_useCount = 0;
    int16_t m_kind = -1;
};

// Mirror flags of ComputeInsetPlacement.
enum : WORD { INSET_MIRROR_H = 0x0004, INSET_MIRROR_V = 0x0008 };

// Result bits of ComputeInsetPlacement: the placed rectangle reaches past the frame's left or
// right edge, or past its top or bottom edge (the item does not fit the frame that way).
enum : WORD { INSET_RESULT_BEYOND_H = 0x0008, INSET_RESULT_BEYOND_V = 0x0010 };

using InsetPlacementCallback = void (*)(const RECT* rect, LPARAM context);

// The rectangle of an item (of its natural size, 0 for none) placed by one area inside a frame
// (document units), handed to the callback; answers the result bits.
WORD ComputeInsetPlacement(const RECT& frame, LONG itemWidth, LONG itemHeight, const InsetArea& area, WORD mirror,
                           InsetPlacementCallback callback, LPARAM context);

// The database's face functions. Use kind 0 counts stored references, any other the temporary
// uses of styles in memory.
LONG AddFontFaceRef(CDocumentDatabase* database, const char* name, int16_t useKind, ERRORCODE* error);
ERRORCODE AddRefFontFace(CDocumentDatabase* database, LONG number, int16_t useKind);
// The face is deleted when both counts are 0.
ERRORCODE ReleaseFontFace(CDocumentDatabase* database, LONG number, int16_t useKind);
// The buffer starts empty; -2 for number 0; the name is cut to the buffer's size.
ERRORCODE GetFontFaceName(CDocumentDatabase* database, LONG number, char* buffer, size_t size);

// The database's layout functions: find by kind and name or make one from the areas.
LONG AddLayoutRecordRef(CDocumentDatabase* database, const char* name, int16_t kind, const InsetArea* areas, int count);
ERRORCODE AddRefLayoutRecord(CDocumentDatabase* database, LONG number);
ERRORCODE ReleaseLayoutRecord(CDocumentDatabase* database, LONG number);
