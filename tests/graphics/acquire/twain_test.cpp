// Scanning through SANE's "test" device, enabled by a SANE configuration of the test's own:
// the picture arrives with the size and the pixels that scanimage (SANE's own front end)
// gets from the same device; cancelling, a device that fails while it reads and one that
// reports sizes no picture has leave nothing behind.
#include "graphics/acquire/picturetwain.h"

#include "platform/kernel/memory.h"
#include "platform/outside/twain/scandib.h"
#include "platform/user/dialog.h"
#include "platform/user/testdriver.h"
#include "tests/support/pnm_reader.h"
#include "tests/support/run_tool.h"
#include "tests/support/sane_configuration.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The DIB's pixel as 8-bit samples in the PNM's order.
std::vector<uint8_t> DibPixel(const uint8_t* dib, int x, int y)
{
    // The header fields are read at their fixed offsets in a 40-byte DIB header: width at 4,
    // height at 8, depth at 14, colour count at 32. Copying them out avoids any question of
    // alignment.
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&bits, dib + 14, 2);
    std::memcpy(&colours, dib + 32, 4);
    // Lines are padded to whole 32-bit words. At 24 bits, 47 pixels are 1128 bits, so (1128 + 31)
    // / 32 = 36 words, or 144 bytes for 141 bytes of samples.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // The colour table, four bytes an entry, lies between header and pixels, and the lines are
    // stored bottom up: y = 0 is the last line in memory. This takes the colour count as written
    // out in the header and the height as positive.
    const uint8_t* row = dib + 40 + 4 * colours + size_t(height - 1 - y) * stride;
    // A DIB stores blue, green, red; the PNM has red first, so the three are handed back reversed.
    if (bits == 24)
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    // At one bit a pixel the leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down
    // by 5.
    int index = bits == 8 ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1);
    return {dib[40 + 4 * index]};  // the grey's blue part
}

// Tests script the user's part with the driver before they call Acquire, because the source's
// window exists only while Acquire is running. Every test also checks global memory: SetUp counts
// the blocks and TearDown expects the same count, so a test must free any image it receives.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ScanTestParent";
        // SetUp runs before each test, so the class may already be registered by an earlier one;
        // the result is not looked at.
        RegisterClass(&wc);
        parent = CreateWindow("ScanTestParent", "Parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
        // Counted after the parent window is made and compared after it is destroyed.
        blocks = GlobalBlockCount();
    }
    void TearDown() override
    {
        DestroyWindow(parent);
        EXPECT_EQ(GlobalBlockCount(), blocks) << "a global block was left";
    }

    // The SANE configuration of the test: only the "test" backend, with these settings.
    void Configure(const std::string& settings, bool withDevice = true)
    {
        SaneConfiguration::Configure(settings, withDevice);
    }

    // Gives a null window when the source shows none; ExpectSessionClosed relies on that.
    static HWND SourceWindow() { return TestDriver::FindByClass(orv::twain::kSourceWindowClass); }
    void ClickInSource(int id)
    {
        HWND button = GetDlgItem(SourceWindow(), id);
        // This leaves only the helper, not the test that called it: the step ends without a click.
        ASSERT_TRUE(button) << "the source shows no window";
        RECT r{};
        GetWindowRect(button, &r);
        // GetWindowRect answers in screen coordinates, and the click goes to the middle of the
        // button, as a user's would.
        driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Acquires with the user choosing Scan in the source's window.
    HGLOBAL ScanWith(CPictureTwain& twain, const char* picture = nullptr)
    {
        // The step is queued first and runs while Acquire waits for the user. It holds the picture
        // name as a bare pointer, so the caller's string must live until Acquire returns; a
        // temporary in the call's argument does.
        driver.Then([this, picture] {
            if (picture)
                TestDriver::Screenshot(SourceWindow(), dir.Picture(picture));
            EXPECT_FALSE(IsWindowEnabled(parent)) << "the window that asked stays usable while scanning";
            ClickInSource(orv::twain::kScanButton);
        });
        return twain.Acquire(parent);
    }
    // Checks both the session's own state and what the user sees: no source window left, and the
    // parent, disabled during the scan, usable again.
    void ExpectSessionClosed(const CTwain& twain)
    {
        EXPECT_FALSE(twain.IsManagerOpen());
        EXPECT_FALSE(twain.IsSourceOpen());
        EXPECT_FALSE(SourceWindow());
        EXPECT_TRUE(IsWindowEnabled(parent));
    }

    TestDriver driver;
    CTestDirectory dir{"orv-scan"};
    HWND parent;
    size_t blocks = 0;
};

struct ScanCase {
    const char* name;
    // Lines appended to the settings the test gives every case, so each must end with a newline.
    const char* settings;
    int bits;     // of the DIB
    int pad = 0;  // pixels each line of scanimage's picture has beyond its width
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanPictureTest : public ScanTest, public ::testing::WithParamInterface<ScanCase> {};

// The same configuration is scanned twice, first by scanimage into a PNM file, then by
// CPictureTwain into a DIB, and the two are compared in size and pixel by pixel.
TEST_P(ScanPictureTest, ArrivesWithTheDevicesSizeAndPixels)
{
    const ScanCase& c = GetParam();
    // 40 by 30 millimetres at 30 dots an inch come to about 47 by 35 pixels.
    Configure(std::string("number_of_devices 1\nresolution 30.0\nbr_x 40.0\nbr_y 30.0\n") + c.settings);
    const std::string reference = dir.File("reference.pnm");
    ASSERT_EQ(RunTool({"scanimage", "-d", "test:0", "--format=pnm"}, "", reference), 0);
    Pnm pnm;
    ASSERT_TRUE(ReadPnm(reference, pnm, c.pad));

    CPictureTwain twain;
    ASSERT_TRUE(twain.IsTwainInstalled());
    ASSERT_TRUE(twain.HasDataSource(parent));
    HGLOBAL image = ScanWith(twain, (std::string("scan-source-") + c.name + ".png").c_str());
    ASSERT_TRUE(image) << "error " << twain.GetLastError().code;
    // The session must be closed by the time Acquire returns; the image outlives it and belongs to
    // the caller.
    ExpectSessionClosed(twain);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(image));
    int32_t width, height;
    uint16_t bits;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&bits, dib + 14, 2);
    EXPECT_EQ(width, pnm.width);
    EXPECT_EQ(height, pnm.height);
    EXPECT_EQ(bits, c.bits);
    // Pixels are compared only in a picture of the reference's size.
    int wrong = width == pnm.width && height == pnm.height && bits == c.bits ? 0 : 5;
    // A mismatch in size or depth starts the count at 5, which skips the loops, since indexing by
    // the other picture's size could read outside the data. Otherwise reporting stops after five
    // wrong pixels.
    for (int y = 0; y < pnm.height && wrong < 5; ++y)
        for (int x = 0; x < pnm.width && wrong < 5; ++x) {
            // Samples are interleaved line by line: in a colour picture 47 wide, pixel (2,1)
            // starts at (47 + 2) * 3 = 147.
            const uint8_t* expected = &pnm.samples[(size_t(y) * pnm.width + x) * pnm.channels];
            const std::vector<uint8_t> got = DibPixel(dib, x, y);
            // The length of the DIB's answer decides how many samples are compared: three at 24
            // bits, one for grey and line art.
            if (!std::equal(got.begin(), got.end(), expected)) {
                ++wrong;
                // This failure does not end the test, so the block is still unlocked and freed
                // below.
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        }
    GlobalUnlock(image);
    GlobalFree(image);
}

// ThreePass delivers the colours in separate frames that must be merged, and Deep expects 16-bit
// samples brought down to 8. SmallReads caps a read at 100 bytes, about two lines of 47 and a bit,
// so reads need not end where lines do.
INSTANTIATE_TEST_SUITE_P(Modes, ScanPictureTest,
                         ::testing::Values(ScanCase{"Grey", "mode Gray\ndepth 8\ntest-picture \"Color pattern\"\n", 8},
                                           ScanCase{"Colour", "mode Color\ndepth 8\ntest-picture \"Color pattern\"\n", 24},
                                           ScanCase{"ThreePass", "mode Color\ndepth 8\nthree-pass true\n"
                                                                 "test-picture \"Color pattern\"\n", 24},
                                           ScanCase{"Deep", "mode Color\ndepth 16\ntest-picture \"Color pattern\"\n", 24},
                                           ScanCase{"LineArt", "mode Gray\ndepth 1\ntest-picture \"Grid\"\n", 1},
                                           ScanCase{"PaddedLines", "mode Color\ndepth 8\nppl-loss 7\n"
                                                                   "test-picture \"Color pattern\"\n", 24, 7},
                                           ScanCase{"SmallReads", "mode Gray\ndepth 8\nread-limit true\n"
                                                                  "read-limit-size 100\n", 8}),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST_F(ScanTest, CancellingInTheSourceLeavesNoPictureAndNoMessage)
{
    Configure("number_of_devices 1\nresolution 30.0\n");
    CPictureTwain twain;
    driver.Then([this] { ClickInSource(orv::twain::kCancelButton); });
    EXPECT_FALSE(twain.Acquire(parent));
    EXPECT_EQ(twain.GetLastError().code, CTwain::kCancelled);
    // Cancelling is the user's own choice, so the error code is set but no message box may appear.
    EXPECT_FALSE(TestDriver::MessageBoxWindow());
    ExpectSessionClosed(twain);
}

TEST_F(ScanTest, CancellingDuringTheScanStopsIt)
{
    // Small reads make the scan take many steps; Cancel comes right after Scan, so the
    // device has started when the source hears it. The picture is small, so that SANE's
    // test device has handed it all to its pipe when the cancel stops its reader.
    Configure("number_of_devices 1\nmode Gray\nresolution 30.0\nread-limit true\nread-limit-size 64\n");
    CPictureTwain twain;
    // Both commands are posted, not sent: the step returns at once and the source takes them from
    // its queue in this order.
    driver.Then([] {
        PostMessage(SourceWindow(), WM_COMMAND, orv::twain::kScanButton, 0);
        PostMessage(SourceWindow(), WM_COMMAND, orv::twain::kCancelButton, 0);
    });
    HGLOBAL image = twain.Acquire(parent);
    // Freed even though none is expected, so that a failure here does not also show up as a lost
    // block in TearDown.
    if (image)
        GlobalFree(image);
    EXPECT_FALSE(image);
    EXPECT_EQ(twain.GetLastError().code, CTwain::kCancelled);
    ExpectSessionClosed(twain);
}

// A backend's reader thread asks for asynchronous cancellation through the global scope,
// where the program's deferred form must be found: cancelled inside an allocation, the reader
// would leave the allocator locked.
TEST(ScanReader, AsksForCancellationThatWaitsForAPoint)
{
    using Set = int (*)(int, int*);
    // Looked up by name through the global scope, the way a library loaded at run time has its
    // symbols resolved.
    auto set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    ASSERT_TRUE(set);
    // Neither cancellation type is expected to be -1, so a call that stores nothing is noticed.
    // The second call reports the type the first one left in force, which must still be deferred.
    int after = -1;
    // The type belongs to the calling thread, so a thread of its own keeps the test's main thread
    // unaffected.
    std::thread reader([&] {
        int old = 0;
        set(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
        set(PTHREAD_CANCEL_DEFERRED, &after);
    });
    reader.join();
    EXPECT_EQ(after, PTHREAD_CANCEL_DEFERRED);
}

struct FailureCase {
    const char* name;
    const char* settings;
    TW_UINT16 condition;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScanFailureTest : public ScanTest, public ::testing::WithParamInterface<FailureCase> {};

// The source opens and shows its window normally; the failure comes only after Scan is clicked, so
// it must be reported as a failed transfer with the condition code that tells the cause.
TEST_P(ScanFailureTest, FailsTheTransferAndClosesTheSession)
{
    Configure(GetParam().settings);
    CPictureTwain twain;
    EXPECT_FALSE(ScanWith(twain));
    EXPECT_EQ(twain.GetLastError().code, CTwain::kTransferFailed);
    // Ends the test here if there is no status, because the next line dereferences it.
    ASSERT_TRUE(twain.GetLastError().status);
    EXPECT_EQ(twain.GetLastError().status->ConditionCode, GetParam().condition);
    ExpectSessionClosed(twain);
}

// For ImpossibleSize, 30000 millimetres at 1200 dots an inch are about 1.4 million pixels a side;
// the two maximum settings are raised so that the device accepts such values.
INSTANTIATE_TEST_SUITE_P(
    Devices, ScanFailureTest,
    ::testing::Values(
        // The device stops answering while it is read.
        FailureCase{"ReadFails", "number_of_devices 1\nread-status-code \"SANE_STATUS_IO_ERROR\"\n",
                    TWCC_OPERATIONERROR},
        // Sizes no picture has: a million pixels a side.
        FailureCase{"ImpossibleSize", "number_of_devices 1\nmode Color\nresolution_max 1200.0\nresolution 1200.0\n"
                                      "geometry_max 30000.0\nbr_x 30000.0\nbr_y 30000.0\n",
                    TWCC_BADVALUE}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// No driver step is queued: with no device, Acquire must return by itself. The two calls fail at
// different points, the search at the first source and Acquire at opening one.
TEST_F(ScanTest, WithoutADeviceThereIsNoSource)
{
    Configure("", false);
    CPictureTwain twain;
    EXPECT_TRUE(twain.IsTwainInstalled());
    EXPECT_FALSE(twain.HasDataSource(parent));
    EXPECT_EQ(twain.GetLastError().code, CTwain::kFirstSource);
    EXPECT_FALSE(twain.Acquire(parent));
    EXPECT_EQ(twain.GetLastError().code, CTwain::kOpenSource);
    ExpectSessionClosed(twain);
}

TEST_F(ScanTest, TheUserChoosesTheSourceAndCanCancelTheChoice)
{
    Configure("number_of_devices 2\n");
    CPictureTwain twain;
    // Acquire opens the manager itself; here the steps are taken singly, so it must be open before
    // a source can be selected.
    ASSERT_TRUE(twain.OpenSourceManager(parent));
    driver.Then([this] {
        HWND chooser = TestDriver::FindByClass(orv::twain::kChooserWindowClass);
        ASSERT_TRUE(chooser);
        TestDriver::Screenshot(chooser, dir.Picture("scan-chooser.png"));
        HWND list = GetDlgItem(chooser, orv::twain::kChooserList);
        EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
        // The list counts from 0, so this picks the second device, which the identity below names
        // test:1.
        SendMessage(list, LB_SETCURSEL, 1, 0);
        PostMessage(chooser, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(twain.SelectSource());
    const TW_UINT32 second = twain.GetSourceIdentity().Id;
    EXPECT_EQ(std::string(twain.GetSourceIdentity().Version.Info), "test:1");
    ASSERT_TRUE(twain.OpenSource());
    // Opening must keep the source that was chosen, not fall back to the first.
    EXPECT_EQ(twain.GetSourceIdentity().Id, second);

    // The second choice is made with a source still open. Even when cancelled it must leave none
    // open, so the manager can then be closed directly.
    driver.Then([] { PostMessage(TestDriver::FindByClass(orv::twain::kChooserWindowClass), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(twain.SelectSource());
    EXPECT_EQ(twain.GetLastError().code, CTwain::kSelectSource);
    EXPECT_FALSE(twain.IsSourceOpen());
    EXPECT_TRUE(twain.CloseSourceManager());
}

// The loop inside Acquire takes the quit message from the queue, so it must post it again or the
// program's own loop would never end.
TEST_F(ScanTest, AQuitDuringTheScanEndsItAndIsPostedAgain)
{
    Configure("number_of_devices 1\n");
    CPictureTwain twain;
    driver.Then([] { PostQuitMessage(3); });
    EXPECT_FALSE(twain.Acquire(parent));
    ExpectSessionClosed(twain);
    MSG msg;
    // Taking the message out also keeps it from reaching a later test in the same process.
    ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(ScanTest, OperationsInTheWrongStateSaySo)
{
    Configure("number_of_devices 1\n");
    CPictureTwain twain;
    EXPECT_FALSE(twain.CloseSourceManager());
    EXPECT_EQ(twain.GetLastError().code, CTwain::kWrongState);
    EXPECT_FALSE(twain.OpenSource());
    EXPECT_EQ(twain.GetLastError().code, CTwain::kWrongState);
    EXPECT_FALSE(twain.EnableSource());
    EXPECT_EQ(twain.GetLastError().code, CTwain::kWrongState);
    EXPECT_TRUE(twain.DisableSource());  // nothing enabled: nothing to do
}

// The frames as the device hands them over, refused where no picture can come of them.
struct FrameCase {
    const char* name;
    // In order: format, last-frame flag, bytes a line, pixels a line, lines, depth.
    orv::twain::ScanParameters parameters;
    // How much data really comes with the frame, which may disagree with the sizes it reports.
    size_t bytes;
    bool taken;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class ScanFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ScanFrameTest, MakesAPictureOnlyOfPossibleFrames)
{
    const FrameCase& c = GetParam();
    orv::twain::ScanFrame frame{c.parameters, std::vector<uint8_t>(c.bytes, 0x5A)};
    std::string why;
    const std::vector<uint8_t> dib = orv::twain::BuildScanDib({frame}, &why);
    EXPECT_EQ(!dib.empty(), c.taken) << why;
    // A reason is given exactly when the frame is refused.
    EXPECT_EQ(why.empty(), c.taken);
}

// A line count of -1 means the length is not known beforehand: 45 bytes at 10 a line hold four
// whole lines and five bytes over, and are accepted. With a known count the data must fit exactly,
// so 39 and 41 bytes are refused for 4 lines of 10. LinesShorterThanPixels offers 10 bytes where
// 10 colour pixels need 30.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ScanFrameTest,
    ::testing::Values(FrameCase{"Grey", {0, true, 10, 10, 4, 8}, 40, true},
                      FrameCase{"HandScannerKeepsWholeLines", {0, true, 10, 10, -1, 8}, 45, true},
                      FrameCase{"NoWidth", {0, true, 0, 0, 4, 8}, 0, false},
                      FrameCase{"NegativeLines", {0, true, 10, 10, -7, 8}, 40, false},
                      FrameCase{"NoLines", {0, true, 10, 10, 0, 8}, 0, false},
                      FrameCase{"LinesShorterThanPixels", {1, true, 10, 10, 4, 8}, 40, false},
                      FrameCase{"WiderThanAnyPicture", {0, true, 40000, 40000, 1, 8}, 40000, false},
                      FrameCase{"TallerThanAnyPicture", {0, true, 1, 1, 40000, 8}, 40000, false},
                      FrameCase{"ShortFrame", {0, true, 10, 10, 4, 8}, 39, false},
                      FrameCase{"LongFrame", {0, true, 10, 10, 4, 8}, 41, false},
                      FrameCase{"OddDepth", {0, true, 10, 10, 4, 4}, 40, false},
                      FrameCase{"UnknownFormat", {9, true, 10, 10, 4, 8}, 40, false},
                      FrameCase{"OneColourPlane", {2, false, 10, 10, 4, 8}, 40, false},
                      FrameCase{"TooManyBytes", {1, true, 30000, 10000, 30000, 8}, 0, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

}  // namespace
