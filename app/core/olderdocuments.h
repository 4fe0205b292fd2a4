// The conversion of older object-table documents, installed into the document storage.
#pragma once

#include "app/core/documentstorage.h"
#include "storage/panelrect.h"

// The four panels of a folded card: quarters of the page, numbered front, inside left, inside
// right and back as the card is printed on one side of the sheet.
const PanelTableEntry* CardPanelTable();

// Converts the older file (positioned at its object table) into the new document.
ERRORCODE ImportOlderDocument(CDocumentDatabase* database, const RECT& printable, const CConversionProject& project,
                              CStorageDevice* oldFile, uint16_t tag);

// Keeps the installed project descriptions and adds the import.
void InstallOlderDocumentImport();
