// Threads: one thread only, the message loop's.
// Find and Replace over every text of the project, story by story (Control+H in the view, or
// the command): the platform's find-and-replace dialog runs modally over the main window while
// each match is shown by opening its frame, on whatever page, with the match selected. A
// match is read from the characters alone, so a word that crosses a style change or runs on
// from one frame into the next is found; a merge field, a paragraph end or any character
// outside 32-255 breaks it. Whole word wants a word boundary on both sides of the match (the
// text's start or end, a space, a control character, a merge field or ASCII punctuation; the
// characters 128 to 255 are letters); calendars' day and cell texts are never matched. The
// search wraps round to the story it began in, then says so (string 61217). Each replacement
// is one undoable command.
#pragma once

#include "platform/commdlg/commdlg.h"
#include "platform/framework/cstring.h"
#include "view/core/orvview.h"

#include <string>

namespace findreplace {
constexpr UINT kCommand = 0x8103;
constexpr UINT kEndReached = 61217;
constexpr UINT kReplaceName = 3058;
}  // namespace findreplace

// The search over a document's texts and what the dialog's buttons ask of it.
class CTextSearch {
public:
    enum State : int16_t { kNotStarted = 1, kSearching = 2, kShown = 3, kFinished = 4 };

    explicit CTextSearch(COrvView* view);
    // The dialog's request (its FR_ flags, find and replace texts): finds, replaces, or
    // replaces all; TRUE when it came to the end and said so.
    BOOL OnRequest(DWORD flags, const std::string& find, const std::string& replace);

    State m_state = kNotStarted;
    // The last texts, kept for the program's run.
    static std::string s_lastFind, s_lastReplace;
    // The number of messages "the end is reached" shown (for the tests).
    int m_endMessages = 0;
    // Where the current match lies.
    LONG m_index = -1, m_first = -1, m_position = 0, m_matchStart = -1;

private:
    void Search(const std::string& find, BOOL matchCase, BOOL wholeWord);
    void EnterNext();
    BOOL ReplaceShown(const std::string& replace);
    void SayEnd();
    LONG TextAt(LONG index);

    COrvView* m_view;
    COrvDoc* m_doc;
};

// Opens the match: its frame edited (its page made current), start to end selected.
BOOL ShowTextPosition(COrvView* view, LONG frame, LONG start, LONG end);

// The command: the dialog over the main window until it is closed. The answer is the loop's
// end code, 2 when nothing could be searched.
int RunFindReplace(COrvView* view);
BOOL CanFindReplace(COrvView* view);
