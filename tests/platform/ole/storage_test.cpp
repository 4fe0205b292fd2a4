// The storage and stream objects: trees written and read back, names, modes,
// transactions, delete-on-release, sharing, and commits that fail at each step.
#include <cstring>
#include <ostream>
#include <filesystem>
#include <functional>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ole/compoundfile.h"
#include "platform/ole/storage.h"
#include "platform/ole/storagefiles.h"
#include "tests/platform/ole/ole_test_support.h"

namespace {

// Drives the storage and stream objects through their interface and checks the outcome by reading
// the tree back, by looking at raw file bytes and by the HRESULT that a refused call returns. The
// tests work in temporary directories and mostly compare OleTree values. A root opened exclusively
// keeps other opens out, so it is released before its file is read back by path. The commit
// failure tests share g_steps and g_failAt with the hook CountingStep; they set the counters
// around the code they measure and put the former hook back.
constexpr DWORD ReadWriteExclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// For elements inside a root; the tests open read-only roots with STGM_SHARE_DENY_WRITE instead.
constexpr DWORD ReadExclusive = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Reads a little-endian field straight from the file's bytes; at + 4 must lie within them.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string ReadStream(IStorage* storage, const char* name)
{
    Ref<IStream> stream;
    EXPECT_EQ(storage->OpenStream(name, nullptr, ReadExclusive, 0, stream.Out()), S_OK) << name;
    // The function returns a value, so ASSERT_ cannot leave it; this return keeps a failed open
    // from being used.
    if (!stream)
        return {};
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
    ULONG got = 0;
    EXPECT_EQ(stream->Read(bytes.data(), ULONG(bytes.size()), &got), S_OK);
    // Cut to what was read, so a short read shows as a shorter string and not as trailing zeros.
    bytes.resize(got);
    return bytes;
}

// STGM_CREATE replaces a stream that is already there, which is how the tests change contents. The
// stream is released on return, so the element can be opened again, but nothing is committed here.
void PutStream(IStorage* storage, const char* name, const std::string& bytes)
{
    Ref<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, ReadWriteExclusive | STGM_CREATE, 0, 0, stream.Out()), S_OK) << name;
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
}

// The tree is made inside the test; registering the cases builds none of them.
struct TreeCase {
    const char* name;
    std::function<OleTree()> make;
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class OleTreeRoundTrip : public ::testing::TestWithParam<TreeCase> {};

TEST_P(OleTreeRoundTrip, ReadsBackWhatItWrote)
{
    OleTempDir dir;
    OleTree tree = GetParam().make();
    std::string path = dir.File("tree.orv");
    WriteOleFile(path, tree);
    EXPECT_EQ(ReadOleFile(path), tree);
    // The file is one a reader of the format accepts as it stands.
    std::shared_ptr<ole::Node> root;
    EXPECT_EQ(ole::ParseCompoundFile(ReadWholeFile(path), root), S_OK);
}

// EmptyRoot adds the tree without any element, where the root has no child to point to.
INSTANTIATE_TEST_SUITE_P(Trees, OleTreeRoundTrip,
                         ::testing::Values(TreeCase{"Sample", SampleTree},
                                           TreeCase{"ManySmallStreams", [] { return ManySmallTree(); }},
                                           TreeCase{"PastSixPointEightMegabytes", PastSixPointEightMegabytes},
                                           TreeCase{"EmptyRoot", [] { return OleTree{}; }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OleFormat, FilesPastSixPointEightMegabytesCarryTheirFatListInDifatSectors)
{
    OleTempDir dir;
    std::string path = dir.File("big.orv");
    WriteOleFile(path, PastSixPointEightMegabytes());
    std::vector<uint8_t> image = ReadWholeFile(path);
    // Offset 44 of the header counts the FAT sectors, 72 the DIFAT sectors, and 68 names the first
    // DIFAT sector.
    uint32_t fatSectors = Le32(image, 44), difatSectors = Le32(image, 72);
    EXPECT_GT(fatSectors, 109u);
    // The header lists 109 FAT sectors, and a DIFAT sector lists 127 more and uses its last four
    // bytes as a link. Adding 126 rounds up: 110 to 236 FAT sectors need one DIFAT sector, 237
    // need two.
    EXPECT_EQ(difatSectors, (fatSectors - 109 + 126) / 127);
    // 0xFFFFFFFE is the end-of-chain mark, found here when there is no DIFAT sector.
    EXPECT_NE(Le32(image, 68), 0xFFFFFFFEu);
}

// Checks one storage's sibling tree in the raw directory: names in the format's order,
// a black root, no red node with a red child, the same number of black nodes on every path.
struct RawDirectory {
    std::vector<uint8_t> image;
    size_t Entry(uint32_t index) const { return 512 + size_t(index) * 128; }  // one directory run from sector 0
    std::u16string Name(uint32_t index) const
    {
        std::u16string name;
        size_t at = Entry(index);
        // The stored length counts the terminator: "n0" takes 6 bytes, so i is 0 and 2.
        for (size_t i = 0; i + 2 < size_t(image[at + 64]); i += 2)
            name.push_back(char16_t(image[at + i] | image[at + i + 1] << 8));
        return name;
    }
    // Byte 67 is the node's colour: 0 is red, 1 is black.
    bool Red(uint32_t index) const { return image[Entry(index) + 67] == 0; }
    uint32_t Left(uint32_t index) const { return Le32(image, Entry(index) + 68); }
    uint32_t Right(uint32_t index) const { return Le32(image, Entry(index) + 72); }
    uint32_t Child(uint32_t index) const { return Le32(image, Entry(index) + 76); }

    // Black height, or -1 when a rule is broken; appends the names in order.
    int Walk(uint32_t index, bool parentRed, std::vector<std::u16string>& names) const
    {
        // 0xFFFFFFFF means no entry. An empty subtree counts as one black node, so a single black
        // node has height 1 + 1 = 2 and a valid tree never gives 0.
        if (index == 0xFFFFFFFF)
            return 1;
        if (parentRed && Red(index))
            return -1;
        int left = Walk(Left(index), Red(index), names);
        // Added between the two subtrees, which gives the names in the tree's order, smallest
        // first.
        names.push_back(Name(index));
        int right = Walk(Right(index), Red(index), names);
        // A broken rule deeper down arrives as -1 and is passed on up. Two broken sides would be
        // equal, so the signs are tested as well as the difference.
        if (left < 0 || right < 0 || left != right)
            return -1;
        return left + (Red(index) ? 0 : 1);
    }
};

TEST(OleFormat, SiblingsFormARedBlackTreeInTheFormatsOrder)
{
    // Counts of 1, 3 and 7 fill the levels of a tree exactly; 2, 4, 5, 8 and 9 leave the last
    // level partly filled, where colours are easiest to get wrong.
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 100, 1000}) {
        SCOPED_TRACE(count);
        OleTempDir dir;
        // The numbers in the names do not repeat: 1009 is prime and does not divide 7919, so each
        // i below 1009 has its own remainder. For i = 1 it is 856, giving "Name856".
        OleTree tree;
        // Names of several lengths and cases, so that both rules of the order decide.
        for (int i = 0; i < count; ++i)
            tree.streams.emplace(std::string(i % 3 == 0 ? "n" : "Name").append(std::to_string(i * 7919 % 1009)), "x");
        std::string path = dir.File("order.orv");
        WriteOleFile(path, tree);
        RawDirectory raw{ReadWholeFile(path)};
        // Entry 0 is the root, and its child field names the top of the sibling tree.
        uint32_t top = raw.Child(0);
        ASSERT_NE(top, 0xFFFFFFFFu);
        EXPECT_FALSE(raw.Red(top));
        std::vector<std::u16string> names;
        EXPECT_GT(raw.Walk(top, false, names), 0);
        // A walk that stops at a broken rule leaves names out; without this check the order of the
        // rest could still look right.
        ASSERT_EQ(names.size(), tree.streams.size());
        // Neighbours must be strictly in order after upper-casing, so a repeated name fails as
        // well. The format puts shorter names first: "n0" comes before "Name856" whatever their
        // letters.
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_TRUE(ole::NameLess()(ole::UpperName(names[i - 1]), ole::UpperName(names[i])))
                << ole::NarrowName(names[i - 1]) << " before " << ole::NarrowName(names[i]);
    }
}

TEST(OleNames, AreFoundWithoutCaseAndCheckedOnCreation)
{
    OleTempDir dir;
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(dir.File("names.orv").c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
    PutStream(root.get(), "ORV Document", "abc");
    EXPECT_EQ(ReadStream(root.get(), "orv document"), "abc");
    Ref<IStream> stream;
    // The name differs only in case and STGM_CREATE is missing, so this is a clash and not a
    // second stream.
    EXPECT_EQ(root->CreateStream("ORV DOCUMENT", ReadWriteExclusive, 0, 0, stream.Out()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->OpenStream("Missing", nullptr, ReadExclusive, 0, stream.Out()), STG_E_FILENOTFOUND);
    Ref<IStorage> sub;
    // A stream asked for as a storage is reported as not found, just like a name that does not
    // exist.
    EXPECT_EQ(root->OpenStorage("ORV Document", nullptr, ReadExclusive, nullptr, 0, sub.Out()), STG_E_FILENOTFOUND);
    // The long name has 32 characters, one more than fits: an entry has 64 bytes, enough for 31
    // UTF-16 units and the terminator. The name with 31 characters is accepted below. Renaming
    // checks the new name by the same rules.
    for (const char* bad : {"", "abcdefghijklmnopqrstuvwxyz012345", "a/b", "a\\b", "a:b", "a!b"}) {
        EXPECT_EQ(root->CreateStream(bad, ReadWriteExclusive, 0, 0, stream.Out()), STG_E_INVALIDNAME) << bad;
        EXPECT_EQ(root->RenameElement("ORV Document", bad), STG_E_INVALIDNAME) << bad;
    }
    EXPECT_EQ(root->CreateStream("abcdefghijklmnopqrstuvwxyz01234", ReadWriteExclusive, 0, 0, stream.Out()), S_OK);
    // CP1252 names survive the file's UTF-16.
    PutStream(root.get(), "Caf\xE9 \x80", "euro");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The stream and the exclusive root have to go before the path can be opened again.
    stream.Reset();
    root.Reset();
    OleTree tree = ReadOleFile(dir.File("names.orv"));
    EXPECT_EQ(tree.streams.count("Caf\xE9 \x80"), 1u);
}

TEST(OleElements, RenameAndDestroyAsTheSaveRoadDoes)
{
    OleTempDir dir;
    std::string path = dir.File("save.orv");
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), ReadWriteExclusive | STGM_CREATE | STGM_TRANSACTED, 0, root.Out()), S_OK);
    PutStream(root.get(), "ORV Document", "old");
    PutStream(root.get(), "ORV Temp Document", "new");
    // A rename never replaces an existing element, so the old document has to be destroyed before
    // the new one can take its name.
    EXPECT_EQ(root->RenameElement("ORV Temp Document", "ORV Document"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement("Missing", "Other"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement("Missing"), STG_E_FILENOTFOUND);
    Ref<IStream> open;
    // Held open on purpose: it must not stop the element from being destroyed.
    ASSERT_EQ(root->OpenStream("ORV Document", nullptr, ReadWriteExclusive, 0, open.Out()), S_OK);
    EXPECT_EQ(root->DestroyElement("ORV Document"), S_OK);
    // An object open on a destroyed element is told so.
    char byte;
    ULONG got = 0;
    EXPECT_EQ(open->Read(&byte, 1, &got), STG_E_REVERTED);
    EXPECT_EQ(root->RenameElement("ORV Temp Document", "ORV Document"), S_OK);
    ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
    open.Reset();
    root.Reset();
    OleTree tree = ReadOleFile(path);
    EXPECT_EQ(tree.streams, (std::map<std::string, std::string>{{"ORV Document", "new"}}));
}

TEST(OleElements, OpenOnceAtATime)
{
    OleTempDir dir;
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(dir.File("once.orv").c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
    PutStream(root.get(), "S", "x");
    Ref<IStream> first, second;
    ASSERT_EQ(root->OpenStream("S", nullptr, ReadWriteExclusive, 0, first.Out()), S_OK);
    EXPECT_EQ(root->OpenStream("S", nullptr, ReadWriteExclusive, 0, second.Out()), STG_E_ACCESSDENIED);
    // STGM_CREATE does not help here: an element that is open cannot be replaced either.
    EXPECT_EQ(root->CreateStream("S", ReadWriteExclusive | STGM_CREATE, 0, 0, second.Out()), STG_E_ACCESSDENIED);
    // The element is free as soon as its only stream object is released, with no commit between.
    first.Reset();
    EXPECT_EQ(root->OpenStream("S", nullptr, ReadWriteExclusive, 0, second.Out()), S_OK);
}

TEST(OleElements, CopyToCopiesTheWholeTreeExceptExclusions)
{
    OleTempDir dir;
    std::string source = dir.File("source.orv");
    WriteOleFile(source, SampleTree());
    Ref<IStorage> from, to;
    ASSERT_EQ(StgOpenStorage(source.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, from.Out()), S_OK);
    ASSERT_EQ(StgCreateDocfile(nullptr, ReadWriteExclusive | STGM_CREATE | STGM_DELETEONRELEASE, 0, to.Out()), S_OK);
    // "Contents" is in both trees and takes the source's bytes; "Kept" is only in the destination
    // and stays. The copy merges into what is there and does not empty it first.
    PutStream(to.get(), "Contents", "replaced by the copy");
    PutStream(to.get(), "Kept", "kept");
    ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, to.get()), S_OK);
    OleTree expected = SampleTree();
    expected.streams["Kept"] = "kept";
    EXPECT_EQ(ReadOleTree(to.get()), expected);

    Ref<IStorage> partial;
    ASSERT_EQ(StgCreateDocfile(nullptr, ReadWriteExclusive | STGM_CREATE, 0, partial.Out()), S_OK);
    // Exclusions match without regard to case and take the whole storage with them. Of the
    // sample's eight streams three lie under Embedding1, so five are left. The list ends with a
    // null pointer.
    char embedding[] = "EMBEDDING1";
    char* exclude[] = {embedding, nullptr};
    ASSERT_EQ(from->CopyTo(0, nullptr, exclude, partial.get()), S_OK);
    OleTree tree = ReadOleTree(partial.get());
    EXPECT_EQ(tree.storages, (std::set<std::string>{"Empty storage"}));
    EXPECT_EQ(tree.streams.size(), 5u);
    // A read-only source cannot be a destination.
    EXPECT_EQ(to->CopyTo(0, nullptr, nullptr, from.get()), STG_E_ACCESSDENIED);
}

TEST(OleTransactions, CommitRevertAndReleaseWithoutCommit)
{
    OleTempDir dir;
    std::string path = dir.File("t.orv");
    WriteOleFile(path, SampleTree());
    // The exact bytes, so that even a rewrite with the same tree would be noticed below.
    std::vector<uint8_t> committed = ReadWholeFile(path);
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive | STGM_TRANSACTED, nullptr, 0, root.Out()),
                  S_OK);
        PutStream(root.get(), "Contents", "changed");
        ASSERT_EQ(root->DestroyElement("Embedding1"), S_OK);
        Ref<IStream> open;
        ASSERT_EQ(root->OpenStream("ORV Document", nullptr, ReadWriteExclusive, 0, open.Out()), S_OK);
        // Brings back the replaced stream and the destroyed storage. The root itself stays usable,
        // but the stream opened before the call is cut off.
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(open->Write("x", 1, nullptr), STG_E_REVERTED);
        EXPECT_EQ(ReadOleTree(root.get()), SampleTree());
        // Changed again and dropped: the file stays as committed.
        PutStream(root.get(), "Contents", "dropped");
    }
    EXPECT_EQ(ReadWholeFile(path), committed);
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive | STGM_TRANSACTED, nullptr, 0, root.Out()),
                  S_OK);
        PutStream(root.get(), "Contents", "committed");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Changed after the commit, so the revert must go back to the committed text and not to
        // the state at opening.
        PutStream(root.get(), "Contents", "after the commit");
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(ReadStream(root.get(), "Contents"), "committed");
    }
    OleTree expected = SampleTree();
    expected.streams["Contents"] = "committed";
    EXPECT_EQ(ReadOleFile(path), expected);
}

TEST(OleTransactions, DirectModeWritesAtTheLastReleaseAndReadOnlyCannotWrite)
{
    OleTempDir dir;
    std::string path = dir.File("d.orv");
    WriteOleFile(path, SampleTree());
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out()),
                  S_OK);
        Ref<IStream> stream;
        // Changes are refused in a read-only root at every door: creating, opening for writing,
        // destroying and committing. Opening for reading works, but that stream refuses to write.
        EXPECT_EQ(root->CreateStream("New", ReadWriteExclusive, 0, 0, stream.Out()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->OpenStream("Contents", nullptr, ReadWriteExclusive, 0, stream.Out()), STG_E_ACCESSDENIED);
        ASSERT_EQ(root->OpenStream("Contents", nullptr, ReadExclusive, 0, stream.Out()), S_OK);
        EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement("Contents"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_ACCESSDENIED);
    }
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive, nullptr, 0, root.Out()), S_OK);
        // Declared after the root, so it is released first; the root's release then writes the
        // file, though no one called Commit.
        Ref<IStorage> sub;
        ASSERT_EQ(root->OpenStorage("Embedding1", nullptr, ReadWriteExclusive, nullptr, 0, sub.Out()), S_OK);
        PutStream(sub.get(), "Added", "direct");
    }
    OleTree expected = SampleTree();
    expected.streams["Embedding1/Added"] = "direct";
    EXPECT_EQ(ReadOleFile(path), expected);
}

TEST(OleTransactions, ObjectsOutlivingTheirRootAreRevertedNotDangling)
{
    OleTempDir dir;
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(dir.File("r.orv").c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(root->CreateStorage("Sub", ReadWriteExclusive, 0, 0, sub.Out()), S_OK);
    Ref<IStream> stream;
    ASSERT_EQ(sub->CreateStream("S", ReadWriteExclusive, 0, 0, stream.Out()), S_OK);
    // Drops the root's only reference while the storage and the stream under it are still held.
    root.Reset();
    EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_REVERTED);
    Ref<IStream> other;
    EXPECT_EQ(sub->CreateStream("T", ReadWriteExclusive, 0, 0, other.Out()), STG_E_REVERTED);
    // The root's release has written "Sub" and given up the file, since this open succeeds with
    // both objects still alive.
    EXPECT_EQ(ReadOleFile(dir.File("r.orv")).storages, (std::set<std::string>{"Sub"}));
}

TEST(OleDeleteOnRelease, TheFileGoesWithTheLastReference)
{
    OleTempDir dir;
    std::string path = dir.File("~abcD");
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_DELETEONRELEASE | STGM_CREATE | ReadWriteExclusive, 0, root.Out()),
              S_OK);
    PutStream(root.get(), "ORV Document", "working copy");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_TRUE(std::filesystem::exists(path));
    root->AddRef();
    // Release returns the references that are left. With one left the file must stay.
    EXPECT_EQ(root->Release(), 1u);
    EXPECT_TRUE(std::filesystem::exists(path));
    root.Reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    // No other file, such as one used during the commit, is left behind either.
    EXPECT_TRUE(dir.Names().empty());

    // Without a name the file is a new one in the temporary directory.
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | ReadWriteExclusive, 0, root.Out()), S_OK);
    STATSTG stat;
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The only way to learn the chosen path, which Stat gives in full. The copy is needed after
    // the string is freed.
    std::string temp = stat.pwcsName;
    CoTaskMemFree(stat.pwcsName);
    // The file is a valid compound file from its creation on, before any commit, and this question
    // is answered although the root holds it exclusively.
    EXPECT_EQ(StgIsStorageFile(temp.c_str()), S_OK);
    root.Reset();
    // Removed on release although STGM_DELETEONRELEASE was not passed this time.
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(OleSharing, ExclusiveOpensExcludeEveryOtherOpen)
{
    OleTempDir dir;
    std::string path = dir.File("shared.orv");
    WriteOleFile(path, SampleTree());
    Ref<IStorage> reader1, reader2, writer;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, reader1.Out()),
              S_OK);
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, reader2.Out()),
              S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive, nullptr, 0, writer.Out()),
              STG_E_SHAREVIOLATION);
    // STGM_CREATE does not get past the share mode: a file that others are reading cannot be
    // replaced.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), ReadWriteExclusive | STGM_CREATE, 0, writer.Out()), STG_E_SHAREVIOLATION);
    reader1.Reset();
    reader2.Reset();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive, nullptr, 0, writer.Out()), S_OK);
    // A commit moves the share mode to the new file.
    ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, reader1.Out()),
              STG_E_SHAREVIOLATION);
    // The writer itself goes on reading its tree after the commit.
    EXPECT_EQ(ReadOleTree(writer.get()), SampleTree());
}

// Descriptors of this process open on files that no longer have a name.
int DeletedFilesOpen()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor may be closed between the listing and this call; ec is then set and the
        // entry is not counted. Linux adds " (deleted)" to the link of an open file whose name is
        // gone.
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        count += !ec && target.ends_with(" (deleted)");
    }
    return count;
}

TEST(OleSharing, ALargeFileCreatedOverIsClosedAndTheNewOneHoldsTheShareMode)
{
    // The replaced file is closed off the creating thread: it must still go, and the new
    // file must keep others out from the start.
    OleTempDir dir;
    std::string path = dir.File("large.orv");
    OleTree large;
    large.streams["Big"] = PatternBytes(6 << 20, 3);
    WriteOleFile(path, large);
    // Compared with later counts, since the process may already hold such descriptors for other
    // reasons.
    const int before = DeletedFilesOpen();
    Ref<IStorage> root, other;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), ReadWriteExclusive | STGM_CREATE | STGM_TRANSACTED, 0, root.Out()), S_OK);
    // Asked straight after the creation, without waiting for the old file to be closed.
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, other.Out()),
              STG_E_SHAREVIOLATION);
    // Waits at most 200 times 10 ms, two seconds, and stops as soon as the old file is closed.
    for (int wait = 0; wait < 200 && DeletedFilesOpen() > before; ++wait)
        usleep(10000);
    EXPECT_EQ(DeletedFilesOpen(), before);
    EXPECT_EQ(ReadOleTree(root.get()), OleTree{});
    // Released so that the last open can show that nothing else still holds the path.
    root.Reset();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive, nullptr, 0, other.Out()), S_OK);
}

TEST(OleFiles, OpenAndCreateFailuresAreClear)
{
    OleTempDir dir;
    Ref<IStorage> root;
    EXPECT_EQ(
        StgOpenStorage(dir.File("missing").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out()),
        STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(dir.File("missing").c_str()), STG_E_FILENOTFOUND);
    std::string flat = dir.File("flat.orv");
    WriteWholeFile(flat, std::vector<uint8_t>(1000, 'a'));
    // A file of another kind is an answer, S_FALSE, and not an error, while opening the same file
    // fails.
    EXPECT_EQ(StgIsStorageFile(flat.c_str()), S_FALSE);
    EXPECT_EQ(StgOpenStorage(flat.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out()),
              STG_E_FILEALREADYEXISTS);
    // Without STGM_CREATE an existing file is refused, and the next line checks that its bytes
    // were not touched.
    EXPECT_EQ(StgCreateDocfile(flat.c_str(), ReadWriteExclusive, 0, root.Out()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(ReadWholeFile(flat), std::vector<uint8_t>(1000, 'a'));
    ASSERT_EQ(StgCreateDocfile(flat.c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
    EXPECT_EQ(StgIsStorageFile(flat.c_str()), S_OK);
    EXPECT_FALSE(root.get() == nullptr);
}

TEST(OleStreams, SeekSizeReadWriteAndLocks)
{
    OleTempDir dir;
    std::string path = dir.File("s.orv");
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(root->CreateStream("S", ReadWriteExclusive, 0, 0, s.Out()), S_OK);
    ULARGE_INTEGER at;
    // Seeking past the end of the empty stream is allowed. Three bytes written at 10 make the size
    // 13, and the gap reads as zeros.
    ASSERT_EQ(s->Seek(LARGE_INTEGER{10}, STREAM_SEEK_SET, &at), S_OK);
    ASSERT_EQ(s->Write("end", 3, nullptr), S_OK);
    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 13u);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    // 13 - 14 would be position -1, which is refused; so is 7, which is none of the three seek
    // origins.
    EXPECT_EQ(s->Seek(LARGE_INTEGER{-14}, STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(LARGE_INTEGER{0}, 7, &at), STG_E_INVALIDFUNCTION);
    ASSERT_EQ(s->Seek(LARGE_INTEGER{-13}, STREAM_SEEK_END, &at), S_OK);
    char buffer[20];
    ULONG got = 0;
    // Asks for 20 bytes and gets 13 with S_OK; the next read, at the end, gives S_OK and none.
    ASSERT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
    ASSERT_EQ(got, 13u);
    EXPECT_EQ(std::string(buffer, got), std::string(10, '\0') + "end");
    ASSERT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s->LockRegion(ULARGE_INTEGER{0}, ULARGE_INTEGER{1}, 1), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->UnlockRegion(ULARGE_INTEGER{0}, ULARGE_INTEGER{1}, 1), STG_E_INVALIDFUNCTION);

    // Across the mini-stream cutoff both ways, and the position past a shrunk end.
    Ref<IStream> grow, shrink;
    ASSERT_EQ(root->CreateStream("Grow", ReadWriteExclusive, 0, 0, grow.Out()), S_OK);
    ASSERT_EQ(grow->Write(PatternBytes(100, 1).data(), 100, nullptr), S_OK);
    // Commits 100 bytes as a small stream, so that the growth to 5000 has to move it over the 4096
    // cutoff. "Shrink" goes the other way, from 5000 to 10. The final sizes are written when the
    // root is released.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(grow->SetSize(ULARGE_INTEGER{5000}), S_OK);
    ASSERT_EQ(root->CreateStream("Shrink", ReadWriteExclusive, 0, 0, shrink.Out()), S_OK);
    ASSERT_EQ(shrink->Write(PatternBytes(5000, 2).data(), 5000, nullptr), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(shrink->SetSize(ULARGE_INTEGER{10}), S_OK);
    // The write left the position at 5000, and shrinking to 10 bytes does not make a read there
    // fail; it finds nothing.
    ASSERT_EQ(shrink->Read(buffer, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The streams go before the root, whose release then writes the file.
    s.Reset();
    grow.Reset();
    shrink.Reset();
    root.Reset();
    OleTree tree = ReadOleFile(path);
    // The 4900 bytes added by SetSize must be zeros.
    EXPECT_EQ(tree.streams["Grow"], PatternBytes(100, 1) + std::string(4900, '\0'));
    EXPECT_EQ(tree.streams["Shrink"], PatternBytes(5000, 2).substr(0, 10));
}

TEST(OleStorages, TimesClassAndStateBitsAreKept)
{
    OleTempDir dir;
    std::string path = dir.File("times.orv");
    CLSID clsid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    FILETIME created{0x11111111, 0x01D00000}, modified{0x22222222, 0x01D10000};
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), ReadWriteExclusive | STGM_CREATE, 0, root.Out()), S_OK);
        Ref<IStorage> sub;
        ASSERT_EQ(root->CreateStorage("Embedding1", ReadWriteExclusive, 0, 0, sub.Out()), S_OK);
        STATSTG fresh;
        ASSERT_EQ(sub->Stat(&fresh, STATFLAG_NONAME), S_OK);
        // A new storage gets a creation time of its own.
        EXPECT_NE(fresh.ctime.dwHighDateTime, 0u);
        ASSERT_EQ(sub->SetClass(clsid), S_OK);
        // The second argument is the mask of bits to change: 0xF opens the low four to the value
        // 5, which is read back below.
        ASSERT_EQ(sub->SetStateBits(0x5, 0xF), S_OK);
        // Set through the parent by name while the storage is open; a name that does not exist is
        // reported.
        ASSERT_EQ(root->SetElementTimes("Embedding1", &created, nullptr, &modified), S_OK);
        EXPECT_EQ(root->SetElementTimes("Missing", &created, nullptr, &modified), STG_E_FILENOTFOUND);
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out()), S_OK);
    Ref<IStorage> sub;
    ASSERT_EQ(root->OpenStorage("Embedding1", nullptr, ReadExclusive, nullptr, 0, sub.Out()), S_OK);
    STATSTG stat;
    ASSERT_EQ(sub->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_STREQ(stat.pwcsName, "Embedding1");
    // Only a Stat that asks for the name hands out a string to free; the calls with
    // STATFLAG_NONAME have none.
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    EXPECT_TRUE(stat.clsid == clsid);
    EXPECT_EQ(stat.grfStateBits, 5u);
    EXPECT_EQ(stat.ctime.dwLowDateTime, created.dwLowDateTime);
    EXPECT_EQ(stat.ctime.dwHighDateTime, created.dwHighDateTime);
    EXPECT_EQ(stat.mtime.dwLowDateTime, modified.dwLowDateTime);
    EXPECT_EQ(stat.mtime.dwHighDateTime, modified.dwHighDateTime);
}

TEST(OleSpace, FreedSectorsDoNotStayInTheFile)
{
    OleTempDir dir;
    std::string path = dir.File("space.orv");
    WriteOleFile(path, SampleTree());
    auto small = std::filesystem::file_size(path);
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive | STGM_TRANSACTED, nullptr, 0, root.Out()),
              S_OK);
    PutStream(root.get(), "Big", PatternBytes(3'000'000, 3));
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // More than the data alone: 3,000,000 bytes are rounded up to 5,860 whole sectors, and the FAT
    // grows too.
    EXPECT_GT(std::filesystem::file_size(path), small + 3'000'000);
    ASSERT_EQ(root->DestroyElement("Big"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // Exactly the first size again, so the space of the destroyed stream is given back by the
    // commit.
    EXPECT_EQ(std::filesystem::file_size(path), small);
}

// Fails the nth step of writing a file with ENOSPC, counting every step.
int g_steps = 0;
// Steps count from 0, so -1 makes none of them fail.
int g_failAt = -1;
// Compares first and counts afterwards: with g_failAt at 2 the third step fails. The result is an
// errno value, 0 meaning go on.
int CountingStep() { return g_steps++ == g_failAt ? ENOSPC : 0; }

TEST(OleCommitFailure, AFailureAtAnyStepLeavesTheCommittedFileUnchanged)
{
    OleTempDir dir;
    std::string path = dir.File("f.orv");
    OleTree before = SampleTree();
    // A little over two chunks, so the file takes at least three writes and a failure can also
    // fall between them.
    before.streams["Large"] = PatternBytes(2 * ole::WriteChunk + 100, 8);
    WriteOleFile(path, before);
    std::vector<uint8_t> committed = ReadWholeFile(path);

    g_steps = 0;
    g_failAt = -1;
    ole::IoStepHook old = ole::SetIoStepHook(CountingStep);
    {
        // A commit of a changed tree takes: the new file, its writes, the flush, the rename.
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive | STGM_TRANSACTED, nullptr, 0, root.Out()),
                  S_OK);
        PutStream(root.get(), "Large", PatternBytes(2 * ole::WriteChunk + 300, 9));
        // Set back after the opening and the change, so that only the steps of the commit are
        // counted.
        g_steps = 0;
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    int steps = g_steps;
    // One step for the new file, three or more writes, one flush and one rename.
    EXPECT_GE(steps, 6);
    // The counting run has changed the file; the loop needs the original bytes again.
    WriteWholeFile(path, committed);

    // Fails each counted step in turn. The commit in the loop must take at least as many steps as
    // the counted one, or the last rounds would meet no failure and the check for STG_E_MEDIUMFULL
    // would not hold.
    for (int failAt = 0; failAt < steps; ++failAt) {
        SCOPED_TRACE(failAt);
        {
            Ref<IStorage> root;
            ASSERT_EQ(
                StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive | STGM_TRANSACTED, nullptr, 0, root.Out()),
                S_OK);
            PutStream(root.get(), "Large", PatternBytes(2 * ole::WriteChunk + 300, 9));
            ASSERT_EQ(root->DestroyElement("Embedding1"), S_OK);
            g_steps = 0;
            g_failAt = failAt;
            EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
            // Switched off before the root is released and the file read, so the failure hits the
            // commit alone.
            g_failAt = -1;
        }
        EXPECT_EQ(ReadWholeFile(path), committed);
        // The unfinished new file must be gone as well.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.orv"});
    }
    ole::SetIoStepHook(old);
    EXPECT_EQ(ReadOleFile(path), before);
}

TEST(OleCommitFailure, ADirectModeReleaseThatCannotWriteKeepsTheOldFile)
{
    OleTempDir dir;
    std::string path = dir.File("g.orv");
    WriteOleFile(path, SampleTree());
    std::vector<uint8_t> committed = ReadWholeFile(path);
    g_steps = 0;
    // The second step, counting from 0, so some of the writing has already begun when it fails.
    g_failAt = 1;
    ole::IoStepHook old = ole::SetIoStepHook(CountingStep);
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, ReadWriteExclusive, nullptr, 0, root.Out()), S_OK);
        PutStream(root.get(), "Contents", "lost");
        // The last statement before the root's release, which does the writing here, so the steps
        // are counted from there. Release returns a reference count and no HRESULT, so the test
        // can only look at the file.
        g_steps = 0;
    }
    // The hook is global: left in place, it would go on counting and failing steps in later tests.
    ole::SetIoStepHook(old);
    g_failAt = -1;
    EXPECT_EQ(ReadWholeFile(path), committed);
}

}  // namespace
