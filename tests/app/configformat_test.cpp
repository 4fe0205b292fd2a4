/*
 * Checks that FormatConfigNumber accepts formats with at most one integer conversion and refuses
 * the rest, leaving the output string as it was.
 */
#include "app/core/configformat.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatConfigNumber, AllowsOneIntegerConversionOnly)
{
    // A plain %d keeps only the low 16 bits, so 40000 becomes 40000 - 65536 = -25536, while %ld
    // prints 70000 whole.
    struct Case {
        const char* format;
        LONG value;
        const char* result;  // null: refused
    } cases[] = {
        {"USER%03d", 5, "USER005"}, {"HOME", 5, "HOME"},        {"A%%B%d", 5, "A%B5"},
        {"U%d", 7, "U7"},           {"CD\\R%d", 4, "CD\\R4"},   {"%x-%lu", 255, nullptr},
        {"%lu", -1, "4294967295"},  {"%d", 40000, "-25536"},  // the 16-bit conversion
        {"%-4X|", 255, "FF  |"},    {"%s", 5, nullptr},         {"X%s", 5, nullptr},
        {"%d%d", 5, nullptr},       {"%n", 5, nullptr},         {"%*d", 5, nullptr},
        {"%.*d", 5, nullptr},       {"%9999d", 5, nullptr},     {"%", 5, nullptr},
        {"50%", 5, nullptr},        {"%ld%%", 70000, "70000%"},
    };
    for (const Case& c : cases) {
        // The preset text shows whether a refused format wrote anything to the output.
        CString out("untouched");
        bool ok = FormatConfigNumber(c.format, c.value, out);
        if (c.result) {
            EXPECT_TRUE(ok) << c.format;
            EXPECT_EQ(out, c.result) << c.format;
        } else {
            EXPECT_FALSE(ok) << c.format;
            EXPECT_EQ(out, "untouched") << c.format;
        }
    }
    CString out;
    EXPECT_FALSE(FormatConfigNumber(nullptr, 1, out));
}

}  // namespace
