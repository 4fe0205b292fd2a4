// Fonts at scale and glyph drawing, each against its peer.
//   font list  CFontList::Build over private fontconfig sets of 1,000, 2,000 and 4,000 font
//              files (a small font renamed, a family each) with a warm fontconfig cache,
//              against the bare fontconfig call that lists the same fonts (FcInit and
//              FcFontList with the same pattern and objects); each side runs in a fresh
//              process of its own, the two alternately, and both must find the same number of
//              TrueType families. The cold figure (no fontconfig cache) is ours alone.
//   glyphs     1,000 glyphs of Liberation Sans at 12 points and 300 dpi drawn from a draw list
//              into a band of 8.5 x 1 inches, a 24-bit DIB with the drawing context's 4-byte
//              rows. Uncached (a glyph cache that keeps nothing) against FreeType loading,
//              rendering and blitting each glyph at the same place; cached (every glyph kept)
//              against FreeType's bitmaps kept in a table by glyph index (the least a cache can
//              cost) and the same blit. The two pictures must be equal.
// Each comparison prints ratio <what> <peer time / our time> (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/alternate.h"
#include "bench/fontset.h"
#include "pageobjects/dibdc.h"
#include "pageobjects/rendercontext.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "text/flow/textflow.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/fonts/truetypeengine.h"
#include "text/model/recordtypes.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

using benchfonts::FontSet;

// ---- The font list

// The two sides of the list, each run as `font_bench --list-child <side> <fonts.conf>` in a
// process of its own: it prints its milliseconds and the TrueType families it found.
int ListChild(const char* side, const char* config)
{
    setenv("FONTCONFIG_FILE", config, 1);
    double ms = 0;
    size_t families = 0;
    if (std::strcmp(side, "ours") == 0) {
        const auto start = std::chrono::steady_clock::now();
        g_fontList.Build();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        families = size_t(g_fontList.GetCount());
    } else {
        const auto start = std::chrono::steady_clock::now();
        FcInit();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                                FC_WIDTH, FC_SPACING, FC_FONTFORMAT, nullptr);
        FcFontSet* set = FcFontList(FcConfigGetCurrent(), pattern, objects);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::set<std::string> names;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* format = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0)
            {
                std::string name = reinterpret_cast<const char*>(family);
                for (char& c : name)
                    c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                names.insert(name);
            }
        }
        families = names.size();
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    std::printf("%f %zu\n", ms, families);
    return 0;
}

// Runs one side in a fresh process; answers its milliseconds (negative on failure).
double RunListChild(const char* side, const fs::path& config, size_t* families)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string configText = config.string();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--list-child"), const_cast<char*>(side),
                    configText.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    char line[128] = {};
    const ssize_t got = spawned == 0 ? read(pipes[0], line, sizeof line - 1) : -1;
    close(pipes[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    double ms = -1;
    if (got > 0 && std::sscanf(line, "%lf %zu", &ms, families) != 2)
        ms = -1;
    return ms;
}

void BM_FontListCold(benchmark::State& state)
{
    const fs::path config = FontSet(int(state.range(0)));
    size_t families = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(config.parent_path() / "cache", ec);
        const double ms = RunListChild("ours", config, &families);
        if (ms < 0) {
            state.SkipWithError("the list's process failed");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
    state.counters["families"] = double(families);
}

void BM_FontListWarm(benchmark::State& state)
{
    const int count = int(state.range(0));
    const fs::path config = FontSet(count);
    size_t families = 0;
    RunListChild("ours", config, &families);  // leaves the cache
    size_t ourFamilies = 0, peerFamilies = 0;
    bool failed = false;
    const std::string what = "font_list_warm_" + std::to_string(count);
    // Alternately, and by the children's own figures: from before the first fontconfig call
    // to the finished list, without the start of the process.
    orvbench::Result result{what};
    bool oursFirst = true;
    for (auto _ : state) {
        double ours = 0, peer = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst)
                ours = RunListChild("ours", config, &ourFamilies);
            else
                peer = RunListChild("fontconfig", config, &peerFamilies);
        }
        oursFirst = !oursFirst;
        failed = failed || ours < 0 || peer < 0;
        result.ours += ours / 1000, result.peer += peer / 1000;
        state.SetIterationTime((ours + peer) / 1000);
    }
    if (state.iterations() > 0) {
        state.counters["ours_ms"] = result.ours / double(state.iterations()) * 1000;
        state.counters["peer_ms"] = result.peer / double(state.iterations()) * 1000;
        std::erase_if(orvbench::Results(), [&](const orvbench::Result& r) { return r.what == what; });
        orvbench::Results().push_back(result);
    }
    if (failed || ourFamilies != peerFamilies || ourFamilies < size_t(count)) {
        std::erase_if(orvbench::Results(), [&](const orvbench::Result& r) { return r.what == what; });
        state.SkipWithError(("families differ: " + std::to_string(ourFamilies) + " against " +
                             std::to_string(peerFamilies))
                                .c_str());
    }
    state.counters["families"] = double(ourFamilies);
}

// ---- Glyphs

// A 300 dpi band of 8.5 x 1 inches in 24 bits, rows padded to 4 bytes, white: a band of a
// printed page.
struct Band {
    static constexpr int kWidth = 2550, kHeight = 300, kStride = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> dib;
    Band() : dib(40 + size_t(kStride) * kHeight)
    {
        BITMAPINFOHEADER header;
        header.biSize = 40, header.biWidth = kWidth, header.biHeight = kHeight, header.biPlanes = 1;
        header.biBitCount = 24;
        std::memcpy(dib.data(), &header, 40);
        Clear();
    }
    void Clear() { std::memset(dib.data() + 40, 0xFF, dib.size() - 40); }
    uint8_t* Row(int y) { return dib.data() + 40 + size_t(kHeight - 1 - y) * kStride; }  // bottom-up
    bool operator==(const Band& other) const { return dib == other.dib; }
};

// Ink where a 1-bit mask (most significant bit first) is set, its top-left at (x, y): the
// set bits of each byte found by counting leading zeros, zero bytes skipped.
void BlitMask(Band& band, const uint8_t* bits, int pitch, int width, int rows, int x, int y)
{
    const int bytes = (width + 7) / 8;
    const unsigned lastMask = width % 8 ? 0xFFu << (8 - width % 8) & 0xFF : 0xFF;
    for (int r = 0; r < rows; ++r) {
        const int by = y + r;
        if (by < 0 || by >= Band::kHeight)
            continue;
        const uint8_t* from = bits + ptrdiff_t(r) * pitch;
        uint8_t* row = band.Row(by);
        for (int j = 0; j < bytes; ++j) {
            unsigned b = from[j] & (j == bytes - 1 ? lastMask : 0xFF);
            while (b) {
                const int k = __builtin_clz(b) - 24;
                b &= ~(0x80u >> k);
                const int bx = x + j * 8 + k;
                if (bx >= 0 && bx < Band::kWidth) {
                    uint8_t* p = row + size_t(bx) * 3;
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
    }
}

struct Glyphs {
    static constexpr int kLines = 20, kPerLine = 50;
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CFontServer server;
    std::unique_ptr<CTextStyle> style;
    Band ourBand, peerBand;
    CDibDC dc;
    CRenderContext rc;
    CTextDrawList list;
    // Where each glyph goes on the device: its code and pen position (x, baseline row).
    struct Placed {
        WORD code;
        int x, y;
    };
    std::vector<Placed> placed;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType's cached side: each glyph's rendering, kept by glyph index.
    struct Kept {
        bool known = false;
        int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
        std::vector<uint8_t> bits;
    };
    std::vector<Kept> kept;
    bool ready = false;

    Glyphs()
    {
        if (!fs::exists(kLiberation))
            return;
        RegisterTextRecordTypes();
        InstallTextFlow();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.SetDatabase(db.get());
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, "");
        g_fontList.Open("Liberation Sans");
        g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
        style = std::make_unique<CTextStyle>(db.get());
        ERRORCODE error = 0;
        style->SetFont(db->AddFontFaceRef("Liberation Sans", 0, &error));
        style->m_size = 12 << 16;
        style->m_widthRatio = 1 << 16;
        style->m_fill = FillStyle{0, LONG(0xFF000000)};
        style->m_outline = OutlineStyle{0, 0, 0, 0, -2};
        style->m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        server.ComputeMetrics(style.get());
        dc.Create(reinterpret_cast<BITMAPINFOHEADER*>(ourBand.dib.data()));
        rc.m_hDC = dc.m_hDC;
        rc.m_resolutionX = rc.m_resolutionY = 300;
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        // Lines of 50 printable characters on the band's five baselines, 50 pixels apart, each
        // fifth line 100 pixels further right: later lines draw over earlier ones.
        std::vector<WORD> codes;
        for (int i = 0; i < kLines * kPerLine; ++i)
            codes.push_back(WORD(33 + (i * 7919) % 94));
        for (int line = 0; line < kLines; ++line) {
            LONG end = 0;
            server.MeasureCharacters(&list, codes.data() + line * kPerLine, kPerLine, style.get(),
                                     120 + LONG(line / 5) * 600, 300 + LONG(line % 5) * 300, &rc, nullptr, &end);
        }
        for (const auto& run : list.m_runs)
            for (const TextGlyph& g : run->m_glyphs)
                placed.push_back({g.m_code, rc.DocToDeviceX(g.m_x), rc.DocToDeviceY(g.m_y)});
        FT_Init_FreeType(&library);
        FT_New_Face(library, kLiberation, 0, &face);
        FT_Set_Char_Size(face, 0, 12 * 64, 300, 300);
        ready = placed.size() == size_t(kLines * kPerLine) && face;
        if (ready)
            kept.resize(size_t(face->num_glyphs));
    }
    ~Glyphs()
    {
        if (style)
            style->ReleaseFace();
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        DestroyTrueTypeEngine();
    }

    void Ours()
    {
        list.m_interrupted = FALSE;
        server.DrawRuns(nullptr, &rc, &list);
    }
    // FreeType's mono rendering of each glyph, its rows placed as ours are: the row of y-up
    // pixel j at the baseline row minus j.
    void FreeTypeUncached()
    {
        for (const Placed& p : placed) {
            const FT_UInt index = FT_Get_Char_Index(face, p.code);
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            BlitMask(peerBand, b.buffer, b.pitch, int(b.width), int(b.rows), p.x + face->glyph->bitmap_left,
                     p.y + 1 - face->glyph->bitmap_top);
        }
    }
    void FreeTypeCached()
    {
        for (const Placed& p : placed) {
            const FT_UInt index = FT_Get_Char_Index(face, p.code);
            if (index >= kept.size())
                continue;
            Kept& k = kept[index];
            if (!k.known) {
                k.known = true;
                if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0 ||
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                    continue;
                const FT_Bitmap& b = face->glyph->bitmap;
                k.left = face->glyph->bitmap_left, k.top = face->glyph->bitmap_top;
                k.width = int(b.width), k.rows = int(b.rows), k.pitch = b.pitch;
                k.bits.assign(b.buffer, b.buffer + size_t(std::abs(b.pitch)) * b.rows);
            }
            BlitMask(peerBand, k.bits.data(), k.pitch, k.width, k.rows, p.x + k.left, p.y + 1 - k.top);
        }
    }
};

Glyphs& TheGlyphs()
{
    static Glyphs glyphs;
    return glyphs;
}

void CompareGlyphs(benchmark::State& state, const char* what, bool cached)
{
    Glyphs& g = TheGlyphs();
    if (!g.ready) {
        state.SkipWithError("Liberation Sans is not installed, or FreeType did not open it");
        return;
    }
    // Uncached: a budget of one byte refuses every bitmap, so every glyph is rendered.
    g_bitmapCache->RemoveAll();
    g_bitmapCache->m_budget = cached ? 512 * 1024 : 1;
    auto peer = [&] { cached ? g.FreeTypeCached() : g.FreeTypeUncached(); };
    if (cached)
        g.Ours(), peer();  // fills both caches
    // Black ink over the same picture again changes nothing, so the bands are cleared only
    // for the one drawing of each side that is compared.
    g.ourBand.Clear(), g.peerBand.Clear();
    g.Ours(), peer();
    const bool same = g.ourBand == g.peerBand;
    orvbench::Alternate(state, what, [&] { g.Ours(); }, peer);
    if (!same) {
        std::erase_if(orvbench::Results(), [&](const orvbench::Result& r) { return r.what == what; });
        state.SkipWithError("the two pictures differ");
    }
}

void BM_GlyphsUncached(benchmark::State& state) { CompareGlyphs(state, "glyphs_uncached", false); }
void BM_GlyphsCached(benchmark::State& state) { CompareGlyphs(state, "glyphs_cached", true); }

}  // namespace

BENCHMARK(BM_FontListCold)->Arg(4000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontListWarm)->Arg(1000)->Arg(2000)->Arg(4000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsUncached)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsCached)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--list-child") == 0)
        return ListChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvbench::PrintRatios();
    return 0;
}
