// Private fontconfig sets of many font files for the benchmarks that need many installed
// fonts: copies of a small TrueType font (three glyphs, so that fontconfig's work does not grow
// with the glyphs), each with a family name of its own ("Bench Family <n>"), made once per
// process in the temporary directory and removed at exit. FONTCONFIG_FILE naming the
// configuration FontSet answers makes them the only fonts; the set's fontconfig cache is the
// "cache" folder beside it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchfonts {

namespace fs = std::filesystem;

inline const char kSmallFont[] = ORV_SOURCE_DIR "/tests/fuzz/corpus/fontfile/dejavu_subset.ttf";

inline void PutBig16(std::vector<uint8_t>& v, unsigned x) { v.push_back(uint8_t(x >> 8)), v.push_back(uint8_t(x)); }
inline void SetBig32(uint8_t* p, uint32_t x)
{
    p[0] = uint8_t(x >> 24), p[1] = uint8_t(x >> 16), p[2] = uint8_t(x >> 8), p[3] = uint8_t(x);
}

// The font with a new name table (family, subfamily, full and PostScript names) appended.
inline std::vector<uint8_t> Renamed(const std::vector<uint8_t>& font, const std::string& family)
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
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// The benchmark's own temporary folder, removed at exit.
inline fs::path BenchRoot()
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("orv-font-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("orv-font-bench-" + std::to_string(getpid())), ec);
        });
        return dir;
    }();
    return root;
}

// A private fontconfig set of `families` font files; answers its configuration file.
inline fs::path FontSet(int families)
{
    const fs::path dir = BenchRoot() / ("set-" + std::to_string(families));
    if (fs::exists(dir / "fonts.conf"))
        return dir / "fonts.conf";
    fs::create_directories(dir / "fonts");
    std::ifstream in(kSmallFont, std::ios::binary);
    const std::vector<uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < families; ++i) {
        const std::vector<uint8_t> font = Renamed(source, "Bench Family " + std::to_string(i));
        std::ofstream(dir / "fonts" / (std::to_string(i) + ".ttf"), std::ios::binary)
            .write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
    }
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                      << "</dir><cachedir>" << (dir / "cache").string()
                                      << "</cachedir></fontconfig>\n";
    return dir / "fonts.conf";
}

}  // namespace benchfonts
