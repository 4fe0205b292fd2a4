// Record-by-record reading of path words, shared by the path operations. Internal to
// the path code.
#pragma once

#include "pageobjects/path.h"

class CPathRecordWalker {
public:
    explicit CPathRecordWalker(const CPathWordArray& path) : m_words(path.GetWords()), m_count(path.GetWordCount()) {}

    // The next record other than the end; false at an end record, at the end of the
    // words, or at an invalid or cut-off record (then IsInvalid).
    bool Next()
    {
        if (!m_words || m_pos >= m_count)
            return false;
        const DWORD op = m_words[m_pos];
        const int length = PathRecordWords(op);
        if (length == 0 || m_pos + length > m_count) {
            m_invalid = true;
            return false;
        }
        if (op == PATH_END) {
            m_endAt = m_pos;
            return false;
        }
        m_op = op;
        m_at = m_pos;
        m_points = reinterpret_cast<const Fixed*>(m_words + m_pos + 1);
        m_pos += length;
        return true;
    }

    DWORD Opcode() const { return m_op; }
    int PointCount() const { return PathRecordPoints(m_op); }
    // Point k of the record: x at [2k], y at [2k + 1].
    const Fixed* Points() const { return m_points; }
    Fixed X(int k) const { return m_points[2 * k]; }
    Fixed Y(int k) const { return m_points[2 * k + 1]; }
    LONG At() const { return m_at; }
    bool IsInvalid() const { return m_invalid; }
    // Word index of the end record the walk stopped at, or -1.
    LONG EndAt() const { return m_endAt; }

private:
    const DWORD* m_words;
    LONG m_count;
    LONG m_pos = 0;
    LONG m_at = 0;
    LONG m_endAt = -1;
    DWORD m_op = PATH_END;
    const Fixed* m_points = nullptr;
    bool m_invalid = false;
};
