// The older object-table document format, read: a paged table of numbered objects, each
// loaded once on first use, and the item lists that place them on the page. Converting what
// it holds into current records and page objects is the document layer's job; this unit
// only reads, and refuses damaged tables with an error instead of following them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CStorageDevice;

// The tag after the header text (the current format has 0x4E4A there).
constexpr uint16_t OBJECT_TABLE_TAG = 0x43A5;

// The text code of a character of the older character set.
uint16_t MapOlderCharacter(uint16_t code);

enum ObjectTableKind : uint16_t {
    OTK_ITEM_LIST = 1,
    OTK_PICTURE_REFERENCE = 2,
    OTK_FACE_NAME = 3,
    OTK_DOCUMENT_ROOT = 5,
    OTK_INSET_LAYOUT = 7,
    OTK_CALENDAR = 8,
    OTK_PREVIEW = 9,
    OTK_TEXT_FRAME = 10,
    OTK_TEXT = 11,
    OTK_KIND_COUNT = 12,
};

enum ObjectTableItemKind : int16_t {
    OTI_PICTURE = 0,
    OTI_TEXT = 1,
    OTI_FILL = 2,
    OTI_OLD_PICTURE = 3,
    OTI_GROUP = 4,
};

// One placed item of an item list.
struct CObjectTableItem {
    int16_t kind = OTI_PICTURE;
    int16_t version = -1;  // -1 when the kind word had no version word
    uint16_t handleFlags = 0;
    RECT rect{};
    uint16_t objectFlags = 0;
    int16_t member = 0;
    int16_t insetLayout = 0;  // an inset layout object when > 0; -2 is kept as it is
    // Picture and old picture items: the picture reference and the two picture values.
    // Text items: the text frame object (in pictureReference).
    int16_t object = -1;
    int32_t value1 = 0;
    int32_t value2 = 0;
    // Fill items: the 16-bit fill value (the two 32-bit ones in value1 and value2).
    uint16_t fillValue = 0;
    // Text items: their bytes 2 to 17 (recomputed for items without a version word).
    std::array<uint8_t, 16> textBytes{};
    // Group items: the nested list.
    std::vector<CObjectTableItem> children;
};

struct CObjectTableObject {
    virtual ~CObjectTableObject() = default;
    uint16_t kind = 0;
    // What the conversion made of the object (a face, inset layout or graphic record
    // number), so that later uses add a use instead of making another.
    int32_t converted = 0;
};

struct CObjectTableItemList : CObjectTableObject {
    std::vector<CObjectTableItem> items;
};

struct CObjectTablePictureReference : CObjectTableObject {
    uint16_t graphicKind = 0;
    uint16_t graphicValue1 = 0;
    uint16_t graphicValue2 = 0;
    uint16_t previewWidth = 0;
    uint16_t previewHeight = 0;
    uint16_t previewFlag = 0;  // 1: a 1-bit preview follows
    std::string name;
    std::string path;
    std::vector<uint8_t> previewBits;  // rows of (width + 7) / 8 bytes, not padded
};

struct CObjectTableFaceName : CObjectTableObject {
    std::string name;
};

struct CObjectTableRoot : CObjectTableObject {
    int16_t calendar = -1;  // the calendar description (calendars only)
    uint16_t orientation = 0;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    int16_t itemList = -1;
};

struct CObjectTableInsetArea {
    uint16_t value = 0;
    int32_t values[3] = {};
};

struct CObjectTableInsetLayout : CObjectTableObject {
    std::string name;
    std::vector<CObjectTableInsetArea> areas;
};

struct CObjectTableCalendar : CObjectTableObject {
    std::array<uint8_t, 26> description{};
};

struct CObjectTablePreview : CObjectTableObject {
    uint16_t hasBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t value1 = 0;
    uint16_t value2 = 0;
    std::string name;
    // Rows padded to an even number of bytes, a pad byte 0xFF.
    std::vector<uint8_t> rows;
    size_t RowBytes() const { return ((width + 7u) / 8u + 1u) & ~size_t{1}; }
};

struct CObjectTableTextFrame : CObjectTableObject {
    uint16_t frameFlags = 0;
    int16_t text = -1;
    int32_t fitWidth = 0;
    int32_t fitHeight = 0;
};

struct CObjectTableStyleChange {
    uint16_t position = 0;
    uint16_t kind = 0;  // 0: the low half of value is a face name object
    uint32_t value = 0;
};

struct CObjectTableText : CObjectTableObject {
    std::array<uint8_t, 44> attributes{};  // the text-attribute block
    std::vector<uint16_t> characters;      // in the older character set
    std::vector<std::array<uint8_t, 28>> paragraphs;
    std::vector<CObjectTableStyleChange> changes;
};

class CObjectTableReader {
public:
    // Over a device positioned at the page directory; positions in the table count from
    // the start of the device.
    explicit CObjectTableReader(CStorageDevice* device);
    ~CObjectTableReader();
    CObjectTableReader(const CObjectTableReader&) = delete;
    CObjectTableReader& operator=(const CObjectTableReader&) = delete;

    // Reads the directory and page 0 and loads the document root (the first live entry of
    // kind 5 on page 0; none is ERRORCODE_NotFound).
    ERRORCODE Open();
    const CObjectTableRoot* Root() const { return m_root; }
    // The kind of entry n as the table says, without loading it; -1 when the entry's page
    // cannot be loaded or n lies outside the table.
    int KindOfEntry(int16_t n);

    // Object n, loaded on first use; a failed load is not tried again. Numbers outside the
    // table and -1 give ERRORCODE_BadChain, a kind without a reader ERRORCODE_TypeOutOfRange,
    // a deleted entry ERRORCODE_AlreadyFree.
    ERRORCODE GetObject(int16_t n, CObjectTableObject** object);
    template <typename T>
    ERRORCODE Get(int16_t n, uint16_t kind, T** object)
    {
        CObjectTableObject* o = nullptr;
        ERRORCODE error = GetObject(n, &o);
        if (error != ERRORCODE_None)
            return error;
        if (o->kind != kind)
            return ERRORCODE_WrongType;
        *object = static_cast<T*>(o);
        return ERRORCODE_None;
    }

    static constexpr int kPages = 128;
    static constexpr int kEntriesPerPage = 64;
    // Group items nest lists; deeper than this the table is taken for damaged.
    static constexpr int kMaxNesting = 32;

private:
    struct Entry {
        uint8_t flags = 0;
        uint16_t kind = 0;
        int32_t position = 0;
        std::unique_ptr<CObjectTableObject> object;
        ERRORCODE error = ERRORCODE_None;  // of a load that failed
    };
    struct Page {
        bool loaded = false;
        ERRORCODE error = ERRORCODE_None;
        Entry entries[kEntriesPerPage];
    };

    ERRORCODE LoadPage(int page);
    ERRORCODE ReadObject(Entry& entry, std::unique_ptr<CObjectTableObject>& out);

    CStorageDevice* m_device;
    int32_t m_pagePositions[kPages] = {};
    std::unique_ptr<Page> m_pages[kPages];
    CObjectTableRoot* m_root = nullptr;
};

// Reads an item list from the device's current position (used for kind-1 objects and
// for the nested lists of group items).
ERRORCODE ReadObjectTableItems(CStorageDevice* device, std::vector<CObjectTableItem>& items, int depth = 0);
