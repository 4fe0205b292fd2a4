// The 3-D controls loader: nothing is there to load, so the program runs with every wrapper
// answering 0; a library offered under the name is bound, registered and auto-subclassed,
// and one that lacks an entry point or refuses the registration is let go again.
#include "controls/common/ctl3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fake library functions write their names into one shared log, and a test offers them as a
// builtin module under kCtl3dLibraryName for LoadCtl3d to bind. The tests then compare the
// wrappers' answers and the logged order of calls with what they expect, and ask GetModuleHandle
// whether the module was let go. The log and Register's answer sit in one static object that SetUp
// replaces before each test, so no calls carry over from the test before.
struct Calls {
    std::vector<std::string> log;
    BOOL registerAnswer = TRUE;
};
// Entry points are plain functions with no context argument, so they reach the log through this
// one static object.
Calls& Heard()
{
    static Calls c;
    return c;
}

// The comma operator logs the call first and then yields the answer, so a refused registration is
// logged too.
BOOL Register(HINSTANCE) { return Heard().log.push_back("register"), Heard().registerAnswer; }
BOOL Unregister(HINSTANCE) { return Heard().log.push_back("unregister"), TRUE; }
BOOL AutoSubclass(HINSTANCE) { return Heard().log.push_back("autosubclass"), TRUE; }
BOOL ColorChange() { return Heard().log.push_back("colorchange"), TRUE; }
// 7 is neither 0 nor TRUE, which shows that the wrapper hands back the library's own answer.
BOOL SubclassCtl(HWND) { return Heard().log.push_back("subclassctl"), 7; }
// Echoing the flags proves that the argument arrives: 8 passed in must come back as 8.
BOOL SubclassDlgEx(HWND, DWORD flags) { return Heard().log.push_back("subclassdlgex"), static_cast<BOOL>(flags); }

std::vector<BuiltinProc> Entries(bool withColorChange)
{
    std::vector<BuiltinProc> procs = {
        {"CTL3DREGISTER", 0, reinterpret_cast<FARPROC>(&Register)},
        {"CTL3DUNREGISTER", 0, reinterpret_cast<FARPROC>(&Unregister)},
        {"CTL3DAUTOSUBCLASS", 0, reinterpret_cast<FARPROC>(&AutoSubclass)},
        {"CTL3DSUBCLASSCTL", 0, reinterpret_cast<FARPROC>(&SubclassCtl)},
        {"CTL3DSUBCLASSDLGEX", 0, reinterpret_cast<FARPROC>(&SubclassDlgEx)},
    };
    if (withColorChange)
        procs.push_back({"CTL3DCOLORCHANGE", 0, reinterpret_cast<FARPROC>(&ColorChange)});
    return procs;
}

class Ctl3dTest : public ::testing::Test {
protected:
    void SetUp() override { Heard() = Calls(); }
    void TearDown() override { UnregisterBuiltinModule(kCtl3dLibraryName); }
};

}  // namespace

TEST_F(Ctl3dTest, WithoutTheLibraryTheProgramRunsAndEveryWrapperAnswersZero)
{
    EXPECT_FALSE(IsWindows95OrLater());  // the platform answers 3.10
    CCtl3d loader;
    EXPECT_FALSE(LoadCtl3d(loader, HINSTANCE(), "C:\\ORV\\SUPPORT"));
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_EQ(loader.SubclassCtl(HWND()), 0);
    EXPECT_EQ(loader.SubclassDlgEx(HWND(), 0xFFFF), 0);
    loader.ColorChange();
    // Unloading counts as a success even when nothing was loaded.
    EXPECT_TRUE(loader.Unload());
    EXPECT_EQ(GetModuleHandle(kCtl3dLibraryName), HMODULE());
}

TEST_F(Ctl3dTest, AnOfferedLibraryIsRegisteredAndUnregisteredAtUnload)
{
    RegisterBuiltinModule(kCtl3dLibraryName, Entries(true));
    {
        // The inner block ends the loader's life. Nothing here calls Unload, so the "unregister"
        // in the log comes from its destructor.
        CCtl3d loader;
        ASSERT_TRUE(LoadCtl3d(loader, HINSTANCE(uint16_t{77}), nullptr));
        EXPECT_TRUE(loader.IsLoaded());
        EXPECT_EQ(loader.SubclassCtl(HWND()), 7);
        EXPECT_EQ(loader.SubclassDlgEx(HWND(), 8), 8);
        loader.ColorChange();
        EXPECT_NE(GetModuleHandle(kCtl3dLibraryName), HMODULE());
    }
    EXPECT_EQ(Heard().log, (std::vector<std::string>{"register", "autosubclass", "subclassctl", "subclassdlgex",
                                                     "colorchange", "unregister"}));
    EXPECT_EQ(GetModuleHandle(kCtl3dLibraryName), HMODULE());
}

TEST_F(Ctl3dTest, AMissingEntryPointOrARefusedRegistrationLetsTheLibraryGo)
{
    RegisterBuiltinModule(kCtl3dLibraryName, Entries(false));
    CCtl3d missing;
    EXPECT_FALSE(LoadCtl3d(missing, HINSTANCE(), nullptr));
    EXPECT_EQ(missing.SubclassCtl(HWND()), 0);
    // An empty log means the missing entry point was noticed before any function of the library
    // was called.
    EXPECT_TRUE(Heard().log.empty());
    EXPECT_EQ(GetModuleHandle(kCtl3dLibraryName), HMODULE());

    RegisterBuiltinModule(kCtl3dLibraryName, Entries(true));
    Heard().registerAnswer = FALSE;
    CCtl3d refused;
    EXPECT_FALSE(LoadCtl3d(refused, HINSTANCE(), nullptr));
    // After a refusal there is neither an auto-subclass nor an unregistration, since nothing was
    // registered to undo.
    EXPECT_EQ(Heard().log, (std::vector<std::string>{"register"}));
    EXPECT_EQ(refused.SubclassDlgEx(HWND(), 8), 0);
    EXPECT_EQ(GetModuleHandle(kCtl3dLibraryName), HMODULE());
}
