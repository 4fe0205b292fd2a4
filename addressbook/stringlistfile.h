// Files of quoted strings (the Global merge-field names of "ORV.FIF").
//
// The file is a list of entries, each a double-quoted string followed by ";", then its end:
//   "First name"; "Company";   // a comment runs to the line's end
// Carriage returns are dropped wherever they stand; a string may span lines, and a double
// quote always ends it (a zero byte ends the name it gives). Words, numbers and punctuation other than the quote, ";" and "//"
// are errors, except that whatever runs into the end of the file unfinished is dropped.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

namespace stringlist {
// The longest string a file may hold; a longer one fails the read.
constexpr int kMaxString = 126;
}  // namespace stringlist

// Appends every non-empty string of the bytes, in order; FALSE on a syntax error (the strings
// before it stay in the list).
BOOL ParseQuotedStringList(const BYTE* data, size_t size, std::vector<CString>& list);

// The same over a file read through a buffered read-only storage file (the name passes the
// storage layer's file-name hook); FALSE also when the file cannot be opened or read.
BOOL ReadQuotedStringList(const char* path, std::vector<CString>& list);
