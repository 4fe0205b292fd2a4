/*
 * Keeps two record positions in a path's words, where the walk stands and where its subpath began,
 * and moves them by record lengths. EnterRecord sets a position together with its point count, and
 * NextRecord refuses to leave an end record, an invalid word or a record cut short, so the loops
 * built on it end.
 */
#include "pageobjects/path.h"

void CPathCursor::Start()
{
    m_subpathStart = 0;
    EnterRecord(0);
}

DWORD CPathCursor::GetOpcode() const
{
    const LONG count = m_pPath->GetWordCount();
    if (!m_pPath->GetWords() || m_record >= count)
        return PATH_END;
    return m_pPath->GetWords()[m_record];
}

void CPathCursor::EnterRecord(LONG record)
{
    m_record = record;
    m_iPoint = 0;
    const DWORD op = GetOpcode();
    const int length = PathRecordWords(op);
    // A record cut off by the end of the words has no points to hand out.
    m_nPoints = length && m_record + length <= m_pPath->GetWordCount() ? PathRecordPoints(op) : 0;
}

Fixed* CPathCursor::GetPoint() const
{
    if (m_iPoint >= m_nPoints)
        return nullptr;
    return reinterpret_cast<Fixed*>(m_pPath->GetWords() + m_record + 1 + 2 * m_iPoint);
}

BOOL CPathCursor::NextRecord()
{
    const DWORD op = GetOpcode();
    const int length = PathRecordWords(op);
    if (op == PATH_END || length == 0 || m_record + length > m_pPath->GetWordCount())
        return FALSE;
    EnterRecord(m_record + length);
    return TRUE;
}

BOOL CPathCursor::Advance()
{
    if (m_iPoint + 1 < m_nPoints) {
        ++m_iPoint;
        return TRUE;
    }
    if (!NextRecord())
        return FALSE;
    // A close record counts as a successful step although GetPoint gives null there, so a caller
    // has to test the point.
    const DWORD op = GetOpcode();
    return op != PATH_END && PathRecordWords(op) != 0;
}

BOOL CPathCursor::EndsSubpath() const
{
    const DWORD op = GetOpcode();
    if (op == PATH_END || op == PATH_CLOSE || PathRecordWords(op) == 0)
        return TRUE;
    if (m_record + PathRecordWords(op) > m_pPath->GetWordCount())
        return TRUE;
    return op == PATH_MOVE && m_record != m_subpathStart;
}

void CPathCursor::GoToSubpathEnd()
{
    while (!EndsSubpath())
        if (!NextRecord())
            break;
}

void CPathCursor::Rewind() { EnterRecord(m_subpathStart); }

BOOL CPathCursor::NextSubpath()
{
    GoToSubpathEnd();
    if (GetOpcode() == PATH_CLOSE)
        NextRecord();
    // With move, line, close and end at words 0, 3, 6 and 7, the walk stops at 6, skips to 7 and
    // finds no further subpath; the start stays at 0 for Rewind.
    const DWORD op = GetOpcode();
    if (op == PATH_END || PathRecordWords(op) == 0 || m_record + PathRecordWords(op) > m_pPath->GetWordCount())
        return FALSE;
    m_subpathStart = m_record;
    EnterRecord(m_record);
    return TRUE;
}
