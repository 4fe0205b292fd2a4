// What a commit does to the file on disk it replaces: its mode, owner and links, and what a
// commit killed half-way leaves for the next open.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ole/storage.h"
#include "platform/ole/storagefiles.h"
#include "tests/platform/ole/ole_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_state.h"

namespace {

namespace fs = std::filesystem;

// Commits changes to real files and checks what is left on disk: the contents, the mode, the
// owner, a symbolic link and any leftover files. MakeFile writes a first version, Change opens it
// transacted and commits a second, and Contents reads the result through a new open. The last test
// runs Change in a child process, has a hook hold it in the middle of the commit, and kills it
// there.
constexpr DWORD kReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The ASSERT macros need a function that returns void. A failure here ends only this helper, and
// the calling test goes on.
void MakeFile(const std::string& path, const std::string& contents)
{
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kReadWrite | STGM_CREATE, 0, root.Out()), S_OK);
    WriteOleTree(root.get(), OleTree{{{"ORV Document", contents}}, {}});
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// Opens the file, puts the stream, commits: the commit's answer.
HRESULT Change(const std::string& path, const std::string& contents)
{
    Ref<IStorage> root;
    // Opened transacted, the file takes the change only at the Commit below, which is the step
    // these tests look at.
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kReadWrite | STGM_TRANSACTED, nullptr, 0, root.Out());
    if (FAILED(hr))
        return hr;
    Ref<IStream> stream;
    hr = root->CreateStream("ORV Document", kReadWrite | STGM_CREATE, 0, 0, stream.Out());
    if (FAILED(hr))
        return hr;
    ULONG wrote = 0;
    stream->Write(contents.data(), ULONG(contents.size()), &wrote);
    stream.Reset();
    return root->Commit(STGC_DEFAULT);
}

// A file that does not open gives a marker text instead of an error, so the caller's comparison
// fails with a readable reason.
std::string Contents(const std::string& path)
{
    Ref<IStorage> root;
    if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.Out()) != S_OK)
        return "(does not open)";
    OleTree tree = ReadOleTree(root.get());
    return tree.streams["ORV Document"];
}

std::vector<std::string> SortedNames(const OleTempDir& dir)
{
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OleCommitFile, ACommittedFileKeepsTheModeAndOwnerOfTheFileItReplaces)
{
    OleTempDir dir;
    for (mode_t mode : {0600, 0640, 0644, 0664}) {
        SCOPED_TRACE(mode);
        char name[32];
        std::snprintf(name, sizeof name, "mode%o.orv", static_cast<unsigned>(mode));
        const std::string path = dir.File(name);
        MakeFile(path, "first");
        // Set after the file exists, because chmod gives exactly this mode while a mode given at
        // creation is cut by the umask.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(Change(path, "second"), S_OK);
        EXPECT_EQ(Contents(path), "second");
        EXPECT_EQ(filestate::Mode(path), mode);
    }
    // Only root can give a file to another user, so the owner check is left out in ordinary runs.
    if (::geteuid() == 0) {
        const std::string theirs = dir.File("theirs.orv");
        MakeFile(theirs, "first");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(Change(theirs, "second"), S_OK);
        EXPECT_EQ(filestate::Owner(theirs), std::make_pair(uid_t(65534), gid_t(65534)));
    }
}

TEST(OleCommitFile, ACommitThroughALinkReplacesTheFileTheLinkNames)
{
    OleTempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string real = dir.File("real/card.orv");
    MakeFile(real, "first");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = dir.File("card.orv");
    // The relative target is resolved from the folder of the link, not from the working directory.
    fs::create_symlink("real/card.orv", link);
    ASSERT_EQ(Change(link, "through the link"), S_OK);
    EXPECT_TRUE(filestate::IsLink(link));
    EXPECT_EQ(Contents(real), "through the link");
    EXPECT_EQ(filestate::Mode(real), 0600u);
    EXPECT_EQ(SortedNames(dir), (std::vector<std::string>{"card.orv", "real"}));
}

// The hook is a plain function without arguments, so it finds the child process object and its
// count through globals. The count rises only in the child's memory, and each round therefore
// starts again from 0.
CChildProcess* g_committer = nullptr;
int g_writes = 0;

// The second write of a commit stops to be killed.
int StopInTheMiddle()
{
    // The third call reports 'w' and then waits for an 'x' that the test never sends. This holds
    // the commit half done until the kill arrives.
    if (++g_writes == 3) {
        g_committer->Send('w');
        g_committer->Expect('x', 60000);
    }
    return 0;
}

TEST(OleCommitFile, AKilledCommitLeavesTheFileAsItWasAndItsLeftoverGoesAtTheNextOpen)
{
    OleTempDir dir;
    const std::string path = dir.File("f.orv");
    MakeFile(path, "committed");
    // Three write chunks of data make the commit long enough for the hook to reach its third call.
    const std::string large = PatternBytes(3 * ole::WriteChunk, 5);
    std::vector<std::string> leftovers;
    for (int round = 0; round < 2; ++round) {
        CChildProcess committer([&](CChildProcess& self) {
            g_committer = &self;
            ole::SetIoStepHook(StopInTheMiddle);
            Change(path, large);
            return 1;
        });
        ASSERT_TRUE(committer.Started());
        ASSERT_TRUE(committer.Expect('w'));
        ::kill(committer.Pid(), SIGKILL);
        // Shows that the child died by the signal; had the commit run through, the child would
        // have returned 1. Waiting also makes sure it is gone before the folder is listed.
        EXPECT_EQ(committer.Wait(), CChildProcess::kKilledBase + SIGKILL);
        // One leftover beside the file: the second commit's open removed the first's, and its
        // own file has a name of its own.
        std::vector<std::string> names = SortedNames(dir);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "f.orv");
        EXPECT_EQ(names[1].rfind("f.orv.~", 0), 0u) << names[1];
        leftovers.push_back(names[1]);
    }
    EXPECT_NE(leftovers[0], leftovers[1]);
    // The file is as it was, and the next open removes what was left.
    EXPECT_EQ(Contents(path), "committed");
    // The listing has to come after Contents, because it is the open in there that clears away the
    // second leftover.
    EXPECT_EQ(SortedNames(dir), std::vector<std::string>{"f.orv"});
}

}  // namespace
