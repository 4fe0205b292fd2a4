// The document directory (record type 2, always record number 2): the root of a document. It
// keeps the document's kind, orientation and page size, the current page, the numbers of the
// field-list and counted-list records, the label-sheet layout and eight lists of record numbers
// through which every page and every shared named record is found.
//
// Stored form (little-endian): u16 68, then the 68-byte block
//    0 i16 kind          2 i16 orientation (1 landscape)   4 i16 reserved   6 i16 reserved
//    8 i32 page width   12 i32 page height   16 i32 current page   20 i32 extra record
//   24 i32 field list (type 12)   28 i32 counted list (type 13)
//   32 u8 flags (0x08 lists are separate records)   33 u8 reserved   34 i16 variant
//   36 8 x i32 list records (type 18 arrays of 4-byte record numbers), in List order
// then the label-sheet layout in its own stored form.
//
// Old form (flags 0x08 clear): the list numbers are 0 and the lists follow the block inline, each
// as a u16 count and count x 4 bytes: pages, faces, layouts and graphics always, warps when flags
// has 0x01, shapes when it has 0x02; the layout follows only when flags has 0x04. Reading converts
// the inline lists into list records; writing always writes the new form.
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/labelsheetlayout.h"

class CArrayRecord;
class CDocumentDatabase;

// What a document passes when it creates its directory.
struct DirectoryCreationBlock {
    int16_t m_kind = 0;
    int16_t m_variant = 0;
    int16_t m_orientation = 0;
    int16_t m_reserved1 = 0;
    int16_t m_reserved2 = 0;
    LONG m_pageWidth = 0;
    LONG m_pageHeight = 0;
    const CLabelSheetLayout* m_layout = nullptr;  // copied into the record
};

class CDocumentDirectory : public CDatabaseRecord {
public:
    static constexpr uint16_t kBlockSize = 68;
    // The block's fields (see above).
    static constexpr int kKindOffset = 0;
    static constexpr int kOrientationOffset = 2;
    static constexpr int kReserved1Offset = 4;
    static constexpr int kReserved2Offset = 6;
    static constexpr int kPageWidthOffset = 8;
    static constexpr int kPageHeightOffset = 12;
    static constexpr int kCurrentPageOffset = 16;
    static constexpr int kExtraRecordOffset = 20;
    static constexpr int kFieldListOffset = 24;
    static constexpr int kCountedListOffset = 28;
    static constexpr int kFlagsOffset = 32;
    static constexpr int kReservedByteOffset = 33;
    static constexpr int kVariantOffset = 34;
    static constexpr int kListsOffset = 36;
    static constexpr int kListNumberSize = 4;
    static constexpr WORD kListType = 18;
    static constexpr WORD kPageType = 4;

    enum List { Pages, Faces, Layouts, Graphics, Warps, Shapes, Styles, Texts, kLists };
    enum : BYTE { kHasWarps = 0x01, kHasShapes = 0x02, kHasLayout = 0x04, kSeparateLists = 0x08 };

    // The argument is a DirectoryCreationBlock or none.
    CDocumentDirectory(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CDocumentDirectory() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    void OnDelete() override;
    void ReleaseChildRecords() override;

    // Pages. Index -1 is the end.
    ERRORCODE InsertPage(LONG index, LONG* number);
    ERRORCODE InsertPageEntry(LONG number, LONG index);
    void RemovePageEntry(LONG number);
    // Takes the page out of the list and deletes its record; a current page that goes is forgotten.
    ERRORCODE DeletePage(LONG number);
    // Moves the entry at one index to another; the list keeps every number once.
    ERRORCODE MovePage(LONG fromIndex, LONG toIndex);
    LONG GetPageCount();
    LONG GetPageEntry(LONG index);
    LONG FindPageEntry(LONG number);
    // Makes a page current and answers its record, marked changed. 0 is the stored current page,
    // -1 the page already held; none on failure.
    CDatabaseRecord* GetPageData(LONG number);
    void ReleaseCurrentPage();

    void AddFaceEntry(LONG number) { AddEntry(Faces, number); }
    void RemoveFaceEntry(LONG number) { RemoveEntry(Faces, number); }
    LONG FindFaceByName(const char* name);
    LONG GetFaceCount() { return GetCount(Faces); }
    LONG GetFaceEntry(LONG index) { return GetEntry(Faces, index); }

    void AddLayoutEntry(LONG number) { AddEntry(Layouts, number); }
    void RemoveLayoutEntry(LONG number) { RemoveEntry(Layouts, number); }
    LONG FindLayout(const char* name, int16_t kind);

    void AddGraphicEntry(LONG number) { AddEntry(Graphics, number); }
    void RemoveGraphicEntry(LONG number) { RemoveEntry(Graphics, number); }
    LONG FindGraphicByName(const char* name);
    LONG GetGraphicCount() { return GetCount(Graphics); }
    LONG GetGraphicEntry(LONG index) { return GetEntry(Graphics, index); }

    void AddWarpEntry(LONG number) { AddEntry(Warps, number); }
    void RemoveWarpEntry(LONG number) { RemoveEntry(Warps, number); }
    LONG FindWarpByName(const char* name);

    void AddShapeEntry(LONG number) { AddEntry(Shapes, number); }
    void RemoveShapeEntry(LONG number) { RemoveEntry(Shapes, number); }
    LONG FindShapeByName(const char* name);

    void AddStyleEntry(LONG number) { AddEntry(Styles, number); }
    LONG FindStyle(const char* name, int16_t kind);
    LONG GetStyleCount() { return GetCount(Styles); }
    LONG GetStyleEntry(LONG index) { return GetEntry(Styles, index); }

    void AddTextRecordEntry(LONG number) { AddEntry(Texts, number); }
    void RemoveTextRecordEntry(LONG number) { RemoveEntry(Texts, number); }
    LONG FindTextRecordEntry(LONG number) { return FindEntry(Texts, number); }
    LONG GetTextRecordCount() { return GetCount(Texts); }
    LONG GetTextRecordEntry(LONG index) { return GetEntry(Texts, index); }

    // Forgets the faces' font-list indices; with clear, also the temporary uses, deleting the faces
    // left without uses.
    ERRORCODE PurgeUnusedFaces(BOOL clear);
    CLabelSheetLayout* GetLabelSheetLayout() { return &m_layout; }

    // The list record, locked and cached (made empty when missing); throws CErrorcodeException.
    CArrayRecord* LockList(List list);
    // Appends to a list, answering the code the add operations swallow.
    ERRORCODE AppendEntry(List list, LONG number);

    int16_t m_kind = 0;
    int16_t m_orientation = 0;
    int16_t m_reserved1 = 0;
    int16_t m_reserved2 = 0;
    LONG m_pageWidth = 0;
    LONG m_pageHeight = 0;
    LONG m_currentPage = 0;
    LONG m_extraRecord = 0;
    LONG m_fieldList = 0;
    LONG m_countedList = 0;
    BYTE m_flags = 0;
    BYTE m_reservedByte = 0;
    int16_t m_variant = 0;
    LONG m_listNumbers[kLists] = {};

private:
    enum Compare { ExactName, CollatedName, NameIgnoringCase };

    void AddEntry(List list, LONG number);
    void RemoveEntry(List list, LONG number);
    LONG GetCount(List list);
    LONG GetEntry(List list, LONG index);
    LONG FindEntry(List list, LONG number);
    LONG FindByName(List list, WORD type, const char* name, Compare compare, const int16_t* kind);
    void ConvertInlineList(List list, CStorageDevice* device);
    void PackBlock(BYTE* block) const;
    void UnpackBlock(const BYTE* block);
    CDocumentDatabase* Documents() const;

    CDatabaseRecord* m_lists[kLists] = {};
    CDatabaseRecord* m_page = nullptr;
    CLabelSheetLayout m_layout;
};

// Registers the creators of the record types this layer owns besides the arrays: the directory
// (2), faces (3), inset layouts (8), field lists (12) and counted lists (13).
void RegisterDocumentRecordCreators(CRecordDatabase* database);
