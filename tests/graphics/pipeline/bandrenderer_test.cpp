/*
 * Drives the band renderer without a real page: a small subclass supplies a source size and its
 * own context, and the tests set the renderer's public members directly. Calls run from
 * SetupGeometry to SetupBands, then PositionBand, the filling of rows through BandRow and MaskRow,
 * DrawBand and EndBands; a test goes only as far along that path as its subject needs. Results are
 * read from the renderer's members or, for output, from the pixels of a bitmap target. Two
 * file-level variables, the list of refused requests and the abort answer, link plain callback
 * functions with the tests that install them.
 */
#include "graphics/pipeline/bandrenderer.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pageobjects/rendercontext.h"
#include "tests/pageobjects/dibtarget.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A renderer of a source of the given size; the context maps document units to pixels.
struct TestRenderer : CBandRenderer {
    int32_t sourceWidth, sourceHeight;
    CRenderContext context;

    TestRenderer(int32_t deviceWidth, int32_t deviceHeight, int32_t sw, int32_t sh) : sourceWidth(sw), sourceHeight(sh)
    {
        // Starting values for the tests; those that need the screen path set m_noOverlay to 0
        // again before SetupBands.
        context.m_resolutionX = context.m_resolutionY = 1800;
        context.m_noOverlay = 1;
        // The base class points at this object's own context, so a copied TestRenderer would still
        // refer to the context of the one it was copied from. Build each one in place or with
        // make_unique.
        m_context = &context;
        m_destination = RECT{0, 0, deviceWidth, deviceHeight};
        m_source_kind = BAND_SOURCE_RGB;
    }
    // Answers with the stored size, so geometry can be worked out with no picture data behind it.
    void GetSourceSize(int32_t* w, int32_t* h) override
    {
        *w = sourceWidth;
        *h = sourceHeight;
    }
};

// The source index for output k when s source pixels become t: (k + 1) * s / t rounded up, less
// one. Enlarging 2 to 8, outputs 0 to 3 give 0 and outputs 4 to 7 give 1. Reducing 4 to 2 gives 1
// and 3, the last pixel of each group. The final output, k = t - 1, lands on s - 1 for any sizes,
// so the result stays inside the source. The 64-bit arguments keep the product from overflowing.
int32_t Stepped(int64_t k, int64_t s, int64_t t) { return static_cast<int32_t>(((k + 1) * s + t - 1) / t - 1); }

std::vector<size_t> g_requests;
// An allocator that notes each size asked for and fails, so the sequence of retries can be read
// back afterwards.
void* RefuseAll(size_t size)
{
    g_requests.push_back(size);
    return nullptr;
}

}  // namespace

TEST(BandGeometry, WholePictureAndTooWideDestinations)
{
    TestRenderer r(100, 50, 20, 10);
    ASSERT_TRUE(r.SetupGeometry());
    EXPECT_EQ(r.m_device_width, 100);
    // 100 / 20 and 50 / 10 both give 5. The end column is one past the last one read, while
    // m_last_write is itself the last device row, 49 of 50.
    EXPECT_EQ(r.m_mag_x, 5);
    EXPECT_EQ(r.m_mag_y, 5);
    EXPECT_EQ(r.m_first_column, 0);
    EXPECT_EQ(r.m_end_column, 20);
    EXPECT_EQ(r.m_rows_spanned, 10);
    EXPECT_EQ(r.m_last_write, 49);
    EXPECT_FALSE(r.m_interpolate);
    r.m_smoothing = 2;
    ASSERT_TRUE(r.SetupGeometry());
    EXPECT_TRUE(r.m_interpolate);

    TestRenderer wide(32767, 10, 5, 5);
    EXPECT_FALSE(wide.SetupGeometry());
    TestRenderer empty(10, 10, 0, 5);
    EXPECT_FALSE(empty.SetupGeometry());
}

// With an update rectangle from device row or column k, the rows and columns read are those
// of a full pass from k on, flipped or not, reducing and enlarging.
TEST(BandGeometry, AWindowFromAnyRowOrColumnMatchesTheFullPass)
{
    for (int flipped = 0; flipped < 2; ++flipped)
        for (int s = 1; s < 40; ++s)
            for (int t = 1; t < 60; ++t) {
                // Equal width and height let one pair of s and t test rows and columns together.
                TestRenderer full(t, t, s, s);
                full.m_flip_y = flipped;
                ASSERT_TRUE(full.SetupGeometry());
                std::vector<int32_t> rows;
                // Each call of Next moves the row stepper on by one device row, so the rows must
                // be drawn in order and exactly once.
                for (int k = 0; k < t; ++k)
                    rows.push_back(full.m_rows.Next());
                // The expected value does not depend on the flip: the stepper counts in drawing
                // order, from whichever edge drawing starts.
                for (int k = 0; k < t; ++k)
                    ASSERT_EQ(rows[static_cast<size_t>(k)], Stepped(k, s, t)) << s << " to " << t;
                for (int k = 1; k < t; ++k) {
                    TestRenderer part(t, t, s, s);
                    part.m_flip_y = flipped;
                    part.m_flip_x = flipped;
                    // Rows k .. from the edge where drawing starts, columns k .. from the left.
                    const RECT update = flipped ? RECT{k, 0, t, t - k} : RECT{k, k, t, t};
                    // The renderer keeps only a pointer, so the rectangle has to be alive when
                    // SetupGeometry reads it.
                    part.m_update = &update;
                    ASSERT_TRUE(part.SetupGeometry()) << s << " to " << t << " from " << k;
                    for (int i = k; i < t; ++i)
                        ASSERT_EQ(part.m_rows.Next(), rows[static_cast<size_t>(i)])
                            << "flipped " << flipped << ": " << s << " to " << t << " from " << k << " row " << i;
                    // A window's first source row is the one device row k falls on, and the end
                    // row is exclusive, hence s and not s - 1.
                    ASSERT_EQ(part.m_first_row, Stepped(k, s, t));
                    ASSERT_EQ(part.m_end_row, s);
                    // Columns: the unflipped picture reads from column k's source on; the
                    // mirrored one the window that ends where column k's mirror stands.
                    if (flipped) {
                        // Mirrored, device columns k to t - 1 show picture columns t - 1 - k down
                        // to 0. With s = 5, t = 10 and k = 4 that is columns 5 to 0, which read
                        // source columns 2 to 0, so the end is 3. The start need not be 0 when
                        // reducing: 6 to 3 begins at source column 1.
                        ASSERT_EQ(part.m_first_column, Stepped(0, s, t));
                        ASSERT_EQ(part.m_end_column, Stepped(t - 1 - k, s, t) + 1);
                    } else {
                        ASSERT_EQ(part.m_first_column, Stepped(k, s, t));
                        ASSERT_EQ(part.m_end_column, s);
                    }
                }
            }
}

TEST(BandGeometry, DiffusionAndSmoothingWidenTheWindow)
{
    TestRenderer r(100, 100, 10, 10);
    r.m_dither_mode = 1;
    const RECT update{40, 40, 60, 60};
    r.m_update = &update;
    ASSERT_TRUE(r.SetupGeometry());
    // One source pixel covers 100 / 10 = 10 device columns, so two source pixels of margin turn
    // 40..60 into 20..80.
    EXPECT_EQ(r.m_visible.left, 40 - 2 * 10);
    EXPECT_EQ(r.m_visible.right, 60 + 2 * 10);
    EXPECT_EQ(r.m_visible.top, 40);  // rows are widened only for ramps or flipped diffusion
    // The rows written stay those of the update rectangle; its exclusive bottom, 60, becomes an
    // inclusive last row of 59.
    EXPECT_EQ(r.m_first_write, 40);
    EXPECT_EQ(r.m_last_write, 59);
}

// One size of drawing and the split it should get. The numbers must satisfy rowsPerBand * (bands -
// 1) + lastRows = height, as in 15 * 66 + 10 = 1000.
struct BandSizeCase {
    int width, height;
    WORD printing;
    int16_t sourceKind;
    int rowsPerBand, bands, lastRows;
};

// GoogleTest finds this by argument type and uses it to describe a failing case; without it the
// struct would be printed as raw bytes.
void PrintTo(const BandSizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << (c.printing ? " printing" : " on the screen") << ", source kind "
        << c.sourceKind;
}

class BandSizes : public ::testing::TestWithParam<BandSizeCase> {};

TEST_P(BandSizes, RowsPerBandAndTheLastBand)
{
    const BandSizeCase& c = GetParam();
    TestRenderer r(c.width, c.height, c.width, c.height);
    r.context.m_noOverlay = c.printing;
    r.m_source_kind = c.sourceKind;
    r.m_bits = 8;
    r.m_raster_type = RASTER_PALETTE;
    ASSERT_TRUE(r.SetupGeometry());
    ASSERT_TRUE(r.SetupBands(0, TRUE, TRUE, TRUE));
    EXPECT_EQ(r.m_rows_per_band, c.rowsPerBand);
    EXPECT_EQ(r.m_band_count, c.bands);
    EXPECT_EQ(r.m_rows_in_last_band, c.lastRows);
    // A bitmap row is padded to a multiple of 4 bytes; at 8 bits a pixel is one byte, and widths
    // 4000 and 100 need no padding.
    EXPECT_EQ(r.m_band_row_bytes, (c.width + 3) & ~3);
    EXPECT_EQ(r.m_band_info.header.biBitCount, 8);
    // Bands follow one another down to the visible bottom; the last has the remainder.
    LONG top = r.m_visible.top;
    for (int b = 0; b < r.m_band_count; ++b) {
        r.PositionBand(b);
        ASSERT_EQ(r.m_band_rect.top, top) << b;
        const int rows = b == r.m_band_count - 1 ? c.lastRows : c.rowsPerBand;
        ASSERT_EQ(r.m_band_rect.bottom - r.m_band_rect.top, rows) << b;
        top = r.m_band_rect.bottom;
    }
    EXPECT_EQ(top, r.m_visible.bottom);
    // The loop ended on the last band, so both headers now carry its height rather than that of a
    // full band.
    EXPECT_EQ(r.m_band_info.header.biHeight, c.lastRows);
    EXPECT_EQ(r.m_mask_info.header.biHeight, c.lastRows);
    r.EndBands();
}

// 15 rows of 4000 bytes and 600 rows of 100 bytes both come to 60000 bytes. On the screen an RGB
// source 100 wide gets 80 rows instead. The last two cases divide evenly, so their last band is a
// full one and no empty band follows it.
INSTANTIATE_TEST_SUITE_P(Sizes, BandSizes,
                         ::testing::Values(BandSizeCase{4000, 1000, 0, BAND_SOURCE_RGB, 15, 67, 10},
                                           BandSizeCase{100, 1000, 0, BAND_SOURCE_RGB, 80, 13, 40},
                                           BandSizeCase{100, 1000, 0, BAND_SOURCE_OTHER, 600, 2, 400},
                                           BandSizeCase{100, 1000, 1, BAND_SOURCE_RGB, 600, 2, 400},
                                           BandSizeCase{100, 600, 1, BAND_SOURCE_RGB, 600, 1, 600},
                                           BandSizeCase{100, 160, 0, BAND_SOURCE_RGB, 80, 2, 80}),
                         [](const ::testing::TestParamInfo<BandSizeCase>& p) {
                             // Test names must be unique within the suite: 100x1000 occurs three
                             // times and is told apart by the output and the source kind.
                             return std::to_string(p.param.width) + "x" + std::to_string(p.param.height) +
                                    (p.param.printing ? "print" : "screen") + std::to_string(p.param.sourceKind);
                         });

TEST(BandMemory, ABandThatCannotBeHadIsTriedAtHalfTheRows)
{
    TestRenderer r(100, 1000, 100, 1000);
    r.context.m_noOverlay = 0;
    r.m_bits = 8;
    ASSERT_TRUE(r.SetupGeometry());
    g_requests.clear();
    // The allocator is set for the class, not for one renderer, so it is taken out again right
    // after the call. EXPECT rather than ASSERT in between makes sure that a failure still gets
    // there.
    CBandRenderer::SetBandAllocator(&RefuseAll);
    EXPECT_FALSE(r.SetupBands(0, TRUE, TRUE, FALSE));
    CBandRenderer::SetBandAllocator(nullptr);
    std::vector<size_t> expected;
    // Halving is integer division, so 5 is followed by 2, and after a single row is refused
    // SetupBands gives up. At 8 bits a row is 100 bytes: the requests run 8004, 4004 and so on
    // down to 104.
    for (int rows : {80, 40, 20, 10, 5, 2, 1})
        expected.push_back(static_cast<size_t>(rows) * 100 + 4);
    EXPECT_EQ(g_requests, expected);
}

TEST(BandMirror, RowsOfEachDepthAndTheMask)
{
    TestRenderer r(5, 2, 5, 2);
    ASSERT_TRUE(r.SetupGeometry());
    // The depth has to be known before SetupBands, which lays out the band's rows by it.
    r.m_bits = 24;
    r.m_raster_type = RASTER_24BIT;
    ASSERT_TRUE(r.SetupBands(0, TRUE, TRUE, TRUE));
    for (int i = 0; i < 15; ++i)
        r.m_band[i] = static_cast<uint8_t>(i);
    r.m_mask_band[0] = 0xC0;  // pixels 0 and 1
    r.MirrorBand();
    // Whole pixels change places while the three bytes within each keep their order, so the
    // colours are not swapped.
    EXPECT_EQ(Bytes(r.m_band, r.m_band + 15), (Bytes{12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}));
    // The mirror is taken about the picture's 5 pixels, not the byte's 8: pixels 0 and 1 go to 4
    // and 3, and the padding bits stay clear.
    EXPECT_EQ(r.m_mask_band[0], 0x18);  // pixels 3 and 4

    TestRenderer eight(5, 1, 5, 1);
    ASSERT_TRUE(eight.SetupGeometry());
    eight.m_bits = 8;
    eight.m_raster_type = RASTER_PALETTE;
    ASSERT_TRUE(eight.SetupBands(0, TRUE, TRUE, FALSE));
    std::memcpy(eight.m_band, "\1\2\3\4\5", 5);
    eight.MirrorBand();
    EXPECT_EQ(Bytes(eight.m_band, eight.m_band + 5), (Bytes{5, 4, 3, 2, 1}));
}

TEST(BandOutput, MaskedBandsShowThePictureOnlyWhereTheMaskIsBlack)
{
    for (WORD printing : {1, 0}) {  // direct output, then composed in a memory context
        DibTarget target(8, 2, 24);
        ASSERT_TRUE(target.Ok());
        target.Fill(WHITENESS);
        TestRenderer r(8, 2, 8, 2);
        r.context.m_noOverlay = printing;
        r.context.m_hDC = target.Hdc();
        r.m_bits = 24;
        r.m_raster_type = RASTER_24BIT;
        ASSERT_TRUE(r.SetupGeometry());
        ASSERT_TRUE(r.SetupBands(0, TRUE, TRUE, TRUE));
        r.PositionBand(0);
        for (int y = 0; y < 2; ++y) {
            uint8_t* row = r.BandRow(y);
            for (int x = 0; x < 8; ++x) {
                row[x * 3] = 200;  // blue
                // Green differs between the rows, 0 and 100, so rows drawn in the wrong order
                // would be noticed.
                row[x * 3 + 1] = static_cast<uint8_t>(y * 100);
                row[x * 3 + 2] = 10;
            }
            // The leftmost pixel is the highest bit of a mask byte, and a set bit lets the
            // background through.
            r.MaskRow(y)[0] = 0x0F;  // pixels 4 to 7 transparent
        }
        r.DrawBand(r.m_band_rect, 0, 2);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(target.Pixel(1, y), RGB(10, y * 100, 200)) << "printing " << printing << " row " << y;
            EXPECT_EQ(target.Pixel(6, y), RGB(255, 255, 255)) << "printing " << printing << " row " << y;
        }
        r.EndBands();
    }
}

// A wide masked band, as a turned picture makes: columns transparent in every row, opaque in
// every row, and between them a slanted edge and a few stray holes. Every pixel shows the band
// where its mask bit is 0 and the background where it is 1, drawn straight or composed.
TEST(BandOutput, AWideMaskedBandShowsEachPixelAsItsMaskSays)
{
    // A width of 203 fills neither a mask byte nor a padded colour row exactly: 26 mask bytes have
    // 5 bits to spare, and 609 colour bytes are padded to 612.
    const int w = 203, h = 7;
    // The slanted edge moves from column 60 in row 0 to column 78 in row 6. Between there and
    // column 190 only the holes are transparent: one pixel in row 3 and three in row 5.
    const auto transparent = [](int x, int y) {
        return x < 40 || x >= 190 || x < 60 + 3 * y || (x == 120 && y == 3) || (x >= 150 && x < 153 && y == 5);
    };
    // Red alone tells all 203 columns apart, since 5 * x modulo 256 repeats only after 256
    // columns, and green tells the rows apart, so a pixel copied from the wrong place is caught.
    const auto background = [](int x, int y) { return RGB((x * 5) & 0xFF, (y * 40) & 0xFF, (x + y) & 0xFF); };
    for (WORD printing : {1, 0}) {
        DibTarget target(w, h, 24);
        ASSERT_TRUE(target.Ok());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(target.Hdc(), x, y, background(x, y));
        TestRenderer r(w, h, w, h);
        r.context.m_noOverlay = printing;
        r.context.m_hDC = target.Hdc();
        r.m_bits = 24;
        r.m_raster_type = RASTER_24BIT;
        ASSERT_TRUE(r.SetupGeometry());
        ASSERT_TRUE(r.SetupBands(0, TRUE, TRUE, TRUE));
        // One band must hold the whole picture, because only band 0 is positioned, filled and
        // drawn.
        ASSERT_EQ(r.m_rows_per_band, h);
        r.PositionBand(0);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = r.BandRow(y);
            uint8_t* mask = r.MaskRow(y);
            // Bits are only ever set below, so the row has to start out opaque.
            std::memset(mask, 0, static_cast<size_t>((w + 7) / 8));
            for (int x = 0; x < w; ++x) {
                row[x * 3] = static_cast<uint8_t>(x);  // blue
                row[x * 3 + 1] = 7;
                row[x * 3 + 2] = static_cast<uint8_t>(200 + y);
                if (transparent(x, y))
                    mask[x >> 3] = static_cast<uint8_t>(mask[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        r.DrawBand(r.m_band_rect, 0, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(target.Pixel(x, y), transparent(x, y) ? background(x, y) : RGB(200 + y, 7, x))
                    << "printing " << printing << " at " << x << "," << y;
        r.EndBands();
    }
}

TEST(BandDiffusion, TheStateIsKeptForADrawingThatContinuesWhereThisOneStopped)
{
    std::unique_ptr<DiffusionState> state;
    // A diffused one-bit drawing of the picture limited to the update rectangle (none: all).
    auto draw = [&](const RECT* update, std::unique_ptr<TestRenderer>& r) {
        r = std::make_unique<TestRenderer>(50, 40, 10, 8);
        r->m_dither_mode = 1;
        // The slot belongs to the test and outlives each renderer, which is how one drawing hands
        // its state to the next.
        r->m_error_slot = &state;
        r->m_bits = 1;
        r->m_update = update;
        return r->SetupGeometry() && r->SetupBands(0, TRUE, TRUE, FALSE);
    };
    std::unique_ptr<TestRenderer> r;
    ASSERT_TRUE(draw(nullptr, r));
    ASSERT_NE(state, nullptr);
    DiffusionState* first = state.get();
    EXPECT_EQ(first->nextRow, 0);
    // Nothing is drawn here, so the row reached is set by hand; EndBands then records it as the
    // row where a following drawing may take over.
    r->m_current_row = 20;
    r->context.m_updateRect = RECT{0, 0, 50, 20};
    r->EndBands();
    EXPECT_EQ(state->nextRow, 20);
    // The next drawing starts at row 20 with the same columns: the state goes on.
    const RECT rest{0, 20, 50, 40};
    ASSERT_TRUE(draw(&rest, r));
    EXPECT_EQ(state.get(), first);
    // Other columns make a fresh state.
    const RECT narrow{10, 20, 30, 40};
    ASSERT_TRUE(draw(&narrow, r));
    EXPECT_NE(state.get(), first);
    EXPECT_EQ(state->right, r->m_visible.right);
    EXPECT_EQ(state->nextRow, 20);
}

namespace {

int g_abortAnswer = 0;
BOOL Answer(void*) { return g_abortAnswer; }

}  // namespace

TEST(BandAbort, TheContextsAnswerBecomesGoOnInterruptOrCancel)
{
    TestRenderer r(10, 10, 10, 10);
    EXPECT_EQ(r.CheckAbort(), 1);  // no callback
    r.context.SetAbortCallback(&Answer, nullptr);
    // An answer of 0 counts the same as having no callback at all; a positive answer gives 2 and a
    // negative one 6.
    for (auto [answer, result] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{-1, 6}}) {
        g_abortAnswer = answer;
        EXPECT_EQ(r.CheckAbort(), result) << answer;
    }
}
