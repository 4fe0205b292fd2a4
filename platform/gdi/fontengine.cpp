/*
 * Turns a logical font into pixels: it picks an installed face through fontconfig, opens it with
 * FreeType, and gives out metrics, advances and 1-bit glyph masks in the old platform's terms. A
 * request runs from RealizedFont::Realize through LocateFace and SubstituteFamily to SetUp, which
 * fixes the size and measures the characters; Glyph then renders masks on demand. The family list,
 * the opened font files and the realised fonts each live in a function-local static filled on use.
 * Realised fonts of one file and index share a single FT_Face, so LoadGlyph sets size and
 * transform anew before each load.
 */
#include "platform/gdi/fontengine.h"

#include "platform/base/cp1252.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string_view>

namespace gdi {

namespace {

constexpr int kMaxPixelHeight = 2048;   // keeps glyph masks of absurd heights within reason
constexpr int kDefaultCellHeight = 16;  // lfHeight 0: the size of the system font
// A threshold, not a cap: on reaching it Realize drops the fonts nobody holds, and the cache may
// still grow past it when all are in use.
constexpr size_t kMaxCachedFonts = 128;

// Divides to the nearest integer, halves going away from zero, for the positive denominators used
// here: 7 / 2 gives 4 and -7 / 2 gives -4. The long long numerator leaves room for font units
// times pixels.
int RoundDiv(long long num, long long den)
{
    // A zero divisor yields 0; callers that need at least one pixel clamp the result themselves.
    if (den == 0)
        return 0;
    if ((num < 0) != (den < 0))
        return static_cast<int>(-((-num + std::abs(den) / 2) / std::abs(den)));
    return static_cast<int>((std::abs(num) + std::abs(den) / 2) / std::abs(den));
}

// Initialised once on first use. A failure is kept as null for the rest of the run, and
// FaceFile::open then refuses each file it has not already opened.
FT_Library FreeTypeLibrary()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

FcConfig* FontConfig()
{
    // fontconfig keeps its own allocations until FcFini; end them at exit so
    // leak checks stay meaningful.
    static FcConfig* config = [] {
        FcInit();
        std::atexit(FcFini);
        return FcConfigGetCurrent();
    }();
    return config;
}

}  // namespace

// ---------------------------------------------------------------------------
// Installed families

namespace {

// A requested face name and the family used for it. "System" is not in the tables because
// SubstituteFamily chooses between two families for it.
struct Substitute {
    const char* face;
    const char* family;
};

// Faces the system and its documents name, and the metric-compatible or
// look-alike family installed in their place.
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans"},         {"Helvetica", "Liberation Sans"},        {"Helv", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"},
    {"Tms Rmn", "Liberation Serif"},      {"MS Serif", "Liberation Serif"},        {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},       {"Fixedsys", "Liberation Mono"},         {"Terminal", "Liberation Mono"},
};

// The aliases enumeration reports, so that documents that name these faces
// find them in the installed-font list.
constexpr Substitute kReportedAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
};

// Answers a copy of the first value, or an empty string when there is none, so the result outlives
// the pattern.
std::string PatternString(FcPattern* p, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

int PatternInt(FcPattern* p, const char* object, int fallback)
{
    int value = 0;
    return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
}

// Fontconfig's own weight scale is converted to the 100 to 900 scale of lfWeight, so regular
// becomes 400. Dual-width spacing ranks below FC_MONO and so does not count as fixed pitch.
FaceLocation LocationOf(FcPattern* p)
{
    FaceLocation where;
    where.file = PatternString(p, FC_FILE);
    where.index = PatternInt(p, FC_INDEX, 0);
    where.family = PatternString(p, FC_FAMILY);
    where.weight = static_cast<int16_t>(FcWeightToOpenType(PatternInt(p, FC_WEIGHT, FC_WEIGHT_REGULAR)));
    where.italic = PatternInt(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    where.fixedPitch = PatternInt(p, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    return where;
}

// The values of one listed font, read in one walk over its pattern (which holds only the
// objects asked for): asking for each object by name costs a lookup of the name each time.
struct ListedFont {
    // The text members point into the FcFontSet and the key into a string local to ListFamilies;
    // nothing here is owned, so a ListedFont must not outlive either.
    std::string_view family;
    std::string_view key;  // the family with its ASCII letters folded
    const char* style = nullptr;
    const char* file = nullptr;
    const char* format = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL,
        spacing = FC_PROPORTIONAL;
};

// Objects the pattern lacks keep their defaults, which leaves family empty and the pointers null;
// ListFamilies filters on that.
ListedFont ReadListedFont(FcPattern* p)
{
    ListedFont font;
    FcPatternIter it;
    FcPatternIterStart(p, &it);
    if (!FcPatternIterIsValid(p, &it))
        return font;
    do {
        FcValue v;
        // Reads just the first value of each object, so a family with names in several languages
        // is listed under its first one.
        if (FcPatternIterGetValue(p, &it, 0, &v, nullptr) != FcResultMatch)
            continue;
        const char* object = FcPatternIterGetObject(p, &it);
        if (v.type == FcTypeString) {
            const char* text = reinterpret_cast<const char*>(v.u.s);
            if (std::strcmp(object, FC_FAMILY) == 0)
                font.family = text;  // measured once here: the sort compares it many times
            else if (std::strcmp(object, FC_STYLE) == 0)
                font.style = text;
            else if (std::strcmp(object, FC_FILE) == 0)
                font.file = text;
            else if (std::strcmp(object, FC_FONTFORMAT) == 0)
                font.format = text;
        } else if (v.type == FcTypeInteger || v.type == FcTypeDouble) {
            // As FcPatternGetInteger answers: a double cut to an integer.
            const int number = v.type == FcTypeInteger ? v.u.i : static_cast<int>(v.u.d);
            if (std::strcmp(object, FC_INDEX) == 0)
                font.index = number;
            else if (std::strcmp(object, FC_WEIGHT) == 0)
                font.weight = number;
            else if (std::strcmp(object, FC_SLANT) == 0)
                font.slant = number;
            else if (std::strcmp(object, FC_WIDTH) == 0)
                font.width = number;
            else if (std::strcmp(object, FC_SPACING) == 0)
                font.spacing = number;
        }
    } while (FcPatternIterNext(p, &it));
    return font;
}

// Order of faces within a family: regular, bold, italic, bold italic, each
// the face nearest the standard weight first.
bool FaceBefore(const InstalledFace& a, const InstalledFace& b)
{
    auto key = [](const FaceLocation& f) {
        // Semibold counts as bold: 600 sorts among the bold faces at distance 100, behind a true
        // 700. File and index come last in the key, so that equal weights still have a fixed
        // order.
        bool bold = f.weight >= FW_SEMIBOLD;
        int distance = std::abs(f.weight - (bold ? FW_BOLD : FW_NORMAL));
        return std::make_tuple(f.italic, bold, distance, f.file, f.index);
    };
    return key(a.location) < key(b.location);
}

// Lists, filters and sorts the fonts, groups neighbours into families, adds the aliases, then
// prunes and orders the faces. The result stays sorted by name without case, which the binary
// searches here and in FindInstalledFamily depend on.
std::vector<InstalledFamily> ListFamilies()
{
    FcPattern* pattern = FcPatternCreate();
    // Asks for outline fonts, which leaves bitmap-only ones out.
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_SPACING, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(FontConfig(), pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // The TrueType fonts put in the order of their family names (ASCII letters without
    // case), so that each family's faces come together and the families in name order: one
    // sort of the fonts in place of a search for every face.
    std::vector<ListedFont> fonts;
    fonts.reserve(set ? size_t(set->nfont) : 0);
    for (int i = 0; set && i < set->nfont; ++i) {
        const ListedFont font = ReadListedFont(set->fonts[i]);
        // An index above 0xFFFF carries a named instance of a variable font in its upper bits;
        // those are dropped, as are formats other than TrueType and entries without a family or
        // file.
        if (font.format && std::strcmp(font.format, "TrueType") == 0 && !font.family.empty() && font.file &&
            *font.file && font.index <= 0xFFFF)
            fonts.push_back(font);
    }
    // The sort compares folded keys, whose bytes compare as the names do without case, kept
    // in one block.
    size_t keyBytes = 0;
    for (const ListedFont& font : fonts)
        keyBytes += font.family.size();
    std::string keys;
    // This reservation is required, not just faster: the keys are views into this string, and a
    // reallocation while it grows would leave the earlier ones dangling.
    keys.reserve(keyBytes);
    for (ListedFont& font : fonts) {
        const size_t at = keys.size();
        // Folding changes one byte into one byte, so a key has the length of its family name;
        // bytes outside A to Z pass unchanged.
        for (char c : font.family)
            keys.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c);
        font.key = std::string_view(keys).substr(at, font.family.size());
    }
    std::sort(fonts.begin(), fonts.end(), [](const ListedFont& a, const ListedFont& b) {
        if (const int byName = a.key.compare(b.key))
            return byName < 0;
        // The same family told differently keeps one spelling whatever the listing's order.
        if (const int spelled = a.family.compare(b.family))
            return spelled < 0;
        return std::strcmp(a.file, b.file) < 0 || (std::strcmp(a.file, b.file) == 0 && a.index < b.index);
    });
    std::vector<InstalledFamily> families;
    // Room for the extreme case of one family per font plus the aliases, so the vector does not
    // move while it fills.
    families.reserve(fonts.size() + std::size(kReportedAliases));
    for (size_t i = 0; i < fonts.size(); ++i) {
        const ListedFont& font = fonts[i];
        // A new key starts a new family, named in the spelling of its first font. As a family is
        // created just when a face follows, none is empty.
        if (i == 0 || fonts[i - 1].key != font.key)
            families.push_back({std::string(font.family), {}});
        InstalledFace& face = families.back().faces.emplace_back();
        // Copied into owned strings, because the set these pointers lead into is destroyed after
        // the loop.
        face.location.file = font.file;
        face.location.index = font.index;
        face.location.family = font.family;
        face.location.weight = static_cast<int16_t>(FcWeightToOpenType(font.weight));
        face.location.italic = font.slant != FC_SLANT_ROMAN;
        face.location.fixedPitch = font.spacing >= FC_MONO;
        face.style = font.style ? font.style : "";
        face.width = font.width;
    }
    // From here on the views in fonts are dead; the code below works on families alone.
    if (set)
        FcFontSetDestroy(set);

    auto before = [](const InstalledFamily& f, std::string_view name) { return AsciiCompareNoCase(f.name, name) < 0; };
    auto find = [&](std::string_view name) {
        const auto at = std::lower_bound(families.begin(), families.end(), name, before);
        // lower_bound gives the place where the name would stand, so the name found there must
        // still be compared.
        return at != families.end() && AsciiEqualNoCase(at->name, name) ? at : families.end();
    };
    for (const Substitute& alias : kReportedAliases) {
        const auto target = find(alias.family);
        // An alias is added only when its target is installed and no real family has that name.
        // The copied faces keep the target's name in location.family.
        if (target != families.end() && find(alias.face) == families.end()) {
            // Copied before the insert, since inserting shifts the elements that target points at.
            InstalledFamily copy = *target;
            copy.name = alias.face;
            families.insert(std::lower_bound(families.begin(), families.end(), copy.name, before), std::move(copy));
        }
    }
    for (InstalledFamily& f : families) {
        // Condensed and expanded faces filed under a family of normal width
        // would take the places of its four faces: keep them out.
        bool hasNormal = std::any_of(f.faces.begin(), f.faces.end(),
                                     [](const InstalledFace& face) { return face.width == FC_WIDTH_NORMAL; });
        // A family with widths 100, 100 and 75 loses the 75; one holding nothing but condensed
        // faces keeps them all. Either way at least one face remains, which SubstituteFamily needs
        // when it takes the front one.
        if (hasNormal)
            std::erase_if(f.faces, [](const InstalledFace& face) { return face.width != FC_WIDTH_NORMAL; });
        if (f.faces.size() > 1)
            std::sort(f.faces.begin(), f.faces.end(), FaceBefore);
    }
    return families;
}

}  // namespace

// Listed at the first call and never refreshed, so fonts installed later are not seen while the
// program runs. Pointers into the list stay valid in return.
const std::vector<InstalledFamily>& InstalledFamilies()
{
    static const std::vector<InstalledFamily> families = ListFamilies();
    return families;
}

// Binary search without regard to case. The answer points into the static list and is not the
// caller's to free; a null or unknown name gives null.
const InstalledFamily* FindInstalledFamily(const char* name)
{
    if (!name)
        return nullptr;
    const std::vector<InstalledFamily>& families = InstalledFamilies();
    const auto at = std::lower_bound(families.begin(), families.end(), std::string_view(name),
                                     [](const InstalledFamily& f, std::string_view n) {
                                         return AsciiCompareNoCase(f.name, n) < 0;
                                     });
    return at != families.end() && AsciiEqualNoCase(at->name, name) ? &*at : nullptr;
}

// Tries in turn the system font, the substitution table, the installed families, and last the
// pitch and family bits. The table thus wins over an installed family of the same name. The result
// is a family name, which need not be installed; LocateFace handles that.
std::string SubstituteFamily(const char* faceName, BYTE pitchAndFamily)
{
    // A name that fills all LF_FACESIZE bytes may lack a terminator, hence the bounded length.
    std::string name = faceName ? std::string(faceName, strnlen(faceName, LF_FACESIZE)) : std::string();
    // The system font: a bold sans whose average width matches the old
    // screen font's (7 pixels in a 16-pixel cell), so menus and captions keep
    // their widths; the narrow face does that, the normal one is 2 pixels wider.
    if (AsciiEqualNoCase(name, "System"))
        return FindInstalledFamily("Liberation Sans Narrow") ? "Liberation Sans Narrow" : "Liberation Sans";
    for (const Substitute& s : kSubstitutes)
        if (AsciiEqualNoCase(name, s.face))
            return s.family;
    // Answers the installed spelling, whatever letter case was asked for.
    if (!name.empty() && FindInstalledFamily(name.c_str()))
        return FindInstalledFamily(name.c_str())->faces.front().location.family;
    // The high four bits hold the family and the low two the pitch. Roman is tested first, so 0x11
    // (roman, fixed) gives the serif family, while 0x21 (swiss, fixed) gives the monospaced one.
    BYTE family = pitchAndFamily & 0xF0;
    if (family == FF_ROMAN)
        return "Liberation Serif";
    if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH)
        return "Liberation Mono";
    return "Liberation Sans";
}

// Finds the font file for a logical font; nullopt means that fontconfig had no usable match even
// for a generic sans.
std::optional<FaceLocation> LocateFace(const LOGFONT& lf)
{
    std::string family = SubstituteFamily(lf.lfFaceName, lf.lfPitchAndFamily);
    const InstalledFamily* installed = FindInstalledFamily(family.c_str());
    if (!installed || installed->faces.empty()) {
        // Not even the substitutes are installed: take whatever sans face
        // fontconfig offers.
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        // Both substitution calls have to come before FcFontMatch, which expects a completed
        // pattern.
        FcConfigSubstitute(FontConfig(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(FontConfig(), pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            return std::nullopt;
        // LocationOf copies the strings, so the match can be destroyed right after.
        FaceLocation where = LocationOf(match);
        FcPatternDestroy(match);
        if (where.file.empty())
            return std::nullopt;
        return where;
    }
    int16_t weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    bool italic = lf.lfItalic != 0;
    const InstalledFace* best = nullptr;
    // The penalty of 10000 puts slant ahead of the usual weights. For a bold italic request (700),
    // an italic 400 scores 300 and an upright 700 scores 10000: the italic wins and SetUp
    // emboldens it.
    auto score = [&](const FaceLocation& f) { return (f.italic == italic ? 0 : 10000) + std::abs(f.weight - weight); };
    // The strict comparison lets the earlier face win a tie: a request for 550 is 150 away from
    // both 400 and 700, and takes the 400 that FaceBefore put first.
    for (const InstalledFace& face : installed->faces)
        if (!best || score(face.location) < score(best->location))
            best = &face;
    return best->location;
}

bool HasRasterCells(const char* faceName)
{
    // The old platform's dialog face was a bitmap font whose cells were a
    // fifth taller than its character height (8 pt: 11 pixels in a 13-pixel
    // cell); dialogs are laid out on those cells.
    std::string_view name(faceName, strnlen(faceName, LF_FACESIZE));
    return AsciiEqualNoCase(name, "MS Sans Serif") || AsciiEqualNoCase(name, "Helv");
}

// ---------------------------------------------------------------------------
// Font files

class FaceFile {
public:
    // Hands out one shared face per file and index. The map is never emptied, so an opened file
    // stays open for the rest of the run; a failed open is not recorded and is tried again next
    // time.
    static std::shared_ptr<FaceFile> open(const FaceLocation& where)
    {
        static std::map<std::pair<std::string, int>, std::shared_ptr<FaceFile>> files;
        auto key = std::make_pair(where.file, where.index);
        auto it = files.find(key);
        if (it != files.end())
            return it->second;
        if (!FreeTypeLibrary())
            return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(FreeTypeLibrary(), where.file.c_str(), where.index, &face) != 0)
            return nullptr;
        // The constructor is private, so make_shared cannot be used.
        auto file = std::shared_ptr<FaceFile>(new FaceFile(face));
        files.emplace(key, file);
        return file;
    }

    ~FaceFile() { FT_Done_Face(m_face); }

    FT_Face face() const { return m_face; }
    // Falls back to 2048 so that it is never zero; the scaling in SetUp divides by it.
    int unitsPerEm() const { return m_face->units_per_EM ? m_face->units_per_EM : 2048; }

    // Cell above and below the baseline, as the old platform measured it.
    int cellAscent() const
    {
        // Prefers the OS/2 table's Windows ascent and falls back to FreeType's ascender when the
        // table is missing or the value is zero.
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        return (os2 && os2->usWinAscent) ? os2->usWinAscent : m_face->ascender;
    }
    int cellDescent() const
    {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        // usWinDescent counts downwards as a positive number, whereas FreeType's descender is
        // negative below the baseline, hence the minus. A zero usWinDescent is accepted as long as
        // usWinAscent is set.
        return (os2 && (os2->usWinAscent || os2->usWinDescent)) ? os2->usWinDescent : -m_face->descender;
    }
    int lineGap() const
    {
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA));
        if (!hhea)
            return 0;
        int hheaHeight = hhea->Ascender - hhea->Descender;
        // The gap is reduced by whatever the Windows cell already adds to the hhea height: gap 67,
        // cell 2400 and hhea height 2288 give 67 - 112, which is held at 0.
        return std::max(0, hhea->Line_Gap - ((cellAscent() + cellDescent()) - hheaHeight));
    }
    int averageWidth() const
    {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        return (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : unitsPerEm() / 2;
    }
    int familyClass() const
    {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
        // The class is the high byte of the field and the subclass the low one; 0 stands for no
        // classification or no table.
        return os2 ? (os2->sFamilyClass >> 8) : 0;
    }
    bool symbolEncoded() const
    {
        // A Unicode character map rules out symbol treatment even if the font has a symbol map as
        // well.
        for (int i = 0; i < m_face->num_charmaps; ++i)
            if (m_face->charmaps[i]->encoding == FT_ENCODING_UNICODE)
                return false;
        for (int i = 0; i < m_face->num_charmaps; ++i)
            if (m_face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
                return true;
        return false;
    }

    FT_UInt glyphIndex(BYTE ch) const
    {
        // Symbol fonts usually keep their characters at U+F000 to U+F0FF, so byte 0x41 is looked
        // up as 0xF041 first and as 0x41 if that finds glyph 0, the missing glyph.
        if (m_symbol) {
            FT_UInt g = FT_Get_Char_Index(m_face, 0xF000u | ch);
            return g ? g : FT_Get_Char_Index(m_face, ch);
        }
        return FT_Get_Char_Index(m_face, Cp1252ToUnicode(ch));
    }

private:
    explicit FaceFile(FT_Face face) : m_face(face)
    {
        // The map is chosen once for the shared face, and glyphIndex relies on it staying
        // selected.
        m_symbol = symbolEncoded();
        if (m_symbol)
            FT_Select_Charmap(m_face, FT_ENCODING_MS_SYMBOL);
        else
            FT_Select_Charmap(m_face, FT_ENCODING_UNICODE);
    }

    FT_Face m_face;
    bool m_symbol = false;
};

// ---------------------------------------------------------------------------
// Realised fonts

namespace {

// Holds the fields that tell realisations apart; requests differing only in orientation, precision
// or quality share one font. A further field read by SetUp has to be added here. The commas keep
// 1,12 apart from 11,2.
std::string CacheKey(const LOGFONT& lf)
{
    std::string key;
    auto add = [&](int v) { key.append(std::to_string(v)).push_back(','); };
    add(lf.lfHeight);
    add(lf.lfWidth);
    add(lf.lfEscapement);
    add(lf.lfWeight);
    add(lf.lfItalic);
    add(lf.lfUnderline);
    add(lf.lfStrikeOut);
    add(lf.lfCharSet);
    add(lf.lfPitchAndFamily);
    return key + AnsiLowerString(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
}

}  // namespace

// Answers the cached font for an equal key or builds one. Null means no face was found or it could
// not be sized; failures are not cached.
std::shared_ptr<RealizedFont> RealizedFont::Realize(const LOGFONT& lf)
{
    static std::map<std::string, std::shared_ptr<RealizedFont>> cache;
    std::string key = CacheKey(lf);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::optional<FaceLocation> where = LocateFace(lf);
    if (!where)
        return nullptr;
    std::shared_ptr<RealizedFont> font(new RealizedFont());
    if (!font->SetUp(lf, *where))
        return nullptr;
    // Swept before the new font goes in; a use count of 1 means that the cache is the sole owner.
    if (cache.size() >= kMaxCachedFonts) {
        // Forget the realisations nobody holds.
        std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
    }
    cache.emplace(key, font);
    return font;
}

// The size belongs to the shared face, and this body runs before the m_face member lets go of it.
RealizedFont::~RealizedFont()
{
    if (m_size)
        FT_Done_Size(static_cast<FT_Size>(m_size));
}

// Picks the em size, creates an FT_Size of its own, then derives metrics, line positions and
// advances. The order matters: LoadGlyph needs the size and the synthesis flags, and the average
// width needs the advances. On false, Realize discards the object.
bool RealizedFont::SetUp(const LOGFONT& lf, const FaceLocation& where)
{
    m_lf = lf;
    m_location = where;
    m_face = FaceFile::open(where);
    if (!m_face)
        return false;
    FT_Face face = m_face->face();
    const int upem = m_face->unitsPerEm();
    const int cellUnits = std::max(1, m_face->cellAscent() + m_face->cellDescent());

    int requested = lf.lfHeight == 0 ? kDefaultCellHeight : std::abs(static_cast<int>(lf.lfHeight));
    bool cellRequest = lf.lfHeight >= 0;
    // Turns a character height into a cell height: -11 becomes (11 * 6) / 5, rounded to 13, and is
    // then treated as a cell request.
    if (!cellRequest && HasRasterCells(lf.lfFaceName)) {
        requested = RoundDiv(static_cast<long long>(requested) * 6, 5);
        cellRequest = true;
    }
    requested = std::clamp(requested, 1, kMaxPixelHeight);
    // Rounds ascent and descent separately, exactly as the metrics below do, so that the fit test
    // and the reported height agree.
    auto cellAt = [&](int em) {
        return RoundDiv(static_cast<long long>(m_face->cellAscent()) * em, upem) +
               RoundDiv(static_cast<long long>(m_face->cellDescent()) * em, upem);
    };
    int ppem = requested;
    if (cellRequest) {
        // The largest em whose cell fits the height asked for; the cell is
        // then made up to that height above the glyphs.
        ppem = std::max(1, RoundDiv(static_cast<long long>(requested) * upem, cellUnits) + 1);
        // Starts one above the estimate and steps down. With em 2048, ascent 1854, descent 434 and
        // a height of 18, it starts at 17, whose cell is 15 + 4 = 19, and stops at 16, whose cell
        // is 14 + 3 = 17.
        while (ppem > 1 && cellAt(ppem) > requested)
            --ppem;
    }
    ppem = std::clamp(ppem, 1, kMaxPixelHeight);
    int xppem = ppem;
    // A requested average width sets the horizontal em by itself, sign ignored: 7 pixels with an
    // average of 1024 units in an em of 2048 gives 14. Zero keeps the natural proportions.
    if (lf.lfWidth != 0)
        xppem = std::clamp(
            RoundDiv(static_cast<long long>(std::abs(static_cast<int>(lf.lfWidth))) * upem, m_face->averageWidth()), 1,
            kMaxPixelHeight);

    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0)
        return false;
    // Stored before the next call can fail, so that the destructor releases it on that path too.
    m_size = size;
    // FT_Set_Pixel_Sizes acts on the face's active size, which could otherwise be that of another
    // font sharing the face.
    FT_Activate_Size(size);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(xppem), static_cast<FT_UInt>(ppem)) != 0)
        return false;

    int16_t weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    // Boldness is synthesised just when the request is semibold or more and the chosen face is
    // lighter than that; a real bold face is left as it is.
    m_emboldenGlyphs = weight >= FW_SEMIBOLD && where.weight < FW_SEMIBOLD;
    m_slantGlyphs = lf.lfItalic && !where.italic;
    // Tenths of a degree, so 3600 is a full turn and reduces to 0, the unrotated case.
    m_escapement = lf.lfEscapement % 3600;

    TEXTMETRIC& tm = m_metrics;
    tm.tmAscent = static_cast<int16_t>(RoundDiv(static_cast<long long>(m_face->cellAscent()) * ppem, upem));
    tm.tmDescent = static_cast<int16_t>(RoundDiv(static_cast<long long>(m_face->cellDescent()) * ppem, upem));
    // The missing pixels go to the ascent: in the example of 14 + 3 for a height of 18, the ascent
    // becomes 15, and the internal leading is then 18 - 16 = 2.
    if (cellRequest && tm.tmAscent + tm.tmDescent < requested)
        tm.tmAscent = static_cast<int16_t>(requested - tm.tmDescent);
    tm.tmHeight = static_cast<int16_t>(tm.tmAscent + tm.tmDescent);
    tm.tmInternalLeading = static_cast<int16_t>(std::max(0, tm.tmHeight - ppem));
    tm.tmExternalLeading = static_cast<int16_t>(RoundDiv(static_cast<long long>(m_face->lineGap()) * ppem, upem));
    tm.tmAveCharWidth =
        static_cast<int16_t>(std::max(1, RoundDiv(static_cast<long long>(m_face->averageWidth()) * xppem, upem)));
    tm.tmMaxCharWidth = static_cast<int16_t>(std::max<int>(
        tm.tmAveCharWidth, RoundDiv(static_cast<long long>(face->bbox.xMax - face->bbox.xMin) * xppem, upem)));
    tm.tmWeight = m_emboldenGlyphs ? weight : where.weight;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    bool symbol = m_face->symbolEncoded();
    tm.tmFirstChar = symbol ? 0x20 : 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = symbol ? 0x20 : 0x1F;
    tm.tmBreakChar = 0x20;
    BYTE family = FF_SWISS;
    int cls = m_face->familyClass();
    // Fixed pitch outranks the class. The name test serves fonts whose class settles nothing:
    // "Serif" without "Sans" means roman, and class 8, sans serif, is exempt from it.
    if (where.fixedPitch)
        family = FF_MODERN;
    else if ((cls >= 1 && cls <= 5) || cls == 7)
        family = FF_ROMAN;
    else if (cls == 10)
        family = FF_SCRIPT;
    else if (cls == 9 || cls == 12)
        family = FF_DECORATIVE;
    else if (cls != 8 && where.family.find("Serif") != std::string::npos &&
             where.family.find("Sans") == std::string::npos)
        family = FF_ROMAN;
    // A proportional swiss face gives 0x20 + 0x02 + 0x04 + 0x01 = 0x27, a fixed modern one 0x36.
    tm.tmPitchAndFamily =
        static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (where.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;

    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (post) {
        m_underlineThickness = std::max(1, RoundDiv(static_cast<long long>(post->underlineThickness) * ppem, upem));
        // The table's position is negative below the baseline; negated, it becomes a distance
        // downwards of at least one pixel.
        m_underlineOffset = std::max(1, RoundDiv(-static_cast<long long>(post->underlinePosition) * ppem, upem));
    }
    // Keeps the line inside the cell where the descent has room: with descent 3 and thickness 1
    // the offset is at most 2. It never goes above the baseline.
    m_underlineOffset = std::max(0, std::min<int>(m_underlineOffset, tm.tmDescent - m_underlineThickness));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->yStrikeoutSize > 0) {
        m_strikeoutThickness = std::max(1, RoundDiv(static_cast<long long>(os2->yStrikeoutSize) * ppem, upem));
        // Counted upwards from the baseline, the opposite direction to the underline offset.
        m_strikeoutOffset = RoundDiv(static_cast<long long>(os2->yStrikeoutPosition) * ppem, upem);
    } else {
        m_strikeoutThickness = m_underlineThickness;
        m_strikeoutOffset = tm.tmAscent / 3;
    }

    // Measures all 256 characters now, without rendering. With no mask LoadGlyph does not rotate,
    // so the advances run along the baseline whatever the escapement.
    for (int ch = 0; ch < 256; ++ch)
        LoadGlyph(static_cast<BYTE>(ch), nullptr, &m_advances[ch]);
    // For the bitmap faces these stand in for, dialogs and menus are laid out
    // on the average width of the letters (the system font's 7 pixels): give
    // that rather than the outline font's weighted average.
    if (HasRasterCells(lf.lfFaceName) || AsciiEqualNoCase(lf.lfFaceName, "System")) {
        int letters = 0;
        for (int ch = 'A'; ch <= 'Z'; ++ch)
            letters += m_advances[ch] + m_advances[ch + ('a' - 'A')];
        // The mean over 52 letters, so a sum of 364 gives 7.
        tm.tmAveCharWidth = static_cast<int16_t>(std::max(1, RoundDiv(letters, 52)));
    }
    return true;
}

// Loads one character for its mask, its advance or both; either pointer may be null. On failure
// the advance is 0 and the mask is left as it came.
void RealizedFont::LoadGlyph(BYTE ch, GlyphMask* mask, int* advance)
{
    FT_Face face = m_face->face();
    FT_Activate_Size(static_cast<FT_Size>(m_size));
    bool rotated = mask && m_escapement != 0;
    if (rotated) {
        double angle = m_escapement * std::numbers::pi / 1800.0;
        auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
        // Turns counter-clockwise in FreeType's upward y axis, in 16.16 fixed point. An escapement
        // of 900 is a quarter turn, which sends (x, y) to (-y, x).
        FT_Matrix m{fixed(std::cos(angle)), fixed(-std::sin(angle)), fixed(std::sin(angle)), fixed(std::cos(angle))};
        FT_Set_Transform(face, &m, nullptr);
    } else {
        FT_Set_Transform(face, nullptr, nullptr);
    }
    FT_UInt index = m_face->glyphIndex(ch);
    // Embedded bitmaps are refused so that slanting and emboldening have an outline to work on;
    // the mono target hints it for 1-bit rendering.
    bool loaded = FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0;
    // Removed before the failure return below, so that no path leaves the shared face rotated.
    if (rotated)
        FT_Set_Transform(face, nullptr, nullptr);
    if (!loaded) {
        if (advance)
            *advance = 0;
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The slant shears along the horizontal, which is no longer the baseline once the glyph is
        // turned.
        if (m_slantGlyphs && !rotated)
            FT_GlyphSlot_Oblique(slot);
        if (m_emboldenGlyphs)
            FT_GlyphSlot_Embolden(slot);
    }
    // Taken after emboldening, which widens the advance. The value is in 64ths of a pixel, and
    // adding 32 rounds it: 480, or 7.5 pixels, gives 8.
    if (advance)
        *advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (!mask)
        return;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    const FT_Bitmap& bm = slot->bitmap;
    mask->left = slot->bitmap_left;
    mask->top = slot->bitmap_top;
    mask->width = static_cast<int>(bm.width);
    mask->height = static_cast<int>(bm.rows);
    // Rows are packed to whole bytes, 10 pixels taking 2, while FreeType's own rows may be padded
    // wider; that is why they are copied one by one.
    mask->pitch = (mask->width + 7) / 8;
    mask->bits.assign(static_cast<size_t>(mask->pitch) * mask->height, 0);
    for (int y = 0; y < mask->height; ++y) {
        // A negative pitch means that the bottom row comes first in memory, so rows are fetched
        // from the far end to keep the mask top-down.
        const unsigned char* row =
            bm.pitch >= 0 ? bm.buffer + y * bm.pitch : bm.buffer + (mask->height - 1 - y) * -bm.pitch;
        std::memcpy(&mask->bits[static_cast<size_t>(y) * mask->pitch], row, static_cast<size_t>(mask->pitch));
    }
}

// Renders on first use and keeps the result. A glyph that cannot be loaded is kept as an empty
// mask and not tried again.
const GlyphMask& RealizedFont::Glyph(BYTE ch)
{
    if (!m_glyphs[ch]) {
        auto mask = std::make_unique<GlyphMask>();
        LoadGlyph(ch, mask.get(), nullptr);
        m_glyphs[ch] = std::move(mask);
    }
    return *m_glyphs[ch];
}

// Gives the size or a part of one table; tag 0 means the whole file to FreeType too. The bytes of
// the tag are reversed for FreeType, so 0x64616568 becomes 0x68656164, 'head'.
DWORD RealizedFont::FontData(DWORD table, DWORD offset, void* buffer, DWORD length) const
{
    FT_Face face = m_face->face();
    // The tag arrives with its first letter in the low byte.
    FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
    FT_ULong total = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &total) != 0)
        return GDI_ERROR;
    // An offset just at the end is valid and leaves 0 bytes; only one beyond it is an error.
    if (offset > total)
        return GDI_ERROR;
    FT_ULong available = total - offset;
    // The size answered is what remains after the offset, not the whole table.
    if (!buffer || length == 0)
        return static_cast<DWORD>(available);
    FT_ULong count = std::min<FT_ULong>(available, length);
    // Must return here: FT_Load_Sfnt_Table takes a length of 0 as a question for the table's size
    // and would answer that instead.
    if (count == 0)
        return 0;
    if (FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset), static_cast<FT_Byte*>(buffer), &count) != 0)
        return GDI_ERROR;
    return static_cast<DWORD>(count);
}

// Fills in the outline fields in font units, not pixels, and leaves the text metrics to the
// caller. On false nothing is written.
bool OutlineFacts(const FaceLocation& where, NEWTEXTMETRIC& ntm)
{
    std::shared_ptr<FaceFile> file = FaceFile::open(where);
    if (!file)
        return false;
    ntm.ntmSizeEM = static_cast<UINT>(file->unitsPerEm());
    ntm.ntmCellHeight = static_cast<UINT>(file->cellAscent() + file->cellDescent());
    ntm.ntmAvgWidth = static_cast<UINT>(file->averageWidth());
    bool bold = where.weight >= FW_SEMIBOLD;
    // Regular is set when neither other flag is: a bold italic face gives 0x21, a plain one 0x40.
    ntm.ntmFlags = (where.italic ? NTM_ITALIC : 0) | (bold ? NTM_BOLD : 0) | (!where.italic && !bold ? NTM_REGULAR : 0);
    return true;
}

}  // namespace gdi
