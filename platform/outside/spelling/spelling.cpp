/*
 * Answers spelling calls from numbered sessions, each holding numbered lexicons that are either
 * word maps in memory or a shared hunspell dictionary. A caller opens a session, opens or creates
 * lexicons in it, and then checks words or asks for suggestions; each call finds its session by
 * number first. Word lists decide before dictionaries do, and only dictionaries give suggestions.
 * Sessions and loaded dictionaries are kept in function-level statics without locking, so calls
 * must not run at the same time.
 */
#include "platform/outside/spelling/spelling.h"

#include <hunspell/hunspell.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/module.h"

namespace {

// Longest word or replacement in bytes, without the closing zero. It is applied to file entries,
// added words and suggestions alike.
constexpr size_t kMaxWord = 63;
constexpr int kMaxSessions = 16;
constexpr int kMaxLexicons = 64;

// Owns the hunspell handle and destroys it with itself. Hold it through a shared_ptr as here: a
// copy of the struct would destroy the same handle twice.
struct Dictionary {
    Hunhandle* handle = nullptr;
    ~Dictionary()
    {
        if (handle)
            Hunspell_destroy(handle);
    }
};

// Either a dictionary or a word map: when dictionary is set, words stays empty and the lexicon
// cannot be added to. Other functions test the dictionary pointer, not kind, to tell the two
// apart, since a main lexicon has the accept kind as well.
struct Lexicon {
    int16_t kind = SSCE_ACCEPT_LEX;
    int16_t language = 1033;
    std::shared_ptr<Dictionary> dictionary;  // the main lexicon
    std::string file;                        // "" for a memory lexicon
    // Maps a word to its replacement; in an accept lexicon the replacement is empty.
    std::map<std::string, std::string> words;
};

struct Session {
    std::vector<std::unique_ptr<Lexicon>> lexicons;  // index = lexicon number; null when closed
};

// The table has a fixed 16 slots, and the slot index is the session number. A null slot is free.
std::vector<std::unique_ptr<Session>>& Sessions()
{
    static std::vector<std::unique_ptr<Session>> sessions(kMaxSessions);
    return sessions;
}

// Turns a caller's number into a session, or null when it is out of range or closed. The pointer
// is good only until that session is closed.
Session* FindSession(int16_t session)
{
    if (session < 0 || session >= kMaxSessions)
        return nullptr;
    return Sessions()[static_cast<size_t>(session)].get();
}

// Accepts a null session, and gives null for a number out of range or a closed lexicon.
Lexicon* FindLexicon(Session* s, int16_t lexicon)
{
    if (!s || lexicon < 0 || static_cast<size_t>(lexicon) >= s->lexicons.size())
        return nullptr;
    return s->lexicons[static_cast<size_t>(lexicon)].get();
}

// Takes ownership and answers the lexicon number. Freed slots are filled first and the vector
// never shrinks, so the numbers of other open lexicons stay valid: with 0, 1 and 2 open and 1
// closed, the next lexicon gets 1. With 64 open it answers SSCE_BAD_LEXICON and the lexicon is
// destroyed.
int16_t AddLexicon(Session* s, std::unique_ptr<Lexicon> lexicon)
{
    for (size_t i = 0; i < s->lexicons.size(); ++i)
        if (!s->lexicons[i]) {
            s->lexicons[i] = std::move(lexicon);
            return static_cast<int16_t>(i);
        }
    if (s->lexicons.size() >= kMaxLexicons)
        return SSCE_BAD_LEXICON;
    s->lexicons.push_back(std::move(lexicon));
    return static_cast<int16_t>(s->lexicons.size() - 1);
}

// A backslash anywhere or a colon as second character marks a DOS path, which is translated;
// anything else is taken as a host path unchanged.
std::string HostPath(const char* path)
{
    const std::string p(path);
    if (p.find('\\') != std::string::npos || (p.size() > 1 && p[1] == ':'))
        return DosPathToHost(p);
    return p;
}

// Only the part after the last slash, backslash or colon counts, so "C:\DICT\orv.clx" is compared
// as "orv.clx" and matches.
bool IsMainLexicon(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\:");
    return AsciiEqualNoCase(slash == std::string::npos ? path : path.substr(slash + 1), "ORV.CLX");
}

std::string DictionaryBase()
{
    const char* set = std::getenv("ORV_SPELL_DICTIONARY");
    return set && *set ? set : "/usr/share/hunspell/en_US";
}

// Follows symbolic links and accepts regular files only, so a directory of that name counts as
// absent.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Dictionaries stay loaded once read: reading one takes long.
std::shared_ptr<Dictionary> LoadDictionary(const std::string& base, int16_t* error)
{
    // Keyed by the base path and never emptied, so dictionaries outlive the sessions that use
    // them. Failures are not stored, so a dictionary installed later is found on the next try. The
    // error is written only when null is returned.
    static std::map<std::string, std::shared_ptr<Dictionary>> loaded;
    if (auto it = loaded.find(base); it != loaded.end())
        return it->second;
    const std::string aff = base + ".aff", dic = base + ".dic";
    if (!FileExists(aff) || !FileExists(dic)) {
        *error = SSCE_FILE_NOT_FOUND;
        return nullptr;
    }
    auto dictionary = std::make_shared<Dictionary>();
    dictionary->handle = Hunspell_create(aff.c_str(), dic.c_str());
    if (!dictionary->handle) {
        *error = SSCE_UNUSABLE_LEXICON;
        return nullptr;
    }
    loaded[base] = dictionary;
    return dictionary;
}

// Reads a word file; false when it cannot be used.
bool ReadWordFile(const std::string& path, int16_t kind, std::map<std::string, std::string>* words)
{
    // Binary mode leaves the bytes as they are, which is why the carriage return of a CRLF line is
    // removed by hand below. Empty lines are skipped, and when a word occurs twice the later line
    // wins. On failure the map may be partly filled, so the caller must discard it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.find('\0') != std::string::npos)
            return false;
        std::string word = line, other;
        // Every non-empty line of a replacement file needs a tab; a single line without one makes
        // the whole file unusable.
        if (kind == SSCE_REPLACE_LEX) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                return false;
            word = line.substr(0, tab);
            other = line.substr(tab + 1);
        }
        if (word.empty() || word.size() > kMaxWord || other.size() > kMaxWord)
            return false;
        (*words)[word] = other;
    }
    return !in.bad();
}

bool HasDigit(const std::string& w) { return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }); }

// Letters are the characters whose upper and lower forms differ; others are passed over. "ABC-1"
// counts as capitals, while "123" does not because it holds no letter.
bool AllUpper(const std::string& w)
{
    bool letter = false;
    for (char c : w) {
        if (AnsiUpperChar(c) != AnsiLowerChar(c)) {
            letter = true;
            if (c != AnsiUpperChar(c))
                return false;
        }
    }
    return letter;
}

// An entry matches the word as it stands, and a lower-case entry also matches it capitalised
// or in capitals.
const std::string* Lookup(const Lexicon& lexicon, const std::string& word)
{
    // The exact form is tried first, so an entry with its own capitals takes precedence over the
    // lower-case one. An entry "paris" matches "Paris" and "PARIS", but an entry "Paris" does not
    // match "paris".
    if (auto it = lexicon.words.find(word); it != lexicon.words.end())
        return &it->second;
    if (auto it = lexicon.words.find(AnsiLowerString(word)); it != lexicon.words.end())
        return &it->second;
    return nullptr;
}

// Copies all or nothing, and size must include the closing zero: "the" needs 4 bytes. A null
// buffer fails like one that is too small.
bool CopyOut(const std::string& text, char* buffer, int32_t size)
{
    if (!buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

extern "C" {

int16_t SSCE_OpenSession()
{
    auto& sessions = Sessions();
    // The lowest free slot is taken, so the number of a closed session is soon given out again,
    // and a caller that keeps an old number may reach another session.
    for (size_t i = 0; i < sessions.size(); ++i)
        if (!sessions[i]) {
            sessions[i] = std::make_unique<Session>();
            return static_cast<int16_t>(i);
        }
    return SSCE_BAD_SESSION;
}

int16_t SSCE_CloseSession(int16_t session)
{
    if (!FindSession(session))
        return SSCE_BAD_SESSION;
    // Destroys the session's lexicons with it. Word files need no saving here, since additions
    // were written when they were made.
    Sessions()[static_cast<size_t>(session)].reset();
    return 0;
}

int16_t SSCE_OpenLex(int16_t session, const char* path, int32_t)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    if (!path || !*path)
        return SSCE_BAD_ARGUMENT;
    auto lexicon = std::make_unique<Lexicon>();
    // The name is tested before the disk is looked at, so no file ORV.CLX has to exist; the
    // dictionary is loaded in its place.
    if (IsMainLexicon(path)) {
        int16_t error = 0;
        lexicon->dictionary = LoadDictionary(DictionaryBase(), &error);
        if (!lexicon->dictionary)
            return error;
        lexicon->kind = SSCE_ACCEPT_LEX;
        return AddLexicon(s, std::move(lexicon));
    }
    const std::string file = HostPath(path);
    if (!FileExists(file))
        return SSCE_FILE_NOT_FOUND;
    // A word file with tabs is one of words with replacements.
    std::ifstream probe(file, std::ios::binary);
    // The whole file is read to look for a tab, and one tab anywhere makes it a replacement
    // lexicon. The kind must be settled before ReadWordFile, which parses by it.
    const std::string head((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    lexicon->kind = head.find('\t') != std::string::npos ? SSCE_REPLACE_LEX : SSCE_ACCEPT_LEX;
    if (!ReadWordFile(file, lexicon->kind, &lexicon->words))
        return SSCE_UNUSABLE_LEXICON;
    // Remembering the path is what makes later additions go to the file as well.
    lexicon->file = file;
    return AddLexicon(s, std::move(lexicon));
}

int16_t SSCE_CreateLex(int16_t session, const char* path, int16_t kind, int16_t language)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    if (kind != SSCE_REPLACE_LEX && kind != SSCE_ACCEPT_LEX)
        return SSCE_BAD_ARGUMENT;
    auto lexicon = std::make_unique<Lexicon>();
    lexicon->kind = kind;
    lexicon->language = language;
    if (path && *path) {
        lexicon->file = HostPath(path);
        // Creates the file at once and empties one that is already there. A path that cannot be
        // written is thus reported here and not at the first added word.
        std::ofstream out(lexicon->file, std::ios::binary | std::ios::trunc);
        if (!out)
            return SSCE_FILE_ERROR;
    }
    return AddLexicon(s, std::move(lexicon));
}

int16_t SSCE_CloseLex(int16_t session, int16_t lexicon)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    if (!FindLexicon(s, lexicon))
        return SSCE_BAD_LEXICON;
    // Only the slot is cleared; erasing it would shift the numbers of the lexicons after it.
    s->lexicons[static_cast<size_t>(lexicon)].reset();
    return 0;
}

int16_t SSCE_AddToLex(int16_t session, int16_t lexicon, const char* word, const char* other)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    Lexicon* l = FindLexicon(s, lexicon);
    if (!l || l->dictionary)
        return SSCE_BAD_LEXICON;
    const std::string w = word ? word : "", o = other ? other : "";
    // Tabs and line ends separate entries in the file, so neither string may hold them. A
    // replacement lexicon also needs a replacement that is not empty.
    if (w.empty() || w.size() > kMaxWord || o.size() > kMaxWord || w.find_first_of("\t\r\n") != std::string::npos ||
        o.find_first_of("\t\r\n") != std::string::npos || (l->kind == SSCE_REPLACE_LEX && o.empty()))
        return SSCE_BAD_ARGUMENT;
    // The file is written before the map, so a failed write leaves the map as it was. A word
    // already in the map is not appended again.
    if (!l->file.empty() && !l->words.count(w)) {
        std::ofstream out(l->file, std::ios::binary | std::ios::app);
        out << w;
        if (l->kind == SSCE_REPLACE_LEX)
            out << '\t' << o;
        out << '\n';
        if (!out.flush())
            return SSCE_FILE_ERROR;
    }
    // An accept lexicon drops the other string, even if the caller passed one.
    l->words[w] = l->kind == SSCE_REPLACE_LEX ? o : std::string();
    return 0;
}

int16_t SSCE_GetLexInfo(int16_t session, int16_t lexicon, int16_t* size, int16_t* format, int16_t* kind,
                        int16_t* language)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    Lexicon* l = FindLexicon(s, lexicon);
    if (!l)
        return SSCE_BAD_LEXICON;
    // The count is capped at 32767 to fit the 16-bit result. A dictionary reports 0, as its words
    // are not in the map.
    if (size)
        *size = static_cast<int16_t>(std::min<size_t>(l->words.size(), 32767));
    if (format)
        *format = l->dictionary ? 1 : 0;
    if (kind)
        *kind = l->kind;
    if (language)
        *language = l->language;
    return 0;
}

int16_t SSCE_CheckWord(int16_t session, int32_t options, const char* word, char* replacement, int16_t size)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    if (!word)
        return SSCE_BAD_ARGUMENT;
    const std::string w(word);
    if (w.empty())
        return SSCE_WORD_OK;
    // Replacement lexicons come first, so a listed word is changed even if an accept lexicon or a
    // dictionary knows it. Among several, the lexicon with the lowest number wins.
    for (const auto& l : s->lexicons)
        if (l && !l->dictionary && l->kind == SSCE_REPLACE_LEX)
            if (const std::string* other = Lookup(*l, w)) {
                if (!CopyOut(*other, replacement, size))
                    return SSCE_BUFFER_TOO_SMALL;
                return SSCE_AUTO_CHANGE;
            }
    for (const auto& l : s->lexicons)
        if (l && !l->dictionary && l->kind == SSCE_ACCEPT_LEX && Lookup(*l, w))
            return SSCE_WORD_OK;
    // The options come after the word lists, so they do not suppress a replacement: "B2B" with an
    // entry is still changed, and without one it passes when numbers are ignored.
    if (((options & SSCE_IGNORE_NUMBERS) && HasDigit(w)) || ((options & SSCE_IGNORE_UPPER_CASE) && AllUpper(w)))
        return SSCE_WORD_OK;
    // Callers pass CP1252, so the word is converted once for all the dictionaries asked below.
    const std::string utf8 = Cp1252ToUtf8(w);
    for (const auto& l : s->lexicons)
        if (l && l->dictionary && Hunspell_spell(l->dictionary->handle, utf8.c_str()))
            return SSCE_WORD_OK;
    return SSCE_MISSPELLED;
}

int16_t SSCE_Suggest(int16_t session, const char* word, int16_t, char* buffer, int32_t size, int16_t* scores,
                     int16_t scoreCount)
{
    Session* s = FindSession(session);
    if (!s)
        return SSCE_BAD_SESSION;
    if (!word || !buffer || size < 1)
        return SSCE_BAD_ARGUMENT;
    const std::string utf8 = Cp1252ToUtf8(word);
    int32_t used = 0;
    int16_t count = 0;
    for (const auto& l : s->lexicons) {
        if (!l || !l->dictionary)
            continue;
        char** list = nullptr;
        const int n = Hunspell_suggest(l->dictionary->handle, &list, utf8.c_str());
        for (int i = 0; i < n; ++i) {
            // A suggestion that CP1252 cannot express is dropped, not handed out with question
            // marks in it.
            bool lossless = true;
            const std::string text = Utf8ToCp1252(list[i], '?', &lossless);
            if (!lossless || text.empty() || text.size() > kMaxWord)
                continue;
            // The 2 covers the string's own zero and the empty string that ends the list. With
            // size 10, "their" needs 7 and fits, leaving used at 6; "there" would then need 13 and
            // is left out.
            if (used + static_cast<int32_t>(text.size()) + 2 > size || (scores && count >= scoreCount))
                break;
            std::memcpy(buffer + used, text.c_str(), text.size() + 1);
            used += static_cast<int32_t>(text.size()) + 1;
            // Scores only reflect the order: 100, 99 and so on down to 1, where they stay.
            if (scores)
                scores[count] = static_cast<int16_t>(100 - std::min(count, int16_t(99)));
            ++count;
        }
        if (list)
            Hunspell_free_list(l->dictionary->handle, &list, n);
    }
    // There is always room for this zero: size is at least 1, and each copied string left one byte
    // spare. Without suggestions the buffer holds just an empty string.
    buffer[used] = '\0';
    return count;
}

}  // extern "C"

std::vector<BuiltinProc> SpellingEngineEntryPoints()
{
    // The casts drop the signatures, so a caller must cast each pointer back to the exact type
    // declared in the header before calling it.
    return {
        {"SSCE_OpenSession", 0, reinterpret_cast<FARPROC>(&SSCE_OpenSession)},
        {"SSCE_CloseSession", 0, reinterpret_cast<FARPROC>(&SSCE_CloseSession)},
        {"SSCE_OpenLex", 0, reinterpret_cast<FARPROC>(&SSCE_OpenLex)},
        {"SSCE_CreateLex", 0, reinterpret_cast<FARPROC>(&SSCE_CreateLex)},
        {"SSCE_CloseLex", 0, reinterpret_cast<FARPROC>(&SSCE_CloseLex)},
        {"SSCE_AddToLex", 0, reinterpret_cast<FARPROC>(&SSCE_AddToLex)},
        {"SSCE_GetLexInfo", 0, reinterpret_cast<FARPROC>(&SSCE_GetLexInfo)},
        {"SSCE_CheckWord", 0, reinterpret_cast<FARPROC>(&SSCE_CheckWord)},
        {"SSCE_Suggest", 0, reinterpret_cast<FARPROC>(&SSCE_Suggest)},
    };
}

void RegisterSpellingEngine() { RegisterBuiltinModule("SSCE4116.DLL", SpellingEngineEntryPoints()); }
