// Fonts at scale and glyph drawing against FreeType.
//   font list  CFontList::Build over a private fontconfig set of 2,000 font files (copies of
//              installed fonts, each with a family name of its own), in a fresh process, once
//              with an empty fontconfig cache (cold) and once with the cache it left (warm);
//              the goal is under 100 ms warm.
//   glyphs     10,000 glyphs at 12 points and 300 dpi drawn through a draw list into a DIB,
//              with a glyph cache that keeps nothing (uncached) and one that keeps them (cached), against FreeType
//              loading and rendering the same glyphs in monochrome, alternately in one loop;
//              each prints ratio <what> <FreeType time / our time> (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pageobjects/dibdc.h"
#include "pageobjects/rendercontext.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "text/fonts/bitmapcache.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"
#include "text/fonts/truetypeengine.h"

namespace fs = std::filesystem;

namespace {

const char* const kSources[] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                                "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBig16(std::vector<uint8_t>& v, unsigned x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); }
void SetBig32(uint8_t* p, uint32_t x) { p[0] = uint8_t(x >> 24), p[1] = uint8_t(x >> 16), p[2] = uint8_t(x >> 8), p[3] = uint8_t(x); }

// The font with a new name table (family, subfamily, full and PostScript names) appended.
std::vector<uint8_t> Renamed(const std::vector<uint8_t>& font, const std::string& family)
{
    std::vector<uint8_t> out = font;
    while (out.size() % 4)
        out.push_back(0);
    const std::string names[4] = {family, "Regular", family, family};
    const unsigned ids[4] = {1, 2, 4, 6};
    std::vector<uint8_t> strings, table;
    PutBig16(table, 0), PutBig16(table, 4), PutBig16(table, 6 + 4 * 12);
    for (int i = 0; i < 4; ++i) {
        PutBig16(table, 3), PutBig16(table, 1), PutBig16(table, 0x409), PutBig16(table, ids[i]);
        PutBig16(table, unsigned(names[i].size() * 2)), PutBig16(table, unsigned(strings.size()));
        for (char c : names[i])
            strings.push_back(0), strings.push_back(uint8_t(c == ' ' && i == 3 ? '-' : c));
    }
    table.insert(table.end(), strings.begin(), strings.end());
    const int count = font[4] << 8 | font[5];
    for (int i = 0; i < count; ++i) {
        uint8_t* e = out.data() + 12 + i * 16;
        if (std::memcmp(e, "name", 4) == 0) {
            SetBig32(e + 8, uint32_t(out.size()));
            SetBig32(e + 12, uint32_t(table.size()));
        }
    }
    (void)Big32;
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

fs::path FontSet()
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("orv-font-bench-" + std::to_string(getpid()));
        fs::create_directories(dir / "fonts");
        std::vector<std::vector<uint8_t>> sources;
        for (const char* file : kSources) {
            std::ifstream in(file, std::ios::binary);
            sources.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        for (int i = 0; i < 2000; ++i) {
            std::string family = "Bench Family ";
            family += std::to_string(i);
            const std::vector<uint8_t> font = Renamed(sources[size_t(i) % 3], family);
            std::string file = std::to_string(i);
            file += ".ttf";
            std::ofstream(dir / "fonts" / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
        }
        std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                          << "</dir><cachedir>" << (dir / "cache").string()
                                          << "</cachedir></fontconfig>\n";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("orv-font-bench-" + std::to_string(getpid())), ec);
        });
        return dir;
    }();
    return root;
}

// Builds the list in a child process on the private set; answers its milliseconds and families.
double BuildInChild(int* families)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        setenv("FONTCONFIG_FILE", (FontSet() / "fonts.conf").c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        g_fontList.Build();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%f %d\n", ms, g_fontList.GetCount());
        if (write(pipes[1], line, size_t(n)) != n)
            _exit(1);
        _exit(0);
    }
    close(pipes[1]);
    char line[64] = {};
    const ssize_t got = read(pipes[0], line, sizeof line - 1);
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    double ms = -1;
    if (got > 0)
        std::sscanf(line, "%lf %d", &ms, families);
    return ms;
}

void BM_FontListCold(benchmark::State& state)
{
    FontSet();
    int families = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(FontSet() / "cache", ec);
        const double ms = BuildInChild(&families);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["families"] = families;
}

void BM_FontListWarm(benchmark::State& state)
{
    FontSet();
    int families = 0;
    BuildInChild(&families);  // leaves the cache
    for (auto _ : state) {
        const double ms = BuildInChild(&families);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["families"] = families;
}

// ---- Glyphs

struct Glyphs {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CFontServer server;
    std::unique_ptr<CTextStyle> style;
    std::vector<uint8_t> dib;
    CDibDC dc;
    CRenderContext rc;
    std::vector<WORD> codes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Glyphs()
    {
        RegisterTextRecordTypes();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.SetDatabase(db.get());
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->CreateNew(0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
        g_fontList.Open("Liberation Sans");
        CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, "");
        g_bitmapCache = new CBitmapCache(512 * 1024, 64000);
        style = std::make_unique<CTextStyle>(db.get());
        ERRORCODE error = 0;
        const LONG faceRecord = db->AddFontFaceRef("Liberation Sans", 0, &error);
        style->SetFont(faceRecord);
        style->m_size = 12 << 16;
        style->m_widthRatio = 1 << 16;
        style->m_fill = FillStyle{0, LONG(0xFF000000)};
        style->m_outline = OutlineStyle{0, 0, 0, 0, -2};
        style->m_shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
        server.ComputeMetrics(style.get());
        // A 300 dpi band of 8.5 x 1 inches.
        const int width = 2550, height = 300, stride = width * 3;
        dib.assign(40 + size_t(stride) * height, 0);
        BITMAPINFOHEADER header;
        header.biSize = 40, header.biWidth = width, header.biHeight = height, header.biPlanes = 1, header.biBitCount = 24;
        std::memcpy(dib.data(), &header, 40);
        dc.Create(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()));
        rc.m_hDC = dc.m_hDC;
        rc.m_resolutionX = rc.m_resolutionY = 300;
        rc.UpdateScaleFactors();
        rc.m_rasterType = RASTER_24BIT;
        for (int i = 0; i < 10000; ++i)
            codes.push_back(WORD(33 + (i * 7919) % 94));
        FT_Init_FreeType(&library);
        FT_New_Face(library, kSources[0], 0, &face);
        FT_Set_Char_Size(face, 0, 12 * 64, 300, 300);
    }
    ~Glyphs()
    {
        style->ReleaseFace();
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        delete g_bitmapCache;
        g_bitmapCache = nullptr;
        DestroyTrueTypeEngine();
    }
    void Ours(bool flush)
    {
        // Uncached: a budget of one byte refuses every bitmap, so every glyph is rendered.
        g_bitmapCache->m_budget = flush ? 1 : 512 * 1024;
        if (flush)
            FlushFontCaches();
        CTextDrawList list;
        // Lines of 100 glyphs down the band, wrapped so that they stay on it.
        for (size_t at = 0; at < codes.size(); at += 100) {
            LONG end = 0;
            server.MeasureCharacters(&list, codes.data() + at, 100, style.get(), 0, 300 + LONG(at / 100 % 5) * 300,
                                     &rc, nullptr, &end);
        }
        server.DrawRuns(nullptr, &rc, &list);
    }
    void FreeType()
    {
        volatile unsigned sum = 0;
        for (WORD code : codes)
            if (FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0)
                sum = sum + face->glyph->bitmap.rows;
    }
};

double Seconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::pair<std::string, double>> s_ratios;

void Compare(benchmark::State& state, const char* what, bool flush)
{
    static Glyphs glyphs;
    double ours = 0, peer = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = Seconds([&] { glyphs.Ours(flush); });
            b = Seconds([&] { glyphs.FreeType(); });
        } else {
            b = Seconds([&] { glyphs.FreeType(); });
            a = Seconds([&] { glyphs.Ours(flush); });
        }
        oursFirst = !oursFirst;
        ours += a, peer += b;
        state.SetIterationTime(a + b);
    }
    if (state.iterations() > 0) {
        state.counters["ours_ms"] = ours / double(state.iterations()) * 1000;
        state.counters["freetype_ms"] = peer / double(state.iterations()) * 1000;
        std::erase_if(s_ratios, [&](const auto& r) { return r.first == what; });
        s_ratios.emplace_back(what, peer / ours);
    }
}

void BM_GlyphsUncached(benchmark::State& state) { Compare(state, "glyphs_uncached", true); }
void BM_GlyphsCached(benchmark::State& state) { Compare(state, "glyphs_cached", false); }

}  // namespace

BENCHMARK(BM_FontListCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontListWarm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsUncached)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsCached)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [what, ratio] : s_ratios)
        std::printf("ratio %s %.2f\n", what.c_str(), ratio);
    return 0;
}
