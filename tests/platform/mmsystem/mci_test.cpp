// The wave device behind the MCI commands: playing to the end and stopping, with the
// MM_MCINOTIFY notices in order on the layer's clock; positions, waiting plays, bad
// commands and damaged files; the seed corpus through the reader's fuzz entry point.
#include "platform/mmsystem/mmsystem.h"

#include "platform/kernel/dosfs.h"
#include "platform/user/testdriver.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/wave_file.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

// Sends MCI commands to the wave device and checks the answers, the positions and the notices that
// come back, all on a clock the tests move by hand. The fixture makes a window whose procedure
// records each MM_MCINOTIFY with the driver's time, and a test plays, advances the clock and
// compares the recorded list. The procedure is a plain function, so it shares its state with the
// fixture through two static accessors that SetUp must fill before anything plays. The corpus test
// at the end needs no window: it feeds files straight to the fuzz entry point and to ParseWave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;
using namespace orv::mmsystem;

namespace {

// The defaulted comparison covers reason, device and time, so comparing two vectors of notices
// also checks their order and their exact milliseconds.
struct Notice {
    WPARAM how;
    MCIDEVICEID device;
    uint64_t at;
    friend bool operator==(const Notice&, const Notice&) = default;
};
// Outlives the single test, which is why SetUp clears it; otherwise the notices of an earlier test
// would be compared too.
std::vector<Notice>& Notices()
{
    static std::vector<Notice> n;
    return n;
}
// Returns a reference to the pointer so that SetUp can set it and TearDown can clear it. It is
// null outside a running fixture test, and PlayerProc dereferences it without a check.
TestDriver*& Driver()
{
    static TestDriver* d = nullptr;
    return d;
}
// The notice carries its reason in wParam and the device id in lParam. The time is taken when the
// message is handled, not when it was posted, so the queue has to be drained before the clock
// moves on.
LRESULT PlayerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MM_MCINOTIFY) {
        Notices().push_back({wParam, static_cast<MCIDEVICEID>(lParam), Driver()->Now()});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}


// Gives each test its own folder as drive C:, a 1000 ms CLICK.WAV, a fresh driver and a window for
// the notices. The members are built before SetUp and destroyed after TearDown, so the driver and
// the folder are still there while TearDown closes devices.
class MciTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Driver() = &driver;
        Notices().clear();
        root = temp.path();
        ASSERT_FALSE(root.empty());
        // With the table emptied first, C: is the only mapped drive; the unmapped_drive case
        // relies on Q: leading nowhere.
        ClearDriveTable();
        SetDriveMapping('C', root.string());
        Write("CLICK.WAV", MakeWave(1000));
        WNDCLASS wc;
        wc.lpfnWndProc = PlayerProc;
        wc.lpszClassName = "MciPlayerTest";
        RegisterClass(&wc);
        player = CreateWindow("MciPlayerTest", "", WS_POPUP, 0, 0, 0, 0, HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(player);
    }
    void TearDown() override
    {
        // Devices are closed first, while the window they may notify and the driver still exist.
        // The output choice is then put back, because the SDL test changes it for the whole
        // process.
        mciSendCommand(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, nullptr);
        SetAudioOutput(AudioOutput::Automatic);
        DestroyWindow(player);
        ResetDriveTable();
        Driver() = nullptr;
    }
    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A failed open is recorded as a test failure but does not end the test; the caller then goes
    // on with the id left in the block.
    MCIDEVICEID OpenWave(const char* file = "C:\\CLICK.WAV")
    {
        MCI_OPEN_PARMS open;
        open.lpstrDeviceType = "waveaudio";
        open.lpstrElementName = file;
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u);
        return open.wDeviceID;
    }
    // The from and to values are always filled in, but they count only when flags holds MCI_FROM
    // or MCI_TO. The answer is returned unchecked because some tests expect a refusal.
    MCIERROR Play(MCIDEVICEID id, DWORD flags = MCI_NOTIFY, DWORD from = 0, DWORD to = 0)
    {
        MCI_PLAY_PARMS play;
        play.dwCallback = player.value;
        play.dwFrom = from;
        play.dwTo = to;
        return mciSendCommand(id, MCI_PLAY, flags, &play);
    }
    DWORD Status(MCIDEVICEID id, DWORD item)
    {
        MCI_STATUS_PARMS s;
        s.dwItem = item;
        EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &s), 0u);
        return s.dwReturn;
    }
    // Moving the clock only makes notices due; running the queue until it is idle brings them to
    // PlayerProc before the caller looks at the list.
    void Advance(uint64_t ms)
    {
        driver.Advance(ms);
        driver.RunUntilIdle();
    }

    ScopedTempDir temp{"orv-mci"};
    TestDriver driver;
    fs::path root;
    HWND player;
};

TEST_F(MciTest, AWavePlaysToItsEndAndTheNoticeComesOnTheLayersClock)
{
    MCIDEVICEID id = OpenWave();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1000u);
    uint64_t start = driver.Now();
    ASSERT_EQ(Play(id), 0u);
    // The whole second of sound, 16000 bytes, is handed over as soon as the play starts, before
    // the clock has moved at all.
    EXPECT_EQ(NullOutputBytes(), 16000u);  // headless: every sample went to the null device
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    Advance(400);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 400u);
    // 400 + 599 stops one millisecond before the end, so a notice that comes early is caught here
    // and one that comes late is caught after the next step.
    Advance(599);
    EXPECT_TRUE(Notices().empty());
    Advance(1);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, id, start + 1000}}));
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u);
    Advance(5000);
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(MciTest, StoppingAPlayTellsItsWindowItWasAbortedAndPlayingOnResumesThere)
{
    MCIDEVICEID a = OpenWave(), b = OpenWave();
    ASSERT_NE(a, b);
    uint64_t start = driver.Now();
    ASSERT_EQ(Play(a), 0u);
    ASSERT_EQ(Play(b), 0u);
    Advance(300);
    ASSERT_EQ(mciSendCommand(a, MCI_STOP, MCI_WAIT, nullptr), 0u);
    // Delivers the abort notice while the clock still stands at start + 300. Left until the next
    // Advance, it would be recorded with a later time.
    driver.RunUntilIdle();
    EXPECT_EQ(Status(a, MCI_STATUS_POSITION), 300u);
    Advance(700);            // b ends; a stays stopped
    ASSERT_EQ(Play(a), 0u);  // on from 300: 700 ms to go
    Advance(700);
    // Device a restarts at start + 1000 with 700 ms left and so ends at start + 1700, while b runs
    // its full 1000 ms untouched by the stop of a.
    const std::vector<Notice> want = {{MCI_NOTIFY_ABORTED, a, start + 300},
                                      {MCI_NOTIFY_SUCCESSFUL, b, start + 1000},
                                      {MCI_NOTIFY_SUCCESSFUL, a, start + 1700}};
    EXPECT_EQ(Notices(), want);
    // Stopping a device that is not playing says nothing.
    ASSERT_EQ(mciSendCommand(a, MCI_STOP, 0, nullptr), 0u);
    driver.RunUntilIdle();
    EXPECT_EQ(Notices().size(), 3u);
}

TEST_F(MciTest, ANewPlaySupersedesTheOldAndRangesAndWaitsKeepTheirTimes)
{
    MCIDEVICEID id = OpenWave();
    uint64_t start = driver.Now();
    ASSERT_EQ(Play(id), 0u);
    Advance(100);
    // The range from 200 to 700 lasts 500 ms. Started at start + 100, it ends at start + 600, and
    // the first play gets its superseded notice at the moment it is replaced.
    ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM | MCI_TO, 200, 700), 0u);
    Advance(500);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{MCI_NOTIFY_SUPERSEDED, id, start + 100},
                                              {MCI_NOTIFY_SUCCESSFUL, id, start + 600}}));
    // The count is that of the latest play alone; the bytes of the superseded one are not added.
    EXPECT_EQ(NullOutputBytes(), 8000u);  // 500 ms of 16000 bytes a second
    // The wave is 1000 ms long, so a start at 1200 lies past its end. The next call has its end
    // before its start, and both are refused.
    EXPECT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, 1200), MCIERR_OUTOFRANGE);
    EXPECT_EQ(Play(id, MCI_NOTIFY | MCI_FROM | MCI_TO, 600, 500), MCIERR_OUTOFRANGE);

    // A waiting play returns when the clock has moved by its length.
    Notices().clear();
    uint64_t before = driver.Now();
    // Nobody calls Advance here: the play itself moves the clock by 1000 ms before it returns. Its
    // notice still waits in the queue until RunUntilIdle.
    ASSERT_EQ(Play(id, MCI_WAIT | MCI_NOTIFY | MCI_FROM, 0), 0u);
    EXPECT_EQ(driver.Now(), before + 1000);
    driver.RunUntilIdle();
    EXPECT_EQ(Notices(), (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, id, before + 1000}}));
}

TEST_F(MciTest, ClosingIsSilentAndClosedDevicesAreGone)
{
    MCIDEVICEID a = OpenWave(), b = OpenWave();
    ASSERT_EQ(Play(a), 0u);
    ASSERT_EQ(mciSendCommand(a, MCI_CLOSE, MCI_WAIT, nullptr), 0u);
    ASSERT_EQ(Play(b), 0u);
    ASSERT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, nullptr), 0u);
    // Two seconds pass the point where either play would have ended, so a notice left over from a
    // closed device would show up.
    Advance(2000);
    EXPECT_TRUE(Notices().empty());
    for (MCIDEVICEID id : {a, b}) {
        EXPECT_EQ(Play(id), MCIERR_INVALID_DEVICE_ID);
        EXPECT_EQ(mciSendCommand(id, MCI_STOP, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
        EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
    }
    // A closed id is given again to the next device.
    EXPECT_EQ(OpenWave(), a);
}

TEST_F(MciTest, BadOpensAndDamagedFilesAnswerTheirErrors)
{
    std::vector<uint8_t> good = MakeWave(100);
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // The offsets are those of a RIFF header: byte 7 is the top byte of the RIFF size, 20 the
    // format tag (1 is PCM), 22 the channel count and 32 the block align. At 12 stands the name of
    // the format chunk; once it is renamed, the data comes with no format before it.
    const Damage damages[] = {
        {"truncated_data", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }},
        {"no_riff", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"riff_size_past_end", [](std::vector<uint8_t>& b) { b[7] = 0x7F; }},
        {"format_not_pcm", [](std::vector<uint8_t>& b) { b[20] = 2; }},
        {"no_channels", [](std::vector<uint8_t>& b) { b[22] = 0; }},
        {"block_align_wrong", [](std::vector<uint8_t>& b) { b[32] = 3; }},
        {"data_before_format", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + 12, "junk", 4); }},
        {"header_only", [](std::vector<uint8_t>& b) { b.resize(12); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        Write("BAD.WAV", bytes);
        MCI_OPEN_PARMS open;
        open.lpstrDeviceType = "waveaudio";
        open.lpstrElementName = "C:\\BAD.WAV";
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), MCIERR_INVALID_FILE) << d.name;
        // The id stays zero after a refused open, so a caller cannot take it for a device.
        EXPECT_EQ(open.wDeviceID, 0u) << d.name;
    }
    struct Case {
        const char* name;
        DWORD flags;
        const char* type;
        const char* file;
        MCIERROR error;
    };
    // The device type is settled before the file is looked for: A.MID and CLICK.DAT are never
    // written, yet their cases answer with a device error and not with a missing file. With no
    // type given, the .WAV extension is enough to choose the wave device.
    const Case cases[] = {
        {"missing_file", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "waveaudio", "C:\\NONE.WAV", MCIERR_FILE_NOT_FOUND},
        {"unmapped_drive", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "waveaudio", "Q:\\NONE.WAV", MCIERR_FILE_NOT_FOUND},
        {"folder", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "waveaudio", "C:\\", MCIERR_FILE_NOT_FOUND},
        {"no_element", MCI_OPEN_TYPE, "waveaudio", nullptr, MCIERR_FILENAME_REQUIRED},
        {"sequencer", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "sequencer", "C:\\A.MID", MCIERR_DEVICE_NOT_INSTALLED},
        {"unknown_type", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "cdaudio2", "C:\\CLICK.WAV", MCIERR_INVALID_DEVICE_NAME},
        {"type_from_extension", MCI_OPEN_ELEMENT, nullptr, "C:\\CLICK.WAV", 0},
        {"no_type_at_all", MCI_OPEN_ELEMENT, nullptr, "C:\\CLICK.DAT", MCIERR_DEVICE_TYPE_REQUIRED},
    };
    for (const Case& c : cases) {
        MCI_OPEN_PARMS open;
        open.lpstrDeviceType = c.type;
        open.lpstrElementName = c.file;
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, c.flags, &open), c.error) << c.name;
    }
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
    // A valid id is needed here, or the next two calls would answer MCIERR_INVALID_DEVICE_ID
    // before the command or its block mattered.
    MCIDEVICEID id = OpenWave();
    EXPECT_EQ(mciSendCommand(id, 0x0899, 0, nullptr), MCIERR_UNRECOGNIZED_COMMAND);
    EXPECT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(MciTest, TheSdlOutputOnItsDummyDriverGivesTheSameNotices)
{
    ScopedEnvironment env;
    // Has to be set before the first play, since SDL reads the variable when it starts its audio.
    env.Set("SDL_AUDIODRIVER", "dummy");
    SetAudioOutput(AudioOutput::Sdl);
    MCIDEVICEID id = OpenWave();
    uint64_t start = driver.Now();
    ASSERT_EQ(Play(id), 0u);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_AUDIO));  // the samples went to SDL, not the null device
    Advance(250);
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, MCI_WAIT, nullptr), 0u);
    ASSERT_EQ(Play(id), 0u);
    Advance(750);
    // Stopped at 250 and resumed for the remaining 750 ms, the wave ends at start + 1000 on the
    // driver's clock. The times do not depend on how fast SDL takes the samples.
    EXPECT_EQ(Notices(),
              (std::vector<Notice>{{MCI_NOTIFY_ABORTED, id, start + 250}, {MCI_NOTIFY_SUCCESSFUL, id, start + 1000}}));
    mciSendCommand(id, MCI_CLOSE, MCI_WAIT, nullptr);
}

TEST(WaveCorpusTest, TheSeedCorpusReplaysThroughTheFuzzEntryPoint)
{
    fs::path corpus = fs::path(ORV_SOURCE_DIR) / "tests/fuzz/corpus/wave";
    std::vector<std::string> accepted;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        // Replays the prefixes of 0, 5, 10 bytes and so on, which cut the file inside its headers
        // and chunks. Only a crash or a sanitizer report can fail this part, as the result is not
        // looked at.
        for (size_t n = 0; n < bytes.size(); n += 5)
            LLVMFuzzerTestOneInput(bytes.data(), n);
        Wave w;
        if (ParseWave(bytes, w))
            accepted.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before comparing. The list
    // is exact: a new readable seed has to be added to it.
    std::sort(accepted.begin(), accepted.end());
    // Written by Python's wave module: the good ones are read, the damaged ones refused.
    EXPECT_EQ(accepted, (std::vector<std::string>{"extra_chunk.wav", "mono24.wav", "mono8.wav", "stereo16.wav"}));
}

}  // namespace
