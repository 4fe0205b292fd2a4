/*
 * Takes the graphic's file from the given device, or else has the record open it and keeps its
 * error.
 */
#include "graphics/formatsource.h"

CFormatImageSource::CFormatImageSource(CGraphicRecord* record, CStorageDevice* device) : m_record(record)
{
    if (device) {
        m_file.SetParent(device, FALSE);
        return;
    }
    m_open_error = record ? record->OpenFile(TRUE, &m_file) : ERRORCODE_Unexpected;
}

CFormatImageSource::~CFormatImageSource()
{
    EndRead();
    m_file.Close();
}
