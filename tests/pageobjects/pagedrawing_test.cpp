// A page with an object of every kind of this layer, stored, read back from a reopened database
// and drawn into memory bitmaps at two zooms; the pictures are compared with the expected ones
// under tests/pageobjects/fixtures (ORV_UPDATE_FIXTURES=1 writes them anew).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "pageobjects/fillobject.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/lineobject.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/warp.h"
#include "storage/color.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/support/png_fixture.h"
#include "tests/support/test_directory.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr LONG kInch = 1800;

using orvtest::Picture;
using orvtest::ReadPng;

Picture Snapshot(DibTarget& target, int width, int height)
{
    Picture p;
    p.width = width, p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = target.Pixel(x, y);
            p.rgb.push_back(GetRValue(c));
            p.rgb.push_back(GetGValue(c));
            p.rgb.push_back(GetBValue(c));
        }
    return p;
}

COLORREF At(const Picture& p, int x, int y)
{
    const uint8_t* px = p.rgb.data() + (static_cast<size_t>(y) * p.width + x) * 3;
    return RGB(px[0], px[1], px[2]);
}

// The warped shape: a band with a window, bent through an arching envelope (the top bulges up in
// the middle, the bottom waves). Made in 0 .. 1000 like the envelope, then brought into the unit
// square a shape record's outline lies in.
constexpr RECT kWarpedRect{2700, 300, 4200, 1300};

bool MakeWarpedBand(CPathObject* out)
{
    const auto F = [](LONG v) { return static_cast<Fixed>(v * FIXED_ONE); };
    CPathObject band;
    band.MoveTo(F(0), F(0));
    band.LineTo(F(1000), F(0));
    band.LineTo(F(1000), F(1000));
    band.LineTo(F(0), F(1000));
    band.AddClose();
    band.MoveTo(F(350), F(350));
    band.LineTo(F(350), F(650));
    band.LineTo(F(650), F(650));
    band.LineTo(F(650), F(350));
    band.AddClose();
    band.AddEnd();
    CWarpShape warp;
    warp.m_envelope.m_direction = WARP_VERTICAL;
    warp.m_envelope.m_sides[0].SetQuadratic(POINT{F(0), F(250)}, POINT{F(500), F(-250)}, POINT{F(1000), F(250)});
    warp.m_envelope.m_sides[1].SetLine(POINT{F(1000), F(250)}, POINT{F(1000), F(1000)});
    warp.m_envelope.m_sides[2].SetCubic(POINT{F(1000), F(1000)}, POINT{F(700), F(800)}, POINT{F(300), F(1200)},
                                        POINT{F(0), F(1000)});
    warp.m_envelope.m_sides[3].SetLine(POINT{F(0), F(1000)}, POINT{F(0), F(250)});
    warp.SetSourceRect(RECT{0, 0, 1000, 1000});
    if (!CPathObject::Warp(warp, out, &band))
        return false;
    DWORD* words = out->GetWords();
    for (LONG i = 0; i < out->GetWordCount();) {
        const int n = PathRecordWords(words[i]);
        if (n == 0)
            break;
        for (int k = 1; k < n; ++k)
            words[i + k] = static_cast<DWORD>(static_cast<Fixed>(words[i + k]) / 1000);
        i += n;
    }
    return true;
}

// Where a point of the band's 0 .. 1000 box lands on the page, the band flipped vertically.
POINT WarpedBandPoint(LONG x, LONG y)
{
    const LONG w = kWarpedRect.right - kWarpedRect.left, h = kWarpedRect.bottom - kWarpedRect.top;
    return POINT{kWarpedRect.left + x * w / 1000, kWarpedRect.top + (1000 - y) * h / 1000};
}

CShapeObject* Box(ObjectDocument& doc, int16_t type, RECT r, LONG fill, LONG outline, LONG outlinePoints)
{
    CDocumentObject* made = nullptr;
    EXPECT_EQ(doc.db->CallObjectCreator(type, 0, &made), 0);
    auto* shape = static_cast<CShapeObject*>(made);
    SetFillStyle(&shape->m_shape.m_fill, fill, fill == -2 ? -1 : 0);
    shape->m_shape.m_outline.m_kind = outline == -2 ? 0 : 1;
    shape->m_shape.m_outline.m_width = outlinePoints << 16;
    shape->m_shape.m_outline.m_color = outline;
    shape->SetRect(r.left, r.top, r.right, r.bottom);
    return shape;
}

// The page: each kind with fills, outlines, shadows, turns, flips and a warp, and damaged objects
// among them that must draw nothing (or only what they sensibly are) without stopping the rest.
LONG BuildPage(ObjectDocument& doc)
{
    auto* page = dynamic_cast<CPageRecord*>(doc.db->NewRecord(CPageRecord::kType, 0));
    EXPECT_NE(page, nullptr);
    CPageObjectList& list = page->m_objects;
    const LONG cyanInk = 0x00FF0000, magentaInk = 0x0000FF00, yellowInk = 0x000000FF,
               black = static_cast<LONG>(COLOR_BLACK);

    // A background fill tinted half way, and a hatched band.
    FillDescription background;
    background.m_rect = RECT{0, 0, 5 * kInch / 2, 2 * kInch};
    background.m_tint = 80;
    background.m_color = yellowInk;
    list.AddTail(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&background)));
    FillDescription band;
    band.m_rect = RECT{0, 3 * kInch / 2, 5 * kInch / 2, 2 * kInch};
    band.m_tint = 101;
    band.m_color = cyanInk;
    list.AddTail(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&band)));

    // Damaged objects: far beyond the 16-bit device range, an angle far outside a turn, an
    // angle that is not a number, crop fractions that meet, a zero-size rectangle.
    auto* huge = Box(doc, OBJECT_RECTANGLE, RECT{-2000000, -2000000, 2000000, 2000000}, black, -2, 0);
    list.AddTail(huge);
    auto* spun = Box(doc, OBJECT_RECTANGLE, RECT{1800, 200, 2200, 600}, magentaInk, black, 1);
    spun->m_common.m_angle = 1e12 * 2 * kPi + kPi / 4;
    spun->RecomputeBounds();
    list.AddTail(spun);
    auto* notANumber = Box(doc, OBJECT_ELLIPSE, RECT{2000, 800, 2300, 1100}, black, black, 1);
    notANumber->m_common.m_angle = std::nan("");
    notANumber->RecomputeBounds();
    list.AddTail(notANumber);
    auto* crop = Box(doc, OBJECT_RECTANGLE, RECT{100, 100, 500, 300}, cyanInk, -2, 0);
    crop->m_common.m_cropLeft = crop->m_common.m_cropRight = 0.5;
    list.AddTail(crop);
    list.AddTail(Box(doc, OBJECT_RECTANGLE, RECT{700, 700, 700, 700}, black, black, 2));

    // A rectangle with a shadow, turned by 30 degrees.
    auto* turned = Box(doc, OBJECT_RECTANGLE, RECT{300, 400, 1200, 1000}, cyanInk, black, 2);
    SetShadowKind(&turned->m_shape.m_shadow, 1, 0x1000);
    SetShadowColor(&turned->m_shape.m_shadow, 0, 0x80000000);
    turned->m_common.m_angle = kPi / 6;
    turned->RecomputeBounds();
    list.AddTail(turned);

    // An outlined ellipse without fill, flipped vertically.
    auto* ellipse = Box(doc, OBJECT_ELLIPSE, RECT{1300, 200, 2100, 700}, -2, magentaInk, 3);
    ellipse->FlipVertical(FALSE);
    list.AddTail(ellipse);

    // A drawn shape (an arrow) from a shape record, flipped horizontally.
    CPathObject arrow;
    arrow.MoveTo(0, FIXED_ONE / 3);
    arrow.LineTo(FIXED_ONE / 2, FIXED_ONE / 3);
    arrow.LineTo(FIXED_ONE / 2, 0);
    arrow.LineTo(FIXED_ONE, FIXED_ONE / 2);
    arrow.LineTo(FIXED_ONE / 2, FIXED_ONE);
    arrow.LineTo(FIXED_ONE / 2, 2 * FIXED_ONE / 3);
    arrow.LineTo(0, 2 * FIXED_ONE / 3);
    arrow.LineTo(0, FIXED_ONE / 3);
    arrow.AddClose();
    arrow.AddEnd();
    ShapeDescription description;
    description.m_name = "Arrow";
    description.m_outline = &arrow;
    auto* shape = Box(doc, OBJECT_SHAPE, RECT{200, 1100, 1100, 1500}, magentaInk, black, 1);
    shape->m_shape.m_shapeRecord = AddShapeRecordRef(doc.db.get(), description);
    EXPECT_GT(shape->m_shape.m_shapeRecord, 0);
    shape->FlipHorizontal(FALSE);
    list.AddTail(shape);

    // A warped drawn shape, flipped vertically (the arch now sags).
    CPathObject bent;
    EXPECT_TRUE(MakeWarpedBand(&bent));
    ShapeDescription warpedDescription;
    warpedDescription.m_name = "Warped band";
    warpedDescription.m_outline = &bent;
    auto* warped = Box(doc, OBJECT_SHAPE, kWarpedRect, cyanInk, black, 1);
    warped->m_shape.m_shapeRecord = AddShapeRecordRef(doc.db.get(), warpedDescription);
    EXPECT_GT(warped->m_shape.m_shapeRecord, 0);
    warped->FlipVertical(FALSE);
    list.AddTail(warped);

    // A thick line and a hairline.
    list.AddTail(Box(doc, OBJECT_LINE, RECT{1300, 900, 2300, 1400}, -2, black, 4));
    auto* hair = Box(doc, OBJECT_LINE, RECT{1300, 900, 2300, 1400}, -2, cyanInk, 0);
    hair->FlipHorizontal(FALSE);
    list.AddTail(hair);

    // A group of a square and a small ellipse, turned a quarter and flipped.
    auto* g = doc.Make<CGroupObject>(OBJECT_GROUP);
    g->AddMember(Box(doc, OBJECT_RECTANGLE, RECT{1500, 1500, 1800, 1800}, yellowInk | 0x40000000, black, 1));
    g->AddMember(Box(doc, OBJECT_ELLIPSE, RECT{1800, 1600, 2300, 1750}, magentaInk, -2, 0));
    g->UpdateBounds(TRUE);
    g->m_common.m_angle = kPi / 2;
    g->PlaceInRect(nullptr, 0);
    g->FlipHorizontal(TRUE);
    list.AddTail(g);

    const LONG number = page->GetNumber();
    ReleaseRecord(page, TRUE);
    return number;
}

TEST(PageDrawing, EveryKindStoredReloadedAndDrawnAtTwoZooms)
{
    RegisterPageObjectTypes();
    ObjectDocument doc;
    const LONG number = BuildPage(doc);
    ReleaseRecord(doc.directory, TRUE);
    doc.directory = nullptr;
    ASSERT_EQ(doc.db->Close(), 0);
    ASSERT_EQ(doc.db->Flush(FALSE), 0);
    ASSERT_EQ(doc.device.Seek(0, 0), 0);

    CDocumentDatabase reopened(&doc.device, nullptr);
    RegisterDocumentRecordCreators(&reopened);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    ERRORCODE err = 0;
    auto* page = dynamic_cast<CPageRecord*>(reopened.LockRecord(number, &err, CPageRecord::kType));
    ASSERT_NE(page, nullptr) << err;
    ASSERT_EQ(page->m_objects.GetCount(), 14);

    const char* update = std::getenv("ORV_UPDATE_FIXTURES");
    const std::string fixtures = std::string(ORV_SOURCE_DIR) + "/tests/pageobjects/fixtures/";
    CTestDirectory pictures{"orv-pagedrawing"};
    for (WORD zoom : {1, 2}) {
        const int width = 240 * zoom, height = 192 * zoom;
        DibContext dib(width, height, zoom, 1);
        EXPECT_EQ(DrawObjectList(&page->m_objects, &dib.rc, nullptr, nullptr, nullptr, 0), nullptr);
        const Picture drawn = Snapshot(dib.target, width, height);
        const std::string name = "page-zoom" + std::to_string(zoom) + ".png";
        const std::string shot = pictures.Picture(name);
        ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), shot.c_str()));
        if (update && *update == '1') {
            ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), (fixtures + name).c_str()));
        }

        // What the page must show whatever the fixture says: the huge and the zero-size
        // objects drew nothing over the background, and the objects after them were drawn.
        const COLORREF tint = At(drawn, 2, 2);
        EXPECT_EQ(tint, RGB(255, 255, 204)) << zoom;
        EXPECT_EQ(At(drawn, 235 * zoom, 5 * zoom), tint) << zoom;
        // A quarter along the thick line, drawn after the damaged objects.
        EXPECT_EQ(At(drawn, dib.rc.DocToDeviceX(1550), dib.rc.DocToDeviceY(1025)), RGB(0, 0, 0)) << zoom;
        // The warped band: filled where the arch raises its middle, bare in the corner the
        // arch cuts off and in its window.
        const auto bandAt = [&](LONG x, LONG y) {
            const POINT p = WarpedBandPoint(x, y);
            return At(drawn, dib.rc.DocToDeviceX(p.x), dib.rc.DocToDeviceY(p.y));
        };
        EXPECT_EQ(bandAt(500, 150), RGB(0, 255, 255)) << zoom;
        EXPECT_EQ(bandAt(500, 850), RGB(0, 255, 255)) << zoom;
        EXPECT_EQ(bandAt(60, 80), tint) << zoom;
        EXPECT_EQ(bandAt(500, 500), tint) << zoom;

        Picture expected;
        ASSERT_TRUE(ReadPng(fixtures + name, &expected)) << name;
        ASSERT_EQ(expected.width, width);
        ASSERT_EQ(expected.height, height);
        int differing = 0;
        for (size_t i = 0; i < drawn.rgb.size(); ++i)
            differing += drawn.rgb[i] != expected.rgb[i];
        EXPECT_EQ(differing, 0) << name << " differs from its fixture; the drawing is in " << shot
                                << " (kept when ORV_SCREENSHOT_DIR names a directory)";
    }
    ReleaseRecord(page);
}

}  // namespace
