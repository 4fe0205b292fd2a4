/*
 * Draws a short run of characters by building a temporary text frame, inserting the characters
 * through the text editing calls and letting the frame draw itself into the item's DC. The render
 * context is set up first, because the frame's rectangle is the box mapped through it from device
 * to document coordinates. The frame and the style copies live only for the call. FALSE is
 * returned only when the frame's drawing stopped early.
 */
#include "controls/common/textsample.h"

#include "pageobjects/rendercontext.h"
#include "platform/base/muldiv.h"
#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"
#include "view/palette/apppalette.h"

BOOL DrawTextSample(const DRAWITEMSTRUCT& item, const RECT& box, CDocumentDatabase* database,
                    const CTextStyle& style, const WORD* characters, int count, WORD zoomNumerator,
                    WORD zoomDenominator, BOOL boxHighLine)
{
    CBrush white(RGB(255, 255, 255));
    ::FillRect(item.hDC, &box, HBRUSH(white.GetSafeHandle().value));
    if (!database)
        return TRUE;
    CRenderContext rc;
    rc.m_resolutionX = static_cast<WORD>(::GetDeviceCaps(item.hDC, LOGPIXELSX));
    rc.m_resolutionY = static_cast<WORD>(::GetDeviceCaps(item.hDC, LOGPIXELSY));
    rc.DetectRasterType(item.hDC, FALSE);
    rc.m_hWnd = item.hwndItem;
    rc.m_hDC = item.hDC;
    rc.m_originX = rc.m_originY = 0;
    // A zero in either part of the zoom counts as 1, so the ratio never has a zero divisor.
    rc.SetZoom(zoomNumerator ? zoomNumerator : 1, zoomDenominator ? zoomDenominator : 1);
    rc.m_surfaceRect = box;
    rc.UpdateScaleFactors();
    // The frame is far wider than the box, so the centred text never wraps.
    RECT wide = box;
    ::InflateRect(&wide, 1000, -2);
    TextFrameParams params;
    rc.MapRectFromDevice(wide, params.m_rect);
    CDocumentObject* made = nullptr;
    // Failing to make a frame still answers TRUE: the white box is all there will be, and the
    // caller is not asked to try again.
    if (database->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) != ERRORCODE_None ||
        !made) {
        delete made;
        return TRUE;
    }
    auto* frame = dynamic_cast<CTextFrameObject*>(made);
    if (!frame) {
        delete made;
        return TRUE;
    }
    frame->SetInDocument(FALSE);
    BOOL finished = TRUE;
    CPalette* palette = GetAppPalette();
    HPALETTE oldPalette{};
    if (palette) {
        oldPalette = ::SelectPalette(item.hDC, *palette, FALSE);
        ::RealizePalette(item.hDC);
    }
    TRY
    {
        // The text takes its character width from its record's scale.
        CTextStyle sample(database);
        sample.Assign(style);
        const LONG width = sample.m_widthRatio ? sample.m_widthRatio : 0x10000;
        sample.m_widthRatio = 0x10000;
        if (CTextRecord* text = frame->GetTextRecord()) {
            // The width ratio is carried by the record alone, as the sample's own has just been
            // set to 0x10000, which is 1.0 in 16.16; a ratio of 0 also counts as 1.0.
            text->SetTextScale(0x10000, 0x10000, width);
            if (boxHighLine) {
                // Line spacing exactly the box's height in whole points.
                CTextStyle paragraph(database);
                // A separate copy takes the line spacing, so the sample used for the characters
                // stays without it.
                paragraph.Assign(sample);
                paragraph.m_spacingMode = 1;
                const LONG high = rc.DeviceToDocY(static_cast<SHORT>(box.bottom)) - rc.DeviceToDocY(static_cast<SHORT>(box.top));
                // There are 1800 document units to 72 points, so a box 600 units high gives 24
                // points.
                const LONG points = ::MulDiv(high, 72, 1800);
                // The points become 16.16, 24 being 0x00180000; the shift is done unsigned to
                // avoid shifting a signed value.
                paragraph.m_lineSpacing = static_cast<LONG>(static_cast<uint32_t>(points) << 16);
                text->ApplyParagraphStyle(0, 0, paragraph);
            }
            ReleaseRecord(text, FALSE);
        }
        CTxp txp(database);
        if (txp_attach_record(&txp, frame->GetFrameNumber(), database, 0, nullptr, 0) == ERRORCODE_None) {
            txp_set_alignment(&txp, 1);
            txp_update_styles(&txp);
            // The sample goes in after txp_update_styles and the stale flag is cleared before the
            // insert, so that the new characters take this style.
            txp.m_caretStyle.Assign(sample);
            txp.m_stylesStale = FALSE;
            txp_insert(&txp, characters, count, FALSE);
            txp_reset(&txp, FALSE);
        }
        HRGN clip = ::CreateRectRgn(box.left, box.top, box.right, box.bottom);
        ::SelectClipRgn(item.hDC, clip);
        RECT area{};
        rc.MapRectFromDevice(box, area);
        if (CRenderResult* rest = frame->Draw(&rc, &area, nullptr, nullptr, 0)) {
            // A returned result means the drawing stopped before its end; it is deleted here, and
            // the box is invalidated so that a later paint tries again.
            delete rest;
            ::InvalidateRect(item.hwndItem, &box, FALSE);
            finished = FALSE;
        }
        ::SelectClipRgn(item.hDC, HRGN());
        ::DeleteObject(clip);
    }
    CATCH_ALL(e) {}
    END_CATCH_ALL
    if (palette)
        ::SelectPalette(item.hDC, oldPalette, FALSE);
    // The DC belongs to the caller, so the context lets go of it before being destroyed.
    rc.m_hDC = HDC();
    frame->ReleaseReferences();
    delete frame;
    return finished;
}
