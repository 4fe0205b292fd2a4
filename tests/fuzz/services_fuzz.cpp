// The application services' readers of outside bytes: the input is taken as a colour
// file, a virtual file list, a user list, a document stream header and a path (macro or
// file reference). None may crash, read past its input or loop without end; a user list
// that is refused is left unchanged.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/documentstorage.h"
#include "app/core/pathmanager.h"
#include "app/core/systemcolors.h"
#include "app/core/userlist.h"
#include "app/core/virtualfilelist.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// One directory for the run, removed when the process ends.
const std::string& WorkDirectory()
{
    // Kept on the heap: the removal at exit runs after static strings are gone.
    static const std::string* directory = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-fuzz-services-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDirectory(), ec);
        });
        return new std::string(pattern);
    }();
    return *directory;
}

std::string WriteFile(const char* name, const uint8_t* data, size_t size)
{
    std::string path = WorkDirectory() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string colors = WriteFile("colors.clr", data, size);
    CSystemColorList list;
    ReadSystemColors(colors.c_str(), list);

    CVirtualFileListReader reader(colors.c_str());
    if (reader.Open() == 0 && reader.ReadBaseLine())
        for (int i = 0; i < 10000 && reader.ReadEntry(); ++i) {
        }

    std::string users = WriteFile("users.dat", data, size);
    INT16 count = 0;
    INT16 number = FindOrAddUser("Fuzz User", users.c_str(), &count);
    if (number < 0 && std::filesystem::file_size(users) != size) {
        std::fprintf(stderr, "a refused user list was changed\n");
        std::abort();
    }

    fuzz::CBoundedByteDevice device(data, size);
    uint16_t tag = 0, kind = 0, reserved = 0;
    ReadDocumentHeader(&device, &tag, &kind, &reserved);

    static CPathManager* paths = [] {
        auto* manager = new CPathManager;
        manager->SetProgramDirectory("C:\\ORV\\");
        manager->SetUserDirectory("USER001");
        manager->m_prompt = FALSE;
        return manager;
    }();
    std::string text(reinterpret_cast<const char*>(data), size < 600 ? size : 600);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    char out[CPathManager::kPath], side[CPathManager::kSide];
    paths->ExpandMacro(text.c_str(), out, side);
    paths->ResolvePath(text.c_str(), out, FALSE, TRUE, nullptr);
    paths->ResolvePath(text.c_str(), out, TRUE, FALSE, nullptr);
    paths->MakeVirtualPath(text.c_str(), out);
    paths->MakeFileReference(text.c_str(), text.c_str());
    paths->IsOnRemovableVolume(text.c_str());
    return 0;
}
