// The command list: recording, undo and redo through the current index, the program-wide limit,
// the sealing of a command once another follows it, and a notifier that refuses a step.
#include "view/commands/commandlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command that writes down what it does and whether it is gone.
class CNoted : public CCommand {
public:
    CNoted(std::vector<std::string>& log, std::string name, bool works = true)
        : m_log(log), m_name(std::move(name)), m_works(works)
    {
    }
    ~CNoted() override { m_log.push_back("delete " + m_name); }
    BOOL Execute() override
    {
        m_log.push_back("do " + m_name);
        return m_works;
    }
    BOOL Undo() override
    {
        m_log.push_back("undo " + m_name);
        return m_works;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_works;
};

class CommandListTest : public ::testing::Test {
protected:
    void TearDown() override { SetUndoLimit(-1); }
    CNoted* Add(const std::string& name, bool works = true)
    {
        auto* command = new CNoted(log, name, works);
        list.AddCommand(command);
        return command;
    }
    std::vector<std::string> log;
    CCommandList list;
};

TEST_F(CommandListTest, UndoAndRedoWalkTheCurrentIndex)
{
    EXPECT_FALSE(list.Undo()) << "nothing to undo";
    EXPECT_FALSE(list.Redo());
    CNoted* a = Add("a");
    Add("b");
    EXPECT_TRUE(a->m_sealed) << "a later command seals the one before";
    EXPECT_FALSE(list.Redo()) << "nothing to redo right after adding";
    EXPECT_TRUE(list.Undo());
    EXPECT_TRUE(list.Undo());
    EXPECT_FALSE(list.CanUndo());
    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(list.GetCurrent(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a", "do a"}));
    // Adding after an undo drops what was undone.
    log.clear();
    Add("c");
    EXPECT_EQ(log, std::vector<std::string>{"delete b"});
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(list.CanRedo());
    EXPECT_TRUE(a->m_sealed) << "sealed once, sealed for good";
    CString name("kept");
    list.RemoveAll();
    list.GetUndoName(name);
    EXPECT_EQ(name, "kept") << "with nothing to undo the caller's text stays";
}

TEST_F(CommandListTest, AFailedStepLeavesTheListAsItWas)
{
    Add("a");
    Add("broken", false);
    EXPECT_FALSE(list.Undo());
    EXPECT_EQ(list.GetCurrent(), 2);
    // A notifier that refuses blocks the step before the command is asked.
    struct CRefuse : CCommandNotify {
        BOOL BeforeStep(CCommand*, BOOL) override { return FALSE; }
    } refuse;
    list.SetNotify(&refuse);
    log.clear();
    EXPECT_FALSE(list.Undo());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.GetCurrent(), 2);
    list.SetNotify(nullptr);
}

TEST_F(CommandListTest, TheLimitDropsTheOldestCommands)
{
    struct Case {
        const char* name;
        int16_t limit;
        int added;
        int count;
    } cases[] = {
        {"limit 25", 25, 26, 25},
        {"no limit", -1, 40, 40},
        {"nothing recorded", 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.RemoveAll();
        log.clear();
        SetUndoLimit(c.limit);
        for (int i = 0; i < c.added; ++i)
            Add(std::to_string(i));
        EXPECT_EQ(list.GetCount(), c.count);
        EXPECT_EQ(list.GetCurrent(), c.count);
        if (c.limit > 0) {
            EXPECT_EQ(log.front(), "delete 0") << "the oldest went first";
        }
        if (c.limit == 0) {
            EXPECT_EQ(log.size(), 3u) << "each new command deleted at once";
        }
    }
    // A limit of 0 also empties what the list held.
    SetUndoLimit(-1);
    Add("x");
    SetUndoLimit(0);
    Add("y");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.CanUndo());
}

}  // namespace
