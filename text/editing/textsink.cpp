/*
 * Edits a text record directly, without a view, holding the selection and the current style in the
 * sink itself. InsertText and ReplaceRange first put the characters into the record, then give
 * them a style reduced to its simple attributes, and leave the selection collapsed behind them.
 * The paragraph calls turn the selection into paragraph numbers before they change the record.
 */
#include "text/editing/textsink.h"

#include <algorithm>

#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

CTextRecordSink::CTextRecordSink(CTextRecord* text, LONG caret)
    : m_text(text), m_style(text->GetDocument()), m_start(caret), m_end(caret)
{
    // The style is copied out because it must outlive the iterator.
    CStyleIterator it(text);
    it.MoveTo(caret);
    m_style.Assign(it.m_style);
}

CDocumentDatabase* CTextRecordSink::GetDocument() { return m_text->GetDocument(); }

void CTextRecordSink::SetDefaultStyle() { m_style.SetDefault(); }

void KeepSimpleCharacterAttributes(CTextStyle& style)
{
    static const WORD kComposite[] = {
        OpBoldItalic, OpFillFromKind, OpOutlineFromIndex, 5, OpShadowFromIndex, OpOneColor, 11, OpRestoreNamed};
    for (WORD opcode : kComposite)
        SetStyleAttributeMixed(opcode, style);
}

ERRORCODE CTextRecordSink::InsertText(const WORD* codes, LONG count)
{
    if (count <= 0)
        return ERRORCODE_None;
    // The text goes in at the selection's end; selected characters are not replaced.
    const LONG at = std::clamp<LONG>(m_end, 0, m_text->GetLength());
    if (ERRORCODE error = m_text->InsertText(at, codes, count))
        return error;
    // The reduction works on a copy, so the current style keeps its composite attributes for the
    // caller.
    CTextStyle applied(m_text->GetDocument());
    applied.Assign(m_style);
    KeepSimpleCharacterAttributes(applied);
    if (m_text->ApplyCharStyle(at, at + count, applied) < 0)
        return ERRORCODE_Unexpected;
    m_start = m_end = at + count;
    return ERRORCODE_None;
}

void CTextRecordSink::SelectedParagraphs(LONG* first, LONG* last)
{
    TextPosition position;
    m_text->GetParagraphPosition(position, m_start, TRUE);
    *first = position.m_paragraph;
    m_text->GetParagraphPosition(position, m_end, FALSE);
    *last = position.m_paragraph;
}

ERRORCODE CTextRecordSink::SetParagraphStyle(const CTextStyle& style)
{
    LONG first = 0, last = 0;
    SelectedParagraphs(&first, &last);
    return CatchErrorcode([&] { m_text->ApplyParagraphStyle(first, last, style); });
}

ERRORCODE CTextRecordSink::SetParagraphTabs(const CTabStopList& tabs, BOOL merge)
{
    LONG first = 0, last = 0;
    SelectedParagraphs(&first, &last);
    ERRORCODE result = ERRORCODE_None;
    // Failure can arrive two ways here, as a thrown code or as the call's own answer, and both are
    // passed on.
    if (ERRORCODE error = CatchErrorcode([&] { result = m_text->SetParagraphTabs(first, last, tabs, merge); }))
        return error;
    return result;
}

ERRORCODE CTextRecordSink::ReplaceRange(LONG start, LONG end, const WORD* codes, LONG count)
{
    const LONG length = m_text->GetLength();
    start = std::clamp<LONG>(start, 0, length);
    // A reversed range becomes empty at its start: 8 to 5 turns into 8 to 8.
    end = std::clamp<LONG>(end, start, length);
    CTextStyle kept(m_text->GetDocument());
    {
        // The style has to be read before the insertion, while start still names the first
        // replaced character.
        CStyleIterator it(m_text);
        it.MoveTo(start);
        kept.Assign(it.m_style);
    }
    KeepSimpleCharacterAttributes(kept);
    // The new text goes in first, so the paragraph the old text lies in survives even when the
    // old text is all it holds.
    if (count > 0) {
        if (ERRORCODE error = m_text->InsertText(start, codes, count))
            return error;
        if (m_text->ApplyCharStyle(start, start + count, kept) < 0)
            return ERRORCODE_Unexpected;
    }
    // The old text now lies count places further on: replacing 5 to 8 by four codes inserts at 5
    // and then deletes three characters at 9.
    if (end > start)
        if (ERRORCODE error = m_text->DeleteText(start + count, end - start))
            return error;
    m_start = m_end = start + count;
    return ERRORCODE_None;
}

void CTextRecordSink::Select(LONG start, LONG end)
{
    const LONG length = m_text->GetLength();
    m_start = std::clamp<LONG>(std::min(start, end), 0, length);
    m_end = std::clamp<LONG>(std::max(start, end), 0, length);
}

void CTextRecordSink::GetSelection(LONG* start, LONG* end)
{
    *start = m_start;
    *end = m_end;
}

ERRORCODE CTextRecordSink::Reflow(LONG start, LONG end)
{
    // Repeated calls widen one range: 10 to 20 followed by 5 to 12 leaves 5 to 20. The start needs
    // its own test because -1 would win the minimum.
    m_reflowStart = m_reflowStart < 0 ? start : std::min(m_reflowStart, start);
    m_reflowEnd = std::max(m_reflowEnd, end);
    const ERRORCODE error = m_text->FlowWholeText();
    // ERRORCODE_NoCreator is answered as success, since the sink also serves records with no flow
    // function installed.
    return error == ERRORCODE_NoCreator ? ERRORCODE_None : error;
}
