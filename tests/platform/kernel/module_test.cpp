/*
 * Takes one built-in module through its whole life: registered, loaded twice, searched by name and
 * by ordinal, freed twice and unregistered. The steps share one handle and its use count, so their
 * order matters.
 */
#include "platform/kernel/module.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int Answer42() { return 42; }
int Answer7() { return 7; }

TEST(BuiltinModules, FoundByFileNameWithEntriesByNameAndOrdinal)
{
    // The second entry has no name, so only ordinal 33 reaches it.
    RegisterBuiltinModule("PCDLIB.DLL", {{"PCDOPEN", 1, reinterpret_cast<FARPROC>(&Answer42)},
                                         {nullptr, 33, reinterpret_cast<FARPROC>(&Answer7)}});
    EXPECT_FALSE(GetModuleHandle("PCDLIB.DLL"));
    HINSTANCE h = LoadLibrary("C:\\ORV\\SUPPORT\\pcdlib.dll");
    ASSERT_TRUE(h);
    // In 16-bit Windows, LoadLibrary answers below 32 were error codes.
    EXPECT_GE(h.value, 32);
    EXPECT_EQ(LoadLibrary("PCDLIB"), h);  // no extension means ".DLL"
    // Two loads give 2; the failed GetModuleHandle before them added nothing.
    EXPECT_EQ(GetModuleUsage(h), 2);
    EXPECT_EQ(GetModuleHandle("pcdlib.DLL"), h);

    auto open = reinterpret_cast<int (*)()>(GetProcAddress(h, "PcdOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open(), 42);
    // An ordinal travels in the name parameter as a pointer whose value is the number itself.
    auto byOrdinal = reinterpret_cast<int (*)()>(GetProcAddress(h, reinterpret_cast<LPCSTR>(uintptr_t(33))));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(byOrdinal(), 7);
    EXPECT_EQ(GetProcAddressByOrdinal(h, 1), reinterpret_cast<FARPROC>(&Answer42));
    EXPECT_EQ(GetProcAddress(h, "PCDCLOSE"), nullptr);
    EXPECT_EQ(GetProcAddressByOrdinal(h, 2), nullptr);

    FreeLibrary(h);
    EXPECT_EQ(GetModuleUsage(h), 1);
    FreeLibrary(h);
    EXPECT_EQ(GetModuleUsage(h), 0);
    EXPECT_EQ(GetProcAddress(h, "PCDOPEN"), nullptr);  // unloaded
    EXPECT_FALSE(GetModuleHandle("PCDLIB.DLL"));

    // PCDLIB.DLL is still registered here, so it is the extension that makes this fail.
    EXPECT_FALSE(LoadLibrary("PCDLIB.DRV"));
    EXPECT_FALSE(LoadLibrary("MISSING.DLL"));
    EXPECT_FALSE(LoadLibrary(nullptr));
    UnregisterBuiltinModule("pcdlib.dll");
    EXPECT_FALSE(LoadLibrary("PCDLIB.DLL"));
}

}  // namespace
