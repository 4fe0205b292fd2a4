// The banner: a strip whose length follows its text.
#include "app/document/documentcontext.h"
#include "app/document/projectdocs.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/labelsheetlayout.h"
#include "text/flow/textframeobject.h"
#include "text/model/textstyle.h"

#include <algorithm>

namespace {

constexpr LONG kUnitsPerInch = 1800;
constexpr int16_t kTextFrameType = 14;
constexpr WORD kBannerTextHandles = 33;
// Objects marked so widen the strip's left or right end by a page height and twice the end.
constexpr WORD kWidensLeftEnd = 0x40, kWidensRightEnd = 0x20;

// An empty end of the strip from its table's margin factor (thousandths of an inch).
LONG EndLength(int16_t factor) { return LONG(factor) * kUnitsPerInch / 1000; }

}  // namespace

IMPLEMENT_DYNCREATE(CBannerDoc, COrvDoc)
CBannerDoc::CBannerDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_BANNER)); }

// Takes the page height less one inch at 54 points to the inch, rounded down to a multiple of ten
// and never under 10. A height of 15300 units (8.5 inches) gives 13500 * 54 / 1800 = 405, so 400;
// a page of one inch or less gives 10.
LONG CBannerDoc::TextPointSize(LONG pageHeight)
{
    const LONG s = (pageHeight - kUnitsPerInch) * 54 / kUnitsPerInch;
    return std::max<LONG>(s - s % 10, 10);
}

BOOL CBannerDoc::OnNewDocument()
{
    if (!COrvDoc::OnNewDocument())
        return FALSE;
    TextFrameParams params;
    GetPanelBounds(&params.m_rect, 0);
    // The frame starts where the left end stops: a factor of 500 leaves 500 * 1800 / 1000 = 900
    // units, half an inch.
    params.m_rect.left = EndLength(m_project.m_panels[0].m_leftFactor);
    params.m_verticalAlign = 1;
    params.m_flags = 30;
    std::fill(params.m_insets, params.m_insets + 4, kUnitsPerInch * 5 / 100);
    auto* text = static_cast<CTextFrameObject*>(GetDatabase()->CreateObjectOfType(kTextFrameType, LPARAM(&params)));
    if (!text)
        return TRUE;  // a banner without text
    // OnOpenDocument finds the text again by its type and this number, so the two must stay in
    // step.
    text->m_common.m_memberNumber = kMainPanel;
    text->m_common.m_handleFlags = kBannerTextHandles;
    text->m_common.m_defaultValue1 = 2;
    text->m_common.m_defaultValue2 = 0;
    m_objects->AddTail(text);
    m_pBannerText = text;
    CTextStyle style(GetDatabase());
    style.SetDefault();
    // Sizes are 16.16 fixed point, so whole points go into the high word. The metrics are updated
    // after this, before the style reaches the text.
    style.m_size = style.m_nominalSize = TextPointSize(GetDirectory()->m_pageHeight) << 16;
    style.UpdateMetrics();
    text->ApplyStyleToText(style);
    return TRUE;
}

BOOL CBannerDoc::OnOpenDocument(LPCSTR path)
{
    if (!COrvDoc::OnOpenDocument(path))
        return FALSE;
    // The search runs only while this is null and stops at the first match. A banner without such
    // a text still opens, and FitToMainObject then does nothing.
    m_pBannerText = nullptr;
    for (CPageObject* object = m_objects ? m_objects->First() : nullptr; object && !m_pBannerText;
         object = object->Next())
        if (object->GetType() == kTextFrameType && object->m_common.m_memberNumber == kMainPanel)
            m_pBannerText = object;
    return TRUE;
}

// Keeps the text's width, moves it to just after the left end and sets the page width to hold the
// text, both ends and the other objects. Returns 1 when something changed, otherwise 0.
int CBannerDoc::FitToMainObject()
{
    auto* text = dynamic_cast<CPlacedObject*>(m_pBannerText);
    if (!text || !m_objects)
        return 0;
    const RECT t = text->GetBounds();
    const LONG width = t.right - t.left;
    WORD flags = 0;
    LONG furthest = 0;
    for (CPageObject* object = m_objects->First(); object; object = object->Next()) {
        if (object == m_pBannerText)
            continue;
        // The marks are merged, so several objects with the same mark widen an end once.
        flags |= object->m_common.m_objectFlags;
        // An object with a layout record of 1 or more still gives its marks, but its right edge
        // does not lengthen the strip.
        if (object->m_common.m_layoutRecord < 1)
            furthest = std::max(furthest, object->GetBounds().right);
    }
    LONG leftEnd = EndLength(m_project.m_panels[0].m_leftFactor);
    LONG rightEnd = EndLength(m_project.m_panels[0].m_rightFactor);
    // This adds the plain right end; the widening below counts only in the length measured from
    // the text.
    furthest += rightEnd;
    // Never shorter than one sheet.
    const CLabelSheetLayout& paper = ProgramPaper(GetPrinterIndex());
    furthest = std::max(furthest, paper.m_textHeight);
    CDocumentDirectory* directory = GetDirectory();
    const LONG height = directory->m_pageHeight;
    // With an end of 900 and a height of 15300 the widened end is 2 * 900 + 15300 = 17100.
    if (flags & kWidensLeftEnd)
        leftEnd = 2 * leftEnd + height;
    if (flags & kWidensRightEnd)
        rightEnd = 2 * rightEnd + height;
    const LONG left = leftEnd, right = leftEnd + width;
    const LONG length = std::max(leftEnd + width + rightEnd, furthest);
    // When the length and the frame already fit, the document is not marked modified.
    if (length == directory->m_pageWidth && left == t.left && right == t.right)
        return 0;
    directory->m_pageWidth = length;
    MarkRecordChanged(directory);
    text->SetUnrotatedRect(left, t.top, right, t.bottom);
    text->PlaceInRect(nullptr, 0);
    ComputePaperExtent(nullptr);
    UpdateViewsLayout();
    SetModifiedFlag(TRUE);
    return 1;
}
