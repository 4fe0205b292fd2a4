// The sound player over the platform's wave device, on the test driver's clock: a sound
// starts on the next turn of the message loop, a second request in the same turn drops the
// first, a sound that may be cut off is stopped by the next one, and one that may not is
// waited for. The click sounds pick their file from the table, or the default click. The
// program makes its player at start-up, a click in one of its guided dialogs is heard, and
// the player goes at exit.
#include "app/sound/soundeffects.h"

#include "platform/kernel/dosfs.h"
#include "platform/user/testdriver.h"
#include "tests/app/core/services_fixture.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/wave_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {


std::vector<MCIDEVICEID>& Finished()
{
    static std::vector<MCIDEVICEID> finished;
    return finished;
}

class SoundPlayerTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        orv::mmsystem::SetAudioOutput(orv::mmsystem::AudioOutput::Null);
        GetPathManager().SetDriveTable(&drives);
        GetPathManager().SetProgramDirectory("P:\\");
        GetPathManager().Open();
        GetPathManager().m_prompt = FALSE;
        Finished().clear();
        ASSERT_TRUE(player.Create([](MCIDEVICEID d, DWORD) { Finished().push_back(d); }, 7));
    }
    void TearDown() override
    {
        player.Destroy();
        GetPathManager().SetDriveTable(nullptr);
        orv::mmsystem::SetAudioOutput(orv::mmsystem::AudioOutput::Automatic);
        ServicesTest::TearDown();
    }
    // A wave file on the program drive, its DOS path.
    std::string Wave(const std::string& name, DWORD ms)
    {
        const std::string host = DosPathToHost("P:\\" + name);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        const std::vector<uint8_t> bytes = MakeWave(ms);
        std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return "P:\\" + name;
    }

    TestDriver driver;
    CSoundEffectsPlayer player;
};

TEST_F(SoundPlayerTest, ASecondRequestInOneTurnDropsTheFirstUnheard)
{
    const std::string a = Wave("A.WAV", 500), b = Wave("B.WAV", 500);
    int16_t first = 0, second = 0;
    ASSERT_EQ(player.Play(a.c_str(), 0, &first, FALSE), 0u);
    ASSERT_EQ(player.Play(b.c_str(), 0, &second, FALSE), 0u);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    // The first one's start was dropped: its device closed and its end told.
    EXPECT_EQ(Finished(), std::vector<MCIDEVICEID>{static_cast<MCIDEVICEID>(first)});
    driver.RunUntilIdle();
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), static_cast<MCIDEVICEID>(second));
    driver.Advance(600);
    driver.RunUntilIdle();
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), 0u);
    EXPECT_EQ(Finished().back(), static_cast<MCIDEVICEID>(second));
}

TEST_F(SoundPlayerTest, ASoundThatMayNotBeCutOffIsWaitedFor)
{
    const std::string a = Wave("A.WAV", 1000), b = Wave("B.WAV", 200);
    int16_t first = 0, second = 0;
    ASSERT_EQ(player.Play(a.c_str(), 0, &first, FALSE), 0u);
    driver.RunUntilIdle();
    ASSERT_EQ(player.OpenDevice(MciPlayer::kWave), static_cast<MCIDEVICEID>(first));
    ASSERT_EQ(player.Play(b.c_str(), 0, &second, FALSE), 0u);
    EXPECT_EQ(second, -1) << "waits while the first plays";
    driver.Advance(500);
    driver.RunUntilIdle();
    EXPECT_EQ(second, -1);
    driver.Advance(600);
    driver.RunUntilIdle();
    EXPECT_GT(second, 0) << "opened when the first ended";
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), static_cast<MCIDEVICEID>(second));
}

TEST_F(SoundPlayerTest, ASoundThatMayBeCutOffIsStoppedByTheNextRequest)
{
    const std::string tip = Wave("TIP.WAV", 5000), click = Wave("CLICK.WAV", 200);
    int16_t first = 0, second = 0;
    ASSERT_EQ(player.Play(tip.c_str(), 0, &first, TRUE), 0u);
    driver.RunUntilIdle();
    ASSERT_EQ(player.Play(click.c_str(), 0, &second, FALSE), 0u);
    driver.RunUntilIdle();  // the stopped tip's end notice opens the click
    EXPECT_GT(second, 0);
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), static_cast<MCIDEVICEID>(second));
}

TEST_F(SoundPlayerTest, AMissingFileIsAnsweredWithTheErrorAndNothingPlays)
{
    int16_t status = 0;
    EXPECT_NE(player.Play("P:\\MISSING.WAV", 0, &status, FALSE), 0u);
    EXPECT_EQ(status, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), 0u);
    // The next sound opens at once.
    const std::string a = Wave("A.WAV", 100);
    ASSERT_EQ(player.Play(a.c_str(), 0, &status, FALSE), 0u);
    driver.RunUntilIdle();
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), static_cast<MCIDEVICEID>(status));
    player.CloseAll(MCI_WAIT);
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave), 0u);
}

struct ClickCase {
    const char* name;
    DWORD command;
    UINT context;
    BOOL useDefault;
    const char* heard;  // the file that plays, or null
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickSoundTest : public SoundPlayerTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickSoundTest, PlaysTheRowsSoundOrTheDefaultClick)
{
    const ClickCase& c = GetParam();
    // Only one file at a time, so that what plays tells which one was chosen.
    if (c.heard)
        Wave(c.heard, 200);
    player.SetSoundEffectsOn(TRUE);
    SetClickSounds(&player);
    GetClickSounds()->PlayButtonSound(c.command, c.context, c.useDefault);
    SetClickSounds(nullptr);
    driver.RunUntilIdle();
    EXPECT_EQ(player.OpenDevice(MciPlayer::kWave) != 0, c.heard != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClickSoundTest,
    ::testing::Values(ClickCase{"OkInABackdropDialog", 1, 154, TRUE, "SOUNDFX\\NEXT.WAV"},
                      ClickCase{"SaveOnTheToolBar", 57603, 33004, TRUE, "SOUNDFX\\SAVE.WAV"},
                      ClickCase{"UnknownButtonGetsTheDefault", 999, 106, TRUE, "SOUNDFX\\GENERAL.WAV"},
                      ClickCase{"UnknownButtonWithoutDefault", 999, 106, FALSE, nullptr},
                      ClickCase{"RowOfAnotherContext", 1, 106, FALSE, nullptr}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

class ProgramSoundTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override { orv::mmsystem::SetAudioOutput(orv::mmsystem::AudioOutput::Null); }
    void TearDown() override { orv::mmsystem::SetAudioOutput(orv::mmsystem::AudioOutput::Automatic); }
};

// With the user's sound effects on (a new user's), a click on OK in File New's picker plays
// the picker's sound from the program folder while the next dialog comes up; after the end
// no dialog reaches the player any more.
TEST_F(ProgramSoundTest, AClickInFileNewIsHeardAndTheSoundsGoAtExit)
{
    const std::vector<uint8_t> wave = MakeWave(3000);
    std::filesystem::create_directories(dir.File("install/SOUNDFX"));
    std::ofstream(dir.File("install/SOUNDFX/NEXT.WAV"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
    ASSERT_TRUE(Start());
    CSoundEffectsPlayer* player = app->GetSoundPlayer();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->SoundEffectsOn());
    EXPECT_EQ(GetClickSounds(), player);
    EXPECT_EQ(player->OpenDevice(MciPlayer::kWave), 0u);

    MCIDEVICEID heard = 0;
    ScriptModalDialogs({[this](HWND h) {
                            driver.Key(VK_HOME);
                            ClickItem(h, IDOK);
                        },
                        [&](HWND) {
                            heard = player->OpenDevice(MciPlayer::kWave);
                            driver.Key(VK_ESCAPE);
                        }});
    driver.KeyWith(VK_CONTROL, 'N');
    Idle();
    SetModalDialogHook(nullptr);
    EXPECT_NE(heard, 0u) << "the click was not heard";

    Stop();
    EXPECT_EQ(GetClickSounds(), nullptr);
}

}  // namespace
