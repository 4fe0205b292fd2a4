/*
 * Turns the text typed in a face or size box into a font index or a 16.16 size, applies it to the
 * text being edited, and reads the current face and size back as text. Both changes go through
 * ApplyCharacterAttributes, which treats a bare caret and a real selection differently. The
 * getters read the context's m_selectionStyle, which is brought up to date first whenever
 * m_stylesStale is set; a change to selected text sets that flag.
 */
#include "controls/bars/formatroad.h"

#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/styledescriptors.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One point in 16.16: 10.5 points are 688128.
constexpr LONG kOne = 0x10000;

// Gives the selection the attributes `set` writes into a style in which everything else is
// left as it is (every other character attribute mixed); with nothing selected the caret's
// style takes them.
template <typename Set>
ERRORCODE ApplyCharacterAttributes(CTxp* txp, Set set)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (start == end)
        return CatchErrorcode([&] {
            set(txp->m_caretStyle);
            txp->m_caretStyle.UpdateMetrics();
        });
    LONG changes = 0;
    const ERRORCODE error = CatchErrorcode([&] {
        CTextStyle style(txp->m_database);
        // The marking must come before `set`, or it would wipe out the very attribute being
        // applied.
        for (WORD opcode = 0; opcode <= kLastCharacterOpcode; ++opcode)
            SetStyleAttributeMixed(opcode, style);
        set(style);
        CTextRecord* text = txp_get_text_record(txp);
        changes = text->ApplyCharStyle(start, end, style);
        // The record is released before the negative result is turned into an error, so that path
        // does not keep it.
        ReleaseRecord(text, changes > 0);
        if (changes < 0)
            ThrowErrorcode(ERRORCODE_Unexpected);
    });
    if (error)
        return error;
    // The selection's style no longer matches the text, so the next reader has to update it.
    txp->m_stylesStale = TRUE;
    return changes > 0 ? txp_refresh_range(txp, nullptr) : ERRORCODE_None;
}

CFontServer* ServerOf(CTxp* txp) { return txp && txp->m_database ? txp->m_database->GetFontServer() : nullptr; }

}  // namespace

int ChosenFaceIndex(const char* text)
{
    if (!text || !*text)
        return -1;
    return g_fontList.FindFontByName(text, FALSE);
}

LONG ChosenPointSize(const char* text)
{
    if (!text)
        return 0;
    char* end = nullptr;
    const double points = std::strtod(text, &end);
    // strtod stops at the first character that does not fit, so "12pt" counts as 12. A text with
    // no leading number leaves `end` at its start; "inf" and "nan" do parse and are turned away by
    // isfinite.
    if (end == text || !std::isfinite(points) || points == 0.0)
        return 0;
    // "2" and "-3" both become 4 and "5000" becomes 1000. The upper bound times 0x10000 is
    // 65536000, which fits a 32-bit LONG.
    const double kept = std::min<double>(kLargestPointSize, std::max<double>(kSmallestPointSize, points));
    return static_cast<LONG>(std::lround(kept * kOne));
}

ERRORCODE ApplyFaceToSelection(CTxp* txp, int fontIndex)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    CFontServer* server = ServerOf(txp);
    const LONG face = server ? server->GetDocumentFontId(fontIndex) : 0;
    if (face <= 0)
        return ERRORCODE_NotFound;
    const ERRORCODE error = ApplyCharacterAttributes(txp, [face](CTextStyle& style) { style.SetFont(face); });
    // The style took its own use of the face; the one the server added goes again.
    txp->m_database->ReleaseFontFace(face, 1);
    return error;
}

ERRORCODE ApplySizeToSelection(CTxp* txp, LONG size)
{
    if (!txp_is_active(txp))
        return ERRORCODE_NotOpen;
    if (size <= 0)
        return ERRORCODE_OutOfRange;
    // The comparison below is only worth making against a current style.
    if (txp->m_stylesStale)
        txp_update_styles(txp);
    if (txp->m_selectionStyle.m_nominalSize == size)
        return ERRORCODE_None;
    return ApplyCharacterAttributes(txp, [size](CTextStyle& style) { style.m_size = style.m_nominalSize = size; });
}

BOOL GetSelectionFace(CTxp* txp, CString& name)
{
    name.Empty();
    if (!txp_is_active(txp))
        return FALSE;
    if (txp->m_stylesStale && txp_update_styles(txp))
        return FALSE;
    CFontServer* server = ServerOf(txp);
    const LONG face = txp->m_selectionStyle.GetFace();
    // Without a server or a positive face id the index is -1. When no family is found the name
    // stays empty, yet the answer is still TRUE.
    const int index = server && face > 0 ? server->GetFontIndex(face) : -1;
    if (const CFontFamily* family = g_fontList.GetAt(index))
        name = family->m_name.c_str();
    return TRUE;
}

BOOL GetSelectionPointSize(CTxp* txp, CString& text)
{
    text.Empty();
    if (!txp_is_active(txp))
        return FALSE;
    if (txp->m_stylesStale && txp_update_styles(txp))
        return FALSE;
    const LONG size = txp->m_selectionStyle.m_nominalSize;
    // Mixed sizes count as an answer: TRUE with an empty text, unlike the FALSE for no editing or
    // a failed update.
    if (size == kMixedLong || size <= 0)
        return TRUE;
    // The tenth is a rounding: 12.34 points show as "12.3", and that text read back gives 806093
    // instead of 808714.
    char buffer[32];
    // Whole points as they are; others to a tenth.
    if (size % kOne == 0)
        std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(size / kOne));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(size) / kOne);
    text = buffer;
    return TRUE;
}
