// The character source the definition-file grammars share: one byte at a time through a
// buffered storage file, a failed read (and a file exception for the end of the file) being the
// end of the input, and a character put back by seeking the file one byte back.
#pragma once

#include "controls/definitions/parser.h"

class CStorageFile;

class CDefinitionFileParser : public CParser {
public:
    // dropCarriageReturns: carriage returns never reach the tokens or the quoted texts.
    CDefinitionFileParser(CStorageFile* file, BOOL dropCarriageReturns);

    int ReadRawChar() override;
    void UnreadRawChar(int c) override;

protected:
    CStorageFile* m_file;
    BOOL m_dropCarriageReturns;
};
