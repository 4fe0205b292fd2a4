/*
 * Feeds the parser single bytes from a storage file and turns a failed read, an empty read or an
 * end-of-file exception into -1.
 */
#include "controls/definitions/definitionfile.h"

#include "storage/storagefile.h"

CDefinitionFileParser::CDefinitionFileParser(CStorageFile* file, BOOL dropCarriageReturns)
    : CParser(TRUE, FALSE, FALSE), m_file(file), m_dropCarriageReturns(dropCarriageReturns)
{
}

int CDefinitionFileParser::ReadRawChar()
{
    for (;;) {
        BYTE byte = 0;
        uint16_t got = 0;
        ERRORCODE error = 0;
        try {
            error = m_file->Read(&byte, 1, &got);
        } catch (CFileException* e) {
            // File exceptions with another cause go on to whoever started the parse.
            if (e->m_cause != CFileException::endOfFile)
                throw;
            e->Delete();
            return -1;
        }
        if (error != ERRORCODE_None || got != 1)
            return -1;
        if (byte != '\r' || !m_dropCarriageReturns)
            return byte;
    }
}

// Origin 1 is the current position. With returns dropped, stepping back after "\r\n" lands on the
// "\n", past the "\r".
void CDefinitionFileParser::UnreadRawChar(int) { m_file->Seek(-1, 1); }
