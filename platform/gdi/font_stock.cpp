// Stock fonts until the font code supplies them.
#include "platform/gdi/objects.h"

HGDIOBJ gdi::MakeStockFont(int) { return HGDIOBJ(); }
