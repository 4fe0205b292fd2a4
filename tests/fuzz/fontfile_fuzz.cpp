// Fuzzing entry point: a font file through the glyph rasteriser (its table directory,
// facts, metrics, advances, outlines and banded masks).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "pageobjects/path.h"
#include "storage/bufferedstoragefile.h"
#include "storage/storagefile.h"
#include "text/fonts/truetypeengine.h"

namespace {

// Each run writes the input to one file under TMPDIR (or /tmp) and has a single engine read it.
// The engine is built on the first run and kept for the rest of the process. Engine() fills g_file
// before the engine exists, because the callback opens whatever path is held there. Font data kept
// from the last input is flushed before the file is rewritten, then facts, transformation,
// outlines and masks follow in that order.
std::string g_file;

// Returns 1 for an opened file and 0 for a failure, the reverse of the stream's own calls, where 0
// is success.
int OpenFuzzedFont(int16_t, LOGFONT*, CStorageFile* stream)
{
    stream->Close();
    if (stream->SetName(g_file.c_str()) != 0)
        return 0;
    stream->SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    return stream->Open() == 0 ? 1 : 0;
}

CTrueTypeEngine* Engine()
{
    // A null result is kept too, so after a failed start each later run returns at once.
    static CTrueTypeEngine* engine = [] {
        const char* tmp = std::getenv("TMPDIR");
        g_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-fontfile-fuzz-" + std::to_string(getpid()) + ".ttf";
        auto* e = new CTrueTypeEngine(&OpenFuzzedFont);
        if (!e->Library().Load("") || e->Initialize() != 0)
            return static_cast<CTrueTypeEngine*>(nullptr);
        std::atexit([] { std::remove(g_file.c_str()); });
        return e;
    }();
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTrueTypeEngine* engine = Engine();
    if (!engine)
        return 0;
    engine->FlushFontData();
    if (FILE* f = std::fopen(g_file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    CFontInfo info;
    if (engine->GetFontInfo(0, &info) != 0)
        return 0;
    GlyphRequest request;
    request.m_size = 12 << 16;
    request.m_outlineKind = 1;
    request.m_outlineWidth = 1 << 16;
    request.m_shadowKind = 1;
    request.m_shadowX = request.m_shadowY = 2 << 16;
    if (engine->SetTransformation(&request) != 0)
        return 0;
    for (WORD code : {WORD('A'), WORD('g'), WORD(0xF041)}) {
        engine->GetAdvanceWidth(code, &request);
        COutlineSink sink;
        if (engine->GetGlyphOutline(code, &request, &sink) == 0) {
            CPathObject path;
            sink.EmitPath(&path, 0, 0);
            COutlineSink again;
            again.SetFromPath(path, 0, 0);
        }
        GlyphRenderState state;
        state.m_request = &request;
        state.m_code = code;
        state.m_effect = 1;
        if (engine->RenderGlyph(&state) != 2)
            continue;
        std::vector<BYTE> band(4096);
        state.m_buffer = band.data();
        state.m_bufferSize = WORD(band.size());
        // The cap of 64 ends a glyph that never reports its last band.
        for (int i = 0; i < 64 && engine->RenderGlyph(&state) == 2; ++i) {
        }
    }
    return 0;
}
