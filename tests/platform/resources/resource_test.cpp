/*
 * Tests the resource compiler, the bundle format and the Win16-style calls that read bundles back.
 * Most tests compile script text, open the resulting bundle file and compare what the lookup calls
 * and record decoders return with values worked out by hand. Others feed in malformed scripts,
 * damaged bundle images and cut-off records, and expect a refusal with a reason. The last group
 * runs the compiler as a separate program and looks at its exit code, its output streams and the
 * files it leaves. Resource handles depend on an open library, so a test must finish with them
 * before it frees the module.
 */
#include "platform/resources/bundle.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "platform/resources/symbols.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orv::res;
namespace fs = std::filesystem;

namespace {

// The test's own directory, its files written from text.
class TempDir {
public:
    fs::path Path() const { return dir_.Path(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        fs::path p = Path() / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path reaches a caller that opens it.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

private:
    CTestDirectory dir_{"orv-resources"};
};

// Low byte first, whatever the host's byte order: Le16(0x1234) gives 34 12. The braced list sets
// the length to two, so zero bytes are kept.
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// The low half goes first, so Le32(54) gives 36 00 00 00.
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A 40-byte BITMAPINFOHEADER and pixel bytes.
std::string Dib(int width, int height, int bits, size_t pixelBytes)
{
    // The fields add up to 4+4+4+2+2 bytes and six more of 4, which is 40, the size stated in the
    // first field. The size and colour fields after the bit count stay zero.
    return Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(bits) + Le32(0) + Le32(0) + Le32(0) + Le32(0) +
           Le32(0) + Le32(0) + std::string(pixelBytes, '\x5A');
}

std::string BmpFile()
{
    // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows need 16 pixel
    // bytes.
    std::string dib = Dib(2, 2, 24, 16);
    // The file header is 14 bytes, so the pixels start at 14 + 40 = 54 and the whole file is 14 +
    // 56 = 70 bytes long.
    return "BM" + Le32(14 + dib.size()) + Le32(0) + Le32(54) + dib;
}

// An .ico (type 1) or .cur (type 2) file with one DIB image; for a cursor the
// planes/bits fields hold the hot spot.
std::string IconFile(int type, const std::string& image, unsigned field1, unsigned field2)
{
    // The directory header takes 6 bytes and its one entry 16, so the image starts at offset 22.
    // The four single bytes are width, height, colour count and a reserved zero.
    return Le16(0) + Le16(type) + Le16(1) + std::string{16, 16, 0, 0} + Le16(field1) + Le16(field2) +
           Le32(image.size()) + Le32(22) + image;
}

// Finds, loads and locks a resource in one step. A missing resource gives an empty span, so tests
// can check that or let the decoder fail on it.
std::span<const BYTE> Locked(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    HRSRC found = FindResource(module, name, type);
    if (!found)
        return {};
    // The use counted by this load is not given back here, which keeps the bytes locked for the
    // caller. The span must not be used after the library is freed.
    HGLOBAL loaded = LoadResource(module, found);
    auto* p = static_cast<const BYTE*>(LockResource(loaded));
    return std::span<const BYTE>(p, SizeofResource(module, found));
}

struct Opened {
    TempDir dir;
    HINSTANCE module;
    ~Opened() { FreeResourceLibrary(module); }
};

// Compiles script text (files named in it live in `dir`) and opens the bundle.
HINSTANCE CompileAndOpen(const TempDir& dir, const std::string& script, const std::string& bundleName = "test.res")
{
    // No test.rc is written. The path tells the compiler which directory the script's file names
    // are relative to, and which name to put in error messages.
    CompiledScript compiled = CompileScriptText(script, (dir.Path() / "test.rc").string());
    // The iterator pair keeps the zero bytes in the bundle. The default name matters to the handle
    // test, which opens test.res a second time.
    std::string path = dir.Write(bundleName, std::string(compiled.bundle.begin(), compiled.bundle.end()));
    return LoadResourceBundleFile(path);
}

// One script with a sample of each supported statement; the AllKinds tests compare against its
// exact numbers and texts. In a raw string the backslashes reach the script compiler untouched, so
// it is the one that decodes \t, \x41 and \101. Id 2 is used for both a menu and an icon, which is
// allowed because the type is part of the key.
const char* const kAllKinds = R"rc(
#define IDD_ABOUT 323
#define IDC_NAME  1001
#define ID_FILE_OPEN 0xE101
STRINGTABLE
BEGIN
    1, "first"
    15 "last of block one"
    16, "tab\there, quote \"x\" and ""y"", \x41\101"
    22219, "Caf\xE9 and é — ™"
    300, "joined " "text"
END

IDD_ABOUT DIALOG DISCARDABLE 10, 20, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU
CAPTION "About @@T"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT           "Name:", -1, 5, 5, 40, 8
    EDITTEXT        IDC_NAME, 50, 5, 100, 12, ES_AUTOHSCROLL | NOT WS_BORDER
    DEFPUSHBUTTON   "OK", 1, 10, 80, 50, 14
    ICON            2, -1, 160, 5
    CONTROL         "", 343, "OrvLabelPreview", WS_BORDER, 5, 30, 100, 40
    CONTROL         "Go", 1002, BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 70, 40, 10
END

"WIZPAGE" DIALOGEX 0, 0, 50, 40, 77
EXSTYLE WS_EX_TRANSPARENT
MENU 233
CLASS "ORPEVENTREMINDER"
BEGIN
    PUSHBUTTON "&Back", 482, 1, 2, 3, 4, 0, WS_EX_NOPARENTNOTIFY, 99
END

2 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open...\tCtrl+O", ID_FILE_OPEN
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 0xE141, GRAYED, CHECKED
    END
    MENUITEM "&Help", 57664, HELP
END

194 ACCELERATORS
BEGIN
    "^Z", 0xE12B
    "N", 0xE100, VIRTKEY, CONTROL
    VK_DELETE, 0xE120, VIRTKEY, SHIFT, NOINVERT
    "a", 5, ASCII, ALT
END

137 BITMAP "pic.bmp"
DOUBLEPRINT BITMAP "pic.bmp"
2 ICON "app.ico"
104 CURSOR "hand.cur"
ENVELOPEWMF METAFILE "env.wmf"
375 TEXT "welcome.txt"
396 HUBTABLE BEGIN 1, 2L, "ab", 0x1234 END
7 RCDATA { 65535 }
)rc";

// Builds a fresh bundle from kAllKinds for each test, so a test may close or reopen the module
// without disturbing the others.
class AllKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files named in the script must exist before it is compiled, because their contents
        // are copied into the bundle.
        dir.Write("pic.bmp", BmpFile());
        // The height of 32 covers a 16-line picture and its mask. The entry's planes and bits are
        // written as 0, so the 1 and 4 expected later can come only from the image header.
        dir.Write("app.ico", IconFile(1, Dib(16, 32, 4, 64), 0, 0));
        // For a cursor the last two arguments are the hot spot, here x 3 and y 5.
        dir.Write("hand.cur", IconFile(2, Dib(16, 32, 1, 32), 3, 5));
        // The length is given because the text holds zero bytes and would otherwise end after the
        // first byte: 4 + 8 = 12.
        dir.Write("env.wmf", std::string("\x01\x00\x09\x00metafile", 12));
        dir.Write("welcome.txt", "Welcome!\r\n");
        module = CompileAndOpen(dir, kAllKinds);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(module) << LastResourceLibraryError();
    }
    void TearDown() override { FreeResourceLibrary(module); }
    TempDir dir;
    HINSTANCE module;
};

TEST_F(AllKinds, StringsLoadBackWithEscapesAndWindows1252)
{
    // Strings are stored in blocks of 16, so ids 0 to 15 share one block and 16 starts the next.
    // In string 16 both \" and a doubled quote give one quote, and \x41 and \101 are both 65, 'A'.
    // In 22219 the escape \xE9 and the UTF-8 letter end up as the same byte, while the dash
    // becomes 0x97 and the trademark sign 0x99.
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {1, "first"},
        {15, "last of block one"},
        {16, "tab\there, quote \"x\" and \"y\", AA"},
        {22219, "Caf\xE9 and \xE9 \x97 \x99"},
        {300, "joined text"},
        {0, ""},     // same block as 1, no string
        {17, ""},    // block of 16, no string
        {5000, ""},  // no block
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The filler makes a missing terminator visible: for an absent string the call must still
        // write an empty text, not just return 0.
        std::memset(buffer, 'X', sizeof buffer);
        int n = LoadString(module, c.id, buffer, sizeof buffer);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
}

TEST_F(AllKinds, LoadStringCutsToTheBuffer)
{
    // The size includes the terminator, while the answer does not: size 5 leaves room for "firs"
    // and returns 4. Size 6 is the smallest that holds all of "first".
    struct Case {
        int size;
        int answer;
        const char* text;
    } cases[] = {{1, 0, ""}, {2, 1, "f"}, {5, 4, "firs"}, {6, 5, "first"}, {7, 5, "first"}};
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(LoadString(module, 1, buffer, c.size), c.answer) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        // The byte just behind the stated size must keep its filler. The largest size is 7, so the
        // index stays inside the 16-byte buffer.
        EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer, size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written. A null buffer
    // also returns 0.
    char untouched = 'X';
    EXPECT_EQ(LoadString(module, 1, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'X');
    EXPECT_EQ(LoadString(module, 1, nullptr, 10), 0);
}

TEST_F(AllKinds, DialogTemplatesKeepEveryField)
{
    auto data = Locked(module, MAKEINTRESOURCE(323), RT_DIALOG);
    ASSERT_FALSE(data.empty());
    // The old raw readers rely on the fixed 13-byte header.
    EXPECT_EQ(data[4], 6);  // item count
    DialogTemplate d;
    ASSERT_TRUE(DecodeDialogTemplate(data, d));
    // The script's STYLE line names neither WS_CAPTION nor DS_SETFONT; the CAPTION and FONT
    // statements add them.
    EXPECT_EQ(d.style, DS_MODALFRAME | WS_POPUP | WS_SYSMENU | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.cy, 100);
    EXPECT_EQ(d.caption, "About @@T");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, "MS Sans Serif");
    EXPECT_FALSE(d.menu.present);
    ASSERT_EQ(d.items.size(), 6u);

    const DialogItem& label = d.items[0];
    EXPECT_EQ(label.className, "Static");
    EXPECT_EQ(label.text.name, "Name:");
    // Ids are kept in 16 bits, so the script's -1 reads back as 0xFFFF.
    EXPECT_EQ(label.id, 0xFFFF);
    // The LTEXT line gives no style, so this is the full default set for that keyword.
    EXPECT_EQ(label.style, WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP);

    const DialogItem& edit = d.items[1];
    EXPECT_EQ(edit.className, "Edit");
    EXPECT_EQ(edit.id, 1001);
    EXPECT_EQ(edit.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);  // NOT WS_BORDER removed the default
    EXPECT_EQ(edit.cx, 100);

    EXPECT_EQ(d.items[2].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    // ICON names its picture by number, so the text field holds an ordinal instead of a string.
    EXPECT_TRUE(d.items[3].text.isOrdinal);
    EXPECT_EQ(d.items[3].text.ordinal, 2);
    // The kind of a static control sits in the low byte. Masking leaves the other default styles
    // out of this check.
    EXPECT_EQ(d.items[3].style & 0xFF, SS_ICON);
    EXPECT_EQ(d.items[4].className, "OrvLabelPreview");
    EXPECT_EQ(d.items[4].id, 343);
    // A CONTROL statement adds just WS_CHILD and WS_VISIBLE to the given style, with no tab stop
    // as EDITTEXT has.
    EXPECT_EQ(d.items[4].style, WS_CHILD | WS_VISIBLE | WS_BORDER);
    EXPECT_EQ(d.items[5].className, "Button");

    DialogTemplate ex;
    // The script spells the name "WIZPAGE"; finding it in lower case shows that names are matched
    // without regard to case.
    ASSERT_TRUE(DecodeDialogTemplate(Locked(module, "wizpage", RT_DIALOG), ex));
    EXPECT_EQ(ex.helpId, 77u);
    EXPECT_EQ(ex.exStyle, WS_EX_TRANSPARENT);
    // This template has no STYLE line, so these are the defaults, and with neither CAPTION nor
    // FONT nothing is added to them.
    EXPECT_EQ(ex.style, WS_POPUP | WS_BORDER | WS_SYSMENU);
    EXPECT_TRUE(ex.menu.isOrdinal);
    EXPECT_EQ(ex.menu.ordinal, 233);
    EXPECT_EQ(ex.windowClass.name, "ORPEVENTREMINDER");
    ASSERT_EQ(ex.items.size(), 1u);
    EXPECT_EQ(ex.items[0].id, 482);
    // The numbers after the size are style, extended style and help id. A style of 0 adds nothing,
    // so the button's defaults remain.
    EXPECT_EQ(ex.items[0].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    EXPECT_EQ(ex.items[0].exStyle, WS_EX_NOPARENTNOTIFY);
    EXPECT_EQ(ex.items[0].helpId, 99u);
}

// A style field replaces a combo box's default kind and tab stop instead of being added to them.
// CBS_SIMPLE is 1 and CBS_DROPDOWN is 2, so combining them would give 3, which is
// CBS_DROPDOWNLIST, a different control.
TEST(DialogScript, AGivenComboStyleReplacesTheDefaultKind)
{
    TempDir dir;
    HINSTANCE module = CompileAndOpen(dir, R"rc(
5 DIALOG 0, 0, 100, 80
BEGIN
    COMBOBOX 1, 4, 4, 80, 40
    COMBOBOX 2, 4, 20, 80, 40, CBS_DROPDOWN | WS_VSCROLL
    COMBOBOX 3, 4, 36, 80, 40, CBS_DROPDOWNLIST | WS_TABSTOP
    COMBOBOX 4, 4, 52, 80, 40, NOT WS_VISIBLE
END
)rc");
    ASSERT_TRUE(module) << LastResourceLibraryError();
    DialogTemplate d;
    ASSERT_TRUE(DecodeDialogTemplate(Locked(module, MAKEINTRESOURCE(5), RT_DIALOG), d));
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_EQ(d.items[0].style, WS_CHILD | WS_VISIBLE | CBS_SIMPLE | WS_TABSTOP);
    EXPECT_EQ(d.items[1].style, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL);
    EXPECT_EQ(d.items[2].style, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP);
    // Even a style field holding nothing but a NOT counts as given: CBS_SIMPLE and WS_TABSTOP go
    // away, and WS_VISIBLE is removed by name.
    EXPECT_EQ(d.items[3].style, WS_CHILD);
    FreeResourceLibrary(module);
}

TEST_F(AllKinds, MenusAndAcceleratorsLoadBack)
{
    std::vector<MenuItemTemplate> menu;
    ASSERT_TRUE(DecodeMenuTemplate(Locked(module, MAKEINTRESOURCE(2), RT_MENU), menu));
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].flags, MF_POPUP);
    EXPECT_EQ(menu[0].text, "&File");
    ASSERT_EQ(menu[0].items.size(), 3u);
    EXPECT_EQ(menu[0].items[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(menu[0].items[0].id, 0xE101);
    EXPECT_EQ(menu[0].items[1].text, "");  // separator
    // A separator has no flag of its own here; empty text together with id 0 is what marks it.
    EXPECT_EQ(menu[0].items[1].id, 0);
    // This is the last entry of its popup. The end mark in the stored record is not passed on in
    // the decoded flags, so just the script's two options appear.
    EXPECT_EQ(menu[0].items[2].flags, MF_GRAYED | MF_CHECKED);
    EXPECT_EQ(menu[1].flags, MF_HELP);
    EXPECT_EQ(menu[1].id, 57664);

    std::vector<AcceleratorEntry> table;
    ASSERT_TRUE(DecodeAcceleratorTable(Locked(module, MAKEINTRESOURCE(194), RT_ACCELERATOR), table));
    // "^Z" is the control character 'Z' - 64 = 26 and needs no modifier flag. Entries must come
    // back in script order, since the whole tables are compared.
    std::vector<AcceleratorEntry> expected = {
        {0, 26, 0xE12B},
        {FVIRTKEY | FCONTROL, 'N', 0xE100},
        {FVIRTKEY | FSHIFT | FNOINVERT, VK_DELETE, 0xE120},
        {FALT, 'a', 5},
    };
    EXPECT_EQ(table, expected);
}

TEST_F(AllKinds, BitmapsIconsCursorsAndCustomTypes)
{
    auto bitmap = Locked(module, MAKEINTRESOURCE(137), RT_BITMAP);
    ASSERT_EQ(bitmap.size(), 40u + 16u);  // the file header is gone
    // The first byte is the low byte of the header's own size, so the record starts at the
    // BITMAPINFOHEADER.
    EXPECT_EQ(bitmap[0], 40);
    EXPECT_EQ(Locked(module, "DoublePrint", RT_BITMAP).size(), bitmap.size());

    // Starts with the wrong answer, so the check below passes only if the decoder really sets it.
    // The cursor group then finds it false and must turn it back to true.
    bool cursor = true;
    std::vector<IconGroupEntry> icons;
    // The script's id belongs to the group. Each picture is a separate resource, reached through
    // the imageId in its group entry.
    ASSERT_TRUE(DecodeIconGroup(Locked(module, MAKEINTRESOURCE(2), RT_GROUP_ICON), cursor, icons));
    EXPECT_FALSE(cursor);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].width, 16);
    EXPECT_EQ(icons[0].planes, 1);    // taken from the image
    EXPECT_EQ(icons[0].bitCount, 4);  // taken from the image
    auto icon = Locked(module, MAKEINTRESOURCE(icons[0].imageId), RT_ICON);
    EXPECT_EQ(icon.size(), icons[0].bytes);
    EXPECT_EQ(icon.size(), 40u + 64u);

    std::vector<IconGroupEntry> cursors;
    ASSERT_TRUE(DecodeIconGroup(Locked(module, MAKEINTRESOURCE(104), RT_GROUP_CURSOR), cursor, cursors));
    EXPECT_TRUE(cursor);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].height, 32);  // twice the image height
    auto image = Locked(module, MAKEINTRESOURCE(cursors[0].imageId), RT_CURSOR);
    // A cursor image is stored with two 16-bit hot spot values in front: 4 + 40 + 32 bytes. Bytes
    // 0 and 2 are their low halves.
    ASSERT_EQ(image.size(), 4u + 40u + 32u);
    EXPECT_EQ(image[0], 3);  // hot spot x
    EXPECT_EQ(image[2], 5);  // hot spot y

    auto wmf = Locked(module, "ENVELOPEWMF", "METAFILE");
    EXPECT_EQ(std::string(wmf.begin(), wmf.end()), std::string("\x01\x00\x09\x00metafile", 12));
    // Types named in the script are also matched without regard to case: it says TEXT.
    auto text = Locked(module, MAKEINTRESOURCE(375), "text");
    EXPECT_EQ(std::string(text.begin(), text.end()), "Welcome!\r\n");
    auto hub = Locked(module, MAKEINTRESOURCE(396), "HUBTABLE");
    // A plain number takes 2 bytes and one with an L suffix 4, and the string adds no terminator:
    // 2 + 4 + 2 + 2 = 10. The literal is split because "ab" directly after \x00 would be read as
    // more hex digits.
    EXPECT_EQ(std::string(hub.begin(), hub.end()), std::string("\x01\x00\x02\x00\x00\x00"
                                                               "ab\x34\x12",
                                                               10));
    // "#7" is the text form of ordinal 7. The value 65535 still fits the 2 bytes of a plain
    // number.
    auto rc = Locked(module, "#7", RT_RCDATA);
    EXPECT_EQ(std::string(rc.begin(), rc.end()), "\xFF\xFF");
}

TEST_F(AllKinds, HandlesCountUsesAndDieWithTheLibrary)
{
    // Each of these misses for a different reason: no such id, an id that exists under another
    // type, a '#' not followed by a number, and an empty module handle.
    EXPECT_FALSE(FindResource(module, MAKEINTRESOURCE(999), RT_DIALOG));
    EXPECT_FALSE(FindResource(module, MAKEINTRESOURCE(323), RT_MENU));
    EXPECT_FALSE(FindResource(module, "#x", RT_DIALOG));
    EXPECT_FALSE(FindResource(HINSTANCE(), MAKEINTRESOURCE(323), RT_DIALOG));

    HRSRC found = FindResource(module, MAKEINTRESOURCE(323), RT_DIALOG);
    EXPECT_EQ(found, FindResource(module, "#323", RT_DIALOG));
    HGLOBAL a = LoadResource(module, found);
    // A second load returns the same handle and counts another use, so two FreeResource calls are
    // needed before it goes away.
    HGLOBAL b = LoadResource(module, found);
    EXPECT_EQ(a, b);
    ASSERT_NE(LockResource(a), nullptr);
    // Unlocking does not use up a count. FreeResource answers FALSE when it succeeds, and the TRUE
    // further down is its refusal of a handle that is already gone.
    EXPECT_EQ(UnlockResource(a), FALSE);
    EXPECT_EQ(FreeResource(a), FALSE);
    EXPECT_NE(LockResource(b), nullptr) << "one use is left";
    EXPECT_EQ(FreeResource(b), FALSE);
    EXPECT_EQ(LockResource(b), nullptr);
    EXPECT_EQ(FreeResource(b), TRUE);

    // A second open of the same file shares the handle; the last free closes it.
    std::string path = (dir.Path() / "test.res").string();
    HINSTANCE again = LoadResourceBundleFile(path);
    EXPECT_EQ(again, module);
    HGLOBAL loaded = LoadResource(module, found);
    // This gives back the second open only, so strings still load through the first handle.
    FreeResourceLibrary(again);
    char buffer[8];
    EXPECT_EQ(LoadString(module, 1, buffer, sizeof buffer), 5);
    FreeResourceLibrary(module);
    // After the last free, the module and the handles taken from it, even a loaded one that was
    // never freed, must answer with 0 or null and not reach old memory.
    EXPECT_EQ(LoadString(module, 1, buffer, sizeof buffer), 0);
    EXPECT_EQ(LockResource(loaded), nullptr);
    EXPECT_EQ(SizeofResource(module, found), 0u);
    module = LoadResourceBundleFile(path);  // for TearDown
}

// ---- compiler errors ---------------------------------------------------------------------

TEST(ResourceCompiler, MalformedScriptsNameTheLine)
{
    using namespace std::string_view_literals;
    struct Case {
        // A view, not a C string, so that the cases ending in sv keep the text after their
        // embedded zero byte.
        std::string_view script;
        int line;
        const char* message;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n  1, \"a\"\n  1, \"b\"\nEND\n", 4, "duplicate string id 1"},
        {"STRINGTABLE\nBEGIN\n  1 \"open\n", 3, "string not closed"},
        {"STRINGTABLE BEGIN 1, \"x\"\n", 1, "END missing"},
        {"\n1 DIALOG 0, 0, 10\nBEGIN END\n", 3, "expected ','"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1, 1, WS_BOGUS\nEND\n", 3, "unknown name 'WS_BOGUS'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  SLIDER 1, 0, 0, 1, 1\nEND\n", 3, "expected a control"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  PUSHBUTTON \"a\", 1, 0, 0, 1, 1, 0, 0, 5\nEND\n", 3, "help id needs DIALOGEX"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\", 1, BOLD\nEND\n", 3, "unknown menu option"},
        {"1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n", 3, "empty menu"},
        {"1 ACCELERATORS\nBEGIN\n  \"a\", 1, VIRTKEY\nEND\n", 3, "upper-case"},
        {"1 ACCELERATORS\nBEGIN\n  \"A\", 1, CONTROL\nEND\n", 3, "need VIRTKEY"},
        {"1 BITMAP \"missing.bmp\"\n", 1, "cannot open file"},
        {"1 RCDATA { 1 }\n1 RCDATA { 2 }\n", 2, "duplicate resource 1"},
        {"0 RCDATA { 1 }\n", 1, "1 to 65535"},
        {"STRINGTABLE\nBEGIN\n  2, \"\xE2\x82\xAC ok \xE2\x86\x90\"\nEND\n", 3, "U+2190 has no Windows-1252 form"},
        {"#ifdef X\n1 RCDATA { 1 }\n", 1, "#if without #endif"},
        {"#include \"nothere.h\"\n", 1, "cannot open file"},
        {"/* open comment\n\n", 1, "comment not closed"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", 1, 70000, 0, 1, 1\nEND\n", 3, "coordinate out of range"},
        {"1 VERSIONINFO\n", 1, "not supported"},
        {"1 RCDATA { 1 } @\n", 1, "unexpected character '@'"},
        // Names are stored zero-terminated: "A\0B" would load as "A", and collide with it.
        {"\"A\0B\" RCDATA { 1 }\n"sv, 1, "contains a zero byte"},
        {"\"A\\0B\" RCDATA { 1 }\n", 1, "contains a zero byte"},
        {"\"A\" RCDATA { 1 }\n1 \"A\0B\" { 2 }\n"sv, 2, "contains a zero byte"},
    };
    TempDir dir;
    // This file is never created, and the directory stays empty, so missing.bmp and nothere.h
    // cannot be found.
    std::string file = (dir.Path() / "bad.rc").string();
    for (const Case& c : cases) {
        try {
            CompileScriptText(c.script, file);
            ADD_FAILURE() << "compiled: " << c.script;
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with file, line and "error:", the form that build tools recognise.
            EXPECT_EQ(std::string(e.what()).rfind(file + ":" + std::to_string(c.line) + ": error: ", 0), 0u)
                << e.what();
        }
    }
}

TEST(ResourceCompiler, PreprocessorSharesIdsWithHeaders)
{
    TempDir dir;
    // The header holds a C++ declaration that the script compiler has to skip while still keeping
    // the defines. IDS_SECOND also needs an expression worked out: (100 + 1) = 101.
    dir.Write("ids.h",
              "#pragma once\n#ifndef IDS_H\n#define IDS_H\n"
              "// C++ text in a header does not count\nconstexpr int kUnused = 1;\n"
              "#define IDS_FIRST 100\n#define IDS_SECOND (IDS_FIRST + 1)\n#endif\n");
    // The text under #if 0 is not valid script, so compiling at all proves it was skipped.
    // GREETING stands where a string is expected, and no comma precedes it, which the grammar
    // allows.
    HINSTANCE module = CompileAndOpen(dir,
                                      "#include \"ids.h\"\n"
                                      "#if 0\nthis is not compiled\n#else\n#define GREETING \"hello\"\n#endif\n"
                                      "STRINGTABLE BEGIN IDS_FIRST GREETING\n IDS_SECOND, \"two\" END\n");
    ASSERT_TRUE(module);
    char buffer[16];
    EXPECT_EQ(LoadString(module, 100, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(LoadString(module, 101, buffer, sizeof buffer), 3);
    FreeResourceLibrary(module);
}

// ---- damaged bundles -------------------------------------------------------------------------

std::vector<BYTE> SmallBundle()
{
    // The script names no other files, so its directory need not exist. It yields two entries, a
    // string block and a named resource, and the duplicate-key check below needs both.
    return CompileScriptText("STRINGTABLE BEGIN 1 \"one\" END\nNAMED RCDATA { 1, 2 }\n", "/nonexistent/x.rc").bundle;
}

// Makes an edited image pass the checksum again, so the checks behind it are reached. The sum
// covers the bytes from 16 to the end and is stored low byte first at offset 12; the image must be
// longer than 16 bytes.
void FixCrc(std::vector<BYTE>& image)
{
    uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data() + 16, static_cast<uInt>(image.size() - 16));
    for (int i = 0; i < 4; ++i)
        image[12 + i] = static_cast<BYTE>((crc >> (8 * i)) & 0xFF);
}

// Writes low byte first and does not check the range, so at + 3 must lie inside the image.
void Put32(std::vector<BYTE>& image, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

TEST(ResourceBundleFile, TruncatedOrAlteredFilesAreRejected)
{
    std::vector<BYTE> good = SmallBundle();
    // The unchanged image has to be accepted first, or the rejections below would prove nothing.
    ASSERT_NE(ResourceBundle::FromBytes(good, nullptr), nullptr);
    // Tries each shorter length from the empty file up to one byte missing. The reason must be
    // filled in even for the empty file.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<long>(n));
        std::string error;
        EXPECT_EQ(ResourceBundle::FromBytes(cut, &error), nullptr) << n;
        EXPECT_FALSE(error.empty());
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<BYTE> bad = good;
        // Flipping one bit always changes the byte, so no part of the file, header included, may
        // go unchecked.
        bad[i] ^= 0x40;
        EXPECT_EQ(ResourceBundle::FromBytes(bad, nullptr), nullptr) << "byte " << i;
    }
}

TEST(ResourceBundleFile, BadOffsetsAreRejectedEvenWithAValidChecksum)
{
    const std::vector<BYTE> good = SmallBundle();
    // The entry table follows the header directly. Within an entry, the name reference is at 4,
    // the data offset at 8 and the size at 12. A reference with its top bit set points into the
    // name pool; otherwise it is an ordinal from 1 to 65535.
    const size_t entry0 = kBundleHeaderSize;
    struct Case {
        const char* what;
        size_t at;
        // Several values lie near the top of the 32-bit range on purpose: 0xFFFFFFF0 plus a size
        // of 0x20 would wrap to 0x10 in 32-bit arithmetic and look as if it were inside the file.
        DWORD value;
        const char* reason;
    } cases[] = {
        {"data offset past the end", entry0 + 8, 0xFFFFFFF0u, "outside the file"},
        {"data size past the end", entry0 + 12, 0x7FFFFFFFu, "outside the file"},
        {"entry count too large", 16, 0x10000000u, "entry table outside"},
        {"table offset past the end", 20, 0xFFFFFF00u, "entry table outside"},
        {"name pool past the end", 28, 0xFFFFFF00u, "name pool outside"},
        {"name ref past the pool", entry0 + 4, 0x80000000u | 0x7FFFFFu, "reference"},
        {"ordinal zero", entry0 + 4, 0, "reference"},
        {"ordinal too large", entry0 + 4, 0x10000, "reference"},
        {"version", 4, 2, "version"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = good;
        Put32(bad, c.at, c.value);
        // Must come after the edit. With a stale checksum the image would be refused for that, and
        // the expected reason would not appear.
        FixCrc(bad);
        std::string error;
        EXPECT_EQ(ResourceBundle::FromBytes(bad, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Two entries with the same key.
    std::vector<BYTE> twin = good;
    // The first 8 bytes of an entry form its key, so the second entry gets the first one's key but
    // keeps its own data position and size.
    std::memcpy(twin.data() + entry0 + kBundleEntrySize, twin.data() + entry0, 8);
    FixCrc(twin);
    EXPECT_EQ(ResourceBundle::FromBytes(twin, nullptr), nullptr);
}

TEST(ResourceBundleFile, RecordDecodersStopAtTheEnd)
{
    // Fills in the optional parts too, such as font, named menu, extra bytes and an extended
    // style, so that the cuts below fall inside each of them.
    DialogTemplate d;
    d.style = DS_SETFONT;
    d.caption = "c";
    d.faceName = "f";
    d.menu = {true, false, 0, "M"};
    DialogItem item;
    item.className = "Custom";
    item.text = {true, false, 0, "t"};
    item.extra = {1, 2, 3};
    item.exStyle = 1;
    d.items = {item, item};
    std::vector<BYTE> dialog;
    ASSERT_TRUE(EncodeDialogTemplate(d, dialog));
    std::vector<MenuItemTemplate> menu = {{MF_POPUP, 0, "p", {{0, 1, "a", {}}, {0, 2, "b", {}}}}};
    std::vector<BYTE> menuBytes;
    ASSERT_TRUE(EncodeMenuTemplate(menu, menuBytes));
    std::vector<BYTE> accel = EncodeAcceleratorTable({{FVIRTKEY, 1, 2}, {0, 3, 4}});
    std::vector<BYTE> group = EncodeIconGroup(false, {IconGroupEntry{}, IconGroupEntry{}});
    // A block always has sixteen strings; the fourteen not given here are stored as empty ones.
    std::string strings[16] = {"a", "bc"};
    std::vector<BYTE> block = EncodeStringBlock(strings);

    DialogTemplate back;
    ASSERT_TRUE(DecodeDialogTemplate(dialog, back));
    EXPECT_EQ(back.items[1].extra, item.extra);
    EXPECT_EQ(back.items[1].exStyle, 1u);
    // Every cut short of the whole record fails (the dialog's extension is optional, so
    // a cut at its start still decodes).
    const size_t extensionStart = dialog.size() - 4 - 8 - 2 * 8;
    // The extension takes the last 4 + 8 + 2 * 8 = 28 bytes. A cut that leaves fewer than 4 of
    // them decodes as a record without an extension; from 4 bytes on the extension counts as
    // begun, and being incomplete must fail.
    for (size_t n = 0; n < dialog.size(); ++n) {
        bool ok = DecodeDialogTemplate(std::span<const BYTE>(dialog.data(), n), back);
        EXPECT_EQ(ok, n >= extensionStart && n < extensionStart + 4) << n;
    }
    std::vector<MenuItemTemplate> menuBack;
    std::vector<AcceleratorEntry> accelBack;
    std::vector<IconGroupEntry> groupBack;
    bool cursor;
    std::string stringsBack[16];
    // These records have no optional tail, so unlike the dialog they must fail at each shorter
    // length, the empty one included.
    for (size_t n = 0; n < menuBytes.size(); ++n)
        EXPECT_FALSE(DecodeMenuTemplate(std::span<const BYTE>(menuBytes.data(), n), menuBack)) << n;
    for (size_t n = 0; n < accel.size(); ++n)
        EXPECT_FALSE(DecodeAcceleratorTable(std::span<const BYTE>(accel.data(), n), accelBack)) << n;
    for (size_t n = 0; n < group.size(); ++n)
        EXPECT_FALSE(DecodeIconGroup(std::span<const BYTE>(group.data(), n), cursor, groupBack)) << n;
    for (size_t n = 0; n < block.size(); ++n)
        EXPECT_FALSE(DecodeStringBlock(std::span<const BYTE>(block.data(), n), stringsBack)) << n;
    EXPECT_TRUE(DecodeStringBlock(block, stringsBack));
    EXPECT_EQ(stringsBack[1], "bc");
    // A menu without an end mark runs off the record instead of past it.
    std::vector<BYTE> endless = {0, 0, 0, 0, 0, 0, 1, 0, 'a', 0};
    // After the 4 header bytes comes one item with flags 0, id 1 and text "a". Nothing marks it as
    // the last, so the decoder looks for another item and finds no bytes left.
    EXPECT_FALSE(DecodeMenuTemplate(endless, menuBack));
}

// ---- finding libraries -----------------------------------------------------------------------

TEST(ResourceLibrary, OldNamesFindTheirBundles)
{
    TempDir dir;
    std::vector<BYTE> image = SmallBundle();
    dir.Write("hubres.res", std::string(image.begin(), image.end()));
    // Long enough to be read as a header, but with the wrong leading bytes.
    dir.Write("orvres.res", std::string(64, 'x'));
    // The variable is a list separated by colons. Its first directory does not exist, so the
    // search has to go on to the second.
    ScopedEnv env("ORV_RESOURCE_DIR", ("/nonexistent:" + dir.Path().string()).c_str());

    // The drive, folders, upper case and DLL ending are all dropped to arrive at hubres.res.
    HINSTANCE hub = LoadResourceLibrary("C:\\ORV\\HubRes.DLL");
    ASSERT_TRUE(hub) << LastResourceLibraryError();
    // Win16 callers take a result below 32 for an error code, so a valid handle must not be that
    // small.
    EXPECT_GE(hub.value, 32);
    char buffer[8];
    EXPECT_EQ(LoadString(hub, 1, buffer, sizeof buffer), 3);
    // The plain bundle name leads to the same open library and counts as a second open, which is
    // why two frees follow.
    EXPECT_EQ(LoadResourceLibrary("hubres.res"), hub);
    FreeResourceLibrary(hub);
    FreeResourceLibrary(hub);

    // A damaged bundle in the first directory that has one is an error, not a crash.
    EXPECT_FALSE(LoadResourceLibrary("orvres.dll"));
    EXPECT_NE(LastResourceLibraryError().find("bad magic"), std::string::npos) << LastResourceLibraryError();
    EXPECT_FALSE(LoadResourceLibrary("ORVTT.DLL"));
    // A bundle that is nowhere: the message says where it was looked for, in order.
    EXPECT_FALSE(LoadResourceLibrary("gone.res"));
    const std::string error = LastResourceLibraryError();
    // The comma after the test directory shows that more places are searched after those in the
    // variable; which ones is left open.
    EXPECT_EQ(error.rfind("gone.res: bundle gone.res not found in /nonexistent, " + dir.Path().string() + ", ", 0), 0u)
        << error;
    EXPECT_FALSE(LoadResourceLibrary(""));
    EXPECT_FALSE(LoadResourceLibrary(nullptr));
}

TEST(ResourceLibrary, TheBuildsOwnBundleIsFoundWithoutSettings)
{
    ScopedEnv env("ORV_RESOURCE_DIR", nullptr);
    HINSTANCE module = LoadResourceLibrary("orvres.dll");
    ASSERT_TRUE(module) << LastResourceLibraryError();
    char buffer[256];
    // Depends on the real program texts: string 412 must exist and contain a %s placeholder, so
    // changing it there means changing this test.
    EXPECT_GT(LoadString(module, 412, buffer, sizeof buffer), 0);
    EXPECT_NE(std::strstr(buffer, "%s"), nullptr);
    FreeResourceLibrary(module);
}

// ---- the build's compiler program ------------------------------------------------------------

int RunCompiler(const std::string& args, std::string& stderrText, const TempDir& dir)
{
    std::string errFile = (dir.Path() / "stderr.txt").string();
    // The line goes through the shell, so args may carry a redirection of its own, but paths with
    // spaces would be split.
    int status = std::system((std::string(ORVRC_PATH) + " " + args + " 2>" + errFile).c_str());
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    stderrText = text.str();
    // Gives the program's exit code, or -1 if it did not end normally, so a crash cannot pass for
    // an expected failure code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Help on standard output with success; wrong arguments, an unknown option among them,
// give the usage on standard error and fail, with nothing written.
TEST(ResourceCompilerProgram, AnswersItsOptionsAsLinuxProgramsDo)
{
    TempDir dir;
    std::string script = dir.Write("ok.rc", "STRINGTABLE BEGIN 1 \"one\" END\n");
    std::string bundle = (dir.Path() / "ok.res").string();
    struct Case {
        std::string args;
        int code;
        bool usageOnStdout;
        const char* err;  // expected in stderr
    } cases[] = {
        {"--help", 0, true, ""},
        {"-h", 0, true, ""},
        {"", 2, false, "usage: orvrc"},
        {script, 2, false, "usage: orvrc"},
        {"-x " + script + " " + bundle, 2, false, "orvrc: unknown option"},
        {script + " " + bundle + " --help", 2, false, "usage: orvrc"},
        {script + " -d " + bundle, 2, false, "misplaced -d"},
    };
    const std::string out = (dir.Path() / "stdout.txt").string();
    for (const Case& c : cases) {
        std::string err;
        // The shell empties the output file before each run, so text from an earlier case cannot
        // remain in it.
        EXPECT_EQ(RunCompiler(c.args + " >" + out, err, dir), c.code) << c.args;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().rfind("usage: orvrc", 0) == 0, c.usageOnStdout) << c.args << ": " << text.str();
        // An empty expected text is found in any string, so this says nothing for the help cases;
        // the check below requires their error output to be empty.
        EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
        if (c.code == 0) {
            EXPECT_EQ(err, "") << c.args;
        }
        // Some cases do name a valid script and bundle, so this shows that bad arguments are
        // refused before anything is compiled.
        EXPECT_FALSE(fs::exists(bundle)) << c.args;
    }
}

TEST(ResourceCompilerProgram, FailsTheBuildStepWithTheLine)
{
    TempDir dir;
    std::string script = dir.Write("bad.rc", "STRINGTABLE\nBEGIN\n  1 2\nEND\n");
    std::string bundle = (dir.Path() / "bad.res").string();
    // An old bundle is put in place first. If it stayed after the failure, a build tool could take
    // it for a finished result.
    dir.Write("bad.res", "stale");
    std::string err;
    // A fault in the script gives exit code 1, while wrong arguments give 2.
    EXPECT_EQ(RunCompiler(script + " " + bundle, err, dir), 1);
    EXPECT_NE(err.find(script + ":3: error: expected the string's text"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(bundle)) << "a stale bundle must not survive a failed compile";
}

TEST(ResourceCompilerProgram, WritesTheBundleAndItsDependencies)
{
    TempDir dir;
    dir.Write("ids.h", "#define IDS_A 7\n");
    dir.Write("pic.bmp", BmpFile());
    // The script pulls in one file through the preprocessor and one through a resource statement.
    // Both must be listed as dependencies, or a change to either would not cause a rebuild.
    std::string script =
        dir.Write("ok.rc", "#include \"ids.h\"\nSTRINGTABLE BEGIN IDS_A \"seven\" END\n1 BITMAP \"pic.bmp\"\n");
    std::string bundle = (dir.Path() / "ok.res").string();
    std::string depfile = (dir.Path() / "ok.d").string();
    std::string err;
    ASSERT_EQ(RunCompiler("-d " + depfile + " " + script + " " + bundle, err, dir), 0) << err;
    std::ifstream in(depfile);
    std::stringstream deps;
    deps << in.rdbuf();
    EXPECT_NE(deps.str().find("ids.h"), std::string::npos) << deps.str();
    EXPECT_NE(deps.str().find("pic.bmp"), std::string::npos) << deps.str();
    // Opening the result in this process shows that the program writes the same format the library
    // reads; "seven" loads with length 5.
    HINSTANCE module = LoadResourceBundleFile(bundle);
    ASSERT_TRUE(module);
    char buffer[8];
    EXPECT_EQ(LoadString(module, 7, buffer, sizeof buffer), 5);
    FreeResourceLibrary(module);
}

}  // namespace
