// The older editing engine of word array texts: moving and folding the formatting changes,
// formatting a range through them, the format in force at a position, and the older word layout.
#include <algorithm>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "text/model/wordarrayrecord.h"

namespace {

// Bit 15 of a change's kind. FoldOldChanges carries it over to the changes it writes back, and the
// mask 0x3FFF takes it off where kinds are compared.
constexpr WORD kKeepAsChange = 0x8000;
// Kind 1 changes bold and italic together, while 8 and 9 change one of them each, so code that
// replaces one of these kinds must also look at the others.
constexpr WORD kKindBoldItalic = 1, kKindSize = 2, kKindBold = 8, kKindItalic = 9;

// Rewrites only the first two bytes of the entry, leaving kind and value alone. GetChange reads
// them back as a signed 16-bit number, so a position must stay below 32768; the limit of 2000
// characters keeps it there.
void SetChangePosition(CWordArrayRecord* record, int index, LONG position)
{
    PutWord(static_cast<BYTE*>(record->m_changes.GetAt(index)), static_cast<WORD>(position));
}

// The index after the last change at or before the position (the changes are in position order).
int IndexAfter(CWordArrayRecord* record, LONG position)
{
    // Searches from the back, so a new change lands behind those already at its position and is
    // applied after them. With positions 0, 5, 5, 9 and position 5 the result is 3.
    int index = record->m_changes.GetCount();
    while (index > 0 && record->GetChange(index - 1).m_position > position)
        --index;
    return index;
}

// Adds a change of every attribute kind in which the two formats differ, taking want from from.
ERRORCODE AddDifferences(CWordArrayRecord* record, LONG position, WORD flags, const CCharacterFormat& want,
                         const CCharacterFormat& from)
{
    // Looked up once and then counted up, so the added changes stand behind the existing ones at
    // the position, in kind order.
    int index = IndexAfter(record, position);
    const auto differs = [&](WORD kind) { return IsFormatAttributeEqual(kind, want, from) != 1; };
    // Bold and italic both changing take one change of the pair; one of them, its own kind.
    const BOOL pair = differs(kKindBold) && differs(kKindItalic);
    // When only bold differs, kind 1 is passed over and kind 8 is added; when bold and italic both
    // differ, kind 1 is added and 8 and 9 are passed over.
    for (WORD kind = 0; kind < CCharacterFormat::kKinds; ++kind) {
        if (!differs(kind) || (kind == 0 && want.GetFace() == 0))
            continue;  // a change of kind 0 holds a face
        if ((kind == kKindBoldItalic && !pair && (differs(kKindBold) || differs(kKindItalic))) ||
            ((kind == kKindBold || kind == kKindItalic) && pair))
            continue;
        OldFormatChange change{static_cast<int16_t>(position), static_cast<WORD>(kind | flags), 0};
        CaptureFormatChange(change, want, from);
        // An error leaves the changes added before it in the array.
        if (ERRORCODE error = record->AddOldChange(index++, change))
            return error;
    }
    return 0;
}

}  // namespace

// Holds indices into the record's changes, not copies, so an iterator must be made anew once
// changes were added, removed or moved.
COldFormatIterator::COldFormatIterator(CWordArrayRecord* record)
    : m_record(record), m_format(dynamic_cast<CDocumentDatabase*>(record->GetDatabase()), 1)
{
    m_order.resize(static_cast<size_t>(record->m_changes.GetCount()));
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    // The sort must be stable: of several changes at one position the later in the array is
    // applied last and wins.
    std::stable_sort(m_order.begin(), m_order.end(), [record](int a, int b) {
        return record->GetChange(a).m_position < record->GetChange(b).m_position;
    });
    m_format.Assign(record->m_format);
}

// The result refers to the iterator's own format, which the next call may alter; callers that need
// two formats at once copy them with Assign.
const CCharacterFormat& COldFormatIterator::Through(LONG position, BOOL inclusive)
{
    const auto within = [&](size_t i) {
        const LONG at = m_record->GetChange(m_order[i]).m_position;
        return inclusive ? at <= position : at < position;
    };
    // A change can't be taken back, so a step to an earlier position starts again from the base
    // format. Rising positions only apply what is new.
    if (m_applied > 0 && !within(m_applied - 1)) {
        m_format.Assign(m_record->m_format);
        m_applied = 0;
    }
    for (; m_applied < m_order.size() && within(m_applied); ++m_applied)
        ApplyFormatChange(m_record->GetChange(m_order[m_applied]), m_format);
    return m_format;
}

// Both formats are copied before a change is removed, because they can't be worked out afterwards.
ERRORCODE CWordArrayRecord::FoldOldChanges(LONG position)
{
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    CCharacterFormat before(document, 1);
    CCharacterFormat after(document, 1);
    {
        COldFormatIterator it(this);
        before.Assign(it.Before(position));
        after.Assign(it.At(position));
    }
    BOOL keep = FALSE;
    // Runs backwards, so a removal doesn't shift the indices still to be visited.
    for (int i = m_changes.GetCount() - 1; i >= 0; --i) {
        const OldFormatChange change = GetChange(i);
        if (change.m_position != position)
            continue;
        keep |= (change.m_kind & kKeepAsChange) != 0;
        if (ERRORCODE error = RemoveOldChange(i))
            return error;
    }
    MarkRecordChanged(this);
    // No character stands before position 0, so the base format can take over what the removed
    // changes gave.
    if (position == 0 && !keep) {
        m_format.Assign(after);
        return 0;
    }
    // Only the net difference comes back: a change from size 10 to 12 and one from 12 to 10 at the
    // same position leave nothing.
    return AddDifferences(this, position, keep ? kKeepAsChange : 0, after, before);
}

ERRORCODE CWordArrayRecord::ShiftOldChanges(LONG position, LONG count)
{
    if (count == 0)
        return 0;
    // For position 5 and count -3 the removed characters were 5 to 7, and removedEnd is 8.
    const LONG removedEnd = count < 0 ? position - count : position;
    // Inserting 3 at 5 moves a change at 5 to 8, so the new characters take the format before it.
    // Removing 3 at 5 moves a change at 9 to 6 and brings one at 6 to 5, while one at 5 stays.
    for (int i = 0; i < m_changes.GetCount(); ++i) {
        const LONG at = GetChange(i).m_position;
        if (count > 0 && at >= position && at > 0)
            SetChangePosition(this, i, at + count);
        else if (count < 0 && at >= removedEnd)
            SetChangePosition(this, i, at + count);
        else if (count < 0 && at > position)
            SetChangePosition(this, i, position);
    }
    MarkRecordChanged(this);
    // Only a removal can bring changes together, so only then is there something to fold.
    return count < 0 ? FoldOldChanges(position) : 0;
}

ERRORCODE CWordArrayRecord::ApplyOldFormat(LONG first, LONG last, const CCharacterFormat& format)
{
    if (first < 0 || first >= last)
        return first < 0 ? ERRORCODE_OutOfRange : 0;
    auto* document = dynamic_cast<CDocumentDatabase*>(m_database);
    BOOL set[CCharacterFormat::kKinds];
    for (WORD kind = 0; kind < CCharacterFormat::kKinds; ++kind)
        set[kind] = IsFormatAttributeSet(kind, format) == 1;
    // Bold and italic are also changed together by one kind: a change of the pair inside the
    // range gives way when either is set, keeping the other's value there.
    const auto covered = [&](WORD kind) {
        return set[kind] || (kind == kKindBoldItalic && (set[kKindBold] || set[kKindItalic])) ||
               ((kind == kKindBold || kind == kKindItalic) && set[kKindBoldItalic]);
    };
    // The format at last is saved before anything changes, since the steps below may remove
    // changes that produced it.
    CCharacterFormat end(document, 1);
    std::vector<OldFormatChange> kept;
    {
        COldFormatIterator it(this);
        for (int i = 0; i < m_changes.GetCount(); ++i) {
            const OldFormatChange change = GetChange(i);
            const WORD kind = change.m_kind & 0x3FFF;
            // If only bold is set, a pair change inside the range will be removed, so italic's
            // value at that position is first noted as a change of its own.
            if (kind == kKindBoldItalic && !set[kind] && covered(kind) && change.m_position >= first &&
                change.m_position < last)
                for (WORD bit : {kKindBold, kKindItalic})
                    if (!set[bit]) {
                        OldFormatChange other{change.m_position, bit, 0};
                        CaptureFormatChange(other, it.At(change.m_position), it.At(change.m_position));
                        kept.push_back(other);
                    }
        }
        end.Assign(it.At(last));
    }
    // The changes at last go too; what they gave the following text is held in end.
    for (int i = m_changes.GetCount() - 1; i >= 0; --i) {
        const OldFormatChange change = GetChange(i);
        const WORD kind = change.m_kind & 0x3FFF;
        if (change.m_position >= first && change.m_position <= last && kind < CCharacterFormat::kKinds &&
            covered(kind))
            if (ERRORCODE error = RemoveOldChange(i))
                return error;
    }
    // Done after the removal, which would otherwise take a kept change of a covered kind away
    // again.
    for (const OldFormatChange& change : kept)
        if (ERRORCODE error = AddOldChange(IndexAfter(this, change.m_position), change))
            return error;
    {
        // At the range's start: the format there with every set attribute taken from the format.
        COldFormatIterator it(this);
        // Built by capturing each set attribute from the given format and applying it here, so
        // attributes that aren't set keep the value in force at first.
        CCharacterFormat wanted(document, 1);
        wanted.Assign(it.At(first));
        for (WORD kind = 0; kind < CCharacterFormat::kKinds; ++kind)
            if (set[kind] && kind != kKindSize) {
                OldFormatChange change{0, kind, 0};
                CaptureFormatChange(change, format, wanted);
                ApplyFormatChange(change, wanted);
            }
        // Size is carried by two longs of the format, which are copied directly instead of through
        // a change.
        if (set[kKindSize]) {
            wanted.SetLong(6, format.Long(6));
            wanted.SetLong(10, format.Long(10));
        }
        if (ERRORCODE error = AddDifferences(this, first, 0, wanted, it.At(first)))
            return error;
    }
    // Without text from last on there is no format to restore. Otherwise the difference between
    // the saved format and the one now in force is added at last.
    if (last < GetCharCount()) {
        COldFormatIterator it(this);
        CCharacterFormat now(document, 1);
        now.Assign(it.At(last));
        if (ERRORCODE error = AddDifferences(this, last, 0, end, now))
            return error;
        if (ERRORCODE error = FoldOldChanges(last))
            return error;
    }
    // Joins the old and new changes at the start of the range; for a range from 0 the base format
    // may take them.
    return FoldOldChanges(first);
}

void CWordArrayRecord::LayOutOldWords(LONG width, LONG* widest, LONG* height)
{
    // At least 1, because the tab calculation divides by it.
    const LONG tab = std::max<LONG>(1, width / 16);
    // Sums are 64-bit, so many wide words or lines can't overflow before the results are clamped.
    int64_t x = 0, wide = 0, total = 0;
    LONG ascent = 0, descent = 0, lineHeight = 0;
    int lines = 0;
    BOOL open = FALSE, startLine = TRUE;
    const auto endLine = [&] {
        if (!open)
            return;
        total += lines == 0 ? ascent : int64_t(lineHeight) - descent;
        wide = std::max(wide, x);
        ++lines;
        open = FALSE;
    };
    for (int i = 0; i < m_words.GetCount(); ++i) {
        auto* word = static_cast<BYTE*>(m_words.GetAt(i));
        const auto advance = [&] {
            // A tab (kind 2) reaches to the next stop: with stops every 10, x = 23 gives 7 and x =
            // 20 gives a full 10. Other words use their stored width.
            return word[0] == 2 ? tab - static_cast<LONG>(x % tab) : static_cast<LONG>(GetLong(word + 8));
        };
        // The test x > 0 lets a word wider than the line stand alone on its line.
        if (!startLine && x > 0 && x + advance() > width)
            startLine = TRUE;
        if (startLine) {
            endLine();
            x = 0;
            ascent = descent = lineHeight = 0;
            open = TRUE;
        }
        // Asked again because x may have gone back to 0, which changes a tab's width.
        const LONG w = advance();
        if (word[0] == 2)
            PutLong(word + 8, w);
        word[1] = startLine ? 8 : 4;
        // A word of kind 3 stays on its line and makes the next word start a new one.
        startLine = word[0] == 3;
        x += w;
        ascent = std::max<LONG>(ascent, GetLong(word + 12));
        descent = std::max<LONG>(descent, GetLong(word + 16));
        lineHeight = std::max<LONG>(lineHeight, GetLong(word + 28));
    }
    // Closes the last line; without words no line is open and both results are 0.
    endLine();
    MarkRecordChanged(this);
    *widest = static_cast<LONG>(std::min<int64_t>(wide, 0x7FFFFFFF));
    *height = static_cast<LONG>(std::clamp<int64_t>(total, INT32_MIN, 0x7FFFFFFF));
}
