// Files of quoted strings (the Global merge-field names): parsed; every string kept is 1 to
// the longest length, holds no quote, no carriage return and no zero byte, and the list
// written back in the file's own form parses to the same strings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressbook/stringlistfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CString> list;
    const BOOL read = ParseQuotedStringList(data, size, list);
    std::string written;
    for (const CString& s : list) {
        if (s.IsEmpty() || s.GetLength() > stringlist::kMaxString || std::strlen(s) != static_cast<size_t>(s.GetLength()) ||
            s.Find('"') >= 0 || s.Find('\r') >= 0) {
            std::fprintf(stderr, "a string of %d characters was kept as it is not allowed\n", s.GetLength());
            std::abort();
        }
        written += "\"" + s.str() + "\";\n";
    }
    std::vector<CString> again;
    if (!ParseQuotedStringList(reinterpret_cast<const BYTE*>(written.data()), written.size(), again) ||
        again != list) {
        std::fprintf(stderr, "the written list reads back otherwise (the input %s)\n", read ? "read" : "failed");
        std::abort();
    }
    return 0;
}
