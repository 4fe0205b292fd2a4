/*
 * Exercises the document storage against real files: creating, flushing, committing, reopening,
 * checking the header, converting older files, and opening under sharing, read-only and full-disk
 * conditions. The tests build a project with CreateProject, InitDocumentRecord, Flush and Commit
 * in that order, let the storage close, then open the file through a new storage and look at what
 * reached the disk. Names beginning [[D]] are resolved through the program-wide path manager,
 * which the fixture prepares, while the later tests pass plain host paths. Conversion relies on
 * program-wide services that a test installs and the fixture resets.
 */
#include "app/core/documentstorage.h"

#include "app/core/olderdocuments.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/objecttable.h"
#include "pageobjects/pagerecord.h"
#include "tests/pageobjects/objecttablewriter.h"

#include "pageobjects/objecttypes.h"
#include "platform/ole/storage.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/scratch_filesystem.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "text/fonts/fontserver.h"

#include <gtest/gtest.h>

namespace {

// Makes [[D]] stand for P:\USER001\PROJECTS, so a test can create a file by its [[D]] name and
// inspect the same file through Host. The base set-up has to run first, because the drives, paths
// and profile used here belong to it.
class DocumentStorageTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        paths.SetUserDirectory("USER001");
        paths.ReadSettings(profile);
        std::filesystem::create_directories(DosPathToHost("P:\\") + "/USER001/PROJECTS");
        SetGlobalPathManager();
        // A converted file gets its first page.
        RegisterPageObjectTypes();
    }
    void TearDown() override
    {
        // The services are program-wide, so an importer installed by one test would still be there
        // for the next, and the conversion test's expected -21 depends on finding none.
        SetConversionServices(CConversionServices{});
        ServicesTest::TearDown();
    }
    // The storage resolves names through the program-wide path manager.
    void SetGlobalPathManager()
    {
        // Given the same drive table, user directory and profile as the fixture's own path
        // manager, so both resolve a name to the same place.
        CPathManager& global = GetPathManager();
        global.SetDriveTable(&drives);
        global.Open();
        global.SetUserDirectory("USER001");
        global.ReadSettings(profile);
    }
    std::string Host(const std::string& dos) { return DosPathToHost(dos); }
    static DirectoryCreationBlock Block()
    {
        // The kind and page width are read back from the directory record after reopening, so a
        // change here must be matched in the first test.
        DirectoryCreationBlock block;
        block.m_kind = 2;
        block.m_variant = 1;
        block.m_pageWidth = 0x3F480;
        block.m_pageHeight = 0x49D40;
        return block;
    }
};

TEST_F(DocumentStorageTest, AProjectIsCreatedFlushedReopenedAndRecognised)
{
    {
        CDocumentStorage storage;
        ASSERT_EQ(storage.CreateProject("[[D]]\\CARD.ORV"), 0);
        ASSERT_EQ(storage.InitDocumentRecord(Block()), 0);
        ASSERT_EQ(storage.Flush(), 0);
        ASSERT_EQ(storage.Commit(), 0);
        storage.Close();
        storage.Close();  // a second close has nothing left to release
        EXPECT_FALSE(storage.HasRootStorage());
    }
    std::string host = Host("P:\\USER001\\PROJECTS\\CARD.ORV");
    ASSERT_EQ(StgIsStorageFile(host.c_str()), S_OK);

    CDocumentStorage storage;
    ASSERT_EQ(storage.Open("[[D]]\\CARD.ORV", FALSE), 0);
    EXPECT_TRUE(storage.HasRootStorage());
    // Starts at 9 so that the zero expected below proves CheckHeader wrote the value.
    uint16_t tag = 0, kind = 0, reserved = 9;
    ASSERT_EQ(storage.CheckHeader(&tag, &kind, &reserved, FALSE), 0);
    EXPECT_EQ(tag, 0x4E4A);
    EXPECT_EQ(kind, 256);
    EXPECT_EQ(reserved, 0);
    // The database begins right after the header: 28 bytes of text ending in 0x1A, one zero byte,
    // then three two-byte words for tag, kind and reserved, which makes 35.
    EXPECT_EQ(storage.GetDatabase()->GetBase(), 35);
    // The document's text is measured through its own font server, which finds the document's
    // faces and styles in this database.
    ASSERT_NE(storage.GetFontServer(), nullptr);
    // The link must hold in both directions, since the database hands out the font server and the
    // font server looks up its records in the database.
    EXPECT_EQ(storage.GetDatabase()->GetFontServer(), storage.GetFontServer());
    EXPECT_EQ(storage.GetFontServer()->GetDatabase(), storage.GetDatabase());
    ERRORCODE error = 0;
    // Record 2 is the document directory that InitDocumentRecord wrote. Each successful lock in
    // this test is paired with a ReleaseRecord.
    auto* directory = static_cast<CDocumentDirectory*>(storage.GetDatabase()->LockRecord(2, &error, 2));
    ASSERT_NE(directory, nullptr) << error;
    EXPECT_EQ(directory->m_kind, 2);
    EXPECT_EQ(directory->m_pageWidth, 0x3F480);
    ASSERT_NE(directory->m_fieldList, 0);
    CDatabaseRecord* fields = storage.GetDatabase()->LockRecord(directory->m_fieldList, &error, 12);
    EXPECT_NE(fields, nullptr);
    ReleaseRecord(fields);
    ReleaseRecord(directory);
}

TEST_F(DocumentStorageTest, ATemplateOpensAsADocumentInItsWorkingStream)
{
    {
        // There is no explicit Close here: leaving the block destroys the storage, which lets the
        // file go before it is opened again below.
        CDocumentStorage storage;
        ASSERT_EQ(storage.CreateProject("[[D]]\\BASE.ORT", 257), 0);
        ASSERT_EQ(storage.InitDocumentRecord(Block()), 0);
        ASSERT_EQ(storage.Flush(), 0);
        ASSERT_EQ(storage.Commit(), 0);
    }
    CDocumentStorage storage;
    ASSERT_EQ(storage.Open("[[D]]\\BASE.ORT", FALSE), 0);
    uint16_t tag = 0, kind = 0, reserved = 0;
    // CheckHeader reports the kind it found, 257 for a template, and also changes the kind in the
    // working stream to 256, which the read below confirms.
    ASSERT_EQ(storage.CheckHeader(&tag, &kind, &reserved, FALSE), 0);
    EXPECT_EQ(kind, 257);
    // The stream now says document.
    ASSERT_EQ(storage.GetStorageFile()->Seek(31, 0), 0);
    BYTE word[2] = {};
    ASSERT_EQ(storage.GetStorageFile()->Read(word, 2), 0);
    // The low byte comes first: 0x00 then 0x01 gives 256.
    EXPECT_EQ(word[0] | word[1] << 8, 256);
    // With EditTemplates set the kind stays.
    storage.Close();
    CDocumentStorage editing;
    editing.SetEditTemplates(TRUE);
    ASSERT_EQ(editing.Open("[[D]]\\BASE.ORT", FALSE), 0);
    ASSERT_EQ(ReadDocumentHeader(editing.GetStorageFile(), &tag, &kind, &reserved, TRUE), 0);
    EXPECT_EQ(kind, 256);  // the earlier working copy was written back on close
}

std::string Bytes(std::initializer_list<int> values)
{
    // Building the string value by value keeps zero bytes, at which a plain string literal would
    // be cut off when converted.
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// One stream and the answer expected for it. The tag and kind are compared only when the result is
// 0; in refused cases they merely show what the bytes hold.
struct HeaderCase {
    const char* name;
    std::string bytes;
    ERRORCODE result;
    uint16_t tag, kind;
};

TEST_F(DocumentStorageTest, HeadersAreFoundInShortStreamsAndStrangersRefused)
{
    const std::string text = "Corvelliant Opal Document\r\n\x1A";
    // The words are stored low byte first, so 4A 4E is the tag 0x4E4A and 00 01 is the kind 256.
    std::string tagged = text + Bytes({0, 0x4A, 0x4E, 0x00, 0x01, 0, 0});
    // The older header is shorter: three letters, 0x1A, a zero, the tag and the kind, 9 bytes with
    // no reserved word. In the "no end of text" case the 300 letters push the 0x1A out to offset
    // 327, too far for the reader to accept.
    const HeaderCase cases[] = {
        {"short current", tagged, 0, 0x4E4A, 256},
        {"older", "OLD" + Bytes({0x1A, 0, 0xA5, 0x43, 5, 0}), 0, 0x43A5, 5},
        {"no end of text", std::string(300, 'a') + tagged, -14, 0, 0},
        {"empty", "", -14, 0, 0},
        {"other tag", text + Bytes({0, 0x11, 0x22, 0, 1, 0, 0}), -14, 0x2211, 0},
        {"other kind", text + Bytes({0, 0x4A, 0x4E, 0x2C, 0x01, 0, 0}), -14, 0x4E4A, 300},
        {"cut short", text + Bytes({0, 0x4A}), -14, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        std::string path = dir.File("header.bin");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the storage file opens them. It also truncates what the previous case left.
        std::ofstream(path, std::ios::binary) << c.bytes;
        CStorageFile file(path.c_str());
        uint16_t tag = 0, kind = 0, reserved = 7;
        EXPECT_EQ(ReadDocumentHeader(&file, &tag, &kind, &reserved), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(tag, c.tag) << c.name;
            EXPECT_EQ(kind, c.kind) << c.name;
            EXPECT_EQ(reserved, 0) << c.name;
            int32_t at = 0;
            file.Tell(&at);
            // Reading must stop exactly behind the header, because the database or the older
            // file's objects start there.
            EXPECT_EQ(at, c.tag == 0x43A5 ? 9 : 35) << c.name;
        }
        file.Close();
    }
}

// The import callback captures nothing, so it leaves what it was given and how often it ran in
// these globals.
CConversionProject g_imported;
int g_imports = 0;

TEST_F(DocumentStorageTest, AnOlderFileIsRecognisedByItsTagAndConvertedByItsExtension)
{
    // 9 header bytes and the 7 of "objects" make the 16 bytes checked at the end.
    Put("P:\\USER001\\PROJECTS\\OLD.BAN", "OLD" + Bytes({0x1A, 0, 0xA5, 0x43, 5, 0}) + "objects");
    CDocumentStorage storage;
    ASSERT_EQ(storage.Open("[[D]]\\OLD.BAN", FALSE), 0);
    EXPECT_FALSE(storage.HasRootStorage());
    uint16_t tag = 0, kind = 0, reserved = 0;
    // Without leave to convert, an older file is refused with -14, yet its tag is still reported
    // so the caller can tell what it is.
    EXPECT_EQ(storage.CheckHeader(&tag, &kind, &reserved, FALSE), -14);
    EXPECT_EQ(tag, 0x43A5);
    // The import is not there yet: not available.
    EXPECT_EQ(storage.CheckHeader(&tag, &kind, &reserved, TRUE), -21);

    CConversionServices services;
    services.describeProject = [](const CConversionProject& project, DirectoryCreationBlock& block, RECT& printable) {
        block.m_kind = project.type;
        block.m_pageWidth = 1000;
        block.m_pageHeight = 2000;
        printable = RECT{10, 10, 990, 1990};
        return BOOL(TRUE);
    };
    services.importObjectTable = [](CDocumentDatabase*, const RECT&, const CConversionProject& project,
                                    CStorageDevice* old, uint16_t tag) {
        g_imported = project;
        ++g_imports;
        char bytes[7] = {};
        // Getting "objects" here proves that the importer receives the device positioned just past
        // the older header.
        old->Read(bytes, 7);
        return std::string(bytes, 7) == "objects" && tag == 0x43A5 ? ERRORCODE(0) : ERRORCODE(-11);
    };
    SetConversionServices(services);
    // The same storage is asked a third time, so the earlier -14 and -21 must leave it fit for
    // another try.
    ASSERT_EQ(storage.CheckHeader(&tag, &kind, &reserved, TRUE), 0);
    EXPECT_EQ(g_imports, 1);
    EXPECT_EQ(g_imported.type, 3);
    ERRORCODE error = 0;
    auto* directory = static_cast<CDocumentDirectory*>(storage.GetDatabase()->LockRecord(2, &error, 2));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->m_kind, 3);
    EXPECT_EQ(directory->GetPageCount(), 1);
    ReleaseRecord(directory);
    // The original file is untouched.
    EXPECT_EQ(std::filesystem::file_size(Host("P:\\USER001\\PROJECTS\\OLD.BAN")), 16u);

    // The extension is matched without regard to case, an unknown one falls back to type 1, and a
    // dot in a folder name does not count as an extension.
    EXPECT_EQ(ChooseConversionProject("C:\\X\\A.car").type, 2);
    EXPECT_EQ(ChooseConversionProject("A.CAL").type, 4);
    EXPECT_EQ(ChooseConversionProject("A.XYZ").type, 1);
    EXPECT_EQ(ChooseConversionProject("C:\\DIR.BAN\\FILE").type, 1);
}

// With the import installed, an older poster opens as a document whose page holds what the
// older file placed; a file of another tag is not taken for one.
TEST_F(DocumentStorageTest, AnOlderPosterOpensWithItsObjects)
{
    const std::vector<uint8_t> bytes = OlderPosterWithOneFill();
    Put("P:\\USER001\\PROJECTS\\OLD.PST", std::string(bytes.begin(), bytes.end()));

    CConversionServices services;
    services.describeProject = [](const CConversionProject& project, DirectoryCreationBlock& block, RECT& printable) {
        block.m_kind = project.type;
        block.m_pageWidth = 1000;
        block.m_pageHeight = 2000;
        printable = RECT{10, 10, 990, 1990};
        return BOOL(TRUE);
    };
    SetConversionServices(services);
    InstallOlderDocumentImport();
    // Installing the import must add to the services already set and keep their describeProject.
    EXPECT_EQ(GetConversionServices().describeProject, services.describeProject);

    CDocumentStorage storage;
    ASSERT_EQ(storage.Open("[[D]]\\OLD.PST", FALSE), 0);
    uint16_t tag = 0, kind = 0, reserved = 0;
    ASSERT_EQ(storage.CheckHeader(&tag, &kind, &reserved, TRUE), 0);
    ERRORCODE error = 0;
    auto* directory = static_cast<CDocumentDirectory*>(storage.GetDatabase()->LockRecord(2, &error, 2));
    ASSERT_NE(directory, nullptr);
    // The service described a page 1000 wide, so 19800 shows that the import replaced it with the
    // older file's own size.
    EXPECT_EQ(directory->m_pageWidth, 19800);
    EXPECT_EQ(directory->m_orientation, 1);
    auto* page = dynamic_cast<CPageRecord*>(directory->GetPageData(directory->GetPageEntry(0)));
    ASSERT_NE(page, nullptr);
    auto* fill = dynamic_cast<CFillObject*>(page->m_objects.First());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->m_fill.m_tint, 25);
    EXPECT_EQ(fill->m_common.m_memberNumber, 4);
    EXPECT_EQ(fill->Next(), nullptr);
    ReleaseRecord(directory, TRUE);

    // The current format's tag is not an older one, so it is refused with -14.
    EXPECT_EQ(ImportOlderDocument(storage.GetDatabase(), RECT{}, CConversionProject{}, nullptr, 0x4E4A), -14);
}

// A project with its document record, committed and closed at path (a host path).
void MakeProject(const std::string& path)
{
    // Closed by its destructor on return, so the caller may open the path at once, even for
    // writing.
    CDocumentStorage storage;
    ASSERT_EQ(storage.CreateProject(path.c_str()), 0);
    DirectoryCreationBlock block;
    block.m_kind = 2;
    ASSERT_EQ(storage.InitDocumentRecord(block), 0);
    ASSERT_EQ(storage.Flush(), 0);
    ASSERT_EQ(storage.Commit(), 0);
}

TEST_F(DocumentStorageTest, AProjectOpenedReadOnlySharesReadingAndKeepsWritersOut)
{
    const std::string path = Host("P:\\USER001\\PROJECTS\\SHARED.ORV");
    MakeProject(path);
    {
        CDocumentStorage first, second, writer;
        ASSERT_EQ(first.Open(path.c_str(), TRUE), 0);
        EXPECT_EQ(second.Open(path.c_str(), TRUE), 0);
        uint16_t tag = 0, kind = 0, reserved = 0;
        EXPECT_EQ(second.CheckHeader(&tag, &kind, &reserved, FALSE), 0);
        // A writer is told the project is in use, not that its name is wrong.
        EXPECT_EQ(writer.Open(path.c_str(), FALSE), ERRORCODE_Busy);
    }
    // The readers are gone with their block, so the same open that was refused now succeeds.
    CDocumentStorage writer;
    EXPECT_EQ(writer.Open(path.c_str(), FALSE), 0);
}

TEST_F(DocumentStorageTest, AProjectOnAReadOnlyMediumOpensForReadingAndIsRefusedWritingForWhatItIs)
{
    CScratchFileSystem medium = CScratchFileSystem::Memory(dir.File("medium"), 4 << 20);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Why();
    const std::string path = medium.File("CARD.ORV");
    // The project has to be written before the medium is remounted read-only.
    MakeProject(path);
    ASSERT_TRUE(medium.RemountReadOnly());
    {
        CDocumentStorage writer;
        // The answer differs from the Busy of a project in use, so the user can be told the real
        // reason.
        EXPECT_EQ(writer.Open(path.c_str(), FALSE), ERRORCODE_Denied);
        EXPECT_FALSE(writer.HasRootStorage());
    }
    CDocumentStorage reader;
    ASSERT_EQ(reader.Open(path.c_str(), TRUE), 0);
    uint16_t tag = 0, kind = 0, reserved = 0;
    EXPECT_EQ(reader.CheckHeader(&tag, &kind, &reserved, FALSE), 0);
    EXPECT_EQ(tag, 0x4E4A);
}

TEST_F(DocumentStorageTest, ASaveOnAFullDiskAnswersDiskFullAndLeavesTheLastSave)
{
    CScratchFileSystem disk = CScratchFileSystem::Memory(dir.File("disk"), 512 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string path = disk.File("CARD.ORV");
    MakeProject(path);
    // Taken before the failing save, to be compared byte for byte afterwards.
    const std::vector<uint8_t> saved = dir.Contents(path);
    {
        CDocumentStorage storage;
        ASSERT_EQ(storage.Open(path.c_str(), FALSE), 0);
        // More than the disk holds, after the database's bytes.
        CStorageDevice* stream = storage.GetStorageFile();
        int32_t end = 0;
        ASSERT_EQ(stream->GetLength(&end), 0);
        // Writing from the end leaves the database's own bytes as they were.
        ASSERT_EQ(stream->Seek(end, 0), 0);
        std::vector<uint8_t> block(32768, 0x5A);
        // 24 blocks of 32768 bytes are 786432, more than the disk's 524288. The writes themselves
        // must succeed; it is Commit that reports the shortage.
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(stream->Write(block.data(), static_cast<uint16_t>(block.size())), 0);
        EXPECT_EQ(storage.Commit(), ERRORCODE_ShortWrite);
    }
    // Compared after the storage is destroyed, so closing after a failed commit must not touch the
    // saved file either.
    EXPECT_EQ(dir.Contents(path), saved);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(disk.Path()))
        names.push_back(e.path().filename().string());
    // The failed save must leave no partly written file beside the project.
    EXPECT_EQ(names, std::vector<std::string>{"CARD.ORV"});
}

}  // namespace
