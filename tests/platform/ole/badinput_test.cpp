// The reader on spoiled files: a clear failure code for each, no endless loop, no read
// past the image (the sanitizers watch), and the seed corpus of the fuzzing entry point.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ole/compoundfile.h"
#include "platform/ole/storage.h"
#include "tests/platform/ole/corrupt_images.h"
#include "tests/platform/ole/ole_test_support.h"

// Feeds the compound file reader images that are spoiled, built by hand or taken from the seed
// corpus. Each spoiled case starts from a sound image, breaks it in memory and expects the same
// failure from ParseCompoundFile and, after a trip through a file, from StgOpenStorage. The
// version 4 test writes a minimal image field by field, and the last test holds each seed to what
// its name promises.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

class OleBadInput : public ::testing::TestWithParam<corrupt::Case> {};

TEST_P(OleBadInput, AnswersAClearFailure)
{
    corrupt::Image image = corrupt::Base();
    std::shared_ptr<ole::Node> root;
    // The untouched image has to parse first, so that the failure below can only come from the
    // spoiling.
    ASSERT_EQ(ole::ParseCompoundFile(image, root), S_OK);
    GetParam().spoil(image);
    root.reset();
    EXPECT_EQ(ole::ParseCompoundFile(image, root), GetParam().expected);
    EXPECT_EQ(root, nullptr);

    // The same through a file; a file without the signature is no compound file at all.
    OleTempDir dir;
    std::string path = dir.File("bad.orv");
    WriteWholeFile(path, image);
    Ref<IStorage> storage;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, storage.Out());
    bool signature = ole::HasSignature(image);
    // Once the signature is gone, the expected code of the case applies to the parser only;
    // opening by path answers STG_E_FILEALREADYEXISTS instead.
    EXPECT_EQ(hr, signature ? GetParam().expected : STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgIsStorageFile(path.c_str()), signature ? S_OK : S_FALSE);
    EXPECT_FALSE(storage);
}

INSTANTIATE_TEST_SUITE_P(Spoiled, OleBadInput, ::testing::ValuesIn(corrupt::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OleBadInput, VersionFourFilesAreRead)
{
    // A version 4 file: 4096-byte sectors, the header padded to a whole sector.
    corrupt::Image image(4096 * 3, 0);
    std::memcpy(image.data(), ole::Signature, 8);
    corrupt::Put16(image, 24, 0x3E);
    corrupt::Put16(image, 26, 4);
    corrupt::Put16(image, 28, 0xFFFE);
    // Sizes are stored as powers of two: 12 gives sectors of 4096 bytes and 6 gives mini sectors
    // of 64.
    corrupt::Put16(image, 30, 12);
    corrupt::Put16(image, 32, 6);
    corrupt::Put32(image, 44, 1);  // one FAT sector: sector 1
    corrupt::Put32(image, 48, 0);  // directory: sector 0
    corrupt::Put32(image, 56, 4096);
    corrupt::Put32(image, 60, 0xFFFFFFFE);
    corrupt::Put32(image, 68, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        corrupt::Put32(image, 76 + 4 * i, i == 0 ? 1 : 0xFFFFFFFF);
    // Sector numbers start after the header, so sector n lies at 4096 * (n + 1): the directory,
    // sector 0, at 4096 and the FAT, sector 1, at 8192.
    size_t fat = 4096 * 2;
    for (int i = 0; i < 1024; ++i)
        corrupt::Put32(image, fat + 4 * i, 0xFFFFFFFF);
    // The directory chain ends after its one sector, and the FAT marks its own sector as a FAT
    // sector.
    corrupt::Put32(image, fat, 0xFFFFFFFE);
    corrupt::Put32(image, fat + 4, 0xFFFFFFFD);
    size_t dir = 4096;
    auto entry = [&](int index, const char16_t* name, uint8_t type, uint32_t child) {
        size_t at = dir + 128 * size_t(index);
        size_t n = 0;
        for (; name[n]; ++n)
            corrupt::Put16(image, at + 2 * n, name[n]);
        // The length counts bytes with the closing zero, so "Sub" gives 8. The zero itself is
        // already there, as the image starts out zeroed.
        corrupt::Put16(image, at + 64, uint16_t(2 * n + 2));
        image[at + 66] = type;
        image[at + 67] = 1;
        corrupt::Put32(image, at + 68, 0xFFFFFFFF);
        corrupt::Put32(image, at + 72, 0xFFFFFFFF);
        corrupt::Put32(image, at + 76, child);
        corrupt::Put32(image, at + 116, 0xFFFFFFFE);
    };
    // A sector holds 4096 / 128 = 32 entries, and 0xFFFFFFFF means no neighbour or child. This
    // must run before the two entries are written, or it would wipe the root's link to its child.
    for (int i = 0; i < 32; ++i) {
        corrupt::Put32(image, dir + 128 * size_t(i) + 68, 0xFFFFFFFF);
        corrupt::Put32(image, dir + 128 * size_t(i) + 72, 0xFFFFFFFF);
        corrupt::Put32(image, dir + 128 * size_t(i) + 76, 0xFFFFFFFF);
    }
    entry(0, u"Root Entry", ole::TypeRoot, 1);
    entry(1, u"Sub", ole::TypeStorage, 0xFFFFFFFF);
    std::shared_ptr<ole::Node> root;
    ASSERT_EQ(ole::ParseCompoundFile(image, root), S_OK);
    ASSERT_EQ(root->children.size(), 1u);
    // The entry is stored as "Sub", so finding "sub" shows that names are compared without regard
    // to case.
    EXPECT_TRUE(root->Find(u"sub")->IsStorage());
}

TEST(OleFuzzCorpus, SeedsReplayThroughTheEntryPoint)
{
    std::filesystem::path corpus = std::filesystem::path(ORV_SOURCE_DIR) / "tests/fuzz/corpus/compoundfile";
    int valid = 0, bad = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        std::string name = file.path().filename().string();
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadWholeFile(file.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        // The seeds say by their names whether they are sound.
        std::shared_ptr<ole::Node> root;
        HRESULT hr = ole::ParseCompoundFile(bytes, root);
        if (name.rfind("valid-", 0) == 0) {
            EXPECT_EQ(hr, S_OK);
            ++valid;
        } else {
            EXPECT_TRUE(FAILED(hr));
            ++bad;
        }
    }
    // Without these two checks an empty corpus folder would pass unnoticed.
    EXPECT_GT(valid, 0);
    EXPECT_GT(bad, 0);
}

}  // namespace
