// The reader of BMP graphics (kind 12): the file's header facts kept as a 10-byte block
// (pageobjects/bmpfile.h); rows come from the BMP source of the page-object layer.
#pragma once

#include "graphics/records/graphicreader.h"
#include "pageobjects/bmpfile.h"

class CBmpGraphicReader : public CGraphicReader {
public:
    using CGraphicReader::CGraphicReader;

    ERRORCODE ReadStoredInfo(CStorageDevice* device) override { return m_info.Read(device); }
    ERRORCODE WriteStoredInfo(CStorageDevice* device) override { return m_info.Write(device); }
    LONG GetStoredInfoSize() override { return 2 + CBmpInfo::StoredSize; }
    ERRORCODE Examine(const CGraphicImportInfo* info) override;

    const CBmpInfo& Info() const { return m_info; }

private:
    CBmpInfo m_info;
};

void RegisterBmpGraphics();
