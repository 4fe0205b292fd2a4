// The metafile picture's readers: the bytes as a placeable metafile file and as a resource of
// a bundle, headers read, the metafile loaded and played plainly, recoloured and in black.
#include "controls/pictures/metafilepicture.h"
#include "platform/resources/bundle.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class CSwappingPicture : public CMetafilePicture {
public:
    COLORREF MapColor(COLORREF color) override { return RGB(GetBValue(color), GetGValue(color), GetRValue(color)); }
};

void PlayAll(CMetafilePicture& picture)
{
    picture.GetPlaceableHeader();
    picture.GetMetaHeader();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(40, 32, 1, 24, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    int saved = dc.SaveDC();
    picture.Play(&dc, FALSE, 0);
    dc.RestoreDC(saved);
    picture.Play(&dc, TRUE, 0);
    dc.SelectObject(old);
}

// One directory for the whole run, made on first use and removed at exit (kept on the heap,
// so that it outlives the destructors that run before the exit handler).
const std::string& Directory()
{
    static const std::string& dir = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-fuzz-mfp-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            for (const char* name : {"/in.wmf", "/in.rc", "/in.res"})
                std::remove((Directory() + name).c_str());
            rmdir(Directory().c_str());
        });
        return pattern;
    }());
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string wmf = Directory() + "/in.wmf";
    if (FILE* f = std::fopen(wmf.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        CMetafilePicture picture;
        picture.SetFile(wmf.c_str());
        PlayAll(picture);
    }
    try {
        auto compiled = orv::res::CompileScriptText("PIC METAFILE \"in.wmf\"\n", Directory() + "/in.rc");
        const std::string res = Directory() + "/in.res";
        if (FILE* f = std::fopen(res.c_str(), "wb")) {
            std::fwrite(compiled.bundle.data(), 1, compiled.bundle.size(), f);
            std::fclose(f);
        }
        if (HINSTANCE bundle = LoadResourceBundleFile(res)) {
            CSwappingPicture picture;
            picture.SetResource(bundle, "PIC", "METAFILE");
            PlayAll(picture);
            FreeResourceLibrary(bundle);
        }
    } catch (const orv::res::ScriptError&) {
    }
    return 0;
}
