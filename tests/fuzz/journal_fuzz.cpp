// A journal found beside a file that its writer left: the input is the journal, the file a few
// kilobytes of its own. Opening the file puts the journal back (or finds it not the file's own)
// and the file is read whole; then both go.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "storage/journaledfile.h"
#include "storage/storagefile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A directory of this process's own under TMPDIR, removed when the process ends.
const std::string& Directory()
{
    static const std::string directory = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-journal-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const std::string made = mkdtemp(name.data()) ? std::string(name.data()) : std::string();
        static std::string removed;
        removed = made;
        std::atexit([] {
            if (!removed.empty())
                ::rmdir(removed.c_str());
        });
        return made;
    }();
    return directory;
}

bool Put(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (Directory().empty())
        return 0;
    const std::string file = Directory() + "/file.dat", journal = CJournaledFile::JournalPath(file);
    std::vector<uint8_t> content(6000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i * 13);
    if (Put(file, content.data(), content.size()) && Put(journal, data, size)) {
        fuzz::Guarded([&] {
            CStorageFile opened(file.c_str());
            int32_t length = 0;
            if (opened.GetLength(&length) != ERRORCODE_None)
                return;
            std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int32_t>(length, 1 << 20)));
            for (size_t at = 0; at < bytes.size();) {
                uint16_t got = 0;
                const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(0x4000, bytes.size() - at));
                if (opened.Read(bytes.data() + at, piece, &got) != ERRORCODE_None || got == 0)
                    break;
                at += got;
            }
        });
    }
    ::unlink(journal.c_str());
    ::unlink(file.c_str());
    return 0;
}
