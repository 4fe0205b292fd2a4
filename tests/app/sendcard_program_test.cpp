// Sending a card from the program: File > Send This Card on a card project asks for the two
// texts (OK only while both hold more than blanks, the last ones offered again), shows what
// happens next, and hands the card's two pictures and its text file to the send-files
// plug-in of the settings (the tests' own, which records what it got); a poster has no such
// command. The progress window tells each stage the plug-in reports.
#include "tests/app/support/program_fixture.h"

#include "app/sendcard/sendcard.h"
#include "app/sendcard/senddialogs.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/outside/sendfiles/sendfiles.h"
#include "tests/support/run_tool.h"

#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// comparison.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SendCardProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        // The last texts outlive the dialog that took them. Left over from an earlier test, they
        // would fill the fields and the check that OK starts disabled would fail.
        CSendCardDialog::ForgetTexts();
        std::filesystem::create_directories(dir.File("config/orv"));
        std::filesystem::create_directories(dir.File("record"));
        env.Set("ORV_TEST_SEND_RECORD", dir.File("record"));
        env.Unset("ORV_TEST_SEND_RESULT");
        // The setting is written before Start, so the program already finds the recording plug-in
        // named there when it comes up.
        WritePrivateProfileString("SendFiles", "Plugin", ORV_TEST_SEND_PLUGIN, orv::sendfiles::kSettingsFile);
        ASSERT_TRUE(Start());
    }
    void TearDown() override
    {
        Stop();
        // The library is registered under its name, outside this fixture, so it is taken out by
        // hand, and only once the program has stopped.
        UnregisterBuiltinModule(orv::sendfiles::kLibraryName);
        CSendCardDialog::ForgetTexts();
    }
    // File > Send This Card with the dialogs' steps; answers the boxes shown.
    std::vector<std::string> SendByMenu(std::vector<ModalDialogHook> steps)
    {
        // Must stand before the keys are sent: it answers and records the boxes that would
        // otherwise wait for a person.
        ScriptedMessageBoxes boxes;
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_MENU, 'F');
        // D is pressed in a later step, when Alt+F has had its turn and the menu is there to take
        // the letter. Idle then runs the queued steps and the dialogs they open.
        driver.Then([this] { driver.Key('D'); });
        Idle();
        // The steps hold references to the calling test's locals, so a step that was not used must
        // not stay behind to meet a later dialog.
        SetModalDialogHook(nullptr);
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }
};

TEST_F(SendCardProgramTest, ACardProjectIsSentWithItsPicturesAndTexts)
{
    ASSERT_EQ(NewProject(PROJECT_CARD), (std::vector<std::string>{"picker", "orientation"}));
    // Each flag starts as the opposite of what is expected below, so a step that never runs fails
    // the test.
    bool okAtFirst = true, okWithBlanks = true, stillAsked = false, okWithTexts = false;
    std::string information;
    const std::vector<std::string> told = SendByMenu({
        [&](HWND h) {
            okAtFirst = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
            TestDriver::Screenshot(h, dir.Picture("send-card-texts.png"));
            // Three blanks in the first field and a real text in the second: one blank field must
            // be enough to keep OK off. The next step reads the button, after the typing has taken
            // effect.
            Type(h, CSendCardDialog::IDC_FIRST, "   ");
            Type(h, CSendCardDialog::IDC_SECOND, "ann@example.org");
        },
        [&](HWND h) {
            okWithBlanks = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
            driver.Key(VK_RETURN);  // refused while OK is off
        },
        [&](HWND h) {
            // The first field can still be found, so the Return of the step before did not close
            // the dialog.
            stillAsked = ::GetDlgItem(h, CSendCardDialog::IDC_FIRST) != HWND();
            Type(h, CSendCardDialog::IDC_FIRST, "bob@example.org");
        },
        [&](HWND h) {
            okWithTexts = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
            driver.Key(VK_RETURN);
        },
        [&](HWND h) {
            information = ItemText(h, CSendCardConfirmDialog::IDC_TEXT);
            driver.Key(VK_RETURN);
        },
    });
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okWithBlanks);
    EXPECT_TRUE(stillAsked);
    EXPECT_TRUE(okWithTexts);
    EXPECT_NE(information.find("two pictures"), std::string::npos) << information;
    // Comparing the whole list also proves that this was the only box shown.
    ASSERT_EQ(told, std::vector<std::string>{"Your card is on its way."});
    EXPECT_TRUE(Frame()->IsWindowEnabled());

    // The file holds three lines, each ended by CR LF: the user's name after "From", then the
    // first and the second text in the order of the fields.
    EXPECT_EQ(Slurp(dir.File("record/files/CARD.INI")),
              "From " + std::string(static_cast<LPCSTR>(app->GetUser().name)) +
                  "\r\nbob@example.org\r\nann@example.org\r\n");
    // The front's larger side is 425 pixels, and the inside is of the same scale.
    RECT front{}, inside{};
    // Panel 0 is the front and panel 1 the inside. Their bounds are asked of the project, so the
    // expected sizes follow its real panels.
    ActiveProject()->GetPanelBounds(&front, 0);
    ActiveProject()->GetPanelBounds(&inside, 1);
    SIZE frontSize{}, insideSize{};
    sendcard::PictureSizes(front, inside, frontSize, insideSize);
    EXPECT_EQ(std::max(frontSize.cx, frontSize.cy), 425);
    for (const auto& [name, size] : {std::pair{"front.gif", frontSize}, std::pair{"inside.gif", insideSize}}) {
        const std::string pnm = dir.File(std::string(name) + ".pnm");
        ASSERT_EQ(RunTool({"giftopnm", dir.File(std::string("record/files/") + name)}, "", pnm), 0) << name;
        const std::string expected = std::to_string(size.cx) + " " + std::to_string(size.cy);
        // Only the first 20 bytes are searched: the size stands in the header there, and pixel
        // data further on cannot match by chance.
        EXPECT_NE(Slurp(pnm).substr(0, 20).find(expected), std::string::npos) << name << " is not " << expected;
    }

    // The next time the texts are there again; Cancel sends nothing.
    std::filesystem::remove_all(dir.File("record/files"));
    // The record of the first sending has just been removed, so finding the folder again at the
    // end would mean that the cancelled one reached the plug-in.
    std::string first, second;
    EXPECT_TRUE(SendByMenu({[&](HWND h) {
                    first = ItemText(h, CSendCardDialog::IDC_FIRST);
                    second = ItemText(h, CSendCardDialog::IDC_SECOND);
                    driver.Key(VK_ESCAPE);
                }}).empty());
    EXPECT_EQ(first, "bob@example.org");
    EXPECT_EQ(second, "ann@example.org");
    EXPECT_FALSE(std::filesystem::exists(dir.File("record/files")));
}

TEST_F(SendCardProgramTest, APosterHasNoCardToSend)
{
    NewProject(PROJECT_POSTER);
    // A step is given although no dialog is expected: one that did open would be counted and
    // closed with Escape instead of holding up the test.
    int dialogs = 0;
    EXPECT_TRUE(SendByMenu({[&](HWND) {
                    ++dialogs;
                    driver.Key(VK_ESCAPE);
                }}).empty());
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("record/folder.txt")));
}

struct StageCase {
    const char* name;
    int16_t stage;
    const char* text;  // empty: the window is left as it was
    // The meter's fraction from 0 to 1; not looked at when the text is empty.
    double position;
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SendProgressTest : public SendCardProgramTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(SendProgressTest, ShowsTheStagesTheProgramKnows)
{
    const StageCase& c = GetParam();
    CSendProgressWindow window;
    ASSERT_TRUE(window.Open(Frame()));
    EXPECT_FALSE(Frame()->IsWindowEnabled());
    // A known state to start from. Neither this text nor 0.5 belongs to a stage in the table, so a
    // known stage must change both and an unknown one must leave both.
    window.SetStatus(sendcard::IDS_FRONT_PROGRESS, 0.5);
    CSendProgressWindow::Progress(c.stage, &window);
    // A call without a window must be harmless and leave the open window as the first call set it.
    CSendProgressWindow::Progress(c.stage, nullptr);
    EXPECT_EQ(ItemText(window.GetSafeHwnd(), CSendProgressWindow::IDC_STATUS),
              *c.text ? c.text : "Drawing the outside of the card...");
    EXPECT_NEAR(window.Meter().Fraction(), *c.text ? c.position : 0.5, 1e-9);
    window.Close();
    EXPECT_TRUE(Frame()->IsWindowEnabled());
}

// Stages 2 to 5 advance the meter by thirds, (stage - 2) / 3, so stage 4 gives 2/3; stage 0 also
// stands at the start. 6 and -1 lie just outside the known range on either side.
INSTANTIATE_TEST_SUITE_P(Stages, SendProgressTest,
                         ::testing::Values(StageCase{"Ready", 0, "Getting ready to send your card...", 0.0},
                                           StageCase{"Connected", 2, "Connected.", 0.0},
                                           StageCase{"Outside", 3, "Sending the outside of the card...", 1.0 / 3},
                                           StageCase{"Inside", 4, "Sending the inside of the card...", 2.0 / 3},
                                           StageCase{"Done", 5, "Finishing...", 1.0},
                                           StageCase{"Unknown", 6, "", 0},
                                           StageCase{"Negative", -1, "", 0}),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.name; });

}  // namespace
