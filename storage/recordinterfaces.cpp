/*
 * Counts style uses, marking the record changed first, and deletes a frame's text.
 */
#include "storage/recordinterfaces.h"

#include "storage/documentdatabase.h"

LONG CStyleRecordBase::AddUse()
{
    ::MarkRecordChanged(this);
    return ++m_useCount;
}

LONG CStyleRecordBase::ReleaseUse()
{
    ::MarkRecordChanged(this);
    if (m_useCount > 0)
        --m_useCount;
    return m_useCount;
}

void CFrameRecordBase::DetachText()
{
    // In any other kind of database the cast gives null: only the number is cleared.
    if (auto* documents = dynamic_cast<CDocumentDatabase*>(m_database))
        documents->DeleteTextRecord(m_textRecord);
    m_textRecord = 0;
}
