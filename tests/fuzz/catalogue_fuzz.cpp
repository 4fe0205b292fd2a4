// The catalogue's readers of its data files: the input is split into an item position index
// and data file, a thumbnail position index and data file, and a content data file (the
// content keys point into it at fixed positions), then every item is loaded, every thumbnail
// expanded and every stored content read. Damaged files must be refused, never crash, read
// past their bytes or take memory a damaged size asks for.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/cataloguefiles.h"
#include "content/datatables.h"
#include "content/keyedtables.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint32_t kContentPositions[] = {0, 16, 64, 256, 1024, 4096};

// "K0", "K1", ...: formatted, not added to a literal (g++ -O3 warns falsely of that).
std::string KeyName(size_t i)
{
    char name[24];
    std::snprintf(name, sizeof name, "K%zu", i);
    return name;
}

// One directory for the run with the content keys, removed when the process ends.
const std::string& WorkDirectory()
{
    // Kept on the heap: the removal at exit runs after static strings are gone.
    static const std::string* directory = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-fuzz-catalogue-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDirectory(), ec);
        });
        auto* made = new std::string(pattern);
        CCIndexFile keys;
        if (keys.Open((*made + "/CAT.CDR").c_str(), nullptr, CCIndexFile::CreateFlag) != 0)
            std::abort();
        for (size_t i = 0; i < std::size(kContentPositions); ++i) {
            CContentKey key;
            key.SetKind(CContentKey::Stored);
            key.SetItemNumber(uint32_t(i + 1));
            if (keys.AddString(KeyName(i).c_str(), key.GetBuffer().GetData(), CContentKey::DataSize, kContentPositions[i], 1,
                               FALSE) != 0)
                std::abort();
        }
        keys.Close();
        return made;
    }();
    return *directory;
}

void WriteFile(const char* extension, const uint8_t* data, size_t size)
{
    std::ofstream(WorkDirectory() + "/CAT" + extension, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const char* extensions[] = {".IDR", ".IDT", ".TDR", ".TDT"};
    size_t lengths[4];
    for (auto& length : lengths)
        length = input.Word();
    const uint8_t* part = input.Rest();
    size_t left = input.RestSize();
    for (int i = 0; i < 4; ++i) {
        const size_t n = std::min(lengths[i], left);
        WriteFile(extensions[i], part, n);
        part += n;
        left -= n;
    }
    WriteFile(".CDT", part, left);

    CCatalogueFiles files;
    files.SetBasePath((WorkDirectory() + "/CAT").c_str());
    files.SetOpenMode(CCatalogueFiles::ReadOnlyMode);
    for (int16_t type : {CCatalogueFiles::ContentTable, CCatalogueFiles::ThumbnailTable, CCatalogueFiles::ItemTable})
        if (files.OpenTableFiles(type) != 0)
            std::abort();  // the files are all there
    CItemTable items;
    items.Bind(files.GetStorageFile(4), files.GetStorageFile(5));
    CThumbnailTable thumbnails;
    thumbnails.Bind(files.GetStorageFile(2), files.GetStorageFile(3));
    CContentTable content;
    content.Bind(files.GetKeyedFile(0), files.GetStorageFile(0));

    fuzz::Guarded([&] {
        const int32_t count = std::min(items.GetIndex().GetCount(), 64);
        for (int32_t n = 1; n <= count; ++n) {
            CItemRecord item;
            if (items.ReadItem(n, &item) == 0)
                fuzz::Guarded([&] { items.LoadItem(&item); });
        }
    });
    fuzz::Guarded([&] {
        const int32_t count = std::min(thumbnails.GetIndex().GetCount(), 64);
        for (int32_t n = 1; n <= count; ++n) {
            CThumbnailRecord record;
            CThumbnailPixels pixels;
            fuzz::Guarded([&] {
                if (thumbnails.ReadPixels(n, record, pixels) == 0 &&
                    pixels.rows.size() != size_t((pixels.width * pixels.bitsPerPixel + 31) / 32 * 4) * pixels.height)
                    std::abort();
            });
        }
    });
    for (size_t i = 0; i < std::size(kContentPositions); ++i)
        fuzz::Guarded([&] {
            std::vector<uint8_t> bytes;
            content.ReadContent(KeyName(i).c_str(), bytes);
        });
    return 0;
}
