/*
 * Handles text in code page 1252: case mapping and classification, comparison, and conversion to
 * and from Unicode. Two tables built on first use carry the work: CaseTables gives the case
 * partner and class of each byte, and CollationTable, which is built from it, gives the sorting
 * weights. CollateCompare turns both strings into sort keys and compares them level by level,
 * while the Ascii functions skip the tables and fold only A to Z. Null C strings compare as empty.
 */
#include "platform/base/cp1252.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Unicode code points of 0x80..0x9F; the unassigned bytes keep their C1 control value.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bits that combine: a letter carries kAlpha together with kUpper or kLower, so one lookup answers
// any of the class tests.
enum CharFlags : BYTE { kUpper = 1, kLower = 2, kAlpha = 4, kDigit = 8 };

struct CaseTables {
    std::array<BYTE, 256> upper{};
    std::array<BYTE, 256> lower{};
    std::array<BYTE, 256> flags{};

    CaseTables()
    {
        // Starting from the identity lets bytes without a case partner map to themselves, so
        // callers need no special case.
        for (int i = 0; i < 256; ++i)
            upper[i] = lower[i] = static_cast<BYTE>(i);
        auto pair = [this](int up, int low) {
            lower[up] = static_cast<BYTE>(low);
            upper[low] = static_cast<BYTE>(up);
            flags[up] |= kUpper | kAlpha;
            flags[low] |= kLower | kAlpha;
        };
        for (int c = 'A'; c <= 'Z'; ++c)
            pair(c, c + 32);
        // 0xD7 is the multiplication sign, and 32 above it stands the division sign; pairing them
        // would turn one into the other.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                pair(c, c + 32);
        // These pairs do not follow the distance of 32: the first three are 16 apart, and 0x9F
        // belongs to 0xFF.
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x8E, 0x9E);
        pair(0x9F, 0xFF);
        // Lower-case letters without an upper-case partner in the code page.
        for (int c : {0x83, 0xAA, 0xB5, 0xBA, 0xDF})
            flags[c] |= kLower | kAlpha;
        for (int c = '0'; c <= '9'; ++c)
            flags[c] |= kDigit;
    }
};

const CaseTables& Tables()
{
    // A local static is built on the first call, so the table is ready even for code that runs
    // during static initialization.
    static const CaseTables tables;
    return tables;
}

// Plain char may be signed: the byte 0xE9 would then be -23 and index in front of a table, while
// as a BYTE it is 233.
BYTE U8(char c) { return static_cast<BYTE>(c); }

// ---- collation ----------------------------------------------------------------------
// Each byte becomes zero, one or two collation elements. Primary weights: symbols in the
// order of kSymbolOrder, then digits, then letters; secondary: the accent; tertiary: case.
// Hyphen-like characters are "special": they count only after the three levels.

enum Accent : BYTE {
    // The values are the secondary weights, so their order is part of the sort order: an
    // unaccented letter comes first, then acute, then grave. Inserting or moving an entry changes
    // how strings sort.
    kNone,
    kAcute,
    kGrave,
    kCircumflex,
    kDiaeresis,
    kTilde,
    kRing,
    kCedilla,
    kStroke,
    kCaron,
    kHook,
    kOrdinal,
    kEth,
    kLigature,
    kNoBreak
};

struct Element {
    uint16_t primary = 0;
    BYTE secondary = 0;
    BYTE tertiary = 0;
};

struct ByteCollation {
    BYTE count = 0;        // 0 = ignored, 1 or 2 elements
    bool special = false;  // hyphen or apostrophe
    Element e[2];
};

// The three primary ranges must not overlap. Symbol ranks start at 1 and have to stay below 1000,
// digits use 1000 to 1009 and letters 2000 to 2025.
constexpr uint16_t kDigitBase = 1000;
constexpr uint16_t kLetterBase = 2000;

// Symbols and punctuation, in collation order.
constexpr BYTE kSymbolOrder[] = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, ' ',  '!',  '"',  '#',  '$',  '%',  '&',  '(',  ')',  '*',  ',',  '.',
    '/',  ':',  ';',  '?',  '@',  '[',  '\\', ']',  '^',  '_',  '`',  '{',  '|',  '}',  '~',  0xA1, 0xA6,
    0xA8, 0xAF, 0xB4, 0xB8, 0xBF, 0x88, 0x98, 0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B, 0x96, 0x97,
    '+',  '<',  '=',  '>',  0xB1, 0xAB, 0xBB, 0xD7, 0xF7, 0xA2, 0xA3, 0xA4, 0xA5, 0x80, 0xA7, 0xA9, 0xAC,
    0xAE, 0xB0, 0xB5, 0xB6, 0xB7, 0x86, 0x87, 0x95, 0x85, 0x89, 0x99, 0xBC, 0xBD, 0xBE,
};

struct LetterDef {
    BYTE code;
    char base;   // lower-case base letter
    char base2;  // second letter of an expansion, or 0
    Accent accent;
};

// Letters outside a-z, A-Z (lower-case forms; the upper-case forms follow by the case
// table).
constexpr LetterDef kLetters[] = {
    {0xE0, 'a', 0, kGrave},      {0xE1, 'a', 0, kAcute},      {0xE2, 'a', 0, kCircumflex}, {0xE3, 'a', 0, kTilde},
    {0xE4, 'a', 0, kDiaeresis},  {0xE5, 'a', 0, kRing},       {0xE6, 'a', 'e', kLigature}, {0xE7, 'c', 0, kCedilla},
    {0xE8, 'e', 0, kGrave},      {0xE9, 'e', 0, kAcute},      {0xEA, 'e', 0, kCircumflex}, {0xEB, 'e', 0, kDiaeresis},
    {0xEC, 'i', 0, kGrave},      {0xED, 'i', 0, kAcute},      {0xEE, 'i', 0, kCircumflex}, {0xEF, 'i', 0, kDiaeresis},
    {0xF0, 'd', 0, kEth},        {0xF1, 'n', 0, kTilde},      {0xF2, 'o', 0, kGrave},      {0xF3, 'o', 0, kAcute},
    {0xF4, 'o', 0, kCircumflex}, {0xF5, 'o', 0, kTilde},      {0xF6, 'o', 0, kDiaeresis},  {0xF8, 'o', 0, kStroke},
    {0xF9, 'u', 0, kGrave},      {0xFA, 'u', 0, kAcute},      {0xFB, 'u', 0, kCircumflex}, {0xFC, 'u', 0, kDiaeresis},
    {0xFD, 'y', 0, kAcute},      {0xFE, 't', 'h', kLigature}, {0xFF, 'y', 0, kDiaeresis},  {0xDF, 's', 's', kLigature},
    {0x9A, 's', 0, kCaron},      {0x9C, 'o', 'e', kLigature}, {0x9E, 'z', 0, kCaron},      {0x83, 'f', 0, kHook},
    {0xAA, 'a', 0, kOrdinal},    {0xBA, 'o', 0, kOrdinal},
};

struct CollationTable {
    std::array<ByteCollation, 256> bytes{};

    CollationTable()
    {
        const CaseTables& t = Tables();
        // Ranks begin at 1, and a byte's position in kSymbolOrder alone decides its weight.
        uint16_t rank = 1;
        for (BYTE c : kSymbolOrder) {
            bytes[c].count = 1;
            bytes[c].e[0] = {rank++, 0, 0};
        }
        // Must follow the symbol loop, which sets up the space. The no-break space shares its
        // primary weight and differs only at the second level.
        bytes[0xA0] = bytes[' '];
        bytes[0xA0].e[0].secondary = kNoBreak;
        for (int d = 0; d <= 9; ++d) {
            bytes['0' + d].count = 1;
            bytes['0' + d].e[0] = {static_cast<uint16_t>(kDigitBase + d), 0, 0};
        }
        // A superscript sorts with its digit and differs only at the second level, so "x2" comes
        // before "x²" and both come before "x3".
        const std::pair<BYTE, int> superscripts[] = {{0xB9, 1}, {0xB2, 2}, {0xB3, 3}};
        for (auto [c, d] : superscripts) {
            bytes[c].count = 1;
            bytes[c].e[0] = {static_cast<uint16_t>(kDigitBase + d), kOrdinal, 0};
        }
        auto letter = [](char base) { return static_cast<uint16_t>(kLetterBase + (base - 'a')); };
        for (int c = 'a'; c <= 'z'; ++c) {
            bytes[c].count = 1;
            bytes[c].e[0] = {letter(static_cast<char>(c)), 0, 0};
            // The capital is a copy that differs only in the tertiary weight, so "a" comes before
            // "A" when nothing earlier separates two strings.
            bytes[c - 32] = bytes[c];
            bytes[c - 32].e[0].tertiary = 1;
        }
        for (const LetterDef& l : kLetters) {
            ByteCollation bc;
            // A ligature yields two elements: "æ" has the primary weights of "ae", so it sorts
            // just after "ae" and before "af".
            bc.count = l.base2 ? 2 : 1;
            bc.e[0] = {letter(l.base), static_cast<BYTE>(l.accent), 0};
            if (l.base2)
                bc.e[1] = {letter(l.base2), static_cast<BYTE>(l.accent), 0};
            bytes[l.code] = bc;
            BYTE up = t.upper[l.code];
            // A byte that is its own upper case, such as 0xDF, has no capital; without the test
            // its own tertiary weight would be raised.
            if (up != l.code) {
                bytes[up] = bc;
                bytes[up].e[0].tertiary = bytes[up].e[1].tertiary = 1;
            }
        }
        // These bytes are missing from kSymbolOrder and so have no elements; MakeSortKey checks
        // the flag before it looks at the count.
        for (BYTE c : {BYTE('-'), BYTE('\''), BYTE(0xAD)})
            bytes[c].special = true;
        // Everything else (control characters, DEL, the unassigned bytes) is ignored.
    }
};

const CollationTable& Collation()
{
    static const CollationTable table;
    return table;
}

// The elements of a string, with hyphens and apostrophes held apart so that they do not disturb
// the first three levels.
struct SortKey {
    std::vector<Element> elements;
    std::vector<std::pair<size_t, BYTE>> specials;  // (element position, byte)
};

SortKey MakeSortKey(std::string_view s)
{
    const CollationTable& table = Collation();
    SortKey key;
    key.elements.reserve(s.size());
    for (char ch : s) {
        const ByteCollation& bc = table.bytes[U8(ch)];
        if (bc.special) {
            // The position is the number of elements before the character: "co-op" gives the
            // elements of "coop" and one special at 2.
            key.specials.emplace_back(key.elements.size(), U8(ch));
            continue;
        }
        // Ignored bytes have a count of 0 and leave no trace in the key; ligatures add two
        // elements.
        for (int i = 0; i < bc.count; ++i)
            key.elements.push_back(bc.e[i]);
    }
    return key;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares one weight across the whole length before the caller turns to the next. If one key is a
// prefix of the other, the shorter sorts first; since the primary pass already settles any
// difference in length, later passes see keys of equal length.
template <class Get>
int CompareLevel(const std::vector<Element>& a, const std::vector<Element>& b, Get get)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (get(a[i]) != get(b[i]))
            return get(a[i]) < get(b[i]) ? -1 : 1;
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

// Orders by unsigned byte value, after lower-casing through the code page table if fold is set; a
// string that is a prefix of the other comes first.
int CompareBytes(std::string_view a, std::string_view b, bool fold)
{
    const CaseTables& t = Tables();
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        BYTE x = U8(a[i]), y = U8(b[i]);
        if (fold) {
            x = t.lower[x];
            y = t.lower[y];
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view View(LPCSTR s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

BOOL IsCharAlpha(char c) { return (Tables().flags[U8(c)] & kAlpha) ? TRUE : FALSE; }
BOOL IsCharAlphaNumeric(char c) { return (Tables().flags[U8(c)] & (kAlpha | kDigit)) ? TRUE : FALSE; }
BOOL IsCharUpper(char c) { return (Tables().flags[U8(c)] & kUpper) ? TRUE : FALSE; }
BOOL IsCharLower(char c) { return (Tables().flags[U8(c)] & kLower) ? TRUE : FALSE; }

char AnsiUpperChar(char c) { return static_cast<char>(Tables().upper[U8(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(Tables().lower[U8(c)]); }

// A "string" whose pointer value is below 0x10000 carries one character in its low byte,
// and the converted character comes back the same way.
namespace {

// Null also counts as packed, with character 0, and so AnsiUpper and AnsiLower return null for it.
bool IsPackedChar(LPCSTR str) { return reinterpret_cast<uintptr_t>(str) < 0x10000; }

// The step through BYTE prevents sign extension: 0xE9 has to become the value 0xE9, not a pointer
// with all its upper bits set.
LPSTR PackChar(char c) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<BYTE>(c))); }

}  // namespace

LPSTR AnsiUpper(LPSTR str)
{
    // A value of 0x61 is the character "a" itself and comes back as 0x41; nothing may be read
    // through such a pointer.
    if (IsPackedChar(str))
        return PackChar(AnsiUpperChar(static_cast<char>(reinterpret_cast<uintptr_t>(str) & 0xFF)));
    if (str)
        for (char* p = str; *p; ++p)
            *p = AnsiUpperChar(*p);
    return str;
}

LPSTR AnsiLower(LPSTR str)
{
    if (IsPackedChar(str))
        return PackChar(AnsiLowerChar(static_cast<char>(reinterpret_cast<uintptr_t>(str) & 0xFF)));
    if (str)
        for (char* p = str; *p; ++p)
            *p = AnsiLowerChar(*p);
    return str;
}

UINT AnsiUpperBuff(LPSTR str, UINT length)
{
    // Works by length alone: zero bytes do not stop it and no terminator is needed.
    if (str)
        for (UINT i = 0; i < length; ++i)
            str[i] = AnsiUpperChar(str[i]);
    return length;
}

UINT AnsiLowerBuff(LPSTR str, UINT length)
{
    if (str)
        for (UINT i = 0; i < length; ++i)
            str[i] = AnsiLowerChar(str[i]);
    return length;
}

LPSTR AnsiNext(LPCSTR current)
{
    if (!current)
        return nullptr;
    // At the terminator the pointer stays where it is, so a loop cannot step past the end of the
    // string.
    return const_cast<LPSTR>(*current ? current + 1 : current);
}

LPSTR AnsiPrev(LPCSTR start, LPCSTR current)
{
    if (!current)
        return nullptr;
    // Never goes before start, even if current already lies at or before it.
    return const_cast<LPSTR>(current > start ? current - 1 : start);
}

std::string AnsiUpperString(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}

std::string AnsiLowerString(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

// The first level that differs decides, each over the whole string. "resumes" sorts after "résumé"
// because its extra letter counts at the primary level, before accents are looked at; "resume" and
// "résumé" differ only at the secondary level. ignoreCase leaves out the tertiary level and folds
// the final byte comparison.
int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase)
{
    SortKey ka = MakeSortKey(a);
    SortKey kb = MakeSortKey(b);
    if (int r = CompareLevel(ka.elements, kb.elements, [](const Element& e) { return e.primary; }))
        return r;
    if (int r = CompareLevel(ka.elements, kb.elements, [](const Element& e) { return e.secondary; }))
        return r;
    if (!ignoreCase)
        if (int r = CompareLevel(ka.elements, kb.elements, [](const Element& e) { return e.tertiary; }))
            return r;
    // Hyphens and apostrophes: a string without them first, then by where they stand.
    size_t n = std::min(ka.specials.size(), kb.specials.size());
    // The string whose special stands later comes first: "coo-p" (position 3) sorts before "co-op"
    // (position 2). At the same position the lower byte comes first.
    for (size_t i = 0; i < n; ++i) {
        if (ka.specials[i].first != kb.specials[i].first)
            return ka.specials[i].first > kb.specials[i].first ? -1 : 1;
        if (ka.specials[i].second != kb.specials[i].second)
            return ka.specials[i].second < kb.specials[i].second ? -1 : 1;
    }
    // All shared specials agree, so the string with fewer goes first: "coop" before "co-op".
    if (ka.specials.size() != kb.specials.size())
        return ka.specials.size() < kb.specials.size() ? -1 : 1;
    // Separates strings whose keys are equal, such as ones that differ only in ignored control
    // characters. The result is therefore 0 only for identical bytes, or for bytes identical after
    // folding when case is ignored.
    return CompareBytes(a, b, ignoreCase);
}

int lstrcmp(LPCSTR a, LPCSTR b) { return CollateCompare(View(a), View(b), false); }
int lstrcmpi(LPCSTR a, LPCSTR b) { return CollateCompare(View(a), View(b), true); }

// Folds A to Z alone, so "É" and "é" remain different here while AnsiEqualNoCase takes them as
// equal. The result is the difference of the folded bytes or -1, 0 or 1 for the lengths, so
// callers should rely on its sign only.
int AsciiCompareNoCase(std::string_view a, std::string_view b)
{
    auto fold = [](char c) {
        BYTE u = U8(c);
        return static_cast<int>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        int x = fold(a[i]), y = fold(b[i]);
        if (x != y)
            return x - y;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int _fstricmp(LPCSTR a, LPCSTR b) { return AsciiCompareNoCase(View(a), View(b)); }

int _fstrnicmp(LPCSTR a, LPCSTR b, size_t count)
{
    // View measures each string up to its terminator before the cut, so both must be
    // zero-terminated even when count is small.
    std::string_view x = View(a), y = View(b);
    return AsciiCompareNoCase(x.substr(0, std::min(count, x.size())), y.substr(0, std::min(count, y.size())));
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    // Folding maps one byte to one byte, so strings of different length can never be equal and the
    // cheap test goes first.
    return a.size() == b.size() && AsciiCompareNoCase(a, b) == 0;
}

bool AnsiEqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareBytes(a, b, true) == 0;
}

char32_t Cp1252ToUnicode(BYTE c)
{
    // Outside 0x80 .. 0x9F a byte's value is its code point, so only this range needs the table.
    if (c >= 0x80 && c < 0xA0)
        return kHighControls[c - 0x80];
    return c;
}

int UnicodeToCp1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    // Code points 0x80 .. 0x9F reach this search too and match only where the table keeps a
    // control value: 0x81 maps to itself, while 0x80 gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == cp)
            return 0x80 + i;
    return -1;
}

std::string Cp1252ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        char32_t cp = Cp1252ToUnicode(U8(ch));
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Three bytes are enough, as no code point in the table exceeds 0x2122. The byte 0x80
            // becomes 0x20AC and is written as E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view s, char replacement, bool* lossless)
{
    std::string out;
    out.reserve(s.size());
    bool ok = true;
    size_t i = 0;
    while (i < s.size()) {
        BYTE b = U8(s[i]);
        char32_t cp = 0;
        // Stays 0 for a byte that cannot start a sequence, such as a stray continuation byte, and
        // that marks it as invalid below.
        size_t len = 0;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        }
        // The length is checked before any continuation byte is read, so a sequence cut off by the
        // end of the string is never read past it.
        bool valid = len > 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            BYTE c = U8(s[i + k]);
            if ((c & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            out.push_back(replacement);
            ok = false;
            // Only one byte is skipped, so decoding picks up again at the next possible start. A
            // final E2 82 without its third byte thus gives two replacements.
            ++i;
            continue;
        }
        int mapped = UnicodeToCp1252(cp);
        // A well-formed character that the code page lacks costs a single replacement, and its
        // whole sequence is skipped.
        if (mapped < 0) {
            out.push_back(replacement);
            ok = false;
        } else {
            out.push_back(static_cast<char>(mapped));
        }
        i += len;
    }
    if (lossless)
        *lossless = ok;
    return out;
}

BOOL AnsiToOem(LPCSTR source, LPSTR destination)
{
    if (!source || !destination)
        return FALSE;
    // The bytes are carried over unchanged, terminator included, so the destination needs room for
    // strlen + 1. memmove allows the two buffers to overlap.
    if (source != destination)
        std::memmove(destination, source, std::strlen(source) + 1);
    return TRUE;
}

BOOL OemToAnsi(LPCSTR source, LPSTR destination) { return AnsiToOem(source, destination); }

void AnsiToOemBuff(LPCSTR source, LPSTR destination, UINT length)
{
    // Copies exactly length bytes and adds no terminator; a null pointer on either side makes the
    // call do nothing.
    if (source && destination && source != destination)
        std::memmove(destination, source, length);
}

void OemToAnsiBuff(LPCSTR source, LPSTR destination, UINT length) { AnsiToOemBuff(source, destination, length); }
