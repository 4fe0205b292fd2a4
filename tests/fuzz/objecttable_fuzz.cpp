// Older object-table documents made from the bytes: the header is skipped as the document
// layer skips it (the table begins six bytes after the 0x1A that ends its text), the table is
// opened and every object of its first pages is loaded, item lists walked to their ends; then
// the table is converted into a new document of the kind the byte after the 0x1A chooses
// (poster, card, banner or calendar).
#include <cstdint>
#include <vector>

#include "graphics/conversion/objecttableimport.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/objecttable.h"
#include "pageobjects/objecttypes.h"
#include "storage/bitmapdatarecord.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/memorystoragefile.h"
#include "tests/storage/support/failing_device.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"

namespace {

// Recursion counts each item together with everything nested below it, so an item with two
// childless children adds 3 and an empty list gives 0.
size_t Walk(const std::vector<CObjectTableItem>& items)
{
    size_t n = 0;
    for (const CObjectTableItem& item : items)
        n += 1 + Walk(item.children);
    return n;
}

// Builds an empty document in memory, gives it a directory of the requested kind with one page,
// and imports the table into it. The import runs only when each of those steps has worked.
void Convert(const std::vector<uint8_t>& bytes, size_t start, int16_t kind)
{
    // The static initializer runs the registrations on the first call only; later calls reuse the
    // result.
    static const bool registered = [] {
        RegisterPageObjectTypes();
        RegisterTextRecordTypes();
        RegisterTextFrameObjectTypes();
        RegisterCalendarObjectTypes();
        RegisterPictureObjectTypes();
        RegisterGraphicRecordType();
        return true;
    }();
    (void)registered;
    static const PanelTableEntry panels[4] = {{500, 500, 1000, 1000, 500, 500, 1000, 1000, {}},
                                              {0, 500, 500, 1000, 1000, 500, 500, 1000, {}},
                                              {500, 0, 1000, 500, 500, 1000, 1000, 500, {}},
                                              {0, 0, 500, 500, 1000, 1000, 500, 500, {}}};
    // Declared outside the inner block so that it outlives the database, which holds a pointer to
    // it.
    CByteVectorDevice target;
    {
        CDocumentDatabase db(&target, nullptr);
        db.RegisterCreator(1, &CreateRecordOf<CBitmapDataRecord>);
        if (db.CreateNew(0) != ERRORCODE_None)
            return;
        ReleaseRecord(db.NewRecord(1, 0));
        DirectoryCreationBlock block;
        block.m_kind = kind;
        // The block travels as an integer holding its address, so it has to stay alive for the
        // whole call.
        CDatabaseRecord* made = db.NewRecord(CDocumentDatabase::kDirectoryType, reinterpret_cast<LPARAM>(&block));
        auto* directory = dynamic_cast<CDocumentDirectory*>(made);
        LONG page = 0;
        // The order matters: the cast is tested before use, and InsertPage fills in the page
        // number that GetPageData then asks for.
        if (directory && directory->InsertPage(-1, &page) == ERRORCODE_None && directory->GetPageData(page)) {
            CMemoryStorageFile device(FALSE);
            // A fresh device over its own copy of the bytes keeps the import independent of the
            // caller's reader and its position.
            std::vector<uint8_t> copy = bytes;
            device.AppendBlock(copy.data(), static_cast<int32_t>(copy.size()));
            device.Seek(static_cast<int32_t>(start), 0);
            ImportObjectTable(&device, panels, nullptr, &db);
        }
        // Tests the record as created, not the cast pointer, so it is released even if the cast or
        // the page insertion failed.
        if (made)
            ReleaseRecord(made, TRUE);
        db.Close();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t start = 0;
    // Only the first 0x1A within the first 257 bytes counts: found at index 10 it gives a start of
    // 16. Without one the table is read from offset 0.
    for (size_t i = 0; i < size && i < 257; ++i)
        if (data[i] == 0x1A) {
            start = i + 6;
            break;
        }
    // A 0x1A among the last five bytes puts the start past the end; a start equal to the size
    // still goes on, with nothing left to read.
    if (start > size)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    CMemoryStorageFile device(FALSE);
    if (!bytes.empty())
        device.AppendBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
    device.Seek(static_cast<int32_t>(start), 0);
    CObjectTableReader reader(&device);
    if (reader.Open() != ERRORCODE_None)
        return 0;
    // Volatile, so the compiler has to keep the additions and the walks that feed them.
    volatile size_t seen = 0;
    for (int n = 0; n < 4 * CObjectTableReader::kEntriesPerPage; ++n) {
        CObjectTableObject* object = nullptr;
        // An entry that fails to load is skipped, and the later ones are still tried.
        if (reader.GetObject(static_cast<int16_t>(n), &object) != ERRORCODE_None)
            continue;
        // The kind is checked first because static_cast does no checking of its own.
        if (object->kind == OTK_ITEM_LIST)
            seen = seen + Walk(static_cast<CObjectTableItemList*>(object)->items);
        if (object->kind == OTK_TEXT)
            for (uint16_t c : static_cast<CObjectTableText*>(object)->characters)
                seen = seen + MapOlderCharacter(c);
    }
    // A start of 6 or more means a 0x1A was found, and start - 5 is then the byte after it. A
    // value of 6 gives 1 + 6 % 4 = 3; with no 0x1A the kind is 1.
    Convert(bytes, start, static_cast<int16_t>(1 + (start >= 6 ? data[start - 5] : 0) % 4));
    return 0;
}
