// The address book's questions on the program's templates, and the main window's answer when
// the cartoon maker ends.
#include "controls/dialogs/addressbookdialogs.h"
#include "controls/dialogs/cartoonreturn.h"

#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct Question {
    const char* name;
    // A function and not a dialog, because each run needs a new one and the classes are not all
    // built alike.
    std::function<std::unique_ptr<CBaseDialog>(CWnd* parent, const char* shown)> make;
    bool showsName;
    // False means that the place is not checked, not that the dialog is off centre.
    bool centred;
};

void PrintTo(const Question& c, std::ostream* os) { *os << c.name; }

class QuestionTest : public dlgtest::FrameworkDialogFixture, public testing::WithParamInterface<Question> {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        // As in MFC, a frame window deletes itself once its window is destroyed, so TearDown calls
        // DestroyWindow and does not delete it.
        parent = new CFrameWnd;
        ASSERT_TRUE(parent->Create(nullptr, "Address Book", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 700, 500}));
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp stopped early, and the handle is null if Create
        // failed.
        if (parent && parent->m_hWnd)
            parent->DestroyWindow();
        FrameworkDialogFixture::TearDown();
    }
    CFrameWnd* parent = nullptr;
};

// Fits the dialog classes that take a parent and have an m_name; the name is set before DoModal,
// so it is there when the controls are filled.
template <class D>
std::unique_ptr<CBaseDialog> Named(CWnd* parent, const char* shown)
{
    auto dialog = std::make_unique<D>(parent);
    dialog->m_name = shown;
    return dialog;
}

// Two names by two answers make four runs, each with a new dialog. With the empty name, any text
// the template left in the name control would fail the comparison.
TEST_P(QuestionTest, YesIsOkAndTheNameShowsEvenWhenEmpty)
{
    for (const char* shown : {"Jane Doe", ""}) {
        for (int answer : {IDOK, IDCANCEL}) {
            auto dialog = GetParam().make(parent, shown);
            std::string name, question;
            POINT centre{}, parentCentre{};
            Script({[&](HWND dlg) {
                name = Text(GetDlgItem(dlg, CNamedQuestionDialog::IDC_NAME));
                // The first static text is the question.
                question = Text(GetWindow(dlg, GW_CHILD));
                RECT r{}, p{};
                GetWindowRect(dlg, &r);
                GetWindowRect(parent->m_hWnd, &p);
                centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                parentCentre = POINT{(p.left + p.right) / 2, (p.top + p.bottom) / 2};
                // Sends the button's command straight to the dialog, so the test does not depend
                // on where the buttons lie.
                SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(answer), 0);
            }});
            EXPECT_EQ(dialog->DoModal(), answer);
            EXPECT_FALSE(question.empty()) << "the template asks";
            if (GetParam().showsName) {
                EXPECT_EQ(name, shown);
            }
            if (GetParam().centred) {
                // Halving whole pixels can lose one: a dialog 301 wide centred over 0 to 700 runs
                // from 199 to 500, and its centre is 349 against 350.
                EXPECT_NEAR(centre.x, parentCentre.x, 1);
                EXPECT_NEAR(centre.y, parentCentre.y, 1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QuestionTest,
    testing::Values(Question{"DeleteRecord", &Named<CDeleteRecordDialog>, true, false},
                    Question{"DeleteListEntry", &Named<CDeleteListEntryDialog>, true, false},
                    Question{"DeleteAddressBook", &Named<CDeleteAddressBookDialog>, true, true},
                    Question{"ConfirmAddressBook",
                             [](CWnd* parent, const char*) -> std::unique_ptr<CBaseDialog> {
                                 // This question shows no name, so the text is dropped and
                                 // showsName is false below.
                                 return std::make_unique<CConfirmAddressBookDialog>(parent);
                             },
                             false, true}),
    [](const testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

// Folder and extension go first, then the blank and the tab at the ends, while the blank between
// the words stays. An empty path must also clear the name set before.
TEST(AddressBookQuestion, TheBookIsNamedByItsBaseNameTrimmed)
{
    CDeleteAddressBookDialog dialog;
    dialog.SetFileName("C:\\ORV\\BOOKS\\ Family Friends\t.ABK");
    EXPECT_EQ(std::string(static_cast<LPCSTR>(dialog.m_name)), "Family Friends");
    dialog.SetFileName("");
    EXPECT_TRUE(dialog.m_name.IsEmpty());
}

class CartoonReturnTest : public dlgtest::FrameworkDialogFixture {
protected:
    void TearDown() override
    {
        // The wait state outlives a test, so it is put back to its defaults for the next one.
        GetCartoonMakerWait() = CCartoonMakerWait{};
        FrameworkDialogFixture::TearDown();
    }
};

TEST_F(CartoonReturnTest, TheEndSetsTheFlagLetsTheMainWindowGoAndBringsItUp)
{
    auto* main = new CFrameWnd;
    ASSERT_TRUE(main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}));
    HWND other = CreateWindow("STATIC", "Cartoons", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
    driver.RunUntilIdle();
    // The popup must cover the main window first, or the same question after the call would prove
    // nothing.
    ASSERT_NE(GetTopWindow(HWND()), main->m_hWnd);
    EXPECT_NE(RegisterCartoonMakerEndMessage(), 0u);
    EXPECT_EQ(RegisterCartoonMakerEndMessage(), RegisterWindowMessage("Drawlark2OrTermination"));

    std::vector<BOOL> let;
    // Puts the main window on hold by hand; the call below must clear this and call back once with
    // TRUE.
    GetCartoonMakerWait().m_holdsMainWindow = TRUE;
    OnCartoonMakerTerminated(main, [&](BOOL flag) { let.push_back(flag); });
    EXPECT_TRUE(GetCartoonMakerWait().m_ended);
    EXPECT_FALSE(GetCartoonMakerWait().m_holdsMainWindow);
    EXPECT_EQ(let, (std::vector<BOOL>{TRUE}));
    EXPECT_EQ(GetTopWindow(HWND()), main->m_hWnd);

    // A second end, with the window no longer held, lets nothing go again.
    OnCartoonMakerTerminated(main, [&](BOOL flag) { let.push_back(flag); });
    EXPECT_EQ(let.size(), 1u);
    DestroyWindow(other);
    main->DestroyWindow();
}

}  // namespace
