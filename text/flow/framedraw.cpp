// The drawing of a frame's laid-out text: the lines and words that meet the area become runs of
// the font server's draw list (with tab leaders and underline boxes), then the list is drawn.
// An interrupted drawing keeps its list in a continuation and resumes without measuring again.

#include <algorithm>
#include <new>
#include <vector>

#include "pageobjects/rendercontext.h"
#include "pageobjects/warp.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "text/flow/textframeobject.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap, while a box of zero
// width strictly inside the other still does.
BOOL Overlaps(const RECT& a, const RECT& b)
{
    return a.left < b.right && a.top < b.bottom && a.right > b.left && a.bottom > b.top;
}

// One pass over a frame that turns its stored layout into runs of the draw list. It borrows its
// pointers: DrawFrameText keeps the records until Run has ended, and the list outlives the walk.
struct FrameTextWalk {
    CRenderContext* context;
    const RECT& area;
    CTextFrameObject* object;
    CFrameRecord* frame;
    CTextRecord* text;
    CFontServer* server;
    CTextDrawList* list;

    // The box comes by value because MapToPage rewrites it in place. It is compared with the frame
    // before the mapping and with the area after it, so the two tests must keep this order.
    BOOL Visible(RECT box) const
    {
        if (!Overlaps(box, frame->m_rect))
            return FALSE;
        object->MapToPage(&box);
        return Overlaps(box, area);
    }

    // The words of all lines lie in one vector, so firstWord and lineStart are running sums over
    // the lines already passed.
    void Run()
    {
        const LONG ox = frame->m_rect.left, oy = frame->m_rect.top;
        LONG columns = 1, gutter = 0, columnWidth = 0;
        frame->GetColumns(nullptr, &columns, &gutter, &columnWidth);
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        frame->ReadLayout(lines, words);
        CStyleIterator iterator(text);
        const LONG length = text->GetLength();
        LONG firstWord = 0, lineStart = frame->m_firstChar.m_position;
        std::vector<WORD> codes;
        for (const LineEntry& line : lines) {
            const RECT lineBox{Clamp32(int64_t(ox) + line.m_inkLeft),
                               Clamp32(int64_t(oy) + line.m_baseline - line.m_ascent),
                               Clamp32(int64_t(ox) + line.m_inkRight),
                               Clamp32(int64_t(oy) + line.m_baseline + line.m_descent)};
            // The count stored in the line is held to the words that are left: with 10 words and
            // firstWord at 8, a line that claims 5 gets 2. firstWord thus never passes the end of
            // the vector.
            const LONG wordCount = std::clamp<LONG>(line.m_words, 0, static_cast<LONG>(words.size()) - firstWord);
            if (Visible(lineBox))
                DrawLine(line, words.data() + firstWord, wordCount, lineStart, length, ox, oy, columnWidth, iterator,
                         codes);
            // Lines out of view advance both sums too; otherwise the lines after them would take
            // the wrong words and characters.
            firstWord = Clamp32(int64_t(firstWord) + wordCount);
            lineStart = Clamp32(int64_t(lineStart) + line.m_characters);
        }
    }

    void DrawLine(const LineEntry& line, const WordEntry* words, LONG wordCount, LONG lineStart, LONG length, LONG ox,
                  LONG oy, LONG columnWidth, CStyleIterator& iterator, std::vector<WORD>& codes)
    {
        iterator.MoveTo(lineStart);
        // This refers to the iterator's own style, which changes when DrawWord moves the iterator,
        // so the indent has to be worked out before the first word is drawn.
        const CTextStyle& paragraph = iterator.m_style;
        LONG indent = paragraph.m_leftIndent;
        if (iterator.m_position.m_offset == 0)
            indent = Clamp32(int64_t(indent) + paragraph.m_firstIndent);
        // Indents are 16.16 inches and the layout has 1800 units to the inch, so an indent of
        // 32768 gives 900.
        LONG tabPosition = FixedMul(indent, 1800);
        const LONG baseline = Clamp32(int64_t(oy) + line.m_baseline);
        const LONG columnLeft = Clamp32(int64_t(object->GetRect().left) + int64_t(line.m_column) * columnWidth);
        const LONG columnRight = Clamp32(int64_t(columnLeft) + columnWidth);
        LONG position = lineStart;
        for (LONG k = 0; k < wordCount; ++k) {
            const WordEntry& word = words[k];
            const LONG wordStart = position;
            // A negative character count is taken as zero, so the position cannot run backwards.
            position = Clamp32(int64_t(position) + std::max<LONG>(word.m_characters, 0));
            // Words of kinds 3 and 4 draw nothing, yet their characters and width still count for
            // the words after them.
            if (word.m_kind != 3 && word.m_kind != 4) {
                const RECT wordBox{Clamp32(int64_t(ox) + word.m_x + word.m_inkLeft),
                                   Clamp32(int64_t(oy) + line.m_baseline - line.m_ascent),
                                   Clamp32(int64_t(ox) + word.m_x + word.m_inkRight),
                                   Clamp32(int64_t(oy) + line.m_baseline + line.m_descent)};
                if (Visible(wordBox)) {
                    // Spaces end the line when nothing but spaces and ends follows them.
                    LONG next = k + 1;
                    // With the kinds 0, 1, 3 in a line, the scan from the word of kind 1 passes
                    // the 3 and reaches the end, so that word is last; with 0, 1, 0 it stops at
                    // the final 0.
                    while (next < wordCount && words[next].m_kind != 0 && words[next].m_kind != 2 &&
                           words[next].m_kind != 5)
                        ++next;
                    // The 0 given for a line's final word never becomes an underline's end: the
                    // scan above has then reached wordCount too, and DrawWord drops the underline
                    // of such spaces.
                    const LONG nextX = k + 1 < wordCount ? Clamp32(int64_t(ox) + words[k + 1].m_x) : 0;
                    DrawWord(word, wordBox, wordStart, std::min(position, length), Clamp32(int64_t(ox) + word.m_x),
                             baseline, tabPosition, columnLeft, columnRight, next >= wordCount, nextX, iterator,
                             codes);
                }
            }
            // This also runs for words out of view, because a later tab leader takes its anchor
            // from the sum.
            tabPosition = Clamp32(int64_t(tabPosition) + word.m_width);
        }
    }

    // Draws the word in stretches of one style, moving x along as characters are measured. A
    // failed read, measurement or leader gives up the rest of this word only; the line goes on
    // with the next one.
    void DrawWord(const WordEntry& word, const RECT& wordBox, LONG start, LONG end, LONG x, LONG baseline,
                  LONG tabPosition, LONG columnLeft, LONG columnRight, BOOL lastWord, LONG nextX,
                  CStyleIterator& iterator, std::vector<WORD>& codes)
    {
        RECT bounds = wordBox;
        RECT clip = context->m_docClipRect;
        // The bounds shrink to the clip only when the two meet. Intersecting boxes that lie apart
        // would give a rectangle with its edges crossed, so the whole word box is kept then.
        if (Overlaps(bounds, clip))
            bounds = RECT{std::max(bounds.left, clip.left), std::max(bounds.top, clip.top),
                          std::min(bounds.right, clip.right), std::min(bounds.bottom, clip.bottom)};
        for (LONG at = start; at < end;) {
            iterator.MoveTo(at);
            LONG stop = end;
            const LONG change = iterator.NextChangePosition();
            // A change position at or before the current character is ignored, so a stretch is at
            // least one character long and the loop moves on.
            if (change > at)
                stop = std::min(stop, change);
            codes.resize(static_cast<size_t>(stop - at));
            const LONG got = text->GetChars(at, codes.data(), stop - at);
            // Nothing read means no progress, and going on would repeat the same position forever.
            // A short read is fine: the stretch ends where the characters did.
            if (got <= 0)
                return;
            stop = at + got;
            // A merge field is a stretch of its own, so its expansion starts where it stands.
            if (codes[0] >= 0xE000) {
                stop = at + 1;
            } else {
                // Codes from 0xE000 up cut the stretch before them: A, B, 0xE001, C is handled as
                // AB, then 0xE001, then C.
                for (LONG i = 1; i < got; ++i)
                    if (codes[static_cast<size_t>(i)] >= 0xE000) {
                        stop = at + i;
                        break;
                    }
            }
            const LONG count = stop - at;
            const CTextStyle& style = iterator.m_style;
            BOOL underline = style.m_underline != 0;
            const LONG startX = x;
            LONG underlineEnd = x;
            if (word.m_kind == 2) {
                // The call moves x over the tab and may switch the underline on for a leader, even
                // where the style has none.
                if (!object->DrawTabLeader(context, list, word, style, &x, baseline, tabPosition, columnLeft,
                                           columnRight, &underline))
                    return;
                underlineEnd = x;
            } else if (word.m_kind == 0 || word.m_kind == 5) {
                LONG after = x;
                if (server->MeasureCharacters(list, codes.data(), count, &style, x, baseline, context, &bounds, &after) <
                    0)
                    return;
                x = after;
                underlineEnd = x;
            } else {
                // Spaces add no characters to the list. Their underline runs to where the next
                // word starts, which covers any widening of the gap, but it is left out at the
                // line's end and for underline kind 3.
                underlineEnd = nextX;
                if (lastWord || style.m_underline == 3)
                    underline = FALSE;
            }
            if (underline && underlineEnd > startX)
                object->DrawUnderline(style, baseline, startX, underlineEnd, list);
            at = stop;
        }
    }
};

}  // namespace

// Returns null when the drawing is complete or there is nothing to draw, an error result on
// failure, and otherwise a continuation to be passed in again. The continuation passed in is used
// up here in every case.
CRenderResult* DrawFrameText(CRenderContext* context, const RECT& area, CRenderResult* continuation,
                             CTextFrameObject* object)
{
    std::unique_ptr<CTextDrawList> list;
    if (continuation) {
        // The list is moved out before its holder is deleted. A result of another type yields no
        // list, and the frame is then walked from the start.
        if (auto* pending = dynamic_cast<CTextDrawContinuation*>(continuation))
            list = std::move(pending->m_list);
        DeleteRenderResult(continuation);
    }
    CFontServer* server = object->GetDatabase() ? object->GetDatabase()->GetFontServer() : nullptr;
    if (!list) {
        ERRORCODE error = 0;
        CFrameRecord* frame = object->GetFrameRecord(&error);
        if (!frame)
            return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(error));
        if (frame->m_textRecord == 0) {
            ReleaseRecord(frame);
            return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_NotFound));
        }
        CTextRecord* text = frame->GetTextRecord(&error);
        if (!text) {
            ReleaseRecord(frame);
            return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(error ? error : ERRORCODE_NotFound));
        }
        // A frame without a first character, or without a font server, shows no text; that counts
        // as a finished drawing, not as an error.
        if (frame->m_firstChar.m_position == -1 || !server) {
            ReleaseRecord(text);
            ReleaseRecord(frame);
            return nullptr;
        }
        list = std::make_unique<CTextDrawList>();
        // Warped text is bent through the frame's envelope; the list keeps the shape while it lives.
        if (frame->m_warp > 0) {
            // The list takes ownership first, because its warp holds only a bare pointer to the
            // shape and the drawing may resume long after this call.
            if (std::unique_ptr<CWarpShape> shape = object->GetWarpShape()) {
                list->m_warpShape = std::move(shape);
                list->m_warp = TextWarp{list->m_warpShape.get(), frame->m_warp};
            }
        }
        FrameTextWalk walk{context, area, object, frame, text, server, list.get()};
        // An error raised in the walk comes back as a code, so the two releases below run in that
        // case as well.
        error = CatchErrorcode([&] { walk.Run(); });
        ReleaseRecord(text);
        ReleaseRecord(frame);
        if (error)
            return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(error));
    }
    // A result of 1 means that all runs are drawn. The records are already released here, so both
    // this call and a resumed one work from the list alone.
    if (!server || server->DrawRuns(object, context, list.get()) == 1)
        return nullptr;
    auto* pending = new (std::nothrow) CTextDrawContinuation;
    // Without a continuation the rest of the frame could never be drawn: that is an error, not
    // a finished drawing.
    if (!pending)
        return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_OutOfMemory));
    pending->m_list = std::move(list);
    return pending;
}

// ---- underlines and tab leaders ------------------------------------------------------------------

BOOL CTextFrameObject::DrawUnderline(const CTextStyle& style, LONG baseline, LONG left, LONG right,
                                     CTextDrawList* list)
{
    CFontServer* server = m_database ? m_database->GetFontServer() : nullptr;
    if (!server)
        return FALSE;
    // The metric is subtracted and y grows downwards, so a negative position lies below the
    // baseline: baseline 1000, position -20 and thickness 10 give a box from 1020 to 1030.
    const LONG top = Clamp32(int64_t(baseline) - style.m_metrics[CTextStyle::UnderlinePosition]);
    // At least one unit of thickness keeps the box from being empty when the font gives zero.
    const LONG bottom = Clamp32(int64_t(top) + std::max<LONG>(style.m_metrics[CTextStyle::UnderlineThickness], 1));
    server->AddBoxRun(list, &style, RECT{left, top, right, bottom});
    return TRUE;
}

// Returns FALSE only when a leader character fails to measure; a tab without a leader is a
// success. x is set to the tab's end before any return, so the caller can go on from there.
BOOL CTextFrameObject::DrawTabLeader(CRenderContext* context, CTextDrawList* list, const WordEntry& word,
                                     const CTextStyle& style, LONG* x, LONG baseline, LONG tabPosition,
                                     LONG columnLeft, LONG, BOOL* underline)
{
    CFontServer* server = m_database ? m_database->GetFontServer() : nullptr;
    const LONG start = *x;
    const LONG end = Clamp32(int64_t(start) + word.m_width);
    *x = end;
    if (word.m_width <= 0 || !server)
        return TRUE;
    // The stop the flow found for this tab: the next one after the tab's start in the column.
    TabStop stop;
    const LONG frameLeft = GetRect().left;
    // The tab search works with distances from the frame's left edge, so both the column's edge
    // and the tab's start are made relative to it.
    if (!style.m_tabs.FindNextTab(Clamp32(int64_t(columnLeft) - frameLeft), Clamp32(int64_t(start) - frameLeft),
                                  &stop))
        return TRUE;
    // The leader packs up to two characters, the first in the low word. A zero high word means a
    // pattern of one character.
    const WORD leader[2] = {LOWORD(stop.m_leader), HIWORD(stop.m_leader)};
    if (leader[0] == 0)
        return TRUE;
    // This code stands for a line instead of characters: the caller draws it as an underline over
    // the width of the tab.
    if (leader[0] == 0xE000) {
        *underline = TRUE;
        return TRUE;
    }
    const int count = leader[1] ? 2 : 1;
    LONG advances[2] = {};
    LONG pattern = 0;
    for (int i = 0; i < count; ++i) {
        advances[i] = server->GetCharacterAdvance(&style, leader[i]);
        pattern += advances[i];
    }
    // A pattern without width would divide by zero below and never reach the tab's end.
    if (pattern <= 0)
        return TRUE;
    // The pattern is anchored at the paragraph's indent, so the leaders of all lines line up.
    const LONG indentX = Clamp32(int64_t(start) - (int64_t(tabPosition) - FixedMul(style.m_leftIndent, 1800)));
    // The second modulo keeps the remainder positive when the tab starts left of the anchor: -20
    // with a pattern of 50 gives 30.
    const int64_t into = ((int64_t(start) - indentX) % pattern + pattern) % pattern;
    int64_t at = int64_t(start) - into;
    int index = 0;
    // Only characters that fit whole are drawn. With advances 30 for a dot and 20 for a space, an
    // anchor at 600 and a tab from 1030 to 1200, the pattern starts at 1000 and dots land at 1050,
    // 1100 and 1150.
    while (at + advances[index] <= end) {
        if (at >= start && leader[index] != ' ') {
            LONG after = 0;
            // The measured end is not used: stepping by the stored advances keeps the characters
            // on the anchored grid.
            if (server->MeasureCharacters(list, &leader[index], 1, &style, static_cast<LONG>(at), baseline, context,
                                          nullptr, &after) < 0)
                return FALSE;
        }
        at += advances[index];
        index = (index + 1) % count;
    }
    return TRUE;
}
