// The file a format's image source reads: a buffered view of an open device when one is
// given (it stays the caller's), else the graphic record's file as OpenFile prepares it
// (embedded copy, CD graphics cache, or the file by name), closed with the source.
#pragma once

#include "pageobjects/imagesource.h"
#include "storage/bufferedstoragefile.h"

class CGraphicRecord;
class CStorageDevice;

class CGraphicFileSource : public CImageSource {
public:
    CGraphicFileSource(CGraphicRecord* record, CStorageDevice* device);
    ~CGraphicFileSource() override;

    // What opening the file answered: a source whose file did not open answers it from GetInfo.
    ERRORCODE OpenError() const { return m_open_error; }
    CStorageDevice* File() { return &m_file; }
    CGraphicRecord* Record() const { return m_record; }

protected:
    CGraphicRecord* m_record;
    CBufferedStorageFile m_file;
    ERRORCODE m_open_error = ERRORCODE_None;
};
