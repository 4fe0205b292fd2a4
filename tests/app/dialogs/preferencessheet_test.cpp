// The preferences sheet driven as a user drives it, over a user profile and a workspace
// cache of the test's own, and the cache page's arithmetic.
#include "app/dialogs/preferencessheet.h"

#include "app/core/workspacecache.h"
#include "platform/user/messagebox.h"
#include "tests/app/dialogs/dialog_steps.h"
#include "platform/user/testdriver.h"
#include "storage/fileutil.h"
#include "tests/app/core/services_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the cache page's static arithmetic from tables, without a window, and then the whole
// sheet through RunPreferences with scripted clicks and typing. The fixture owns the profile, the
// cache and the sound setting handed to the sheet, and the tests compare these after it returns:
// OK stores the changes, Cancel leaves everything alone. Script steps run in order and get the
// sheet's window, from which they look up the active page. Tests of the cache page call OpenCache
// first, since a sheet without a cache has only two pages.
TEST(CachePageArithmetic, TypedMegabytesAreReadDigitByDigit)
{
    struct Case {
        const char* text;
        int64_t bytes;
    };
    // A megabyte here is 1,000,000 bytes, and -1 means the text is no size: a second point, a
    // letter, a sign or no digit at all. Blanks are skipped even between digits, so " 1 2 " reads
    // as 12. Decimals past the sixth are cut, not rounded: 3.1415926 gives 3141592. "4296" is
    // there because its byte count lies above 2^32 and would wrap in 32 bits.
    const Case cases[] = {
        {"2.5", 2500000},  {" 1 2 ", 12000000},  {"0.5", 500000},     {"99", 99000000},
        {"1.2.3", -1},     {"5MB", -1},          {"", -1},            {".", -1},
        {"  ", -1},        {"-3", -1},           {"4296", 4296000000}, {".25", 250000},
        {"3.1415926", 3141592},
        {"123456789012345678901234567890", int64_t{1} << 50},  // held, never wrapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCachePage::ParseMegabytes(c.text), c.bytes) << "\"" << c.text << "\"";
}

TEST(CachePageArithmetic, TheRecommendationAndTheArrowsKeepToWholeAndHalfMegabytes)
{
    struct Recommended {
        int64_t free;
        LONG cache, size;
    };
    // The expected sizes are half of free space plus the present cache, to the nearest half
    // megabyte, held between 1 and 5 million. With 2700000 free and no cache, half is 1350000,
    // which becomes 1500000; 2400000 gives 1200000 and so 1000000. A negative free figure yields
    // the upper bound whatever the cache holds.
    for (const Recommended& c : {Recommended{3000000, 1000000, 2000000}, Recommended{20000000, 0, 5000000},
                                 Recommended{-1, 3000000, 5000000}, Recommended{0, 0, 1000000},
                                 Recommended{2700000, 0, 1500000}, Recommended{2400000, 0, 1000000}})
        EXPECT_EQ(CCachePage::RecommendedSize(c.free, c.cache), c.size) << c.free << " free, " << c.cache;
    struct Step {
        LONG size;
        int direction;
        LONG stepped;
    };
    // Direction 0 steps up and 1 steps down, and the result is a whole megabyte from 1 to 99.
    // 2499999 goes up to 3000000, while 1200000 going down stops at 1000000 instead of reaching
    // zero.
    for (const Step& c : {Step{2499999, 0, 3000000}, Step{1200000, 1, 1000000}, Step{99000000, 0, 99000000},
                          Step{500000, 1, 1000000}, Step{5000000, 1, 4000000}, Step{98600000, 0, 99000000},
                          Step{0, 0, 1000000}})
        EXPECT_EQ(CCachePage::SteppedSize(c.size, c.direction), c.stepped) << c.size << " " << c.direction;
}

class PreferencesTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(module);
        paths.SetUserDirectory("USER001");
        // The directory has to exist before the profile can write USER.INI into it.
        std::filesystem::create_directories(DosPathToHost("P:\\") + "/USER001");
        profile.SetUserProfile("P:\\USER001\\USER.INI");
    }
    void TearDown() override
    {
        // Steps left over from a failed test must not reach the next dialog. The cache is closed
        // before the base class takes down the services it was built on.
        SetModalDialogHook(nullptr);
        cache.Close();
        AfxSetResourceHandle(previous);
        ServicesTest::TearDown();
    }
    static void Script(std::vector<std::function<void(HWND)>> steps) { ScriptModalDialogs(std::move(steps)); }
    std::string Read(const char* section, const char* key)
    {
        // The default "(none)" tells a key that was never written from one holding a value, which
        // lets a test prove that nothing was stored.
        return std::string(profile.User().ReadString(section, key, "(none)"));
    }
    // The leading :: is needed because this member hides the free function of the same name, and
    // the call with three arguments would not compile without it.
    void ClickItem(HWND window, int id) { ::ClickItem(driver, window, id); }
    // The sheet's tab of a page.
    void ClickTab(HWND sheet, const char* caption)
    {
        // The permanent map knows only windows attached to a C++ object, and the cast is
        // unchecked, so the handle must be that of the sheet itself.
        auto* object = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet));
        for (int i = 0; i < object->GetPageCount(); ++i)
            if (object->GetPage(i)->GetTitle() == caption) {
                RECT r = object->GetTabRect(i);
                driver.Click(TestDriver::At(sheet, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
                return;
            }
        // This records a failure without stopping the script, so the steps that follow still run,
        // on whichever page is active.
        ADD_FAILURE() << "no tab " << caption;
    }
    HWND Page(HWND sheet)
    {
        auto* object = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet));
        // The answer changes with the active tab, so call this after the switch. The tests click a
        // tab at the end of one step and ask for the page in the next.
        return object->GetActivePage()->GetSafeHwnd();
    }
    void Type(HWND edit, const std::string& text) { Retype(driver, edit, text); }
    void OpenCache(LONG limit)
    {
        // The limit goes into the profile as well as into Open, so that the stored size and the
        // open cache agree before the sheet appears.
        profile.WriteProfileString("Workspace", "Size", std::to_string(limit).c_str());
        ASSERT_EQ(cache.Open("[[U]]\\ORV.WRK", limit), 0);
    }

    TestDriver driver;
    // The cache is given the addresses of two base class members, which are built before it and
    // destroyed after it.
    CGraphicCache cache{&paths, &profile};
    HINSTANCE previous{};
    // Sound starts switched on, and RunPreferences changes this variable when the sheet closes
    // with OK.
    INT16 sound = 1;
};

TEST_F(PreferencesTest, WithoutACacheTwoPagesAndOnlyWhatChangedIsWritten)
{
    int pages = 0;
    std::string caption;
    Script({[&](HWND sheet) {
                pages = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet))->GetPageCount();
                // The caption is read while the sheet is up, as its window no longer exists after
                // RunPreferences returns.
                caption = [&] {
                    char text[64] = {};
                    GetWindowText(sheet, text, sizeof text);
                    return std::string(text);
                }();
                ClickItem(Page(sheet), CSoundPage::IDC_OFF);
            },
            [&](HWND sheet) { ClickItem(sheet, IDOK); }});
    EXPECT_EQ(RunPreferences(0, sound, nullptr, profile), IDOK);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(caption, "Preferences");
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(Read("Configuration", "Sound Effects"), "0");
    EXPECT_EQ(Read("Workspace", "Size"), "(none)");
    EXPECT_EQ(Read("Welcome", "Flags"), "(none)") << "flags 0 kept as they were";

    // Cancel stores nothing, whatever was chosen.
    Script({[&](HWND sheet) { ClickItem(Page(sheet), CSoundPage::IDC_ON); },
            [&](HWND sheet) { ClickItem(sheet, IDCANCEL); }});
    // The first run left the sound at 0, so choosing On and then Cancel has to leave both the
    // variable and the profile at 0.
    EXPECT_EQ(RunPreferences(0, sound, nullptr, profile), IDCANCEL);
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(Read("Configuration", "Sound Effects"), "0");
}

TEST_F(PreferencesTest, TheWelcomePageStartsFromTheFlagsAndItsResetWritesThem)
{
    // Any value other than 0 would show that the reset wrote something; with this one the page
    // opens with the hidden choice checked.
    profile.User().WriteULong("Welcome", "Flags", 0x405);
    int shown = -1, hidden = -1;
    Script({[&](HWND sheet) { ClickTab(sheet, "Welcome"); },
            [&](HWND sheet) {
                HWND page = Page(sheet);
                shown = static_cast<int>(IsDlgButtonChecked(page, CWelcomeOptionsPage::IDC_SHOWN));
                hidden = static_cast<int>(IsDlgButtonChecked(page, CWelcomeOptionsPage::IDC_HIDDEN));
                ClickItem(page, CWelcomeOptionsPage::IDC_RESET);
                ClickItem(page, CWelcomeOptionsPage::IDC_SHOWN);
            },
            [&](HWND sheet) { ClickItem(sheet, IDOK); }});
    EXPECT_EQ(RunPreferences(0, sound, nullptr, profile), IDOK);
    EXPECT_EQ(shown, BST_UNCHECKED);
    EXPECT_EQ(hidden, BST_CHECKED);
    // The default of 99 separates a key written as 0 from a missing one.
    EXPECT_EQ(profile.User().ReadULong("Welcome", "Flags", 99), 0u);
    EXPECT_EQ(Read("Configuration", "Sound Effects"), "(none)") << "the sound stayed on";
}

TEST_F(PreferencesTest, TheCachePageTakesATypedSizeAndRefusesWhatItCannotTake)
{
    OpenCache(3000000);
    const int64_t free = GetDiskFreeBytes(DosPathToHost("P:\\").c_str());
    // The disk must have more room than the 2.5 megabytes typed last, or the test stops here.
    ASSERT_GT(free, 2500000);
    ScriptedMessageBoxes boxes;
    std::string sizeShown, recommended, freeShown;
    std::vector<std::string> texts;
    // A refused OK leaves the sheet open, so the next step works on the same sheet. Three sizes
    // are refused (0.5 is too small, 120 too large, 1.2.3 unreadable) and only the fourth OK
    // closes it, which is why RunPreferences returns just once.
    Script({[&](HWND sheet) { ClickTab(sheet, "Picture Cache"); },
            [&](HWND sheet) {
                HWND page = Page(sheet);
                char text[64] = {};
                GetDlgItemText(page, CCachePage::IDC_CACHE_SIZE, text, sizeof text);
                sizeShown = text;
                GetDlgItemText(page, CCachePage::IDC_RECOMMENDED, text, sizeof text);
                recommended = text;
                GetDlgItemText(page, CCachePage::IDC_FREE, text, sizeof text);
                freeShown = text;
                Type(GetDlgItem(page, CCachePage::IDC_CACHE_SIZE), "0.5");
                ClickItem(sheet, IDOK);  // refused: below one megabyte
            },
            [&](HWND sheet) {
                HWND page = Page(sheet);
                char text[64] = {};
                GetDlgItemText(page, CCachePage::IDC_CACHE_SIZE, text, sizeof text);
                // Read before anything new is typed, to show that the refused 0.5 has given way to
                // the old 3.
                texts.push_back(text);
                Type(GetDlgItem(page, CCachePage::IDC_CACHE_SIZE), "120");
                ClickItem(sheet, IDOK);
            },
            [&](HWND sheet) {
                Type(GetDlgItem(Page(sheet), CCachePage::IDC_CACHE_SIZE), "1.2.3");
                ClickItem(sheet, IDOK);
            },
            [&](HWND sheet) {
                Type(GetDlgItem(Page(sheet), CCachePage::IDC_CACHE_SIZE), "2.5");
                ClickItem(sheet, IDOK);
            }});
    EXPECT_EQ(RunPreferences(0, sound, &cache, profile), IDOK);
    EXPECT_EQ(sizeShown, "3");
    char expected[32];
    // Integer division rounds the bytes to hundredths of a megabyte before printing: 1500000 +
    // 5000 over 10000 is 150, shown as "1.50 Mb".
    std::snprintf(expected, sizeof expected, "%.2f Mb",
                  static_cast<double>((CCachePage::RecommendedSize(free, cache.GetCacheFileSize()) + 5000) / 10000) * 0.01);
    EXPECT_EQ(recommended, expected);
    // Only the unit is checked, because free space can change between the measurement above and
    // the moment the page shows it.
    EXPECT_NE(freeShown.find(" Mb"), std::string::npos) << freeShown;
    EXPECT_EQ(texts, (std::vector<std::string>{"3"})) << "a refused size puts the old one back";
    // Fatal on purpose, since the lines below index three boxes.
    ASSERT_EQ(boxes.Shown().size(), 3u);
    EXPECT_NE(boxes.Shown()[0].text.find("at least 1 Mb"), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_NE(boxes.Shown()[1].text.find("at most 99 Mb"), std::string::npos) << boxes.Shown()[1].text;
    EXPECT_NE(boxes.Shown()[2].text.find("megabytes"), std::string::npos) << boxes.Shown()[2].text;
    for (const MessageBoxRequest& box : boxes.Shown())
        EXPECT_TRUE(box.type & MB_ICONEXCLAMATION);
    EXPECT_EQ(Read("Workspace", "Size"), "2500000");
    // The new size must reach the open cache as well as the profile, without reopening it.
    EXPECT_EQ(cache.GetMaxSize(), 2500000);
}

TEST_F(PreferencesTest, TheArrowsStepTheSizeAWholeMegabyte)
{
    // One byte under two and a half megabytes, so the first click also shows that a step lands on
    // a whole megabyte: 3, not 3.5.
    OpenCache(2499999);
    std::vector<std::string> shown;
    Script({[&](HWND sheet) { ClickTab(sheet, "Picture Cache"); },
            [&](HWND sheet) {
                HWND bar = GetDlgItem(Page(sheet), CCachePage::IDC_CACHE_SPIN);
                RECT r{};
                GetWindowRect(bar, &r);
                driver.Click(POINT{(r.left + r.right) / 2, r.top + 2});  // the upper arrow
            },
            [&](HWND sheet) {
                char text[16] = {};
                GetDlgItemText(Page(sheet), CCachePage::IDC_CACHE_SIZE, text, sizeof text);
                shown.push_back(text);
                HWND bar = GetDlgItem(Page(sheet), CCachePage::IDC_CACHE_SPIN);
                RECT r{};
                GetWindowRect(bar, &r);
                driver.Click(POINT{(r.left + r.right) / 2, r.bottom - 3});  // the lower arrow
                driver.Click(POINT{(r.left + r.right) / 2, r.bottom - 3});
                // Three clicks down from 3 pass 2 and 1, and the last is held at the lower bound,
                // so the page shows 1 and 1000000 is stored.
                driver.Click(POINT{(r.left + r.right) / 2, r.bottom - 3});
            },
            [&](HWND sheet) {
                char text[16] = {};
                GetDlgItemText(Page(sheet), CCachePage::IDC_CACHE_SIZE, text, sizeof text);
                shown.push_back(text);
                ClickItem(sheet, IDOK);
            }});
    EXPECT_EQ(RunPreferences(0, sound, &cache, profile), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(Read("Workspace", "Size"), "1000000");
}

TEST_F(PreferencesTest, LooksAsAUserSeesIt)
{
    OpenCache(5000000);
    CTestDirectory pictures{"orv-preferences"};
    CPreferencesSheet sheet(0, TRUE);
    // A fixed figure replaces the disk's real free space, which would otherwise make the picture
    // differ from run to run. The sheet is built here, not inside RunPreferences, so that this can
    // be set before it opens.
    sheet.m_cachePage.m_freeBytes = [](const CString&) { return int64_t{123456789}; };
    std::vector<std::string> shots;
    auto take = [&](HWND sheetWindow, const char* name) {
        shots.push_back(name);
        EXPECT_TRUE(TestDriver::Screenshot(sheetWindow, pictures.Picture(std::string(name) + ".png")));
    };
    Script({[&](HWND s) {
                take(s, "preferences_sound");
                ClickTab(s, "Welcome");
            },
            [&](HWND s) {
                take(s, "preferences_welcome");
                ClickTab(s, "Picture Cache");
            },
            [&](HWND s) {
                take(s, "preferences_cache");
                // Escape closes the sheet after the last picture has been taken.
                driver.Key(VK_ESCAPE);
            }});
    RunPreferences(sheet, sound, &cache, profile);
    // Without this count a script that ended early would compare fewer pictures and still pass.
    ASSERT_EQ(shots.size(), 3u);
    for (const std::string& name : shots)
        orvtest::ExpectPngMatchesFixture(pictures.Picture(name + ".png"),
                                         ORV_SOURCE_DIR "/tests/app/dialogs/fixtures/" + name + ".png");
}

}  // namespace
