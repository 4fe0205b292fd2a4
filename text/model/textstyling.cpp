// Applying styles to text: which style a paragraph starts with, and character and paragraph
// formatting of ranges, kept as the fewest stored changes.
#include <memory>

#include "storage/documentdatabase.h"
#include "storage/recordinterfaces.h"
#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// Takes one change out of a paragraph's own list and frees it. previous must be its direct
// predecessor, or 0 when the change heads the list and the paragraph entry points at it. That
// pointer is moved past the change before the change is freed.
void Unlink(CTextRecord* text, LONG paragraph, LONG previous, LONG index)
{
    const StyleChange change = text->GetStyleChange(index);
    if (previous == 0) {
        ParagraphEntry entry = text->GetParagraph(paragraph);
        entry.m_firstOwn = change.m_next;
        text->PutParagraph(paragraph, entry);
    } else {
        StyleChange before = text->GetStyleChange(previous);
        before.m_next = change.m_next;
        text->PutStyleChange(previous, before);
    }
    text->FreeStyleChange(index, TRUE);
}

// The newest change comes first: linking A and then B gives a list read as B, A.
void LinkOwnAtHead(CTextRecord* text, LONG paragraph, StyleChange change)
{
    ParagraphEntry entry = text->GetParagraph(paragraph);
    change.m_next = entry.m_firstOwn;
    entry.m_firstOwn = text->NewStyleChange(&change);
    text->PutParagraph(paragraph, entry);
}

// Frees the own changes whose opcode the test accepts.
template <class Test>
void FreeOwnChanges(CTextRecord* text, LONG paragraph, Test test)
{
    // previous stays on the last kept change, so in a list 5, 8, 9 freeing 8 makes 5 lead to 9.
    // The guard turns a list that loops back on itself into an error.
    LONG previous = 0;
    LONG guard = text->ListLimit();
    for (LONG i = text->GetParagraph(paragraph).m_firstOwn; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        const StyleChange change = text->GetStyleChange(i);
        const LONG next = change.m_next;
        if (test(change.Opcode()))
            Unlink(text, paragraph, previous, i);
        else
            previous = i;
        i = next;
    }
}

}  // namespace

// Starts from the paragraph's named style, or from the document default when that record cannot be
// had or is of another type. Without own changes the result is the base the setters below compare
// against, and it is returned before text scaling. With them, the list is applied from its head
// and the metrics are recomputed once, if an active character change was among them.
void CTextRecord::GetParagraphStyle(LONG paragraph, CTextStyle& style, BOOL withOwnChanges)
{
    const ParagraphEntry entry = GetParagraph(paragraph);
    CDocumentDatabase* document = GetDocument();
    BOOL named = FALSE;
    if (entry.m_style != 0 && document) {
        ERRORCODE error = 0;
        CDatabaseRecord* record = document->LockRecord(entry.m_style, &error, CStyleRecordBase::kType, FALSE);
        if (auto* styleRecord = dynamic_cast<CStyleRecordBase*>(record)) {
            style.Assign(*styleRecord->GetStyleValue());
            named = TRUE;
        }
        if (record)
            ReleaseRecord(record);
    }
    if (!named) {
        // SetDefault finds the text server through the style's database, so a style without one
        // gets the text's document first.
        if (!style.GetDatabase())
            style.SetDatabase(document);
        style.SetDefault();
    }
    if (!withOwnChanges)
        return;
    BOOL character = FALSE;
    LONG guard = ListLimit();
    for (LONG i = entry.m_firstOwn; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = GetStyleChange(i);
        ApplyStyleChange(change, FALSE, style);
        if (change.Opcode() <= kLastCharacterOpcode && !(change.m_kind & kChangeInactive))
            character = TRUE;
        i = change.m_next;
    }
    if (character)
        style.UpdateMetrics();
    ApplyTextScale(style);
}

// Brings one attribute to the wanted value with the least stored, and answers whether the list
// changed. If the base already has the value, an existing own change is unlinked; otherwise it is
// updated or a new one linked. With base bold 0, asking for 1 adds a change and asking for 0 again
// removes it.
BOOL CTextRecord::SetOwnChange(LONG paragraph, const CTextStyle& base, const CTextStyle& wanted, WORD opcode)
{
    const BOOL equal = IsStyleAttributeEqual(opcode, wanted, base);
    StyleChange prepared;
    if (!equal)
        prepared = MakeStyleChange(opcode, wanted, base);
    LONG previous = 0;
    LONG guard = ListLimit();
    for (LONG i = GetParagraph(paragraph).m_firstOwn; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = GetStyleChange(i);
        if (change.Opcode() == opcode) {
            if (equal) {
                Unlink(this, paragraph, previous, i);
                return TRUE;
            }
            if (change.m_value == prepared.m_value)
                return FALSE;
            // Replacing in place bypasses Unlink and LinkOwnAtHead, so the kind 0 face uses are
            // moved here, the new face taken before the old one is let go.
            if (opcode == OpFace)
                if (CDocumentDatabase* document = GetDocument()) {
                    if (prepared.m_value > 0)
                        document->AddRefFontFace(prepared.m_value, 0);
                    if (change.m_value > 0)
                        document->ReleaseFontFace(change.m_value, 0);
                }
            change.m_value = prepared.m_value;
            PutStyleChange(i, change);
            return TRUE;
        }
        previous = i;
        i = change.m_next;
    }
    if (equal)
        return FALSE;
    LinkOwnAtHead(this, paragraph, prepared);
    return TRUE;
}

// Without a style the source equals the base, so SetOwnChange drops the matching own changes and
// the paragraph's base style shows through.
void CTextRecord::SetParagraphCharStyle(LONG paragraph, const CTextStyle* style)
{
    CTextStyle base(GetDocument());
    GetParagraphStyle(paragraph, base, FALSE);
    CTextStyle source(GetDocument());
    source.Assign(style ? *style : base);
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (IsStyleAttributeSet(opcode, source))
            SetOwnChange(paragraph, base, source, opcode);
}

// A last that is negative or too large means the last paragraph. The result counts altered
// paragraphs, not attributes.
LONG CTextRecord::ApplyParagraphStyle(LONG first, LONG last, const CTextStyle& style)
{
    const LONG count = GetParagraphCount();
    if (first < 0)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    LONG changed = 0;
    for (LONG p = first; p <= last; ++p) {
        CTextStyle base(GetDocument());
        GetParagraphStyle(p, base, FALSE);
        BOOL any = FALSE;
        for (WORD opcode = kFirstParagraphOpcode; opcode <= kLastParagraphOpcode; ++opcode)
            if (IsStyleAttributeSet(opcode, style) && SetOwnChange(p, base, style, opcode))
                any = TRUE;
        if (any)
            ++changed;
    }
    return changed;
}

// Unlike ApplyParagraphStyle, this neither clamps the range nor skips a mixed attribute, so the
// caller must pass existing paragraphs and a set value.
LONG CTextRecord::SetParagraphAttribute(LONG first, LONG last, const CTextStyle& style, WORD opcode)
{
    LONG count = 0;
    for (LONG p = first; p <= last; ++p) {
        CTextStyle base(GetDocument());
        GetParagraphStyle(p, base, FALSE);
        count += SetOwnChange(p, base, style, opcode) ? 1 : 0;
    }
    return count;
}

// Works out the tabs wanted, frees the old tab changes and stores only the difference from the
// base. With base tabs at 0x10000 and 0x20000 and wanted ones at 0x10000 and 0x30000, it stores a
// tab at 0x30000 and a removal at 0x20000. Failures are thrown, not returned.
ERRORCODE CTextRecord::SetParagraphTabs(LONG first, LONG last, const CTabStopList& tabs, BOOL merge)
{
    for (LONG p = first; p <= last; ++p) {
        CTextStyle base(GetDocument());
        GetParagraphStyle(p, base, FALSE);
        CTextStyle current(GetDocument());
        CTabStopList target;
        if (merge) {
            GetParagraphStyle(p, current, TRUE);
            for (int i = 0; i < tabs.GetCount(); ++i) {
                const TabStop tab = tabs.GetTab(i);
                // Clearing the position first keeps a single tab there; a kind of -1 then leaves
                // it empty.
                current.m_tabs.RemoveTabs(tab.m_position);
                if (tab.m_kind != -1 && current.m_tabs.AddTab(tab))
                    ThrowErrorcode(ERRORCODE_OutOfMemory);
            }
            current.m_tabs.m_interval = tabs.m_interval;
            if (target.Copy(current.m_tabs))
                ThrowErrorcode(ERRORCODE_OutOfMemory);
        } else if (target.Copy(tabs)) {
            ThrowErrorcode(ERRORCODE_OutOfMemory);
        }
        // Has to follow the merge above, which reads the current style through these very changes.
        FreeOwnChanges(this, p, [](WORD opcode) { return opcode == OpTabStop || opcode == OpTabInterval; });
        for (int i = 0; i < target.GetCount(); ++i) {
            const TabStop tab = target.GetTab(i);
            const int held = base.m_tabs.FindTab(tab.m_position);
            if (tab.m_kind == -1 || (held >= 0 && base.m_tabs.GetTab(held) == tab))
                continue;
            StyleChange change;
            CTabStopList::TabToChange(tab, &change);
            LinkOwnAtHead(this, p, change);
        }
        for (int i = 0; i < base.m_tabs.GetCount(); ++i) {
            TabStop tab = base.m_tabs.GetTab(i);
            if (target.FindTab(tab.m_position) >= 0)
                continue;
            tab.m_kind = -1;
            StyleChange change;
            CTabStopList::TabToChange(tab, &change);
            LinkOwnAtHead(this, p, change);
        }
        if (target.m_interval != kMixedLong && target.m_interval != base.m_tabs.m_interval) {
            StyleChange change;
            change.m_kind = OpTabInterval;
            change.m_value = target.m_interval;
            change.m_previous = base.m_tabs.m_interval;
            LinkOwnAtHead(this, p, change);
        }
    }
    return 0;
}

namespace {

// Formats [p, e) of one paragraph (positions from the paragraph's start); answers the number
// of changes added or removed.
LONG FormatParagraphPart(CTextRecord* text, LONG paragraph, LONG length, LONG p, LONG e, const CTextStyle& style)
{
    // Walks up to p so that m_style holds what is in force before it. New changes then go in at p,
    // overridden ones up to e are removed, and the earlier look is put back at e. Turning bold on
    // over [3, 7) of 10 plain characters adds a change at 3 and one at 7, so the count is 2.
    CStyleIterator it(nullptr);
    it.m_text = text;
    it.m_style.SetDatabase(text->GetDocument());
    it.StartParagraph(paragraph, p);
    while (it.NextChangePosition() < p) {
        it.Advance();
        if (!it.HasNode())
            ThrowErrorcode(ERRORCODE_Unexpected);
        it.ApplyCurrent(FALSE);
    }
    LONG count = 0;
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (IsStyleAttributeSet(opcode, style) && !IsStyleAttributeEqual(opcode, style, it.m_style)) {
            it.AddChange(MakeStyleChange(opcode, style, it.m_style));
            ++count;
        }
    // Removed changes are first applied to m_style, which thus goes on describing the text as it
    // was and shows at e what to restore. A change exactly at e is absorbed too.
    while (it.HasNode() && it.NextChangePosition() <= e && it.m_node.m_next != 0) {
        it.Advance();
        if (IsStyleAttributeSet(it.m_node.Opcode(), style)) {
            it.ApplyCurrent(FALSE);
            it.RemoveCurrent();
            ++count;
        }
    }
    // The paragraph's end needs no closing change, since the next paragraph starts from its own
    // style.
    if (e == length)
        return count;
    // The walk may have ended in a run beyond e; the closing changes need the run that e falls in.
    it.m_position = TextPosition{e, paragraph, e};
    if (it.m_runStart > e)
        it.StepBack();
    if (it.m_runStart > e || !it.HasNode())
        ThrowErrorcode(ERRORCODE_Unexpected);
    for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
        if (IsStyleAttributeSet(opcode, style) && !IsStyleAttributeEqual(opcode, it.m_style, style)) {
            it.AddChange(MakeStyleChange(opcode, it.m_style, style));
            ++count;
        }
    return count;
}

}  // namespace

// A last below 1 or past the end means the end of the text, and an empty range gives 0. An error
// gives -1, without undoing here what was already formatted.
LONG CTextRecord::ApplyCharStyle(LONG first, LONG last, const CTextStyle& style)
{
    LONG count = 0;
    const ERRORCODE error = CatchErrorcode([&] {
        CTextStyle local(GetDocument());
        local.Assign(style);
        const LONG length = GetLength();
        if (first < 0)
            first = 0;
        if (last < 1 || last > length)
            last = length;
        if (first >= last)
            return;
        TextPosition at;
        GetParagraphPosition(at, first, TRUE);
        LONG paragraph = at.m_paragraph;
        // The paragraph's start in the whole text. With paragraphs of 10 and 20, the range 5 to 15
        // becomes [5, 10) of the first and [0, 5) of the second.
        LONG start = first - at.m_offset;
        LONG f = first;
        const LONG paragraphs = GetParagraphCount();
        while (f < last && paragraph < paragraphs) {
            const LONG size = GetParagraph(paragraph).m_length;
            const LONG end = start + size;
            const LONG e = end < last ? end : last;
            if (e > f)
                count += FormatParagraphPart(this, paragraph, size, f - start, e - start, local);
            f = e;
            start = end;
            ++paragraph;
        }
    });
    return error ? -1 : count;
}
