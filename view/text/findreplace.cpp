/*
 * Looks for a string through the project's texts one after another, shows each match selected in
 * its frame and replaces it on request. The platform dialog reports its buttons to a small target
 * window, whose procedure passes them to CTextSearch::OnRequest; that sets the search state and
 * calls Search, which hands a match to ShowTextPosition. Between requests the place is kept in
 * m_index, m_position and m_first, so one CTextSearch serves a whole dialog session.
 * RunFindReplace holds that object and the dialog's buffers on its stack and pumps messages until
 * the dialog ends; g_running leads the window procedure to them.
 */
#include "view/text/findreplace.h"

#include "app/core/resourcestring.h"
#include "platform/user/dialog.h"
#include "platform/user/wm.h"
#include "platform/winframework/winapp.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

#include <cctype>
#include <memory>
#include <vector>

std::string CTextSearch::s_lastFind, CTextSearch::s_lastReplace;

namespace {

CTextRecord* LockText(CDocumentDatabase* database, LONG number)
{
    return LockRecordIfAs<CTextRecord>(database, number, CTextRecordBase::kType);
}

// What stands beside a whole word: a space, a tab, a paragraph end or any other control
// character, a merge field, or ASCII punctuation; characters 128 to 255 are letters.
bool IsWordBoundary(WORD c)
{
    // The limit of 126 is tested before isalnum because the cast keeps only the low byte: 0x2020
    // would otherwise be judged as 0x20 and count as a boundary.
    return c <= 32 || c >= 0xE000 || (c <= 126 && !std::isalnum(static_cast<unsigned char>(c)));
}

bool SameCharacter(WORD a, char b, BOOL matchCase)
{
    // A plain char may be signed: byte 0xE9 would widen to a negative number and never equal the
    // WORD 0xE9.
    const auto c = static_cast<unsigned char>(b);
    if (matchCase)
        return a == c;
    // Without case the 8-bit letters compare as the program's code page folds them.
    return a < 128 && c < 128 ? std::tolower(a) == std::tolower(c) : a == c;
}

}  // namespace

CTextSearch::CTextSearch(COrvView* view) : m_view(view), m_doc(view ? view->GetProjectDocument() : nullptr) {}

LONG CTextSearch::TextAt(LONG index)
{
    CDocumentDirectory* directory = m_doc ? m_doc->GetDirectory() : nullptr;
    if (!directory || index < 0 || index >= directory->GetTextRecordCount())
        return 0;
    return directory->GetTextRecordEntry(index);
}

// Moves to the start of the next text, wrapping after the last, and decides whether the pass is
// over. With three texts and m_index and m_first at -1, the calls give index 0 (m_first becomes
// 0), 1, 2, then 0 again, which equals m_first: the state becomes kFinished and both go back to
// -1, ready for a new pass.
void CTextSearch::EnterNext()
{
    CDocumentDirectory* directory = m_doc ? m_doc->GetDirectory() : nullptr;
    const LONG count = directory ? directory->GetTextRecordCount() : 0;
    m_position = 0;
    if (count == 0) {
        m_index = m_first = -1;
        m_state = kFinished;
        return;
    }
    m_index = m_index == -1 ? 0 : m_index + 1;
    if (m_index >= count)
        m_index = 0;
    if (m_first == -1) {
        m_first = m_index;
        m_state = kSearching;
    } else if (m_index == m_first) {
        // Round the whole document: the pass is over.
        m_index = m_first = -1;
        m_state = kFinished;
    } else {
        m_state = kSearching;
    }
}

// Runs only in state kSearching and leaves it either as kShown, with a match selected, or as
// kFinished. It goes on from m_position in text m_index, so the caller chooses where it starts by
// setting these.
void CTextSearch::Search(const std::string& find, BOOL matchCase, BOOL wholeWord)
{
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    const LONG wanted = static_cast<LONG>(find.size());
    // An empty string would match at every position with no length, so it ends the search at once.
    if (wanted == 0) {
        m_state = kFinished;
        return;
    }
    while (m_state == kSearching) {
        CTextRecord* text = LockText(database, TextAt(m_index));
        // A text that can't be locked is passed over; EnterNext still counts it, so the pass comes
        // to its end.
        if (!text) {
            EnterNext();
            continue;
        }
        const LONG length = text->GetLength();
        LONG found = -1, foundFrame = 0;
        while (m_position < length) {
            const LONG start = m_position;
            LONG read = 0;
            BOOL matches = TRUE;
            // A mismatch doesn't stop the reading: the window is read to its full length so that a
            // breaking character further on is noticed too. Every start up to that character would
            // include it, so all of them can be skipped together.
            while (read < wanted && m_position < length) {
                const WORD c = text->GetCharAt(m_position++);
                if (c < 32 || c > 255) {
                    matches = FALSE;
                    break;
                }
                matches = matches && SameCharacter(c, find[size_t(read)], matchCase);
                ++read;
            }
            if (read < wanted) {
                // Stopped by a character outside the search, or by the end of the text: the
                // next try begins behind it.
                continue;
            }
            // Example: "ab" in "aab". Start 0 reads "aa", fails, and m_position goes back to 1;
            // start 1 reads "ab" and gives start 1, end 3. Since end equals the length there, no
            // character behind the match is read.
            const LONG end = start + wanted;
            BOOL accepted = matches;
            // The text's start and end bound a word as well.
            if (accepted && wholeWord)
                accepted = (start == 0 || IsWordBoundary(text->GetCharAt(start - 1))) &&
                           (end == length || IsWordBoundary(text->GetCharAt(end)));
            LONG frame = 0;
            if (accepted) {
                // An error thrown here leaves frame at 0. A match without a frame can't be opened,
                // so it is dropped and the search tries the next position.
                CatchErrorcode([&] { frame = text->FindFrameOfPosition(end, 0, TRUE); });
                accepted = frame != 0;
            }
            if (accepted) {
                // A calendar's day and cell texts are the calendar's own.
                if (auto* object = dynamic_cast<CPageObject*>(database->FindFrameObject(frame)))
                    accepted = object->m_common.m_memberNumber < 100 || object->m_common.m_memberNumber > 300;
            }
            if (accepted) {
                found = start;
                foundFrame = frame;
                break;
            }
            // Only one character on, not the whole window, since a match may begin inside the
            // stretch that just failed.
            m_position = start + 1;
        }
        // Both ways out of the inner loop pass here, so the text is unlocked before the match is
        // shown or the next text entered.
        ReleaseRecord(text);
        if (found < 0) {
            EnterNext();
            continue;
        }
        // A match at 10 of 3 characters leaves m_matchStart at 10 for a replacement and m_position
        // at 13 for the next search.
        m_state = kShown;
        m_matchStart = found;
        m_position = found + wanted;
        ShowTextPosition(m_view, foundFrame, found, found + wanted);
    }
}

// Edits whatever is selected in the view, relying on ShowTextPosition to have selected the match;
// with no selection it changes nothing and returns FALSE.
BOOL CTextSearch::ReplaceShown(const std::string& replace)
{
    CTxp* txp = GetViewTxp(m_view);
    if (!txp || txp->m_selectionStart == txp->m_selectionEnd)
        return FALSE;
    CCommandList* list = GetTextCommandList(m_doc);
    auto command = std::make_unique<CTextEditCommand>(findreplace::kReplaceName, m_doc);
    // Before must run ahead of the edit and After behind it, as they enclose the change to be
    // undone. Without a command list the edit is made all the same, but not recorded.
    const BOOL recorded = list && command->Before(m_view);
    txp_update_styles(txp);
    const ERRORCODE error = replace.empty() ? txp_delete(txp, 1) : txp_insert_string(txp, replace.c_str());
    // The list gets the command only when After succeeds; otherwise the unique_ptr deletes it.
    if (recorded && command->After())
        list->AddCommand(command.release());
    m_doc->SetModifiedFlag(TRUE);
    // The search goes on behind what took the match's place.
    if (m_matchStart >= 0)
        m_position = m_matchStart + static_cast<LONG>(replace.size());
    RefreshTextHighlight(m_view);
    return error == ERRORCODE_None;
}

void CTextSearch::SayEnd()
{
    ++m_endMessages;
    CString text;
    LoadResourceString(findreplace::kEndReached, text);
    m_view->MessageBox(text, nullptr, MB_OK | MB_ICONINFORMATION);
}

BOOL CTextSearch::OnRequest(DWORD flags, const std::string& find, const std::string& replace)
{
    // The count before the request is compared at the end, which tells the caller whether SayEnd
    // ran.
    const int said = m_endMessages;
    s_lastReplace = replace;
    switch (m_state) {
    case kNotStarted:
        s_lastFind = find;
        EnterNext();
        break;
    case kShown:
        if (find != s_lastFind) {
            s_lastFind = find;
            // A new find text while a match is shown starts a fresh pass at the beginning of the
            // current text, which also becomes the place where the pass ends.
            m_first = m_index;
            m_position = 0;
        }
        break;
    case kFinished:
        // With the same find text the state stays kFinished, so another Find Next only says the
        // end again; a changed text opens a new pass.
        if (find != s_lastFind) {
            s_lastFind = find;
            EnterNext();
        }
        break;
    default:
        break;
    }
    const BOOL matchCase = (flags & FR_MATCHCASE) != 0, wholeWord = (flags & FR_WHOLEWORD) != 0;
    if (flags & FR_DIALOGTERM) {
        m_state = kFinished;
        return FALSE;
    }
    if (flags & FR_FINDNEXT) {
        if (m_state == kShown)
            m_state = kSearching;
        Search(find, matchCase, wholeWord);
        if (m_state == kFinished)
            SayEnd();
    } else if (flags & FR_REPLACE) {
        // Replace acts only on a match already shown and then finds the next one; pressed before
        // any match is shown, it just finds.
        if (m_state == kShown) {
            ReplaceShown(replace);
            m_state = kSearching;
        }
        Search(find, matchCase, wholeWord);
        if (m_state == kFinished)
            SayEnd();
    } else if (flags & FR_REPLACEALL) {
        if (m_state == kShown)
            m_position = m_matchStart;
        // The pass ends on coming back to this text. Each Search leaves kShown or kFinished, so
        // the loop below either replaces one match or stops.
        m_first = m_index;
        // A pass of its own from where it stands: at most every match once.
        while (m_state != kFinished) {
            if (m_state == kShown) {
                ReplaceShown(replace);
                m_state = kSearching;
            }
            Search(find, matchCase, wholeWord);
        }
        SayEnd();
    }
    return m_endMessages != said;
}

BOOL ShowTextPosition(COrvView* view, LONG frame, LONG start, LONG end)
{
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    CDocumentDatabase* database = doc ? doc->GetDatabase() : nullptr;
    if (!database)
        return FALSE;
    LONG page = 0;
    {
        ERRORCODE error = 0;
        auto* record = dynamic_cast<CFrameRecord*>(database->LockRecord(frame, &error, CFrameRecordBase::kType, FALSE));
        if (!record)
            return FALSE;
        page = record->m_pageRecord;
        // The page number is copied out and the record released before the page is changed and
        // editing started.
        ReleaseRecord(record);
    }
    // Editing ends before the page is turned, and the frame's object is looked up only afterwards.
    // A page of 0 turns nothing.
    if (page != 0 && page != doc->GetCurrentPageRecord()) {
        EndViewTextEditing(view, TRUE);
        doc->GotoPage(page, TRUE, TRUE);
    }
    auto* object = dynamic_cast<CPageObject*>(database->FindFrameObject(frame));
    if (!object)
        return FALSE;
    CTxp* txp = GetViewTxp(view);
    // When the frame is being edited already, its editor is kept and only the selection moves;
    // otherwise editing must begin before there is an editor to select in.
    if (!txp || GetEditedFrame(view) != object) {
        if (!BeginViewTextEditing(view, object, nullptr))
            return FALSE;
        txp = GetViewTxp(view);
    }
    txp_select_range(txp, start, end, TRUE);
    EnsureCaretVisible(view);
    RefreshTextHighlight(view);
    return TRUE;
}

BOOL CanFindReplace(COrvView* view)
{
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    return doc && doc->GetDirectory() && doc->GetDirectory()->GetTextRecordCount() > 0;
}

// ---- the dialog, run modally -----------------------------------------------------------------

namespace {

struct Running {
    CTextSearch* search = nullptr;
    FINDREPLACE* fr = nullptr;
    BOOL closed = FALSE;
};
Running* g_running = nullptr;

LRESULT TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT kFindMessage = ::RegisterWindowMessage(FINDMSGSTRING);
    // The dialog reports through this registered message, with its FINDREPLACE in lParam. Outside
    // a session g_running is null and the message takes the default way.
    if (message == kFindMessage && g_running) {
        FINDREPLACE* fr = reinterpret_cast<FINDREPLACE*>(lParam);
        if (fr->Flags & FR_DIALOGTERM)
            g_running->closed = TRUE;
        g_running->search->OnRequest(fr->Flags, fr->lpstrFindWhat ? fr->lpstrFindWhat : "",
                                     fr->lpstrReplaceWith ? fr->lpstrReplaceWith : "");
        // The buttons' requests are one-off; the options stay.
        fr->Flags &= ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL);
        return 0;
    }
    return ::DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char kTargetClass[] = "OrvFindReplaceTarget";

}  // namespace

int RunFindReplace(COrvView* view)
{
    // A second call during a session is refused: g_running holds a single session, and the loop
    // below dispatches messages that could lead back here.
    if (!view || !view->GetProjectDocument() || !CanFindReplace(view) || g_running)
        return 2;
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = TargetProc;
        wc.lpszClassName = kTargetClass;
        registered = ::RegisterClass(&wc) != 0;
    }
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->GetSafeHwnd() : ::GetParent(view->GetSafeHwnd());
    if (!owner)
        owner = view->GetSafeHwnd();
    HWND target = ::CreateWindow(kTargetClass, "FindReplace message target", WS_CHILD, 0, 0, 16, 16, owner, HMENU(),
                                 HINSTANCE(), nullptr);
    if (!target)
        return 2;
    // The dialog keeps pointers to fr and both buffers, so they must outlive it; this function
    // doesn't return before the dialog is destroyed. Remembered texts are cut to 127 characters
    // and the closing null.
    char findWhat[128] = {}, replaceWith[128] = {};
    std::snprintf(findWhat, sizeof findWhat, "%s", CTextSearch::s_lastFind.c_str());
    std::snprintf(replaceWith, sizeof replaceWith, "%s", CTextSearch::s_lastReplace.c_str());
    FINDREPLACE fr;
    fr.hwndOwner = target;
    fr.Flags = FR_DOWN;
    fr.lpstrFindWhat = findWhat;
    fr.wFindWhatLen = sizeof findWhat;
    fr.lpstrReplaceWith = replaceWith;
    fr.wReplaceWithLen = sizeof replaceWith;
    CTextSearch search(view);
    Running running{&search, &fr, FALSE};
    g_running = &running;
    HWND dialog = ::ReplaceText(&fr);
    int code = 2;
    if (dialog) {
        // Only an owner that was enabled is disabled, so that only this is undone afterwards. When
        // the view itself is the owner it stays enabled.
        const BOOL disabled = owner != view->GetSafeHwnd() && ::IsWindowEnabled(owner);
        if (disabled)
            ::EnableWindow(owner, FALSE);
        code = -1;
        MSG msg;
        while (code == -1 && ::IsWindow(dialog) && !running.closed) {
            if (::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
                // WM_QUIT is posted again for the outer message loop, which would otherwise never
                // see it, and this session ends with 2.
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    code = 2;
                    break;
                }
                // The dialog is modeless to the platform, so its Tab, Enter and Escape keys work
                // only if messages are offered to it first.
                if (!::IsDialogMessage(dialog, &msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessage(&msg);
                }
                continue;
            }
            ::SendMessage(owner, WM_ENTERIDLE, 0, LPARAM(dialog.value));
            if (user::RunIdleHook())
                continue;
            // Nothing can come any more (a screen without input): the dialog ends.
            if (!user::InputCanArrive())
                break;
            ::WaitMessage();
        }
        // Still -1 means that the loop ended without WM_QUIT: the dialog was closed, or no input
        // could arrive.
        if (code == -1)
            code = 1;
        // The owner is enabled before the dialog is destroyed, since a disabled window can't be
        // activated and the platform would turn to another one.
        if (disabled)
            ::EnableWindow(owner, TRUE);
        if (::IsWindow(dialog))
            ::DestroyWindow(dialog);
        if (::IsWindow(owner))
            ::SetActiveWindow(owner);
    }
    // Cleared before running and search go out of scope, so that a late message can't reach them
    // through TargetProc.
    g_running = nullptr;
    ::DestroyWindow(target);
    return code;
}
