// The CGM reader's examine pass: the bounds of what is drawn (grown by the pen widths), the
// colour count, the declared extent, the precisions and the failures; and files cut short
// or garbled, which must end without a crash or an endless loop.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wpgplayer.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/test_directory.h"

using namespace vectortest;

namespace {

ERRORCODE ExamineBytes(const Bytes& bytes, CgmStoredInfo* info, int16_t* w, int16_t* h, BOOL fullScan = TRUE)
{
    CTestDirectory dir;
    const std::string path = dir.Make("x.cgm", bytes);
    CCgmPlayer player(path.c_str(), CCgmPlayer::EXAMINE, fullScan, nullptr);
    return player.Examine(info, w, h);
}

CgmWriter Header(int vdcBits = 16)
{
    CgmWriter w;
    w.Element(0, 1, w.P().Text("x"));
    if (vdcBits != 16) {
        w.Element(3, 1, w.P().Word(vdcBits));
        w.vdc = vdcBits / 8;
    }
    return w;
}

// The bytes drawn onto a white 100 x 100 DIB (cropped by stored facts when given).
struct Drawn100 {
    DibTarget target{100, 100, 24};
    Drawn100(const Bytes& bytes, const CgmStoredInfo* stored = nullptr)
    {
        CTestDirectory dir;
        const std::string path = dir.Make("d.cgm", bytes);
        target.Fill(WHITENESS);
        VectorDrawRequest r;
        r.dc = target.Hdc();
        r.box = r.visible = RECT{0, 0, 100, 100};
        CCgmPlayer player(path.c_str(), CCgmPlayer::DRAW, TRUE, stored);
        EXPECT_EQ(player.RenderVectorBand(r, FALSE), VectorBandResult::Complete);
    }
};

}  // namespace

TEST(CgmExamine, BoundsGrowByHalfThePenAndCropTheDeclaredExtent)
{
    CgmWriter w = Header();
    w.Element(2, 6, w.P().Point(0, 0).Point(1000, 800));
    w.Element(5, 3, w.P().Vdc(10));
    w.Element(4, 1, w.P().Point(100, 200).Point(300, 400));
    w.Element(5, 30, w.P().Word(1));
    w.Element(5, 28, w.P().Vdc(4));
    w.Element(4, 12, w.P().Point(500, 300).Vdc(50));
    w.Element(4, 15, w.P().Point(200, 100).Point(1, 0).Point(0, 1).Vdc(30));  // centre arc, no edge in w
    CgmStoredInfo info;
    int16_t width = 0, height = 0;
    ASSERT_EQ(ExamineBytes(w.out, &info, &width, &height), ERRORCODE_None);
    // Line width 10 grows by 5; the circle's edge 4 by 2; the arc by its line width 10.
    EXPECT_EQ(info.tight[0], 95);
    EXPECT_EQ(info.tight[1], 65);
    EXPECT_EQ(info.tight[2], 552);
    EXPECT_EQ(info.tight[3], 405);
    EXPECT_EQ(width, 552 - 95);
    EXPECT_EQ(height, 405 - 65);
    EXPECT_EQ(info.colors, 64);
    EXPECT_EQ(info.loose[0], (100 - 40) - 95);  // four times the line width
    // Without the full scan (the import's cache flag cleared) only the descriptors are read:
    // no bounds, and the picture keeps its whole declared extent.
    ASSERT_EQ(ExamineBytes(w.out, &info, &width, &height, FALSE), ERRORCODE_None);
    EXPECT_FALSE(info.HasBounds());
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 800);
}

TEST(CgmExamine, DescriptorsAlone)
{
    struct Case {
        const char* name;
        std::function<void(CgmWriter&)> body;
        ERRORCODE result;
        int16_t width, height, colors;
    } cases[] = {
        {"declared extent", [](CgmWriter& w) { w.Element(2, 6, w.P().Point(10, 500).Point(310, 100)); },
         ERRORCODE_None, 300, 400, 64},
        {"direct colour", [](CgmWriter& w) {
             w.Element(2, 2, w.P().Word(1));
             w.Element(2, 6, w.P().Point(0, 0).Point(5, 5));
         }, ERRORCODE_None, 5, 5, -1},
        {"maximum index", [](CgmWriter& w) {
             w.Element(1, 9, w.P().Index(200));
             w.Element(2, 6, w.P().Point(0, 0).Point(5, 5));
         }, ERRORCODE_None, 5, 5, 201},
        {"real vdc", [](CgmWriter& w) {
             w.Element(1, 3, w.P().Word(1));
             w.Element(2, 6, w.P().Point(0, 0).Point(5, 5));
         }, ERRORCODE_TypeOutOfRange, 0, 0, 0},
        {"empty extent", [](CgmWriter& w) { w.Element(2, 6, w.P().Point(7, 0).Point(7, 50)); },
         ERRORCODE_TypeOutOfRange, 0, 0, 0},
        {"no extent", [](CgmWriter&) {}, ERRORCODE_TypeOutOfRange, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CgmWriter w = Header();
        c.body(w);
        CgmStoredInfo info;
        int16_t width = 0, height = 0;
        ASSERT_EQ(ExamineBytes(w.out, &info, &width, &height), c.result);
        if (c.result != ERRORCODE_None)
            continue;
        EXPECT_FALSE(info.HasBounds());
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(info.colors, c.colors);
    }
}

TEST(CgmExamine, EightBitCoordinatesHaveNoSign)
{
    CgmWriter w = Header(8);
    w.Element(2, 6, w.P().Point(0, 0).Point(250, 250));
    w.Element(4, 11, w.P().Point(20, 200).Point(240, 250));
    CgmStoredInfo info;
    int16_t width = 0, height = 0;
    ASSERT_EQ(ExamineBytes(w.out, &info, &width, &height), ERRORCODE_None);
    EXPECT_EQ(info.tight[3], 250);
    EXPECT_EQ(info.tight[2], 240);
}

TEST(CgmExamine, StoredBlockRoundTrips)
{
    CgmStoredInfo a;
    a.tight[0] = -5, a.tight[1] = 7, a.tight[2] = 300, a.tight[3] = -2;
    a.colors = -1;
    a.loose[3] = 1234;
    uint8_t bytes[CgmStoredInfo::kSize];
    a.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 0xFB);
    EXPECT_EQ(bytes[1], 0xFF);
    CgmStoredInfo b;
    b.FromBytes(bytes);
    EXPECT_EQ(b.tight[0], -5);
    EXPECT_EQ(b.tight[2], 300);
    EXPECT_EQ(b.colors, -1);
    EXPECT_EQ(b.loose[3], 1234);
}

// Sixteen-bit colour precision keeps the low byte; a colour table running past the maximum
// index stops there; a stored crop replaces the extent.
TEST(CgmDraw, ColoursPrecisionsAndCrop)
{
    CgmWriter w = Header();
    w.Element(1, 7, w.P().Word(16));
    w.color = 2;
    w.Element(1, 9, w.P().Index(2));
    w.Element(2, 6, w.P().Point(0, 0).Point(100, 100));
    w.Element(5, 34, w.P().Index(1).Rgb(0x1210, 0x3420, 0x5630).Rgb(1, 2, 3).Rgb(9, 9, 9));
    w.Element(5, 22, w.P().Word(1));
    w.Element(5, 23, w.P().Index(1));
    w.Element(4, 11, w.P().Point(0, 0).Point(50, 100));
    w.Element(5, 23, w.P().Index(3));  // past the maximum: clamped to 2
    w.Element(4, 11, w.P().Point(50, 0).Point(100, 100));
    const Drawn100 plain(w.out);
    EXPECT_EQ(plain.target.Pixel(20, 50), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(plain.target.Pixel(80, 50), RGB(1, 2, 3));

    // Cropped to the right half: the second rectangle fills the box.
    CgmStoredInfo crop;
    crop.tight[0] = 50, crop.tight[1] = 0, crop.tight[2] = 100, crop.tight[3] = 100;
    crop.colors = 3;
    const Drawn100 cropped(w.out, &crop);
    EXPECT_EQ(cropped.target.Pixel(5, 50), RGB(1, 2, 3));
    EXPECT_EQ(cropped.target.Pixel(95, 50), RGB(1, 2, 3));
}

TEST(CgmDraw, DrwMetafilesFillWithTheWindingRule)
{
    for (const char* name : {"dRW picture", "other"}) {
        SCOPED_TRACE(name);
        CgmWriter w;
        w.Element(0, 1, w.P().Text(name));
        w.Element(2, 2, w.P().Word(1));
        w.Element(2, 6, w.P().Point(0, 0).Point(100, 100));
        w.Element(5, 22, w.P().Word(1));
        w.Element(5, 23, w.P().Rgb(0, 0, 255));
        // A square walked twice: the inside is crossed twice in the same direction.
        w.Element(4, 7, w.P().Point(10, 10).Point(90, 10).Point(90, 90).Point(10, 90).Point(10, 10)
                             .Point(90, 10).Point(90, 90).Point(10, 90));
        const Drawn100 d(w.out);
        EXPECT_EQ(d.target.Pixel(50, 50), name[0] == 'd' ? RGB(0, 0, 255) : RGB(255, 255, 255));
    }
}

// Cut and garbled copies of good files examine and draw to an end.
TEST(VectorBadInput, CutAndGarbledFilesEnd)
{
    CTestDirectory dir;
    std::mt19937 random(22);
    DibTarget target(64, 48, 24);
    VectorDrawRequest r;
    r.dc = target.Hdc();
    r.box = r.visible = RECT{0, 0, 64, 48};
    r.offscreen = TRUE;
    for (bool wpg : {false, true}) {
        const Bytes good = wpg ? SampleWpg() : SampleCgm();
        for (int round = 0; round < 150; ++round) {
            Bytes bad = good;
            if (round % 3 == 0)
                bad.resize(random() % bad.size());
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips && !bad.empty(); ++i)
                bad[random() % bad.size()] = static_cast<uint8_t>(random());
            const std::string path = dir.Make(wpg ? "bad.wpg" : "bad.cgm", bad);
            int16_t width, height;
            if (wpg) {
                CWpgPlayer examine(path.c_str(), CWpgPlayer::EXAMINE);
                examine.Examine(&width, &height);
                CWpgPlayer draw(path.c_str(), CWpgPlayer::DRAW);
                EXPECT_NE(draw.RenderVectorBand(r, FALSE), VectorBandResult::Interrupted);
            } else {
                CgmStoredInfo info;
                CCgmPlayer examine(path.c_str(), CCgmPlayer::EXAMINE, TRUE, nullptr);
                const ERRORCODE e = examine.Examine(&info, &width, &height);
                CCgmPlayer draw(path.c_str(), CCgmPlayer::DRAW, TRUE, e == ERRORCODE_None ? &info : nullptr);
                EXPECT_NE(draw.RenderVectorBand(r, FALSE), VectorBandResult::Interrupted);
            }
        }
    }

}
