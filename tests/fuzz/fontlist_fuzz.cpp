// Fuzzing entry point: a font file as the font list meets it, as a numbered file of the font
// file list and as the preview font. The list is built (the installed families and the
// default family's probe with it), then each face of the two families is opened by the
// glyph rasteriser as text first uses it: its facts, a transformation, an advance and the
// bands of a glyph.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/fonts/fontlist.h"
#include "text/fonts/truetypeengine.h"

namespace {

namespace fs = std::filesystem;

fs::path g_program;

bool Ready()
{
    static const bool ready = [] {
        const char* tmp = std::getenv("TMPDIR");
        g_program = fs::path(tmp && *tmp ? tmp : "/tmp") / ("orv-fontlist-fuzz-" + std::to_string(getpid()));
        std::error_code ec;
        fs::create_directories(g_program / "fonts", ec);
        if (ec)
            return false;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(g_program, ignored);
        });
        std::ofstream(g_program / "ORV.FFL") << "Tarrowbend Font File List\r\n"
                                             << (g_program / "fonts").string() << "\r\n"
                                             << "0 0 -1 -1 Fuzzed|Face\r\n";
        const std::string directory = g_program.string() + "/";
        g_fontList.SetProgramDirectory(directory.c_str());
        return CreateTrueTypeEngine(&CFontList::OpenFontSourceCallback, directory.c_str()) == 1;
    }();
    return ready;
}

void Write(const fs::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void UseFace(int16_t face)
{
    CFontInfo info;
    if (g_trueTypeEngine->GetFontInfo(face, &info) != 0)
        return;
    GlyphRequest request;
    request.m_face = face;
    request.m_size = 12 << 16;
    request.m_xDpi = request.m_yDpi = 300;
    if (g_trueTypeEngine->SetTransformation(&request) != 0)
        return;
    g_trueTypeEngine->GetAdvanceWidth('a', &request);
    GlyphRenderState state;
    state.m_request = &request;
    state.m_code = 'a';
    if (g_trueTypeEngine->RenderGlyph(&state) != 2)
        return;
    std::vector<BYTE> band(4096);
    state.m_buffer = band.data();
    state.m_bufferSize = WORD(band.size());
    for (int i = 0; i < 64 && g_trueTypeEngine->RenderGlyph(&state) == 2; ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Ready())
        return 0;
    g_trueTypeEngine->FlushFontData();
    Write(g_program / "fonts" / "TRBAA.TTF", data, size);
    Write(g_program / "ORFONTS.FPV", data, size);
    g_fontList.SetPreviewFile((g_program / "ORFONTS.FPV").c_str());
    g_fontList.Open("Fuzzed Face");
    for (const char* name : {"Fuzzed Face", g_fontList.GetPreviewFamilyName()}) {
        const int index = name ? g_fontList.FindFontByName(name, FALSE) : -1;
        if (index < 0)
            continue;
        for (int style = 0; style < 4; ++style)
            UseFace(MakeFaceWord(index, style & 1, style & 2));
    }
    g_fontList.Clear();
    return 0;
}
