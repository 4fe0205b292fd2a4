// Resource scripts: compiled from text with no files around them; a script that compiles
// must give a bundle that the loader takes, with every name found again.
#include <cstdio>
#include <cstdlib>

#include "platform/resources/bundle.h"
#include "platform/resources/rc.h"
#include "tests/fuzz/fuzz_support.h"

using namespace orv::res;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CompiledScript compiled;
    try {
        compiled =
            CompileScriptText(std::string_view(reinterpret_cast<const char*>(data), size), "/nonexistent/fuzz.rc");
    } catch (const ScriptError&) {
        return 0;
    }
    std::string error;
    auto bundle = ResourceBundle::FromBytes(compiled.bundle, &error);
    if (!bundle) {
        std::fprintf(stderr, "the compiler wrote a bundle its loader refuses: %s\n", error.c_str());
        std::abort();
    }
    for (const ResourceBundle::Entry& entry : bundle->Entries())
        if (bundle->Find(entry.type, entry.name) != &entry) {
            std::fprintf(stderr, "a compiled resource is not found by its own name\n");
            std::abort();
        }
    return 0;
}
