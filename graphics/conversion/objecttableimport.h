// Converting a document of the older object-table format into the current document: its
// preview, page size and orientation, and the items of its page as pictures, text frames,
// fills, card panels and a calendar.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"
#include "storage/panelrect.h"

class CDocumentDatabase;
class CStorageDevice;

// The device is positioned at the older file's page directory; the document has its
// directory record and a current page. Cards place their items into four panel groups laid
// out by the panel table (four entries) and margins (none: a quarter inch each). The answer
// is the first error of reading the table, the preview, the directory, the card panels or
// the calendar; a single item that fails is left out and the conversion goes on.
ERRORCODE ImportObjectTable(CStorageDevice* device, const PanelTableEntry* panels, const int16_t* margins,
                            CDocumentDatabase* database);
