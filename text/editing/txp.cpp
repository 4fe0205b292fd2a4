/*
 * Keeps a caret, a selection and cached styles over one text record that is shown through a chain
 * of frames, and edits that text. Operations lock the records by number and run inside Guarded,
 * which refuses an inactive context and turns exceptions into error codes. An edit changes the
 * text, adjusts the stored layout, reflows and settles the caret; caret commands work out a
 * position and hand it to txp_move. The flags m_stylesStale, m_rectsValid and m_layoutFollows tell
 * whether cached styles, selection rectangles and layout can be relied on. txp_attach_record has
 * to succeed before the editing calls do work.
 */
#include "text/editing/txp.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "platform/kernel/debugtrace.h"
#include "storage/documentdatabase.h"
#include "storage/errorcode.h"
#include "text/flow/textflow.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textserver.h"

namespace {

// Values of a word entry's m_kind that this code tests by name; CaretX also tests kind 2, whose
// entries it measures as a whole.
constexpr int16_t kText = 0;
constexpr int16_t kParagraphEnd = 3;
constexpr int16_t kEndOfText = 4;

// Runs the operation with the context's failure rules: -1 when inactive, the code of an
// error-code exception, -9 for memory and -3 for anything else.
template <class Operation>
ERRORCODE Guarded(CTxp* txp, Operation&& operation)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    try {
        // The operations passed in return nothing: leaving early means success, and a failure has
        // to be thrown to be noticed.
        return CatchErrorcode(operation);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    } catch (...) {
        return ERRORCODE_Unexpected;
    }
}

using TextLock = Locked<CTextRecord>;
using FrameLock = Locked<CFrameRecord>;

// Code that alters the text through this lock sets m_changed on it afterwards, as txp_insert and
// txp_delete do.
TextLock LockText(CTxp* txp) { return TextLock(txp->m_database, txp->m_text, CTextRecordBase::kType); }
FrameLock LockFrame(CTxp* txp, LONG number) { return FrameLock(txp->m_database, number, CFrameRecordBase::kType); }

// The frame, line and word that hold the position.
struct Place {
    LONG m_frame = 0;
    FrameLocator m_at;
};

// Finds the frame through the text record, then the line and word within that frame. The frame may
// be a later one than the context's own. Its lock ends here, so callers that need more of the
// frame lock it again by m_frame.
Place Locate(CTxp* txp, CTextRecord* text, LONG position)
{
    Place place;
    place.m_frame = text->FindFrameOfPosition(position, txp->m_frame, FALSE);
    FrameLock frame = LockFrame(txp, place.m_frame);
    frame->LocatePosition(place.m_at, position);
    return place;
}

// The caret's x in its frame: the word's x and the advances of its characters before the caret.
LONG CaretX(CTextRecord* text, const FrameLocator& at, LONG position)
{
    int64_t x = at.m_wordEntry.m_x;
    // Counts the word's characters before the caret, kept within the word: a word starting at 10
    // with 4 characters and a caret at 12 give 2.
    const LONG before = std::clamp<LONG>(position - at.m_wordStart, 0, at.m_wordEntry.m_characters);
    // A kind 2 entry is not measured character by character: the caret stands at its left edge, or
    // a full entry width further right once it has passed a character.
    if (before == 0 || at.m_wordEntry.m_kind == 2)
        return Clamp32(at.m_wordEntry.m_kind == 2 && before > 0 ? x + at.m_wordEntry.m_width : x);
    // Without a text server no advance is added, and the caret falls back to the word's left edge.
    CTextServer* server = GetTextServer(text->GetDocument());
    CStyleIterator it(text);
    for (LONG k = 0; k < before; ++k) {
        const LONG p = at.m_wordStart + k;
        // The style is looked up for each character, because the advance depends on it and it can
        // change inside a word.
        it.MoveTo(p);
        WORD code = text->GetCharAt(p);
        if (code == 9)
            code = 32;
        if (server && code != 10)
            x += server->GetCharacterAdvance(&it.m_style, code);
    }
    return Clamp32(x);
}

LONG ColumnLeft(CFrameRecord* frame, LONG column)
{
    LONG count = 0, gutter = 0, width = 0;
    frame->GetColumns(nullptr, &count, &gutter, &width);
    // The width from GetColumns serves as the step between columns: with a width of 3000, column 2
    // begins 6000 from the frame's left.
    return Clamp32(int64_t(width) * column);
}

void UpdateGoal(CTxp* txp)
{
    // Failures leave the goal as it was.
    CatchErrorcode([&] {
        TextLock text = LockText(txp);
        const Place place = Locate(txp, text.m_record, txp->m_caret);
        FrameLock frame = LockFrame(txp, place.m_frame);
        // The goal is stored relative to its column, so it can be reused in another column or
        // frame. A caret at x 7000 in column 2 of width 3000 has the goal 1000; txp_move_lines
        // adds the target column's left edge back.
        txp->m_goalX = Clamp32(int64_t(CaretX(text.m_record, place.m_at, txp->m_caret)) -
                               ColumnLeft(frame.m_record, place.m_at.m_lineEntry.m_column));
    });
}

void Notify(CTxp* txp, WORD bits)
{
    // Callers pass only the bits that changed, so showing what is already shown makes no callback.
    if (txp->m_callback && bits)
        txp->m_callback(txp, bits, txp->m_callbackData);
}

}  // namespace

CTxp::CTxp(CDocumentDatabase* database) : m_database(database), m_caretStyle(database), m_selectionStyle(database)
{
    txp_reset(this, FALSE);
}

// Returns the context to the inactive state: frame 0 and caret -1 are what txp_is_active tests.
// The database and the callback are left in place.
void txp_reset(CTxp* txp, BOOL keepCaretStyle)
{
    txp->m_frame = 0;
    txp->m_text = 0;
    txp->m_caret = -1;
    txp->m_caretFrame = 0;
    txp->m_selectionStart = txp->m_selectionEnd = 0;
    txp->m_startFrame = txp->m_endFrame = 0;
    const CTextStyle empty(txp->m_database);
    txp->m_selectionStyle.Assign(empty);
    // A kept caret style loses its size and width ratio: the size goes back to the nominal one and
    // the ratio to a fixed value, so neither carries over from the old text.
    if (keepCaretStyle) {
        txp->m_caretStyle.m_size = txp->m_caretStyle.m_nominalSize;
        txp->m_caretStyle.m_widthRatio = 0x10000;
    } else {
        txp->m_caretStyle.Assign(empty);
    }
    txp->m_selectionRects.clear();
    txp->m_rectsValid = FALSE;
    txp->m_stylesStale = TRUE;
    txp->m_layoutFollows = TRUE;
}

// Null is answered as inactive, which lets Guarded refuse it before the operation touches the
// context.
BOOL txp_is_active(CTxp* txp) { return txp && txp->m_frame != 0 && txp->m_caret >= 0; }

ERRORCODE txp_attach_record(CTxp* txp, LONG frame, CDocumentDatabase* database, LONG position, TxpCallback callback,
                            LPARAM data)
{
    txp_reset(txp, FALSE);
    txp->m_database = database;
    txp->m_callback = callback;
    txp->m_callbackData = data;
    ERRORCODE error = 0;
    CDatabaseRecord* record = database ? database->LockRecord(frame, &error, CFrameRecordBase::kType, FALSE) : nullptr;
    // A record that is not a frame is released again and the context stays inactive. The lock's
    // own error is answered if it gave one, otherwise ERRORCODE_WrongType.
    auto* frameRecord = dynamic_cast<CFrameRecord*>(record);
    if (!frameRecord) {
        if (record)
            ReleaseRecord(record);
        txp_reset(txp, FALSE);
        return error ? error : ERRORCODE_WrongType;
    }
    txp->m_frame = frame;
    txp->m_text = frameRecord->m_textRecord;
    ReleaseRecord(frameRecord);
    // Only the lower bound is applied here; txp_insert refuses a caret beyond the end of the text.
    txp->m_caret = std::max(position, LONG{0});
    txp->m_selectionStart = txp->m_selectionEnd = txp->m_caret;
    txp->m_startFrame = txp->m_endFrame = frame;
    // Nothing counts as shown after attaching, so the first txp_show reaches the callback.
    txp->m_display = 0;
    txp->m_stylesStale = TRUE;
    return 0;
}

void txp_show(CTxp* txp, WORD bits)
{
    // Bit 1 stands for the caret and bit 2 for the selection. With 1 already shown, a request for
    // 3 leaves only 2 to report.
    const WORD shown = static_cast<WORD>(bits & ~txp->m_display);
    txp->m_display |= shown;
    // The caret rectangle is brought up to date before the callback runs, so the callback can draw
    // from it.
    if (shown)
        txp_update_caret(txp);
    Notify(txp, shown);
}

void txp_hide(CTxp* txp, WORD bits)
{
    const WORD hidden = static_cast<WORD>(bits & txp->m_display);
    // The bit is cleared first, so the callback already finds it gone from m_display.
    txp->m_display &= static_cast<WORD>(~hidden);
    Notify(txp, hidden);
}

ERRORCODE txp_update_styles(CTxp* txp)
{
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        CStyleIterator it(text.m_record);
        it.MoveTo(txp->m_caret);
        // Inside a paragraph the caret takes the style of the character before it; at a
        // paragraph's start it takes the one that follows. With bold characters 0 to 4 and plain
        // ones from 5 in the same paragraph, a caret at 5 is bold.
        if (it.m_position.m_offset != 0)
            it.MoveTo(txp->m_caret - 1);
        txp->m_caretStyle.Assign(it.m_style);
        if (txp->m_selectionStart == txp->m_selectionEnd) {
            txp->m_selectionStyle.Assign(txp->m_caretStyle);
            // Without a selection the two frame fields hold the context's own frame, not the frame
            // the caret is in.
            txp->m_startFrame = txp->m_endFrame = txp->m_frame;
        } else {
            CStyleIterator range(text.m_record);
            range.MergeRangeStyle(txp->m_selectionStart, txp->m_selectionEnd, txp->m_selectionStyle);
            txp->m_startFrame = text->FindFrameOfPosition(txp->m_selectionStart, txp->m_frame, FALSE);
            txp->m_endFrame = text->FindFrameOfPosition(txp->m_selectionEnd, txp->m_frame, TRUE);
        }
        // The frame settings of every frame from the selection's first to its last.
        txp->m_frameAttributes = FrameAttributes();
        // Remembers the frames visited, so a chain that leads back into itself ends in an error
        // rather than an endless walk.
        std::vector<LONG> met;
        for (LONG number = txp->m_startFrame; number != 0;) {
            if (std::find(met.begin(), met.end(), number) != met.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            met.push_back(number);
            FrameLock frame = LockFrame(txp, number);
            frame->CollectFrameAttributes(txp->m_frameAttributes);
            if (number == txp->m_endFrame)
                break;
            number = frame->m_nextFrame;
        }
        // Cleared last, so a failure on the way leaves the styles stale and a later call reads
        // them again.
        txp->m_stylesStale = FALSE;
    });
}

ERRORCODE txp_find_caret_frame(CTxp* txp)
{
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        txp->m_caretFrame = text->FindFrameOfPosition(txp->m_caret, txp->m_frame, FALSE);
    });
}

ERRORCODE txp_compute_caret(CTxp* txp)
{
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        const Place place = Locate(txp, text.m_record, txp->m_caret);
        FrameLock frame = LockFrame(txp, place.m_frame);
        const FrameLocator& at = place.m_at;
        const LineEntry& line = at.m_lineEntry;
        const LONG x = CaretX(text.m_record, at, txp->m_caret);
        RECT& r = txp->m_caretRect;
        r.left = Clamp32(int64_t(frame->m_rect.left) + x);
        r.right = Clamp32(int64_t(r.left) + MulDiv32(1, 1800, 96));
        // The caret is as tall as its line, not as the character beside it. Baseline 1000, ascent
        // 800 and descent 200 in a frame with its top at 5000 give 5200 to 6200.
        r.top = Clamp32(int64_t(frame->m_rect.top) + line.m_baseline - line.m_ascent);
        r.bottom = Clamp32(int64_t(frame->m_rect.top) + line.m_baseline + line.m_descent);
        txp->m_caretFrame = place.m_frame;
        txp->m_caretColumn = line.m_column;
        // Flag 1 marks the start of a column's first line and flag 2 the end of a column's last
        // line; txp_get_selection_rects relies on both. Flags 4 and 8 repeat two frame flags, and
        // 0x10 marks a frame without neighbours.
        WORD flags = 0;
        if (line.m_lineInColumn == 0 && txp->m_caret == at.m_lineStart)
            flags |= 1;
        const LONG lines = frame->GetLineCount();
        const BOOL lastInColumn = at.m_line + 1 >= lines || frame->GetLine(at.m_line + 1).m_column != line.m_column;
        // If the caret's entry is not text, the line counts as ended one character earlier. A line
        // at 20 with 10 characters ends at 29 then, and at 30 when the caret is in a text entry.
        const int64_t end = int64_t(at.m_lineStart) + line.m_characters - (at.m_wordEntry.m_kind != kText ? 1 : 0);
        // A caret directly before the text's last character never gets this flag.
        if (txp->m_caret >= end && text->GetLength() != txp->m_caret + 1 && lastInColumn)
            flags |= 2;
        if (frame->m_flags & 0x01)
            flags |= 4;
        if (frame->m_flags & 0x02)
            flags |= 8;
        if (frame->m_previousFrame == 0 && frame->m_nextFrame == 0)
            flags |= 0x10;
        txp->m_caretFlags = flags;
    });
}

ERRORCODE txp_update_caret(CTxp* txp)
{
    // Errors from these two refreshes are not passed on; the rectangle is computed regardless, and
    // its result is the answer.
    if (txp->m_stylesStale) {
        txp->m_rectsValid = FALSE;
        txp_find_caret_frame(txp);
        txp_update_styles(txp);
    }
    return txp_compute_caret(txp);
}

// The shared last step of caret movement. TXP_COLLAPSE drops the selection; the other modes are
// resolved to TXP_MOVE_START or TXP_MOVE_END, so one end goes to p while the other stays as the
// anchor.
ERRORCODE txp_move(CTxp* txp, LONG p, int16_t mode, BOOL updateGoal)
{
    return Guarded(txp, [&] {
        LONG length = 0;
        {
            TextLock text = LockText(txp);
            length = text->GetLength();
        }
        // Callers rely on this clamp: they pass the caret minus 1 at position 0, or a huge number
        // to reach the end.
        p = std::clamp<LONG>(p, 0, length);
        if (mode == TXP_COLLAPSE) {
            txp_hide(txp, 2);
            txp->m_selectionStart = txp->m_selectionEnd = p;
            txp->m_startFrame = txp->m_endFrame = txp->m_frame;
        } else if (p != txp->m_caret) {
            LONG s = txp->m_selectionStart, e = txp->m_selectionEnd;
            // With nothing selected the direction picks the end that moves: from 10 to 7 the start
            // moves, giving 7 to 10.
            if (s == e) {
                mode = p < txp->m_caret ? TXP_MOVE_START : TXP_MOVE_END;
            } else if (mode == TXP_EXTEND_TO) {
                // Outside the selection the nearer end is moved to p; inside it, the end where the
                // caret stands gives way.
                mode = p <= s ? TXP_MOVE_START : (p >= e ? TXP_MOVE_END : TXP_EXTEND_CARET_END);
            }
            if (mode == TXP_EXTEND_CARET_END)
                mode = txp->m_caret == s ? TXP_MOVE_START : TXP_MOVE_END;
            // Past the other end the roles change: the selection turns around its anchor.
            if (mode == TXP_MOVE_START && p > e) {
                mode = TXP_MOVE_END;
                // A selection 5 to 8 with its caret at 5, moved to 11, becomes 8 to 11.
                s = e;
            } else if (mode == TXP_MOVE_END && p < s) {
                mode = TXP_MOVE_START;
                e = s;
            }
            const LONG ns = mode == TXP_MOVE_START ? p : s;
            const LONG ne = mode == TXP_MOVE_START ? e : p;
            if (ns != txp->m_selectionStart || ne != txp->m_selectionEnd) {
                txp->m_rectsValid = FALSE;
                // The callback runs while the old ends are still stored, so it can work on the
                // selection as it was.
                Notify(txp, 2);
                txp->m_display |= 2;
            }
            txp->m_selectionStart = ns;
            txp->m_selectionEnd = ne;
        }
        if (p != txp->m_caret) {
            txp_hide(txp, 1);
            txp->m_caret = p;
            // The move stands even if this lookup fails; m_caretFrame then keeps its former value.
            CatchErrorcode([&] {
                TextLock text = LockText(txp);
                txp->m_caretFrame = text->FindFrameOfPosition(p, txp->m_frame, FALSE);
            });
            // The goal is computed from stored line and word entries, which do not match the text
            // while the layout is held.
            if (updateGoal && txp->m_layoutFollows)
                UpdateGoal(txp);
        }
        // Set even when the caret has not moved, because the selection may have changed.
        // txp_insert, which wants to keep its style, clears the flag again.
        txp->m_stylesStale = TRUE;
    });
}

ERRORCODE txp_select_all(CTxp* txp)
{
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        // Hidden before the ends change, so the callback still meets the old selection. The caret
        // itself stays where it was, unlike in txp_select_range.
        txp_hide(txp, 3);
        txp->m_selectionStart = 0;
        txp->m_selectionEnd = text->GetLength();
        txp->m_startFrame = txp->m_endFrame = txp->m_frame;
        txp->m_stylesStale = TRUE;
        txp->m_rectsValid = FALSE;
        UpdateGoal(txp);
    });
}

ERRORCODE txp_select_range(CTxp* txp, LONG a, LONG b, BOOL updateGoal)
{
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        const LONG length = text->GetLength();
        if (a > b)
            std::swap(a, b);
        a = std::clamp<LONG>(a, 0, length);
        b = std::clamp<LONG>(b, 0, length);
        txp_hide(txp, 3);
        txp->m_selectionStart = a;
        txp->m_selectionEnd = b;
        // The caret goes to the higher end whichever order the ends were given in.
        txp->m_caret = b;
        txp->m_stylesStale = TRUE;
        txp->m_rectsValid = FALSE;
        if (updateGoal)
            UpdateGoal(txp);
    });
}

void txp_collapse_selection(CTxp* txp)
{
    txp_hide(txp, 2);
    txp->m_selectionStart = txp->m_selectionEnd = txp->m_caret;
}

void txp_get_selection(CTxp* txp, LONG* start, LONG* end)
{
    // When nothing is selected, both results are the caret.
    if (txp->m_selectionStart == txp->m_selectionEnd) {
        *start = *end = txp->m_caret;
        return;
    }
    *start = txp->m_selectionStart;
    *end = txp->m_selectionEnd;
}

ERRORCODE txp_reflow(CTxp* txp, LONG first, LONG last)
{
    return Guarded(txp, [&] {
        // Held layout counts as success. Whoever holds it has to lay the range out after releasing
        // it, as InsertFileAtCaret does through txp_refresh_range.
        if (!txp->m_layoutFollows)
            return;
        // The flow starts at the caret's frame if that is known; txp_delete sets it to 0 to make
        // the flow start at the context's own frame.
        const LONG frame = txp->m_caretFrame != 0 ? txp->m_caretFrame : txp->m_frame;
        CTextFlow flow(frame, txp->m_database, first, last);
        flow.Flow();
        // The flow reports failure through its state, which has to be turned into an exception for
        // Guarded.
        if (flow.m_state == CTextFlow::Failed)
            ThrowErrorcode(flow.m_error);
    });
}

ERRORCODE txp_insert(CTxp* txp, const WORD* characters, LONG count, BOOL repeat)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    if (txp->m_selectionStart != txp->m_selectionEnd)
        if (const ERRORCODE error = txp_delete(txp, 1))
            return error;
    // The new characters take m_caretStyle, so it must match the caret before the text changes.
    if (txp->m_stylesStale)
        txp_update_styles(txp);
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        FrameLock frame = LockFrame(txp, txp->m_frame);
        const LONG at = txp->m_caret;
        if (at > text->GetLength()) {
            DebugTrace("txp_insert: invalid position\r\n");
            ThrowErrorcode(ERRORCODE_OutOfRange);
        }
        // The style the text has at the caret, to tell whether typing needs a style of its own.
        CStyleIterator it(text.m_record);
        it.MoveTo(at);
        // The same choice of character as in txp_update_styles, so a caret style the user has not
        // altered compares equal below and needs no separate application.
        if (it.m_position.m_offset != 0)
            it.MoveTo(at - 1);
        const CTextStyle before(it.m_style);
        // The frame's content height, for the typing rule of full frames: from the first line's
        // top to the last line's bottom.
        int64_t content = 0;
        if (const LONG count = frame->GetLineCount(); count > 0) {
            const LineEntry first = frame->GetLine(0);
            const LineEntry last = frame->GetLine(count - 1);
            content = (int64_t(last.m_baseline) + last.m_descent) - (int64_t(first.m_baseline) - first.m_ascent);
        }
        const int64_t frameHeight = int64_t(frame->m_rect.bottom) - frame->m_rect.top;
        const LONG length = text->GetLength();
        std::vector<WORD> codes;
        LONG smaller = 0;  // the size of a new paragraph in a full frame
        LONG smallerAt = -1;
        for (LONG i = 0; i < count; ++i) {
            // With repeat, only the first character is read, and it is inserted count times.
            const WORD c = characters[repeat ? 0 : i];
            // The place this code will take, counted from the codes kept so far; skipped ones do
            // not shift it.
            const LONG here = at + static_cast<LONG>(codes.size());
            // Frames with typing rule 0x10 take no paragraph end at the very start.
            if (c == 10 && here == 0 && (frame->m_flags & 0x10))
                continue;
            // In a frame with typing rule 0x08 a paragraph end at the end of the text that
            // would not fit starts a smaller paragraph, or none below 12 points.
            if (c == 10 && at == length && (frame->m_flags & 0x08)) {
                const int64_t line = int64_t(txp->m_caretStyle.m_metrics[CTextStyle::Ascent]) +
                                     txp->m_caretStyle.m_metrics[CTextStyle::Descent];
                if (content + line > frameHeight) {
                    // One call starts at most one smaller paragraph. Another paragraph end that
                    // does not fit stops the input there, dropping the codes after it as well.
                    if (smallerAt >= 0)
                        break;
                    // The size shrinks in proportion to the room left, less 4. At size 24 with a
                    // line height of 400 and 300 free, 24 * 300 / 400 - 4 gives 14, which is
                    // accepted; with 200 free it gives 8, and the input stops.
                    const LONG size = MulDiv32(txp->m_caretStyle.m_size >> 16, Clamp32(frameHeight - content),
                                               Clamp32(std::max<int64_t>(line, 1))) -
                                      4;
                    if (size < 12)
                        break;
                    smaller = size;
                    smallerAt = here;
                }
            }
            codes.push_back(c);
        }
        const LONG n = static_cast<LONG>(codes.size());
        // When the frame's rules have turned away all the codes, the call still succeeds and the
        // caret stays.
        if (n == 0)
            return;
        if (const ERRORCODE error = text->InsertText(at, codes.data(), n))
            ThrowErrorcode(error);
        text.m_changed = TRUE;
        // The stored layout has to learn of the n new characters before the reflow works from it;
        // txp_delete passes its count negated.
        AdjustLayoutForEdit(txp->m_database, txp->m_frame, at, n);
        if (smallerAt >= 0) {
            // Sizes are stored shifted left by 16 bits, and the metrics follow the size only after
            // UpdateMetrics.
            txp->m_caretStyle.m_size = txp->m_caretStyle.m_nominalSize = smaller << 16;
            txp->m_caretStyle.UpdateMetrics();
            CStyleIterator paragraph(text.m_record);
            // The code at smallerAt is the paragraph end itself, so the new paragraph begins one
            // position later.
            paragraph.MoveTo(smallerAt + 1);
            text->SetParagraphCharStyle(paragraph.m_position.m_paragraph, &txp->m_caretStyle);
        }
        if (!txp->m_caretStyle.IsEqual(before))
            text->ApplyCharStyle(at, at + n, txp->m_caretStyle);
        if (const ERRORCODE error = txp_reflow(txp, at, at + n))
            ThrowErrorcode(error);
        // txp_move marks the styles stale and can run the callback, so the typing style is set
        // aside and put back afterwards.
        const CTextStyle typed(txp->m_caretStyle);
        if (const ERRORCODE error = txp_move(txp, at + n, TXP_COLLAPSE, txp->m_layoutFollows))
            ThrowErrorcode(error);
        // Typing goes on in the style typed with.
        txp->m_caretStyle.Assign(typed);
        txp->m_stylesStale = FALSE;
    });
}

ERRORCODE txp_insert_string(CTxp* txp, const char* string)
{
    std::vector<WORD> codes;
    try {
        // The cast through BYTE prevents sign extension: the byte 0xE9 becomes 0x00E9 even where
        // char is signed.
        for (const char* p = string; *p; ++p)
            codes.push_back(static_cast<BYTE>(*p));
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    return txp_insert(txp, codes.data(), static_cast<LONG>(codes.size()), FALSE);
}

ERRORCODE txp_delete(CTxp* txp, LONG count)
{
    return Guarded(txp, [&] {
        LONG start = txp->m_caret;
        int64_t end = int64_t(start) + count;
        if (txp->m_selectionStart != txp->m_selectionEnd) {
            start = txp->m_selectionStart;
            // A count of 1 removes just the selection, and larger counts take characters after it
            // too: selection 4 to 9 with count 3 deletes 4 to 11.
            end = int64_t(txp->m_selectionEnd) + count - 1;
            // The caret goes to the start, which remains a valid position after the deletion. The
            // goal waits until the text has been laid out again.
            txp_move(txp, start, TXP_COLLAPSE, FALSE);
        } else {
            txp_hide(txp, 1);
        }
        LONG length = 0;
        {
            TextLock text = LockText(txp);
            length = text->GetLength();
        }
        // Deleting at the end of the text succeeds without a change.
        if (start >= length)
            return;
        end = std::min<int64_t>(end, length);
        // Reached with a negative count, or with a count of 0 on a selection of no more than the
        // missing length; only an end before the start is refused.
        if (end < start) {
            DebugTrace("txp_delete: invalid position\r\n");
            ThrowErrorcode(ERRORCODE_OutOfRange);
        }
        const LONG n = static_cast<LONG>(end - start);
        if (n == 0)
            return;
        AdjustLayoutForEdit(txp->m_database, txp->m_frame, start, -n);
        BOOL joined = FALSE;
        {
            TextLock text = LockText(txp);
            // A deleted paragraph end joins the next paragraph to this one, whose attributes
            // its lines then take.
            TextPosition at;
            text->GetParagraphPosition(at, start, TRUE);
            // The left side is the position after the paragraph's end. A paragraph at 10 with
            // length 8 gives 18: deleting 4 characters from 14 reaches it and joins the next
            // paragraph, deleting 3 does not.
            joined = int64_t(start) - at.m_offset + text->GetParagraph(at.m_paragraph).m_length <= int64_t(start) + n &&
                     at.m_paragraph + 1 < text->GetParagraphCount();
            if (const ERRORCODE error = text->DeleteText(start, n))
                ThrowErrorcode(error);
            text.m_changed = TRUE;
        }
        // The old frame may no longer hold the caret, so it counts as unknown until the reflow is
        // done.
        txp->m_caretFrame = 0;
        LONG last = start;
        if (joined) {
            LONG first = start;
            // After a join the reflow must run to the end of the combined paragraph, since its
            // later lines have new attributes too.
            if (const ERRORCODE error = txp_paragraph_range(txp, start, start, &first, &last))
                ThrowErrorcode(error);
        }
        if (const ERRORCODE error = txp_reflow(txp, start, last))
            ThrowErrorcode(error);
        CatchErrorcode([&] {
            TextLock text = LockText(txp);
            txp->m_caretFrame = text->FindFrameOfPosition(txp->m_caret, txp->m_frame, FALSE);
        });
        if (txp->m_layoutFollows)
            UpdateGoal(txp);
        txp->m_stylesStale = TRUE;
    });
}

ERRORCODE txp_delete_before(CTxp* txp, LONG count)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    // An existing selection is left to txp_delete, where a count of 1 removes only the selection.
    if (txp->m_selectionStart == txp->m_selectionEnd) {
        if (txp->m_caret == 0)
            return 0;
        // No more is deleted than lies before the caret: at position 2 a count of 5 moves back 2
        // and deletes 2.
        const LONG back = std::min(count, txp->m_caret);
        if (const ERRORCODE error = txp_move(txp, txp->m_caret - back, TXP_COLLAPSE, FALSE))
            return error;
        count = back;
    }
    return txp_delete(txp, count);
}

ERRORCODE txp_move_to_point(CTxp* txp, LONG x, LONG y, int16_t mode, BOOL updateGoal)
{
    LONG position = 0;
    const ERRORCODE error = Guarded(txp, [&] {
        FrameLock frame = LockFrame(txp, txp->m_frame);
        FrameLocator at;
        position = frame->HitTest(TRUE, 0.0, nullptr, at, POINT{x, y});
    });
    // The caret moves only after a successful hit test.
    return error ? error : txp_move(txp, position, mode, updateGoal);
}

ERRORCODE txp_move_left(CTxp* txp, BOOL extend)
{
    // The step is counted from the caret, also when a selection is being collapsed, not from the
    // selection's edge.
    return txp_move(txp, txp->m_caret - 1, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_right(CTxp* txp, BOOL extend)
{
    return txp_move(txp, txp->m_caret + 1, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_word_left(CTxp* txp, BOOL extend)
{
    LONG target = 0;
    const ERRORCODE error = Guarded(txp, [&] {
        TextLock text = LockText(txp);
        Place place = Locate(txp, text.m_record, txp->m_caret);
        LONG p = place.m_at.m_wordStart;
        // Inside a text entry the move ends at its start. With text at 0 to 3, another kind at 3
        // to 4 and text at 4 to 7, a caret at 6 goes to 4, and from 4 the search below goes on to
        // 0.
        if (txp->m_caret != p && place.m_at.m_wordEntry.m_kind == kText) {
            target = p;
            return;
        }
        // Back over the entries before, into earlier frames, to the start of a text entry.
        target = 0;
        while (p > 0) {
            place = Locate(txp, text.m_record, p - 1);
            if (place.m_at.m_wordEntry.m_kind == kText) {
                target = place.m_at.m_wordStart;
                return;
            }
            // Each step has to reach an earlier position; entries that do not would keep the loop
            // running for ever.
            if (place.m_at.m_wordStart >= p)
                ThrowErrorcode(ERRORCODE_Unexpected);
            p = place.m_at.m_wordStart;
        }
    });
    return error ? error : txp_move(txp, target, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_word_right(CTxp* txp, BOOL extend)
{
    LONG target = 0;
    const ERRORCODE error = Guarded(txp, [&] {
        TextLock text = LockText(txp);
        const LONG length = text->GetLength();
        Place place = Locate(txp, text.m_record, txp->m_caret);
        LONG p = Clamp32(int64_t(place.m_at.m_wordStart) + place.m_at.m_wordEntry.m_characters);
        // In a text entry the move ends behind it, even from its first character. With text at 0
        // to 3, another kind at 3 to 4 and text at 4 to 7, a caret at 3 goes to 7.
        if (place.m_at.m_wordEntry.m_kind == kText) {
            target = p;
            return;
        }
        // Forward over the entries after to the end of the next text entry.
        target = length;
        while (p < length && place.m_at.m_wordEntry.m_kind != kEndOfText) {
            place = Locate(txp, text.m_record, p);
            const int64_t end = int64_t(place.m_at.m_wordStart) + place.m_at.m_wordEntry.m_characters;
            if (place.m_at.m_wordEntry.m_kind == kText) {
                target = Clamp32(end);
                return;
            }
            // An entry that brings no progress ends the search, and the caret goes as far as was
            // reached.
            if (end <= p)
                break;
            p = Clamp32(end);
        }
        target = std::min(p, length);
    });
    return error ? error : txp_move(txp, target, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_lines(CTxp* txp, LONG count, BOOL extend)
{
    LONG target = -1;
    const ERRORCODE error = Guarded(txp, [&] {
        TextLock text = LockText(txp);
        const Place place = Locate(txp, text.m_record, txp->m_caret);
        LONG number = place.m_frame;
        LONG line = place.m_at.m_line;
        std::vector<LONG> met{number};
        // step runs towards count, downwards from 0 for upward moves. When the lines run out the
        // loop stops early and the progress made is kept: asking for 3 with 2 lines left moves 2.
        for (LONG step = 0; step != count;) {
            FrameLock frame = LockFrame(txp, number);
            const LONG lines = frame->GetLineCount();
            const LONG next = count > 0 ? line + 1 : line - 1;
            if (next >= 0 && next < lines) {
                line = next;
                step += count > 0 ? 1 : -1;
                continue;
            }
            // Into the previous frame's last line or the next frame's first, while they show text.
            const LONG other = count > 0 ? frame->m_nextFrame : frame->m_previousFrame;
            // A frame met before simply ends the movement here, whereas txp_update_styles treats
            // it as an error.
            if (other == 0 || std::find(met.begin(), met.end(), other) != met.end())
                break;
            FrameLock neighbour = LockFrame(txp, other);
            if (neighbour->m_firstChar.m_position == -1 || neighbour->GetLineCount() == 0)
                break;
            met.push_back(other);
            number = other;
            line = count > 0 ? 0 : neighbour->GetLineCount() - 1;
            step += count > 0 ? 1 : -1;
        }
        // With no line to go to, target stays -1 and txp_move is not called, so an existing
        // selection is not collapsed either.
        if (number == place.m_frame && line == place.m_at.m_line)
            return;
        FrameLock frame = LockFrame(txp, number);
        const LineEntry entry = frame->GetLine(line);
        // The hit point lies at the remembered goal within the target column, one unit above the
        // baseline so that it falls inside the line.
        const POINT point{
            Clamp32(int64_t(frame->m_rect.left) + ColumnLeft(frame.m_record, entry.m_column) + txp->m_goalX),
            Clamp32(int64_t(frame->m_rect.top) + entry.m_baseline - 1)};
        FrameLocator at;
        target = frame->HitTest(TRUE, 0.0, nullptr, at, point);
    });
    if (error || target < 0)
        return error;
    // The goal is not updated, so moving through a short line and on to a longer one returns to
    // the original x.
    return txp_move(txp, target, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, FALSE);
}

ERRORCODE txp_move_up(CTxp* txp, BOOL extend) { return txp_move_lines(txp, -1, extend); }
ERRORCODE txp_move_down(CTxp* txp, BOOL extend) { return txp_move_lines(txp, 1, extend); }

LONG txp_line_start(CTxp* txp)
{
    LONG start = -1;
    if (Guarded(txp, [&] {
            TextLock text = LockText(txp);
            start = Locate(txp, text.m_record, txp->m_caret).m_at.m_lineStart;
        }))
        return -1;
    // A negative answer means the line could not be found, and txp_move_to_line_start then leaves
    // the caret alone.
    return start;
}

LONG txp_line_end(CTxp* txp)
{
    LONG end = -1;
    if (Guarded(txp, [&] {
            TextLock text = LockText(txp);
            const Place place = Locate(txp, text.m_record, txp->m_caret);
            const FrameLocator& at = place.m_at;
            int64_t e = int64_t(at.m_lineStart) + at.m_lineEntry.m_characters;
            // Before the end of the text, the line's last character is left behind the caret: a
            // line at 20 with 10 characters answers 29. On the line that ends the text the answer
            // is 30, unless its last entry is a paragraph end.
            if (e != text->GetLength()) {
                --e;
            } else {
                FrameLock frame = LockFrame(txp, place.m_frame);
                // Words are numbered through the whole frame, so the line's last word is found
                // from the count of words before the line.
                const LONG last = at.m_wordsBefore + at.m_lineEntry.m_words - 1;
                if (last >= 0 && last < frame->GetWordCount() && frame->GetWord(last).m_kind == kParagraphEnd)
                    --e;
            }
            end = Clamp32(e);
        }))
        return -1;
    return end;
}

ERRORCODE txp_move_to_line_start(CTxp* txp, BOOL extend)
{
    const LONG start = txp_line_start(txp);
    return start < 0 ? 0 : txp_move(txp, start, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_to_line_end(CTxp* txp, BOOL extend)
{
    const LONG end = txp_line_end(txp);
    // Failing to find the line is answered as success without a move.
    return end < 0 ? 0 : txp_move(txp, end, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_to_start(CTxp* txp, BOOL extend)
{
    return txp_move(txp, 0, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_move_to_end(CTxp* txp, BOOL extend)
{
    // txp_move clamps this to the text's length.
    return txp_move(txp, 0x7FFFFFFF, extend ? TXP_EXTEND_CARET_END : TXP_COLLAPSE, TRUE);
}

ERRORCODE txp_refresh_range(CTxp* txp, const LONG* range)
{
    // A null range stands for the selection.
    LONG first = range ? range[0] : txp->m_selectionStart;
    LONG last = range ? range[1] : txp->m_selectionEnd;
    if (first > last)
        std::swap(first, last);
    if (const ERRORCODE error = txp_reflow(txp, first, last))
        return error;
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        first = std::clamp<LONG>(first, 0, text->GetLength());
        last = std::clamp<LONG>(last, 0, text->GetLength());
        const LONG startFrame = text->FindFrameOfPosition(first, txp->m_frame, FALSE);
        const LONG endFrame = text->FindFrameOfPosition(last, txp->m_frame, TRUE);
        std::vector<LONG> met;
        for (LONG number = startFrame; number != 0;) {
            if (std::find(met.begin(), met.end(), number) != met.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            met.push_back(number);
            FrameLock frame = LockFrame(txp, number);
            // Frames on other pages and frames holding no text are not reported, but the walk
            // continues through them.
            if (frame->m_pageRecord == txp->m_database->m_currentPage && frame->m_firstChar.m_position >= 0) {
                std::vector<LineEntry> lines;
                std::vector<WordEntry> words;
                frame->ReadLayout(lines, words);
                // Starts inside out, so the first line with ink sets the four sides, and a box
                // that met no such line fails the size test below.
                RECT box{0x7FFFFFFF, 0x7FFFFFFF, static_cast<LONG>(0x80000000), static_cast<LONG>(0x80000000)};
                // Line entries carry only character counts, so their positions are rebuilt by
                // adding the counts up from the frame's first character.
                int64_t at = frame->m_firstChar.m_position;
                for (const LineEntry& line : lines) {
                    const int64_t end = at + std::max<LONG>(line.m_characters, 0);
                    // The lines from the start's line (or the first) to the end's (or the last).
                    const BOOL after = number != startFrame || end > first || (end == first && line.m_characters == 0);
                    // With lines at 0 to 10, 10 to 25 and 25 to 30, a range of 10 to 20 takes only
                    // the middle one: the first ends at 10, the third starts past 20.
                    const BOOL before = number != endFrame || at <= last;
                    if (after && before && line.m_inkLeft <= line.m_inkRight) {
                        box.left = std::min(box.left, line.m_inkLeft);
                        box.right = std::max(box.right, line.m_inkRight);
                        box.top = std::min(box.top, Clamp32(int64_t(line.m_baseline) - line.m_ascent));
                        box.bottom = std::max(box.bottom, Clamp32(int64_t(line.m_baseline) + line.m_descent));
                    }
                    at = end;
                }
                if (box.left < box.right && box.top < box.bottom) {
                    const RECT& r = frame->m_rect;
                    const LONG w = Clamp32(int64_t(r.right) - r.left), h = Clamp32(int64_t(r.bottom) - r.top);
                    // Ink is measured unmirrored, so the box is flipped within the frame: at a
                    // width of 1000, 100 to 300 becomes 700 to 900. Bit 8 does the same for the
                    // height.
                    if (frame->m_mirror & 4)
                        box =
                            RECT{Clamp32(int64_t(w) - box.right), box.top, Clamp32(int64_t(w) - box.left), box.bottom};
                    if (frame->m_mirror & 8)
                        box =
                            RECT{box.left, Clamp32(int64_t(h) - box.bottom), box.right, Clamp32(int64_t(h) - box.top)};
                    const RECT area{Clamp32(int64_t(box.left) + r.left), Clamp32(int64_t(box.top) + r.top),
                                    Clamp32(int64_t(box.right) + r.left), Clamp32(int64_t(box.bottom) + r.top)};
                    txp->m_database->NotifyChange(&area, 1, nullptr, number);
                }
            }
            if (number == endFrame)
                break;
            number = frame->m_nextFrame;
        }
    });
}

namespace {

// The caret of the position as a second context on the same frame finds it.
struct CaretAt {
    RECT m_rect{};
    LONG m_frame = 0;
    LONG m_column = 0;
    WORD m_flags = 0;
};

// Computes a caret in a temporary context, leaving the real one's caret untouched; the null
// callback keeps it silent. It throws on failure, so it belongs inside Guarded.
CaretAt CaretOf(CTxp* txp, LONG position)
{
    CTxp other(txp->m_database);
    if (const ERRORCODE error = txp_attach_record(&other, txp->m_frame, txp->m_database, position, nullptr, 0))
        ThrowErrorcode(error);
    if (const ERRORCODE error = txp_compute_caret(&other))
        ThrowErrorcode(error);
    return CaretAt{other.m_caretRect, other.m_caretFrame, other.m_caretColumn, other.m_caretFlags};
}

}  // namespace

ERRORCODE txp_get_selection_rects(CTxp* txp)
{
    // Valid rectangles are reused. An empty selection clears the list instead of computing one.
    if (txp->m_rectsValid || txp->m_selectionStart == txp->m_selectionEnd) {
        if (txp->m_selectionStart == txp->m_selectionEnd)
            txp->m_selectionRects.clear();
        return 0;
    }
    return Guarded(txp, [&] {
        const CaretAt start = CaretOf(txp, txp->m_selectionStart);
        const CaretAt end = CaretOf(txp, txp->m_selectionEnd);
        std::vector<RECT> rects;
        std::vector<LONG> met;
        for (LONG number = start.m_frame; number != 0;) {
            if (std::find(met.begin(), met.end(), number) != met.end())
                ThrowErrorcode(ERRORCODE_Unexpected);
            met.push_back(number);
            FrameLock frame = LockFrame(txp, number);
            if (frame->m_pageRecord == txp->m_database->m_currentPage) {
                LONG count = 0, gutter = 0, width = 0;
                frame->GetColumns(nullptr, &count, &gutter, &width);
                const LONG firstColumn = number == start.m_frame ? start.m_column : 0;
                // Frames before the selection's last one are covered to their final column.
                const LONG lastColumn = number == end.m_frame ? end.m_column : std::max(count - 1, LONG{0});
                const RECT& r = frame->m_rect;
                for (LONG column = firstColumn; column <= lastColumn; ++column) {
                    const LONG left = Clamp32(int64_t(r.left) + int64_t(width) * column);
                    const RECT box{left, r.top, Clamp32(int64_t(left) + width), r.bottom};
                    const BOOL startHere = number == start.m_frame && column == start.m_column;
                    const BOOL endHere = number == end.m_frame && column == end.m_column;
                    // A start at the end of its column's last line, or an end at the start of its
                    // column's first line, adds nothing there.
                    if (startHere && (start.m_flags & 2) && !endHere)
                        continue;
                    if (endHere && (end.m_flags & 1) && !startHere)
                        continue;
                    // The selection's own ends start and stop at their characters, also at a
                    // column's first or last line (a centred line leaves its margins out).
                    const BOOL fromCorner = !startHere;
                    const BOOL toCorner = !endHere;
                    const POINT from =
                        fromCorner ? POINT{box.left, box.top} : POINT{start.m_rect.left, start.m_rect.top};
                    const LONG fromBottom = fromCorner ? box.top : start.m_rect.bottom;
                    const POINT to =
                        toCorner ? POINT{box.right, box.bottom} : POINT{end.m_rect.left, end.m_rect.bottom};
                    const LONG toTop = toCorner ? box.bottom : end.m_rect.top;
                    // A column lying wholly inside the selection is one full box.
                    if (fromCorner && toCorner) {
                        rects.push_back(box);
                    } else if (!fromCorner && !toCorner && start.m_rect.top == end.m_rect.top) {
                        rects.push_back(RECT{from.x, from.y, to.x, to.y});
                    } else {
                        if (from.x != box.left || fromBottom != box.top)
                            rects.push_back(RECT{from.x, from.y, box.right, fromBottom});
                        const LONG middleTop = fromCorner ? box.top : fromBottom;
                        const LONG middleBottom = toCorner ? box.bottom : toTop;
                        // Empty when the two end lines touch, and then left out.
                        if (middleTop < middleBottom)
                            rects.push_back(RECT{box.left, middleTop, box.right, middleBottom});
                        if (!toCorner)
                            rects.push_back(RECT{box.left, toTop, to.x, to.y});
                    }
                }
            }
            if (number == end.m_frame)
                break;
            number = frame->m_nextFrame;
        }
        // Stored only after the whole walk, so a failure does not leave a partial list marked
        // valid.
        txp->m_selectionRects = rects;
        txp->m_rectsValid = TRUE;
    });
}

CTextRecord* txp_get_text_record(CTxp* txp)
{
    // Throws rather than answering a code, because the result is the locked record itself; the
    // caller has to release it.
    if (!txp_is_active(txp))
        ThrowErrorcode(ERRORCODE_NotOpen);
    return LockRecordAs<CTextRecord>(txp->m_database, txp->m_text, CTextRecordBase::kType);
}

CFrameRecord* txp_lock_frame(CTxp* txp, LONG frame)
{
    if (!txp_is_active(txp))
        ThrowErrorcode(ERRORCODE_NotOpen);
    // -1 stands for the context's own frame.
    return LockRecordAs<CFrameRecord>(txp->m_database, frame == -1 ? txp->m_frame : frame, CFrameRecordBase::kType);
}

// With a selection these frames are those found by txp_update_styles, so the styles must be
// current first; txp_select_range does not set them.
void txp_get_selection_frames(CTxp* txp, LONG* first, LONG* last)
{
    if (txp->m_selectionStart == txp->m_selectionEnd) {
        *first = *last = txp->m_frame;
        return;
    }
    *first = txp->m_startFrame;
    *last = txp->m_endFrame;
}

ERRORCODE txp_get_selected_paragraphs(CTxp* txp, LONG* first, LONG* last)
{
    // The outputs are written only as the lookups succeed, so read them only when the answer is 0.
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        LONG start = 0, end = 0;
        txp_get_selection(txp, &start, &end);
        TextPosition at;
        text->GetParagraphPosition(at, start, TRUE);
        *first = at.m_paragraph;
        text->GetParagraphPosition(at, end, FALSE);
        *last = at.m_paragraph;
    });
}

ERRORCODE txp_paragraph_range(CTxp* txp, LONG first, LONG last, LONG* start, LONG* end)
{
    // Widens the range to whole paragraphs: with paragraphs at 0 to 10 and 10 to 25, the range 12
    // to 14 becomes 10 to 25. The end is capped at the text's length.
    return Guarded(txp, [&] {
        TextLock text = LockText(txp);
        const LONG length = text->GetLength();
        if (first > last)
            std::swap(first, last);
        TextPosition at;
        text->GetParagraphPosition(at, std::clamp<LONG>(first, 0, length), TRUE);
        *start = at.m_position - at.m_offset;
        text->GetParagraphPosition(at, std::clamp<LONG>(last, 0, length), TRUE);
        *end = Clamp32(std::min<int64_t>(int64_t(at.m_position) - at.m_offset + text->GetParagraph(at.m_paragraph).m_length,
                                         length));
    });
}

// Answers 1 for success and 0 for failure, the reverse of the error codes used by the other
// editing calls.
LONG txp_set_alignment(CTxp* txp, int16_t alignment)
{
    LONG first = 0, last = 0;
    if (txp_get_selected_paragraphs(txp, &first, &last))
        return 0;
    LONG start = 0, end = 0;
    const ERRORCODE error = Guarded(txp, [&] {
        TextLock text = LockText(txp);
        CTextStyle style(txp->m_database);
        text->GetParagraphStyle(first, style, TRUE);
        style.m_alignment = alignment;
        text->SetParagraphAttribute(first, last, style, 4096);
        text.m_changed = TRUE;
    });
    LONG selectionStart = 0, selectionEnd = 0;
    txp_get_selection(txp, &selectionStart, &selectionEnd);
    // Whole paragraphs are refreshed, since a new alignment shifts their lines outside the
    // selection as well.
    if (error || txp_paragraph_range(txp, selectionStart, selectionEnd, &start, &end) ||
        txp_refresh_range(txp, std::array<LONG, 2>{start, end}.data()))
        return 0;
    txp->m_stylesStale = TRUE;
    return 1;
}
