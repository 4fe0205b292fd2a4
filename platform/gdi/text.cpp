// Text output: measuring with the realised font, placing the string by the
// context's alignment, painting the background and blitting glyph masks.
#include "platform/gdi/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/fontobject.h"

namespace gdi {

namespace {

// Measures strings and draws them at the place the context's alignment asks for, from single runs
// to tabbed and wrapped paragraphs. One routine turns text into cumulative device offsets, and
// measuring and drawing both start from it, so widths and glyph positions agree. Each output call
// either packs its arguments into 16-bit metafile words, when the context records, or draws at
// once: background, then glyph masks, then underline and strikeout. Tabbed and wrapped output cut
// the text into pieces, place them in logical units and go through the public output calls, which
// lets recording work for them too.
int16_t W(int v) { return static_cast<int16_t>(v); }

// A negative count means the text runs to its terminating zero. Null text counts as empty whatever
// count says, so callers can replace it with "" afterwards.
int TextLength(LPCSTR text, int count)
{
    if (!text)
        return 0;
    return count < 0 ? static_cast<int>(std::strlen(text)) : count;
}

// A logical length along x as device pixels, and back.
LONG DeviceDX(DeviceContext& dc, LONG dx)
{
    // While recording, lengths pass through unscaled, so measuring gives the font's own units as
    // logical ones.
    if (dc.Recorder())
        return dx;
    return dc.ToDeviceDX(dx);
}

LONG LogicalDX(DeviceContext& dc, LONG dx)
{
    if (dc.Recorder())
        return dx;
    // The mapped origin is subtracted because ToLogical maps points: what is left is the length
    // alone. The sign survives, and callers wanting a size take the absolute value.
    return dc.ToLogical(dx, 0).x - dc.ToLogical(0, 0).x;
}

LONG LogicalDY(DeviceContext& dc, LONG dy)
{
    if (dc.Recorder())
        return dy;
    // Heights come back positive even where the logical y axis runs upwards.
    return std::abs(dc.ToLogical(0, dy).y - dc.ToLogical(0, 0).y);
}

// Device offsets of each character from the start of the string, and the end.
std::vector<int> Offsets(DeviceContext& dc, RealizedFont& font, const char* text, int count, const int* widths)
{
    // One entry more than there are characters: entry i is where character i starts and the last
    // entry is the total width, so even an empty string has a back().
    std::vector<int> offsets(static_cast<size_t>(count) + 1, 0);
    // Given widths replace the font's advances entirely; character extra and justification are not
    // added to them.
    if (widths) {
        // Cumulative logical positions mapped once each, so rounding does not add up.
        LONG logical = 0;
        for (int i = 0; i < count; ++i) {
            logical += widths[i];
            // With two logical units to a pixel, four widths of 1 end at logical 4, pixel 2;
            // rounding each width alone would end at 0 or 4.
            offsets[i + 1] = static_cast<int>(std::abs(DeviceDX(dc, logical)));
        }
        return offsets;
    }
    const DcState& s = dc.State();
    // Spacing keeps its sign (negative extra tightens) whatever the x direction.
    auto spacing = [&](int logical) {
        // The absolute value drops the sign a mirrored x axis would bring in, and the next line
        // puts back the sign of the logical value.
        int device = static_cast<int>(std::abs(DeviceDX(dc, logical)));
        return logical < 0 ? -device : device;
    };
    int extra = spacing(s.textCharExtra);
    int breaks = 0;
    // The breaks are counted before positions are laid out, because each one's share depends on
    // how many there are.
    for (int i = 0; i < count; ++i)
        if (static_cast<BYTE>(text[i]) == font.Metrics().tmBreakChar)
            ++breaks;
    int breakExtra = s.breakCount > 0 ? spacing(s.breakExtra) : 0;
    int seen = 0;
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        BYTE ch = static_cast<BYTE>(text[i]);
        pos += font.Advance(ch) + extra;
        if (breakExtra && breaks && ch == font.Metrics().tmBreakChar) {
            // Spread evenly, the remainder going to the first breaks.
            int share = breakExtra / breaks + (seen < std::abs(breakExtra % breaks) ? (breakExtra < 0 ? -1 : 1) : 0);
            pos += share;
            ++seen;
        }
        offsets[i + 1] = pos;
    }
    return offsets;
}

// Blits the part of a glyph mask inside clip (device), or all of it.
void BlitGlyph(DeviceContext& dc, LONG x, LONG y, const GlyphMask& g, const RECT* clip, COLORREF color)
{
    if (g.width <= 0 || g.height <= 0)
        return;
    // A glyph wholly inside the clip is blitted from its own bits, without a copy.
    if (!clip || (x >= clip->left && y >= clip->top && x + g.width <= clip->right && y + g.height <= clip->bottom)) {
        dc.BlitMask(x, y, g.bits.data(), g.width, g.height, g.pitch, color);
        return;
    }
    LONG left = std::max<LONG>(x, clip->left), top = std::max<LONG>(y, clip->top);
    LONG right = std::min<LONG>(x + g.width, clip->right), bottom = std::min<LONG>(y + g.height, clip->bottom);
    if (left >= right || top >= bottom)
        return;
    int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    // Rows of the cut part are padded to whole bytes. A clip starting 3 pixels into an 8-pixel
    // glyph leaves w = 5 and a pitch of 1.
    int pitch = (w + 7) / 8;
    std::vector<uint8_t> part(static_cast<size_t>(pitch) * h, 0);
    // Copied bit by bit because the clip can start in the middle of a source byte: in that example
    // source column 3 becomes the top bit of the new row.
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (g.Pixel(static_cast<int>(left - x) + col, static_cast<int>(top - y) + row))
                part[static_cast<size_t>(row) * pitch + col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
    dc.BlitMask(left, top, part.data(), w, h, pitch, color);
}

// The rectangle and clip are both in device pixels. r is a copy, so cutting it down leaves the
// caller's rectangle alone, and an empty intersection paints nothing.
void FillClipped(DeviceContext& dc, RECT r, const RECT* clip, COLORREF color)
{
    if (clip) {
        r.left = std::max(r.left, clip->left);
        r.top = std::max(r.top, clip->top);
        r.right = std::min(r.right, clip->right);
        r.bottom = std::min(r.bottom, clip->bottom);
    }
    if (r.left < r.right && r.top < r.bottom)
        dc.FillDeviceRect(r, color);
}

RECT DeviceRect(DeviceContext& dc, const RECT& logical)
{
    // Either axis may be mirrored by the mapping, so the corners are sorted; clipping and filling
    // rely on left <= right and top <= bottom.
    POINT a = dc.ToDevice(logical.left, logical.top);
    POINT b = dc.ToDevice(logical.right, logical.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Draws on a raster context (not a recording one).
bool DrawString(DeviceContext& dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* widths)
{
    std::shared_ptr<RealizedFont> font = RealizeSelectedFont(dc);
    if (!font)
        return false;
    // Held by reference, since the current position is written back at the end.
    DcState& s = dc.State();
    const TEXTMETRIC& tm = font->Metrics();
    UINT align = s.textAlign;
    bool updateCP = (align & TA_UPDATECP) != 0;
    // With TA_UPDATECP the caller's x and y are ignored and the text starts from the current
    // position.
    if (updateCP) {
        x = s.currentPos.x;
        y = s.currentPos.y;
    }
    std::vector<int> offsets = Offsets(dc, *font, text, count, widths);
    int total = offsets.back();

    RECT clipRect{};
    const RECT* clip = nullptr;
    if (rect) {
        clipRect = DeviceRect(dc, *rect);
        // The opaque rectangle is filled whatever the background mode and even for an empty
        // string, and before the glyphs so that it does not cover them.
        if (options & ETO_OPAQUE)
            dc.FillDeviceRect(clipRect, s.bkColor);
        if (options & ETO_CLIPPED)
            clip = &clipRect;
    }

    POINT ref = dc.ToDevice(x, y);
    // Escapement is in tenths of a degree, hence 1800 for half a turn. Device y grows downwards,
    // so the sines are negated: at 900 the baseline direction is (0, -1) and text runs up the
    // surface.
    double angle = font->Escapement() * std::numbers::pi / 1800.0;
    double dx = std::cos(angle), dy = -std::sin(angle);   // along the baseline
    double ux = -std::sin(angle), uy = -std::cos(angle);  // up from the baseline
    int h = 0;
    // TA_CENTER also works as the mask, since its bits include the one of TA_RIGHT. h is how far
    // along the baseline the string starts from the reference point.
    switch (align & TA_CENTER) {
    case TA_RIGHT: h = -total; break;
    case TA_CENTER: h = -total / 2; break;
    default: break;
    }
    int v = 0;  // distance from the baseline up to the reference point
    // For top alignment with an ascent of 12 and no rotation, v = 12 and uy = -1 put the baseline
    // 12 pixels below the reference point. Bottom alignment puts it one descent above.
    switch (align & TA_BASELINE) {
    case TA_BASELINE: v = 0; break;
    case TA_BOTTOM: v = -tm.tmDescent; break;
    default: v = tm.tmAscent; break;
    }
    double bx = ref.x + h * dx - v * ux, by = ref.y + h * dy - v * uy;
    // Maps a distance along the baseline and one up from it to a pixel. The base stays unrounded,
    // so each glyph is rounded only once and errors do not build up along a slanted line.
    auto at = [&](double along, double up) {
        return POINT{static_cast<LONG>(std::lround(bx + along * dx + up * ux)),
                     static_cast<LONG>(std::lround(by + along * dy + up * uy))};
    };

    if (s.bkMode == OPAQUE && total > 0) {
        POINT corners[4] = {at(0, tm.tmAscent), at(total, tm.tmAscent), at(0, -tm.tmDescent), at(total, -tm.tmDescent)};
        // Only at multiples of a quarter turn do the four corners span an upright rectangle that a
        // plain fill can cover; the loop sorts them because rotation changes which corner is top
        // left.
        if (font->Escapement() % 900 == 0) {
            RECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
            for (const POINT& c : corners) {
                box.left = std::min(box.left, c.x);
                box.top = std::min(box.top, c.y);
                box.right = std::max(box.right, c.x);
                box.bottom = std::max(box.bottom, c.y);
            }
            FillClipped(dc, box, clip, s.bkColor);
        }
    }

    for (int i = 0; i < count; ++i) {
        // The cast to BYTE keeps characters above 127 from becoming negative glyph numbers.
        const GlyphMask& g = font->Glyph(static_cast<BYTE>(text[i]));
        POINT origin = at(offsets[i], 0);
        // g.top is measured upwards from the baseline, hence subtracted from y, while g.left is
        // added to x.
        BlitGlyph(dc, origin.x + g.left, origin.y - g.top, g, clip, s.textColor);
    }

    // Both lines are upright rectangles of the string's full width, so they are drawn only when
    // the text is not rotated.
    if (font->Escapement() == 0 && total > 0) {
        POINT base = at(0, 0);
        if (tm.tmUnderlined) {
            RECT line{base.x, base.y + font->UnderlineOffset(), base.x + total,
                      base.y + font->UnderlineOffset() + font->UnderlineThickness()};
            FillClipped(dc, line, clip, s.textColor);
        }
        if (tm.tmStruckOut) {
            RECT line{base.x, base.y - font->StrikeoutOffset(), base.x + total,
                      base.y - font->StrikeoutOffset() + font->StrikeoutThickness()};
            FillClipped(dc, line, clip, s.textColor);
        }
    }

    // Leaves the current position where the next string should join on: left-aligned text moves it
    // by the width, right-aligned text moves it back, centred text leaves it.
    if (updateCP) {
        LONG advance = LogicalDX(dc, total);
        switch (align & TA_CENTER) {
        case TA_RIGHT: s.currentPos.x = x - advance; break;
        case TA_CENTER: break;
        default: s.currentPos.x = x + advance; break;
        }
    }
    return true;
}

// The string packed into parameter words, first byte low.
void AppendString(std::vector<int16_t>& words, const char* text, int count)
{
    // Two characters to a word: "ABC" becomes 0x4241 and 0x0043, the odd last byte padded with
    // zero.
    for (int i = 0; i < count; i += 2) {
        BYTE lo = static_cast<BYTE>(text[i]);
        BYTE hi = i + 1 < count ? static_cast<BYTE>(text[i + 1]) : 0;
        words.push_back(static_cast<int16_t>(lo | (hi << 8)));
    }
}

SIZE Extent(DeviceContext& dc, const char* text, int count)
{
    // Without a font the size is zero in both directions.
    std::shared_ptr<RealizedFont> font = RealizeSelectedFont(dc);
    if (!font)
        return SIZE{};
    std::vector<int> offsets = Offsets(dc, *font, text, count, nullptr);
    return SIZE{std::abs(LogicalDX(dc, offsets.back())), LogicalDY(dc, font->Metrics().tmHeight)};
}

// ---- tabs ----

struct TabStops {
    // Chooses the rule: 0 means stops at every defaultWidth, 1 means stops[0] repeated as an
    // interval, more means a list of single positions.
    int count;
    const int* stops;
    // In the same coordinates as the line's x; the stops are counted from here.
    int origin;
    int defaultWidth;

    // The position of the next stop after pos (all relative to the line start x).
    int Next(int pos, int lineX) const
    {
        // Stops are counted from the origin but pos from the line start, so the position is
        // converted here and back on return. With lineX 10, origin 0, step 20 and pos 25, rel is
        // 35, the next stop is 40, and the result is 30.
        int rel = pos + lineX - origin;
        if (count <= 1) {
            int step = count == 1 && stops && stops[0] > 0 ? stops[0] : defaultWidth;
            if (step <= 0)
                return pos;
            return (rel / step + 1) * step + origin - lineX;
        }
        // The first larger stop wins, so the list must be in increasing order.
        for (int i = 0; i < count; ++i)
            if (stops[i] > rel)
                return stops[i] + origin - lineX;
        return pos;  // past the last stop: no move
    }
};

// Walks the text once for both drawing and measuring. pos is the logical distance from x, and the
// result holds the width in the low word and the tallest piece in the high word.
LONG Tabbed(HDC hdc, int x, int y, const char* text, int count, const TabStops& tabs, bool draw)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    int pos = 0;
    int height = 0;
    int start = 0;
    auto flush = [&](int end) {
        if (end > start) {
            SIZE size = Extent(*dc, text + start, end - start);
            if (draw)
                TextOut(hdc, x + pos, y, text + start, end - start);
            pos += size.cx;
            height = std::max<int>(height, size.cy);
        }
    };
    for (int i = 0; i < count; ++i) {
        if (text[i] == '\t') {
            // The pending piece must be flushed first: it moves pos to its end, from which the
            // next stop is looked for.
            flush(i);
            pos = tabs.Next(pos, x);
            start = i + 1;
        }
    }
    flush(count);
    // Text without a drawable piece, such as tabs alone, still reports the height of a line.
    if (height == 0)
        height = Extent(*dc, "", 0).cy;
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(height)));
}

int AverageWidth(DeviceContext& dc)
{
    std::shared_ptr<RealizedFont> font = RealizeSelectedFont(dc);
    // The 8 stands in when no font can be realised, which keeps default tab stops above zero.
    return font ? std::abs(LogicalDX(dc, font->Metrics().tmAveCharWidth)) : 8;
}

// ---- DrawText ----

struct Line {
    // Half-open range [start, end); spaces skipped at a wrap belong to no line.
    int start;  // into the shown text
    int end;
};

// The text as shown (prefix characters removed) and the mnemonic's index.
std::string StripPrefixes(const char* text, int count, bool prefixes, int* mnemonic)
{
    *mnemonic = -1;
    std::string shown;
    for (int i = 0; i < count; ++i) {
        // "&Save && E&xit" is shown as "Save & Exit" with the mnemonic at index 8: a later prefix
        // replaces an earlier one. A lone & at the end is dropped.
        if (prefixes && text[i] == '&') {
            if (i + 1 < count && text[i + 1] == '&') {
                shown.push_back('&');
                ++i;
            } else if (i + 1 < count) {
                *mnemonic = static_cast<int>(shown.size());
            }
            continue;
        }
        shown.push_back(text[i]);
    }
    return shown;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || (count && !text))
        return FALSE;
    if (MetafileRecorder* rec = dc->Recorder()) {
        // The words go y before x, then count, options, an optional rectangle, the string and
        // optional widths.
        std::vector<int16_t> words = {W(y), W(x), W(count), W(options)};
        if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
            words.insert(words.end(), {W(rect->left), W(rect->top), W(rect->right), W(rect->bottom)});
        } else {
            // With no rectangle stored, the flags that announce one are cleared; otherwise a
            // player would take string words for its corners.
            words[3] = W(options & ~(ETO_OPAQUE | ETO_CLIPPED));
        }
        AppendString(words, text, count);
        if (widths)
            for (UINT i = 0; i < count; ++i)
                words.push_back(W(widths[i]));
        return rec->Record(META_EXTTEXTOUT, words) ? TRUE : FALSE;
    }
    return DrawString(*dc, x, y, options, rect, text, static_cast<int>(count), widths) ? TRUE : FALSE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    DeviceContext* dc = LookupDC(hdc);
    count = TextLength(text, count);
    if (!dc)
        return FALSE;
    // Here the string comes between the count and the position, unlike in the extended record.
    if (MetafileRecorder* rec = dc->Recorder()) {
        std::vector<int16_t> words = {W(count)};
        AppendString(words, text, count);
        words.push_back(W(y));
        words.push_back(W(x));
        return rec->Record(META_TEXTOUT, words) ? TRUE : FALSE;
    }
    return DrawString(*dc, x, y, 0, nullptr, text, count, nullptr) ? TRUE : FALSE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count)
{
    SIZE size;
    if (!GetTextExtentPoint(hdc, text, count, &size))
        return 0;
    // Each size is cut to 16 bits.
    return MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy));
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !size)
        return FALSE;
    *size = Extent(*dc, text ? text : "", TextLength(text, count));
    return TRUE;
}

LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR text, int count, int tabCount, const int* tabStops, int tabOrigin)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    // Default stops lie eight average character widths apart.
    TabStops tabs{tabCount, tabStops, tabOrigin, 8 * AverageWidth(*dc)};
    return Tabbed(hdc, x, y, text ? text : "", TextLength(text, count), tabs, true);
}

DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int count, int tabCount, const int* tabStops)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    // Measured as if the line began at 0 with the tab origin there too.
    TabStops tabs{tabCount, tabStops, 0, 8 * AverageWidth(*dc)};
    return static_cast<DWORD>(Tabbed(hdc, 0, 0, text ? text : "", TextLength(text, count), tabs, false));
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0x8000;
    if (MetafileRecorder* rec = dc->Recorder()) {
        int16_t p[] = {W(extra)};
        rec->Record(META_SETTEXTCHAREXTRA, p);
    }
    // The state is set while recording as well, so later measuring on that context includes the
    // spacing. It is kept in logical units and scaled when offsets are computed.
    int old = dc->State().textCharExtra;
    dc->State().textCharExtra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc)
{
    DeviceContext* dc = LookupDC(hdc);
    return dc ? dc->State().textCharExtra : 0x8000;
}

int SetTextJustification(HDC hdc, int breakExtra, int breakCount)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    if (MetafileRecorder* rec = dc->Recorder()) {
        // Recorded with the count first, the reverse of the parameters.
        int16_t p[] = {W(breakCount), W(breakExtra)};
        rec->Record(META_SETTEXTJUSTIFICATION, p);
    }
    // A count of zero or less turns justification off and clears both values.
    dc->State().breakExtra = breakCount > 0 ? breakExtra : 0;
    dc->State().breakCount = std::max(0, breakCount);
    return 1;
}

// Works in three steps: strip the prefixes, split the shown text into lines, then either size the
// rectangle or draw line by line. All positions are logical, and every index after the first step
// refers to the stripped text.
int DrawText(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return 0;
    count = TextLength(text, count);
    std::shared_ptr<gdi::RealizedFont> font = RealizeSelectedFont(*dc);
    if (!font)
        return 0;
    const TEXTMETRIC& tm = font->Metrics();
    int lineHeight = LogicalDY(*dc, tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0));

    int mnemonic = -1;
    std::string shown = StripPrefixes(text ? text : "", count, !(format & DT_NOPREFIX), &mnemonic);
    const char* s = shown.c_str();
    int n = static_cast<int>(shown.size());

    // With DT_TABSTOP the second byte of format holds the tab width in characters: 0x0400 there
    // means 4.
    int tabChars = (format & DT_TABSTOP) ? (format >> 8) & 0xFF : 8;
    int tabWidth = tabChars * AverageWidth(*dc);
    bool expandTabs = (format & DT_EXPANDTABS) != 0;
    // Logical width of s[start, end), measured with the font realised once.
    auto pieceWidth = [&](int start, int end) {
        return static_cast<int>(std::abs(LogicalDX(*dc, Offsets(*dc, *font, s + start, end - start, nullptr).back())));
    };
    // Width of a piece of a line, tabs expanded from the line's start.
    auto widthOf = [&](int lineStart, int end) {
        int pos = 0;
        int piece = lineStart;
        for (int i = lineStart; i <= end; ++i) {
            // The loop runs one step past the last character to close the final piece; i == end is
            // tested first, so no character is read there.
            if (i == end || (expandTabs && s[i] == '\t')) {
                if (i > piece)
                    pos += pieceWidth(piece, i);
                // A tab always moves on: with a width of 40, both 40 and 79 go to 80. A width of
                // zero leaves pos as it is.
                if (i < end && tabWidth > 0)
                    pos = (pos / tabWidth + 1) * tabWidth;
                piece = i + 1;
            }
        }
        return pos;
    };

    const int maxWidth = rect->right - rect->left;
    std::vector<Line> lines;
    bool single = (format & DT_SINGLELINE) != 0;
    int i = 0;
    while (true) {
        // One paragraph up to a line break.
        int end = i;
        // A single line takes in line breaks as ordinary characters.
        if (!single)
            while (end < n && s[end] != '\n' && s[end] != '\r')
                ++end;
        else
            end = n;
        if (!(format & DT_WORDBREAK)) {
            lines.push_back({i, end});
        } else {
            int lineStart = i;
            while (true) {
                // Fit as many words as the width takes, at least one.
                int fitEnd = -1;
                int pos = lineStart;
                while (pos < end) {
                    int wordEnd = pos;
                    // The spaces before a word are measured with it, so a line is cut after a word
                    // and not after the gap.
                    while (wordEnd < end && s[wordEnd] == ' ')
                        ++wordEnd;
                    while (wordEnd < end && s[wordEnd] != ' ')
                        ++wordEnd;
                    // The first word is taken without a width test, so each pass moves forward
                    // even when one word is wider than the rectangle. At 10 units a character and
                    // a width of 50, "ab cde f" wraps into "ab" and "cde f".
                    if (fitEnd >= 0 && widthOf(lineStart, wordEnd) > maxWidth)
                        break;
                    fitEnd = wordEnd;
                    pos = wordEnd;
                }
                // Happens for an empty paragraph: an empty line is still stored, so blank lines
                // keep their height.
                if (fitEnd < 0)
                    fitEnd = end;
                lines.push_back({lineStart, fitEnd});
                lineStart = fitEnd;
                while (lineStart < end && s[lineStart] == ' ')
                    ++lineStart;
                if (lineStart >= end)
                    break;
            }
        }
        if (end >= n)
            break;
        i = end;
        // A CR followed by LF is one break; either alone is a break too.
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
            ++i;
        ++i;
        if (i >= n) {
            lines.push_back({n, n});  // the text ends with a line break: an empty last line
            break;
        }
    }
    // Word wrapping may have cut a single-line text into several; only the first is kept.
    while (single && lines.size() > 1)
        lines.pop_back();

    int totalHeight = static_cast<int>(lines.size()) * lineHeight;
    // Only the right and bottom edges change and nothing is drawn. Spaces at the end of a wrapped
    // line do not widen the result.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) {
            int end = line.end;
            while ((format & DT_WORDBREAK) && end > line.start && s[end - 1] == ' ')
                --end;
            widest = std::max(widest, widthOf(line.start, end));
        }
        rect->right = rect->left + widest;
        rect->bottom = rect->top + totalHeight;
        return totalHeight;
    }

    int top = rect->top;
    if (single) {
        // Vertical placement applies to single-line text only; wrapped text starts at the top.
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    // The positions below are top left corners, so the caller's alignment is put aside and
    // restored at the end. Under TA_UPDATECP the computed x and y would be ignored.
    UINT savedAlign = GetTextAlign(hdc);
    SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        int end = line.end;
        // Trimmed as in the measuring branch, so centred and right-aligned lines are placed by
        // their visible width.
        while ((format & DT_WORDBREAK) && end > line.start && s[end - 1] == ' ')
            --end;
        int width = widthOf(line.start, end);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (maxWidth - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        int y = top + static_cast<int>(li) * lineHeight;
        // Pieces between tabs.
        int piece = line.start;
        int pos = 0;
        // The same walk as widthOf, with the same tab rounding: if the two differed, pieces would
        // drift from the width used for alignment and from the mnemonic's underline.
        for (int k = line.start; k <= end; ++k) {
            if (k == end || (expandTabs && s[k] == '\t')) {
                if (k > piece) {
                    ExtTextOut(hdc, x + pos, y, options, rect, s + piece, static_cast<UINT>(k - piece), nullptr);
                    pos += pieceWidth(piece, k);
                }
                if (k < end && tabWidth > 0)
                    pos = (pos / tabWidth + 1) * tabWidth;
                piece = k + 1;
            }
        }
        // Without a mnemonic the index is -1, below any line start. One that falls in trimmed
        // spaces gets no underline.
        if (mnemonic >= line.start && mnemonic < end) {
            // Two widths from the line start give the character's left and right edges, with tabs
            // before it taken into account.
            int before = widthOf(line.start, mnemonic);
            int after = widthOf(line.start, mnemonic + 1);
            if (dc->Recorder()) {
                // Recorded as a one-unit pattern fill in the text colour.
                HBRUSH brush = CreateSolidBrush(dc->State().textColor);
                HGDIOBJ old = SelectObject(hdc, brush);
                int underline = y + LogicalDY(*dc, tm.tmAscent + font->UnderlineOffset());
                PatBlt(hdc, x + before, underline, after - before, 1, PATCOPY);
                // The brush is taken out of the context before it is deleted, since a selected
                // object must not be.
                SelectObject(hdc, old);
                DeleteObject(brush);
            } else {
                POINT a = dc->ToDevice(x + before, y);
                POINT b = dc->ToDevice(x + after, y);
                // Ascent and underline offset are device pixels here, so they are added after the
                // mapping; the recording branch converts them to logical units instead.
                int baseline = a.y + tm.tmAscent;
                RECT under{std::min(a.x, b.x), baseline + font->UnderlineOffset(), std::max(a.x, b.x),
                           baseline + font->UnderlineOffset() + 1};
                RECT clip = DeviceRect(*dc, *rect);
                FillClipped(*dc, under, (format & DT_NOCLIP) ? nullptr : &clip, dc->State().textColor);
            }
        }
    }
    SetTextAlign(hdc, savedAlign);
    // Returns the distance from the rectangle's top to the bottom of the text: in a height of 50
    // with a line of 20, top lies 15 down and the result is 35.
    if (format & DT_VCENTER && single)
        return top - rect->top + lineHeight;
    return totalHeight;
}
