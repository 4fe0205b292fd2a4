/*
 * Measures the lines stored in a frame and uses the result in two ways: a loop rescales the text
 * until it fills its frame, or the frame's right and bottom edges move to the text. Layout goes
 * through CTextFlow, which writes lines and words into the frame record; MeasureLines then reads
 * them back, so a measurement describes the last flow. The flow itself calls in here for frames
 * with flag 0x01 or 0x22. Nested flows therefore run in another mode or with 0x22 cleared, or they
 * would call back without end. Errors are thrown inside and returned by the public functions.
 */
#include "text/flow/textflow.h"

#include <algorithm>
#include <vector>

#include "storage/documentdatabase.h"
#include "storage/errorcode.h"
#include "storage/fixed.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// Limits of the 16.16 width factor: 327 is about 0.005, 0xF0000 is 15.
constexpr LONG kMinWidthFactor = 327;
constexpr LONG kMaxWidthFactor = 0xF0000;


// Without lines, top stays greater than bottom. Callers test bottom > top before subtracting, as
// the starting values would overflow.
struct Extent {
    int64_t width = 0;      // the widest line, indents included
    int64_t fullWidth = 0;  // the widest line with all its entries and the insets
    int64_t top = INT64_MAX;
    int64_t bottom = INT64_MIN;
};

// Walks the frame's lines with the styles of their first characters.
Extent MeasureLines(CDocumentDatabase* database, LONG number)
{
    CFrameRecord* frame = LockRecordAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
    Extent extent;
    // The error is held until the record is released, so that a throw leaves no lock behind; the
    // text's lock below works the same way.
    const ERRORCODE error = CatchErrorcode([&] {
        if (frame->m_firstChar.m_position < 0)
            return;
        CTextRecord* text = LockRecordAs<CTextRecord>(database, frame->m_textRecord, CTextRecordBase::kType);
        const ERRORCODE inner = CatchErrorcode([&] {
            std::vector<LineEntry> lines;
            std::vector<WordEntry> words;
            frame->ReadLayout(lines, words);
            CStyleIterator it(text);
            int64_t at = frame->m_firstChar.m_position;
            size_t word = 0;
            const int64_t insets = int64_t(frame->m_insets[0]) + frame->m_insets[2];
            for (const LineEntry& line : lines) {
                // The line's first character selects its style; the minimum keeps line counts that
                // run past the text inside it.
                it.MoveTo(Clamp32(std::min<int64_t>(at, text->GetLength())));
                const CTextStyle& style = it.m_style;
                int64_t indents = int64_t(style.m_leftIndent) + style.m_rightIndent;
                // Offset 0 means the line starts a paragraph, and only such a line has the
                // first-line indent.
                if (it.m_position.m_offset == 0)
                    indents += style.m_firstIndent;
                // From 16.16 inches to 1800 units an inch: an indent of 0x8000 gives 900.
                int64_t text_ = FixedMul(Clamp32(indents), 1800);
                int64_t all = FixedMul(Clamp32(indents + insets), 1800);
                int64_t upToText = 0, sum = 0;
                // The word index runs on from line to line, since the frame keeps the words of all
                // lines in one array.
                for (LONG k = 0; k < line.m_words && word < words.size(); ++k, ++word) {
                    sum += words[word].m_width;
                    // Trailing spaces count in sum only: text 500, spaces 40, text 300, spaces 40
                    // give upToText 840 and sum 880.
                    if (words[word].m_kind == 0)
                        upToText = sum;
                }
                extent.width = std::max(extent.width, text_ + upToText);
                extent.fullWidth = std::max(extent.fullWidth, all + sum);
                extent.top = std::min<int64_t>(extent.top, int64_t(line.m_baseline) - line.m_ascent);
                extent.bottom = std::max<int64_t>(extent.bottom, int64_t(line.m_baseline) + line.m_descent);
                at += std::max<LONG>(line.m_characters, 0);
            }
        });
        ReleaseRecord(text);
        if (inner)
            ThrowErrorcode(inner);
    });
    ReleaseRecord(frame);
    if (error)
        ThrowErrorcode(error);
    return extent;
}

LONG TextLength(CDocumentDatabase* database, LONG number)
{
    CFrameRecord* frame = LockRecordAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
    const LONG textNumber = frame->m_textRecord;
    ReleaseRecord(frame);
    CTextRecord* text = LockRecordAs<CTextRecord>(database, textNumber, CTextRecordBase::kType);
    const LONG length = text->GetLength();
    ReleaseRecord(text);
    return length;
}

void FlowFrame(CDocumentDatabase* database, LONG frame, int16_t mode, LONG fixedWidth, BOOL merge, LONG fieldCount,
               const WORD* fields)
{
    // The range 0, -1 stands for the whole text: with a negative last position the flow neither
    // reuses stored widths nor stops early at a line that matches the stored one.
    CTextFlow flow(frame, database, 0, -1);
    flow.m_mode = mode;
    flow.m_fixedWidth = fixedWidth;
    flow.m_merge = merge;
    flow.m_fieldCount = fieldCount;
    flow.m_fields = fields;
    flow.Flow();
    if (flow.m_state == CTextFlow::Failed)
        ThrowErrorcode(flow.m_error);
}

}  // namespace

// Measuring replaces the frame's stored layout. In modes other than Normal, lines go on past the
// frame's bottom, so the height may exceed the frame's. The outputs are set only on success.
ERRORCODE MeasureFrameLayout(CDocumentDatabase* database, LONG frame, int16_t mode, LONG fixedWidth, BOOL merge,
                             LONG fieldCount, const WORD* fields, LONG* width, LONG* height)
{
    return CatchErrorcode([&] {
        FlowFrame(database, frame, mode, fixedWidth, merge, fieldCount, fields);
        // A text without characters measures nothing, though its end has a line.
        const Extent extent = TextLength(database, frame) > 0 ? MeasureLines(database, frame) : Extent();
        *width = Clamp32(extent.width);
        *height = extent.bottom > extent.top ? Clamp32(extent.bottom - extent.top) : 0;
    });
}

ERRORCODE FitFrameText(CDocumentDatabase* database, LONG frame, BOOL merge, LONG fieldCount, const WORD* fields)
{
    return CatchErrorcode([&] {
        CFrameRecord* record = LockRecordAs<CFrameRecord>(database, frame, CFrameRecordBase::kType);
        const RECT r = record->m_rect;
        LONG insets[4];
        for (int i = 0; i < 4; ++i)
            insets[i] = FixedMul(record->m_insets[i], 1800);
        const LONG textNumber = record->m_textRecord;
        // The fit box a new frame has not been given is the frame itself.
        LONG boxWidth = record->m_fitWidth > 0 && !(record->m_flags & 0x02) ? record->m_fitWidth
                                                                              : Clamp32(int64_t(r.right) - r.left);
        boxWidth = Clamp32(int64_t(boxWidth) - insets[0] - insets[2]);
        ReleaseRecord(record);
        const int64_t objectWidth = int64_t(r.right) - r.left;
        const int64_t objectHeight = int64_t(r.bottom) - r.top;
        const LONG toleranceW = Clamp32(objectWidth >> 7);
        const LONG toleranceH = Clamp32(objectHeight >> 7);
        // The target lies one tolerance below the room inside the insets, so a result one
        // tolerance too large still fits. A width of 12800 without insets gives tolerance 100 and
        // target 12700, accepting 12600 to 12800.
        const LONG W = Clamp32(std::max<int64_t>(objectWidth - insets[0] - insets[2] - toleranceW, 1));
        const LONG H = Clamp32(std::max<int64_t>(objectHeight - insets[1] - insets[3] - toleranceH, 1));

        CTextRecord* text = LockRecordAs<CTextRecord>(database, textNumber, CTextRecordBase::kType);
        LONG a = 0x10000, b = 0x10000, c = 0x10000;
        text->SetTextScale(a, b, c);
        ReleaseRecord(text, TRUE);
        // Pass 0 chooses the line breaks; later passes keep each line's number of words, so
        // scaling does not rewrap the text. The last pass only measures, so the loop ends with a
        // layout made at the scale the text holds.
        for (int pass = 0; pass < 6; ++pass) {
            LONG w = 0, h = 0;
            const int16_t mode = pass == 0 ? CTextFlow::FixedWidth : CTextFlow::KeepBreaks;
            if (const ERRORCODE error =
                    MeasureFrameLayout(database, frame, mode, std::max(boxWidth, LONG{1}), merge, fieldCount, fields, &w, &h))
                ThrowErrorcode(error);
            if (h == 0 || pass == 5)
                break;
            const LONG dw = Clamp32(std::abs(int64_t(W) - w));
            const LONG dh = Clamp32(std::abs(int64_t(H) - std::max(h, LONG{1})));
            // A width still off is accepted when its factor already stands at the limit it would
            // have to pass.
            if (dh <= toleranceH &&
                (dw <= toleranceW || (w < W && c >= kMaxWidthFactor) || (w > W && c <= kMinWidthFactor)))
                break;
            // The size changes only while the height is off; otherwise just the width factor
            // moves.
            const LONG a2 = dh > toleranceH ? std::max(MulDiv64(a, H, std::max(h, LONG{1})), LONG{1}) : a;
            LONG c2 = 0x10000;
            // A larger size widens the text too, so a / a2 takes that part out. With both w and h
            // at half their targets, a doubles and c stays as it was. A width of 0 cannot be
            // divided by and leaves the factor at 1.
            if (w > 0)
                c2 = std::clamp(MulDiv64(MulDiv64(MulDiv64(c, W, w), a, a2), b, b), kMinWidthFactor, kMaxWidthFactor);
            a = a2;
            c = c2;
            text = LockRecordAs<CTextRecord>(database, textNumber, CTextRecordBase::kType);
            text->SetTextScale(a, b, c);
            ReleaseRecord(text, TRUE);
        }
    });
}

ERRORCODE AutoSizeFrame(CDocumentDatabase* database, LONG frame, std::vector<FlowChange>* changes)
{
    return CatchErrorcode([&] {
        CFrameRecord* record = LockRecordAs<CFrameRecord>(database, frame, CFrameRecordBase::kType);
        const DWORD flags = record->m_flags;
        const RECT old = record->m_rect;
        ReleaseRecord(record);
        if (!(flags & 0x22))
            return;
        // Reads the stored lines, so the frame must have been flowed before this call.
        const Extent extent = MeasureLines(database, frame);
        RECT r = old;
        // The full width includes trailing spaces and insets, because the flow below, with 0x02
        // cleared, tests each entry against the room left.
        if ((flags & 0x02) && extent.fullWidth > 0)
            r.right = Clamp32(int64_t(r.left) + extent.fullWidth);
        if ((flags & 0x20) && extent.bottom > extent.top)
            r.bottom = Clamp32(int64_t(r.top) + (extent.bottom - extent.top));
        if (r.right == old.right && r.bottom == old.bottom)
            return;
        // The area given back is drawn again.
        if (changes) {
            const LONG width = Clamp32(int64_t(old.right) - old.left);
            const LONG height = Clamp32(int64_t(old.bottom) - old.top);
            // Boxes are relative to the frame's corner: a width going from 1000 to 800 reports the
            // strip 800 to 1000 over the old height.
            if (r.right < old.right)
                changes->push_back(FlowChange{frame, RECT{Clamp32(int64_t(r.right) - old.left), 0, width, height}, 1});
            if (r.bottom < old.bottom)
                changes->push_back(FlowChange{frame, RECT{0, Clamp32(int64_t(r.bottom) - old.top), width, height}, 1});
        }
        record = LockRecordAs<CFrameRecord>(database, frame, CFrameRecordBase::kType);
        // Stored before the flow, which takes its line width and frame height from this rectangle.
        record->m_rect = r;
        // Laid out again in the new rectangle without sizing once more.
        record->m_flags &= ~DWORD{0x22};
        ReleaseRecord(record, TRUE);
        // A failure is caught here so that the auto-size flags are put back before it is thrown
        // on.
        const ERRORCODE error = CatchErrorcode([&] { FlowFrame(database, frame, CTextFlow::Normal, 0, FALSE, 0, nullptr); });
        record = LockRecordAs<CFrameRecord>(database, frame, CFrameRecordBase::kType);
        record->m_flags = flags;
        ReleaseRecord(record, TRUE);
        if (error)
            ThrowErrorcode(error);
    });
}
