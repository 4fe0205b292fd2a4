/*
 * Checks that the timing log keeps lines only while enabled, and takes one exchange from making a
 * temporary name through a run to its destruction. The exchange test changes the temporary
 * directory, user number and runner, which are shared beyond the object, and resets them
 * afterwards.
 */
#include "storage/timinglog.h"

#include "platform/kernel/dosfs.h"
#include "storage/storagefile.h"
#include "storage/tempstoragefile.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TimingLog, LinesAreStampedInSecondsOnlyWhenEnabled)
{
    CTimingLog log;
    log.AddAt("ignored", 10);
    EXPECT_EQ(log.Lines().GetSize(), 0);
    log.m_bEnabled = TRUE;
    log.AddAt("fonts loaded", 1234);
    log.AddAt("start", 5);
    ASSERT_EQ(log.Lines().GetSize(), 2);
    // The stamp is given in milliseconds: 1234 becomes 1.234 and 5 is padded to 0.005. Lines stay
    // in the order added, not sorted by stamp.
    EXPECT_STREQ(log.Lines()[0], "1.234   fonts loaded");
    EXPECT_STREQ(log.Lines()[1], "0.005   start");
    log.Clear();
    EXPECT_EQ(log.Lines().GetSize(), 0);
}

TEST(CartoonMakerExchange, TemporaryFilesGoWithTheExchange)
{
    CTestDirectory files{"orv-exchange"};
    const std::string previousTemp = CStorageFile::GetTempDirectory();
    CStorageFile::SetTempDirectory(files.Path().c_str());
    std::string settings;
    SetTempPrefixUserNumber(5);
    {
        CCartoonMakerExchange exchange;
        EXPECT_EQ(exchange.m_nUserResult, -1);
        CString path;
        ASSERT_TRUE(exchange.MakeTempName(path));
        // Copied out because path and exchange are both gone when the file is looked for.
        settings = static_cast<const char*>(path);
        // Named with the user's number, in the temporary directory.
        EXPECT_EQ(settings.rfind(files.File("~005N"), 0), 0u) << settings;
        exchange.m_strSettingsPath = path;
        exchange.m_strOutputPath = "C:\\NO\\SUCH\\FILE.TMP";  // a failing deletion is ignored
        exchange.m_strModelName = "old";
        // Static, so the lambda can use it without a capture; it is zeroed separately because it
        // outlives a repeated test.
        static int runs;
        runs = 0;
        auto previous = CCartoonMakerExchange::SetRunner([](CCartoonMakerExchange& e) {
            ++runs;
            return e.m_strModelName.IsEmpty() ? 1 : 0;
        });
        // The runner answers 1 only if it finds "old" gone, and Run passes that answer on.
        EXPECT_EQ(exchange.Run(), 1);  // the model texts are emptied before the run
        EXPECT_EQ(runs, 1);
        CCartoonMakerExchange::SetRunner(previous);
    }
    EXPECT_NE(_access(settings.c_str(), 0), 0);
    SetTempPrefixUserNumber(0);
    CStorageFile::SetTempDirectory(previousTemp.c_str());
}

}  // namespace
