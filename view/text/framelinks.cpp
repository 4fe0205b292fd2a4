/*
 * Links text frames into chains and cuts them, with an undoable command and a mouse tool on top. A
 * chain is a doubly linked list held in the frame records (m_previousFrame, m_nextFrame, 0 at the
 * ends), and its frames all carry the number of one text record; LinkTextFrames and
 * UnlinkNextTextFrame change both together and then lay out the stories concerned. The tool cuts
 * the chain when picked, keeps what it needs to restore it in g_tool, and either links the clicked
 * frame, leaves the cut or puts the old link back. CLinkFramesCommand repeats or reverses the
 * result with the same two functions.
 */
#include "view/text/framelinks.h"

#include "app/core/resourcestring.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/documentdatabase.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/text/textundo.h"
#include "view/text/viewtext.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

CFrameRecord* LockFrame(CDocumentDatabase* database, LONG number)
{
    return LockRecordIfAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
}

CTextRecord* LockText(CDocumentDatabase* database, LONG number)
{
    return LockRecordIfAs<CTextRecord>(database, number, CTextRecordBase::kType);
}

// Gives only the number and holds no lock afterwards; 0 stands for a frame that can't be locked or
// has no text.
LONG TextOf(CDocumentDatabase* database, LONG frame)
{
    CFrameRecord* record = LockFrame(database, frame);
    if (!record)
        return 0;
    const LONG text = record->m_textRecord;
    ReleaseRecord(record);
    return text;
}

void Flow(CDocumentDatabase* database, LONG text)
{
    if (CTextRecord* record = LockText(database, text)) {
        // A layout error is caught and dropped, so that the record is still released and the link
        // or cut already made stands.
        CatchErrorcode([&] { record->FlowWholeText(); });
        ReleaseRecord(record, TRUE);
    }
}

}  // namespace

// Walks by number and holds one record at a time. For the chain 5, 7, 9 asked with 7, the way back
// meets 7 and 5 and stops at previous 0; the way forward then collects 5, 7, 9. A frame that can't
// be locked gives an empty list.
std::vector<LONG> ChainOf(CDocumentDatabase* database, LONG frame)
{
    std::vector<LONG> chain;
    std::set<LONG> met;
    // Back to the first frame, then forward to the last.
    LONG first = frame;
    // The insert fails on a number met before, which ends the walk in a damaged chain that loops.
    for (LONG number = frame; number != 0 && met.insert(number).second;) {
        first = number;
        CFrameRecord* record = LockFrame(database, number);
        if (!record)
            break;
        number = record->m_previousFrame;
        ReleaseRecord(record);
    }
    // The frames met on the way back come again on the way forward, so the set must start empty.
    met.clear();
    for (LONG number = first; number != 0 && met.insert(number).second;) {
        CFrameRecord* record = LockFrame(database, number);
        if (!record)
            break;
        chain.push_back(number);
        number = record->m_nextFrame;
        ReleaseRecord(record);
    }
    return chain;
}

LONG CharactersShown(CDocumentDatabase* database, LONG frame)
{
    CFrameRecord* record = LockFrame(database, frame);
    if (!record)
        return 0;
    LONG count = 0;
    // A frame whose first position is negative counts as showing nothing; so does one whose layout
    // can't be read.
    if (record->m_firstChar.m_position >= 0) {
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        if (CatchErrorcode([&] { record->ReadLayout(lines, words); }) == ERRORCODE_None)
            for (const LineEntry& line : lines)
                count += std::max<LONG>(line.m_characters, 0);
    }
    ReleaseRecord(record);
    return count;
}

// Cutting 5, 7, 9 after 5 leaves 5 with the old story and all its characters, while 7 and 9 become
// a chain of their own with a new empty story. The new text is made complete before any frame is
// changed, so a failure up to there leaves the chain as it was.
ERRORCODE UnlinkNextTextFrame(CDocumentDatabase* database, LONG a)
{
    CFrameRecord* first = LockFrame(database, a);
    if (!first)
        return ERRORCODE_NotFound;
    const LONG b = first->m_nextFrame, story = first->m_textRecord;
    if (b == 0) {
        ReleaseRecord(first);
        return ERRORCODE_None;
    }
    // The frames after a keep the paragraph style the story starts with.
    LONG style = 0;
    if (CTextRecord* text = LockText(database, story)) {
        CatchErrorcode([&] { style = text->GetParagraph(0).m_style; });
        ReleaseRecord(text);
    }
    auto* made = dynamic_cast<CTextRecord*>(database->NewTextRecord());
    if (!made) {
        ReleaseRecord(first);
        return ERRORCODE_OutOfMemory;
    }
    // The number is taken while the record is locked; it is needed after the release, to delete
    // the text or hand it to the frames.
    const LONG fresh = made->GetNumber();
    const ERRORCODE error = CatchErrorcode([&] {
        ParagraphEntry entry = ParagraphEntry::Init();
        // The style gets its extra reference before the new paragraph uses it. If that fails the
        // paragraph keeps its initial style, and the cut goes on.
        if (style != 0 && database->AddRefStyleRecord(style) == ERRORCODE_None)
            entry.SetStyle(style);
        made->InsertParagraphs(0, &entry, 1);
        made->m_firstFrame = b;
    });
    ReleaseRecord(made, TRUE);
    if (error) {
        // Nothing refers to the new text yet, so it can be deleted without touching a frame.
        database->DeleteTextRecord(fresh);
        ReleaseRecord(first);
        return error;
    }
    first->m_nextFrame = 0;
    ReleaseRecord(first, TRUE);
    std::set<LONG> met;
    for (LONG number = b; number != 0 && met.insert(number).second;) {
        CFrameRecord* frame = LockFrame(database, number);
        if (!frame)
            break;
        // Only b loses its link backwards; the frames after it stay linked to each other and just
        // change their text.
        if (number == b)
            frame->m_previousFrame = 0;
        frame->SetTextRecord(fresh);
        number = frame->m_nextFrame;
        ReleaseRecord(frame, TRUE);
    }
    // The old story has fewer frames to fill and the new one has frames but no layout yet, so both
    // are laid out.
    Flow(database, story);
    Flow(database, fresh);
    return ERRORCODE_None;
}

// Checks first, then takes b from its old chain, cuts what followed a, and joins the two. With a =
// 5 and b = 9 followed by 11, frame 9 gets previous 5, frames 9 and 11 take the story of 5, and 5
// gets next 9.
ERRORCODE LinkTextFrames(CDocumentDatabase* database, LONG a, LONG b)
{
    if (a <= 0 || b <= 0 || a == b)
        return ERRORCODE_BadChain;
    const LONG story = TextOf(database, a), other = TextOf(database, b);
    if (story == 0 || other == 0)
        return ERRORCODE_NotFound;
    // Within one story the link would close a loop.
    if (story == other)
        return ERRORCODE_BadChain;
    // The story that b gives up must hold nothing that would be lost.
    if (CTextRecord* text = LockText(database, other)) {
        // The length is that of b's whole story, so a frame that shows nothing is refused too when
        // its story has text in other frames.
        const LONG length = text->GetLength();
        ReleaseRecord(text);
        if (length > 0)
            return ERRORCODE_Denied;
    }
    CFrameRecord* target = LockFrame(database, b);
    if (!target)
        return ERRORCODE_NotFound;
    const LONG before = target->m_previousFrame;
    // Released before the cuts below, which lock and change the same frames; b is locked again
    // after them. Its text number may be a new one by then, so the earlier value isn't used again.
    ReleaseRecord(target);
    if (before != 0)
        if (const ERRORCODE error = UnlinkNextTextFrame(database, before))
            return error;
    // The frames that followed a move to an empty story of their own, otherwise they would still
    // name a as their previous frame. With nothing behind a this does nothing.
    if (const ERRORCODE error = UnlinkNextTextFrame(database, a))
        return error;
    target = LockFrame(database, b);
    if (!target)
        return ERRORCODE_NotFound;
    target->DetachText();
    target->SetTextRecord(story);
    target->m_previousFrame = a;
    LONG next = target->m_nextFrame;
    ReleaseRecord(target, TRUE);
    // Starting with a and b in the set ends the walk if the frames after b lead back to either.
    std::set<LONG> met{a, b};
    for (LONG number = next; number != 0 && met.insert(number).second;) {
        CFrameRecord* frame = LockFrame(database, number);
        if (!frame)
            break;
        frame->SetTextRecord(story);
        number = frame->m_nextFrame;
        ReleaseRecord(frame, TRUE);
    }
    CFrameRecord* source = LockFrame(database, a);
    if (!source)
        return ERRORCODE_NotFound;
    // The forward link is set last, when the frames from b on carry the story already; the layout
    // that follows needs the whole chain.
    source->m_nextFrame = b;
    ReleaseRecord(source, TRUE);
    Flow(database, story);
    return ERRORCODE_None;
}

// ---- the command ---------------------------------------------------------------------------

namespace {

void Refresh(COrvDoc* doc)
{
    if (doc) {
        doc->SetModifiedFlag(TRUE);
        doc->RefreshExtent(nullptr, 0, nullptr, 0);
    }
}

}  // namespace

// The cut comes first so that it works from either state: cutting a chain that is already cut
// returns no error. An m_b of 0 means that the tool left only the cut.
BOOL CLinkFramesCommand::Execute()
{
    if (UnlinkNextTextFrame(m_database, m_a) != ERRORCODE_None)
        return FALSE;
    if (m_b && LinkTextFrames(m_database, m_a, m_b) != ERRORCODE_None)
        return FALSE;
    Refresh(m_doc);
    return TRUE;
}

// Takes away the link to m_b, if there is one, and joins the old follower again. LinkTextFrames
// accepts it because the cut gave that frame an empty story; with m_oldNext 0 the chain ended at
// m_a and stays cut.
BOOL CLinkFramesCommand::Undo()
{
    if (UnlinkNextTextFrame(m_database, m_a) != ERRORCODE_None)
        return FALSE;
    if (m_oldNext && LinkTextFrames(m_database, m_a, m_oldNext) != ERRORCODE_None)
        return FALSE;
    Refresh(m_doc);
    return TRUE;
}

// ---- the tool ------------------------------------------------------------------------------

namespace {

// What the tool remembers from its start: the view it works in, the frame it links from, that
// frame's story, and the frame that followed before the cut (0 for none). There is one for the
// whole program, so the functions compare view before relying on it.
struct LinkTool {
    COrvView* view = nullptr;
    LONG source = 0;
    LONG story = 0;
    LONG oldNext = 0;
} g_tool;

// Values of the view's m_mode while the tool is installed: following the mouse, or swallowing
// events until the left button is up.
enum : SHORT { kTracking = 1, kWaitUp = 2 };

// 0 not allowed, 1 allowed, 2 no target (nothing, or the source itself).
int CanLinkTo(COrvView* view, CPageObject* object, BOOL clicked)
{
    // The same test serves moving and clicking: the message box appears only for a click, while
    // the answer is 0 in both cases.
    auto say = [&](UINT id) {
        if (clicked) {
            CString text;
            LoadResourceString(id, text);
            view->MessageBox(text, nullptr, MB_OK | MB_ICONEXCLAMATION);
        }
        return 0;
    };
    if (!object)
        return 2;
    auto* frame = dynamic_cast<CTextFrameObject*>(object);
    if (!frame)
        return say(framelink::kNotAFrame);
    CDocumentDatabase* database = view->GetProjectDocument()->GetDatabase();
    // Tested before the story, because the source is in its own story and a click on it would
    // otherwise bring the message instead of ending the tool.
    if (frame->GetFrameNumber() == g_tool.source)
        return 2;
    if (frame->GetTextRecordNumber() == g_tool.story)
        return say(framelink::kSameStory);
    CTextRecord* text = frame->GetTextRecord();
    const LONG length = text ? text->GetLength() : 0;
    if (text)
        ReleaseRecord(text);
    // Either text in the frame's story or characters in its layout make it count as not empty.
    if (length > 0 || CharactersShown(database, frame->GetFrameNumber()) > 0)
        return say(framelink::kFrameNotEmpty);
    return 1;
}

CPageObject* ObjectAt(COrvView* view, const CViewEvent* event)
{
    const POINT p = view->EventDocPoint(event);
    CRenderContext& rc = view->GetRenderContext();
    // The handle square around the point, in document units.
    const RECT hit = rc.HandleRectAt(event->point);
    CPageObject* candidate = nullptr;
    // The loop doesn't stop at a hit, so of several objects under the point the last in the list
    // is taken. The rectangle test sorts out the distant ones before the hit test of the object
    // itself.
    for (CPageObject* o = view->GetProjectDocument()->GetCurrentObjectList()->First(); o; o = o->Next()) {
        RECT bounds = o->GetBounds(), meet{};
        if (!::IntersectRect(&meet, &bounds, &hit))
            continue;
        if (o->HitTestPoint(p) && !(o->m_common.m_objectFlags & 1))
            candidate = o;
    }
    return candidate;
}

void Finish(COrvView* view) { view->SetEventHandler(COrvView::DefaultEventHandler, 1); }

// The tool's cursor over an empty frame of another story, or elsewhere; the system's when the
// program's own is missing.
HCURSOR LinkCursor(BOOL target)
{
    HCURSOR cursor = ::LoadCursor(AfxGetResourceHandle(),
                                  MAKEINTRESOURCE(target ? framelink::kCursorTarget : framelink::kCursorNoTarget));
    return cursor ? cursor : ::LoadCursor(nullptr, target ? IDC_CROSS : IDC_NO);
}

}  // namespace

void PickLinkTool(COrvView* view, LONG frame)
{
    if (view->GetEventHandler() == LinkToolHandler) {
        CancelLink(view);
        return;
    }
    COrvDoc* doc = view->GetProjectDocument();
    CDocumentDatabase* database = doc ? doc->GetDatabase() : nullptr;
    CFrameRecord* record = LockFrame(database, frame);
    if (!record)
        return;
    EndViewTextEditing(view, FALSE);
    // Story and next frame are read before the cut, which sets m_nextFrame to 0; without them
    // neither Escape nor Undo could restore the chain.
    g_tool = LinkTool{view, frame, record->m_textRecord, record->m_nextFrame};
    ReleaseRecord(record);
    // The chain is cut while the tool lives: every way out links it again or records the cut.
    UnlinkNextTextFrame(database, frame);
    Refresh(doc);
    view->SetEventHandler(LinkToolHandler, 1);
    view->m_mode = kTracking;
    view->SetViewCursor(LinkCursor(FALSE));
}

// Joins the old follower again, if there was one, and only for the view the tool was started in.
// The tool's data is cleared after its last use, then the default handler returns.
void CancelLink(COrvView* view)
{
    if (g_tool.view == view && g_tool.oldNext)
        LinkTextFrames(view->GetProjectDocument()->GetDatabase(), g_tool.source, g_tool.oldNext);
    Refresh(view->GetProjectDocument());
    g_tool = LinkTool{};
    Finish(view);
}

WORD LinkToolHandler(CViewEvent* event, COrvView* view)
{
    if (event->IsNotification())
        return 0;
    // The tool has been started in another view or has ended, so this view just goes back to its
    // default handler.
    if (g_tool.view != view) {
        Finish(view);
        return 0;
    }
    if (view->m_mode == kWaitUp) {
        if (!event->LeftDown())
            view->m_mode = kTracking;
        return 1;
    }
    // The button is held in an event that is no press, release or double click, such as a drag:
    // everything is ignored until it is up, so that this can't count as choosing a frame.
    if (event->LeftDown() && event->type != viewevent::kLeftDown && event->type != viewevent::kLeftUp &&
        event->type != viewevent::kLeftDoubleClick) {
        view->m_mode = kWaitUp;
        return 1;
    }
    if (event->type == viewevent::kKeyUp)
        return static_cast<WORD>(-1);
    if (IsEscapeKeyEvent(event)) {
        CancelLink(view);
        return 1;
    }
    const BOOL clicked = event->type == viewevent::kLeftDown;
    if (clicked)
        ::SetFocus(view->GetSafeHwnd());
    CPageObject* candidate = ObjectAt(view, event);
    const int d = CanLinkTo(view, candidate, clicked);
    // Moving only updates the cursor, and a click on a refused object keeps the tool for another
    // try. A click with 1 or 2 goes on and ends it.
    if (d == 0 || !clicked) {
        view->SetViewCursor(LinkCursor(d == 1));
        return 1;
    }
    COrvDoc* doc = view->GetProjectDocument();
    CDocumentDatabase* database = doc->GetDatabase();
    // 0 means that only the cut remains: nothing or the source was clicked, or the link failed.
    LONG target = 0;
    if (d == 1) {
        target = static_cast<CTextFrameObject*>(candidate)->GetFrameNumber();
        if (LinkTextFrames(database, g_tool.source, target) != ERRORCODE_None)
            target = 0;
    }
    // Recorded even with target 0, since the cut made by PickLinkTool has to be undoable as well.
    // The command copies the numbers from g_tool, so this must precede the reset.
    if (CCommandList* list = GetTextCommandList(doc))
        list->AddCommand(new CLinkFramesCommand(database, doc, g_tool.source, g_tool.oldNext, target));
    Refresh(doc);
    g_tool = LinkTool{};
    Finish(view);
    return 1;
}
