/*
 * Drives the network user list, a file holding a header and one fixed-size record per user, where
 * a user's number is the position of their record. The tests add names through FindOrAddUser, or
 * through RegisterNetworkUser and InitializeNetwork above it, then check both the returned number
 * and the raw bytes on disk. Contention is produced with an exclusive CFile, child processes, or
 * replacement hooks for the retry wait and the file lock. Those hooks and the retry pause are set
 * through free functions, so the fixture puts them back after each test.
 */
#include "app/core/userlist.h"

#include "platform/framework/cfile.h"
#include "platform/kernel/system.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class UserListTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        list = DosPathToHost("P:\\") + "/ORUSERS.DAT";
        // Locked-list tests go through real pauses between tries, so this is kept well below the
        // 1000 that TearDown restores.
        SetUserListRetryPause(50);
    }
    void TearDown() override
    {
        SetNetworkUserOverride(nullptr);
        SetUserListRetryWait(nullptr);
        AfxSetFileLockFunc(nullptr);
        SetUserListRetryPause(1000);
        ServicesTest::TearDown();
    }
    std::vector<uint8_t> Bytes() { return dir.Contents(list); }
    // The names of the records, in order.
    std::vector<std::string> Names()
    {
        std::vector<uint8_t> b = Bytes();
        std::vector<std::string> names;
        // The header takes 108 bytes and a record 49: a length byte, then the name, padded with
        // zeros. Reading starts one byte in and stops at the first zero. A tail shorter than a
        // whole record is skipped: with 157 bytes, only the record at 108 is read.
        for (size_t at = 108; at + 49 <= b.size(); at += 49)
            names.emplace_back(reinterpret_cast<const char*>(&b[at + 1]));
        return names;
    }
    INT16 Add(const char* name)
    {
        INT16 count = 0;
        // The result is the user's number or one of the userlist codes; the count is dropped here,
        // so tests that need it call FindOrAddUser directly.
        return FindOrAddUser(name, list.c_str(), &count);
    }
    std::string list;
};

TEST_F(UserListTest, ANewListGetsItsHeaderAndNamesAreFoundWithoutCase)
{
    EXPECT_EQ(Add("Ann"), 1);
    std::vector<uint8_t> b = Bytes();
    ASSERT_EQ(b.size(), 108u + 49u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 38), "Corvelliant Opal network user id file.");
    EXPECT_EQ(b[73], '\r');
    EXPECT_EQ(b[74], '\n');
    EXPECT_EQ(b[75], 0x1A);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 76, b.begin() + 108), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(b[108], 3);
    // The record starts at 108, its length byte and "Ann" fill 108 to 111, and the remaining 45
    // bytes up to 157 must be zero.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 112, b.end()), std::vector<uint8_t>(45, 0));
    EXPECT_EQ(Add("Bob"), 2);
    EXPECT_EQ(Add("Cy"), 3);
    EXPECT_EQ(Add("Dee"), 4);
    // A match in another case returns the existing number and adds no record, which is why Eve
    // below becomes 5 and not 6.
    EXPECT_EQ(Add("aNN"), 1);
    INT16 count = 0;
    EXPECT_EQ(FindOrAddUser("Eve", list.c_str(), &count), 5);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Bytes().size(), 108u + 5u * 49u);
    // The default user (an empty name) gets 0 and is never added.
    EXPECT_EQ(Add(""), 0);
    EXPECT_EQ(Bytes().size(), 108u + 5u * 49u);
    EXPECT_EQ(FindOrAddUser("X", "", &count), userlist::kNoPath);
}

TEST_F(UserListTest, DamagedOrShortListsAreRefusedWithTheirMessage)
{
    EXPECT_EQ(Add("Ann"), 1);
    {
        std::vector<uint8_t> b = Bytes();
        // One extra byte leaves 50 bytes after the header, which is not a multiple of 49, so even
        // a name already listed is refused.
        b.push_back(0);
        dir.Make("drive-p/ORUSERS.DAT", b);
    }
    EXPECT_EQ(Add("Ann"), userlist::kDamaged);
    // Shorter than the 108-byte header. The size check at the end of the test shows that a refused
    // list is not rewritten.
    dir.Make("drive-p/ORUSERS.DAT", std::vector<uint8_t>(50, 'x'));
    CUserIdentity identity;
    CString message;
    EXPECT_FALSE(RegisterNetworkUser("Ann", list.c_str(), identity, message));
    EXPECT_EQ(identity.number, userlist::kDamaged);
    EXPECT_NE(message.Find("damaged"), -1) << message;
    EXPECT_NE(message.Find(list.c_str()), -1) << message;
    EXPECT_EQ(Bytes().size(), 50u);
}

TEST_F(UserListTest, ALockedListIsTriedThreeTimesThenReported)
{
    EXPECT_EQ(Add("Ann"), 1);
    CFile holder;
    ASSERT_TRUE(holder.Open(list.c_str(), CFile::modeReadWrite | CFile::shareExclusive));
    CUserIdentity identity;
    CString message;
    EXPECT_FALSE(RegisterNetworkUser("Bob", list.c_str(), identity, message));
    EXPECT_EQ(identity.number, userlist::kLocked);
    EXPECT_NE(message.Find("in use"), -1) << message;
    holder.Close();
    EXPECT_TRUE(RegisterNetworkUser("Bob", list.c_str(), identity, message));
    // Bob follows Ann directly, so the refused attempt left no record behind.
    EXPECT_EQ(identity.number, 2);
}

TEST_F(UserListTest, TwoProcessesAddingThemselvesAtOnceAreBothListed)
{
    // The parent keeps the list for 200 ms below, so the short pause from SetUp is not used here.
    SetUserListRetryPause(1000);
    EXPECT_EQ(Add("Ann"), 1);
    // The child reports ready with 'r' and waits for 'g' before adding itself. Its exit code tells
    // the failures apart: 10 for a broken handshake, 20 for an unexpected number.
    CChildProcess child([&](CChildProcess& self) {
        if (!self.Send('r') || !self.Expect('g'))
            return 10;
        INT16 n = Add("Child");
        return n == 2 || n == 3 ? 0 : 20;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.Expect('r'));
    // The parent holds the list while the child starts, so the child's first attempt
    // meets the lock and its retry must succeed.
    {
        // The inner block matters: the holder closes as it goes out of scope, before the parent
        // adds its own name.
        CFile holder;
        ASSERT_TRUE(holder.Open(list.c_str(), CFile::modeReadWrite | CFile::shareExclusive));
        ASSERT_TRUE(child.Send('g'));
        ::usleep(200 * 1000);
    }
    INT16 mine = Add("Parent");
    // Either process may get in first, so both orders are accepted; the names read back prove that
    // neither record overwrote the other.
    EXPECT_TRUE(mine == 2 || mine == 3) << mine;
    EXPECT_EQ(child.Wait(), 0);
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Ann");
    EXPECT_NE(std::find(names.begin(), names.end(), "Child"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Parent"), names.end());
}

TEST_F(UserListTest, TheNameComesFromTheLogonThenTheEnvironmentThenTheDefault)
{
    CString name;
    SetNetworkUserOverride("ann");
    env.Set("TRBUSER", "bob");
    // The result is FALSE when a name was found and TRUE only when the default had to be used, as
    // the last step shows.
    EXPECT_FALSE(GetNetworkUserName(name));
    EXPECT_EQ(name, "ann");
    // An empty override counts as no logon name, so the lookup moves on to the environment.
    SetNetworkUserOverride("");
    EXPECT_FALSE(GetNetworkUserName(name));
    EXPECT_EQ(name, "bob");
    // A long variable is cut to the record's 47 characters.
    env.Set("TRBUSER", std::string(100, 'z'));
    EXPECT_FALSE(GetNetworkUserName(name));
    EXPECT_EQ(name.GetLength(), 47);
    EXPECT_EQ(Add(name), 1);
    EXPECT_EQ(Names()[0], std::string(47, 'z'));
    EXPECT_EQ(Add(std::string(47, 'Z').c_str()), 1);
    env.Unset("TRBUSER");
    EXPECT_TRUE(GetNetworkUserName(name));
    EXPECT_EQ(name, "Default User");
}

TEST_F(UserListTest, TheDefaultUserIsNumberZeroAndAddOnModeLeavesTheListAlone)
{
    SetNetworkUserOverride("");
    CUserIdentity identity;
    CString message;
    ASSERT_TRUE(InitializeNetwork(FALSE, list.c_str(), identity, message)) << message;
    EXPECT_EQ(identity.number, 0);
    EXPECT_EQ(identity.name, "Default User");
    EXPECT_EQ(Bytes().size(), 108u);  // created, not extended
    // An array, since the number is written over the three x's in place.
    char prefix[] = "~xxxD";
    NumberTempPrefix(prefix, identity.number);
    EXPECT_STREQ(prefix, "~000D");
    NumberTempPrefix(prefix, 12);
    EXPECT_STREQ(prefix, "~012D");

    std::filesystem::remove(list);
    SetNetworkUserOverride("ann");
    // With TRUE the call succeeds and gives number 0 even though a name is set, and the list
    // removed above is not created again.
    ASSERT_TRUE(InitializeNetwork(TRUE, list.c_str(), identity, message));
    EXPECT_EQ(identity.number, 0);
    EXPECT_FALSE(std::filesystem::exists(list));
    ASSERT_TRUE(InitializeNetwork(FALSE, list.c_str(), identity, message));
    EXPECT_EQ(identity.number, 1);
    EXPECT_EQ(identity.name, "ann");
}

// What the tries of one open did: the waits between them, and a holder that lets go after a
// given number of failed tries.
struct Tries {
    static std::vector<int> waits;
    static CFile* holder;
    static int releaseAfter;
    // Stands in for the pause and receives the number of tries failed so far. Closing the holder
    // here lets the very next try succeed.
    static void Wait(int failed)
    {
        waits.push_back(failed);
        if (holder && failed == releaseAfter)
            holder->Close();
    }
};
std::vector<int> Tries::waits;
CFile* Tries::holder = nullptr;
int Tries::releaseAfter = 0;

TEST_F(UserListTest, TheListIsOpenedWithThreeTriesBeforeItCountsAsLocked)
{
    EXPECT_EQ(Add("Ann"), 1);
    SetUserListRetryWait(Tries::Wait);
    struct Case {
        const char* name;
        int releaseAfter;  // failed tries; 0: never
        INT16 number;
        std::vector<int> waits;
    };
    // Three tries have only two waits between them, so a list held throughout still records {1,
    // 2}. Bob is added in the first case and merely found in the second, hence 2 both times.
    const Case cases[] = {
        {"free after one", 1, 2, {1}},
        {"free after two", 2, 2, {1, 2}},
        {"held throughout", 0, userlist::kLocked, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile holder;
        ASSERT_TRUE(holder.Open(list.c_str(), CFile::modeReadWrite | CFile::shareExclusive));
        Tries::holder = &holder;
        Tries::releaseAfter = c.releaseAfter;
        Tries::waits.clear();
        EXPECT_EQ(Add("Bob"), c.number);
        EXPECT_EQ(Tries::waits, c.waits);
    }
    // The pointer refers to a holder local to the loop body, which no longer exists.
    Tries::holder = nullptr;
}

// Another start that makes the list at the same moment: when this start's create takes the
// share mode, the other has just made the file, holds it and writes its header and name.
struct OtherStart {
    static std::string path;
    static int fd;
    static int Lock(int target, short type, int64_t start, int64_t len)
    {
        // Acts once per set path: after the other start has its descriptor, later calls go
        // straight to the real lock.
        if (fd < 0 && !path.empty()) {
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            // Taking the share-mode byte first makes the real lock call below fail for this
            // start's own descriptor.
            if (fd >= 0 && AfxOfdFileLock(fd, F_WRLCK, AFX_SHARE_LOCK_OFFSET, 1) == 0) {
                std::vector<char> bytes(108 + 49, 0);
                std::memcpy(bytes.data(), "Corvelliant Opal network user id file.", 38);
                bytes[73] = '\r';
                bytes[74] = '\n';
                bytes[75] = 0x1A;
                bytes[108] = 5;
                std::memcpy(&bytes[109], "Other", 5);
                if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                    return EIO;
            }
        }
        return AfxOfdFileLock(target, type, start, len);
    }
    // Runs as the retry wait: closing the descriptor releases the other start's lock. The path
    // must be cleared too, or the next lock call would play the other start again.
    static void Done(int)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        path.clear();
    }
};
std::string OtherStart::path;
int OtherStart::fd = -1;

TEST_F(UserListTest, TwoFirstStartsAtOnceRetryTheCreateAndBothAreListed)
{
    ASSERT_FALSE(std::filesystem::exists(list));
    OtherStart::path = list;
    AfxSetFileLockFunc(OtherStart::Lock);
    SetUserListRetryWait(OtherStart::Done);
    // The first try meets the lock, Done releases it, and the retry finds "Other" as record 1, so
    // Ann gets 2.
    EXPECT_EQ(Add("Ann"), 2);
    AfxSetFileLockFunc(nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Other", "Ann"}));

    // A list that the other start made but had not yet written when this one took it.
    std::filesystem::remove(list);
    // An empty file is treated as a new list and given its header, unlike the 50-byte file that is
    // refused as damaged.
    std::ofstream(list).close();
    EXPECT_EQ(Add("Bob"), 1);
    EXPECT_EQ(Bytes().size(), 108u + 49u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Bob"});
}

TEST_F(UserListTest, TwoFirstStartsInProcessesOfTheirOwnAreBothListed)
{
    // The pause of a real start: the one holding the list waits for the disk while it adds
    // its name, which on a busy machine takes longer than a short pause.
    SetUserListRetryPause(1000);
    constexpr int kStarts = 2;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(list);
        std::vector<std::unique_ptr<CChildProcess>> starts;
        for (int i = 0; i < kStarts; ++i) {
            std::string name = "User" + std::to_string(i);
            // The name is captured by value because the loop variable ends with each pass, while
            // the callable is handed over to the child object.
            starts.push_back(std::make_unique<CChildProcess>([this, name](CChildProcess& self) {
                if (!self.Send('r') || !self.Expect('g'))
                    return 100;
                INT16 n = Add(name.c_str());
                // An unexpected result is carried in the exit code as 50 - n, so a number of 3
                // would show as 47; 100 means the handshake failed.
                return n >= 1 && n <= kStarts ? 0 : 50 - n;
            }));
            ASSERT_TRUE(starts.back()->Started());
        }
        // All children are ready before any is told to go, so that they compete for creating the
        // list.
        for (auto& s : starts)
            ASSERT_TRUE(s->Expect('r'));
        for (auto& s : starts)
            ASSERT_TRUE(s->Send('g'));
        for (auto& s : starts)
            EXPECT_EQ(s->Wait(), 0);
        std::vector<std::string> names = Names();
        // Which child is listed first varies between rounds, so the names are sorted before
        // comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"User0", "User1"}));
    }
}

}  // namespace
