/*
 * Checks a formatter that takes plain integer conversions as 16 bits and `l` conversions as 32,
 * through one form that returns a string and two that write into a caller's buffer. The string
 * form is judged by its whole result, while the buffer forms also have a marker byte past the
 * limit checked, so an overrun would show.
 */
#include "platform/base/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(WinFormat, SixteenBitConversions)
{
    const int16_t minus5 = -5;
    EXPECT_EQ(WinFormat("%d", minus5), "-5");
    EXPECT_EQ(WinFormat("%d", -32768), "-32768");
    // 40000 is above 32767, so as a signed 16-bit value it reads 40000 - 65536 = -25536.
    EXPECT_EQ(WinFormat("%d", 40000), "-25536");  // only the low 16 bits count
    EXPECT_EQ(WinFormat("%u", minus5), "65531");
    EXPECT_EQ(WinFormat("%x", -1), "ffff");
    EXPECT_EQ(WinFormat("%X", 0x1ABCD), "ABCD");
    EXPECT_EQ(WinFormat("%i", 7), "7");
    EXPECT_EQ(WinFormat("%ld", static_cast<LONG>(-70000)), "-70000");
    EXPECT_EQ(WinFormat("%lu", static_cast<DWORD>(0xFFFFFFFF)), "4294967295");
    EXPECT_EQ(WinFormat("%lx", static_cast<DWORD>(0xDEADBEEF)), "deadbeef");
    EXPECT_EQ(WinFormat("%ld", static_cast<LONG>(INT32_MIN)), "-2147483648");
}

TEST(WinFormat, WidthPaddingAndTheSystemsFormats)
{
    struct Case {
        std::string got, expected;
    };
    // The last two rows pin malformed formats: a lone percent sign at the end is dropped, and an
    // unknown conversion letter is copied without its percent sign.
    const Case cases[] = {
        {WinFormat("%03d", 5), "005"},
        {WinFormat("%03d", -5), "-05"},
        {WinFormat("%5d|%-5d|", 42, 42), "   42|42   |"},
        {WinFormat("%05d", -1), "-0001"},
        {WinFormat("%.3d", 7), "007"},
        {WinFormat("%#x", 255), "0xff"},
        {WinFormat("%02x\\%08lx\\CLIP%s", 10, static_cast<DWORD>(0x1234), ".BMP"), "0a\\00001234\\CLIP.BMP"},
        {WinFormat("%c:\\ORV%05d.$$$", 'C', 42), "C:\\ORV00042.$$$"},
        {WinFormat("%ld.%03ld   %s", static_cast<LONG>(12), static_cast<LONG>(7), "Start"), "12.007   Start"},
        {WinFormat("%sUSER%03d\\USER.INI", "C:\\ORV\\", 7), "C:\\ORV\\USER007\\USER.INI"},
        {WinFormat("%d%%", 50), "50%"},
        {WinFormat("%-6s|%6s|%.2s", "ab", "cd", "xyz"), "ab    |    cd|xy"},
        {WinFormat("%s", static_cast<const char*>(nullptr)), "(null)"},
        {WinFormat("%*d", 4, 1), "   1"},
        {WinFormat("100%"), "100"},
        {WinFormat("%q"), "q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(WinFormat, BoundedFormsNeverOverrun)
{
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    // The limit of 6 includes the zero, so five of the nine characters of "abcdef-12" are stored
    // and the answer is 5, not 9.
    EXPECT_EQ(wsnprintf(buf, 6, "%s-%d", "abcdef", 12), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(buf[6], 'X');
    EXPECT_EQ(wsnprintf(buf, 0, "%d", 1), 0);
    EXPECT_EQ(buf[6], 'X');

    // The old form stops at 1024 bytes with its zero, as the platform's did.
    std::string big(2000, 'a');
    // The buffer is longer than 1024 bytes so that the byte just past the limit exists and can be
    // checked.
    std::string out(1500, 'X');
    EXPECT_EQ(wsprintf(out.data(), "%s", big.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], 'X');
}

}  // namespace
