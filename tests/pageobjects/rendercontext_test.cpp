/*
 * Checks how a render context maps between document and device coordinates, and how it drives
 * clipping, hooks, callbacks, overlays, gamma tables and raster type detection. The mapping scales
 * by resolution over 1800, subtracts an origin, applies the zoom and adds a device offset. It has
 * a wide and a narrow arithmetic path, chosen by the program-wide UseWideArithmetic, so several
 * tests run under both and compare them with each other or with exact integers. The hook and abort
 * tests draw into a DibTarget, whose device context has to be set on the context before anything
 * is called. Tests that change program-wide state put it back for those that follow.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "tests/pageobjects/dibtarget.h"

namespace {

// Sets the program-wide arithmetic switch for one test and puts it back.
class ArithmeticSwitch {
public:
    // The old value is read in the initializer, before the body overwrites it. The destructor
    // restores it at the end of the scope, so a block around one call limits the switch to that
    // call.
    explicit ArithmeticSwitch(WORD wide) : m_saved(UseWideArithmetic) { UseWideArithmetic = wide; }
    ~ArithmeticSwitch() { UseWideArithmetic = m_saved; }

private:
    WORD m_saved;
};

// floor(((v * res - origin) * num) / (1800 * den)) + offset with exact integers.
LONG ExactDevice(int64_t v, int64_t res, int64_t origin, int64_t num, int64_t den, int64_t offset)
{
    // The origin is subtracted after the resolution is applied, so it counts in document units
    // times resolution. For v 0, resolution 96, origin 72000, zoom 2:1 and offset 5 the result is
    // -80 + 5 = -75.
    const int64_t n = (v * res - origin) * num;
    const int64_t d = 1800 * den;
    int64_t q = n / d;
    // Integer division truncates towards zero, so a negative quotient with a remainder is one too
    // high for a floor. -1824 / 1800 gives -1 and has to become -2.
    if (n % d != 0 && n < 0)
        --q;
    return static_cast<LONG>(q + offset);
}

TEST(RenderContext, ConstructedAsDocumented)
{
    CRenderContext rc;
    EXPECT_EQ(rc.m_zoomNumerator, 1);
    EXPECT_EQ(rc.m_zoomDenominator, 1);
    EXPECT_EQ(rc.m_zoomDivisor, 1800u);
    EXPECT_EQ(rc.m_hookState, 1);
    EXPECT_EQ(rc.m_outlineGamma, 1000);
    EXPECT_EQ(rc.m_bitmapGamma, 1000);
    EXPECT_EQ(rc.m_imageMode1, 1);
    EXPECT_EQ(rc.m_imageMode2, 1);
    EXPECT_EQ(rc.m_progressEnabled, 0);
    // With no callback set there is nothing to ask, and the draw goes on.
    EXPECT_EQ(rc.CheckAbort(), 0);
}

TEST(RenderContext, MapsDocumentToDeviceWithFloorOnBothPaths)
{
    struct Case {
        LONG doc;
        SHORT device;
    };
    // At 96 dpi one pixel is 18.75 units. 18 is 0.96 pixels and floors to 0, 19 is 1.01 and gives
    // 1, and on the negative side -18 gives -1 and -19 gives -2. Truncation would put -18 in pixel
    // 0.
    const Case cases[] = {{1800, 96}, {0, 0}, {-1, -1}, {-18, -1}, {-19, -2}, {18, 0}, {19, 1}, {-1800, -96}};
    for (WORD wide : {0, 1}) {
        ArithmeticSwitch sw(wide);
        CRenderContext rc;
        rc.m_resolutionX = rc.m_resolutionY = 96;
        for (const Case& c : cases) {
            EXPECT_EQ(rc.DocToDeviceX(c.doc), c.device) << "wide " << wide << " doc " << c.doc;
            EXPECT_EQ(rc.DocToDeviceY(c.doc), c.device) << "wide " << wide << " doc " << c.doc;
        }
    }
}

TEST(RenderContext, BothPathsAgreeWithTheExactMappingAtSeveralZooms)
{
    struct Setting {
        WORD res, num, den;
        LONG origin;
        SHORT offset;
    };
    const Setting settings[] = {
        {96, 1, 1, 0, 0}, {96, 2, 1, 1800 * 40, 5}, {72, 1, 2, -1800 * 7, -3}, {300, 3, 2, 0, 0}, {600, 1, 4, 999, 10},
    };
    // 1789569 * 300 is 536870700, just below 2^29. With the two bits of the numerator 3 the
    // product still fits 31 bits, so the narrow path can multiply before it divides and has to
    // agree exactly.
    const LONG values[] = {0, 1, -1, 17, -17, 1799, -1801, 123456, -123456, 1000000, -1000000, 1789569, -1789569};
    for (const Setting& s : settings) {
        // Two contexts with the same settings, so that the arithmetic switch is the only
        // difference between the results.
        CRenderContext wideRc, narrowRc;
        for (CRenderContext* rc : {&wideRc, &narrowRc}) {
            rc->m_resolutionX = rc->m_resolutionY = s.res;
            rc->SetZoom(s.num, s.den);
            rc->m_originX = rc->m_originY = s.origin;
            rc->m_deviceOffsetX = rc->m_deviceOffsetY = s.offset;
        }
        for (LONG v : values) {
            const LONG exact = ExactDevice(v, s.res, s.origin, s.num, s.den, s.offset);
            // DocToDeviceX returns a SHORT, so larger results cannot be compared. 1000000 at 96
            // dpi and 1:1, for instance, is pixel 53333.
            if (exact < -32768 || exact > 32767)
                continue;
            SHORT wide, narrow;
            {
                ArithmeticSwitch sw(1);
                wide = wideRc.DocToDeviceX(v);
            }
            {
                ArithmeticSwitch sw(0);
                narrow = narrowRc.DocToDeviceX(v);
            }
            EXPECT_EQ(wide, exact) << "res " << s.res << " zoom " << s.num << ":" << s.den << " v " << v;
            EXPECT_EQ(narrow, wide) << "res " << s.res << " zoom " << s.num << ":" << s.den << " v " << v;
        }
    }
}

TEST(RenderContext, NarrowPathDividesFirstBeyondThirtyOneBits)
{
    // 300 dpi at 3:2: 1 789 570 * 300 needs 29 bits, the numerator 2 more.
    CRenderContext rc;
    rc.m_resolutionX = rc.m_resolutionY = 300;
    rc.SetZoom(3, 2);
    const LONG v = 1789570 + 5;
    // The result here is 447393, too large for a SHORT, so this test goes through MapRectToDevice
    // and reads a LONG edge.
    LONG wideResult, narrowResult;
    {
        ArithmeticSwitch sw(1);
        RECT r{v, 0, v + 1, 1};
        rc.MapRectToDevice(r, 0);
        wideResult = r.left;
    }
    {
        ArithmeticSwitch sw(0);
        RECT r{v, 0, v + 1, 1};
        rc.MapRectToDevice(r, 0);
        narrowResult = r.left;
    }
    EXPECT_EQ(wideResult, ExactDevice(v, 300, 0, 3, 2, 0));
    // floor(v * 300 / 1800) scaled by 3/2 truncating.
    EXPECT_EQ(narrowResult, (v * 300 / 1800) * 3 / 2);
    // Dividing before the zoom loses a fraction, so the narrow path may be off by one pixel. For
    // this value both give 447393: 298262 * 3 / 2 on the narrow path and floor(447393.75) on the
    // wide one.
    EXPECT_LE(std::abs(narrowResult - wideResult), 1);
}

TEST(RenderContext, KeepNonEmptyGivesOnePixel)
{
    CRenderContext rc;
    rc.m_resolutionX = rc.m_resolutionY = 96;
    // The rectangle is empty across from the start, while down it collapses only by rounding: 1810
    // units are 96.53 pixels, which floors to 96 like 1800. The flag moves right and bottom to 97
    // in both cases.
    RECT kept{1800, 1800, 1800, 1810};
    rc.MapRectToDevice(kept, 1);
    EXPECT_EQ(kept.left, 96);
    EXPECT_EQ(kept.right, 97);
    EXPECT_EQ(kept.top, 96);
    EXPECT_EQ(kept.bottom, 97);
    RECT plain{1800, 1800, 1800, 1810};
    rc.MapRectToDevice(plain, 0);
    EXPECT_EQ(plain.right, plain.left);
    EXPECT_EQ(plain.bottom, plain.top);
}

TEST(RenderContext, ClipsToTheDeviceRange)
{
    struct Case {
        RECT in;
        BOOL result;
        RECT out;
    };
    // The device range ends at -32000 and 32000. A rectangle that only touches a limit, such as
    // one starting at 32000, has nothing left and gives 0.
    const Case cases[] = {
        {{32000, 0, 40000, 10}, 0, {}},      {{-40000, 0, -32000, 10}, 0, {}},
        {{0, 32000, 10, 33000}, 0, {}},      {{31990, -40000, 40000, 40000}, 1, {31990, -32000, 32000, 32000}},
        {{-5, -6, 7, 8}, 1, {-5, -6, 7, 8}},
    };
    for (const Case& c : cases) {
        RECT out{1, 2, 3, 4};
        EXPECT_EQ(CRenderContext::ClipRectToDevice(c.in, out), c.result) << c.in.left << "," << c.in.top;
        // The output is compared only on success, since the cases that miss define no rectangle.
        if (c.result) {
            EXPECT_EQ(out.left, c.out.left);
            EXPECT_EQ(out.top, c.out.top);
            EXPECT_EQ(out.right, c.out.right);
            EXPECT_EQ(out.bottom, c.out.bottom);
        }
    }
    // A limits rectangle narrows the result further: {-10, 20, 150, 60} is cut to 0 and 100 across
    // and to 50 at the bottom.
    const RECT limits{0, 0, 100, 50};
    RECT out;
    ASSERT_TRUE(CRenderContext::ClipRectToDevice(RECT{-10, 20, 150, 60}, out, &limits));
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.right, 100);
    EXPECT_EQ(out.bottom, 50);
}

TEST(RenderContext, DeviceToDocumentAndBack)
{
    // Where a device pixel is a whole number of document units, a device coordinate
    // goes back to a document coordinate that maps to it again.
    for (WORD res : {72, 300}) {
        CRenderContext rc;
        rc.m_resolutionX = rc.m_resolutionY = res;
        rc.m_deviceOffsetX = 3;
        for (SHORT d : {SHORT(0), SHORT(1), SHORT(-1), SHORT(250), SHORT(-333)})
            EXPECT_EQ(rc.DocToDeviceX(rc.DeviceToDocX(d)), d) << res << " " << d;
    }
    // At a zoom a device rectangle taken back to the document covers the device
    // rectangle again: right and bottom round up.
    struct Zoom {
        WORD res, num, den;
    };
    // Resolutions that divide 1800, so that only the zoom step rounds.
    const Zoom zooms[] = {{300, 3, 2}, {300, 2, 3}, {72, 5, 1}, {72, 1, 3}, {72, 7, 5}};
    const RECT rects[] = {{0, 0, 96, 48}, {3, 7, 4, 8}, {100, 200, 4345, 7001}, {1, 1, 6034, 6035}};
    for (const Zoom& z : zooms) {
        CRenderContext rc;
        rc.m_resolutionX = rc.m_resolutionY = z.res;
        rc.SetZoom(z.num, z.den);
        for (const RECT& r : rects) {
            RECT back;
            // At 72 dpi and 7:5 the device edge 4 lies at 71.4 units. Rounded down to 71 it would
            // map back to 3 and lose a pixel, while 72 maps to 4.
            rc.MapRectFromDevice(r, back);
            RECT device = back;
            rc.MapRectToDevice(device, 0);
            EXPECT_LE(device.left, r.left) << z.num << ":" << z.den << " " << r.left;
            EXPECT_LE(device.top, r.top) << z.num << ":" << z.den << " " << r.top;
            EXPECT_GE(device.right, r.right) << z.num << ":" << z.den << " " << r.right;
            EXPECT_GE(device.bottom, r.bottom) << z.num << ":" << z.den << " " << r.bottom;
        }
    }
}

TEST(RenderContext, HandleRectCoversFifteenPixels)
{
    CRenderContext rc;
    rc.m_resolutionX = rc.m_resolutionY = 100;
    // At 100 dpi a pixel is 18 units. The rectangle reaches 7 pixels to either side of the point,
    // so 50 gives 43 and 57 before the change to document units.
    const RECT r = rc.HandleRectAt(POINT{50, 20});
    EXPECT_EQ(r.left, 43 * 18);
    EXPECT_EQ(r.top, 13 * 18);
    EXPECT_EQ(r.right, 57 * 18);
    EXPECT_EQ(r.bottom, 27 * 18);
}

TEST(RenderContext, DegenerateSettingsNeverDivideByZero)
{
    for (WORD wide : {0, 1}) {
        ArithmeticSwitch sw(wide);
        CRenderContext rc;
        // A resolution of 0 and a zoom of 0:0 would put zero into the divisors. The mapping then
        // falls back to the bare offset or origin, the pixel size to its largest value and the
        // resolution to 1.
        rc.m_resolutionX = rc.m_resolutionY = 0;
        rc.SetZoom(0, 0);
        rc.m_deviceOffsetX = 3;
        EXPECT_EQ(rc.DocToDeviceX(123456), 3);
        EXPECT_EQ(rc.DeviceToDocX(10), rc.m_originX);
        RECT back;
        // The rectangle that comes back is not looked at; the call only has to return without a
        // division by zero.
        rc.MapRectFromDevice(RECT{0, 0, 10, 10}, back);
        rc.UpdateScaleFactors();
        EXPECT_EQ(rc.m_pixelSizeX, 0x7FFF);
        EXPECT_EQ(rc.GetEffectiveDpiX(), 1);
    }
}

TEST(RenderContext, ScaleFactorsAndEffectiveResolution)
{
    struct Case {
        WORD res, num, den;
        SHORT pixel;
        int dpi;
    };
    // 1800 / 96 = 18.75 truncated in hundredths then to whole units.
    const Case cases[] = {
        {96, 1, 1, 18, 96}, {96, 2, 1, 9, 192}, {96, 1, 3, 56, 32}, {300, 3, 2, 4, 450}, {96, 1, 2000, 0x7FFF, 1}};
    for (const Case& c : cases) {
        CRenderContext rc;
        rc.m_resolutionX = rc.m_resolutionY = c.res;
        rc.SetZoom(c.num, c.den);
        rc.UpdateScaleFactors();
        EXPECT_EQ(rc.m_pixelSizeX, c.pixel) << c.res << " " << c.num << ":" << c.den;
        EXPECT_EQ(rc.m_pixelSizeY, c.pixel);
        EXPECT_EQ(rc.GetEffectiveDpiX(), c.dpi);
    }
}

// Hooks write their tag into a shared log.
struct HookLog {
    std::vector<int> calls;
    std::vector<RECT> clips;
};
struct HookData {
    HookLog* log;
    int tag;
    WORD result;
};
// Tag and phase share one number, so 21 means hook 2 in phase 1. The clip box is read during the
// call because the context removes the clip afterwards.
WORD LoggingHook(CRenderContext* rc, int phase, const RECT*, void* data)
{
    auto* d = static_cast<HookData*>(data);
    d->log->calls.push_back(d->tag * 10 + phase);
    RECT clip;
    GetClipBox(rc->m_hDC, &clip);
    d->log->clips.push_back(clip);
    return d->result;
}
// A second function with the same behaviour, because RemoveDrawHook is given only the function and
// needs a different one to tell the two hooks apart.
WORD OtherHook(CRenderContext* rc, int phase, const RECT* rect, void* data)
{
    return LoggingHook(rc, phase, rect, data);
}

TEST(RenderContext, DrawHooksRunNewestFirstInsideTheRectangle)
{
    DibTarget target(64, 48, 24);
    ASSERT_TRUE(target.Ok());
    CRenderContext rc;
    rc.m_hDC = target.Hdc();
    HookLog log;
    HookData a{&log, 1, 0x4}, b{&log, 2, 0x10};
    ASSERT_EQ(rc.AddDrawHook(LoggingHook, &a), 0);
    ASSERT_EQ(rc.AddDrawHook(OtherHook, &b), 0);
    const RECT rect{10, 5, 30, 20};
    rc.CallDrawHooks(1, &rect);
    EXPECT_EQ(log.calls, (std::vector<int>{21, 11}));
    // The state is the phase combined with the results of the hooks that ran. The call with phase
    // 0 below gives plain 0x10, so bits from an earlier call do not stay.
    EXPECT_EQ(rc.m_hookState, 1 | 0x4 | 0x10);
    ASSERT_EQ(log.clips.size(), 2u);
    EXPECT_EQ(log.clips[0].left, 10);
    EXPECT_EQ(log.clips[0].bottom, 20);
    // The clip of the hooks is gone afterwards.
    RECT after;
    GetClipBox(rc.m_hDC, &after);
    EXPECT_EQ(after.right, 64);
    EXPECT_EQ(after.bottom, 48);

    log.calls.clear();
    rc.RemoveDrawHook(LoggingHook);
    rc.CallDrawHooks(0, nullptr);
    EXPECT_EQ(log.calls, (std::vector<int>{20}));
    EXPECT_EQ(rc.m_hookState, 0x10);

    log.calls.clear();
    // While hooks are suppressed the state is left alone too, so the 7 set here has to survive.
    rc.m_hooksSuppressed = 1;
    rc.m_hookState = 7;
    rc.CallDrawHooks(0, nullptr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(rc.m_hookState, 7);
}

TEST(RenderContext, ClipRegionThatMissesRunsNoHook)
{
    DibTarget target(64, 48, 24);
    ASSERT_TRUE(target.Ok());
    CRenderContext rc;
    rc.m_hDC = target.Hdc();
    HookLog log;
    HookData a{&log, 1, 0};
    rc.AddDrawHook(LoggingHook, &a);
    rc.m_hClipRgn = CreateRectRgn(40, 30, 60, 45);
    const RECT away{0, 0, 20, 20};
    rc.CallDrawHooks(0, &away);
    EXPECT_TRUE(log.calls.empty());
    // The hook sees the overlap of the context's region and the rectangle: 40 to 50 across and 30
    // to 40 down.
    const RECT meets{30, 20, 50, 40};
    rc.CallDrawHooks(0, &meets);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.clips[0].left, 40);
    EXPECT_EQ(log.clips[0].top, 30);
    EXPECT_EQ(log.clips[0].right, 50);
    EXPECT_EQ(log.clips[0].bottom, 40);
    // The test made the region and deletes it, after the last call that uses it.
    DeleteObject(rc.m_hClipRgn);
}

// The count goes up before the comparison, so the first three polls return 0 and the fourth asks
// to stop.
BOOL StopAfterThree(void* data) { return ++*static_cast<int*>(data) > 3; }
void CountProgress(void* object, LONG value, void* data)
{
    // Adding 1000 for a non-null object lets one number show that both the object and the value
    // arrived.
    static_cast<std::vector<LONG>*>(data)->push_back(value + (object ? 1000 : 0));
}

TEST(RenderContext, AbortStopsADrawAndProgressIsReported)
{
    DibTarget target(80, 10, 24);
    ASSERT_TRUE(target.Ok());
    target.Fill(WHITENESS);
    CRenderContext rc;
    rc.m_hDC = target.Hdc();
    int polls = 0;
    rc.SetAbortCallback(StopAfterThree, &polls);
    std::vector<LONG> progress;
    rc.SetProgressCallback(CountProgress, &progress);
    EXPECT_EQ(rc.m_progressEnabled, 1);
    // Eight objects side by side, the abort asked before each.
    int drawn = 0;
    // The loop tests for an abort before it draws, so the fourth poll ends it with three objects
    // finished. Pixel 25 lies in the third object and pixel 35 in the fourth, which stays white.
    for (int i = 0; i < 8 && !rc.CheckAbort(); ++i, ++drawn) {
        PatBlt(rc.m_hDC, i * 10, 0, 10, 10, BLACKNESS);
        rc.ReportProgress(&rc, i);
    }
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(target.Pixel(25, 5), RGB(0, 0, 0));
    EXPECT_EQ(target.Pixel(35, 5), RGB(255, 255, 255));
    EXPECT_EQ(progress, (std::vector<LONG>{1000, 1001, 1002}));
    rc.SetProgressCallback(nullptr, nullptr);
    rc.ReportProgress(&rc, 9);
    EXPECT_EQ(progress.size(), 3u);
}

class Overlay : public CRenderOverlay {
public:
    // Returning the running count lets the test see that CallObjectHook passes the overlay's
    // result on, and the final count of 1 shows that the suppressed calls did not reach it.
    WORD DrawOverlay(CRenderContext*, const RECT*) override { return ++m_draws; }
    void Finish(CRenderContext*, const RECT*) override {}
    WORD m_draws = 0;
};

TEST(RenderContext, OverlayIsSuppressedByEitherFlag)
{
    CRenderContext rc;
    Overlay overlay;
    EXPECT_EQ(rc.CallObjectHook(nullptr), 0);
    rc.m_pOverlay = &overlay;
    EXPECT_EQ(rc.CallObjectHook(nullptr), 1);
    rc.m_noOverlay = 1;
    EXPECT_EQ(rc.CallObjectHook(nullptr), 0);
    rc.m_noOverlay = 0;
    rc.m_overlaySuppressed = 1;
    EXPECT_EQ(rc.CallObjectHook(nullptr), 0);
    EXPECT_EQ(overlay.m_draws, 1);
}

TEST(RenderContext, GammaTables)
{
    BYTE table[256];
    // Gamma is in thousandths and serves as the exponent: 255 * (128 / 255)^0.4 is 193.6, rounded
    // to 194. With 2000 the exponent is 2 and the same entry becomes 64.
    BuildGammaTable(table, 400);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[128], 194);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(table[i], table[i - 1]);
    const BYTE* identity = DefaultGammaTable();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity[i], i);

    CRenderContext rc;
    // The context points at these arrays without owning them. They start at zero, so an entry that
    // still reads 0 shows a table that was not rebuilt.
    BYTE outline[256] = {}, bitmap[256] = {};
    rc.m_pOutlineGammaTable = outline;
    rc.m_pBitmapGammaTable = bitmap;
    rc.SetGamma(400, -1);
    EXPECT_EQ(rc.m_outlineGamma, 400);
    EXPECT_EQ(outline[128], 194);
    EXPECT_EQ(bitmap[128], 0);  // -1 leaves the table alone
    rc.m_bitmapGamma = 2000;
    rc.SetGamma(0, 0);  // rebuilds both from the stored values
    EXPECT_EQ(rc.m_outlineGamma, 400);
    EXPECT_EQ(outline[128], 194);
    EXPECT_EQ(bitmap[128], 64);
    EXPECT_EQ(bitmap[255], 255);

    // A screen context on the shared table changes its gamma value only.
    CRenderContext screen;
    // The default table is shared by its users and must stay the identity, so SetGamma stores the
    // value and does not write through these pointers.
    screen.m_pOutlineGammaTable = screen.m_pBitmapGammaTable = DefaultGammaTable();
    screen.SetGamma(400, 400);
    EXPECT_EQ(screen.m_outlineGamma, 400);
    EXPECT_EQ(DefaultGammaTable()[128], 128);
}

TEST(RenderContext, RasterTypeOfTheDevice)
{
    struct Case {
        int bits;
        SHORT type;
        SHORT bitsPerPixel;
    };
    // A 4-bit device is handled as an 8-bit one, in its type as well as in the stored depth.
    const Case cases[] = {{1, RASTER_MONO, 1}, {4, RASTER_8BIT, 8}, {8, RASTER_8BIT, 8}, {24, RASTER_24BIT, 24}};
    // The type is program-wide, and DetectRasterType takes it over only when its second argument
    // is set; otherwise the context gets 0. It is put back to 0 at the end.
    SetPostscriptType(2);
    for (const Case& c : cases) {
        DibTarget target(8, 8, c.bits);
        ASSERT_TRUE(target.Ok()) << c.bits;
        CRenderContext rc;
        EXPECT_EQ(rc.DetectRasterType(target.Hdc(), 0), c.type) << c.bits;
        EXPECT_EQ(rc.m_bitsPerPixel, c.bitsPerPixel) << c.bits;
        EXPECT_EQ(rc.m_planes, 1);
        EXPECT_EQ(rc.m_postscriptType, 0);
        rc.DetectRasterType(target.Hdc(), 1);
        EXPECT_EQ(rc.m_postscriptType, 2);
    }
    SetPostscriptType(0);
}

TEST(RenderContext, WideArithmeticNeedsA386AndNoOverride)
{
    // One of the three bits is enough for wide arithmetic, and a nonzero second argument turns it
    // off even for a 486.
    EXPECT_EQ(DetectWideArithmetic(0x0004, 0), 1);           // 386
    EXPECT_EQ(DetectWideArithmetic(0x0008, 0), 1);           // 486
    EXPECT_EQ(DetectWideArithmetic(0x0020, 0), 1);           // enhanced mode
    EXPECT_EQ(DetectWideArithmetic(0x0002 | 0x0010, 0), 0);  // 286 in standard mode
    EXPECT_EQ(DetectWideArithmetic(0x0008, 1), 0);
}

}  // namespace
