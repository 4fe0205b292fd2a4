// String-list files: a value list of the smart fields kept as quoted strings, read into a list.
//
// The language (keywords in either case; "//" comments; carriage returns dropped; numbers,
// words and punctuation other than the keywords are errors):
//   file:  entry* end
//   entry: '"' characters '"' ';'
// A string (at most 127 characters) may span lines; a double quote always ends it, a zero
// byte ends the text it gives. Empty strings are skipped.
#pragma once

#include "controls/definitions/definitionfile.h"
#include "platform/framework/collections.h"

class CStringListReader {
public:
    // Appends the file's strings to the list: 1 when the whole file was read, else 0 (the
    // strings before the error stay; the caller empties the list). A file that cannot be
    // opened reads as a failure.
    BOOL ReadStringList(const char* path, CStringArray* list);
    // The same over a file opened by the caller.
    BOOL ReadStringList(CStorageFile* file, CStringArray* list);

private:
    CStringArray* m_list = nullptr;
};

class CStringListParser : public CDefinitionFileParser {
public:
    CStringListParser(CStorageFile* file, CStringArray* list);

    void Parse();

private:
    static void ReadString(CParser& parser);

    static const KeywordEntry s_keywords[];
    static const ParseRow s_table[];

    CStringArray* m_list;
    char m_string[kTextSize] = {};
};
