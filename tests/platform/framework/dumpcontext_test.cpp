/*
 * Checks the text that a dump context produces for values, objects and byte blocks; a capture
 * object collects the debug output and is cleared between steps.
 */
#include "platform/framework/dumpcontext.h"

#include <gtest/gtest.h>

#include "platform/framework/collections.h"
#include "platform/kernel/debug.h"

namespace {

// A number array whose Dump writes " n" for each element and ends with a line break.
class CNumbers : public CWordArray {
public:
    void Dump(CDumpContext& dc) const override
    {
        for (int i = 0; i < GetSize(); ++i)
            dc << " " << GetAt(i);
        dc << "\n";
    }
};

TEST(DumpContext, WritesValuesAndObjectsToTheDebugOutput)
{
    DebugOutputCapture capture;
    CDumpContext dc;
    // The casts select the overloads: WORD 65535 must not print as -1, and BYTE 200 prints as a
    // number while ' ' prints as a character.
    dc << "n=" << int16_t(-5) << " w=" << WORD(65535) << " l=" << LONG(-70000) << " d=" << DWORD(4000000000u)
       << " b=" << BYTE(200) << ' ' << static_cast<LPCSTR>(nullptr);
    EXPECT_EQ(capture.Text(), "n=-5 w=65535 l=-70000 d=4000000000 b=200 (NULL)");

    capture.Clear();
    CNumbers numbers;
    numbers.Add(3);
    numbers.Add(17);
    numbers.Dump(dc);
    EXPECT_EQ(capture.Text(), " 3 17\n");

    capture.Clear();
    const BYTE bytes[] = {0x00, 0x1F, 0xA0};
    // Two bytes go on each line, so three bytes make a full and a short line, both prefixed.
    dc.HexDump(">", bytes, 3, 2);
    EXPECT_EQ(capture.Text(), "> 00 1F\n> A0\n");

    capture.Clear();
    dc << static_cast<const CObject*>(nullptr);
    EXPECT_EQ(capture.Text(), "NULL");
    capture.Clear();
    CWordArray plain;
    dc << plain;
    // rfind with position 0 tests only the prefix, because the address after it varies.
    EXPECT_EQ(capture.Text().rfind("a CWordArray at $", 0), 0u);
}

}  // namespace
