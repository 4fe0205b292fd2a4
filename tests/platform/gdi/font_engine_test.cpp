// The font layer below the device contexts: substitution, realisation at a
// pixel size, metrics and monochrome glyphs.
#include "platform/gdi/fontengine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gdi;

namespace {

// The face name is cut to LF_FACESIZE - 1 characters. The sign of height decides its meaning:
// negative asks for an em height, positive for a cell height.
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

// Each row is checked twice, once through SubstituteFamily by name and once through LocateFace
// with a full LOGFONT, so the two routes must agree on the family.
TEST(FontEngine, NamedFacesAreSubstitutedWithInstalledFamilies)
{
    // Rows with a known face pass 0 for pitch and family because the name alone settles the
    // answer. The unknown and empty names carry a family hint, and that hint picks the result:
    // roman gives the serif, modern the mono, swiss the sans.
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
        EXPECT_EQ(SubstituteFamily(c.face, c.pitchAndFamily), c.family);
        LOGFONT lf = makeFont(c.face, -12);
        lf.lfPitchAndFamily = c.pitchAndFamily;
        auto where = LocateFace(lf);
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(where.has_value());
        EXPECT_EQ(where->family, c.family);
    }
}

TEST(FontEngine, WeightAndItalicChooseTheFaceWithinTheFamily)
{
    auto regular = LocateFace(makeFont("Arial", -12));
    auto bold = LocateFace(makeFont("Arial", -12, FW_BOLD));
    auto italic = LocateFace(makeFont("Arial", -12, FW_NORMAL, true));
    auto boldItalic = LocateFace(makeFont("Arial", -12, FW_BOLD, true));
    ASSERT_TRUE(regular && bold && italic && boldItalic);
    EXPECT_NE(regular->file.find("LiberationSans-Regular"), std::string::npos);
    // The trailing dot matters: without it "LiberationSans-BoldItalic" would also match and a
    // wrong face would pass as bold.
    EXPECT_NE(bold->file.find("LiberationSans-Bold."), std::string::npos);
    EXPECT_NE(italic->file.find("LiberationSans-Italic"), std::string::npos);
    EXPECT_NE(boldItalic->file.find("LiberationSans-BoldItalic"), std::string::npos);
}

TEST(FontEngine, HeightSignSelectsEmOrCellHeight)
{
    // With -20 the em is 20 pixels, and the cell comes out taller by the internal leading.
    auto em = RealizedFont::Realize(makeFont("Arial", -20));
    ASSERT_TRUE(em);
    const TEXTMETRIC& tm = em->Metrics();
    // A negative height is the character height: cell minus internal leading.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmInternalLeading, 0);

    auto cell = RealizedFont::Realize(makeFont("Arial", 20));
    ASSERT_TRUE(cell);
    // A positive height is the cell, exactly, whatever em fits in it.
    for (int16_t h : {9, 12, 13, 16, 20, 33}) {
        auto f = RealizedFont::Realize(makeFont("Arial", h));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Metrics().tmHeight, h);
        // The em must be strictly smaller than the cell, so a positive height always leaves some
        // internal leading, even at 9 pixels.
        EXPECT_LT(f->Metrics().tmHeight - f->Metrics().tmInternalLeading, h);
        // A glyph's top counts its rows above the baseline, and height minus top the rows below
        // it. Both must fit the ascent and descent, or text would spill out of its cell.
        EXPECT_LE(f->Glyph('H').top, f->Metrics().tmAscent);
        EXPECT_LE(f->Glyph('p').height - f->Glyph('p').top, f->Metrics().tmDescent);
    }
    // The dialog face keeps the cells of its bitmap original: 8 pt (-11) in 13 pixels.
    auto dialog = RealizedFont::Realize(makeFont("MS Sans Serif", -11));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Metrics().tmHeight, 13);
    EXPECT_EQ(dialog->Metrics().tmHeight - dialog->Metrics().tmInternalLeading, 11);
    // Its average width and the system font's are those of the letters.
    auto system = RealizedFont::Realize(makeFont("System", 16, FW_BOLD));
    ASSERT_TRUE(system);
    // Sums the advances of the 52 letters; adding 32 turns an ASCII capital into its small letter.
    // The tolerance of 0.5 allows for rounding to whole pixels: an average of 7 accepts sums from
    // 338 to 390.
    for (RealizedFont* f : {dialog.get(), system.get()}) {
        int letters = 0;
        for (int ch = 'A'; ch <= 'Z'; ++ch)
            letters += f->Advance(static_cast<BYTE>(ch)) + f->Advance(static_cast<BYTE>(ch + 32));
        EXPECT_NEAR(f->Metrics().tmAveCharWidth, letters / 52.0, 0.5);
    }
    EXPECT_EQ(system->Metrics().tmHeight, 16);
    EXPECT_EQ(system->Metrics().tmAveCharWidth, 7);
}

TEST(FontEngine, SameRequestGivesSameMetricsAndBiggerFontsAreWider)
{
    auto a = RealizedFont::Realize(makeFont("Times New Roman", -16));
    // The spelling differs only in case, so both requests must resolve to the same face. The
    // metrics are then compared byte for byte, which covers every field at once.
    auto b = RealizedFont::Realize(makeFont("times new roman", -16));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(&a->Metrics(), &b->Metrics(), sizeof(TEXTMETRIC)), 0);
    auto big = RealizedFont::Realize(makeFont("Times New Roman", -32));
    ASSERT_TRUE(big);
    EXPECT_GT(big->Metrics().tmHeight, a->Metrics().tmHeight);
    EXPECT_GT(big->Advance('W'), a->Advance('W'));
    EXPECT_GT(a->Metrics().tmAveCharWidth, 0);
    EXPECT_GE(a->Metrics().tmMaxCharWidth, a->Metrics().tmAveCharWidth);
}

TEST(FontEngine, FixedPitchFaceHasEqualAdvancesAndReportsIt)
{
    auto mono = RealizedFont::Realize(makeFont("Courier New", -13));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->Advance('i'), mono->Advance('W'));
    EXPECT_EQ(mono->Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // clear bit = fixed pitch
    // The high four bits hold the font family and the low four the pitch and technology flags, so
    // the mask keeps the flags out of the comparison.
    EXPECT_EQ(mono->Metrics().tmPitchAndFamily & 0xF0, FF_MODERN);
    auto sans = RealizedFont::Realize(makeFont("Arial", -13));
    EXPECT_LT(sans->Advance('i'), sans->Advance('W'));
    // The flag's sense is inverted with respect to its name: a variable pitch face has it set.
    EXPECT_NE(sans->Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    EXPECT_NE(sans->Metrics().tmPitchAndFamily & TMPF_TRUETYPE, 0);
}

TEST(FontEngine, GlyphsAreMonochromeMasksSittingOnTheBaseline)
{
    auto font = RealizedFont::Realize(makeFont("Arial", -24));
    ASSERT_TRUE(font);
    const GlyphMask& h = font->Glyph('H');
    ASSERT_GT(h.width, 0);
    ASSERT_GT(h.height, 0);
    // 'H' stands on the baseline and reaches about the cap height.
    EXPECT_EQ(h.top, h.height);
    EXPECT_LE(h.top, font->Metrics().tmAscent);
    // Its left stem is solid all the way down.
    int stem = 0;
    // Finds the leftmost set pixel in the top row. The bound is tested first so that Pixel is
    // never asked for a column outside the mask.
    while (stem < h.width && !h.Pixel(stem, 0))
        ++stem;
    // An empty top row would leave stem equal to the width, and the loop below would then read
    // past the mask.
    ASSERT_LT(stem, h.width);
    for (int y = 0; y < h.height; ++y)
        EXPECT_TRUE(h.Pixel(stem, y)) << "row " << y;
    // A descender goes below the baseline.
    const GlyphMask& p = font->Glyph('p');
    // More rows than top means that some lie below the baseline: a mask 17 high with a top of 12
    // would have 5 of them.
    EXPECT_GT(p.height, p.top);
    const GlyphMask& space = font->Glyph(' ');
    // A space may have an empty mask, in which case the loops do nothing; if it has pixels, none
    // may be set. Its advance is what moves the pen.
    for (int y = 0; y < space.height; ++y)
        for (int x = 0; x < space.width; ++x)
            EXPECT_FALSE(space.Pixel(x, y));
    EXPECT_GT(font->Advance(' '), 0);
}

TEST(FontEngine, WindowsCodePageBytesReachTheirGlyphs)
{
    auto font = RealizedFont::Realize(makeFont("Arial", -24));
    ASSERT_TRUE(font);
    // Byte 0x80 is the euro sign in the Windows code page but a control character in Unicode, so
    // the byte has to be translated and cannot serve as the code point itself.
    EXPECT_GT(font->Glyph(0x80).width, 0);                         // euro sign
    EXPECT_GT(font->Glyph(0xE9).height, font->Glyph('e').height);  // e acute is taller than e
}

TEST(FontEngine, SyntheticStylesWhenTheFamilyLacksThem)
{
    // Liberation has real bold faces; ask one heavier than its regular only
    // through a family with a single face to see the synthetic road.
    auto regular = RealizedFont::Realize(makeFont("DejaVu Sans Mono", -20));
    auto bold = RealizedFont::Realize(makeFont("DejaVu Sans Mono", -20, FW_BOLD));
    ASSERT_TRUE(regular && bold);
    // The two requests differ only in weight, and the metrics must report the weight each one
    // asked for.
    EXPECT_EQ(bold->Metrics().tmWeight, FW_BOLD);
    EXPECT_EQ(regular->Metrics().tmWeight, FW_NORMAL);
}

TEST(FontEngine, FontDataReadsTablesAndTheWholeFile)
{
    auto font = RealizedFont::Realize(makeFont("Arial", -12));
    ASSERT_TRUE(font);
    // The first letter sits in the lowest byte: 0x68 is 'h', 0x65 'e', 0x61 'a' and 0x64 'd'.
    const DWORD head = 0x64616568;  // 'h' 'e' 'a' 'd' in file order
    // A null buffer with a count of 0 asks for the table's size and copies nothing.
    DWORD size = font->FontData(head, 0, nullptr, 0);
    ASSERT_EQ(size, 54u);
    BYTE table[54] = {};
    ASSERT_EQ(font->FontData(head, 0, table, sizeof table), 54u);
    // The magic number 0x5F0F3CF5 sits at offset 12, big-endian.
    EXPECT_EQ(table[12], 0x5F);
    EXPECT_EQ(table[13], 0x0F);
    EXPECT_EQ(table[14], 0x3C);
    EXPECT_EQ(table[15], 0xF5);
    // A read from an offset continues the same bytes; past the end is refused.
    BYTE tail[4] = {};
    EXPECT_EQ(font->FontData(head, 12, tail, 4), 4u);
    EXPECT_EQ(std::memcmp(tail, table + 12, 4), 0);
    // The table has 54 bytes, so offset 55 lies beyond its end and yields GDI_ERROR instead of a
    // count.
    EXPECT_EQ(font->FontData(head, 55, tail, 4), GDI_ERROR);
    EXPECT_EQ(font->FontData(0x78787878, 0, tail, 4), GDI_ERROR);  // no 'xxxx' table
    // Table 0 is the file itself: it starts with the sfnt version 0x00010000.
    BYTE start[4] = {};
    ASSERT_EQ(font->FontData(0, 0, start, 4), 4u);
    EXPECT_EQ(start[0], 0x00);
    EXPECT_EQ(start[1], 0x01);
    EXPECT_GT(font->FontData(0, 0, nullptr, 0), 10000u);
}

TEST(FontEngine, EnumerationListsTrueTypeFamiliesWithAliases)
{
    const auto& families = InstalledFamilies();
    ASSERT_FALSE(families.empty());
    // The lookup ignores case, while the entry found keeps its own spelling.
    const InstalledFamily* arial = FindInstalledFamily("ARIAL");
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(arial->name, "Arial");
    ASSERT_GE(arial->faces.size(), 4u);
    // The entry carries the alias as its name, but its faces point at the family that is really
    // installed.
    EXPECT_EQ(arial->faces[0].location.family, "Liberation Sans");
    // Regular, bold, italic, bold italic in that order.
    EXPECT_FALSE(arial->faces[0].location.italic);
    // Bold is judged by a threshold, FW_SEMIBOLD, not by an exact weight.
    EXPECT_LT(arial->faces[0].location.weight, FW_SEMIBOLD);
    EXPECT_FALSE(arial->faces[1].location.italic);
    EXPECT_GE(arial->faces[1].location.weight, FW_SEMIBOLD);
    EXPECT_TRUE(arial->faces[2].location.italic);
    EXPECT_TRUE(arial->faces[3].location.italic);
    EXPECT_NE(FindInstalledFamily("Liberation Sans"), nullptr);
    // Checking each neighbouring pair proves the whole list sorted without regard to case.
    // Starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < families.size(); ++i)
        EXPECT_LE(strcasecmp(families[i - 1].name.c_str(), families[i].name.c_str()), 0);
    NEWTEXTMETRIC ntm;
    ASSERT_TRUE(OutlineFacts(arial->faces[1].location, ntm));
    // Equality, not a bit test: a bold face must not carry the regular or italic flag as well.
    EXPECT_EQ(ntm.ntmFlags, NTM_BOLD);
    EXPECT_EQ(ntm.ntmSizeEM, 2048);
}

TEST(FontEngine, RealisationsInUseSurviveTheCacheBeingTrimmed)
{
    auto held = RealizedFont::Realize(makeFont("Arial", -17));
    ASSERT_TRUE(held);
    // A copy, not a reference, so that later changes to the held font's metrics would show up in
    // the comparison.
    TEXTMETRIC before = held->Metrics();
    // Asks for 300 different sizes and keeps none of them, which puts pressure on the cache while
    // held still owns its realisation.
    for (int16_t h = 1; h <= 300; ++h)
        ASSERT_TRUE(RealizedFont::Realize(makeFont("Courier New", static_cast<int16_t>(-h))));
    EXPECT_EQ(std::memcmp(&before, &held->Metrics(), sizeof before), 0);
    EXPECT_GT(held->Glyph('A').width, 0);
    // Whether this comes from the cache or is built anew, the same request must give identical
    // metrics.
    auto again = RealizedFont::Realize(makeFont("Arial", -17));
    EXPECT_EQ(std::memcmp(&before, &again->Metrics(), sizeof before), 0);
}

TEST(FontEngine, AWidthNarrowsOrWidensTheGlyphs)
{
    LOGFONT narrow = makeFont("Arial", -20);
    // lfWidth asks for an average character width in pixels, while the height stays as requested.
    // The checks below allow one pixel either way, so 5 may come out as 4 to 6.
    narrow.lfWidth = 5;
    LOGFONT wide = makeFont("Arial", -20);
    wide.lfWidth = 15;
    auto n = RealizedFont::Realize(narrow);
    auto w = RealizedFont::Realize(wide);
    auto plain = RealizedFont::Realize(makeFont("Arial", -20));
    ASSERT_TRUE(n && w && plain);
    EXPECT_EQ(n->Metrics().tmHeight, plain->Metrics().tmHeight);
    EXPECT_LT(n->Advance('M'), plain->Advance('M'));
    EXPECT_GT(w->Advance('M'), plain->Advance('M'));
    EXPECT_NEAR(n->Metrics().tmAveCharWidth, 5, 1);
    EXPECT_NEAR(w->Metrics().tmAveCharWidth, 15, 1);
    narrow.lfWidth = -5;  // the sign does not matter
    EXPECT_EQ(RealizedFont::Realize(narrow)->Advance('M'), n->Advance('M'));
}
