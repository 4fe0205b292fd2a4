// Resource bundle files: the bundle checked and indexed, then every entry decoded by its type
// (string blocks, dialogs, menus, accelerators, icon and cursor groups and images).
#include "platform/resources/bundle.h"
#include "tests/fuzz/fuzz_support.h"

using namespace orv::res;

// Only a refused bundle ends the run early; a decoder that fails on one entry leaves the loop
// going, so later entries are still reached.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto bundle = ResourceBundle::FromBytes(std::vector<BYTE>(data, data + size), &error);
    if (!bundle)
        return 0;
    for (const ResourceBundle::Entry& entry : bundle->Entries()) {
        // Fetched before the type is looked at, so the lookup of the bytes also runs for entries
        // that are then skipped.
        std::span<const BYTE> bytes = bundle->Data(entry);
        // The switch compares ordinals, which say nothing about a type given by name.
        if (entry.type.IsName())
            continue;
        switch (entry.type.ordinal) {
        case kRtString: {
            // A string block holds sixteen strings, the ids sharing all but their low four bits.
            std::string strings[16];
            DecodeStringBlock(bytes, strings);
            break;
        }
        case kRtDialog: {
            DialogTemplate dialog;
            // Only a dialog that decoded is encoded again; the new bytes are not compared with the
            // old.
            if (DecodeDialogTemplate(bytes, dialog)) {
                std::vector<BYTE> again;
                EncodeDialogTemplate(dialog, again);
            }
            break;
        }
        case kRtMenu: {
            std::vector<MenuItemTemplate> items;
            if (DecodeMenuTemplate(bytes, items)) {
                std::vector<BYTE> again;
                EncodeMenuTemplate(items, again);
            }
            break;
        }
        case kRtAccelerator: {
            std::vector<AcceleratorEntry> table;
            DecodeAcceleratorTable(bytes, table);
            break;
        }
        case kRtGroupIcon:
        case kRtGroupCursor: {
            bool cursor = false;
            std::vector<IconGroupEntry> entries;
            DecodeIconGroup(bytes, cursor, entries);
            break;
        }
        case kRtIcon:
        case kRtCursor: {
            IconImage image;
            // Cursor images start with a hotspot that icon images lack, so the decoder is told
            // which it gets.
            DecodeIconImage(bytes, entry.type.ordinal == kRtCursor, image);
            break;
        }
        default: break;
        }
    }
    return 0;
}
