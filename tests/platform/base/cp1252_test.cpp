#include "platform/base/cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Cp1252Case, UpperAndLowerFollowTheCodePage)
{
    struct Case {
        unsigned char lower, upper;
    };
    const Case pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE9, 0xC9}, {0xE0, 0xC0}, {0xFE, 0xDE},
                          {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (const Case& c : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c.lower))), c.upper) << int(c.lower);
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c.upper))), c.lower) << int(c.upper);
        EXPECT_TRUE(IsCharUpper(static_cast<char>(c.upper)));
        EXPECT_TRUE(IsCharLower(static_cast<char>(c.lower)));
    }
    // No partner: sharp s, micro sign, multiplication and division signs, digits.
    for (int c : {0xDF, 0xB5, 0xD7, 0xF7, int('5'), int('[')}) {
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c))), c);
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(c))), c);
    }
    EXPECT_TRUE(IsCharAlpha('\xDF'));
    EXPECT_FALSE(IsCharAlpha('\xD7'));
    EXPECT_FALSE(IsCharUpper('\xD7'));
    EXPECT_TRUE(IsCharAlphaNumeric('7'));
    EXPECT_FALSE(IsCharAlpha('7'));

    char text[] = "caf\xE9 \xE6on";
    EXPECT_EQ(std::string(AnsiUpper(text)), "CAF\xC9 \xC6ON");
    auto packed = [](int c) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c)); };
    EXPECT_EQ(AnsiUpper(packed(0xE9)), packed(0xC9));
    EXPECT_EQ(AnsiLower(packed('Q')), packed('q'));
    char buf[] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(AnsiUpperBuff(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), std::string("A\0BC", 4));
    EXPECT_EQ(AnsiLowerBuff(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 4), std::string("a\0BC", 4));

    const char* s = "ab";
    EXPECT_EQ(AnsiNext(s), s + 1);
    EXPECT_EQ(AnsiNext(s + 2), s + 2);
    EXPECT_EQ(AnsiPrev(s, s), s);
}

// The word-sort collation: each row is strictly ascending under lstrcmp.
TEST(Collation, WordSortOrder)
{
    const std::vector<std::vector<std::string>> rows = {
        // punctuation before digits before letters; byte order would put "[" and "_"
        // between upper- and lower-case letters and "\xE9" after everything.
        {" x", "!x", "[x", "_x", "~x", "+x", "0", "1", "9", "a", "\xE9", "f", "z"},
        // accents sort with the base letter, the accent deciding only after the letters
        {"e", "\xE9", "ea",
         "\xE9"
         "a",
         "eb", "f"},
        // case is the last level: lower before upper, but never before a different letter
        {"a", "A", "ab", "Ab", "AB", "b"},
        // digits compare as characters, not numbers
        {"1", "10", "2", "9"},
        // hyphen and apostrophe count only when all else is equal
        {"coop", "co-op", "cop"},
        {"its", "it's", "itself"},
        // ligatures expand: "ae" < "\xE6" (ae ligature) < "af"
        {"ad", "ae", "\xE6", "af"},
    };
    for (const auto& row : rows)
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            EXPECT_LT(lstrcmp(row[i].c_str(), row[i + 1].c_str()), 0) << row[i] << " < " << row[i + 1];
            EXPECT_GT(lstrcmp(row[i + 1].c_str(), row[i].c_str()), 0) << row[i + 1] << " > " << row[i];
        }
}

TEST(Collation, EqualityAndCaseInsensitiveForm)
{
    EXPECT_EQ(lstrcmp("Name", "Name"), 0);
    EXPECT_NE(lstrcmp("Name", "name"), 0);
    // Strings that differ only in ignored characters are still distinct.
    EXPECT_NE(lstrcmp("ab",
                      "a\x01"
                      "b"),
              0);
    EXPECT_EQ(lstrcmp(nullptr, ""), 0);

    EXPECT_EQ(lstrcmpi("Caf\xC9", "caf\xE9"), 0);
    EXPECT_EQ(lstrcmpi("ABC", "abc"), 0);
    EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
    EXPECT_LT(lstrcmpi("_x", "a"), 0);
    EXPECT_LT(lstrcmpi("E", "\xE9"), 0);
    EXPECT_LT(lstrcmpi("\xC9", "f"), 0);
}

// The run time's compare folds A-Z to lower case and compares bytes: the characters
// between 'Z' and 'a' sort before the letters, accented letters after them, and nothing
// outside A-Z folds.
TEST(AsciiCompare, LowerFoldThenBytes)
{
    const std::vector<std::string> ascending = {"1", "[x", "a", "B", "JOHN_HENRY", "JOHNSTON", "z", "\xC9", "\xE9"};
    for (size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(_fstricmp(ascending[i].c_str(), ascending[i + 1].c_str()), 0)
            << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(_fstricmp("__ID__", "__id__"), 0);
    EXPECT_EQ(_fstricmp("ABC", "abc"), 0);
    EXPECT_NE(_fstricmp("\xC9", "\xE9"), 0);
    EXPECT_EQ(_fstrnicmp("ABCx", "abcy", 3), 0);
    EXPECT_TRUE(AsciiEqualNoCase("Orv.Ini", "ORV.INI"));
    EXPECT_FALSE(AsciiEqualNoCase("caf\xE9", "CAF\xC9"));
    EXPECT_TRUE(AnsiEqualNoCase("caf\xE9", "CAF\xC9"));
}

// The two orders the address book relies on: index order by _fstricmp and a walk that
// compares upper-cased keys with lstrcmp. For keys starting with a letter A-Z or a digit
// they agree; they differ on "[", "_" and accented letters, which is why such keys fall
// into the walk's "Other" groups.
TEST(Collation, IndexOrderAndWalkOrderOnSpecialKeys)
{
    std::vector<std::string> keys = {"baker", "_under", "[bracket", "\xE9mile", "42nd", "Adams", "dodd", "7up"};
    std::vector<std::string> byIndex = keys;
    std::sort(byIndex.begin(), byIndex.end(),
              [](const std::string& a, const std::string& b) { return _fstricmp(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(byIndex,
              (std::vector<std::string>{"42nd", "7up", "[bracket", "_under", "Adams", "baker", "dodd", "\xE9mile"}));

    std::vector<std::string> byWalk = keys;
    std::sort(byWalk.begin(), byWalk.end(), [](const std::string& a, const std::string& b) {
        return lstrcmp(AnsiUpperString(a).c_str(), AnsiUpperString(b).c_str()) < 0;
    });
    EXPECT_EQ(byWalk,
              (std::vector<std::string>{"[bracket", "_under", "42nd", "7up", "Adams", "baker", "dodd", "\xE9mile"}));

    // Restricted to keys that start with A-Z, both orders agree.
    auto letters = [](std::vector<std::string> v) {
        v.erase(std::remove_if(v.begin(), v.end(),
                               [](const std::string& k) {
                                   char c = AnsiUpperChar(k[0]);
                                   return c < 'A' || c > 'Z';
                               }),
                v.end());
        return v;
    };
    EXPECT_EQ(letters(byIndex), letters(byWalk));
    // "\xC9MILE" falls between "E" and "F" in the walk, after "Z" by bytes.
    EXPECT_GT(lstrcmp("\xC9MILE", "E"), 0);
    EXPECT_LT(lstrcmp("\xC9MILE", "F"), 0);
}

TEST(Cp1252Conversion, RoundTripsThroughUtf8)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), '?', &lossless), all);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(Cp1252ToUtf8("\x80\xE9"), "\u20AC\u00E9");
    EXPECT_EQ(Utf8ToCp1252("\u0160\u4E2D\xFF", '_', &lossless), "\x8A__");
    EXPECT_FALSE(lossless);
}

}  // namespace
