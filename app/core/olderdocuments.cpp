#include "app/core/olderdocuments.h"

#include "graphics/conversion/objecttableimport.h"
#include "pageobjects/objecttable.h"

const PanelTableEntry* CardPanelTable()
{
    // Thousandths of the page, then of each margin: a panel is moved in by whole margins on
    // the sheet's outer edges and by half margins along the folds.
    static const PanelTableEntry table[4] = {
        {500, 500, 1000, 1000, 500, 500, 1000, 1000, {}},
        {0, 500, 500, 1000, 1000, 500, 500, 1000, {}},
        {500, 0, 1000, 500, 500, 1000, 1000, 500, {}},
        {0, 0, 500, 500, 1000, 1000, 500, 500, {}},
    };
    return table;
}

ERRORCODE ImportOlderDocument(CDocumentDatabase* database, const RECT&, const CConversionProject&,
                              CStorageDevice* oldFile, uint16_t tag)
{
    if (tag != OBJECT_TABLE_TAG)
        return ERRORCODE_TypeOutOfRange;
    return ImportObjectTable(oldFile, CardPanelTable(), nullptr, database);
}

void InstallOlderDocumentImport()
{
    CConversionServices services = GetConversionServices();
    services.importObjectTable = &ImportOlderDocument;
    SetConversionServices(services);
}
