// A card's panels on the printed sheet, by pixels: a marker placed in the upper left of each
// panel while the panel is edited upright lands, once the sheet is drawn as printed, where
// the fold puts it (turned panels turned, the others as placed, each on its side of the
// sheet). Where each panel lies is worked out here from the per-mille tables.
#include "app/document/projectdocs.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "storage/documentdatabase.h"
#include "tests/app/document/support/document_fixture.h"
#include "tests/pageobjects/dibtarget.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A panel: per mille rectangle, margin factors, flips, sheet side.
struct Panel {
    int l, t, r, b, fl, ft, fr, fb, flips, page;
};
struct CardCase {
    const char* name;
    int16_t type, variant;
    std::vector<Panel> panels;
};
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

const CardCase kCards[] = {
    {"quarter_fold_side",
     PROJECT_CARD,
     1,
     {{0, 0, 500, 500, 0, 0, 1000, 1000, 12, 0},
      {0, 500, 1000, 1000, 0, 1000, 0, 0, 0, 0},
      {500, 0, 1000, 500, 1000, 0, 0, 1000, 12, 0}}},
    {"quarter_fold_top",
     PROJECT_CARD,
     2,
     {{0, 0, 500, 500, 0, 0, 1000, 1000, 12, 0},
      {500, 0, 1000, 1000, 1000, 0, 0, 0, 0, 0},
      {0, 500, 500, 1000, 0, 1000, 1000, 0, 0, 0}}},
    {"note_card_side",
     PROJECT_NOTE_CARD,
     1,
     {{0, 0, 500, 500, 0, 0, 1000, 1000, 12, 0},
      {0, 500, 1000, 1000, 0, 1000, 0, 0, 0, 0},
      {500, 0, 1000, 500, 1000, 0, 0, 1000, 12, 0}}},
    {"half_fold_tall",
     PROJECT_HALF_FOLD_CARD,
     1,
     {{500, 0, 1000, 1000, 0, 0, 0, 0, 0, 0}, {0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1}, {0, 0, 500, 1000, 0, 0, 0, 0, 0, 0}}},
    {"half_fold_wide",
     PROJECT_HALF_FOLD_CARD,
     2,
     {{0, 0, 1000, 500, 0, 0, 0, 0, 12, 0}, {0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1}, {0, 500, 1000, 1000, 0, 0, 0, 0, 0, 0}}},
};

constexpr int kDpi = 18;  // one pixel is 100 document units
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

class CardSheetTest : public DocumentTest, public ::testing::WithParamInterface<CardCase> {
protected:
    // The panel on the page of W x H with margins of a quarter inch (450 units) at its folds.
    static RECT PanelRect(const Panel& p, LONG w, LONG h)
    {
        return RECT{w * p.l / 1000 + 450 * p.fl / 1000, h * p.t / 1000 + 450 * p.ft / 1000,
                    w * p.r / 1000 - 450 * p.fr / 1000, h * p.b / 1000 - 450 * p.fb / 1000};
    }
    // The marker of a panel edited upright: an eighth in from its upper left, a quarter of
    // its width and an eighth of its height.
    static RECT Marker(const RECT& p)
    {
        const LONG w = p.right - p.left, h = p.bottom - p.top;
        return RECT{p.left + w / 8, p.top + h / 8, p.left + 3 * w / 8, p.top + 2 * h / 8};
    }
    // Where the marker lies on the sheet: mirrored inside its panel by the panel's flips.
    static RECT OnSheet(const RECT& m, const RECT& p, int flips)
    {
        RECT r = m;
        if (flips & 4)
            r.left = p.left + p.right - m.right, r.right = p.left + p.right - m.left;
        if (flips & 8)
            r.top = p.top + p.bottom - m.bottom, r.bottom = p.top + p.bottom - m.top;
        return r;
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2 / 100, (r.top + r.bottom) / 2 / 100}; }

    // The current page as printed into a white picture.
    static void DrawSheet(COrvDoc* doc, DibTarget& target, LONG w, LONG h)
    {
        target.Fill(WHITENESS);
        CRenderContext rc;
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = kDpi;
        rc.SetZoom(1, 1);
        rc.m_docClipRect = RECT{0, 0, w, h};
        rc.m_surfaceRect = RECT{0, 0, w / 100, h / 100};
        rc.m_pOutlineGammaTable = rc.m_pBitmapGammaTable = DefaultGammaTable();
        rc.UpdateScaleFactors();
        rc.DetectRasterType(target.Hdc(), FALSE);
        CDrawRequest request;
        request.m_area = rc.m_docClipRect;
        for (int pass = 0; pass < 64 && doc->DrawPage(&rc, &request); ++pass) {
        }
    }
};

TEST_P(CardSheetTest, EachPanelsMarkerLandsWhereTheFoldPutsIt)
{
    const CardCase& c = GetParam();
    std::unique_ptr<COrvDoc> doc = NewDocument(c.type, 0, c.variant);
    ASSERT_TRUE(doc);
    auto* card = static_cast<CCardDoc*>(doc.get());
    const LONG w = doc->GetDirectory()->m_pageWidth, h = doc->GetDirectory()->m_pageHeight;
    std::vector<RECT> panels, markers;
    for (int16_t i = 0; i < 3; ++i) {
        panels.push_back(PanelRect(c.panels[size_t(i)], w, h));
        // Edited upright: the marker goes into the panel's group where the user sees it.
        ASSERT_TRUE(card->SetCurrentPanel(i) || card->m_currentPanel == i);
        markers.push_back(Marker(panels.back()));
        auto* marker = static_cast<CRectangleObject*>(doc->GetDatabase()->CreateObjectOfType(OBJECT_RECTANGLE, 0));
        ASSERT_TRUE(marker);
        SetFillStyle(&marker->m_shape.m_fill, static_cast<LONG>(0xFF000000), 0);
        const RECT& m = markers.back();
        marker->SetRect(m.left, m.top, m.right, m.bottom);
        CGroupObject* group = card->GetPanelGroup(i);
        group->AddMember(marker);
        group->UpdateBounds(TRUE);
        CCardDoc::SetMemberPanels(group);
    }
    ASSERT_TRUE(card->SetCurrentPanel(-2));

    DibTarget target(w / 100, h / 100, 24);
    ASSERT_TRUE(target.Ok());
    for (LONG page = 0; page < doc->GetPageCount(); ++page) {
        doc->GotoPageIndex(page, FALSE);
        DrawSheet(doc.get(), target, w, h);
        // Black where a marker of this side lands, white elsewhere (where the upright
        // markers were, and where markers of the other side would be).
        std::vector<RECT> here;
        for (size_t i = 0; i < 3; ++i)
            if (c.panels[i].page == page)
                here.push_back(OnSheet(markers[i], panels[i], c.panels[i].flips));
        auto covered = [&](POINT at) {
            for (const RECT& r : here)
                if (at.x * 100 >= r.left && at.x * 100 < r.right && at.y * 100 >= r.top && at.y * 100 < r.bottom)
                    return true;
            return false;
        };
        for (size_t i = 0; i < 3; ++i) {
            for (const RECT& place : {OnSheet(markers[i], panels[i], c.panels[i].flips), markers[i]}) {
                const POINT at = Centre(place);
                EXPECT_EQ(target.Pixel(at.x, at.y), covered(at) ? kBlack : kWhite)
                    << "panel " << i << " on side " << page << " at " << at.x << "," << at.y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folds, CardSheetTest, ::testing::ValuesIn(kCards),
                         [](const ::testing::TestParamInfo<CardCase>& p) { return std::string(p.param.name); });

}  // namespace
