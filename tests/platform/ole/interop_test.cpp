// Files we write, read by the distribution's independent readers (python3-olefile and
// libgsf's gsf tool), and files gsf writes, read by us: the same tree, names, storage
// times and classes, and stream bytes.
#include <cstdio>
#include <ostream>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/ole/storage.h"
#include "tests/platform/ole/ole_test_support.h"

namespace {

// Runs a shell command; answers its exit status and what it wrote to stdout.
int RunCommand(const std::string& command, std::string& out)
{
    // Cleared first, so one string can serve several commands and is empty when popen fails.
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[65536];
    size_t got;
    // The length from fread goes to append, so zero bytes in the output, as gsf cat may give, come
    // through.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    int status = pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, which cannot be mixed up with a
    // real status of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Inside single quotes the shell leaves every character as it is, blanks included. A quote in the
// string therefore closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Eight lower-case hex digits with leading zeros, the same form as the lister script's %08x,
// because the two are compared as text.
std::string Crc(const std::string& bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    return text;
}

// Sorting takes the reader's own order of listing out of the comparison.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Prints one tab-separated line for each element and one for the root, in the form
// OlefileReadsOurFile builds for its expected lines; a change to one needs the same change in the
// other. With raise_defects set, olefile raises an exception for defects of that level and above,
// so the script ends with a nonzero status and the test stops there.
constexpr const char* OlefileLister = R"PY(
import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for path in ole.listdir(streams=True, storages=True):
    e = ole.direntries[ole._find(path)]
    name = '/'.join(path)
    if e.entry_type == olefile.STGTY_STREAM:
        data = ole.openstream(path).read()
        print('stream\t%s\t%d\t%08x' % (name, len(data), zlib.crc32(data)))
    else:
        print('storage\t%s\t%d\t%d\t%s' % (name, e.createTime, e.modifyTime, e.clsid))
print('root\t%s' % ole.root.clsid)
)PY";

// Holds a function instead of a finished tree, so the large trees are built when a test runs and
// not while the cases are registered.
struct InteropCase {
    const char* name;
    std::function<OleTree()> make;
};
void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }

OleTree InteropSample()
{
    OleTree tree = SampleTree();
    // gsf cannot make a file name with a control character; the other names stay.
    tree.streams.erase("Embedding1/\x01Ole");
    // The same 20 bytes, from the same seed, under a name a file can have, so the storage keeps
    // its number of streams.
    tree.streams["Embedding1/Ole"] = PatternBytes(20, 5);
    return tree;
}

class OleInterop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(OleInterop, OlefileReadsOurFile)
{
    OleTempDir dir;
    OleTree tree = GetParam().make();
    std::string path = dir.File("ours.orv");
    WriteOleFile(path, tree);

    // The times and classes olefile should see on the storages.
    std::vector<std::string> expected;
    {
        // The block releases the root before olefile opens the path.
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Out()),
                  S_OK);
        // Comes out as 00020906-0000-0000-C000-000000000046 in the root line: the first byte pair
        // of the array, C0 00, forms the fourth group.
        CLSID clsid{0x00020906, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        ASSERT_EQ(root->SetClass(clsid), S_OK);
        uint64_t t = 0x01D9000000000000ull;
        for (const auto& storage : tree.storages) {
            Ref<IStorage> s;
            ASSERT_EQ(OpenStoragePath(root.get(), storage, s.Out(), false), S_OK);
            // A FILETIME is a 64-bit count in two halves: the first t gives low 0 and high
            // 0x01D90000. The modification time is 7 later, so swapped times would show, and the
            // step of 1000 tells the storages apart.
            FILETIME created{DWORD(t), DWORD(t >> 32)}, modified{DWORD(t + 7), DWORD((t + 7) >> 32)};
            // With a null name the times go to the storage the call is made on.
            ASSERT_EQ(s->SetElementTimes(nullptr, &created, nullptr, &modified), S_OK);
            expected.push_back("storage\t" + storage + "\t" + std::to_string(t) + "\t" + std::to_string(t + 7) + "\t");
            t += 1000;
        }
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    for (const auto& [name, bytes] : tree.streams)
        expected.push_back("stream\t" + name + "\t" + std::to_string(bytes.size()) + "\t" + Crc(bytes));
    expected.push_back("root\t00020906-0000-0000-C000-000000000046");
    std::sort(expected.begin(), expected.end());

    std::string script = dir.File("list.py");
    WriteWholeFile(script, std::vector<uint8_t>(OlefileLister, OlefileLister + std::strlen(OlefileLister)));
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(path), out), 0) << out;
    std::vector<std::string> lines = SortedLines(out);
    // Storage lines end with olefile's class text, which for these is empty.
    for (auto& line : lines)
        if (line.rfind("storage\t", 0) == 0)
            line = line.substr(0, line.rfind('\t') + 1);
    EXPECT_EQ(lines, expected);
}

TEST_P(OleInterop, GsfReadsOurFile)
{
    OleTempDir dir;
    OleTree tree = GetParam().make();
    std::string path = dir.File("ours.orv");
    WriteOleFile(path, tree);
    std::string out;
    ASSERT_EQ(RunCommand("gsf list " + Quote(path), out), 0) << out;
    OleTree listed;
    std::map<std::string, size_t> sizes;
    // Group 1 is d or f, group 2 the size and group 3 the rest of the line; the time between them
    // is optional. "f 4095 Below cutoff" gives f, 4095 and "Below cutoff", so blanks in names
    // survive. Lines of another shape are passed over.
    std::regex row(R"(^([df])\s+(?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\s+)?(\d+) (.*)$)");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // The matches point into line, so they must be used before the next getline changes it.
        std::smatch m;
        if (!std::regex_match(line, m, row) || m[3] == "*root*")
            continue;
        // gsf lists a storage without children as an empty file.
        if (m[1] == "d" || (m[2] == "0" && tree.storages.count(m[3])))
            listed.storages.insert(m[3]);
        else
            sizes[m[3]] = std::stoul(m[2]);
    }
    EXPECT_EQ(listed.storages, tree.storages);
    std::map<std::string, size_t> expectedSizes;
    for (const auto& [name, bytes] : tree.streams)
        expectedSizes[name] = bytes.size();
    EXPECT_EQ(sizes, expectedSizes);
    // The bytes of a few streams, the largest among them.
    int checked = 0;
    for (const auto& [name, bytes] : tree.streams) {
        // The counter is compared before it is raised: the first nine streams, 0 to 8, are read,
        // and after them only those of 100,000 bytes or more. The tree of 1,000 small streams thus
        // needs nine runs of gsf.
        if (checked++ > 8 && bytes.size() < 100000)
            continue;
        ASSERT_EQ(RunCommand("gsf cat " + Quote(path) + " " + Quote(name), out), 0) << name;
        EXPECT_EQ(out.size(), bytes.size()) << name;
        // EXPECT_TRUE keeps the bytes, up to 7.3 million of them, out of the failure message; the
        // line before reports the sizes.
        EXPECT_TRUE(out == bytes) << name;
    }
}

TEST_P(OleInterop, WeReadWhatGsfWrote)
{
    OleTempDir dir;
    OleTree tree = GetParam().make();
    // gsf archives the files and folders it is given: the tree goes under one folder.
    std::string top = dir.File("top");
    std::filesystem::create_directory(top);
    OleTree expected;
    expected.storages.insert("top");
    for (const auto& storage : tree.storages) {
        std::filesystem::create_directories(top + "/" + storage);
        expected.storages.insert("top/" + storage);
    }
    // WriteWholeFile makes no folders, so the parent of each stream has to be among the tree's
    // storages, which are made first.
    for (const auto& [name, bytes] : tree.streams) {
        WriteWholeFile(top + "/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        expected.streams["top/" + name] = bytes;
    }
    std::string path = dir.File("gsf.ole");
    std::string out;
    // Run from inside the directory, so that gsf is given the bare folder name "top", with which
    // the expected paths begin. Its output is thrown away; only the exit status tells of a
    // failure.
    ASSERT_EQ(RunCommand("cd " + Quote(dir.Path()) + " && gsf createole gsf.ole top >/dev/null 2>&1", out), 0) << out;
    ASSERT_EQ(StgIsStorageFile(path.c_str()), S_OK);
    EXPECT_EQ(ReadOleFile(path), expected);
}

// Another writer's names that ours may not hold ("!") or that have no CP1252 spelling are not
// listed: every name the enumeration gives opens, and the others are still read past.
TEST(OleForeignNames, TheEnumerationListsOnlyWhatOpens)
{
    OleTempDir dir;
    const std::string top = dir.File("top");
    std::filesystem::create_directory(top);
    const auto bytes = [](size_t n, int seed) {
        const std::string pattern = PatternBytes(n, seed);
        return std::vector<uint8_t>(pattern.begin(), pattern.end());
    };
    WriteWholeFile(top + "/plain", bytes(10, 1));
    WriteWholeFile(top + "/caf\xC3\xA9", bytes(11, 2));  // é is CP1252's 0xE9
    WriteWholeFile(top + "/a!b", bytes(12, 3));
    WriteWholeFile(top + "/\xCE\xA9mega", bytes(13, 4));  // Greek capital omega: not CP1252
    std::string out;
    ASSERT_EQ(RunCommand("cd " + Quote(dir.Path()) + " && gsf createole gsf.ole top >/dev/null 2>&1", out), 0) << out;
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(dir.File("gsf.ole").c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             root.Out()),
              S_OK);
    Ref<IStorage> folder;
    ASSERT_EQ(root->OpenStorage("top", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, folder.Out()), S_OK);
    Ref<IEnumSTATSTG> e;
    ASSERT_EQ(folder->EnumElements(0, nullptr, 0, e.Out()), S_OK);
    std::vector<std::string> listed;
    STATSTG stat;
    // The name is copied into the list before it is freed, and the copy is what opens the stream.
    // A name that was listed but could not be opened would fail here.
    while (e->Next(1, &stat, nullptr) == S_OK) {
        listed.push_back(stat.pwcsName);
        CoTaskMemFree(stat.pwcsName);
        Ref<IStream> stream;
        EXPECT_EQ(folder->OpenStream(listed.back().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()),
                  S_OK)
            << listed.back();
    }
    std::sort(listed.begin(), listed.end());
    // Names come back in CP1252: the two bytes C3 A9 on disk are the single byte E9 here. The
    // names with the exclamation mark and the omega are absent.
    EXPECT_EQ(listed, (std::vector<std::string>{"caf\xE9", "plain"}));
}

// Both names and trees reach the three tests above through GetParam(). ManySmallTree needs the
// lambda because a default argument is not part of a function's type; here it also puts the
// streams under a storage. The last argument makes the case names part of the test names, so they
// must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trees, OleInterop,
                         ::testing::Values(InteropCase{"Sample", InteropSample},
                                           InteropCase{"ManySmallStreams", [] { return ManySmallTree("Many"); }},
                                           InteropCase{"PastSixPointEightMegabytes", PastSixPointEightMegabytes}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
