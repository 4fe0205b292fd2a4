// Threads: one thread; sessions and lexicons live in a table of the process.
// Stand-in for the outside spelling engine "SSCE4116.DLL": its nine entry points over hunspell.
//
// Lexicons:
// - the main lexicon, a path whose file name is "ORV.CLX" (without regard to case or
//   directory): the hunspell dictionary $ORV_SPELL_DICTIONARY (the path of its .aff and .dic
//   without the extension; default /usr/share/hunspell/en_US), language 1033. A dictionary
//   that is not installed is a file that does not exist (-4).
// - a word file: CP1252 text, one entry a line; in a lexicon of words with replacements
//   (kind 0) an entry is the word, a tab and its replacement. Words added to a lexicon made
//   from or opened on a file are appended to the file at once. A file that holds a zero
//   byte or an entry longer than 63 characters cannot be used (-6).
// - a memory lexicon (a null path on creation), gone when closed.
// Strings are zero-terminated CP1252.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/module.h"

constexpr int16_t SSCE_BAD_SESSION = -1;
constexpr int16_t SSCE_BAD_LEXICON = -2;
constexpr int16_t SSCE_BAD_ARGUMENT = -3;
constexpr int16_t SSCE_FILE_NOT_FOUND = -4;
constexpr int16_t SSCE_BUFFER_TOO_SMALL = -5;
constexpr int16_t SSCE_UNUSABLE_LEXICON = -6;
constexpr int16_t SSCE_FILE_ERROR = -7;
constexpr int16_t SSCE_UNSUPPORTED = -13;

// Lexicon kinds.
constexpr int16_t SSCE_REPLACE_LEX = 0;
constexpr int16_t SSCE_ACCEPT_LEX = 1;

// Option bits of SSCE_CheckWord that the stand-in acts on; other bits are ignored.
constexpr int32_t SSCE_IGNORE_NUMBERS = 0x4;     // words holding a digit are correct
constexpr int32_t SSCE_IGNORE_UPPER_CASE = 0x8;  // words in capitals only are correct

// Results of SSCE_CheckWord besides errors.
constexpr int16_t SSCE_WORD_OK = 0;
constexpr int16_t SSCE_MISSPELLED = 1;
constexpr int16_t SSCE_AUTO_CHANGE = 2;

extern "C" {
// A session number (0 or more), negative when no more can be opened.
int16_t SSCE_OpenSession();
int16_t SSCE_CloseSession(int16_t session);
int16_t SSCE_OpenLex(int16_t session, const char* path, int32_t reserved);
// path null: a memory lexicon.
int16_t SSCE_CreateLex(int16_t session, const char* path, int16_t kind, int16_t language);
int16_t SSCE_CloseLex(int16_t session, int16_t lexicon);
// other: the replacement in a kind-0 lexicon, "" otherwise.
int16_t SSCE_AddToLex(int16_t session, int16_t lexicon, const char* word, const char* other);
// Any pointer may be null: the number of entries, the format (0 word file, 1 dictionary),
// the kind and the language.
int16_t SSCE_GetLexInfo(int16_t session, int16_t lexicon, int16_t* size, int16_t* format, int16_t* kind,
                        int16_t* language);
// Every open lexicon of the session takes part: a kind-0 entry gives SSCE_AUTO_CHANGE with its
// replacement in the buffer; a kind-1 entry, an option or a dictionary that knows the word
// gives SSCE_WORD_OK; otherwise SSCE_MISSPELLED.
int16_t SSCE_CheckWord(int16_t session, int32_t options, const char* word, char* replacement, int16_t size);
// Suggestions of the session's dictionaries as zero-terminated strings ended by an empty one,
// at most as many as fit (and as scores has room for); answers how many.
int16_t SSCE_Suggest(int16_t session, const char* word, int16_t depth, char* buffer, int32_t size, int16_t* scores,
                     int16_t scoreCount);
}

// The nine entry points by name, as RegisterSpellingEngine offers them.
std::vector<BuiltinProc> SpellingEngineEntryPoints();
// Registers the entry points as the built-in module "SSCE4116.DLL" (again after an
// UnregisterBuiltinModule).
void RegisterSpellingEngine();
