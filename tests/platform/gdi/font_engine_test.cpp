// The font layer below the device contexts: substitution, realisation at a
// pixel size, metrics and monochrome glyphs.
#include "platform/gdi/fontengine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gdifont;

namespace {

LOGFONT makeFont(const char* face, int16_t height, int16_t weight = FW_NORMAL, bool italic = false)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

}  // namespace

TEST(FontEngine, NamedFacesAreSubstitutedWithInstalledFamilies)
{
    struct Case {
        const char* face;
        BYTE pitchAndFamily;
        const char* family;
    } cases[] = {
        {"Arial", 0, "Liberation Sans"},
        {"arial", 0, "Liberation Sans"},
        {"Times New Roman", 0, "Liberation Serif"},
        {"Courier New", 0, "Liberation Mono"},
        {"MS Sans Serif", 0, "Liberation Sans"},
        {"System", 0, "Liberation Sans Narrow"},
        {"DejaVu Sans", 0, "DejaVu Sans"},
        {"No Such Face Anywhere", FF_ROMAN | VARIABLE_PITCH, "Liberation Serif"},
        {"No Such Face Anywhere", FF_MODERN | FIXED_PITCH, "Liberation Mono"},
        {"", FF_SWISS, "Liberation Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(substituteFamily(c.face, c.pitchAndFamily), c.family);
        LOGFONT lf = makeFont(c.face, -12);
        lf.lfPitchAndFamily = c.pitchAndFamily;
        auto where = locateFace(lf);
        ASSERT_TRUE(where.has_value());
        EXPECT_EQ(where->family, c.family);
    }
}

TEST(FontEngine, WeightAndItalicChooseTheFaceWithinTheFamily)
{
    auto regular = locateFace(makeFont("Arial", -12));
    auto bold = locateFace(makeFont("Arial", -12, FW_BOLD));
    auto italic = locateFace(makeFont("Arial", -12, FW_NORMAL, true));
    auto boldItalic = locateFace(makeFont("Arial", -12, FW_BOLD, true));
    ASSERT_TRUE(regular && bold && italic && boldItalic);
    EXPECT_NE(regular->file.find("LiberationSans-Regular"), std::string::npos);
    EXPECT_NE(bold->file.find("LiberationSans-Bold."), std::string::npos);
    EXPECT_NE(italic->file.find("LiberationSans-Italic"), std::string::npos);
    EXPECT_NE(boldItalic->file.find("LiberationSans-BoldItalic"), std::string::npos);
}

TEST(FontEngine, HeightSignSelectsEmOrCellHeight)
{
    auto em = RealizedFont::realize(makeFont("Arial", -20));
    ASSERT_TRUE(em);
    const TEXTMETRIC& tm = em->metrics();
    // A negative height is the character height: cell minus internal leading.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmInternalLeading, 0);

    auto cell = RealizedFont::realize(makeFont("Arial", 20));
    ASSERT_TRUE(cell);
    // A positive height is the cell, exactly, whatever em fits in it.
    for (int16_t h : {9, 12, 13, 16, 20, 33}) {
        auto f = RealizedFont::realize(makeFont("Arial", h));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->metrics().tmHeight, h);
        EXPECT_LT(f->metrics().tmHeight - f->metrics().tmInternalLeading, h);
        EXPECT_LE(f->glyph('H').top, f->metrics().tmAscent);
        EXPECT_LE(f->glyph('p').height - f->glyph('p').top, f->metrics().tmDescent);
    }
    // The dialog face keeps the cells of its bitmap original: 8 pt (-11) in 13 pixels.
    auto dialog = RealizedFont::realize(makeFont("MS Sans Serif", -11));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->metrics().tmHeight, 13);
    EXPECT_EQ(dialog->metrics().tmHeight - dialog->metrics().tmInternalLeading, 11);
    // Its average width and the system font's are those of the letters.
    auto system = RealizedFont::realize(makeFont("System", 16, FW_BOLD));
    ASSERT_TRUE(system);
    for (RealizedFont* f : {dialog.get(), system.get()}) {
        int letters = 0;
        for (int ch = 'A'; ch <= 'Z'; ++ch)
            letters += f->advance(static_cast<BYTE>(ch)) + f->advance(static_cast<BYTE>(ch + 32));
        EXPECT_NEAR(f->metrics().tmAveCharWidth, letters / 52.0, 0.5);
    }
    EXPECT_EQ(system->metrics().tmHeight, 16);
    EXPECT_EQ(system->metrics().tmAveCharWidth, 7);
}

TEST(FontEngine, SameRequestGivesSameMetricsAndBiggerFontsAreWider)
{
    auto a = RealizedFont::realize(makeFont("Times New Roman", -16));
    auto b = RealizedFont::realize(makeFont("times new roman", -16));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(&a->metrics(), &b->metrics(), sizeof(TEXTMETRIC)), 0);
    auto big = RealizedFont::realize(makeFont("Times New Roman", -32));
    ASSERT_TRUE(big);
    EXPECT_GT(big->metrics().tmHeight, a->metrics().tmHeight);
    EXPECT_GT(big->advance('W'), a->advance('W'));
    EXPECT_GT(a->metrics().tmAveCharWidth, 0);
    EXPECT_GE(a->metrics().tmMaxCharWidth, a->metrics().tmAveCharWidth);
}

TEST(FontEngine, FixedPitchFaceHasEqualAdvancesAndReportsIt)
{
    auto mono = RealizedFont::realize(makeFont("Courier New", -13));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->advance('i'), mono->advance('W'));
    EXPECT_EQ(mono->metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear bit = fixed pitch
    EXPECT_EQ(mono->metrics().tmPitchAndFamily & 0xF0, FF_MODERN);
    auto sans = RealizedFont::realize(makeFont("Arial", -13));
    EXPECT_LT(sans->advance('i'), sans->advance('W'));
    EXPECT_NE(sans->metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    EXPECT_NE(sans->metrics().tmPitchAndFamily & TMPF_TRUETYPE, 0);
}

TEST(FontEngine, GlyphsAreMonochromeMasksSittingOnTheBaseline)
{
    auto font = RealizedFont::realize(makeFont("Arial", -24));
    ASSERT_TRUE(font);
    const GlyphMask& h = font->glyph('H');
    ASSERT_GT(h.width, 0);
    ASSERT_GT(h.height, 0);
    // 'H' stands on the baseline and reaches about the cap height.
    EXPECT_EQ(h.top, h.height);
    EXPECT_LE(h.top, font->metrics().tmAscent);
    // Its left stem is solid all the way down.
    int stem = 0;
    while (stem < h.width && !h.pixel(stem, 0))
        ++stem;
    ASSERT_LT(stem, h.width);
    for (int y = 0; y < h.height; ++y)
        EXPECT_TRUE(h.pixel(stem, y)) << "row " << y;
    // A descender goes below the baseline.
    const GlyphMask& p = font->glyph('p');
    EXPECT_GT(p.height, p.top);
    const GlyphMask& space = font->glyph(' ');
    for (int y = 0; y < space.height; ++y)
        for (int x = 0; x < space.width; ++x)
            EXPECT_FALSE(space.pixel(x, y));
    EXPECT_GT(font->advance(' '), 0);
}

TEST(FontEngine, WindowsCodePageBytesReachTheirGlyphs)
{
    auto font = RealizedFont::realize(makeFont("Arial", -24));
    ASSERT_TRUE(font);
    EXPECT_GT(font->glyph(0x80).width, 0);  // euro sign
    EXPECT_GT(font->glyph(0xE9).height, font->glyph('e').height);  // e acute is taller than e
}

TEST(FontEngine, SyntheticStylesWhenTheFamilyLacksThem)
{
    // Liberation has real bold faces; ask one heavier than its regular only
    // through a family with a single face to see the synthetic road.
    auto regular = RealizedFont::realize(makeFont("DejaVu Sans Mono", -20));
    auto bold = RealizedFont::realize(makeFont("DejaVu Sans Mono", -20, FW_BOLD));
    ASSERT_TRUE(regular && bold);
    EXPECT_EQ(bold->metrics().tmWeight, FW_BOLD);
    EXPECT_EQ(regular->metrics().tmWeight, FW_NORMAL);
}

TEST(FontEngine, FontDataReadsTablesAndTheWholeFile)
{
    auto font = RealizedFont::realize(makeFont("Arial", -12));
    ASSERT_TRUE(font);
    const DWORD head = 0x64616568;  // 'h' 'e' 'a' 'd' in file order
    DWORD size = font->fontData(head, 0, nullptr, 0);
    ASSERT_EQ(size, 54u);
    BYTE table[54] = {};
    ASSERT_EQ(font->fontData(head, 0, table, sizeof table), 54u);
    // The magic number 0x5F0F3CF5 sits at offset 12, big-endian.
    EXPECT_EQ(table[12], 0x5F);
    EXPECT_EQ(table[13], 0x0F);
    EXPECT_EQ(table[14], 0x3C);
    EXPECT_EQ(table[15], 0xF5);
    // A read from an offset continues the same bytes; past the end is refused.
    BYTE tail[4] = {};
    EXPECT_EQ(font->fontData(head, 12, tail, 4), 4u);
    EXPECT_EQ(std::memcmp(tail, table + 12, 4), 0);
    EXPECT_EQ(font->fontData(head, 55, tail, 4), GDI_ERROR);
    EXPECT_EQ(font->fontData(0x78787878, 0, tail, 4), GDI_ERROR);  // no 'xxxx' table
    // Table 0 is the file itself: it starts with the sfnt version 0x00010000.
    BYTE start[4] = {};
    ASSERT_EQ(font->fontData(0, 0, start, 4), 4u);
    EXPECT_EQ(start[0], 0x00);
    EXPECT_EQ(start[1], 0x01);
    EXPECT_GT(font->fontData(0, 0, nullptr, 0), 10000u);
}

TEST(FontEngine, EnumerationListsTrueTypeFamiliesWithAliases)
{
    const auto& families = installedFamilies();
    ASSERT_FALSE(families.empty());
    const InstalledFamily* arial = findInstalledFamily("ARIAL");
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(arial->name, "Arial");
    ASSERT_GE(arial->faces.size(), 4u);
    EXPECT_EQ(arial->faces[0].location.family, "Liberation Sans");
    // Regular, bold, italic, bold italic in that order.
    EXPECT_FALSE(arial->faces[0].location.italic);
    EXPECT_LT(arial->faces[0].location.weight, FW_SEMIBOLD);
    EXPECT_FALSE(arial->faces[1].location.italic);
    EXPECT_GE(arial->faces[1].location.weight, FW_SEMIBOLD);
    EXPECT_TRUE(arial->faces[2].location.italic);
    EXPECT_TRUE(arial->faces[3].location.italic);
    EXPECT_NE(findInstalledFamily("Liberation Sans"), nullptr);
    for (size_t i = 1; i < families.size(); ++i)
        EXPECT_LE(strcasecmp(families[i - 1].name.c_str(), families[i].name.c_str()), 0);
    NEWTEXTMETRIC ntm;
    ASSERT_TRUE(outlineFacts(arial->faces[1].location, ntm));
    EXPECT_EQ(ntm.ntmFlags, NTM_BOLD);
    EXPECT_EQ(ntm.ntmSizeEM, 2048);
}

TEST(FontEngine, RealisationsInUseSurviveTheCacheBeingTrimmed)
{
    auto held = RealizedFont::realize(makeFont("Arial", -17));
    ASSERT_TRUE(held);
    TEXTMETRIC before = held->metrics();
    for (int16_t h = 1; h <= 300; ++h)
        ASSERT_TRUE(RealizedFont::realize(makeFont("Courier New", static_cast<int16_t>(-h))));
    EXPECT_EQ(std::memcmp(&before, &held->metrics(), sizeof before), 0);
    EXPECT_GT(held->glyph('A').width, 0);
    auto again = RealizedFont::realize(makeFont("Arial", -17));
    EXPECT_EQ(std::memcmp(&before, &again->metrics(), sizeof before), 0);
}

TEST(FontEngine, AWidthNarrowsOrWidensTheGlyphs)
{
    LOGFONT narrow = makeFont("Arial", -20);
    narrow.lfWidth = 5;
    LOGFONT wide = makeFont("Arial", -20);
    wide.lfWidth = 15;
    auto n = RealizedFont::realize(narrow);
    auto w = RealizedFont::realize(wide);
    auto plain = RealizedFont::realize(makeFont("Arial", -20));
    ASSERT_TRUE(n && w && plain);
    EXPECT_EQ(n->metrics().tmHeight, plain->metrics().tmHeight);
    EXPECT_LT(n->advance('M'), plain->advance('M'));
    EXPECT_GT(w->advance('M'), plain->advance('M'));
    EXPECT_NEAR(n->metrics().tmAveCharWidth, 5, 1);
    EXPECT_NEAR(w->metrics().tmAveCharWidth, 15, 1);
    narrow.lfWidth = -5;  // the sign does not matter
    EXPECT_EQ(RealizedFont::realize(narrow)->advance('M'), n->advance('M'));
}
