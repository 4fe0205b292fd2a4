// The installed-font calls: enumeration, font data and the font's file.
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "tests/platform/gdi/text_test_support.h"

namespace {

// The four vectors run in parallel: index i in each belongs to the same callback call.
struct Seen {
    std::vector<std::string> names;
    std::vector<LOGFONT> fonts;
    std::vector<NEWTEXTMETRIC> metrics;
    std::vector<int> types;
    // Number of calls after which Collect answers 0; a negative value never stops the enumeration.
    int stopAfter = -1;
};

// Enumeration callback. The caller passes the address of its Seen through data, and everything is
// copied into it, so the results do not depend on the enumerator's pointers after the call
// returns.
int Collect(const LOGFONT* lf, const TEXTMETRIC* tm, int type, LPARAM data)
{
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->names.push_back(lf->lfFaceName);
    seen->fonts.push_back(*lf);
    // The downcast holds only if the enumerator passes a NEWTEXTMETRIC for each font, as it does
    // for TrueType ones.
    seen->metrics.push_back(*static_cast<const NEWTEXTMETRIC*>(tm));
    seen->types.push_back(type);
    // The size is read after the push, so stopAfter = 1 returns 0 on the very first call, with one
    // entry recorded.
    return seen->stopAfter >= 0 && static_cast<int>(seen->names.size()) >= seen->stopAfter ? 0 : 1;
}

}  // namespace

TEST(FontEnumeration, FamiliesIncludeArialStandingForLiberationSans)
{
    TextCanvas canvas(4, 4);
    Seen all;
    // The enumeration returns the callback's last answer, which is 1 when it runs to the end.
    EXPECT_EQ(EnumFontFamilies(canvas.dc(), nullptr, Collect, reinterpret_cast<LPARAM>(&all)), 1);
    // A set drops duplicates, so equal sizes mean that no family was reported twice.
    std::set<std::string> names(all.names.begin(), all.names.end());
    EXPECT_EQ(names.size(), all.names.size()) << "each family once";
    EXPECT_TRUE(names.count("Arial"));
    EXPECT_TRUE(names.count("Times New Roman"));
    EXPECT_TRUE(names.count("Courier New"));
    EXPECT_TRUE(names.count("Liberation Sans"));
    for (int type : all.types)
        EXPECT_TRUE(type & TRUETYPE_FONTTYPE);

    // The faces of "Arial": regular, bold, italic, bold italic, named "Arial".
    Seen arial;
    // The family is asked for in lower case, yet each face must be reported under the listed
    // spelling, "Arial".
    EnumFontFamilies(canvas.dc(), "arial", Collect, reinterpret_cast<LPARAM>(&arial));
    ASSERT_EQ(arial.names.size(), 4u);
    const DWORD expected[] = {NTM_REGULAR, NTM_BOLD, NTM_ITALIC, NTM_BOLD | NTM_ITALIC};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arial.names[i], "Arial");
        EXPECT_EQ(arial.metrics[i].ntmFlags, expected[i]);
        EXPECT_EQ(arial.fonts[i].lfItalic != 0, (expected[i] & NTM_ITALIC) != 0);
        EXPECT_EQ(arial.fonts[i].lfWeight >= FW_BOLD, (expected[i] & NTM_BOLD) != 0);
        EXPECT_NE(arial.metrics[i].tmPitchAndFamily & TMPF_TRUETYPE, 0);
        EXPECT_EQ(arial.metrics[i].ntmSizeEM, 2048);
        EXPECT_GT(arial.fonts[i].lfHeight, 0);
    }
    // The faces found that way really are the substitute's.
    HFONT font = CreateFontIndirect(&arial.fonts[1]);
    SelectObject(canvas.dc(), font);
    char path[260];
    ASSERT_GT(GetFontFileName(canvas.dc(), path, sizeof path), 0);
    EXPECT_NE(std::string(path).find("LiberationSans-Bold"), std::string::npos) << path;
    // Selecting a stock font first releases ours from the device context; a GDI object should not
    // be deleted while it is still selected.
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);

    // A callback answering 0 stops at once; an unknown family calls nothing.
    Seen stopped;
    stopped.stopAfter = 1;
    EXPECT_EQ(EnumFontFamilies(canvas.dc(), nullptr, Collect, reinterpret_cast<LPARAM>(&stopped)), 0);
    EXPECT_EQ(stopped.names.size(), 1u);
    Seen none;
    EnumFontFamilies(canvas.dc(), "No Such Family", Collect, reinterpret_cast<LPARAM>(&none));
    EXPECT_TRUE(none.names.empty());
}

TEST(FontData, ReadsTablesOfTheSelectedFont)
{
    TextCanvas canvas(4, 4);
    canvas.UseFont("Arial", -12);
    const DWORD head = 0x64616568;  // "head" in file order
    DWORD size = GetFontData(canvas.dc(), head, 0, nullptr, 0);
    ASSERT_EQ(size, 54u);
    BYTE table[54];
    ASSERT_EQ(GetFontData(canvas.dc(), head, 0, table, sizeof table), 54u);
    // Magic number 0x5F0F3CF5 at offset 12, units per em 2048 at 18, big-endian.
    EXPECT_EQ(table[12], 0x5F);
    EXPECT_EQ(table[13], 0x0F);
    EXPECT_EQ(table[14], 0x3C);
    EXPECT_EQ(table[15], 0xF5);
    // The shift binds tighter than the or, so bytes 0x08 and 0x00 give 0x0800, which is 2048.
    EXPECT_EQ(table[18] << 8 | table[19], 2048);
    // Whole-file reads in pieces under 64 KB, as the rasteriser reads them.
    DWORD fileSize = GetFontData(canvas.dc(), 0, 0, nullptr, 0);
    ASSERT_GT(fileSize, 65536u);
    std::vector<BYTE> piece(60000);
    EXPECT_EQ(GetFontData(canvas.dc(), 0, 60000, piece.data(), 60000), 60000u);
    // Only 10 bytes remain here, so the read is shortened and returns 10 instead of failing. An
    // offset beyond the end, as in the next check, is an error.
    EXPECT_EQ(GetFontData(canvas.dc(), 0, fileSize - 10, piece.data(), 60000), 10u);
    EXPECT_EQ(GetFontData(canvas.dc(), 0, fileSize + 1, piece.data(), 10), GDI_ERROR);
}

TEST(FontObjects, LogFontRoundTripsThroughTheHandle)
{
    LOGFONT lf;
    lf.lfHeight = -9;
    lf.lfWeight = FW_NORMAL;
    // Variable pitch (0x02) combined with the swiss family (0x20).
    lf.lfPitchAndFamily = 0x22;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_TRUE(font);
    LOGFONT back;
    EXPECT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    EXPECT_TRUE(DeleteObject(font));
    // Once deleted, the handle no longer names an object and GetObject returns 0.
    EXPECT_EQ(GetObject(font, sizeof back, &back), 0);
}

TEST(FontFile, GdiExportDescribesTheSelectedFontsFile)
{
    HINSTANCE gdi = GetModuleHandle("GDI");
    ASSERT_TRUE(gdi) << "the GDI module is always there";
    // The export is found by its ordinal and has no typed declaration here, so the cast must match
    // its real signature: a device context in, a global memory handle out.
    auto proc = reinterpret_cast<HGLOBAL (*)(HDC)>(GetProcAddressByOrdinal(gdi, GDI_FONT_INFO_ORDINAL));
    ASSERT_NE(proc, nullptr);

    TextCanvas canvas(4, 4);
    canvas.UseFont("Times New Roman", -12, FW_BOLD);
    HGLOBAL block = proc(canvas.dc());
    ASSERT_TRUE(block);
    auto* info = static_cast<const BYTE*>(GlobalLock(block));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info[24] & 0x04) << "TrueType";
    const BYTE* file = nullptr;
    // The block stores a pointer at byte 80. It is copied out with memcpy because a plain byte
    // buffer promises no alignment for a pointer read.
    std::memcpy(&file, info + 80, sizeof file);
    ASSERT_NE(file, nullptr);
    // The path begins 40 bytes into the structure pointed to. The string copies it before
    // GlobalUnlock, after which the locked pointers must not be used.
    std::string path(reinterpret_cast<const char*>(file + 40));
    GlobalUnlock(block);
    EXPECT_NE(path.find("LiberationSerif-Bold"), std::string::npos) << path;
    char direct[260];
    GetFontFileName(canvas.dc(), direct, sizeof direct);
    EXPECT_EQ(path, direct);
    // The file opens where the path says.
    FILE* f = std::fopen(DosPathToHost(path).c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
    // A buffer too small for the path gets nothing.
    char tiny[4];
    // A path that does not fit is not truncated: the call returns 0 and leaves an empty string in
    // the buffer.
    EXPECT_EQ(GetFontFileName(canvas.dc(), tiny, sizeof tiny), 0);
    EXPECT_EQ(tiny[0], 0);
}
