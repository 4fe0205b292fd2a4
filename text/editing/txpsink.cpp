/*
 * Puts text and formatting into a CTxp on behalf of code that writes to a sink. CTxpSink applies a
 * change at once: it uses the context's own operations, or edits the locked record and then
 * reflows. CTxpInsertionSink either passes calls on to such a sink or gathers characters, puts
 * them into a record it keeps locked, and settles layout and caret once in Finish. In that second
 * mode the context lags behind the record until Finish has run, and the sink takes no further text
 * or formatting afterwards.
 */
#include "text/editing/txpsink.h"

#include <algorithm>

#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// The context's text, locked for one scope.
struct LockedText : Locked<CTextRecord> {
    explicit LockedText(CTxp* txp) : Locked(txp->m_database, txp->m_text, CTextRecordBase::kType) {}
};

}  // namespace

CDocumentDatabase* CTxpSink::GetDocument() { return m_txp->m_database; }

CTextStyle& CTxpSink::GetStyle()
{
    // Once handed out, the caret style is the caller's: the context must not take it afresh
    // from the text before the next insertion.
    if (m_txp->m_stylesStale)
        txp_update_styles(m_txp);
    m_txp->m_stylesStale = FALSE;
    return m_txp->m_caretStyle;
}

void CTxpSink::SetDefaultStyle() { GetStyle().SetDefault(); }

ERRORCODE CTxpSink::InsertText(const WORD* codes, LONG count)
{
    if (count <= 0)
        return ERRORCODE_None;
    // The selection collapses to the caret; nothing selected is replaced.
    CTextStyle style(GetStyle());
    // Works on a copy, which is put back after the collapse, so the inserted text gets the
    // caller's style whatever the collapse does to the caret style.
    KeepSimpleCharacterAttributes(style);
    txp_collapse_selection(m_txp);
    m_txp->m_caretStyle.Assign(style);
    m_txp->m_stylesStale = FALSE;
    return txp_insert(m_txp, codes, count, FALSE);
}

// Runs the operation on a record sink that selects the context's selection, then reflows the
// paragraphs touched. The lock lasts only as long as the lambda, so it is gone before the range is
// computed and the text reflowed.
template <typename Operation>
ERRORCODE CTxpSink::FormatParagraphs(Operation&& operation)
{
    LONG start = 0, end = 0;
    txp_get_selection(m_txp, &start, &end);
    ERRORCODE result = CatchErrorcode([&] {
        LockedText text(m_txp);
        CTextRecordSink sink(text.m_record, start);
        sink.Select(start, end);
        const ERRORCODE error = operation(sink);
        // The record counts as changed only on success; the throw then carries the operation's
        // error out to result.
        text.m_changed = error == ERRORCODE_None;
        if (error != ERRORCODE_None)
            ThrowErrorcode(error);
    });
    if (result != ERRORCODE_None)
        return result;
    LONG from = start, to = end;
    if (ERRORCODE error = txp_paragraph_range(m_txp, start, end, &from, &to))
        return error;
    // The characters typed next keep the style the caller gave them; only the paragraphs changed.
    const CTextStyle caret(m_txp->m_caretStyle);
    // The flag is restored along with the style: a stale style must still be taken afresh later, a
    // fresh one must not.
    const BOOL stale = m_txp->m_stylesStale;
    result = txp_reflow(m_txp, from, to);
    m_txp->m_caretStyle.Assign(caret);
    m_txp->m_stylesStale = stale;
    return result;
}

ERRORCODE CTxpSink::SetParagraphStyle(const CTextStyle& style)
{
    return FormatParagraphs([&](CTextRecordSink& sink) { return sink.SetParagraphStyle(style); });
}

ERRORCODE CTxpSink::SetParagraphTabs(const CTabStopList& tabs, BOOL merge)
{
    return FormatParagraphs([&](CTextRecordSink& sink) { return sink.SetParagraphTabs(tabs, merge); });
}

ERRORCODE CTxpSink::ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count)
{
    if (end < start)
        std::swap(start, end);
    // The new text, in the style of the first replaced character, goes in before the old
    // text goes, so a paragraph the old text fills survives with its attributes.
    CTextStyle kept(m_txp->m_database);
    if (ERRORCODE error = CatchErrorcode([&] {
            LockedText text(m_txp);
            // The end is clamped against the already clamped start, so it cannot fall below it.
            // With a length of 10, the range 12 to 15 becomes 10 to 10: an insertion at the end
            // that deletes nothing.
            start = std::clamp<LONG>(start, 0, text.m_record->GetLength());
            end = std::clamp<LONG>(end, start, text.m_record->GetLength());
            CStyleIterator it(text.m_record);
            it.MoveTo(start);
            kept.Assign(it.m_style);
            KeepSimpleCharacterAttributes(kept);
        }))
        return error;
    if (count > 0) {
        if (ERRORCODE error = txp_select_range(m_txp, start, start, FALSE))
            return error;
        // Set after the caret has moved, and marked as not stale, so that the insertion uses this
        // style and not one taken at the new position.
        m_txp->m_caretStyle.Assign(kept);
        m_txp->m_stylesStale = FALSE;
        if (ERRORCODE error = txp_insert(m_txp, codes, count, FALSE))
            return error;
    }
    if (end > start) {
        // The old text has moved up by count. Replacing 5 to 8 with 3 characters puts the new text
        // at 5 to 8 and the old at 8 to 11, which is what gets selected here.
        if (ERRORCODE error = txp_select_range(m_txp, start + count, end + count, FALSE))
            return error;
        if (ERRORCODE error = txp_delete(m_txp, 1))
            return error;
    }
    return txp_select_range(m_txp, start + count, start + count, TRUE);
}

void CTxpSink::Select(LONG start, LONG end) { txp_select_range(m_txp, start, end, TRUE); }

void CTxpSink::GetSelection(LONG* start, LONG* end) { txp_get_selection(m_txp, start, end); }

ERRORCODE CTxpSink::Reflow(LONG start, LONG end) { return txp_reflow(m_txp, start, end); }

// Chooses the mode for the sink's whole life: if either bit of 0x18 is set in the frame's flags,
// calls go through a CTxpSink, otherwise straight into the record. A failure is kept in m_error
// and returned by later calls.
CTxpInsertionSink::CTxpInsertionSink(CTxp* txp) : m_txp(txp), m_from(txp->m_caret)
{
    m_error = CatchErrorcode([&] {
        bool typingRules = false;
        {
            Locked<CFrameRecord> frame(txp->m_database, txp->m_frame, CFrameRecordBase::kType);
            typingRules = (frame->m_flags & 0x18) != 0;
        }
        if (typingRules) {
            m_context = std::make_unique<CTxpSink>(txp);
            return;
        }
        // The characters take the context's caret style, as typed ones do.
        CTxpSink context(txp);
        CTextStyle& style = context.GetStyle();
        // Held until Finish, so the caret style is fetched before this lock is taken.
        m_text = std::make_unique<Locked<CTextRecord>>(txp->m_database, txp->m_text, CTextRecordBase::kType);
        m_direct = std::make_unique<CTextRecordSink>(m_text->m_record, m_from);
        m_direct->GetStyle().Assign(style);
    });
}

// An error has nowhere to go from here; a caller who needs it calls Finish first.
CTxpInsertionSink::~CTxpInsertionSink() { Finish(); }

CDocumentDatabase* CTxpInsertionSink::GetDocument() { return m_txp->m_database; }

CTextStyle& CTxpInsertionSink::GetStyle()
{
    if (m_context)
        return m_context->GetStyle();
    if (m_direct)
        return m_direct->GetStyle();
    // Without either sink, after a failed start or after Finish, the reference still has to point
    // at something.
    return m_txp->m_caretStyle;
}

void CTxpInsertionSink::SetDefaultStyle() { GetStyle().SetDefault(); }

ERRORCODE CTxpInsertionSink::InsertText(const WORD* codes, LONG count)
{
    if (m_context)
        return m_context->InsertText(codes, count);
    if (!m_direct || m_finished)
        return m_error ? m_error : ERRORCODE_NotOpen;
    if (count <= 0)
        return ERRORCODE_None;
    // Plain text comes in large pieces and needs no runs of its own.
    constexpr size_t kGatherAtMost = 1 << 16;
    // With 65,000 characters gathered, another 1,000 would pass 65,536, so the gathered ones go in
    // first. A single larger piece is still taken whole.
    if (m_gathered.size() + static_cast<size_t>(count) > kGatherAtMost)
        if (ERRORCODE error = PutGathered())
            return error;
    return CatchErrorcode([&] {
        CTextStyle& style = m_direct->GetStyle();
        if (m_runs.empty() || !m_runs.back().m_style.IsEqual(style)) {
            // A last run that has no characters yet is restyled, so no empty run stays behind.
            if (!m_runs.empty() && m_runs.back().m_start == m_gathered.size())
                m_runs.back().m_style.Assign(style);
            else
                m_runs.push_back(Run{m_gathered.size(), CTextStyle(style)});
        }
        m_gathered.insert(m_gathered.end(), codes, codes + count);
    });
}

// Moves the gathered characters into the record at the direct sink's caret and styles them. The
// buffer and its runs are emptied even on failure, so nothing is inserted twice.
ERRORCODE CTxpInsertionSink::PutGathered()
{
    if (m_gathered.empty())
        return ERRORCODE_None;
    LONG start = 0, end = 0;
    m_direct->GetSelection(&start, &end);
    const LONG count = static_cast<LONG>(m_gathered.size());
    // Set before the insertion, since a failed one may still have left characters in the record.
    m_text->m_changed = TRUE;
    const LONG length = m_text->m_record->GetLength();
    ERRORCODE error = m_text->m_record->InsertText(end, m_gathered.data(), count);
    // What went in of a failed insertion stays, and the caret follows it.
    const LONG inserted = m_text->m_record->GetLength() - length;
    m_direct->Select(end + inserted, end + inserted);
    if (error == ERRORCODE_None) {
        // The first run's style goes to all of it, then each run of another style gets its own,
        // as the record sink gives them to what it inserts.
        CTextStyle applied(m_txp->m_database);
        for (size_t i = 0; i < m_runs.size() && error == ERRORCODE_None; ++i) {
            if (i > 0 && m_runs[i].m_style.IsEqual(m_runs.front().m_style))
                continue;
            // Runs starting at 0, 10 and 25 of 40 characters inserted at 100 give the first style
            // to 100 to 140, the second to 110 to 125 and the third to 125 to 140. Runs equal to
            // the first are skipped because they already have its style.
            const size_t stop = i > 0 && i + 1 < m_runs.size() ? m_runs[i + 1].m_start : m_gathered.size();
            applied.Assign(m_runs[i].m_style);
            KeepSimpleCharacterAttributes(applied);
            if (m_text->m_record->ApplyCharStyle(end + static_cast<LONG>(m_runs[i].m_start),
                                                 end + static_cast<LONG>(stop), applied) < 0)
                error = ERRORCODE_Unexpected;
        }
    }
    m_gathered.clear();
    m_runs.clear();
    return error;
}

ERRORCODE CTxpInsertionSink::SetParagraphStyle(const CTextStyle& style)
{
    if (m_context)
        return m_context->SetParagraphStyle(style);
    if (!m_direct || m_finished)
        return m_error ? m_error : ERRORCODE_NotOpen;
    // The gathered text has to be in the record first, or its paragraphs would miss the
    // formatting.
    if (ERRORCODE error = PutGathered())
        return error;
    m_text->m_changed = TRUE;
    return m_direct->SetParagraphStyle(style);
}

ERRORCODE CTxpInsertionSink::SetParagraphTabs(const CTabStopList& tabs, BOOL merge)
{
    if (m_context)
        return m_context->SetParagraphTabs(tabs, merge);
    if (!m_direct || m_finished)
        return m_error ? m_error : ERRORCODE_NotOpen;
    if (ERRORCODE error = PutGathered())
        return error;
    m_text->m_changed = TRUE;
    return m_direct->SetParagraphTabs(tabs, merge);
}

// Ends a direct insertion: later InsertText calls on this sink fail. With a context sink, Finish
// changes nothing that matters and insertion can go on.
ERRORCODE CTxpInsertionSink::ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count)
{
    // Changes away from the end of the insertion need the context's bookkeeping at once.
    if (ERRORCODE error = Finish())
        return error;
    return CTxpSink(m_txp).ReplaceRange(start, end, codes, count);
}

void CTxpInsertionSink::Select(LONG start, LONG end)
{
    if (m_context || Finish() == ERRORCODE_None)
        txp_select_range(m_txp, start, end, TRUE);
}

void CTxpInsertionSink::GetSelection(LONG* start, LONG* end)
{
    if (m_direct && !m_finished) {
        // Gathered characters count as inserted: a record caret at 120 with 30 waiting is reported
        // as 150.
        m_direct->GetSelection(start, end);
        *start = *end = *end + static_cast<LONG>(m_gathered.size());
    } else
        txp_get_selection(m_txp, start, end);
}

ERRORCODE CTxpInsertionSink::Reflow(LONG start, LONG end)
{
    if (ERRORCODE error = Finish())
        return error;
    return txp_reflow(m_txp, start, end);
}

// Ends the insertion once; repeated calls return the first call's result. Later steps run even
// after an error, because characters already in the record still need their layout and caret, and
// the earliest error is the one returned.
ERRORCODE CTxpInsertionSink::Finish()
{
    if (m_finished)
        return m_error;
    m_finished = true;
    if (!m_direct)
        return m_error;
    ERRORCODE error = PutGathered();
    LONG start = 0, end = 0;
    m_direct->GetSelection(&start, &end);
    // The direct sink works on the record that m_text holds, so it goes before the lock does.
    m_direct.reset();
    const LONG inserted = end - m_from;
    if (ERRORCODE released = CatchErrorcode([&] { m_text.reset(); }); released && !error)
        error = released;
    if (inserted > 0) {
        // One adjustment covers the whole insertion: from 100 to a caret at 140 it reports 40
        // characters at 100.
        if (ERRORCODE adjusted =
                CatchErrorcode([&] { AdjustLayoutForEdit(m_txp->m_database, m_txp->m_frame, m_from, inserted); });
            adjusted && !error)
            error = adjusted;
        if (ERRORCODE moved = txp_move(m_txp, end, TXP_COLLAPSE, m_txp->m_layoutFollows); moved && !error)
            error = moved;
    }
    m_error = error;
    return error;
}
