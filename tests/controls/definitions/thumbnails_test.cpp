// The program's own shapes as a person sees them: every gallery shape drawn into a sheet of
// thumbnails, and every envelope drawn with a word bent through it by a text frame with real
// fonts; each sheet compared with its expected picture (tests/controls/definitions/fixtures),
// and each drawing checked to fill its box as its proportions say.
#include <gtest/gtest.h>

#include <string>

#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/shapedrawing.h"
#include "controls/definitions/warpshapefile.h"
#include "pageobjects/warprecord.h"
#include "platform/gdi/font.h"
#include "platform/gdi/text.h"
#include "platform/gdi/wingdi.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/support/png_fixture.h"
#include "tests/support/test_directory.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/textstyle.h"

namespace {

constexpr const char* kDefinitions = ORV_SOURCE_DIR "/resources/definitions/";
constexpr const char* kFixtures = ORV_SOURCE_DIR "/tests/controls/definitions/fixtures/";

// The box of the pixels that are not white within a rectangle; empty when there are none.
RECT InkBox(const DibTarget& target, const RECT& within)
{
    RECT box{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (target.Pixel(x, y) != RGB(255, 255, 255)) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.left < box.right ? box : RECT{};
}

void Label(HDC hdc, const RECT& cell, const char* text)
{
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "Liberation Sans");
    HGDIOBJ old = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    RECT r = cell;
    DrawText(hdc, text, -1, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    SelectObject(hdc, old);
    DeleteObject(font);
}

class ShippedShapes : public RealFontTest {};

TEST_F(ShippedShapes, GalleryShapesOnASheetOfThumbnails)
{
    CTestDirectory dir;
    CGalleryShapeList list;
    ASSERT_TRUE(list.CompileShapeFile((std::string(kDefinitions) + "ORVSHAPE.DAT").c_str(),
                                      dir.File("ORVSHAPE.BIN").c_str()));
    constexpr int kColumns = 8, kCellW = 100, kCellH = 92;
    const int rows = (list.GetSize() + kColumns - 1) / kColumns;
    DibTarget sheet(kColumns * kCellW, rows * kCellH, 24);
    sheet.Fill(WHITENESS);
    for (int i = 0; i < list.GetSize(); ++i) {
        const CGalleryShape* shape = list.GetShape(i);
        SCOPED_TRACE(shape->m_name.str());
        const RECT cell{(i % kColumns) * kCellW, (i / kColumns) * kCellH, (i % kColumns + 1) * kCellW,
                        (i / kColumns + 1) * kCellH};
        const RECT box{cell.left + 14, cell.top + 6, cell.right - 14, cell.bottom - 24};
        DrawGalleryShape(sheet.Hdc(), *shape, box);
        // The drawing touches two opposite sides of its box, and is centred between the others.
        const RECT ink = InkBox(sheet, RECT{cell.left, cell.top, cell.right, box.bottom + 2});
        ASSERT_GT(ink.right, ink.left);
        const bool fullWidth = ink.left <= box.left + 1 && ink.right >= box.right - 1;
        const bool fullHeight = ink.top <= box.top + 1 && ink.bottom >= box.bottom - 1;
        EXPECT_TRUE(fullWidth || fullHeight) << "ink " << ink.left << "," << ink.top << "-" << ink.right << ","
                                             << ink.bottom;
        EXPECT_NEAR(ink.left - box.left, box.right - ink.right, 2);
        EXPECT_NEAR(ink.top - box.top, box.bottom - ink.bottom, 2);
        // Its proportions are the shape's own.
        const double drawn = double(ink.bottom - ink.top) / (ink.right - ink.left);
        const double own = double(shape->m_bounds.bottom - shape->m_bounds.top) /
                           (shape->m_bounds.right - shape->m_bounds.left);
        EXPECT_NEAR(drawn / own, 1.0, 0.08);
        Label(sheet.Hdc(), RECT{cell.left, cell.top, cell.right, cell.bottom - 4}, shape->m_name);
    }
    const std::string shot = dir.Picture("gallery_shapes.png");
    ASSERT_TRUE(WriteBitmapPng(sheet.Hdc(), shot.c_str()));
    orvtest::ExpectPngMatchesFixture(shot, std::string(kFixtures) + "gallery_shapes.png");
}

TEST_F(ShippedShapes, EnvelopesBendAWord)
{
    CWarpShapeList list;
    ASSERT_TRUE(list.ReadWarpShapes((std::string(kDefinitions) + "ORV.WRP").c_str()));
    FrameTypesRegistered types;
    RealFontDatabase doc(&CreateRecordOf<CBlobRecord>);
    constexpr int kColumns = 4, kCellW = 192, kCellH = 160;
    const int rows = (list.GetSize() + kColumns - 1) / kColumns;
    DibContext sheet(kColumns * kCellW, rows * kCellH);
    // The same word unbent, to see that each envelope moves it.
    DibContext plain(kCellW, kCellH);
    const auto units = [](int pixels) { return static_cast<LONG>(pixels * 1800 / 96); };
    // Every frame stays until the end, and with it its warp record: glyphs are kept by the warp
    // record's number, which a record made after another's deletion may take again.
    std::vector<FrameDocument::Object> frames;
    for (int i = -1; i < list.GetSize(); ++i) {
        const int x = i < 0 ? 0 : (i % kColumns) * kCellW, y = i < 0 ? 0 : (i / kColumns) * kCellH;
        DibContext& target = i < 0 ? plain : sheet;
        CWarpShape* shape = i < 0 ? nullptr : list.GetShape(i);
        SCOPED_TRACE(shape ? shape->m_name : "plain");
        // The envelope's own outline above, the bent word below it, the name at the bottom.
        if (shape)
            DrawWarpShape(target.target.Hdc(), *shape, RECT{x + 56, y + 6, x + 136, y + 46});
        TextFrameParams params;
        params.m_rect = RECT{units(x + 16), units(y + 54), units(x + kCellW - 16), units(y + 134)};
        params.m_flags = 0x01;  // fit text: the word fills the frame, as shaped text does
        CDocumentObject* made = nullptr;
        ASSERT_EQ(doc.db->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made), 0);
        FrameDocument::Object frame(dynamic_cast<CTextFrameObject*>(made));
        ASSERT_NE(frame, nullptr);
        CTextRecord* text = frame->GetTextRecord();
        Insert(text, 0, "Shaped");
        CTextStyle style(doc.db.get());
        MakeAllMixed(style);
        style.m_size = style.m_nominalSize = 28 << 16;
        style.m_bold = 1;
        ASSERT_GE(text->ApplyCharStyle(0, 6, style), 0);
        CTextStyle centred(doc.db.get());
        MakeAllMixed(centred);
        centred.m_alignment = 1;
        ASSERT_GE(text->ApplyParagraphStyle(0, 6, centred), 0);
        ReleaseRecord(text, TRUE);
        if (shape) {
            WarpDescription warp;
            const std::string name = shape->m_name;
            warp.m_name = name.c_str();
            warp.m_envelope = &shape->m_envelope;
            const LONG number = doc.db->AddWarpRecordRef(warp);
            ASSERT_GT(number, 0);
            CFrameRecord* record = frame->GetFrameRecord();
            record->SetWarp(number);
            ReleaseRecord(record, TRUE);
            doc.db->ReleaseWarpRecord(number);
        }
        ASSERT_EQ(frame->FlowRange(0, -1), 0);
        const RECT area{units(x), units(y), units(x + kCellW), units(y + kCellH)};
        ASSERT_EQ(frame->Draw(&target.rc, &area, nullptr, nullptr, 0), nullptr);
        if (shape) {
            Label(target.target.Hdc(), RECT{x, y, x + kCellW, y + kCellH - 4}, shape->m_name.c_str());
            // The bent word differs from the plain one.
            int differing = 0;
            for (int py = 54; py < 134; ++py)
                for (int px = 0; px < kCellW; ++px)
                    differing += sheet.target.Pixel(x + px, y + py) != plain.target.Pixel(px, py);
            EXPECT_GT(differing, 100) << "the envelope bends the word";
        }
        frames.push_back(std::move(frame));
    }
    CTestDirectory dir;
    const std::string shot = dir.Picture("envelopes.png");
    ASSERT_TRUE(WriteBitmapPng(sheet.target.Hdc(), shot.c_str()));
    orvtest::ExpectPngMatchesFixture(shot, std::string(kFixtures) + "envelopes.png");
}

}  // namespace
