// Older object-table documents made from the bytes: the header is skipped as the document
// layer skips it (the table begins six bytes after the 0x1A that ends its text), the table is
// opened and every object of its first pages is loaded, item lists walked to their ends.
#include <cstdint>
#include <vector>

#include "pageobjects/objecttable.h"
#include "storage/memorystoragefile.h"

namespace {

size_t Walk(const std::vector<CObjectTableItem>& items)
{
    size_t n = 0;
    for (const CObjectTableItem& item : items)
        n += 1 + Walk(item.children);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t start = 0;
    for (size_t i = 0; i < size && i < 257; ++i)
        if (data[i] == 0x1A) {
            start = i + 6;
            break;
        }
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
    volatile size_t seen = 0;
    for (int n = 0; n < 4 * CObjectTableReader::kEntriesPerPage; ++n) {
        CObjectTableObject* object = nullptr;
        if (reader.GetObject(static_cast<int16_t>(n), &object) != ERRORCODE_None)
            continue;
        if (object->kind == OTK_ITEM_LIST)
            seen = seen + Walk(static_cast<CObjectTableItemList*>(object)->items);
        if (object->kind == OTK_TEXT)
            for (uint16_t c : static_cast<CObjectTableText*>(object)->characters)
                seen = seen + MapOlderCharacter(c);
    }
    return 0;
}
