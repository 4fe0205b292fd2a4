// The settings service the application hands to the layers below at start-up: the spelling
// checker's options, user lexicon and program files and a dialog's place, all through the
// profile and the path manager of a new user.
#include "app/core/appsettings.h"
#include "app/core/startupsteps.h"

#include "platform/kernel/system.h"
#include "platform/user/winuser.h"
#include "tests/app/core/services_fixture.h"
#include "tests/text/support/text_document.h"
#include "text/spelling/spellchecker.h"
#include "winkit/settings.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

class AppSettingsTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(OpenFileSystem(table, manager));
        manager.m_prompt = FALSE;
        LocateMachineFile(settings, manager);
        Put("P:\\ORV.INI", "[Users]\nDefaultDir=PEOPLE\\U%02d\n[Spelling]\nIgnoreUpperCase=1\n");
        Put("P:\\ORVINI.DEF", "[Spelling]\nIgnoreNumbers=0\n");
        SetNetworkUserOverride("ann");
        CUserIdentity identity;
        char prefixes[4][6];
        CString message, profileMessage;
        ASSERT_TRUE(SetUpUser(settings, manager, FALSE, identity, prefixes, message, &profileMessage)) << message;
        InstallAppSettings(settings, manager);
    }
    void TearDown() override
    {
        RemoveAppSettings();
        CloseFileSystem(table, manager);
        SetNetworkUserOverride(nullptr);
        ServicesTest::TearDown();
    }

    CDriveTable table;
    CPathManager manager;
    CAppProfile settings;
};

// Adds every misspelled word to the user lexicon and writes down what it was asked.
struct AddingHost : CSpellHost {
    CDocumentDatabase* db = nullptr;
    std::vector<std::string> asked;
    std::vector<UINT> messages;
    CDocumentDatabase* GetDocument() override { return db; }
    int Ask(SpellQuestion& q) override
    {
        asked.push_back(q.m_word);
        return SpellAdd;
    }
    int Message(UINT id, UINT) override
    {
        messages.push_back(id);
        return IDOK;
    }
};

TEST_F(AppSettingsTest, SpellingTakesItsOptionsAndUserLexiconFromTheProfileAndTheUserDirectory)
{
    ASSERT_NE(GetSettingsService(), nullptr);
    EXPECT_EQ(GetSettingsService()->GetUserDirectory(), "P:\\PEOPLE\\U01");
    EXPECT_EQ(GetUserFilePath("USER.TLX"), "P:\\PEOPLE\\U01\\USER.TLX");

    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "ZORBLAT zorblat and words");
    ReleaseRecord(text, TRUE);
    AddingHost host;
    host.db = doc.db.get();
    auto check = [&] {
        CSpellChecker checker(&host);
        EXPECT_TRUE(checker.Start());
        EXPECT_EQ(checker.CheckDocument(), 1);
        checker.m_ignoreNumbers = TRUE;
    };
    check();
    // The machine file's IgnoreUpperCase let the capitals pass; the word went to the user
    // lexicon in the user directory, and the options to the user profile.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"zorblat"}));
    EXPECT_EQ(host.messages, (std::vector<UINT>{SpellCompleted}));
    std::ifstream lexicon(DosPathToHost("P:\\PEOPLE\\U01\\USER.TLX"));
    std::string word;
    EXPECT_TRUE(std::getline(lexicon, word));
    EXPECT_EQ(word, "zorblat");
    EXPECT_EQ(settings.User().ReadInt("Spelling", "IgnoreUpperCase", 0), 1);
    EXPECT_EQ(settings.User().ReadInt("Spelling", "IgnoreNumbers", 0), 1);
    EXPECT_EQ(settings.Machine().ReadInt("Spelling", "IgnoreNumbers", 7), 7);

    // After a restart of the checker the word is known.
    host.asked.clear();
    check();
    EXPECT_TRUE(host.asked.empty());

    // Removed at exit: the layers below have no settings and no user directory.
    RemoveAppSettings();
    EXPECT_EQ(GetSettingsService(), nullptr);
    EXPECT_TRUE(GetUserFilePath("USER.TLX").IsEmpty());
}

TEST_F(AppSettingsTest, AWindowsPlaceIsKeptInTheUserProfile)
{
    const CSettingsService* service = GetSettingsService();
    ASSERT_NE(service, nullptr);
    HWND first = CreateWindow("STATIC", "first", WS_POPUP, 50, 60, 200, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
    HWND second = CreateWindow("STATIC", "second", WS_POPUP, 0, 0, 150, 80, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(service->RestoreWindowPlacement(second, "SpellWindow", SW_SHOWNORMAL));
    service->SaveWindowPlacement(first, "SpellWindow");
    EXPECT_EQ(settings.User().ReadInt("SpellWindow", "Valid", 0), 1);
    EXPECT_EQ(settings.User().ReadInt("SpellWindow", "X0", 0), 50);
    EXPECT_TRUE(settings.Machine().ReadString("SpellWindow", "Valid").IsEmpty());
    ASSERT_TRUE(service->RestoreWindowPlacement(second, "SpellWindow", SW_SHOWNORMAL));
    RECT box{};
    GetWindowRect(second, &box);
    // At the kept place, keeping its own size.
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.top, 60);
    EXPECT_EQ(box.right - box.left, 150);
    EXPECT_EQ(box.bottom - box.top, 80);
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
