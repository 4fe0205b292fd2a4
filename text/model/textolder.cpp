// Texts of older generations: the version-0 form of text records, whose composite changes are
// expanded into the detailed ones, and texts built from an older text object's characters and
// 8-byte style holders.
#include <algorithm>
#include <vector>

#include "storage/documentdatabase.h"
#include "text/model/styledescriptors.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// The detailed opcodes a composite opcode of older texts stands for, first the one the change
// itself becomes.
std::vector<WORD> Expansion(WORD opcode)
{
    switch (opcode) {
    case OpFillFromKind: return {OpFillKind, OpFillColor};
    case OpOutlineFromIndex: return {OpOutlineKind, OpOutlineOn, OpOutlineWidth, OpOutlineExtra, OpOutlineColor};
    case OpShadowFromIndex: return {OpShadowKind, OpShadowOn, OpShadowX, OpShadowY, OpShadowExtra, OpShadowColor};
    case OpOneColor: return {OpFillColor, OpOutlineColor, OpShadowColor};
    default: return {};
    }
}

// The own change of the opcode other than the one at except, and whether it comes before it.
LONG FindOwn(CTextRecord* text, LONG first, WORD opcode, LONG except, BOOL* before)
{
    *before = TRUE;
    LONG guard = text->ListLimit();
    for (LONG i = first; i != 0; --guard) {
        if (guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        const StyleChange change = text->GetStyleChange(i);
        if (i == except)
            *before = FALSE;
        else if (change.Opcode() == opcode)
            return i;
        i = change.m_next;
    }
    return 0;
}

}  // namespace

// Walks one list of paragraph p (own changes when own is set, else the run list), applying
// each change to the style and expanding the composite ones in place.
// The guard counts the steps of every list of the text: each change belongs to one list, so
// damaged paragraphs that share a long list stop the conversion instead of walking it again
// and again.
static void ExpandList(CTextRecord* text, LONG p, BOOL own, CTextStyle& style, int64_t& guard)
{
    const ParagraphEntry entry = text->GetParagraph(p);
    LONG previous = own ? 0 : -1;
    LONG i = own ? entry.m_firstOwn : entry.m_head.m_next;
    while (i != 0) {
        if (--guard < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
        StyleChange change = text->GetStyleChange(i);
        const std::vector<WORD> opcodes = Expansion(change.Opcode());
        if (opcodes.empty() || (change.m_kind & kChangeInactive)) {
            ApplyStyleChange(change, FALSE, style);
            previous = i;
            i = change.m_next;
            continue;
        }
        CTextStyle before(style);
        ApplyStyleChange(change, FALSE, style);
        // The detailed changes that are still to be made here.
        std::vector<StyleChange> made;
        for (WORD opcode : opcodes) {
            StyleChange detailed = MakeStyleChange(opcode, style, before);
            if (own && change.Opcode() == OpOneColor) {
                BOOL earlier = TRUE;
                if (const LONG existing = FindOwn(text, text->GetParagraph(p).m_firstOwn, opcode, i, &earlier)) {
                    // One that comes later already has the last word on its colour.
                    if (earlier) {
                        StyleChange update = text->GetStyleChange(existing);
                        update.m_value = detailed.m_value;
                        text->PutStyleChange(existing, update);
                    }
                    continue;
                }
            }
            made.push_back(detailed);
        }
        const LONG next = change.m_next;
        if (made.empty()) {
            // Every colour was already there: the composite change goes.
            if (previous == 0) {
                ParagraphEntry e = text->GetParagraph(p);
                e.m_firstOwn = next;
                text->PutParagraph(p, e);
            } else {
                StyleChange before = text->GetChangeNode(p, previous);
                before.m_next = next;
                text->PutChangeNode(p, previous, before);
            }
            text->FreeStyleChange(i, TRUE);
            i = next;
            continue;
        }
        const LONG runLength = change.m_runLength;
        LONG at = i;
        for (size_t k = 0; k < made.size(); ++k) {
            StyleChange detailed = made[k];
            detailed.m_runLength = k + 1 == made.size() ? runLength : 0;
            detailed.m_extra = change.m_extra;
            if (k == 0) {
                detailed.m_next = next;
                text->PutStyleChange(i, detailed);
                continue;
            }
            StyleChange link = text->GetStyleChange(at);
            detailed.m_next = link.m_next;
            const LONG index = text->NewStyleChange(&detailed);
            link.m_next = index;
            text->PutStyleChange(at, link);
            at = index;
        }
        previous = at;
        i = next;
    }
}

void CTextRecord::ConvertVersion0()
{
    const LONG paragraphs = GetParagraphCount();
    int64_t guard = int64_t(ListLimit()) * 8 + int64_t(paragraphs) * 2;
    for (LONG p = 0; p < paragraphs; ++p) {
        CTextStyle style(GetDocument());
        style.SetDefault();
        ExpandList(this, p, TRUE, style, guard);
        ExpandList(this, p, FALSE, style, guard);
    }
}

ERRORCODE CTextRecord::BuildFromOlderText(const CTextStyle::TextAttributes& attributes, const WORD* codes, LONG count,
                                          const OldStyleHolder* holders, LONG holderCount)
{
    return CatchErrorcode([&] {
        CTextStyle style(GetDocument());
        style.SetFromTextAttributes(attributes);
        std::vector<WORD> text(codes, codes + count);
        for (WORD& c : text)
            c = c == 0x800D ? 10 : c == 0x8009 ? 9 : c;
        if (ERRORCODE error = InsertText(0, text.data(), count))
            ThrowErrorcode(error);
        if (count == 0) {
            SetParagraphCharStyle(0, &style);
        } else {
            LONG from = 0;
            for (LONG h = 0; h < holderCount;) {
                const LONG position = std::clamp<LONG>(holders[h].m_position, 0, count);
                if (position > from && ApplyCharStyle(from, position, style) < 0)
                    ThrowErrorcode(ERRORCODE_Unexpected);
                from = std::max(from, position);
                for (; h < holderCount && std::clamp<LONG>(holders[h].m_position, 0, count) == position; ++h)
                    SetStyleAttributeValue(holders[h], FALSE, style);
                style.UpdateMetrics();
            }
            if (from < count && ApplyCharStyle(from, count, style) < 0)
                ThrowErrorcode(ERRORCODE_Unexpected);
        }
        ApplyParagraphStyle(0, -1, style);
    });
}
