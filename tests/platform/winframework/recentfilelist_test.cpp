/*
 * Checks the recent-file list in memory, in the short names it shows, and in its traffic with an
 * INI section and a menu. The first tests keep everything in memory. The profile fixture writes an
 * INI file and names it to a CWinApp, through which ReadList and WriteList then reach it. Names
 * turns a list into plain strings, so one comparison covers order, spelling and gaps.
 */
#include "platform/winframework/afxmru.h"

#include "platform/winframework/afxwin.h"
#include "platform/kernel/dosfs.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// GetSize counts slots, not files, so unused ones come back as empty strings and a list made for 4
// yields 4 names.
std::vector<std::string> Names(const CRecentFileList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.emplace_back(static_cast<const char*>(list[i]));
    return out;
}

TEST(RecentFileList, AddMovesAKnownPathUpAndDropsTheLastOtherwise)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    for (const char* p : {"C:\\D\\A.ORV", "C:\\D\\B.ORV", "C:\\D\\C.ORV", "C:\\D\\E.ORV"})
        list.Add(p);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C:\\D\\E.ORV", "C:\\D\\C.ORV", "C:\\D\\B.ORV", "C:\\D\\A.ORV"}));
    list.Add("c:\\d\\b.orv");  // entry 2, found without regard to case
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c:\\d\\b.orv", "C:\\D\\E.ORV", "C:\\D\\C.ORV", "C:\\D\\A.ORV"}));
    list.Add("C:\\D\\NEW.ORV");
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"C:\\D\\NEW.ORV", "c:\\d\\b.orv", "C:\\D\\E.ORV", "C:\\D\\C.ORV"}));
    // The index counts from 0, so this takes out c:\d\b.orv; the later entries close up and the
    // last slot turns empty.
    list.Remove(1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C:\\D\\NEW.ORV", "C:\\D\\E.ORV", "C:\\D\\C.ORV", ""}));
}

// Folders in the middle give way to "..." from the left until the result fits in max characters.
// C:\PROJECTS\...\BIRTHDAY\MUM.ORV is 32 long, so it fits 32 but not 31; the next form,
// C:\PROJECTS\...\MUM.ORV, is 23 long and lasts down to that limit. At 22 just the file name is
// left. In a network path the server and share are kept as the root.
TEST(RecentFileList, AbbreviatedNamesKeepTheRootAndTheTail)
{
    struct Case {
        const char* path;
        int max;
        // Decides what happens when even the file name is too long: under a limit of 12, TRUE
        // still gives the 16 characters of VERYLONGNAME.ORV, FALSE gives an empty string.
        BOOL atLeastName;
        const char* shown;
    } cases[] = {
        {"C:\\ORV\\A.ORV", 30, TRUE, "C:\\ORV\\A.ORV"},
        {"C:\\PROJECTS\\CARDS\\2026\\BIRTHDAY\\MUM.ORV", 32, TRUE, "C:\\PROJECTS\\...\\BIRTHDAY\\MUM.ORV"},
        {"C:\\PROJECTS\\CARDS\\2026\\BIRTHDAY\\MUM.ORV", 31, TRUE, "C:\\PROJECTS\\...\\MUM.ORV"},
        {"C:\\PROJECTS\\CARDS\\2026\\BIRTHDAY\\MUM.ORV", 23, TRUE, "C:\\PROJECTS\\...\\MUM.ORV"},
        {"C:\\PROJECTS\\CARDS\\2026\\BIRTHDAY\\MUM.ORV", 22, TRUE, "MUM.ORV"},
        {"C:\\PROJECTS\\CARDS\\VERYLONGNAME.ORV", 10, TRUE, "VERYLONGNAME.ORV"},
        {"C:\\PROJECTS\\CARDS\\VERYLONGNAME.ORV", 16, TRUE, "VERYLONGNAME.ORV"},
        {"C:\\PROJECTS\\CARDS\\VERYLONGNAME.ORV", 12, TRUE, "VERYLONGNAME.ORV"},
        {"C:\\PROJECTS\\CARDS\\VERYLONGNAME.ORV", 12, FALSE, ""},
        {"\\\\SERVER\\SHARE\\CARDS\\2026\\MUM.ORV", 28, TRUE, "\\\\SERVER\\SHARE\\...\\MUM.ORV"},
    };
    for (const Case& c : cases) {
        CString path(c.path);
        CRecentFileList::AbbreviateName(path, c.max, c.atLeastName);
        EXPECT_STREQ(path, c.shown) << c.path << " " << c.max;
    }
}

TEST(RecentFileList, DisplayNamesShowTitlesInTheCurrentDirectory)
{
    // The fifth argument limits shown names to 20 characters, which C:\WORK\...\CARD.ORV fills
    // exactly.
    CRecentFileList list(0, "Recent File List", "File%d", 4, 20);
    list.Add("C:\\WORK\\DEEP\\FOLDER\\CARD.ORV");
    list.Add("C:\\HERE\\LETTER.ORV");
    CString name;
    // Entry 0 is the path added last. The 8 is the length of the directory with its closing
    // backslash, and the match ignores case.
    EXPECT_TRUE(list.GetDisplayName(name, 0, "C:\\here\\", 8));
    EXPECT_STREQ(name, "LETTER.ORV");
    EXPECT_TRUE(list.GetDisplayName(name, 1, "C:\\HERE\\", 8));
    EXPECT_STREQ(name, "C:\\WORK\\...\\CARD.ORV");
    EXPECT_FALSE(list.GetDisplayName(name, 2, "C:\\HERE\\", 8));
}

class RecentFileProfileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ini = files.File("USER.INI");
        // File2 is left out to make a gap and File9 lies beyond the four slots. The temporary
        // stream closes at the end of the statement, so the text is on disk before the application
        // is given the file.
        std::ofstream(ini)
            << "[Recent File List]\r\nFile1=C:\\A.ORV\r\nFile9=C:\\OLD.ORV\r\nFile3=C:\\C.ORV\r\n[Other]\r\nx=1\r\n";
        app.SetProfileName(ini.c_str());
    }
    std::string Text() const
    {
        std::ifstream in(ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    CTestDirectory files{"orv-mru"};
    CWinApp app{"ORV"};
    std::string ini;
};

TEST_F(RecentFileProfileTest, TheListIsReadAndWrittenAsAWholeSection)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    list.ReadList();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C:\\A.ORV", "", "C:\\C.ORV", ""}));
    // The gap shifts along with the rest: A, empty, C, empty becomes B, A, empty, C.
    list.Add("C:\\B.ORV");
    list.WriteList();
    std::string text = Text();
    EXPECT_EQ(text.find("OLD.ORV"), std::string::npos);  // the section went first
    EXPECT_NE(text.find("File1=C:\\B.ORV"), std::string::npos);
    EXPECT_NE(text.find("File2=C:\\A.ORV"), std::string::npos);
    EXPECT_EQ(text.find("File3="), std::string::npos);  // entry 3 is empty now
    EXPECT_NE(text.find("File4=C:\\C.ORV"), std::string::npos);
    EXPECT_NE(text.find("x=1"), std::string::npos);
}

TEST_F(RecentFileProfileTest, TheMenuShowsNumberedEntriesWithAmpersandsKept)
{
    CRecentFileList list(6, "Recent File List", "File%d", 4);
    list.Add("C:\\X\\TOM&JERRY.ORV");
    list.Add("C:\\X\\B.ORV");
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_FILE_NEW, "&New");
    menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    menu.AppendMenu(MF_STRING, ID_APP_EXIT, "E&xit");
    CCmdUI ui;
    ui.m_pMenu = &menu;
    // UpdateMenu fills the item at this position and inserts the second file after it, which moves
    // m_nIndex on to 2, the last file's place, and raises m_nIndexMax from 3 to 4.
    ui.m_nIndex = 1;
    ui.m_nID = ID_FILE_MRU_FILE1;
    ui.m_nIndexMax = 3;
    list.UpdateMenu(&ui);
    std::vector<std::string> texts;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
        CString t;
        menu.GetMenuString(i, t, MF_BYPOSITION);
        texts.emplace_back(static_cast<const char*>(t));
    }
    // Base 6: entries number 7 and 8; the numbers wrap after 9.
    EXPECT_EQ(texts, (std::vector<std::string>{"&New", "&7 C:\\X\\B.ORV", "&8 C:\\X\\TOM&&JERRY.ORV", "E&xit"}));
    EXPECT_EQ(menu.GetMenuItemID(2), ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(ui.m_nIndex, 2u);
    EXPECT_EQ(ui.m_nIndexMax, 4u);
    EXPECT_TRUE(ui.m_bEnableChanged);

    // With base 8, entries 0, 1 and 2 get the digits 9, 0 and 1; the path added first is entry 2.
    CRecentFileList wrap(8, "Recent File List", "File%d", 4);
    for (const char* p : {"C:\\ZZ\\1", "C:\\ZZ\\2", "C:\\ZZ\\3"})
        wrap.Add(p);
    CMenu other;
    other.CreatePopupMenu();
    other.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    CCmdUI ui2;
    ui2.m_pMenu = &other;
    ui2.m_nID = ID_FILE_MRU_FILE1;
    wrap.UpdateMenu(&ui2);
    CString third;
    other.GetMenuString(2, third, MF_BYPOSITION);
    EXPECT_STREQ(third, "&1 C:\\ZZ\\1");  // (8 + 2 + 1) % 10

    // With no entries the item shows its own text again, disabled.
    CRecentFileList empty(0, "Recent File List", "File%d", 4);
    CMenu third_menu;
    third_menu.CreatePopupMenu();
    third_menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    CCmdUI ui3;
    ui3.m_pMenu = &third_menu;
    ui3.m_nID = ID_FILE_MRU_FILE1;
    empty.UpdateMenu(&ui3);
    EXPECT_TRUE(third_menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED);
}

}  // namespace
