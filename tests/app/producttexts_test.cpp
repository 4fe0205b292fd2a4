/*
 * Checks that two-character codes after "@@" are replaced by the texts set for them, first in
 * plain strings, then in loaded resource strings and in window titles. Number formatting and the
 * add-on mode, which depends on an INI file, are covered as well. The resource and add-on tests
 * change state that outlives a single call, so the order of their steps matters: each answer
 * depends on what was set, reset or written before it.
 */
#include "app/core/producttexts.h"

#include "tests/app/core/services_fixture.h"
#include "app/core/resourcestring.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

namespace {

TEST(ProductTexts, CodesAreReplacedWithoutReadingPastTheEndOrLoopingForever)
{
    CProductTexts texts;
    texts.SetText('T', "Opal");
    texts.SetText('V', "5.0");
    // This text holds its own code, so scanning the result again would never end. "@@L" must
    // become "@@L again" after one pass.
    texts.SetText('L', "@@L again");
    struct Case {
        const char* in;
        const char* out;
        // Tells whether a code was found, not whether text was put in: 'Q' has no text set, so
        // "@@Q gone" loses its code and still counts as replaced.
        bool replaced;
    } cases[] = {
        {"Welcome to @@T!", "Welcome to Opal!", true},
        {"@@T @@V", "Opal 5.0", true},
        {"plain text", "plain text", false},
        {"ends with @@", "ends with @@", false},
        {"ends with @", "ends with @", false},
        {"@@L", "@@L again", true},
        {"@@Q gone", " gone", true},
    };
    for (const Case& c : cases) {
        CString text = c.in;
        EXPECT_EQ(texts.Substitute(text), c.replaced ? TRUE : FALSE) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(ProductTexts, FormatDecimalRoundsAndCutsTrailingZeros)
{
    struct Case {
        double value;
        int decimals;
        // Null where only the length is checked: 1e300 has 301 digits before the point, and its
        // zero decimals are cut. Halves round away from zero (0.25 to "0.3"), a value rounded to
        // zero loses its minus sign, and a negative count of decimals acts as 0.
        const char* text;
    } cases[] = {
        {1.234, 2, "1.23"}, {1.236, 2, "1.24"}, {3.10, 2, "3.1"},    {12.0, 2, "12"},   {0.004, 2, "0"},
        {0.25, 1, "0.3"},   {-1.5, 0, "-2"},    {-0.004, 2, "0"},    {-0.5, 1, "-0.5"}, {1234567.0, 0, "1234567"},
        {0.05, 2, "0.05"},  {99.999, 2, "100"}, {1e300, 2, nullptr}, {7.0, -3, "7"},
    };
    for (const Case& c : cases) {
        CString text;
        FormatDecimal(c.value, c.decimals, text);
        if (c.text)
            EXPECT_EQ(text, c.text) << c.value << " " << c.decimals;
        else
            EXPECT_EQ(text.GetLength(), 301) << c.value;
    }
}

class AddOnTest : public ServicesTest {};

TEST_F(AddOnTest, ResourceStringsCarryTheProductTextsOnceTheyAreSet)
{
    auto compiled = orv::res::CompileScriptText("STRINGTABLE BEGIN\n 5000, \"Welcome to @@T!\"\nEND\n", dir.File("t.rc"));
    std::string bundle = dir.File("t.res");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle is loaded.
    std::ofstream(bundle, std::ios::binary)
        .write(reinterpret_cast<const char*>(compiled.bundle.data()), static_cast<std::streamsize>(compiled.bundle.size()));
    HINSTANCE strings = LoadResourceBundleFile(bundle);
    ASSERT_TRUE(strings) << LastResourceLibraryError();
    SetResourceLibrary(strings);
    CString text;
    EXPECT_EQ(LoadResourceString(5000, text), "Welcome to @@T!");
    CProductTexts texts;
    texts.SetText('T', "Opal");
    SetProductTexts(&texts);
    // The same string loaded again now comes out replaced, so the earlier result was not kept.
    EXPECT_EQ(LoadResourceString(5000, text), "Welcome to Opal!");
    EXPECT_EQ(LoadResourceString(5001, text), "(Can't load resource string: 5001)");
    // The texts object is local, so it is unset before it goes out of scope; likewise the library
    // is switched back before the bundle's handle is freed.
    SetProductTexts(nullptr);
    SetResourceLibrary(module);
    FreeResourceLibrary(strings);
}

TEST_F(AddOnTest, TheModeIsDecidedOnceFromTheAddOnFile)
{
    EXPECT_EQ(GetAddOnIniPath(), "P:\\ADDON.INI");
    EXPECT_FALSE(IsAddOnMode());
    EXPECT_EQ(GetHubResourceDll(), "hubres.dll");
    Put("P:\\ADDON.INI", "[HUB]\nHubResource16=HUB16.DLL\n");
    EXPECT_FALSE(IsAddOnMode());  // kept for the whole run
    // Without this the answer given while the file was missing would stand.
    ResetAddOnState();
    EXPECT_TRUE(IsAddOnMode());
    EXPECT_EQ(GetHubResourceDll(), "P:\\HUB16.DLL");
    std::filesystem::remove(DosPathToHost("P:\\ADDON.INI"));
    EXPECT_TRUE(IsAddOnMode());
    ResetAddOnState();
    Put("P:\\ADDON.INI", "[HUB]\n");
    // The file's presence alone turns the mode on; with no HubResource16 entry the DLL name is
    // just empty.
    EXPECT_TRUE(IsAddOnMode());
    EXPECT_EQ(GetHubResourceDll(), "");
}

TEST_F(AddOnTest, AWindowTreeGetsTheProductTextsAndUnchangedTextsAreNotWritten)
{
    CProductTexts texts;
    texts.SetText('T', "Opal");
    HWND parent = CreateWindow("STATIC", "About @@T", WS_POPUP, 0, 0, 100, 100, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(parent);
    HWND first = CreateWindow("STATIC", "@@T rules", WS_CHILD, 0, 0, 10, 10, parent, HMENU(1), HINSTANCE(), nullptr);
    HWND second = CreateWindow("STATIC", "no code", WS_CHILD, 0, 0, 10, 10, parent, HMENU(2), HINSTANCE(), nullptr);
    // A child of the first child, two levels below the window passed to SubstituteWindowTree.
    HWND grandchild = CreateWindow("STATIC", "@@T deep", WS_CHILD, 0, 0, 5, 5, first, HMENU(3), HINSTANCE(), nullptr);
    EXPECT_FALSE(texts.SubstituteWindowText(second));
    texts.SubstituteWindowTree(parent);
    char text[64];
    GetWindowText(parent, text, sizeof text);
    EXPECT_STREQ(text, "About Opal");
    GetWindowText(first, text, sizeof text);
    EXPECT_STREQ(text, "Opal rules");
    GetWindowText(second, text, sizeof text);
    EXPECT_STREQ(text, "no code");
    // Only the direct children.
    GetWindowText(grandchild, text, sizeof text);
    EXPECT_STREQ(text, "@@T deep");
    DestroyWindow(parent);
}

}  // namespace
