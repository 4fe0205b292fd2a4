// The registration database: keys and values as the old calls answer them, the file
// written through and read back, damaged files and bad names refused without writing,
// and document types registered with the desktop (checked with xdg-mime and
// desktop-file-validate).
#include "platform/registry/registry.h"

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The fuzz target's entry point, declared here by hand so that the seed corpus can be replayed as
// an ordinary test. The C linkage has to match its definition.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;
using namespace orv::registry;

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers that need content
// check the size.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a folder and a registry file of its own. Tests call SetRegistryFile again with
// the same path when they want the answers to come from the file and not from what is already in
// memory.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.path();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty root.
        ASSERT_FALSE(root.empty());
        file = root / "registry.dat";
        SetRegistryFile(file.string());
    }
    // Runs while the folder still exists, as the fixture's members are destroyed after TearDown.
    void TearDown() override { SetRegistryFile(""); }
    // The buffer starts zeroed, so a call that fails without touching it gives "". An existing key
    // without a value gives "" too; pass error to tell the two apart.
    static std::string Query(HKEY key, const char* sub, LONG* error = nullptr)
    {
        char buffer[256] = {};
        LONG size = sizeof buffer;
        LONG e = RegQueryValue(key, sub, buffer, &size);
        if (error)
            *error = e;
        return buffer;
    }
    // Runs a command line of the test's own making; its exit code and output.
    static int Run(const std::string& command, std::string* output = nullptr)
    {
        // Error output is joined to standard output, so the messages of a failing tool show up in
        // the test's report.
        FILE* p = ::popen((command + " 2>&1").c_str(), "r");
        if (!p)
            return -1;
        std::string out;
        char buffer[256];
        // Reads to the end before pclose, so the command can't stall on a full pipe or lose its
        // reader while still writing.
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        int status = ::pclose(p);
        if (output)
            *output = out;
        // A command ended by a signal has no exit code and gives -1, the same as one that could
        // not be started.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Members are destroyed in reverse order, so env goes before temp, the folder that its
    // variables point into.
    ScopedTempDir temp{"orv-registry"};
    ScopedEnvironment env;
    fs::path root, file;
};

TEST_F(RegistryTest, ClassRegistrationKeysAreSetQueriedAndKeptInTheFile)
{
    // The document templates' registration: open CLSID (there in a new database), set the
    // type id, its class id and the class's default icon.
    HKEY clsid;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID", &clsid), ERROR_SUCCESS);
    // The size is the length of the text without its terminator: 11 for "Orv Project".
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Project", REG_SZ, "Orv Project", 11), ERROR_SUCCESS);
    // One call makes a key below another through the separator; CLSID under Orv.Project was not
    // created beforehand.
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Project\\CLSID", REG_SZ, "{0003}", 6), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(clsid, "{0003}", REG_SZ, "Orv Project", 11), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValue(clsid, "{0003}\\DefaultIcon", REG_SZ, "P:\\ORVRES.DLL,1", 15), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(clsid), ERROR_SUCCESS);
    // The first close ended the handle, so a second one is refused like any unknown handle.
    EXPECT_EQ(RegCloseKey(clsid), ERROR_BADKEY);

    // Read back from the file alone.
    SetRegistryFile(file.string());
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "orv.project"), "Orv Project");  // names without case
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "CLSID\\{0003}\\DefaultIcon"), "P:\\ORVRES.DLL,1");
    HKEY project;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "ORV.PROJECT", &project), ERROR_SUCCESS);
    EXPECT_EQ(Query(project, "CLSID"), "{0003}");
    // A null sub key asks for the value of the opened key itself.
    EXPECT_EQ(Query(project, nullptr), "Orv Project");
    RegCloseKey(project);

    // Sub keys in the order they were made, with the case they were made with.
    std::vector<std::string> names;
    char name[64];
    // Indexes count up from 0 until a call fails, which marks the end of the list. Keys further
    // down, such as {0003}, must not appear among the names.
    for (DWORD i = 0; RegEnumKey(HKEY_CLASSES_ROOT, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"CLSID", "Orv.Project"}));

    // A key without a value answers ""; deleting takes the whole branch.
    LONG e = -1;
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "CLSID", &e), "");
    EXPECT_EQ(e, ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "clsid\\{0003}"), ERROR_SUCCESS);
    // DefaultIcon was not named in the delete, so its absence shows that the branch went with its
    // parent. The lookups are repeated after a reload to show that the deletion reached the file
    // as well.
    Query(HKEY_CLASSES_ROOT, "CLSID\\{0003}\\DefaultIcon", &e);
    EXPECT_EQ(e, ERROR_BADKEY);
    SetRegistryFile(file.string());
    Query(HKEY_CLASSES_ROOT, "CLSID\\{0003}", &e);
    EXPECT_EQ(e, ERROR_BADKEY);
    // The neighbouring branch must outlive the deletion.
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Orv.Project"), "Orv Project");
}

// A program registers its types at every start: the same value again leaves the file as
// it is; another value is written.
TEST_F(RegistryTest, TheSameValueAgainDoesNotWriteTheFile)
{
    // The file is replaced by a new one at every write: a write shows as another inode.
    auto inode = [&] {
        // A missing file counts as inode 0, so the first check after the write also proves that
        // the file was made.
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Card", REG_SZ, "Orv Card", 8), ERROR_SUCCESS);
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Card", REG_SZ, "Orv Card", 8), ERROR_SUCCESS);
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Card", REG_SZ, "Orv Greeting Card", 17), ERROR_SUCCESS);
    EXPECT_NE(inode(), written);
    SetRegistryFile(file.string());
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Orv.Card"), "Orv Greeting Card");
}

TEST_F(RegistryTest, ValuesAreCutToTheBufferAndTheirSizeIsAnswered)
{
    // Size 0 takes the text up to its terminator: all 11 characters are stored, as the size of 12
    // answered below confirms.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".orp", REG_SZ, "Orv.Project", 0), ERROR_SUCCESS);
    char small[5] = "xxxx";
    LONG size = sizeof small;
    // Five bytes hold "Orv." and a terminator. The size comes back as 12, the 11 characters plus
    // the terminator, so a caller learns how large a buffer to bring.
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".orp", small, &size), ERROR_MORE_DATA);
    EXPECT_STREQ(small, "Orv.");
    EXPECT_EQ(size, 12);
    size = 0;
    // Without a buffer the call is a plain question for the size, and a size of 0 on entry is no
    // error.
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, ".orp", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12);
    // The size given stops the text early.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".orp", REG_SZ, "Orv.Project", 3), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, ".orp"), "Orv");
}

TEST_F(RegistryTest, BadNamesAndHandlesAreRefusedAndNothingIsWritten)
{
    std::string longName(256, 'K');
    // One refused call with the code it must answer. The calls run later in the loop and capture
    // by reference, so longName and out have to be declared before the table.
    struct Case {
        const char* name;
        std::function<LONG()> call;
        LONG code;
    };
    HKEY out;
    const Case cases[] = {
        {"empty_name_inside", [&] { return RegSetValue(HKEY_CLASSES_ROOT, "A\\\\B", REG_SZ, "v", 1); }, ERROR_BADKEY},
        {"trailing_separator", [&] { return RegCreateKey(HKEY_CLASSES_ROOT, "A\\", &out); }, ERROR_BADKEY},
        {"control_character", [&] { return RegCreateKey(HKEY_CLASSES_ROOT, "A\nB", &out); }, ERROR_BADKEY},
        {"name_past_the_limit", [&] { return RegCreateKey(HKEY_CLASSES_ROOT, longName.c_str(), &out); }, ERROR_BADKEY},
        {"missing_key", [&] { return RegOpenKey(HKEY_CLASSES_ROOT, "Nope", &out); }, ERROR_BADKEY},
        {"unknown_handle", [&] { return RegSetValue(HKEY(0x7777), "A", REG_SZ, "v", 1); }, ERROR_BADKEY},
        {"not_text", [&] { return RegSetValue(HKEY_CLASSES_ROOT, "A", 3, "v", 1); }, ERROR_INVALID_PARAMETER},
        {"root_value", [&] { return RegSetValue(HKEY_CLASSES_ROOT, "", REG_SZ, "v", 1); }, ERROR_BADKEY},
        {"delete_root", [&] { return RegDeleteKey(HKEY_CLASSES_ROOT, nullptr); }, ERROR_BADKEY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.code) << c.name;
    // Neither the refused changes nor the failed open may create the database file.
    EXPECT_FALSE(fs::exists(file));

    // A folder that cannot be made: the change is refused as not written.
    std::ofstream(root / "plain") << "a file, not a folder";
    // A plain file stands where a folder is needed. Unlike missing permissions, this also stops a
    // test run as root.
    SetRegistryFile((root / "plain" / "registry.dat").string());
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "A", REG_SZ, "v", 1), ERROR_CANTWRITE);
}

TEST_F(RegistryTest, ADamagedFileAnswersBadDatabaseAndIsLeftAsItWas)
{
    // Built from a good file by the damage each case names.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Orv.Project\\shell\\open\\command", REG_SZ, "orv %1", 0), ERROR_SUCCESS);
    const std::vector<uint8_t> good = ReadBytes(file);
    // The damages rely on this size: cutting 7 bytes must not wrap below zero, and the middle byte
    // must lie well inside the content.
    ASSERT_GT(good.size(), 20u);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each case works on a fresh copy of the good bytes. A file of no bytes counts as damaged,
    // while a missing file, as the other tests start with, is a new database.
    const Case cases[] = {
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 7); }},
        {"flipped_byte", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x40; }},
        {"wrong_magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"trailing_garbage", [](std::vector<uint8_t>& b) { b.push_back(0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // The stream is a temporary, so it is closed and its bytes are written out at the end of
        // this statement, before the registry looks at the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Drops what was read before; otherwise the good keys of the last load could still answer.
        SetRegistryFile(file.string());
        HKEY k;
        LONG size = 8;
        char buffer[8];
        EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID", &k), ERROR_BADDB) << c.name;
        EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Orv.Project", buffer, &size), ERROR_BADDB) << c.name;
        EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "New", REG_SZ, "v", 1), ERROR_BADDB) << c.name;
        EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "Orv.Project"), ERROR_BADDB) << c.name;
        // The refused changes must not have replaced the damaged file with a new database, which
        // would destroy what might still be recovered.
        EXPECT_EQ(ReadBytes(file), bytes) << c.name;
    }
}

TEST_F(RegistryTest, TheSeedCorpusReplaysThroughTheFuzzEntryPoint)
{
    fs::path corpus = fs::path(ORV_SOURCE_DIR) / "tests/fuzz/corpus/registry";
    size_t seeds = 0, accepted = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::vector<uint8_t> bytes = ReadBytes(entry.path());
        ++seeds;
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        // Parsed directly as well, because the fuzz entry answers 0 for damaged seeds too and
        // can't tell how many were accepted.
        std::vector<StoredKey> keys;
        accepted += ParseRegistry(bytes, keys);
        // Every shortening of a seed is answered too.
        for (size_t n = 0; n < bytes.size(); n += 3)
            LLVMFuzzerTestOneInput(bytes.data(), n);
    }
    // Further seeds may be added freely under this check, but the next one is exact: a new seed
    // that parses needs its count raised.
    EXPECT_GE(seeds, 5u);
    EXPECT_EQ(accepted, 3u);  // empty, clsid and types; the other two are damaged
}

TEST_F(RegistryTest, RegisteredTypesReachTheDesktopDatabases)
{
    fs::path data = root / "data";
    // Sends the user's part of the desktop databases into the temporary folder, so the test leaves
    // the real ones alone. The system's part is still read from /usr/share.
    env.Set("XDG_DATA_HOME", data.string());
    env.Set("XDG_DATA_DIRS", "/usr/share");
    // The space in the program's path is deliberate input: the open command must put the path in
    // quotes, as checked below.
    const ShellApplication app{"orv-test", "Orv Test", "/opt/orv test/orv", ""};
    // The second extension is in capitals while the document further down is letter.ort, so the
    // match has to work without case.
    const std::vector<DocumentType> types = {
        {".orp", "Orv.Project", "Orv Project", "application/x-orv-test-project"},
        {".ORT", "Orv.Template", "Orv Template", "application/x-orv-test-template"},
    };
    ASSERT_EQ(RegisterShellFileTypes(app, types), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, ".orp"), "Orv.Project");
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Orv.Template\\shell\\open\\command"), "\"/opt/orv test/orv\" \"%1\"");

    fs::path entry = data / "applications/orv-test.desktop";
    ASSERT_TRUE(fs::exists(entry));
    std::string out;
    EXPECT_EQ(Run("desktop-file-validate '" + entry.string() + "'", &out), 0) << out;
    // The output must be empty as well as the exit code 0, so a mere warning from the validator
    // fails the test too.
    EXPECT_EQ(out, "");

    // The MIME type of a document is found by its name through the user's database.
    std::ofstream(root / "letter.ort") << "not much";
    // Both documents hold plain text, so their content can't lead to the registered types.
    std::ofstream(root / "page.orp") << "not much";
    ASSERT_TRUE(fs::exists(data / "mime/mime.cache")) << "update-mime-database did not run";
    for (auto [name, type] : {std::pair{"page.orp", "application/x-orv-test-project"},
                              std::pair{"letter.ort", "application/x-orv-test-template"}}) {
        // A string that hides the fixture's env inside this loop. Naming the desktop keeps
        // xdg-mime's choice of method from depending on the session the test runs in.
        std::string env =
            "env XDG_DATA_HOME='" + data.string() + "' XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME ";
        EXPECT_EQ(Run(env + "xdg-mime query filetype '" + (root / name).string() + "'", &out), 0) << out;
        // Searched and not compared, since the tool's output has at least a line end after the
        // type.
        EXPECT_NE(out.find(type), std::string::npos) << out;
    }
}

TEST_F(RegistryTest, TheDesktopEntriesAreWrittenThroughNoLinkPlantedBesideThem)
{
    // A link standing under a name next to the entry must not send the entry's text into the
    // file it names; the entry itself keeps the mode it was given.
    fs::path data = root / "data";
    env.Set("XDG_DATA_HOME", data.string());
    env.Set("XDG_DATA_DIRS", "/usr/share");
    // The folder is made by the test because the link and the old entry must be in place before
    // the registration.
    fs::create_directories(data / "applications");
    const fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::path entry = data / "applications/orv-test.desktop";
    fs::create_symlink(victim, entry.string() + ".new");
    std::ofstream(entry) << "old";
    // Read and write for the owner alone differs from the usual mode of a new file, so an entry
    // replaced without carrying its mode over would show.
    fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);
    const ShellApplication app{"orv-test", "Orv Test", "/opt/orv/orv", ""};
    const std::vector<DocumentType> types = {{".orp", "Orv.Project", "Orv Project", "application/x-orv-test-project"}};
    ASSERT_EQ(RegisterShellFileTypes(app, types), ERROR_SUCCESS);
    // Text written through the link would have replaced "keep" here.
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream written(entry);
    // The old entry held just "old", so finding "Exec=" proves it was really rewritten; the checks
    // above would also pass if nothing had been done.
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("Exec="), std::string::npos);
}

TEST_F(RegistryTest, TypesTheDesktopCannotHoldAreRefusedBeforeAnythingIsWritten)
{
    fs::path data = root / "data";
    env.Set("XDG_DATA_HOME", data.string());
    const ShellApplication good{"orv", "Orv", "/usr/bin/orv", ""};
    const DocumentType type{".orp", "Orv.Project", "Orv Project", "application/x-orv"};
    struct Case {
        const char* name;
        ShellApplication app;
        DocumentType t;
    };
    // Each case spoils a single field and leaves the rest valid, so the refusal must come from
    // that field. The line break, for example, would start an Exec line of its own in the desktop
    // entry.
    const Case cases[] = {
        {"line_break_in_name", {"orv", "Orv\nExec=evil", "/usr/bin/orv", ""}, type},
        {"relative_program", {"orv", "Orv", "orv", ""}, type},
        {"slash_in_id", {"../orv", "Orv", "/usr/bin/orv", ""}, type},
        {"bad_mime_type", good, {".orp", "Orv.Project", "Orv Project", "no-slash"}},
        {"bad_extension", good, {"orp", "Orv.Project", "Orv Project", "application/x-orv"}},
        {"separator_in_type_id", good, {".orp", "Orv\\Project", "Orv Project", "application/x-orv"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegisterShellFileTypes(c.app, {c.t}), ERROR_INVALID_PARAMETER) << c.name;
    // Neither the desktop folder nor the registry file may exist, so the checks have to come
    // before the first write of either kind.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(RegistryTest, AKeyAnotherProgramWroteMeanwhileIsSeenAndKept)
{
    // This write also leaves the database loaded in the parent, so the child's changes below make
    // that copy outdated.
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "First", REG_SZ, "mine", 0), ERROR_SUCCESS);
    // Another program, with the database read as it was, adds and changes keys of its own.
    CChildProcess other([&](CChildProcess&) {
        return RegSetValue(HKEY_CLASSES_ROOT, "Other\\shell", REG_SZ, "theirs", 0) == ERROR_SUCCESS &&
                       RegSetValue(HKEY_CLASSES_ROOT, "First", REG_SZ, "changed", 0) == ERROR_SUCCESS
                   ? 0
                   : 1;
    });
    ASSERT_TRUE(other.Started());
    // Waiting for the child fixes the order: its two writes are finished before the parent asks.
    ASSERT_EQ(other.Wait(), 0);
    // There is no SetRegistryFile before these queries, so the registry itself has to notice that
    // the file changed.
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Other\\shell"), "theirs");
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "First"), "changed");
    // The parent's write must keep the child's keys; writing back an outdated copy would lose
    // "theirs" and turn "changed" back into "mine".
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Third", REG_SZ, "mine too", 0), ERROR_SUCCESS);
    // Read afresh, the file holds every program's keys.
    SetRegistryFile(file.string());
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Other\\shell"), "theirs");
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "First"), "changed");
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "Third"), "mine too");
    // A key another program deleted is gone here too.
    CChildProcess remover([&](CChildProcess&) { return RegDeleteKey(HKEY_CLASSES_ROOT, "Other") == ERROR_SUCCESS ? 0 : 1; });
    ASSERT_TRUE(remover.Started());
    ASSERT_EQ(remover.Wait(), 0);
    HKEY key;
    // Again without a reload by the test: the open has to see the deletion made by the other
    // process.
    EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Other", &key), ERROR_BADKEY);
}

TEST_F(RegistryTest, TwoProgramsWritingAtOnceLoseNoKey)
{
    constexpr int kKeys = 40;
    // The inner function keeps its own copy of who, as the parameter is a reference that may be
    // gone by the time the child runs.
    auto writer = [](const std::string& who) {
        return [who](CChildProcess& self) {
            // Reports ready, then waits for the go. Exit code 100 marks a broken handshake and 1 a
            // failed write.
            if (!self.Send('r') || !self.Expect('g'))
                return 100;
            for (int i = 0; i < kKeys; ++i) {
                std::string name = who + "\\Key" + std::to_string(i);
                if (RegSetValue(HKEY_CLASSES_ROOT, name.c_str(), REG_SZ, (who + std::to_string(i)).c_str(), 0) !=
                    ERROR_SUCCESS)
                    return 1;
            }
            return 0;
        };
    };
    CChildProcess ann(writer("Ann")), bob(writer("Bob"));
    ASSERT_TRUE(ann.Started() && bob.Started());
    // Both children must be ready before either gets the go, so that their 40 writes each overlap
    // as far as possible.
    ASSERT_TRUE(ann.Expect('r') && bob.Expect('r'));
    ASSERT_TRUE(ann.Send('g') && bob.Send('g'));
    EXPECT_EQ(ann.Wait(), 0);
    EXPECT_EQ(bob.Wait(), 0);
    // The parent reads the finished file afresh. If a writer loaded the database, added its key
    // and stored the whole without regard to the other, some of the 80 keys would be missing here.
    SetRegistryFile(file.string());
    for (const std::string who : {"Ann", "Bob"})
        for (int i = 0; i < kKeys; ++i) {
            // The value repeats the writer and the number, as in Ann7 for Ann\Key7, so keys with
            // mixed-up values are caught as well as lost ones.
            std::string name = who + "\\Key" + std::to_string(i);
            EXPECT_EQ(Query(HKEY_CLASSES_ROOT, name.c_str()), who + std::to_string(i)) << name;
        }
}

}  // namespace
