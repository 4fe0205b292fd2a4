#include "platform/kernel/replacefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_state.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;

using filestate::Names;
using filestate::Put;
using filestate::Slurp;

// Writes text as the new content of path through a replacement; 0 or the errno.
int Replace(const std::string& path, const std::string& text, bool sync = true)
{
    CReplacementFile r;
    if (int error = r.Begin(path))
        return error;
    if (::write(r.Descriptor(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return errno;
    return r.Commit(sync);
}

TEST(ReplacementFile, TheNewFileKeepsTheOldOnesModeAndOwnerAndANewOneGetsTheUsualMode)
{
    CTestDirectory dir{"orv-replace"};
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"private", 0600}, Case{"group", 0640}, Case{"shared", 0644}, Case{"setgid", 02750}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        Put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(Replace(path, "new"), 0);
        EXPECT_EQ(Slurp(path), "new");
        EXPECT_EQ(filestate::Mode(path), c.mode);
    }
    // A file of another user and group keeps them where the system lets the saver give them.
    const std::string theirs = dir.File("theirs");
    Put(theirs, "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(Replace(theirs, "new"), 0);
        EXPECT_EQ(filestate::Owner(theirs), std::make_pair(uid_t(65534), gid_t(65534)));
    }
    // A file that did not exist gets what any new file gets under the process's mask.
    const mode_t mask = ::umask(027);
    ASSERT_EQ(Replace(dir.File("fresh"), "made"), 0);
    ::umask(mask);
    EXPECT_EQ(filestate::Mode(dir.File("fresh")), 0640u);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"fresh", "group", "private", "setgid", "shared", "theirs"}));
}

TEST(ReplacementFile, ALinkStaysALinkAndTheFileItNamesIsReplaced)
{
    CTestDirectory dir{"orv-replace"};
    fs::create_directory(dir.File("real"));
    const std::string target = dir.File("real/doc.txt");
    Put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const std::string link = dir.File("doc.txt");
    fs::create_symlink("real/doc.txt", link);
    const std::string chain = dir.File("again.txt");
    fs::create_symlink("doc.txt", chain);
    ASSERT_EQ(Replace(chain, "new"), 0);
    EXPECT_TRUE(filestate::IsLink(link));
    EXPECT_TRUE(filestate::IsLink(chain));
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(filestate::Mode(target), 0600u);
    EXPECT_EQ(FollowFileLinks(chain), target);
    // The helper was made beside the real file and is gone.
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"doc.txt"});
    // A link to a file not there yet makes the file.
    fs::create_symlink("real/later.txt", dir.File("later.txt"));
    ASSERT_EQ(Replace(dir.File("later.txt"), "first"), 0);
    EXPECT_TRUE(filestate::IsLink(dir.File("later.txt")));
    EXPECT_EQ(Slurp(dir.File("real/later.txt")), "first");
}

TEST(ReplacementFile, TheHelperIsPrivateUnguessableAndGoneWhenAbandoned)
{
    CTestDirectory dir{"orv-replace"};
    const std::string path = dir.File("doc");
    Put(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    CReplacementFile first, second;
    ASSERT_EQ(first.Begin(path), 0);
    ASSERT_EQ(second.Begin(path), 0);
    EXPECT_NE(first.HelperPath(), second.HelperPath());
    for (const CReplacementFile* r : {&first, &second}) {
        EXPECT_EQ(r->HelperPath().rfind(path + ".~", 0), 0u) << r->HelperPath();
        EXPECT_EQ(r->HelperPath().size(), path.size() + 8);
        EXPECT_EQ(filestate::Mode(r->HelperPath()), 0600u);
        // Held: nobody else takes its lock.
        int fd = ::open(r->HelperPath().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    ASSERT_EQ(::write(first.Descriptor(), "new", 3), 3);
    first.Abandon();
    second.Abandon();
    EXPECT_EQ(first.Descriptor(), -1);
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc"});
    // Destroyed without a commit, the helper goes too.
    {
        CReplacementFile r;
        ASSERT_EQ(r.Begin(path), 0);
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc"});
    // A folder that does not exist: its errno, and nothing made.
    CReplacementFile nowhere;
    EXPECT_EQ(nowhere.Begin(dir.File("missing/doc")), ENOENT);
    EXPECT_EQ(nowhere.Commit(), EBADF);
}

TEST(ReplacementFile, ASyncedCommitHasWrittenTheBytesToTheDisk)
{
    CTestDirectory dir{"orv-replace"};
    std::string text(256 * 1024, 'x');
    // Without a sync the pages wait in memory: the probe can see the difference here. New
    // names only: some file systems write a file out by themselves when it replaces another.
    ASSERT_EQ(Replace(dir.File("unsynced"), text, false), 0);
    std::optional<uint64_t> unsynced = filestate::UnwrittenPages(dir.File("unsynced"));
    if (!unsynced || *unsynced == 0)
        GTEST_SKIP() << "the file system does not show pages waiting for the disk";
    const std::string path = dir.File("synced");
    ASSERT_EQ(Replace(path, text, true), 0);
    EXPECT_EQ(filestate::UnwrittenPages(path), std::optional<uint64_t>(0));
    EXPECT_EQ(Slurp(path), text);
}

TEST(ReplacementFile, OnlyTheHelpersOfKilledWritersAreRemoved)
{
    CTestDirectory dir{"orv-replace"};
    const std::string path = dir.File("doc.orv");
    Put(path, "old");
    // A writer killed in the middle: its helper stays behind, unlocked.
    std::string killedHelper;
    {
        CChildProcess writer([&](CChildProcess& self) {
            CReplacementFile r;
            if (r.Begin(path) != 0 || ::write(r.Descriptor(), "half", 4) != 4)
                return 1;
            for (char c : r.HelperPath())
                self.Send(c);
            self.Send('\n');
            self.Expect('x', 60000);  // killed while waiting
            return 2;
        });
        ASSERT_TRUE(writer.Started());
        char c = 0;
        while (writer.Receive(c) && c != '\n')
            killedHelper.push_back(c);
        ::kill(writer.Pid(), SIGKILL);
        EXPECT_EQ(writer.Wait(), CChildProcess::kKilledBase + SIGKILL);
    }
    ASSERT_TRUE(fs::exists(killedHelper)) << killedHelper;
    // A writer still at work keeps its helper.
    CChildProcess live([&](CChildProcess& self) {
        CReplacementFile r;
        if (r.Begin(path) != 0)
            return 1;
        self.Send('r');
        self.Expect('c');
        if (::write(r.Descriptor(), "live", 4) != 4 || r.Commit() != 0)
            return 3;
        return 0;
    });
    ASSERT_TRUE(live.Started());
    ASSERT_TRUE(live.Expect('r'));
    // Names that only look alike, and another user's leftover, are not ours.
    for (const char* other : {"doc.orv.~short", "doc.orv.~toolong7", "doc.orv.~ab-cde", "xdoc.orv.~ABCDEF"})
        Put(dir.File(other), "other");
    const std::string theirs = dir.File("doc.orv.~Theirs");
    Put(theirs, "theirs");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(RemoveAbandonedReplacements(path), asRoot ? 1 : 2);
    EXPECT_FALSE(fs::exists(killedHelper));
    ASSERT_TRUE(live.Send('c'));
    EXPECT_EQ(live.Wait(), 0);
    EXPECT_EQ(Slurp(path), "live");
    std::vector<std::string> left = Names(dir.Path());
    std::vector<std::string> expected = {"doc.orv", "doc.orv.~ab-cde", "doc.orv.~short", "doc.orv.~toolong7",
                                         "xdoc.orv.~ABCDEF"};
    if (asRoot)
        expected.insert(expected.begin() + 1, "doc.orv.~Theirs");
    EXPECT_EQ(left, expected);
    // Through a link, the helpers beside the file it names.
    fs::create_symlink("doc.orv", dir.File("link.orv"));
    Put(dir.File("doc.orv.~Killed"), "half");
    EXPECT_EQ(RemoveAbandonedReplacements(dir.File("link.orv")), 1);
    EXPECT_FALSE(fs::exists(dir.File("doc.orv.~Killed")));
}

}  // namespace
