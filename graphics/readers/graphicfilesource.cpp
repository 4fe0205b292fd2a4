/*
 * Opens the file in the constructor and keeps the result in m_open_error; no device and no record
 * counts as ERRORCODE_Unexpected.
 */
#include "graphics/readers/graphicfilesource.h"

#include "graphics/records/graphicrecord.h"

CGraphicFileSource::CGraphicFileSource(CGraphicRecord* record, CStorageDevice* device) : m_record(record)
{
    if (device)
        m_open_error = m_file.SetParent(device, FALSE);
    else
        m_open_error = record ? record->OpenFile(TRUE, &m_file) : ERRORCODE_Unexpected;
}

CGraphicFileSource::~CGraphicFileSource() { m_file.Close(); }
