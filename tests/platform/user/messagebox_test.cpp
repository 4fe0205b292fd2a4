/*
 * Checks what MessageBox answers and reports when no person can press a button. By default it
 * returns the default button and writes caption, text and buttons to stderr, which the tests
 * capture. A ScriptedMessageBoxes object or a function given to SetMessageBoxAnswerer supplies
 * other answers while it is in force.
 */
#include "platform/user/messagebox.h"
#include "tests/support/captured_stderr.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, TheDefaultButtonAnswersWhenNobodyIsThere)
{
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // beyond the buttons: the first
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_TASKMODAL, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    CTestDirectory dir;
    for (const Case& c : cases) {
        // A new capture for each case keeps the text of an earlier box from satisfying the
        // searches below.
        CCapturedStderr captured(dir);
        EXPECT_EQ(MessageBox(HWND(), "Disk full", "Corvelliant", c.type), c.answer) << c.type;
        std::string shown = captured.Text();
        EXPECT_NE(shown.find("Disk full"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Corvelliant"), std::string::npos) << shown;
    }
}

TEST(MessageBox, StderrShowsTheTextAsUtf8AndMarksTheDefault)
{
    CTestDirectory dir;
    CCapturedStderr captured(dir);
    // The single byte E9 must come out as the UTF-8 pair C3 A9. The null caption becomes "Error",
    // and MB_DEFBUTTON2 puts the star on No.
    MessageBox(HWND(), "Caf\xE9", nullptr, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(captured.Text(), "[Error] Caf\xC3\xA9 [Yes] [*No]\n");
}

TEST(MessageBox, ScriptedAnswersAreRecordedAndNest)
{
    ScriptedMessageBoxes outer({IDNO});
    {
        ScriptedMessageBoxes inner({IDCANCEL, IDRETRY});
        EXPECT_EQ(MessageBox(HWND(uint16_t{7}), "first", "cap", MB_YESNOCANCEL), IDCANCEL);
        EXPECT_EQ(MessageBox(HWND(), "second", nullptr, MB_RETRYCANCEL), IDRETRY);
        EXPECT_EQ(MessageBox(HWND(), "third", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);  // script ran out
        ASSERT_EQ(inner.Shown().size(), 3u);
        EXPECT_EQ(inner.Shown()[0].owner, HWND(uint16_t{7}));
        EXPECT_EQ(inner.Shown()[0].text, "first");
        EXPECT_EQ(inner.Shown()[0].caption, "cap");
        EXPECT_EQ(inner.Shown()[0].type, MB_YESNOCANCEL);
        EXPECT_EQ(inner.Shown()[1].caption, "Error");
    }
    // With the inner script gone, the outer one answers with its unused IDNO; the default for
    // MB_YESNO would be IDYES.
    EXPECT_EQ(MessageBox(HWND(), "after", "c", MB_YESNO), IDNO);
    ASSERT_EQ(outer.Shown().size(), 1u);
    EXPECT_EQ(outer.Shown()[0].text, "after");
}

TEST(MessageBox, AnAnswererReplacesTheDefaultUntilRemoved)
{
    int calls = 0;
    // The lambda holds a reference to the local calls, so the previous answerer has to be put back
    // before this test returns.
    MessageBoxAnswerer previous = SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        ++calls;
        return r.type == MB_OK ? IDABORT : IDIGNORE;
    });
    EXPECT_EQ(MessageBox(HWND(), "x", "y", MB_OK), IDABORT);
    EXPECT_EQ(MessageBox(HWND(), nullptr, "y", MB_ABORTRETRYIGNORE), IDIGNORE);
    SetMessageBoxAnswerer(std::move(previous));
    CTestDirectory dir;
    CCapturedStderr captured(dir);
    EXPECT_EQ(MessageBox(HWND(), "x", "y", MB_OK), IDOK);
    EXPECT_NE(captured.Text().find("[y] x"), std::string::npos);
    EXPECT_EQ(calls, 2);
}

}  // namespace
