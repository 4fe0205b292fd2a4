/*
 * Checks that trace text reaches the debug output only while a global switch is non-zero, and that
 * it is formatted and cut to a fixed length. The capture member collects the output, and each test
 * reads it back after tracing.
 */
#include "platform/kernel/debugtrace.h"

#include "platform/kernel/debug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DebugTraceTest : public ::testing::Test {
protected:
    // The switch outlives a test, and the first one expects to find it at 0.
    void TearDown() override { SetDebugTraceSwitch(0); }
    DebugOutputCapture capture;
};

TEST_F(DebugTraceTest, WritesOnlyWhileTheSwitchIsOn)
{
    EXPECT_EQ(GetDebugTraceSwitch(), 0);
    EXPECT_EQ(DebugTrace("Excessive locks on record number %ld.\r\n", LONG{42}), 0);
    EXPECT_EQ(capture.Text(), "");

    SetDebugTraceSwitch(1);
    EXPECT_EQ(DebugTrace("Excessive locks on record number %ld.\r\n", LONG{42}), 0);
    EXPECT_EQ(DebugTrace("Lock underflow on record %ld (type:%d).\r\n", LONG{7}, 5), 0);
    EXPECT_EQ(capture.Text(), "Excessive locks on record number 42.\r\nLock underflow on record 7 (type:5).\r\n");

    SetDebugTraceSwitch(0);
    DebugTrace("off again\r\n");
    EXPECT_EQ(capture.Text().find("off again"), std::string::npos);
}

TEST_F(DebugTraceTest, LongArgumentsAreCutAt255Characters)
{
    SetDebugTraceSwitch(-1);  // any non-zero value is on
    std::string reference = "[[G:ART]]\\" + std::string(700, 'a') + "\n" + std::string(50, 'b');
    DebugTrace("Handle missing graphic %s\r\n", reference.c_str());
    // The prefix takes 23 characters and "[[G:ART]]\" another 10, so 222 of the 700 'a's fit. The
    // newline, the 'b's and the format's own line end are all lost.
    ASSERT_EQ(capture.Text().size(), 255u);
    EXPECT_EQ(capture.Text(), ("Handle missing graphic " + reference).substr(0, 255));
}

TEST_F(DebugTraceTest, ANullFormatIsIgnored)
{
    SetDebugTraceSwitch(1);
    EXPECT_EQ(DebugTrace(nullptr), 0);
    EXPECT_EQ(capture.Text(), "");
}

}  // namespace
