// Threads: one thread only, the message loop's.
// The double-sided set-up wizard: two test sheets printed and two questions about how they came
// back out of the printer tell the program how this printer returns a stack of sheets, kept as
// the printer's double-sided type for every later double-sided job.
#pragma once

#include "controls/sheets/wizardsheet.h"

#include <vector>

class COrvDoc;

// The double-sided type for the two answers (first 0 or 1, second 0 to 3); 0 without both.
WORD DoubleSidedTypeFor(int first, int second);

// A picture the user picks on a question page: an owner-drawn button that draws a sheet of the
// test print as it may lie in the tray, framed while chosen.
struct SheetPicture {
    char letter = 'A';
    BOOL upsideDown = FALSE;
    BOOL printedSideDown = FALSE;  // the sheet shows its blank back
};

class CDuplexQuestionPage : public COrvPreviewWizardPage {
public:
    CDuplexQuestionPage(UINT templateId, std::vector<UINT> choices);
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    // The index of the chosen picture, -1 for none.
    int Chosen() const { return m_chosen; }
    void Choose(int index);
    void ClearChoice() { m_chosen = -1; }
    int m_answer = -1;  // set when Next leaves the page
    std::vector<SheetPicture> m_pictures;
    std::vector<UINT> m_choices;

protected:
    void Buttons();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    int m_chosen = -1;
    DECLARE_MESSAGE_MAP()
};

class CDoubleSidedWizard : public COrvPreviewWizardSheet {
public:
    static constexpr UINT kCaption = 84, kTestButton = 488;
    explicit CDoubleSidedWizard(CWnd* parent);
    ~CDoubleSidedWizard() override;
    void OnInitSheet() override;

    // The answers so far (-1 until Next left the question's page).
    int FirstAnswer() const { return m_first.m_answer; }
    int SecondAnswer() const { return m_second.m_answer; }
    // The second question's pictures, which follow the first answer.
    void UpdateSecondPictures();

    CDuplexQuestionPage m_first, m_second;

private:
    std::vector<COrvWizardPropertyPage*> m_others;
};

// Runs the wizard; TRUE after Finish, and then both printer objects know the printer's type.
BOOL RunDuplexWizard(CWnd* parent);
// The wizard's test sheets, printed on the program's printer: the first (TRUE) two pages with
// the instruction and the letters A and B, the second two pages with C and D in a corner.
BOOL PrintDuplexTest(BOOL first);
