// Inserting and deleting text: the characters, the paragraph entries, the run lists and the
// frames' first characters change together.
#include <algorithm>
#include <vector>

#include "storage/documentdatabase.h"
#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// The node of the paragraph's run list that receives characters inserted at offset k: the
// first whose run ends at or after k (an insertion at a run boundary joins the earlier run).
// 0 when the runs fall short of k.
LONG ReceivingNode(CTextRecord* text, LONG paragraph, LONG k)
{
    // With a head run of 5 and a next run of 3, k = 5 gives the head (-1) and k = 6 the next node.
    // The sum is 64-bit, so damaged run lengths cannot overflow it.
    const ParagraphEntry entry = text->GetParagraph(paragraph);
    int64_t end = entry.m_head.m_runLength;
    if (end >= k)
        return -1;
    LONG guard = text->ListLimit();
    for (LONG i = entry.m_head.m_next; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        const StyleChange change = text->GetStyleChange(i);
        end += change.m_runLength;
        if (end >= k)
            return i;
        i = change.m_next;
    }
    return 0;
}

}  // namespace

// Inserts in chunks that each end after a code 10 or at the end of the input, splitting the
// paragraph after each code 10. A position equal to the text length appends.
ERRORCODE CTextRecord::InsertText(LONG position, const WORD* codes, LONG count, LONG frame)
{
    TextPosition at;
    LONG inserted = 0;
    LONG oldParagraphs = 0;
    ERRORCODE error = CatchErrorcode([&] {
        if (position < 0 || position > GetLength())
            ThrowErrorcode(ERRORCODE_OutOfRange);
        GetParagraphPosition(at, position, TRUE);
        oldParagraphs = GetParagraphCount();
        if (oldParagraphs == 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        LONG p = at.m_paragraph;
        LONG k = at.m_offset;
        while (inserted < count) {
            LONG i = 0;
            while (inserted + i < count && codes[inserted + i] != 10)
                ++i;
            if (inserted + i < count)
                ++i;
            // The characters first: when they cannot go in, nothing of this chunk is counted.
            const LONG node = ReceivingNode(this, p, k);
            InsertChars(position + inserted, codes + inserted, i);
            ParagraphEntry entry = GetParagraph(p);
            entry.m_length += i;
            if (node == -1)
                entry.m_head.m_runLength += i;
            PutParagraph(p, entry);
            if (node > 0) {
                StyleChange change = GetStyleChange(node);
                change.m_runLength += i;
                PutStyleChange(node, change);
            }
            inserted += i;
            // For the codes a, b, 10, c, d the first chunk is 3 long and splits at k + 3; the
            // other two then go in at offset 0 of the new paragraph.
            if (codes[inserted - 1] == 10) {
                SplitParagraph(p, k + i);
                ++p;
                k = 0;
            } else {
                k += i;
            }
        }
    });
    // Runs after an error as well, because the chunks already counted are in the text and the
    // frame starts must account for them. The first error is the one returned.
    if (inserted > 0) {
        const ERRORCODE moved =
            CatchErrorcode([&] { UpdateFrameStarts(at, inserted, GetParagraphCount() - oldParagraphs, frame); });
        if (error == 0)
            error = moved;
    }
    return error;
}

// Cuts paragraph p at offset k. The new paragraph n takes over the rest of the run list as it
// stands, then gets character changes of its own so that its text starts with the style in force
// at k.
void CTextRecord::SplitParagraph(LONG p, LONG k)
{
    const LONG n = p + 1;
    ParagraphEntry fresh = ParagraphEntry::Init();
    fresh.SetStyle(GetParagraph(p).m_style);
    InsertParagraphs(n, &fresh, 1);
    // An error from the copy is dropped, so the split still goes on to divide the lengths and
    // runs.
    CatchErrorcode([&] { CopyOwnChanges(n, p, this, TRUE); });

    ParagraphEntry old = GetParagraph(p);
    const LONG newLength = old.m_length - k;
    old.m_length = k;
    PutParagraph(p, old);

    CStyleIterator it(nullptr);
    // Setting m_text directly avoids the walk from position 0 that SetText would start, but the
    // style must then be given its document by hand.
    it.m_text = this;
    it.m_style.SetDatabase(GetDocument());
    it.StartParagraph(p, k);
    while (it.NextChangePosition() <= k && it.m_node.m_next != 0) {
        it.ApplyCurrent(FALSE);
        // A node that starts at k and also ends there has no text in p. It is applied first, so
        // its effect reaches n through atK, and then removed.
        if (it.m_nodeIndex > 0 && it.m_runStart == k)
            it.RemoveCurrent();
        it.Advance();
    }
    const LONG runEnd = it.NextChangePosition();
    if (runEnd < k)
        ThrowErrorcode(ERRORCODE_Unexpected);
    // Read again here because the own changes copied above may have altered the entry.
    ParagraphEntry next = GetParagraph(n);
    next.m_length = newLength;
    // With a head run of 4, a second run of 6 and k = 6, the run ends at 10: n's head gets 4 and
    // p's second node keeps 2.
    next.m_head.m_runLength = runEnd - k;
    next.m_head.m_next = it.m_node.m_next;
    PutParagraph(n, next);
    // Applied before the node is copied, since applying may update m_node and the stored copy
    // should carry that.
    it.ApplyCurrent(FALSE);
    StyleChange node = it.m_node;
    node.m_runLength = k - it.m_runStart;
    node.m_next = 0;
    // RemoveCurrent works from m_node. With the uncut node there, p would get back the run and the
    // link that now belong to n.
    it.m_node = node;
    PutChangeNode(p, it.m_nodeIndex, node);
    if (it.m_nodeIndex > 0 && node.m_runLength == 0)
        it.RemoveCurrent();
    it.m_style.UpdateMetrics();

    CTextStyle atK(it.m_style);
    if (newLength == 0) {
        SetParagraphCharStyle(n, &atK);
        return;
    }
    // Offset 0 makes AddChange write to the paragraph's own changes instead of splitting a run.
    it.StartParagraph(n, 0);
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (!IsStyleAttributeEqual(opcode, atK, it.m_style))
            it.AddChange(MakeStyleChange(opcode, atK, it.m_style));
}

// Deletes up to count characters, fewer when the text ends sooner. The characters go first, then
// paragraph entries are dropped or joined, and the runs of the one paragraph left in part are cut
// last.
ERRORCODE CTextRecord::DeleteText(LONG position, LONG count, LONG frame)
{
    return CatchErrorcode([&] {
        const LONG length = GetLength();
        if (position < 0 || position > length || count < 0)
            ThrowErrorcode(ERRORCODE_OutOfRange);
        if (count > length - position)
            count = length - position;
        if (count == 0)
            return;
        TextPosition at;
        GetParagraphPosition(at, position, TRUE);
        const LONG oldParagraphs = GetParagraphCount();
        RemoveChars(position, count);
        const LONG p = at.m_paragraph;
        const LONG k = at.m_offset;
        LONG c = count;
        // The paragraphs the range swallows are found first and then joined or removed together,
        // so that a range over many paragraphs costs what it touches once.
        const LONG paragraphs = GetParagraphCount();
        LONG next = p + 1;
        int64_t a = GetParagraph(p).m_length - int64_t(k);
        if (k == 0) {
            // Whole paragraphs from p on go while a following one remains.
            LONG first = p;
            // With lengths 4, 5 and 6 and 9 characters deleted, c falls from 9 to 5 to 0 and two
            // entries go. The last paragraph is never dropped, so the text keeps at least one.
            while (a <= c && first < paragraphs - 1) {
                c -= static_cast<LONG>(a);
                ++first;
                a = GetParagraph(first).m_length;
            }
            RemoveParagraphs(p, first - p);
        } else {
            // The code 10 ending p lies in the range: p takes in the following paragraphs.
            while (a <= c && next < paragraphs)
                a += GetParagraph(next++).m_length;
            MergeFollowingParagraphs(p, next - p - 1);
        }
        if (c > 0) {
            const LONG cut = a < c ? static_cast<LONG>(a) : c;
            ParagraphEntry entry = GetParagraph(p);
            entry.m_length -= cut;
            PutParagraph(p, entry);
            CutRuns(p, k, cut);
        }
        UpdateFrameStarts(at, -count, GetParagraphCount() - oldParagraphs, frame);
    });
}

// Takes c characters at offset k out of the run list. Changes that come to start at k are folded
// into the run before them, and only their net effect is put back as new changes, so ones that
// cancel out leave no node.
void CTextRecord::CutRuns(LONG paragraph, LONG k, LONG c)
{
    // The entry's length is already the new one.
    const LONG newLength = GetParagraph(paragraph).m_length;
    CStyleIterator it(nullptr);
    it.m_text = this;
    it.m_style.SetDatabase(GetDocument());
    it.StartParagraph(paragraph, k);
    CTextStyle before(GetDocument());
    BOOL saved = FALSE;
    BOOL removed = FALSE;
    BOOL arrived = FALSE;  // the current node's change is not yet applied
    for (;;) {
        const LONG start = it.m_runStart;
        const LONG end = start + it.m_node.m_runLength;
        const BOOL atK = start == k && it.m_nodeIndex > 0;
        if (start < k && end <= k) {
            if (arrived)
                it.ApplyCurrent(FALSE);
        } else if (c > 0 || atK) {
            LONG o = end - k;
            if (o > c)
                o = c;
            if (o > 0) {
                it.m_node.m_runLength -= o;
                PutChangeNode(paragraph, it.m_nodeIndex, it.m_node);
                c -= o;
            }
            if (atK) {
                if (!saved) {
                    // Saved once, before the first change at k is applied: this is the style the
                    // text before k ends with, which the net effect is measured against.
                    before.Assign(it.m_style);
                    saved = TRUE;
                }
                it.ApplyCurrent(FALSE);
                it.RemoveCurrent();
                removed = TRUE;
            } else if (arrived) {
                it.ApplyCurrent(FALSE);
            }
        } else {
            break;
        }
        if (it.m_node.m_next == 0)
            break;
        // Once the cut is done the walk goes on only while another node starts exactly at k, so
        // that changes stacked there are folded in as well.
        if (c == 0 && it.NextChangePosition() != k)
            break;
        it.Advance();
        arrived = TRUE;
    }
    // The runs held fewer characters than were to be cut, so list and paragraph length disagree.
    if (c > 0)
        ThrowErrorcode(ERRORCODE_Unexpected);
    // With no text after k there is nothing left for the removed changes to style.
    if (!removed || k == newLength)
        return;
    it.m_style.UpdateMetrics();
    before.UpdateMetrics();
    it.m_position = TextPosition{k, paragraph, k};
    if (it.m_runStart > k)
        it.StepBack();
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (!IsStyleAttributeEqual(opcode, before, it.m_style))
            it.AddChange(MakeStyleChange(opcode, it.m_style, before));
}

void CTextRecord::MergeWithNextParagraph(LONG p) { MergeFollowingParagraphs(p, 1); }

// Joins the n paragraphs after p to it by linking their run lists end to end; n is cut down to
// what exists. Entries stay in place until the end, so q remains a valid index throughout.
void CTextRecord::MergeFollowingParagraphs(LONG p, LONG n)
{
    if (n > GetParagraphCount() - 1 - p)
        n = GetParagraphCount() - 1 - p;
    if (n <= 0)
        return;
    // One budget for every list walk of the join: each node is passed once unless the lists
    // are damaged into sharing or looping, which then ends the walk.
    int64_t budget = int64_t(ListLimit()) + n;
    LONG last = -1;
    StyleChange lastNode = GetParagraph(p).m_head;
    const auto walkToEnd = [&] {
        while (lastNode.m_next != 0) {
            if (--budget < 0)
                ThrowErrorcode(ERRORCODE_Unexpected);
            last = lastNode.m_next;
            lastNode = GetStyleChange(last);
        }
    };
    walkToEnd();
    int64_t length = GetParagraph(p).m_length;
    for (LONG q = p + 1; q <= p + n; ++q) {
        ParagraphEntry next = GetParagraph(q);
        // The new node takes over the joined head's run length and link, and names that
        // paragraph's style, so its text does not simply go on in p's style.
        StyleChange restore = next.m_head;
        restore.m_kind = OpRestoreNamed;
        restore.m_value = next.m_style;
        const LONG restoreIndex = NewStyleChange(&restore);
        // The entry lets go of its lists before it is removed, because their nodes now belong to p
        // or are freed below.
        next.m_head.m_runLength = 0;
        next.m_head.m_next = 0;
        const LONG ownList = next.m_firstOwn;
        next.m_firstOwn = 0;
        length += next.m_length;
        next.m_length = 0;
        PutParagraph(q, next);
        lastNode.m_next = restoreIndex;
        PutChangeNode(p, last, lastNode);

        // The joined paragraph's own character changes apply where its text now starts.
        LONG after = restoreIndex;
        for (LONG i = ownList; i != 0;) {
            if (--budget < 0)
                ThrowErrorcode(ERRORCODE_Unexpected);
            StyleChange own = GetStyleChange(i);
            const LONG nextOwn = own.m_next;
            // Paragraph attributes of the joined paragraph are dropped, as p's own apply to the
            // whole.
            if (own.Opcode() >= kFirstParagraphOpcode) {
                FreeStyleChange(i, TRUE);
            } else {
                StyleChange before = GetStyleChange(after);
                // Each own change takes the run of the node before it, which is left with 0. A
                // restore node of 6 followed by two own changes ends as 0, 0, 6, all taking effect
                // at the same place and in list order.
                own.m_runLength = before.m_runLength;
                own.m_next = before.m_next;
                before.m_runLength = 0;
                before.m_next = i;
                PutStyleChange(after, before);
                PutStyleChange(i, own);
                after = i;
            }
            i = nextOwn;
        }
        last = after;
        lastNode = GetStyleChange(after);
        walkToEnd();
    }
    // Read again because linking may have changed p's head node, which an older copy would
    // overwrite.
    ParagraphEntry merged = GetParagraph(p);
    merged.m_length = static_cast<LONG>(std::min<int64_t>(length, kMaxTextLength));
    PutParagraph(p, merged);
    RemoveParagraphs(p + 1, n);
}
