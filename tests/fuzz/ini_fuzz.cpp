// INI files: parsed, every section and key listed and looked up, edited and written out;
// the written text must parse to as many sections.
#include <cstdio>
#include <cstdlib>

#include "platform/kernel/ini_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniText ini = IniText::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> sections = ini.SectionNames();
    for (const std::string& section : sections) {
        if (auto header = ini.FindSection(section)) {
            for (const std::string& key : ini.KeyNames(*header)) {
                ini.Lookup(section, key);
                if (auto line = ini.FindKey(*header, key))
                    ini.ValueAt(*line);
            }
        }
    }
    // Written and read again, the file has the same sections. (Their names may lose a
    // carriage return at the line end: lines are split at LF with one CR before it dropped.)
    std::string text = ini.Serialize();
    if (IniText::Parse(text).SectionNames().size() != sections.size()) {
        std::fprintf(stderr, "the written file has another number of sections\n");
        std::abort();
    }
    if (!sections.empty()) {
        ini.SetValue(sections.front(), "FuzzKey", "value");
        ini.DeleteKey(sections.back(), "FuzzKey");
        ini.DeleteSection(sections.back());
    }
    ini.SetValue("New Section", "Key", "v");
    ini.Serialize();
    return 0;
}
