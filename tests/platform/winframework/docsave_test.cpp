// The framework's save of a document to its file: what stays of the file it replaces, the
// helper file beside it, and what a save killed half-way leaves for the next open.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/cfile.h"
#include "platform/user/messagebox.h"
#include "platform/winframework/afxdoc.h"
#include "tests/support/child_process.h"
#include "tests/support/file_state.h"
#include "tests/support/scratch_filesystem.h"
#include "tests/support/test_directory.h"

namespace {

namespace fs = std::filesystem;

// A document of one text; writing can stop half-way to let a test look at the folder.
class CTextDoc : public CDocument {
public:
    std::string text;
    std::function<void()> midWrite;
    void ReadFile(CFile& file) override
    {
        char buffer[4096];
        text.clear();
        while (UINT n = file.Read(buffer, static_cast<UINT>(sizeof buffer)))
            text.append(buffer, n);
    }
    void WriteFile(CFile& file) override
    {
        size_t half = text.size() / 2;
        file.WriteHuge(text.data(), static_cast<DWORD>(half));
        if (midWrite)
            midWrite();
        file.WriteHuge(text.data() + half, static_cast<DWORD>(text.size() - half));
    }
};

using filestate::Names;
using filestate::Put;
using filestate::Slurp;

bool Save(const std::string& path, const std::string& text, std::function<void()> midWrite = nullptr)
{
    CTextDoc doc;
    doc.text = text;
    doc.midWrite = std::move(midWrite);
    ScriptedMessageBoxes boxes;
    BOOL ok = doc.OnSaveDocument(path.c_str());
    EXPECT_EQ(boxes.Shown().size(), ok ? 0u : 1u);
    return ok;
}

TEST(DocumentSave, TheSavedFileKeepsItsModeAndOwnerAndALinkIsSavedThrough)
{
    CTestDirectory dir{"orv-docsave"};
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case& c : {Case{"private.txt", 0600}, Case{"group.txt", 0660}, Case{"public.txt", 0644}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        Put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        ASSERT_TRUE(Save(path, "new text"));
        EXPECT_EQ(Slurp(path), "new text");
        EXPECT_EQ(filestate::Mode(path), c.mode);
    }
    if (::geteuid() == 0) {
        const std::string theirs = dir.File("theirs.txt");
        Put(theirs, "old");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(Save(theirs, "new"));
        EXPECT_EQ(filestate::Owner(theirs), std::make_pair(uid_t(65534), gid_t(65534)));
    }
    // Through a link: the file it names gets the document, the link stays.
    fs::create_directory(dir.File("real"));
    const std::string real = dir.File("real/kept.txt");
    Put(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = dir.File("kept.txt");
    fs::create_symlink("real/kept.txt", link);
    ASSERT_TRUE(Save(link, "through the link"));
    EXPECT_TRUE(filestate::IsLink(link));
    EXPECT_EQ(Slurp(real), "through the link");
    EXPECT_EQ(filestate::Mode(real), 0600u);
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"kept.txt"});
}

TEST(DocumentSave, TheHelperIsPrivateAndUnguessableAndALinkPlantedBesideIsNotWrittenThrough)
{
    CTestDirectory dir{"orv-docsave"};
    const std::string path = dir.File("doc.txt");
    Put(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // A link where a helper of a fixed name would go, to a file of someone else's.
    const std::string victim = dir.File("victim.txt");
    Put(victim, "victim");
    for (const char* planted : {"doc.txt.~sv", "doc.txt.new", "doc.txt.tmp", "doc.txt~"})
        fs::create_symlink("victim.txt", dir.File(planted));
    std::vector<std::string> helpers;
    for (int save = 0; save < 2; ++save)
        ASSERT_TRUE(Save(path, "saved " + std::to_string(save), [&] {
            for (const std::string& name : Names(dir.Path()))
                if (name.rfind("doc.txt.~", 0) == 0 && !filestate::IsLink(dir.File(name))) {
                    helpers.push_back(name);
                    EXPECT_EQ(filestate::Mode(dir.File(name)), 0600u) << name;
                }
        }));
    EXPECT_EQ(Slurp(victim), "victim");
    EXPECT_EQ(Slurp(path), "saved 1");
    EXPECT_EQ(filestate::Mode(path), 0644u);
    ASSERT_EQ(helpers.size(), 2u);
    EXPECT_NE(helpers[0], helpers[1]);
    for (const std::string& h : helpers)
        EXPECT_EQ(h.size(), std::string("doc.txt.~").size() + 6) << h;
}

TEST(DocumentSave, ASaveHasItsBytesOnTheDiskBeforeTheFileTakesItsName)
{
    CTestDirectory dir{"orv-docsave"};
    // A disk that writes a file out only when asked to (ext4 otherwise does so by itself
    // for a file renamed over another or emptied and written again).
    CScratchFileSystem disk = CScratchFileSystem::Ext4(dir.File("disk"), 16 << 20, "noauto_da_alloc");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    for (const char* name : {"new.txt", "old.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = disk.File(name);
        if (std::string(name) == "old.txt")
            Put(path, "an older version");
        ASSERT_TRUE(Save(path, std::string(256 * 1024, 's')));
        EXPECT_EQ(filestate::UnwrittenPages(path), std::optional<uint64_t>(0));
        EXPECT_EQ(Slurp(path), std::string(256 * 1024, 's'));
    }
    // The same bytes written without a sync still wait in memory: the check can tell.
    Put(disk.File("unsynced.txt"), std::string(256 * 1024, 'u'));
    EXPECT_GT(filestate::UnwrittenPages(disk.File("unsynced.txt")).value_or(0), 0u);
}

TEST(DocumentSave, AKilledSaveLeavesTheFileAsItWasAndItsHelperGoesAtTheNextOpen)
{
    CTestDirectory dir{"orv-docsave"};
    const std::string path = dir.File("doc.txt");
    Put(path, "old");
    std::string leftover;
    {
        CChildProcess saver([&](CChildProcess& self) {
            Save(path, std::string(10000, 'k'), [&] {
                self.Send('w');
                self.Expect('x', 60000);  // killed while waiting
            });
            return 1;
        });
        ASSERT_TRUE(saver.Started());
        ASSERT_TRUE(saver.Expect('w'));
        ::kill(saver.Pid(), SIGKILL);
        EXPECT_EQ(saver.Wait(), CChildProcess::kKilledBase + SIGKILL);
    }
    EXPECT_EQ(Slurp(path), "old");
    for (const std::string& name : Names(dir.Path()))
        if (name != "doc.txt")
            leftover = name;
    ASSERT_FALSE(leftover.empty());
    const std::string half = Slurp(dir.File(leftover));
    // The next save makes a helper of its own and leaves the leftover as it is.
    ASSERT_TRUE(Save(path, "second"));
    EXPECT_EQ(Slurp(path), "second");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"doc.txt", leftover}));
    EXPECT_EQ(Slurp(dir.File(leftover)), half);
    // Opening the document removes it.
    CTextDoc doc;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc.text, "second");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc.txt"});
    EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
