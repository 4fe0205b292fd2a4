// Content INI files: the input is the one content INI file of a small installation; the
// scan keeps what opens, and every collection is looked up, sorted, asked for its folders
// and its catalogue, and asked whether its items sit on a volume that can go. Nothing may
// crash, loop without end or be written.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/appprofile.h"
#include "app/core/pathmanager.h"
#include "content/collectionbridge.h"
#include "content/collectionlist.h"
#include "platform/kernel/dosfs.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// One installation for the run (program drive P:), removed when the process ends.
const std::string& WorkDirectory()
{
    static const std::string* directory = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-fuzz-collections-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDirectory(), ec);
        });
        std::filesystem::create_directories(pattern + "/CONTENT");
        std::ofstream(pattern + "/stoplist.txt") << "the\n";
        return new std::string(pattern);
    }();
    return *directory;
}

CPathManager& Paths()
{
    static CPathManager* paths = [] {
        SetDriveMapping('P', WorkDirectory(), DRIVE_FIXED);
        SetProgramDrive('P');
        SetModuleFileNameOverride("P:\\ORV.EXE");
        auto* manager = new CPathManager;
        manager->Open();
        manager->m_prompt = FALSE;
        manager->SetUserDirectory("USER001");
        CAppProfile profile;
        profile.SetMachineFile("P:\\ORV.INI");
        profile.SetUserProfile("");
        manager->ReadSettings(profile);
        InstallContentCollections(*manager);
        return manager;
    }();
    return *paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPathManager& paths = Paths();
    std::ofstream(WorkDirectory() + "/CONTENT/FUZZ.INI", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CCollectionList& list = GetCollectionList();
    list.Clear();
    list.ScanContentIniFiles();
    list.SortAll();
    CContentCollections& content = *paths.GetContent();
    for (int16_t type = 0; type < CContentCollection::TypeCount; ++type)
        for (int i = 0; i < list.GetCount(type); ++i) {
            CContentCollection* collection = list.GetCollection(i, type);
            if (list.FindCollectionByName(collection->GetBaseName()) == nullptr || list.IndexOf(collection) < 0 ||
                list.FindByNumber(collection->GetNumber()) == nullptr)
                std::abort();
            CString folder, name;
            for (const auto& [extension, directory] : collection->GetPaths())
                content.GetCollectionDirectory(collection->GetBaseName(), extension.c_str(), folder);
            content.GetFriendlyName(collection->GetName(), name);
            std::string item = "[[G:" + collection->GetBaseName().str() + "]]\\ITEM";
            paths.IsOnRemovableVolume(item.c_str());
            DWORD stored = 0;
            content.GetItemStoredSize(collection->GetBaseName(), "ITEM", &stored);
            list.GetThumbnailTable(collection->GetNumber());
        }
    list.CloseCachedTables();
    list.Clear();
    return 0;
}
