// Fonts through the scaler: facts and metrics against an independent font reader, glyph masks
// against FreeType's own monochrome rendering, the glyph bitmap cache's budget, and damaged
// or missing font files.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pageobjects/patternbrush.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/warp.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/debugtrace.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "storage/bufferedstoragefile.h"
#include "storage/graphiccachebase.h"
#include "storage/storagefile.h"
#include "storage/stringcache.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/child_process.h"
#include "tests/support/memory_limit.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/text/support/text_document.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/fonts/truetypeengine.h"

namespace fs = std::filesystem;

namespace {

const char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSymbol[] = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";
const char kDingbats[] = "/usr/share/fonts/opentype/urw-base35/D050000L.otf";
// 252 bytes whose table directory claims up to 1.9 GB (found by fuzzing).
const char kFuzzFinding[] = ORV_SOURCE_DIR "/tests/fuzz/corpus/fontfile/crash-table-past-the-file";

// Key = value lines printed by the distribution's font reader; empty when it is missing.
std::map<std::string, long> ReadWithFontTools(const std::string& file, int points, int code)
{
    std::map<std::string, long> values;
    const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::ostringstream script;
    // FreeType's fixed-point scaling, step by step: scale = DivFix(ppem * 64, em),
    // value = MulFix(units, scale) in 26.6.
    script << "from fontTools.ttLib import TTFont\n"
              "t = TTFont('"
           << file << "')\n"
              "em = t['head'].unitsPerEm\n"
              "def mulfix(a, b):\n"
              "    s = -1 if (a < 0) != (b < 0) else 1\n"
              "    return s * ((abs(a) * abs(b) + 0x8000) >> 16)\n"
              "scale = ((" << points << " * 64 << 16) + em // 2) // em\n"
              "print('first', t['OS/2'].usFirstCharIndex)\n"
              "print('smallest', t['head'].lowestRecPPEM)\n"
              "print('uline', t['post'].underlinePosition)\n"
              "print('uthick', t['post'].underlineThickness)\n"
              "print('ymax', -((-mulfix(t['head'].yMax, scale)) // 64))\n"
              "print('ymin', mulfix(t['head'].yMin, scale) // 64)\n"
              "print('em', em)\n"
              "g = t.getBestCmap().get("
           << code << ")\n"
              "print('advance', (mulfix(t['hmtx'][g][0], scale) + 32) >> 6 if g else -1)\n";
    const fs::path scriptFile = fs::temp_directory_path() / ("orv-fonttools-" + std::to_string(getpid()) + ".py");
    std::ofstream(scriptFile) << script.str();
    const std::string command = std::string(python) + " " + scriptFile.string() + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            char key[64];
            long value;
            if (std::sscanf(line, "%63s %ld", key, &value) == 2)
                values[key] = value;
        }
        pclose(pipe);
    }
    fs::remove(scriptFile);
    return values;
}

// FreeType's own monochrome mask of a character, rows top down, as strings of '#' and '.'.
struct Mask {
    int left = 0, top = 0;  // top: rows above the baseline
    std::vector<std::string> rows;
};

Mask FreeTypeMask(const char* file, WORD code, LONG size, int xDpi, int yDpi, double degrees)
{
    Mask mask;
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        return mask;
    if (FT_New_Face(library, file, 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, size >> 10, FT_UInt(xDpi), FT_UInt(yDpi));
        const double r = degrees * M_PI / 180.0;
        FT_Matrix m{FT_Fixed(std::lround(std::cos(r) * 65536.0)), FT_Fixed(std::lround(-std::sin(r) * 65536.0)),
                    FT_Fixed(std::lround(std::sin(r) * 65536.0)), FT_Fixed(std::lround(std::cos(r) * 65536.0))};
        FT_Set_Transform(face, &m, nullptr);
        if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& b = face->glyph->bitmap;
            mask.left = face->glyph->bitmap_left;
            mask.top = face->glyph->bitmap_top;
            for (unsigned y = 0; y < b.rows; ++y) {
                std::string row;
                for (unsigned x = 0; x < b.width; ++x)
                    row += (b.buffer[y * unsigned(b.pitch) + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
                mask.rows.push_back(row);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return mask;
}

// Our mask of the same character through the engine, rendered in bands of `bandRows`.
Mask EngineMask(int16_t face, WORD code, LONG size, int xDpi, int yDpi, double degrees, int bandRows, int* bands)
{
    Mask mask;
    GlyphRequest request;
    request.m_face = face;
    request.m_fillKind = 0;
    request.m_size = size;
    request.m_xDpi = int16_t(xDpi);
    request.m_yDpi = int16_t(yDpi);
    request.m_rotation = LONG(degrees * 65536.0);
    GlyphRenderState state;
    state.m_request = &request;
    state.m_code = code;
    state.m_effect = 5;
    if (g_trueTypeEngine->RenderGlyph(&state) != 2)
        return mask;
    std::vector<BYTE> buffer(size_t(state.m_rowBytes) * size_t(bandRows));
    state.m_buffer = buffer.data();
    state.m_bufferSize = WORD(buffer.size());
    const int width = state.m_bounds[2] - state.m_bounds[0] + 1;
    mask.left = state.m_bounds[0];
    mask.top = -state.m_bounds[1] + 1;
    *bands = 0;
    int result = 2;
    while (result == 2 || (result == 1 && state.m_state == 3 && *bands == 0)) {
        result = g_trueTypeEngine->RenderGlyph(&state);
        if (result < 0)
            break;
        ++*bands;
        for (int y = state.m_bandFirst; y <= state.m_bandLast; ++y) {
            std::string row;
            const BYTE* bits = buffer.data() + size_t(y - state.m_bandFirst) * state.m_rowBytes;
            for (int x = 0; x < width; ++x)
                row += (bits[x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
            mask.rows.push_back(row);
        }
        if (result == 1)
            break;
    }
    return mask;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {kLiberation, kDejaVu, kSymbol, kDingbats})
            if (!fs::exists(file))
                GTEST_SKIP() << file << " is not installed (scripts/setup.sh installs it)";
        // The program's own symbol fonts are stood in for by free faces under their names;
        // without the font reader the dingbat face keeps its own map and no symbol page.
        const std::string command = std::string(fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3") +
                                    " " ORV_SOURCE_DIR "/scripts/symbol_fonts.py " + dir.path().string() + " 2>/dev/null";
        symbolPage = std::system(command.c_str()) == 0 && fs::exists(dir.path() / "TRBZA.TT");
        if (!symbolPage) {
            fs::remove(dir.path() / "TRBSYM.TT");
            fs::copy_file(kSymbol, dir.path() / "TRBSYM.TT");
            fs::copy_file(kDingbats, dir.path() / "TRBZA.TT", fs::copy_options::overwrite_existing);
        }
        program = dir.path().string() + "/";
    }
    void Start(const char* defaultFace = "Liberation Sans")
    {
        g_fontList.SetProgramDirectory(program.c_str());
        ASSERT_EQ(CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, program.c_str()), 1);
        ASSERT_EQ(g_fontList.Open(defaultFace), 1);
        g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
    }
    void TearDown() override
    {
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        DestroyTrueTypeEngine();
        g_fontList.Clear();
        g_fontList.SetProgramDirectory(nullptr);
    }
    int16_t Face(const char* family) { return MakeFaceWord(g_fontList.FindFontByName(family, FALSE), 0, 0); }

    ScopedTempDir dir{"orv-fonts"};
    std::string program;
    bool symbolPage = false;
};

TEST_F(Fonts, FactsAndMetricsMatchAnIndependentReader)
{
    Start();
    struct Case {
        const char* file;
        int16_t face;
    } cases[] = {{kLiberation, Face("Liberation Sans")}, {kDejaVu, Face("DejaVu Sans")}, {kSymbol, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto expected = ReadWithFontTools(c.file, 12, 'A');
        if (expected.empty())
            GTEST_SKIP() << "python3 with fontTools is missing (python3-fonttools)";
        CFontInfo info;
        ASSERT_EQ(g_trueTypeEngine->GetFontInfo(c.face, &info), 0);
        EXPECT_EQ(info.m_smallestSize, expected.at("smallest"));
        EXPECT_EQ(info.m_textFont, WORD(expected.at("first")) < 0xF000 ? 1 : 0);
        EXPECT_EQ(info.m_underlinePosition, expected.at("uline"));
        EXPECT_EQ(info.m_underlineThickness, expected.at("uthick"));
        EXPECT_EQ(info.m_unitsPerEm, expected.at("em"));

        GlyphRequest request;
        request.m_face = c.face;
        request.m_size = 12 << 16;
        ASSERT_EQ(g_trueTypeEngine->SetTransformation(&request), 0);
        EXPECT_EQ(request.m_fontBox[1], -expected.at("ymax"));
        EXPECT_EQ(request.m_fontBox[3], -expected.at("ymin"));
        ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth('A', &request), 0);
        EXPECT_EQ(request.m_advance, expected.at("advance"));
    }
}

// Font bytes come from the stream through blocks kept in memory: reads inside one block,
// across block edges, over many blocks and up to the end give the file's bytes, a read
// past the end fails, and another font's bytes replace the first's.
// A document without a default style gets one named by the resource library's string, or
// by the string cache's own text when the string cannot be had.
TEST_F(Fonts, TheDefaultStyleMadeForADocumentIsNamedByItsResourceString)
{
    Start();
    auto compiled = orv::res::CompileScriptText("STRINGTABLE\nBEGIN\n    22449, \"Body Text\"\nEND\n",
                                                (dir.path() / "orvres.rc").string());
    const std::string bundle = (dir.path() / "orvres.res").string();
    std::ofstream(bundle, std::ios::binary)
        .write(reinterpret_cast<const char*>(compiled.bundle.data()), static_cast<std::streamsize>(compiled.bundle.size()));
    HINSTANCE module = LoadResourceBundleFile(bundle);
    ASSERT_TRUE(module);
    CStringCache strings(module);
    for (const bool withStrings : {true, false}) {
        SCOPED_TRACE(withStrings ? "with the string" : "without strings");
        SetObjectStringCache(withStrings ? &strings : nullptr);
        TextDocument doc;
        CFontServer server;
        server.SetDatabase(doc.db.get());
        CTextStyle style(doc.db.get());
        server.GetDefaultStyle(&style);
        ERRORCODE error = 0;
        CDatabaseRecord* record = doc.db->LockRecord(server.GetDefaultStyleRecord(), &error, CStyleRecordBase::kType);
        auto* named = dynamic_cast<CStyleRecordBase*>(record);
        ASSERT_NE(named, nullptr) << error;
        EXPECT_STREQ(named->GetSharedName(), withStrings ? "Body Text" : "Error: String not found.");
        ReleaseRecord(record);
        style.ReleaseFace();
    }
    SetObjectStringCache(nullptr);
    FreeResourceLibrary(module);
}

TEST_F(Fonts, FontBytesReadThroughKeptBlocksEqualTheFile)
{
    Start();
    auto fileBytes = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* file : {kLiberation, kDejaVu, kLiberation}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = fileBytes(file);
        ASSERT_GT(bytes.size(), 100000u);
        CFontInfo info;
        ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face(file == kDejaVu ? "DejaVu Sans" : "Liberation Sans"), &info), 0);
        const DWORD size = DWORD(bytes.size());
        struct Read {
            DWORD offset, length;
        } reads[] = {{0, 12},        {4090, 12},  {8192, 1},       {12287, 2},       {1000, 60000},
                     {size - 7, 7},  {size - 4096, 4096},          {20000, 65535},   {5, 1}};
        for (const Read& r : reads) {
            std::vector<uint8_t> got(r.length, 0xA5);
            ASSERT_EQ(g_trueTypeEngine->ReadFontData(r.offset, got.data(), r.length), 0) << r.offset << "+" << r.length;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + r.offset)) << r.offset << "+" << r.length;
        }
        uint8_t past[8];
        EXPECT_NE(g_trueTypeEngine->ReadFontData(size - 3, past, 8), 0);
        EXPECT_NE(g_trueTypeEngine->ReadFontData(size + 5000, past, 1), 0);
    }
}

TEST_F(Fonts, StyleMetricsAndAdvancesReachTheTextModel)
{
    Start();
    const auto expected = ReadWithFontTools(kLiberation, 12, 'W');
    if (expected.empty())
        GTEST_SKIP() << "python3 with fontTools is missing (python3-fonttools)";
    const auto at300 = ReadWithFontTools(kLiberation, 300, 'W');  // 12 points at 1800 dpi
    TextDocument doc;
    CFontServer server;
    server.SetDatabase(doc.db.get());
    CTextStyle style(doc.db.get());
    style.SetFont(doc.Face("Liberation Sans"));
    style.m_size = 12 << 16;
    style.m_widthRatio = 1 << 16;
    server.ComputeMetrics(&style);
    // Whole points of the font box at 72 dpi, one point wider on each side, in 1/1800 inch.
    EXPECT_EQ(style.m_metrics[CTextStyle::Ascent], (expected.at("ymax") + 1) * 25);
    EXPECT_EQ(style.m_metrics[CTextStyle::Descent], (-expected.at("ymin") + 1) * 25);
    EXPECT_EQ(server.GetCharacterAdvance(&style, 'W'), at300.at("advance"));
    // Letter spacing adds ((s - 1) * 0.75) * size / 72 inches; 1.0 and 0 add nothing.
    style.m_spacing = 1 << 16;
    EXPECT_EQ(server.GetCharacterAdvance(&style, 'W'), at300.at("advance"));
    style.m_spacing = 2 << 16;  // 0.75 * 12 / 72 inch = 225 units
    EXPECT_EQ(server.GetCharacterAdvance(&style, 'W'), at300.at("advance") + 225);
    // Text at half its width gets half the spacing.
    style.m_widthRatio = 1 << 15;
    server.ComputeMetrics(&style);
    style.m_spacing = 1 << 16;
    const LONG narrow = server.GetCharacterAdvance(&style, 'W');
    style.m_spacing = 2 << 16;
    EXPECT_NEAR(server.GetCharacterAdvance(&style, 'W') - narrow, 225 / 2, 1);
    style.m_widthRatio = 1 << 16;
    server.ComputeMetrics(&style);
    // 1400 points at 1800 dpi are asked at 900 dpi and come back doubled.
    style.m_spacing = 0;
    style.m_size = 1400 << 16;
    const auto big = ReadWithFontTools(kLiberation, 1400 * 900 / 72, 'W');
    EXPECT_EQ(server.GetCharacterAdvance(&style, 'W'), big.at("advance") * 2);
    style.ReleaseFace();
}

// While a flow measures, the server keeps the last face and font instance it looked up: every
// advance must still be the one asked outside measuring, across faces, weights and sizes, after
// the font caches are flushed under it, and after the measuring ends.
TEST_F(Fonts, AdvancesWhileMeasuringAreTheOnesAskedOutsideIt)
{
    Start();
    TextDocument doc;
    CFontServer server;
    server.SetDatabase(doc.db.get());
    struct Kind {
        const char* face;
        BYTE bold;
        LONG points;
    };
    const Kind kinds[] = {{"Liberation Sans", 0, 12}, {"Liberation Sans", 1, 12}, {"Liberation Sans", 0, 18},
                          {"DejaVu Sans", 0, 12},     {"Liberation Sans", 0, 12}, {"DejaVu Sans", 1, 30}};
    std::vector<std::unique_ptr<CTextStyle>> styles;
    for (const Kind& kind : kinds) {
        auto style = std::make_unique<CTextStyle>(doc.db.get());
        style->SetFont(doc.Face(kind.face));
        style->m_bold = kind.bold;
        style->m_size = kind.points << 16;
        style->m_widthRatio = 1 << 16;
        server.ComputeMetrics(style.get());
        styles.push_back(std::move(style));
    }
    const WORD codes[] = {'W', 'i', 'm'};
    std::vector<LONG> outside;
    for (const auto& style : styles)
        for (WORD code : codes)
            outside.push_back(server.GetCharacterAdvance(style.get(), code));
    // Unlike faces, weights and sizes measure apart, or the table shows nothing.
    ASSERT_NE(server.GetFontIndex(styles[0]->GetFace()), server.GetFontIndex(styles[3]->GetFace()));
    auto of = [&](size_t s) { return std::vector<LONG>(outside.begin() + 3 * s, outside.begin() + 3 * s + 3); };
    ASSERT_NE(of(0), of(1));
    ASSERT_NE(of(0), of(2));
    ASSERT_NE(of(0), of(3));
    // Each round asks the last style first: the one the round before ended with, which the
    // server may still hold.
    auto expectSame = [&](const char* when) {
        const size_t last = styles.size() - 1;
        EXPECT_EQ(server.GetCharacterAdvance(styles[last].get(), codes[0]), outside[3 * last]) << when << ", first";
        for (size_t s = 0; s < styles.size(); ++s)
            for (size_t c = 0; c < std::size(codes); ++c)
                EXPECT_EQ(server.GetCharacterAdvance(styles[s].get(), codes[c]), outside[3 * s + c])
                    << when << ", " << kinds[s].face << " " << kinds[s].points << (kinds[s].bold ? " bold " : " ")
                    << static_cast<char>(codes[c]);
    };
    server.BeginMeasuring();
    expectSame("measuring");
    server.BeginMeasuring();  // nested: the inner end keeps what was looked up
    server.EndMeasuring();
    expectSame("after a nested end");
    FlushFontCaches();  // every instance goes: none kept may be used again
    expectSame("after the caches were flushed");
    server.EndMeasuring();
    expectSame("after the end");
    for (auto& style : styles)
        style->ReleaseFace();
}

// The text engine stores the euro and Z and z with caron as 128, 142 and 158 (Rich Text's
// \'80 among them): they are measured as the font's own glyphs of those characters, not as
// the font-wide advance of a character it lacks.
TEST_F(Fonts, TheEuroAndZWithCaronAreMeasuredAsTheirGlyphs)
{
    Start();
    TextDocument doc;
    CFontServer server;
    server.SetDatabase(doc.db.get());
    CTextStyle style(doc.db.get());
    style.SetFont(doc.Face("Liberation Sans"));
    style.m_size = 12 << 16;
    style.m_widthRatio = 1 << 16;
    server.ComputeMetrics(&style);
    for (const auto& [code, unicode] : {std::pair{128, 0x20AC}, std::pair{142, 0x017D}, std::pair{158, 0x017E}}) {
        const auto expected = ReadWithFontTools(kLiberation, 300, unicode);  // 12 points at 1800 dpi
        if (expected.empty())
            GTEST_SKIP() << "python3 with fontTools is missing (python3-fonttools)";
        ASSERT_GT(expected.at("advance"), 0) << unicode;
        EXPECT_EQ(server.GetCharacterAdvance(&style, static_cast<WORD>(code)), expected.at("advance")) << code;
    }
    style.ReleaseFace();
}

TEST_F(Fonts, GlyphMasksEqualFreeTypesOwnRendering)
{
    Start();
    struct Case {
        const char* file;
        const char* family;
        WORD code;
        LONG size;
        int xDpi, yDpi;
        double degrees;
        int bandRows;
    } cases[] = {
        {kLiberation, "Liberation Sans", 'g', 12 << 16, 300, 300, 0, 1000},
        {kLiberation, "Liberation Sans", 'R', 9 << 16, 72, 72, 0, 1000},
        {kDejaVu, "DejaVu Sans", '&', 48 << 16, 96, 96, 30, 1000},
        {kDejaVu, "DejaVu Sans", 'Q', 20 << 16, 300, 150, 90, 7},  // several bands
        {kLiberation, "Liberation Sans", 0x20AC, 36 << 16, 200, 200, -45, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.code) + " " + std::to_string(c.degrees));
        const Mask expected = FreeTypeMask(c.file, c.code, c.size, c.xDpi, c.yDpi, c.degrees);
        ASSERT_FALSE(expected.rows.empty());
        int bands = 0;
        const Mask got = EngineMask(Face(c.family), c.code, c.size, c.xDpi, c.yDpi, c.degrees, c.bandRows, &bands);
        EXPECT_EQ(got.left, expected.left);
        EXPECT_EQ(got.top, expected.top);
        EXPECT_EQ(got.rows, expected.rows);
        if (c.bandRows < int(expected.rows.size())) {
            EXPECT_GT(bands, 1);
        }
    }
}

// A rendering that goes on from state 1 (as the character drawing does after sizing) draws
// its own glyph: straight after its sizing, after another glyph of the same request was
// sized, and after a glyph of another size; and one that starts at state 1 unsized.
TEST_F(Fonts, ARenderingGoingOnDrawsItsOwnGlyph)
{
    Start();
    const Mask g = FreeTypeMask(kLiberation, 'g', 12 << 16, 300, 300, 0);
    ASSERT_FALSE(g.rows.empty());
    auto request = [&](LONG size, int dpi) {
        GlyphRequest r;
        r.m_face = Face("Liberation Sans");
        r.m_fillKind = 0;
        r.m_size = size;
        r.m_xDpi = r.m_yDpi = int16_t(dpi);
        return r;
    };
    struct Case {
        const char* name;
        bool sizeFirst;        // 'g' sized (state 0) before going on
        WORD between;          // another glyph sized in between (0: none)
        LONG betweenSize;
        int betweenDpi;
    } cases[] = {
        {"straight after its sizing", true, 0, 0, 0},
        {"after another glyph of the request", true, 'R', 12 << 16, 300},
        {"after a glyph of another size", true, 'R', 9 << 16, 72},
        {"unsized, after another glyph", false, 'R', 12 << 16, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphRequest own = request(12 << 16, 300), other = request(c.betweenSize, c.betweenDpi);
        GlyphRenderState state;
        state.m_request = &own;
        state.m_code = 'g';
        state.m_effect = 5;
        if (c.sizeFirst) {
            ASSERT_EQ(g_trueTypeEngine->RenderGlyph(&state), 2);
        }
        if (c.between) {
            GlyphRenderState sized;
            sized.m_request = &other;
            sized.m_code = c.between;
            sized.m_effect = 5;
            ASSERT_EQ(g_trueTypeEngine->RenderGlyph(&sized), 2);
        }
        std::vector<BYTE> buffer(8192);
        state.m_buffer = buffer.data();
        state.m_bufferSize = WORD(buffer.size());
        state.m_state = 1;
        state.m_firstRow = -32768;
        ASSERT_EQ(g_trueTypeEngine->RenderGlyph(&state), 1);
        const int width = state.m_bounds[2] - state.m_bounds[0] + 1;
        EXPECT_EQ(state.m_bounds[0], g.left);
        EXPECT_EQ(-state.m_bounds[1] + 1, g.top);
        std::vector<std::string> rows;
        for (int y = state.m_bandFirst; y <= state.m_bandLast; ++y) {
            std::string row;
            const BYTE* bits = buffer.data() + size_t(y - state.m_bandFirst) * state.m_rowBytes;
            for (int x = 0; x < width; ++x)
                row += (bits[x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
            rows.push_back(row);
        }
        EXPECT_EQ(rows, g.rows);
    }
}

TEST_F(Fonts, CodesAreRemappedForTextAndSymbolFonts)
{
    CFontFamily text, symbol;
    text.m_textFont = 1;
    const struct {
        WORD code, asText, asSymbol;
    } cases[] = {{130, 0x201A, 0xF082}, {150, 0x2013, 0xF096}, {159, 0x0178, 0xF09F}, {129, 129, 0xF081},
                 {128, 0x20AC, 0xF080}, {142, 0x017D, 0xF08E}, {158, 0x017E, 0xF09E},  // the euro, Z and z with caron
                 {160, 160, 0xF0A0}, {'A', 'A', 0xF041}, {0x8000, 0x8000, 0}, {0x1234, 0x1234, 0x0234}};
    for (const auto& c : cases) {
        EXPECT_EQ(MapCharacterToGlyphCode(c.code, &text), c.asText) << c.code;
        EXPECT_EQ(MapCharacterToGlyphCode(c.code, &symbol), c.asSymbol) << c.code;
    }
    // The Macintosh map: controls become 1, ASCII stays, Roman letters find their code.
    EXPECT_EQ(CTrueTypeEngine::MacintoshCode(9), 1);
    EXPECT_EQ(CTrueTypeEngine::MacintoshCode('z'), 'z');
    EXPECT_EQ(CTrueTypeEngine::MacintoshCode(0x00C4), 128);
    EXPECT_EQ(CTrueTypeEngine::MacintoshCode(0xF001), 222);
    EXPECT_EQ(CTrueTypeEngine::MacintoshCode(0x4E00), 1);
}

TEST_F(Fonts, MissingCharactersComeFromTheSymbolFont)
{
    Start();
    const auto symbol = ReadWithFontTools(kSymbol, 300, 0x80);
    if (symbol.empty())
        GTEST_SKIP() << "python3 with fontTools is missing (python3-fonttools)";
    GlyphRequest request;
    request.m_face = Face("Liberation Sans");
    request.m_size = 12 << 16;
    request.m_xDpi = request.m_yDpi = 1800;
    ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth(0x80, &request), 0);
    EXPECT_EQ(request.m_advance, symbol.at("advance"));
    // A character no font has fails.
    EXPECT_EQ(g_trueTypeEngine->GetAdvanceWidth(0x4E00, &request), -17);
    // Codes of the symbol page come from the dingbat face, drawn as the face's own byte code.
    if (!symbolPage)
        GTEST_SKIP() << "python3 with fontTools is missing: the dingbat face has no symbol page";
    const auto dingbat = ReadWithFontTools(kDingbats, 300, 'A');
    ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth(0xF041, &request), 0);
    EXPECT_EQ(request.m_advance, dingbat.at("advance"));
    CFontInfo info;
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(-3, &info), 0);
    EXPECT_EQ(info.m_textFont, 0);
    EXPECT_EQ(g_trueTypeEngine->GetMapPlatform(), 3);
    EXPECT_EQ(g_trueTypeEngine->GetMapEncoding(), 0);
    int bands = 0;
    const Mask expected = FreeTypeMask(kDingbats, 'A', 20 << 16, 150, 150, 0);
    const Mask got = EngineMask(-3, 0xF041, 20 << 16, 150, 150, 0, 1000, &bands);
    ASSERT_FALSE(expected.rows.empty());
    EXPECT_EQ(got.rows, expected.rows);
    EXPECT_EQ(got.left, expected.left);
}

// The build makes the symbol fonts beside the program and installs them into the folder the
// installed program's drive maps to; the font list opens them there for sources -2 and -3.
TEST_F(Fonts, TheInstalledSymbolFontsServeTheSymbolSources)
{
    const fs::path built = fs::path(ORV_BINARY_DIR) / "app";
    if (!fs::exists(built / "TRBSYM.TT"))
        GTEST_SKIP() << "the build made no symbol fonts (python3-fonttools and fonts-urw-base35)";
    const fs::path prefix = dir.path() / "prefix";
    const std::string command = std::string("\"") + ORV_CMAKE_COMMAND + "\" --install \"" + ORV_BINARY_DIR +
                                "\" --component symbolfonts --prefix \"" + prefix.string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path installed = prefix / "share" / "orv";
    for (const char* file : {"TRBSYM.TT", "TRBZA.TT"}) {
        ASSERT_TRUE(fs::exists(installed / file)) << file;
        EXPECT_EQ(fs::file_size(installed / file), fs::file_size(built / file)) << file;
    }
    program = installed.string() + "/";
    Start();
    CFontInfo info;
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(-2, &info), 0);
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(-3, &info), 0);
    EXPECT_EQ(info.m_textFont, 0);  // the symbol page
    GlyphRequest request;
    request.m_face = Face("Liberation Sans");
    request.m_size = 12 << 16;
    EXPECT_EQ(g_trueTypeEngine->GetAdvanceWidth(0xF041, &request), 0);
}

TEST_F(Fonts, AnUnchangedTransformationIsSentOnce)
{
    Start();
    GlyphRequest request;
    request.m_face = Face("DejaVu Sans");
    request.m_size = 10 << 16;
    ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth('a', &request), 0);
    const int sent = g_trueTypeEngine->GetTransformationsSent();
    ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth('b', &request), 0);
    EXPECT_EQ(g_trueTypeEngine->GetTransformationsSent(), sent);
    request.m_size = 11 << 16;
    ASSERT_EQ(g_trueTypeEngine->GetAdvanceWidth('b', &request), 0);
    EXPECT_EQ(g_trueTypeEngine->GetTransformationsSent(), sent + 1);
}

// The font file list is a program file like the others: the program finds it through the path
// manager, the storage files' name hook, wherever that puts it.
TEST_F(Fonts, FontFileListIsFoundThroughTheFileNameHook)
{
    static std::string s_list;
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere / "fonts");
    fs::copy_file(kDejaVu, elsewhere / "fonts" / "TRBAA.TTF");
    std::ofstream(elsewhere / "ORV.FFL") << "Tarrowbend Font File List\r\n"
                                         << (elsewhere / "fonts").string() << "\r\n"
                                         << "0 -1 -1 -1 Found|Elsewhere\r\n";
    s_list = (elsewhere / "ORV.FFL").string();
    CStorageFile::SetFileNameHook(
        [](const char* name, char* dest, int16_t, intptr_t, intptr_t) -> const char* {
            const char* real = std::strcmp(name, "ORV.FFL") == 0 ? s_list.c_str() : name;
            if (!dest)
                return real;
            std::snprintf(dest, CStorageFile::MaxPath, "%s", real);
            return dest;
        },
        0);
    Start();
    CStorageFile::SetFileNameHook(nullptr, 0);
    const int found = g_fontList.FindFontByName("Found Elsewhere", FALSE);
    ASSERT_GE(found, 0);
    EXPECT_EQ(g_fontList.GetFirstFaceKind(0, g_fontList.GetAt(found)), CFontFace::Numbered);
}

TEST_F(Fonts, FontFileListJoinsInstalledFamiliesAndNumberedFiles)
{
    // Numbered file 0 is a truncated font, 1 is damaged, 2 a good copy, 3 is missing, 4 the
    // fuzzing finding whose directory claims 1.9 GB; the preview font is that finding too.
    const fs::path fonts = dir.path() / "fonts";
    fs::create_directories(fonts);
    {
        std::ifstream in(kLiberation, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(fonts / "TRBAA.TTF", std::ios::binary).write(bytes.data(), 3000);
        std::vector<char> damaged = bytes;
        for (size_t i = 12; i < 400 && i < damaged.size(); ++i)
            damaged[i] = char(0xFF);
        std::ofstream(fonts / "TRBAB.TTF", std::ios::binary).write(damaged.data(), std::streamsize(damaged.size()));
    }
    fs::copy_file(kDejaVu, fonts / "TRBAC.TTF");
    fs::copy_file(kFuzzFinding, fonts / "TRBAE.TTF");
    fs::copy_file(kFuzzFinding, dir.path() / "ORFONTS.FPV");
    std::ofstream(dir.path() / "ORV.FFL") << "tarrowbend font file list\r\n"
                                          << fonts.string() << "\r\n"
                                          << "1.2,0 -1 -1 -1 Cut|Short\r\n"
                                          << "1 -1 -1 -1 Damaged\r\n"
                                          << "2 -1 -1 -1 My|Own|Face\r\n"
                                          << "3 -1 -1 -1 Gone\r\n"
                                          << "4 -1 -1 -1 Found|By|A|Fuzzer\r\n"
                                          << "2 1 -1 -1 Half|Good\r\n"
                                          << "7 -1 -1 -1 liberation|sans\r\n"
                                          << "not a line\r\n";
    g_fontList.SetPreviewFile((dir.path() / "ORFONTS.FPV").c_str());
    DebugOutputCapture trace;
    SetDebugTraceSwitch(1);
    Start("No Such Face");
    SetDebugTraceSwitch(0);
    // Files the rasteriser cannot read are left out of the list, each with a line in the
    // debug trace (once for the file two faces share); the others go on.
    for (const char* gone : {"Cut Short", "Damaged", "Found By A Fuzzer"})
        EXPECT_LT(g_fontList.FindFontByName(gone, FALSE), 0) << gone;
    EXPECT_EQ(g_fontList.GetPreviewFamilyName(), nullptr);
    for (const char* file : {"TRBAA.TTF", "TRBAB.TTF", "TRBAE.TTF", "ORFONTS.FPV"}) {
        const std::string line = "Font file '" + ((std::string(file) == "ORFONTS.FPV" ? dir.path() : fonts) / file).string();
        const size_t at = trace.Text().find(line);
        EXPECT_NE(at, std::string::npos) << file << " in\n" << trace.Text();
        EXPECT_EQ(trace.Text().find(line, at + 1), std::string::npos) << file << " twice in\n" << trace.Text();
    }
    EXPECT_NE(trace.Text().find("' cannot be read (error -10): left out of the font list\r\n"), std::string::npos);
    // A family keeps the faces that read, and a missing file stays (its volume may come back).
    const int half = g_fontList.FindFontByName("Half Good", FALSE);
    ASSERT_GE(half, 0);
    EXPECT_EQ(g_fontList.GetAt(half)->m_faces[0].m_kind, CFontFace::Numbered);
    EXPECT_EQ(g_fontList.GetAt(half)->m_faces[1].m_kind, CFontFace::None);
    EXPECT_GE(g_fontList.FindFontByName("Gone", FALSE), 0);
    // The default face is not installed: the first family whose font opens.
    EXPECT_GE(g_fontList.GetDefaultIndex(), 0);
    const int own = g_fontList.FindFontByName("my own face", FALSE);
    ASSERT_GE(own, 0);
    EXPECT_EQ(g_fontList.GetAt(own)->m_name, "My Own Face");
    EXPECT_EQ(g_fontList.GetFirstFaceKind(3, g_fontList.GetAt(own)), CFontFace::Numbered);
    EXPECT_EQ(g_fontList.GetFirstFaceFontNumber(3, g_fontList.GetAt(own)), 2);
    // The installed family keeps its faces; the list's number does not replace them.
    const int liberation = g_fontList.FindFontByName("LIBERATION SANS", FALSE);
    EXPECT_EQ(g_fontList.GetFirstFaceKind(0, g_fontList.GetAt(liberation)), CFontFace::InstalledFile);
    // Bold italic of a family with only a regular face opens the regular face, and so does
    // the bold of a family whose bold was left out.
    CFontInfo info;
    EXPECT_EQ(g_trueTypeEngine->GetFontInfo(MakeFaceWord(own, 1, 1), &info), 0);
    EXPECT_EQ(g_trueTypeEngine->GetFontInfo(MakeFaceWord(half, 1, 0), &info), 0);
    // A missing file falls back to the default.
    EXPECT_EQ(g_trueTypeEngine->GetFontInfo(Face("Gone"), &info), 0);
    GlyphRequest request;
    // Absurd sizes and angles fail or draw, never crash.
    for (LONG size : {LONG(0), LONG(-5 << 16), LONG(0x7FFFFFFF), LONG(1)}) {
        request.m_face = Face("Liberation Sans");
        request.m_size = size;
        request.m_rotation = LONG(0x7FFFFFFF);
        GlyphRenderState state;
        state.m_request = &request;
        state.m_code = 'A';
        const int result = g_trueTypeEngine->RenderGlyph(&state);
        EXPECT_TRUE(result < 0 || result == 2) << size;
    }
}

// The rasteriser reads the fuzzing finding as the font list does at start-up, with no
// allocation over 256 MB and growing by no more, and refuses it as a damaged font; a good
// font still reads.
TEST_F(Fonts, ADirectoryClaimingGigabytesIsRefusedWithinAQuarterGigabyte)
{
    Start();
    CChildProcess child([&](CChildProcess&) {
        orvtest::LimitMemory(256, "the font check", orvtest::ResidentMegabytes() + 256);
        if (g_trueTypeEngine->CheckFontFile(kFuzzFinding) != -10)
            return 1;
        return g_trueTypeEngine->CheckFontFile(kDejaVu) == 0 ? 0 : 2;
    });
    ASSERT_TRUE(child.Started());
    const int result = child.Wait(60000);
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result)
                         << (result == orvtest::kOutOfMemoryExit ? ": out of memory" : "");
}

// A graphics cache that keeps copies of files one after another in a store file and opens
// them as views of it, as the program's cache does.
struct StoreCache : CGraphicCacheBase {
    fs::path storePath;
    CStorageFile store;
    std::map<std::string, std::pair<LONG, LONG>> ranges;  // file name -> range in the store
    bool cacheable = true, addFails = false;
    std::vector<std::string> added, opened;

    explicit StoreCache(fs::path where) : storePath(std::move(where))
    {
        std::ofstream(storePath, std::ios::binary) << "store";
        store.SetName(storePath.c_str());
        store.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    }
    ERRORCODE Insert(const char*) override { return -14; }
    ERRORCODE Lookup(const char*, CStorageFile*) override { return -14; }
    BOOL IsCacheable(const char*) override { return cacheable; }
    ERRORCODE AddFile(const char* path) override
    {
        if (addFails)
            return -3;
        store.Close();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const LONG start = LONG(fs::file_size(storePath));
        std::ofstream(storePath, std::ios::binary | std::ios::app) << bytes;
        ranges[fs::path(path).filename().string()] = {start, start + LONG(bytes.size())};
        added.emplace_back(path);
        return 0;
    }
    ERRORCODE OpenCachedFile(const char* path, CStorageFile* file) override
    {
        const auto it = ranges.find(fs::path(path).filename().string());
        if (it == ranges.end())
            return -20;
        opened.emplace_back(path);
        if (ERRORCODE error = file->SetParent(&store, TRUE))
            return error;
        file->SetRange(it->second.first, it->second.second);
        return file->Seek(0, 0);
    }
};

struct CacheInstalled {
    explicit CacheInstalled(CGraphicCacheBase* cache) { SetProgramGraphicCache(cache); }
    ~CacheInstalled()
    {
        if (g_trueTypeEngine)
            g_trueTypeEngine->FlushFontData();  // its stream may be a view of the cache's store
        SetProgramGraphicCache(nullptr);
    }
    CacheInstalled(const CacheInstalled&) = delete;
    CacheInstalled& operator=(const CacheInstalled&) = delete;
};

bool SameFacts(const CFontInfo& a, const CFontInfo& b)
{
    return a.m_unitsPerEm == b.m_unitsPerEm && a.m_ascender == b.m_ascender && a.m_descender == b.m_descender &&
           a.m_underlinePosition == b.m_underlinePosition && a.m_underlineThickness == b.m_underlineThickness;
}

// Numbered font files are read from the graphics cache's copy, made on first use and used
// again once the file itself is gone; a file that may not be cached, or whose copy cannot be
// made, is read where it lies, and so is every font after a cached one.
TEST_F(Fonts, NumberedFontFilesAreReadThroughTheGraphicsCache)
{
    const fs::path fonts = dir.path() / "fonts";
    fs::create_directories(fonts);
    fs::copy_file(kDejaVu, fonts / "TRBAC.TTF");
    fs::copy_file(kLiberation, fonts / "TRBAD.TTF");
    std::ofstream(dir.path() / "ORV.FFL") << "tarrowbend font file list\r\n"
                                          << fonts.string() << "\r\n"
                                          << "2 -1 -1 -1 Cached|Face\r\n"
                                          << "3 -1 -1 -1 Other|Face\r\n";
    StoreCache cache(dir.path() / "store");
    CacheInstalled installed(&cache);
    Start();
    CFontInfo dejavu, liberation, info;
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("DejaVu Sans"), &dejavu), 0);
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("Liberation Sans"), &liberation), 0);
    ASSERT_FALSE(SameFacts(dejavu, liberation));
    const std::string cachedPath = (fonts / "TRBAC.TTF").string();
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("Cached Face"), &info), 0);
    EXPECT_TRUE(SameFacts(info, dejavu));
    EXPECT_EQ(cache.added, std::vector<std::string>{cachedPath});
    EXPECT_EQ(cache.opened, std::vector<std::string>{cachedPath});
    // An installed font after the cached one reads its own file.
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("Liberation Sans"), &info), 0);
    EXPECT_TRUE(SameFacts(info, liberation));
    // Gone from its folder, the font still opens from the copy, which is not made again.
    fs::remove(fonts / "TRBAC.TTF");
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("Cached Face"), &info), 0);
    EXPECT_TRUE(SameFacts(info, dejavu));
    EXPECT_EQ(cache.added.size(), 1u);
    EXPECT_EQ(cache.opened.size(), 2u);
    GlyphRequest request;
    request.m_face = Face("Cached Face");
    request.m_size = 12 << 16;
    EXPECT_EQ(g_trueTypeEngine->GetAdvanceWidth('W', &request), 0);
    // Not cacheable, or the copy fails: read in place, and no copy is opened.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "not cacheable" : "copy fails");
        cache.cacheable = way == 1;
        cache.addFails = way == 1;
        cache.added.clear(), cache.opened.clear();
        g_trueTypeEngine->FlushFontData();
        ASSERT_EQ(g_trueTypeEngine->GetFontInfo(Face("Other Face"), &info), 0);
        EXPECT_TRUE(SameFacts(info, liberation));
        EXPECT_TRUE(cache.added.empty());
        EXPECT_TRUE(cache.opened.empty());
    }
}

// A glyph bitmap of the width and height: ((w + 31) / 32) * 4 * h bytes.
CGlyphBitmap* Bitmap(WORD code, WORD width, WORD height)
{
    GlyphBitmapHeader header;
    header.m_width = width;
    header.m_height = height;
    header.m_bits = static_cast<BYTE*>(std::calloc(size_t((width + 31) / 32) * 4 * height, 1));
    return new CGlyphBitmap(code, 5, header);
}

TEST(GlyphCache, StaysWithinItsBudgetAndEvictsTheLeastRecentlyUsed)
{
    CBitmapCache cache(1000, 64000);
    CGlyphTable a(&cache), b(&cache);
    // 100-byte bitmaps (32 x 25): ten fill the budget.
    for (WORD code = 0; code < 10; ++code)
        ASSERT_EQ((code % 2 ? b : a).Add(Bitmap(code, 32, 25)), 1);
    EXPECT_EQ(cache.m_inUse, 1000u);
    CGlyphBitmapKey first(0, 5), second(1, 5);
    ASSERT_NE(a.Find(&first), nullptr);  // code 0 is now the most recent
    // 250 bytes evict exactly codes 1, 2 and 3, the least recently used of both tables.
    ASSERT_EQ(a.Add(Bitmap(100, 32, 63)), 1);
    EXPECT_LE(cache.m_inUse, 1000u);
    EXPECT_EQ(cache.m_inUse, 952u);
    EXPECT_NE(a.Find(&first), nullptr);
    EXPECT_EQ(b.Find(&second), nullptr);
    for (WORD code : {2, 3}) {
        CGlyphBitmapKey key(code, 5);
        EXPECT_EQ((code % 2 ? b : a).Find(&key), nullptr) << code;
    }
    CGlyphBitmapKey fourth(4, 5);
    EXPECT_NE(a.Find(&fourth), nullptr);
    // Bigger than the budget or than the largest size: refused, nothing evicted.
    CGlyphBitmap* huge = Bitmap(200, 64, 200);
    EXPECT_EQ(a.Add(huge), 0);
    delete huge;
    EXPECT_EQ(cache.m_inUse, 952u);
    a.RemoveAll();
    b.RemoveAll();
    EXPECT_EQ(cache.m_inUse, 0u);
    EXPECT_EQ(cache.m_mostRecent, nullptr);
    EXPECT_EQ(cache.m_leastRecent, nullptr);
}

TEST(GlyphCache, ABudgetOfZeroKeepsEverything)
{
    CBitmapCache cache(0, 64000);
    CGlyphTable table(&cache);
    for (WORD code = 0; code < 50; ++code)
        ASSERT_EQ(table.Add(Bitmap(code, 640, 100)), 1);
    EXPECT_EQ(cache.m_inUse, 50u * 8000u);
    CGlyphBitmapKey key(0, 5);
    EXPECT_NE(table.Find(&key), nullptr);
    CBitmapCache small(100000, 64000);
    CGlyphTable other(&small);
    CGlyphBitmap* over = Bitmap(1, 800, 100);  // 10000 bytes: fine
    EXPECT_EQ(other.Add(over), 1);
    CGlyphBitmap* beyond = Bitmap(2, 2048, 33);  // 8448 bytes per 32 rows... 33 rows = 8712
    EXPECT_EQ(other.Add(beyond), 1);
    CGlyphBitmap* tooLarge = Bitmap(3, 2048, 260);  // 66560 bytes: above the largest size
    EXPECT_EQ(other.Add(tooLarge), 0);
    delete tooLarge;
}

// A font instance keeps the glyphs of each drawing context apart: a context that differs in
// any one of its values (the document's address in its upper half too) has a table of its
// own, and an equal context finds the table it had.
TEST(GlyphCache, EveryValueOfADrawingContextKeepsItsOwnGlyphs)
{
    CFontInstance instance{FontKey{}};
    GlyphContextKey base;
    base.m_xDpi = base.m_yDpi = 96;
    CGlyphTable* plain = instance.GetGlyphTable(base);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(instance.GetGlyphTable(base), plain);
    struct Case {
        const char* name;
        void (*change)(GlyphContextKey&);
    } cases[] = {
        {"x resolution", [](GlyphContextKey& k) { k.m_xDpi = 300; }},
        {"y resolution", [](GlyphContextKey& k) { k.m_yDpi = 300; }},
        {"rotation", [](GlyphContextKey& k) { k.m_rotation = 90 << 16; }},
        {"document", [](GlyphContextKey& k) { k.m_database = &k; }},
        {"document above 4 GB",
         [](GlyphContextKey& k) { k.m_database = reinterpret_cast<const void*>(uintptr_t{1} << 40); }},
        {"warp record", [](GlyphContextKey& k) { k.m_warpRecord = 12; }},
        {"width", [](GlyphContextKey& k) { k.m_width = 1800; }},
        {"height", [](GlyphContextKey& k) { k.m_height = 1800; }},
        {"x offset", [](GlyphContextKey& k) { k.m_dx = 25; }},
        {"y offset", [](GlyphContextKey& k) { k.m_dy = 25; }},
    };
    std::set<CGlyphTable*> tables{plain};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphContextKey key = base;
        c.change(key);
        CGlyphTable* table = instance.GetGlyphTable(key);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(tables.insert(table).second) << "shares a table with another context";
        EXPECT_EQ(instance.GetGlyphTable(key), table);
    }
    EXPECT_EQ(instance.GetGlyphTable(base), plain);
}

}  // namespace

namespace {

// Draws "Ag" in 24-point Liberation Sans with the style's effects into a 24-bit DIB at
// 96 dpi, through a draw list and a rectangle object that carries mirroring and rotation.
struct DrawnText {
    TextDocument doc;
    CFontServer server;
    CTextStyle style{doc.db.get()};
    std::unique_ptr<CRectangleObject> frame;
    CTextDrawList list;
    CWarpShape arch;

    // An envelope whose top is an arch and whose other sides are the frame's.
    void Warp()
    {
        auto at = [](LONG x, LONG y) { return POINT{x << 16, y << 16}; };
        arch.m_envelope.m_direction = WARP_VERTICAL;
        arch.m_envelope.m_sides[0].SetQuadratic(at(0, 300), at(500, -300), at(1000, 300));
        arch.m_envelope.m_sides[1].SetLine(at(1000, 300), at(1000, 1000));
        arch.m_envelope.m_sides[2].SetLine(at(1000, 1000), at(0, 1000));
        arch.m_envelope.m_sides[3].SetLine(at(0, 1000), at(0, 300));
        list.m_warp.m_shape = &arch;
        list.m_warp.m_record = 77;
    }

    DrawnText()
    {
        server.SetDatabase(doc.db.get());
        style.SetFont(doc.Face("Liberation Sans"));
        style.m_size = 24 << 16;
        style.m_widthRatio = 1 << 16;
        style.m_fill = FillStyle{0, LONG(0xFF000000)};
        style.m_outline = OutlineStyle{0, 0, 0, 0, -2};
        style.m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        frame = std::make_unique<CRectangleObject>(doc.db.get());
        frame->SetRect(0, 0, 2400, 1400);
    }
    ~DrawnText() { style.ReleaseFace(); }

    void Measure(CRenderContext& rc)
    {
        server.ComputeMetrics(&style);
        const WORD codes[] = {'A', 'g'};
        const RECT bounds = frame->GetBounds();
        LONG end = 0;
        ASSERT_EQ(server.MeasureCharacters(&list, codes, 2, &style, 500, 900, &rc, &bounds, &end), 2);
        EXPECT_GT(end, 500);
    }
};

struct DibRender {
    DibTarget target{128, 76, 24};
    CRenderContext rc;
    DibRender()
    {
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 96;
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        target.Fill(WHITENESS);
    }
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> all;
        for (int y = 0; y < 76; ++y)
            for (int x = 0; x < 128; ++x)
                all.push_back(target.Pixel(x, y));
        return all;
    }
};

}  // namespace

TEST_F(Fonts, EffectsDrawAsTheirFixtures)
{
    Start();
    // Ink values: black in the top byte, then cyan, magenta and yellow.
    const LONG red = 0x0000FFFF, blue = 0x00FFFF00, grey = LONG(0x80000000), yellow = 0x000000FF;
    struct Case {
        const char* name;
        void (*setUp)(DrawnText&, LONG, LONG, LONG, LONG);
        DWORD background = WHITENESS;
    } cases[] = {
        {"plain", [](DrawnText&, LONG, LONG, LONG, LONG) {}},
        {"coloured_fill", [](DrawnText& d, LONG r, LONG, LONG, LONG) { d.style.m_fill.m_color = r; }},
        {"shadow",
         [](DrawnText& d, LONG, LONG, LONG g, LONG) { d.style.m_shadow = ShadowStyle{2, 0, 2 << 16, 2 << 16, 1, g}; }},
        {"outline",
         [](DrawnText& d, LONG, LONG b, LONG, LONG y) {
             d.style.m_fill.m_color = y;
             d.style.m_outline = OutlineStyle{1, 0, 1 << 16, 1, b};
         }},
        {"halo",
         [](DrawnText& d, LONG r, LONG, LONG g, LONG) {
             d.style.m_halo = 1;
             d.style.m_fill.m_color = r;
             d.style.m_shadow = ShadowStyle{2, 0, 3 << 16, 3 << 16, 1, g};
         },
         BLACKNESS},  // the white halo shows on a dark ground
        {"widened_outline",
         [](DrawnText& d, LONG, LONG b, LONG, LONG y) {
             d.style.m_fill.m_color = y;
             d.style.m_outline = OutlineStyle{-1, 0, 3 << 15, 1, b};
         }},
        {"mirrored", [](DrawnText& d, LONG, LONG, LONG, LONG) { d.frame->m_common.m_objectFlags |= OBJECT_FLIP_H; }},
        {"upside_down", [](DrawnText& d, LONG, LONG, LONG, LONG) { d.frame->m_common.m_objectFlags |= OBJECT_FLIP_V; }},
        {"warped", [](DrawnText& d, LONG, LONG, LONG, LONG) { d.Warp(); }},
        {"warped_outline",
         [](DrawnText& d, LONG, LONG b, LONG, LONG y) {
             d.Warp();
             d.style.m_fill.m_color = y;
             d.style.m_outline = OutlineStyle{1, 0, 1 << 16, 1, b};
         }},
        {"rotated",
         [](DrawnText& d, LONG, LONG, LONG, LONG) {
             d.frame->m_common.m_angle = 20.0 * M_PI / 180.0;
             d.frame->m_common.m_centreX = 1200;
             d.frame->m_common.m_centreY = 700;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {  // the second round draws from the cache
            DrawnText text;
            c.setUp(text, red, blue, grey, yellow);
            DibRender dib;
            dib.target.Fill(c.background);
            text.Measure(dib.rc);
            ASSERT_EQ(text.server.DrawRuns(text.frame.get(), &dib.rc, &text.list), 1);
            const std::string shot = (dir.path() / (std::string(c.name) + ".png")).string();
            ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), shot.c_str()));
            orvtest::ExpectPngMatchesFixture(
                shot, std::string(ORV_SOURCE_DIR) + "/tests/text/fonts/fixtures/" + c.name + ".png");
        }
    }
}

// Output for a PostScript printer selects no brush, yet every effect gives the pixels it
// gives elsewhere: white halos and knock-outs stay white, coloured inks keep their colour.
TEST_F(Fonts, PostScriptOutputDrawsEveryInkAsOtherDevicesDo)
{
    Start();
    struct Case {
        const char* name;
        void (*setUp)(DrawnText&);
        DWORD background;
    } cases[] = {
        {"halo on black",
         [](DrawnText& d) {
             d.style.m_halo = 1;
             d.style.m_fill.m_color = LONG(0xFF000000);
         },
         BLACKNESS},
        {"coloured halo and shadow",
         [](DrawnText& d) {
             d.style.m_halo = 1;
             d.style.m_fill.m_color = 0x0000FFFF;
             d.style.m_shadow = ShadowStyle{2, 0, 3 << 16, 3 << 16, 1, LONG(0x80000000)};
         },
         BLACKNESS},
        {"white fill on black", [](DrawnText& d) { d.style.m_fill.m_color = 0; }, BLACKNESS},
        {"outline and fill",
         [](DrawnText& d) {
             d.style.m_fill.m_color = 0x000000FF;
             d.style.m_outline = OutlineStyle{1, 0, 1 << 16, 1, 0x00FFFF00};
         },
         WHITENESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<COLORREF> pictures[2];
        for (int postscript = 0; postscript < 2; ++postscript) {
            DrawnText text;
            c.setUp(text);
            DibRender dib;
            dib.rc.m_postscriptType = WORD(postscript);
            dib.target.Fill(c.background);
            text.Measure(dib.rc);
            ASSERT_EQ(text.server.DrawRuns(text.frame.get(), &dib.rc, &text.list), 1);
            pictures[postscript] = dib.Pixels();
        }
        const COLORREF ground = c.background == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255);
        EXPECT_GT(std::count_if(pictures[0].begin(), pictures[0].end(), [&](COLORREF p) { return p != ground; }), 100);
        EXPECT_EQ(pictures[1], pictures[0]);
    }
}

TEST_F(Fonts, AnInterruptedDrawListResumesToTheSamePixels)
{
    Start();
    auto styled = [](DrawnText& d) {
        d.style.m_fill.m_color = 0x00FFFF00;
        d.style.m_outline = OutlineStyle{1, 0, 1 << 16, 1, LONG(0xFF000000)};
        d.style.m_shadow = ShadowStyle{2, 0, 2 << 16, 2 << 16, 1, LONG(0x40000000)};
        d.style.m_halo = 1;
    };
    DrawnText whole;
    styled(whole);
    DibRender one;
    whole.Measure(one.rc);
    ASSERT_EQ(whole.server.DrawRuns(whole.frame.get(), &one.rc, &whole.list), 1);

    DrawnText parts;
    styled(parts);
    DibRender other;
    parts.Measure(other.rc);
    // A second run so that interruptions fall between runs as well as inside them.
    const WORD more[] = {'x'};
    LONG end = 0;
    const RECT bounds = parts.frame->GetBounds();
    ASSERT_EQ(whole.server.MeasureCharacters(&whole.list, more, 1, &whole.style, 1400, 900, &one.rc, &bounds, &end), 1);
    ASSERT_EQ(parts.server.MeasureCharacters(&parts.list, more, 1, &parts.style, 1400, 900, &other.rc, &bounds, &end), 1);
    one.target.Fill(WHITENESS);
    whole.list.m_interrupted = FALSE;
    ASSERT_EQ(whole.server.DrawRuns(whole.frame.get(), &one.rc, &whole.list), 1);
    int calls = 0;
    other.rc.SetAbortCallback([](void* data) -> BOOL { return ++*static_cast<int*>(data) % 2 == 0; }, &calls);
    int rounds = 0;
    while (parts.server.DrawRuns(parts.frame.get(), &other.rc, &parts.list) == 0 && rounds < 100)
        ++rounds;
    EXPECT_GT(rounds, 3);
    EXPECT_LT(rounds, 100);
    EXPECT_EQ(other.Pixels(), one.Pixels());
}

TEST_F(Fonts, TinyTextIsGreekedAndSpacesAreNeverDrawn)
{
    Start();
    DrawnText text;
    text.style.m_size = 2 << 16;  // 6 pixels high at 96 dpi, below the font's smallest readable 8
    DibRender dib;
    text.Measure(dib.rc);
    ASSERT_TRUE(text.list.m_runs.back()->m_greeked);
    EXPECT_FALSE(PassApplies(5, *text.list.m_runs.back()));
    EXPECT_TRUE(PassApplies(1000, *text.list.m_runs.back()));
    ASSERT_EQ(text.server.DrawRuns(text.frame.get(), &dib.rc, &text.list), 1);
    // The bars are drawn in the lightened fill (black halved: 50% grey).
    bool grey = false;
    for (COLORREF c : dib.Pixels())
        grey |= c == RGB(128, 128, 128) || c == RGB(127, 127, 127);
    EXPECT_TRUE(grey);

    DrawnText space;
    space.server.ComputeMetrics(&space.style);
    DibRender blank;
    const WORD codes[] = {' ', ' '};
    LONG end = 0;
    ASSERT_EQ(space.server.MeasureCharacters(&space.list, codes, 2, &space.style, 500, 900, &blank.rc, nullptr, &end), 2);
    ASSERT_EQ(space.server.DrawRuns(space.frame.get(), &blank.rc, &space.list), 1);
    for (COLORREF c : blank.Pixels())
        ASSERT_EQ(c, RGB(255, 255, 255));
}

TEST_F(Fonts, StartUpReadsItsSettingsAndThePreviewFont)
{
    ASSERT_EQ(CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, program.c_str()), 1);
    const std::string profile = (dir.path() / "USER.INI").string();
    std::ofstream(profile) << "[Fonts]\nCacheKSize=3\nDefaultFace=DejaVu Sans\nDefaultSize=20\n";
    fs::copy_file(kDejaVu, dir.path() / "mine.fpv");
    std::ofstream(dir.path() / "ORV.INI") << "[Configuration]\nFontPreviewFile=mine.fpv\n";
    ASSERT_EQ(InitializeFonts(profile.c_str(), program.c_str()), 1);
    ASSERT_NE(g_bitmapCache, nullptr);
    EXPECT_EQ(g_bitmapCache->m_budget, 3u * 1024u);
    EXPECT_EQ(g_bitmapCache->m_largest, 64000u);
    EXPECT_EQ(g_defaultPointSize, 20);
    EXPECT_EQ(g_fontList.GetDefaultIndex(), g_fontList.FindFontByName("DejaVu Sans", FALSE));
    // The preview family: its name starts with 0x01, its faces open the preview file, and
    // pickers do not offer it.
    ASSERT_NE(g_fontList.GetPreviewFamilyName(), nullptr);
    const int preview = g_fontList.FindFontByName(g_fontList.GetPreviewFamilyName(), FALSE);
    ASSERT_GE(preview, 0);
    EXPECT_FALSE(CFontList::FontFamilyIsUsable(g_fontList.GetAt(preview)));
    EXPECT_EQ(g_fontList.GetFirstFaceKind(0, g_fontList.GetAt(preview)), CFontFace::Preview);
    CFontInfo info;
    EXPECT_EQ(g_trueTypeEngine->GetFontInfo(MakeFaceWord(preview, 0, 0), &info), 0);
    // Defaults when nothing is set.
    std::ofstream(profile) << "";
    ASSERT_EQ(InitializeFonts(profile.c_str(), program.c_str()), 1);
    EXPECT_EQ(g_bitmapCache->m_budget, 512u * 1024u);
    EXPECT_EQ(g_defaultPointSize, 36);
    EXPECT_EQ(g_defaultFaceName, "Tiempo");
    g_defaultFaceName = "Tiempo";
    ShutdownFonts();
}

TEST_F(Fonts, PaletteDevicesInkWithTheDitheredPattern)
{
    Start();
    // An ink between the palette's cube colours: cyan 0x40, magenta 0x80.
    const LONG ink = 0x00408000;
    auto drawn = [&](SHORT rasterType) {
        DrawnText text;
        text.style.m_size = 48 << 16;
        text.style.m_fill.m_color = ink;
        DibTarget target(128, 76, 24);
        CRenderContext rc;
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 96;
        rc.UpdateScaleFactors();
        rc.m_rasterType = rasterType;
        // A palette display shows the program's palette.
        HPALETTE palette = CreateAppPalette();
        HPALETTE old = SelectPalette(target.Hdc(), palette, FALSE);
        RealizePalette(target.Hdc());
        target.Fill(WHITENESS);
        text.Measure(rc);
        EXPECT_EQ(text.server.DrawRuns(text.frame.get(), &rc, &text.list), 1);
        SelectPalette(target.Hdc(), old, FALSE);
        DeleteObject(palette);
        std::set<COLORREF> inked;
        for (int y = 0; y < 76; ++y)
            for (int x = 0; x < 128; ++x)
                if (target.Pixel(x, y) != RGB(255, 255, 255))
                    inked.insert(target.Pixel(x, y));
        return inked;
    };
    // The pattern's palette indexes come out as several colours where a solid brush gives one.
    EXPECT_GT(drawn(RASTER_PALETTE).size(), 1u);
    EXPECT_EQ(drawn(RASTER_24BIT).size(), 1u);
}

TEST_F(Fonts, MergeFieldsMeasureAsTheirText)
{
    Start();
    struct Fields : CMergeFieldSource {
        CDatabaseRecord* GetFieldListRecord() override { return nullptr; }
        std::vector<WORD> name{'A', 'n', 'n', 0xE001, 'a', 0};  // a field inside is not followed
        std::vector<WORD> empty{0};
        const WORD* GetCodeText(WORD code) override
        {
            return code == 0xE001 ? name.data() : code == 0xE002 ? empty.data() : nullptr;
        }
    } fields;
    DrawnText text;
    text.server.SetMergeFieldSource(&fields);
    text.server.ComputeMetrics(&text.style);
    LONG sum = 0;
    for (WORD c : {WORD('A'), WORD('n'), WORD('n'), WORD('a')})
        sum += text.server.GetCharacterAdvance(&text.style, c);
    EXPECT_EQ(text.server.GetCharacterAdvance(&text.style, 0xE001), sum);
    EXPECT_EQ(text.server.GetCharacterAdvance(&text.style, 0xE003), 0);
    DibRender dib;
    const WORD field[] = {0xE001}, none[] = {0xE002};
    LONG end = 0;
    ASSERT_EQ(text.server.MeasureCharacters(&text.list, field, 1, &text.style, 100, 900, &dib.rc, nullptr, &end), 1);
    EXPECT_EQ(end, 100 + sum);
    ASSERT_EQ(text.list.m_runs.size(), 1u);
    EXPECT_EQ(text.list.m_runs.back()->m_glyphs.size(), 4u);
    end = -1;
    EXPECT_EQ(text.server.MeasureCharacters(&text.list, none, 1, &text.style, 100, 900, &dib.rc, nullptr, &end), 1);
    EXPECT_EQ(text.list.m_runs.size(), 1u);
    EXPECT_EQ(end, -1);
    // A face the list does not have measures nothing.
    CTextStyle unknown(text.doc.db.get());
    unknown.SetFont(text.doc.Face("No Such Family At All"));
    g_fontList.Clear();  // no default family to fall back to
    const WORD a[] = {'a'};
    EXPECT_EQ(text.server.MeasureCharacters(&text.list, a, 1, &unknown, 0, 0, &dib.rc, nullptr, &end), -1);
    EXPECT_EQ(text.server.GetCharacterAdvance(&unknown, 'a'), 0);
    unknown.ReleaseFace();
}

TEST_F(Fonts, DocumentFaceIdsAndInstalledFontsReadThroughGdi)
{
    Start();
    TextDocument doc;
    CFontServer server;
    server.SetDatabase(doc.db.get());
    const int dejavu = g_fontList.FindFontByName("DejaVu Sans", FALSE);
    const LONG id = server.GetDocumentFontId(dejavu);
    ASSERT_GT(id, 0);
    EXPECT_EQ(server.GetFontIndex(id), dejavu);
    EXPECT_EQ(server.GetDocumentFontId(-1), 0);
    EXPECT_EQ(server.GetFontIndex(0), -1);
    doc.db->ReleaseFontFace(id, 1);
    // A face read through the drawing library's font-data call gives the same facts.
    CFontInfo fromFile, fromGdi;
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(MakeFaceWord(dejavu, 0, 0), &fromFile), 0);
    g_trueTypeEngine->FlushFontData();
    g_fontList.GetAt(dejavu)->m_faces[0].m_kind = CFontFace::InstalledGdi;
    ASSERT_EQ(g_trueTypeEngine->GetFontInfo(MakeFaceWord(dejavu, 0, 0), &fromGdi), 0);
    EXPECT_EQ(fromGdi.m_smallestSize, fromFile.m_smallestSize);
    EXPECT_EQ(fromGdi.m_unitsPerEm, fromFile.m_unitsPerEm);
    EXPECT_EQ(fromGdi.m_underlinePosition, fromFile.m_underlinePosition);
    GlyphRequest request;
    request.m_face = MakeFaceWord(dejavu, 0, 0);
    request.m_size = 12 << 16;
    EXPECT_EQ(g_trueTypeEngine->GetAdvanceWidth('W', &request), 0);
    EXPECT_GT(request.m_advance, 0);
}
