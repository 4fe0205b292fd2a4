/*
 * Moves fill, outline and shadow between plain structs and the records of a text frame object, and
 * turns those styles into the values pickers work with. Character effects go through the text
 * record's styles, frame effects straight through the frame record, and the envelope through a
 * counted warp record in the document's database. A record that is fetched is released again
 * before the function returns, with TRUE as second argument where it was written to. The point and
 * colour helpers at the end work on the structs alone and touch no document.
 */
#include "controls/shapedtext/texteffects.h"

#include "pageobjects/shapeobject.h"
#include "pageobjects/warp.h"
#include "pageobjects/warprecord.h"
#include "storage/documentdatabase.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/styledescriptors.h"
#include "text/model/textentries.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

constexpr int16_t kMixedKind = 0x7FFF;

}  // namespace

// Merges the styles of the whole text into one, then copies the three effects out of it. With no
// text record or an exception in the merge it returns FALSE, and the caller's effects keep their
// old values.
BOOL ReadTextEffects(CTextFrameObject* object, TextEffects& effects)
{
    CTextRecord* text = object ? object->GetTextRecord() : nullptr;
    if (!text)
        return FALSE;
    BOOL read = FALSE;
    TRY
    {
        CTextStyle style(object->GetDatabase());
        CStyleIterator iterator(text);
        iterator.MergeRangeStyle(0, text->GetLength(), style);
        effects.m_fill = style.m_fill;
        effects.m_outline = style.m_outline;
        effects.m_shadow = style.m_shadow;
        read = TRUE;
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    ReleaseRecord(text);
    return read;
}

// Works by a style in which every attribute is first marked mixed, so that ApplyCharStyle leaves
// it alone; the effects named by the bits then replace their markers. Font, size and paragraph
// settings therefore survive.
ERRORCODE ApplyTextEffects(CTextFrameObject* object, const TextEffects& effects, unsigned which)
{
    // Nothing to do counts as success, so a caller may pass an empty set of changes without a test
    // of its own.
    if (!object || which == 0)
        return ERRORCODE_None;
    ERRORCODE error = 0;
    CTextRecord* text = object->GetTextRecord(&error);
    if (!text)
        return error ? error : ERRORCODE_NotFound;
    TRY
    {
        // A style in which only the effects asked for are set.
        CTextStyle style(object->GetDatabase());
        for (WORD op = 0; op <= kLastCharacterOpcode; ++op)
            SetStyleAttributeMixed(op, style);
        style.SetParagraphMixed();
        if (which & kTextFill)
            style.m_fill = effects.m_fill;
        if (which & kTextOutline)
            style.m_outline = effects.m_outline;
        if (which & kTextShadow)
            style.m_shadow = effects.m_shadow;
        if (text->ApplyCharStyle(0, text->GetLength(), style) < 0)
            error = ERRORCODE_Unexpected;
    }
    CATCH_ALL(e) { error = ErrorcodeFromException(e); }
    END_CATCH_ALL
    ReleaseRecord(text, TRUE);
    // The text is flowed again only after the record has been released, and only when the styles
    // went in without an error.
    if (error == ERRORCODE_None)
        error = object->FlowRange(0, -1);
    return error;
}

BOOL ReadFrameEffects(CTextFrameObject* object, FrameEffects& effects)
{
    CFrameRecord* frame = object ? object->GetFrameRecord() : nullptr;
    if (!frame)
        return FALSE;
    effects.m_fill = frame->m_fill;
    effects.m_outline = frame->m_outline;
    effects.m_shadow = frame->m_shadow;
    ReleaseRecord(frame);
    return TRUE;
}

BOOL WriteFrameEffects(CTextFrameObject* object, const FrameEffects& effects)
{
    CFrameRecord* frame = object ? object->GetFrameRecord() : nullptr;
    if (!frame)
        return FALSE;
    frame->m_fill = effects.m_fill;
    frame->m_outline = effects.m_outline;
    frame->m_shadow = effects.m_shadow;
    ReleaseRecord(frame, TRUE);
    return TRUE;
}

std::unique_ptr<CWarpShape> GetObjectWarp(CTextFrameObject* object)
{
    return object ? object->GetWarpShape() : nullptr;
}

// A null shape skips the registration and leaves number at 0, which the frame takes as no
// envelope. FALSE means no database, a failed registration or no frame record.
BOOL SetObjectWarp(CTextFrameObject* object, const CWarpShape* shape)
{
    CDocumentDatabase* database = object ? object->GetDatabase() : nullptr;
    if (!database)
        return FALSE;
    LONG number = 0;
    if (shape) {
        WarpDescription warp;
        warp.m_name = shape->m_name.c_str();
        // The envelope is passed by address, so the shape must stay alive until AddWarpRecordRef
        // returns.
        warp.m_envelope = &shape->m_envelope;
        number = database->AddWarpRecordRef(warp);
        if (number <= 0)
            return FALSE;
    }
    CFrameRecord* frame = object->GetFrameRecord();
    if (frame) {
        frame->SetWarp(number);
        ReleaseRecord(frame, TRUE);
    }
    // The frame holds its own use now; the registration's goes.
    if (number > 0)
        database->ReleaseWarpRecord(number);
    return frame != nullptr;
}

// The width is kept in 1/65536 points and the shift drops the fraction: 0x00040000 gives 4, and
// 0x00018000 (one and a half) gives 1.
int16_t OutlinePoints(const OutlineStyle& outline)
{
    if (outline.m_kind == 0 || outline.m_kind == kMixedKind || outline.m_color == -2 || outline.m_style == -1)
        return -1;
    if (outline.m_kind == 1)
        return 0;
    if (outline.m_kind == -1 && outline.m_relative == 0)
        return static_cast<int16_t>(outline.m_width >> 16);
    return -1;
}

void SetOutlinePoints(OutlineStyle& outline, int16_t points)
{
    // Only the kind is cleared, so the outline keeps its colour for when a width is chosen again.
    if (points < 0) {
        outline.m_kind = 0;
        return;
    }
    if (points == 0) {
        SetOutlineKind(&outline, 0, 1);
        outline.m_relative = 0;
        return;
    }
    SetOutlineKind(&outline, static_cast<LONG>(points) << 16, 6);
}

// The mixed test comes first, since a mixed kind says nothing about whether the fill is on.
LONG FillColor(const FillStyle& fill)
{
    if (fill.m_kind == kMixedKind || fill.m_color == -1)
        return -1;
    return IsFillOn(fill) ? fill.m_color : -2;
}

void SetFillColor(FillStyle& fill, LONG color) { SetFillFromIndex(&fill, color, color == -2 ? 0 : 1); }
