// INI profile functions with the platform's rules.
//
// Files are read and written as CP1252 bytes; a write keeps the file's layout, comments
// and line endings, and replaces the file in one step (a new file next to it, renamed).
// A file name without a directory ("ORV.INI") names a file in the Windows directory; any
// other name is a DOS or host path mapped through DosPathToHost. Section and key names
// match without regard to CP1252 case; the first matching section and key count.
// Names and values are trimmed of blanks and tabs (quotes are kept as they stand); "key="
// holds an empty value. Lines starting with ';' are comments. The key's line in the file
// says "key=value"; lines without '=' inside a section are kept but hold no key.
#pragma once

#include "platform/base/windef.h"

#include <functional>
#include <optional>
#include <string>

// Copies the value into buffer (at most size - 1 characters and a zero) and answers the
// number of characters stored. A missing key, section or file gives the default (null
// default = empty). A null key lists the section's key names in file order, each ended by
// a zero and the list by one more zero; a null section lists the section names alike.
// When a list does not fit, it is cut and ended by two zeros and the answer is size - 2.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR fileName);

// The value read as a decimal number, blanks skipped, a leading minus accepted, cut to 16
// bits (so -5 answers 0xFFFB). A missing key or an empty value gives the default; a value
// that does not start with a number gives 0.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);

// Sets key = value. A null value deletes the key; a null key deletes the section with its
// lines. All three null answers TRUE (nothing is cached). A missing file is created (its
// directory must exist); a missing section is appended at the end; a missing key goes
// after the section's last entry. A value is cut at a line break. FALSE when the file
// cannot be written.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The same on "WIN.INI" in the Windows directory.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// A WIN.INI value that the host answers (the default printer for [windows] device): while
// a provider is set for the section and key, reads of WIN.INI take its answer, and the
// file's value only when it answers nothing. A null provider removes it.
using ProfileValueProvider = std::function<std::optional<std::string>()>;
void SetWinIniValueProvider(LPCSTR section, LPCSTR key, ProfileValueProvider provider);
