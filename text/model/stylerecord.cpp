/*
 * Stores a named style as a database record, and works out the text style in force at a position
 * by replaying changes over a paragraph's base style. The iterator starts at the paragraph's head
 * node, index -1, and follows the linked run list, adding up run lengths to learn where the next
 * change begins. Its m_node is a copy, so an edit must be written back with PutChangeNode. Advance
 * and StepBack move the node but leave m_style alone; applying a change is a separate step.
 * Damaged lists end in a thrown error code, which the record's own Read and Write turn into a
 * return value.
 */
#include "text/model/stylerecord.h"

#include <new>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"
#include "text/model/styledescriptors.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

// ---- style record --------------------------------------------------------------------------------------

CStyleRecord::CStyleRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CStyleRecordBase(number, database, type, slot), m_style(dynamic_cast<CDocumentDatabase*>(database), 0)
{}

// A null argument gives a record with an empty style; otherwise it is taken as a StyleTemplate to
// copy from. On failure the half-built record is deleted and *record is null, so the caller has
// nothing to free.
ERRORCODE CreateStyleRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record)
{
    auto* style = new (std::nothrow) CStyleRecord(number, database, type, slot, argument);
    *record = style;
    if (!style)
        return ERRORCODE_OutOfMemory;
    const auto* pattern = reinterpret_cast<const StyleTemplate*>(argument);
    if (!pattern)
        return 0;
    ERRORCODE error = style->m_name.Set(pattern->m_name);
    if (error == 0)
        error = CatchErrorcode([&] {
            style->m_kind = pattern->m_kind;
            if (pattern->m_style)
                style->m_style.Assign(*pattern->m_style);
            // Set after Assign, so that the style names this record whatever number the template's
            // style held.
            style->m_style.m_styleRecord = number;
        });
    if (error) {
        delete style;
        *record = nullptr;
    }
    return error;
}

ERRORCODE CStyleRecord::Read(CStorageDevice* device)
{
    return CatchErrorcode([&] {
        BYTE block[kBlockSize] = {};
        // Errors that come back as values are rethrown, so that CatchErrorcode ends the read
        // before a later part is taken from the wrong place in the stream.
        if (ERRORCODE error = device->ReadSized(block, kBlockSize))
            ThrowErrorcode(error);
        m_kind = static_cast<int16_t>(GetWord(block));
        m_flags = static_cast<DWORD>(GetLong(block + 2));
        m_useCount = GetLong(block + 6);
        if (ERRORCODE error = m_name.Read(device))
            ThrowErrorcode(error);
        // The style is bound to the document before its data is read. A database of another class
        // gives null here.
        m_style.SetDatabase(dynamic_cast<CDocumentDatabase*>(m_database));
        m_style.Read(device);
    });
}

ERRORCODE CStyleRecord::Write(CStorageDevice* device)
{
    return CatchErrorcode([&] {
        BYTE block[kBlockSize];
        PutWord(block, static_cast<WORD>(m_kind));
        PutLong(block + 2, static_cast<LONG>(m_flags));
        PutLong(block + 6, m_useCount);
        if (ERRORCODE error = device->WriteSized(block, kBlockSize))
            ThrowErrorcode(error);
        if (ERRORCODE error = m_name.Write(device))
            ThrowErrorcode(error);
        m_style.Write(device);
    });
}

LONG CStyleRecord::GetStoredSize(CStorageDevice* device)
{
    // Must count the same three parts that Write puts out; a change to one needs the same change
    // to the other.
    return device->SizeOfSized(kBlockSize) + m_name.GetStoredSize(device) + m_style.GetStoredSize(device);
}

// ---- style iterator ------------------------------------------------------------------------------------

CStyleIterator::CStyleIterator(CTextRecord* text) { SetText(text); }

// A null text leaves the iterator without a node, and MoveTo and MergeRangeStyle then return at
// once. The face is released while the style is still bound to the previous document.
void CStyleIterator::SetText(CTextRecord* text)
{
    m_style.ReleaseFace();
    m_nodeIndex = 0;
    m_previousIndex = 0;
    m_text = text;
    if (text) {
        m_style.SetDatabase(text->GetDocument());
        m_position = TextPosition();
        Sync(TRUE);
    }
}

void CStyleIterator::MoveTo(LONG position)
{
    if (!m_text)
        return;
    m_text->GetParagraphPosition(m_position, position, FALSE);
    Sync(FALSE);
}

void CStyleIterator::Fetch()
{
    // Index 0 is the end of the list. m_node then keeps the last node's data, so HasNode must be
    // asked before m_node is used.
    if (m_nodeIndex == 0)
        return;
    m_node = m_text->GetChangeNode(m_position.m_paragraph, m_nodeIndex);
    if (m_node.m_runLength < 0 || m_node.m_runLength > kMaxTextLength)
        ThrowErrorcode(ERRORCODE_Unexpected);
}

// Loads the paragraph's base style and goes back to the head node. Clearing m_synced lets the next
// Sync in this paragraph walk forward from here.
void CStyleIterator::ResetToParagraph()
{
    m_text->GetParagraphStyle(m_position.m_paragraph, m_style, TRUE);
    m_nodeIndex = -1;
    m_previousIndex = 0;
    m_steps = 0;
    Fetch();
    m_runStart = ParagraphStart();
    if (m_runStart < 0 || m_runStart > kMaxTextLength)
        ThrowErrorcode(ERRORCODE_Unexpected);
    m_synced = TextPosition();
    m_resetParagraph = m_position.m_paragraph;
}

void CStyleIterator::StartParagraph(LONG paragraph, LONG offset)
{
    m_position = TextPosition{offset, paragraph, offset};
    ResetToParagraph();
}

const TextPosition& CStyleIterator::Sync(BOOL restart)
{
    // Changes cannot be undone from m_style, so a move backwards or into another paragraph replays
    // from the paragraph's head. A move forward goes on from the current node.
    if (restart || m_position.m_paragraph != m_resetParagraph || m_position.m_position < m_synced.m_position)
        ResetToParagraph();
    BOOL applied = FALSE;
    // A change at the position itself counts as in force. With a head run of 5 and a next run of
    // 3, position 4 applies nothing, while position 5 applies the second node and the next change
    // is then at 8.
    while (HasNode() && NextChangePosition() <= m_position.m_position) {
        Advance();
        if (!HasNode())
            break;
        ApplyCurrent(FALSE);
        applied = TRUE;
    }
    // Metrics are brought up to date once for the whole batch, which is why ApplyCurrent gets
    // FALSE in the loop.
    if (applied)
        m_style.UpdateMetrics();
    m_synced = m_position;
    return m_position;
}

LONG CStyleIterator::NextChangePosition() const { return HasNode() ? m_runStart + m_node.m_runLength : -1; }

void CStyleIterator::Advance()
{
    if (!HasNode())
        return;
    // A list that loops or outgrows the array is damaged.
    if (++m_steps > m_text->ListLimit())
        ThrowErrorcode(ERRORCODE_Unexpected);
    m_previousIndex = m_nodeIndex;
    // The run length must be added before Fetch replaces m_node with the next node.
    m_runStart += m_node.m_runLength;
    if (m_runStart > kMaxTextLength)
        ThrowErrorcode(ERRORCODE_Unexpected);
    m_nodeIndex = m_node.m_next;
    Fetch();
}

// Goes back one node at most, since only one previous index is kept; a second call in a row does
// nothing. m_style keeps changes already applied.
void CStyleIterator::StepBack()
{
    if (m_previousIndex == 0)
        return;
    m_nodeIndex = m_previousIndex;
    m_previousIndex = 0;
    --m_steps;
    Fetch();
    m_runStart -= m_node.m_runLength;
}

void CStyleIterator::ApplyCurrent(BOOL updateMetrics)
{
    // The head node has a run length but no change to apply, so only indexes above 0 count.
    if (m_nodeIndex > 0)
        ApplyStyleChange(m_node, updateMetrics, m_style);
}

// Puts a change at m_position without applying it to m_style. Inside a paragraph it splits the
// current run, whose node must cover the position; at offset 0 it goes into the paragraph's own
// list, which holds one entry per opcode as far as this method fills it.
void CStyleIterator::AddChange(const StyleChange& pattern)
{
    const LONG paragraph = m_position.m_paragraph;
    if (m_position.m_offset > 0) {
        if (!HasNode() || m_position.m_position < m_runStart || m_position.m_position > m_runStart + m_node.m_runLength)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = pattern;
        change.m_next = m_node.m_next;
        // For a run starting at 4 with length 10 and a position of 7, the current node keeps 3 and
        // the new one takes 7, so the total is unchanged.
        const LONG split = m_position.m_position - m_runStart;
        change.m_runLength = m_node.m_runLength - split;
        const LONG index = m_text->NewStyleChange(&change);
        m_node.m_runLength = split;
        m_node.m_next = index;
        m_text->PutChangeNode(paragraph, m_nodeIndex, m_node);
        Advance();
        return;
    }
    // At a paragraph start the change belongs to the paragraph's own changes.
    ParagraphEntry entry = m_text->GetParagraph(paragraph);
    const WORD opcode = pattern.Opcode();
    LONG guard = m_text->ListLimit();
    for (LONG i = entry.m_firstOwn; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange own = m_text->GetStyleChange(i);
        if (own.Opcode() == opcode) {
            CDocumentDatabase* document = m_text->GetDocument();
            // The new face gains its reference before the old one loses its own, so a face
            // replaced by itself never drops to no references in between.
            if (opcode == OpFace && document) {
                if (pattern.m_value > 0)
                    document->AddRefFontFace(pattern.m_value, 0);
                if (own.m_value > 0)
                    document->ReleaseFontFace(own.m_value, 0);
            }
            // Keeps the previous size relative to what lay below the own change. If that was 20
            // over 10 and the pattern is 30 over 20, the previous value becomes 20 * 10 / 20 = 10,
            // giving 30 over 10. A zero value is skipped, as it would be the divisor.
            if (opcode == OpSize && own.m_value != 0)
                own.m_previous = MulDiv64(pattern.m_previous, own.m_previous, own.m_value);
            own.m_extra = pattern.m_extra;
            own.m_value = pattern.m_value;
            m_text->PutStyleChange(i, own);
            return;
        }
        i = own.m_next;
    }
    StyleChange change = pattern;
    change.m_next = entry.m_firstOwn;
    entry.m_firstOwn = m_text->NewStyleChange(&change);
    m_text->PutParagraph(paragraph, entry);
    Fetch();
}

// Unlinks the current node and gives its run to the one before, so the paragraph's run total stays
// the same. The previous index must be known: after a StepBack or another RemoveCurrent, an
// Advance has to come first. On the head node it does nothing.
void CStyleIterator::RemoveCurrent()
{
    if (m_nodeIndex == -1)
        return;
    if (m_nodeIndex <= 0 || m_previousIndex == 0)
        ThrowErrorcode(ERRORCODE_Unexpected);
    const LONG paragraph = m_position.m_paragraph;
    const StyleChange removed = m_node;
    const LONG removedIndex = m_nodeIndex;
    StyleChange previous = m_text->GetChangeNode(paragraph, m_previousIndex);
    m_runStart -= previous.m_runLength;
    previous.m_runLength += removed.m_runLength;
    previous.m_next = removed.m_next;
    m_text->PutChangeNode(paragraph, m_previousIndex, previous);
    m_text->FreeStyleChange(removedIndex, TRUE);
    m_nodeIndex = m_previousIndex;
    m_node = previous;
    m_previousIndex = 0;
    --m_steps;
}

void CStyleIterator::MergeRangeStyle(LONG first, LONG last, CTextStyle& style)
{
    if (!m_text)
        return;
    MoveTo(first);
    const LONG paragraphs = m_text->GetParagraphCount();
    BOOL firstParagraph = TRUE;
    LONG start = first;
    for (LONG guard = 0; guard <= paragraphs && start < last && m_position.m_paragraph < paragraphs; ++guard) {
        const LONG paragraphEnd = ParagraphStart() + m_text->GetParagraph(m_position.m_paragraph).m_length;
        // The end of the range is exclusive. With last 10 and a paragraph ending at 12, e is 9, so
        // a change beginning at 10 is not counted.
        const LONG e = last - 1 < paragraphEnd ? last - 1 : paragraphEnd;
        if (firstParagraph) {
            // The style at the first position is what later ones are held against. An empty range
            // never gets here and leaves the caller's style as it was.
            style.Assign(m_style);
            firstParagraph = FALSE;
        } else {
            MoveTo(start);
            for (WORD op = kFirstParagraphOpcode; op <= kLastParagraphOpcode; ++op)
                if (!IsStyleAttributeEqual(op, style, m_style))
                    SetStyleAttributeMixed(op, style);
            for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
                if (!IsStyleAttributeEqual(op, style, m_style))
                    SetStyleAttributeMixed(op, style);
        }
        while (HasNode() && NextChangePosition() <= e) {
            Advance();
            if (!HasNode())
                break;
            // A change inside the range marks its attribute mixed without comparing values, even
            // when it sets the same value again.
            SetStyleAttributeMixed(m_node.Opcode(), style);
        }
        // A damaged paragraph of no length would restart the walk at the same place for every
        // entry the array holds: the range must move on or the merge is done.
        if (e >= paragraphEnd && m_position.m_paragraph + 1 < paragraphs && paragraphEnd > start)
            start = paragraphEnd;
        else
            break;
        if (e >= last - 1)
            break;
    }
}
