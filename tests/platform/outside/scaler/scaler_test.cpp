// The scaler library through its registered entry points, reading a font from bytes in
// memory through the fragment callbacks: a table directory that claims more than the file
// holds costs no more than the file, and the font opens or fails by what the file has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/outside/scaler/scaler.h"
#include "tests/support/child_process.h"
#include "tests/support/memory_limit.h"

namespace {

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(ORV_SOURCE_DIR "/tests/fuzz/corpus/fontfile/") + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void SetBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The directory entry of a table (offset at +8, length at +12), null when there is none.
uint8_t* Entry(std::vector<uint8_t>& font, const char* tag)
{
    const int count = font[4] << 8 | font[5];
    for (int i = 0; i < count; ++i)
        if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0)
            return font.data() + 12 + 16 * i;
    return nullptr;
}

// The library's calls over a font held in memory, as the rasteriser makes them.
class Scaler {
public:
    explicit Scaler(std::vector<uint8_t> file) : m_file(std::move(file))
    {
        RegisterScalerLibrary();
        m_module = LoadLibrary("ORVTT.DLL");
    }
    ~Scaler()
    {
        if (m_open)
            Call("fs_CloseFonts");
        for (void*& area : m_in.memoryBase)
            std::free(area);
        if (m_module != HINSTANCE())
            FreeLibrary(m_module);
    }
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // The status of opening the font with the first of the rasteriser's character maps
    // that the font has.
    int16_t Open()
    {
        if (int16_t status = Call("fs_OpenFonts"))
            return status;
        m_in.memoryBase[0] = std::calloc(1, size_t(m_out.memorySize[0]));
        if (int16_t status = Call("fs_Initialize"))
            return status;
        m_open = true;
        m_in.readFragment = &Read;
        m_in.releaseFragment = [](void* bytes) { std::free(bytes); };
        m_in.clientId = this;
        int16_t status = 0;
        for (const auto& map : {std::pair<uint16_t, uint16_t>{3, 1}, {3, 0}, {1, 0}}) {
            m_in.param.sfnt.platformId = map.first;
            m_in.param.sfnt.encodingId = map.second;
            status = Call("fs_NewSfnt");
            if (status != kScalerNoCharacterMap)
                break;
        }
        return status;
    }
    const ScalerFontState& Font() const { return *m_out.fontState; }
    // The status of fitting the outline of a character at 12 points and 300 dpi.
    int16_t FitGlyph(uint16_t code, int* contours)
    {
        static const ScalerFixed identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
        m_in.param.transformation = ScalerTransformation();
        m_in.param.transformation.pointSize = 12 << 16;
        m_in.param.transformation.xResolution = m_in.param.transformation.yResolution = 300;
        m_in.param.transformation.matrix = identity;
        if (int16_t status = Call("fs_NewTransformation"))
            return status;
        m_in.param.glyph.code = code;
        if (int16_t status = Call("fs_NewGlyph"))
            return status;
        if (m_out.glyphIndex == 0)
            return kScalerBadGlyph;
        const int16_t status = Call("fs_ContourGridFit");
        *contours = m_out.contourCount;
        return status;
    }

private:
    int16_t Call(const char* name)
    {
        auto call = reinterpret_cast<ScalerCall>(GetProcAddress(m_module, name));
        return call ? call(&m_in, &m_out) : int16_t(-1);
    }
    // Answers only what lies inside the file, as the rasteriser's stream does.
    static void* Read(void* client, int32_t offset, int32_t length)
    {
        auto* self = static_cast<Scaler*>(client);
        if (offset < 0 || length <= 0 || uint64_t(offset) + uint64_t(length) > self->m_file.size())
            return nullptr;
        void* bytes = std::malloc(size_t(length));
        std::memcpy(bytes, self->m_file.data() + offset, size_t(length));
        return bytes;
    }

    std::vector<uint8_t> m_file;
    HINSTANCE m_module{};
    ScalerInput m_in;
    ScalerOutput m_out;
    bool m_open = false;
};

struct DirectoryCase {
    const char* name;
    const char* fixture;
    void (*damage)(std::vector<uint8_t>&);
    int16_t status;
    // Fitting 'A' once the font opened: the status and whether it has contours.
    int16_t glyph;
    bool contours;
    // A table of the font state and the entry expected for it (offset 0: left out).
    int table = -1;
    uint32_t offset = 0, length = 0;
};

std::ostream& operator<<(std::ostream& out, const DirectoryCase& c) { return out << c.name; }

const DirectoryCase kDirectoryCases[] = {
    {"Intact", "dejavu_subset.ttf", [](std::vector<uint8_t>&) {}, 0, 0, true, kScalerTableHmtx, 464, 16},
    // The font program claims nearly 2 GB: the file's length bounds what is read and kept,
    // and the font opens without it; its glyphs, whose hinting needs it, come unfitted.
    {"ProgramClaimsTwoGigabytes", "dejavu_subset.ttf",
     [](std::vector<uint8_t>& f) { SetBig32(Entry(f, "fpgm") + 12, 0x727400AB); }, 0, 0, true, kScalerTableCmap, 480, 68},
    // A table every glyph needs past the end: the font is damaged.
    {"CharacterMapPastTheEnd", "dejavu_subset.ttf",
     [](std::vector<uint8_t>& f) { SetBig32(Entry(f, "cmap") + 8, 0x49052101); }, kScalerBadFont, 0, false},
    // Past the 32-bit offsets altogether.
    {"TableEndsPastFourGigabytes", "dejavu_subset.ttf",
     [](std::vector<uint8_t>& f) {
         SetBig32(Entry(f, "name") + 8, 0xFFFFFF00);
         SetBig32(Entry(f, "name") + 12, 0x1000);
     },
     0, 0, true, kScalerTableName, 0, 0},
    // The horizontal metrics run past the end: cut to the whole entries the file holds.
    {"MetricsCutToTheFile", "dejavu_subset.ttf",
     [](std::vector<uint8_t>& f) { SetBig32(Entry(f, "hmtx") + 12, 0x10000000); }, 0, 0, true, kScalerTableHmtx,
     464, (3428 - 464) & ~3u},
    // The file ends inside the outlines.
    {"TruncatedInsideTheOutlines", "dejavu_subset.ttf", [](std::vector<uint8_t>& f) { f.resize(2700); },
     kScalerBadFont, 0, false},
    // The file ends before the names and the PostScript table, which are left out.
    {"TruncatedAfterTheOutlines", "dejavu_subset.ttf", [](std::vector<uint8_t>& f) { f.resize(3100); }, 0, 0, true,
     kScalerTablePost, 0, 0},
    {"DirectoryPastTheEnd", "dejavu_subset.ttf", [](std::vector<uint8_t>& f) { f.resize(100); }, kScalerBadFont, 0, false},
    // What a fuzzer found: every table of the directory lies past the 252-byte file.
    {"EveryTablePastTheEnd", "crash-table-past-the-file", [](std::vector<uint8_t>&) {}, kScalerBadFont, 0, false},
};

class ScalerDirectory : public ::testing::TestWithParam<DirectoryCase> {};

// Each case opens in a child process of its own under a memory limit of 256 MB, a tenth of
// what the damaged directories claim: an allocation that trusts them ends the child.
TEST_P(ScalerDirectory, ClaimsAreCheckedAgainstTheFile)
{
    const DirectoryCase& c = GetParam();
    std::vector<uint8_t> font = ReadFixture(c.fixture);
    ASSERT_FALSE(font.empty()) << c.fixture;
    c.damage(font);
    CChildProcess child([&](CChildProcess&) {
        orvtest::LimitMemory(256, c.name);
        Scaler scaler(font);
        const int16_t status = scaler.Open();
        if (status != c.status) {
            std::fprintf(stderr, "status %d\n", status);
            return 1;
        }
        if (c.table >= 0 && (scaler.Font().table[c.table].offset != c.offset ||
                             scaler.Font().table[c.table].length != c.length)) {
            std::fprintf(stderr, "table %d: %u+%u\n", c.table, scaler.Font().table[c.table].offset,
                         scaler.Font().table[c.table].length);
            return 2;
        }
        if (status == 0) {
            int contours = 0;
            if (const int16_t glyph = scaler.FitGlyph('A', &contours); glyph != c.glyph || (contours > 0) != c.contours) {
                std::fprintf(stderr, "glyph status %d, %d contours\n", glyph, contours);
                return 3;
            }
        }
        return 0;
    });
    ASSERT_TRUE(child.Started());
    const int result = child.Wait(60000);
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result)
                         << (result == orvtest::kOutOfMemoryExit ? ": out of memory" : "");
}

INSTANTIATE_TEST_SUITE_P(Fonts, ScalerDirectory, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
