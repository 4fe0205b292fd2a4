/*
 * Checks how colour and grey rows become device pixels: the choice of threshold matrices, the
 * colour cube, recolouring, row conversion, error diffusion and thumbnails. Expected values come
 * from a formula written out in the test, a full-width pass, or tables of thresholds. The selected
 * matrices are shared state that outlives a call, so a selection has to come before the
 * conversions that depend on it, and tests that change it end by choosing level 0. A
 * DiffusionState carries error and a row counter from row to row, so window comparisons start each
 * pass with a fresh one. Thresholds follow the device row and column, not the place in the output
 * buffer, which lets a window match the full pass.
 */
#include "graphics/pipeline/dither.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/records/imagerowreader.h"
#include "pageobjects/rasterops.h"
#include "pageobjects/rendercontext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A row of red, green and blue bytes in which neighbours differ widely. As 37 is odd, the values
// repeat only after 256 bytes, so in the rows of up to 39 pixels used here no two bytes are equal
// and a misplaced one is noticed.
Bytes RgbRow(int width)
{
    Bytes row(static_cast<size_t>(width) * 3);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 37 + 11);
    return row;
}

}  // namespace

TEST(DitherMatrices, TheSelectionFollowsResolutionZoomAndOutput)
{
    uint8_t b2[4];
    BayerMatrix(2, b2);
    // The four entries are rows {0, 2} and {3, 1}. The generated matrix starts at 0, unlike the
    // matrices in use, whose first mono entry is checked to be 1 below.
    EXPECT_EQ(Bytes(b2, b2 + 4), (Bytes{0, 2, 3, 1}));
    // The last three cases each change one thing from the first: the output, the zoom, then the
    // resolution. Any of these is enough to lose the special matrices and fall back to 128 and 32.
    struct Case {
        int dpi;
        WORD offScreen, zoom;
        uint8_t mono01, color01;
    };
    // Row 0, column 1 tells the matrices apart: A 128, B 48; M1 32, M2 8, M3 14.
    for (const Case& c : {Case{300, 1, 1, 48, 14}, Case{240, 1, 1, 128, 8}, Case{300, 0, 1, 128, 32},
                          Case{300, 1, 2, 128, 32}, Case{150, 1, 1, 128, 32}}) {
        CRenderContext context;
        // The context must be complete before SelectDitherMatrix, which makes its choice from the
        // resolution, the output and the zoom it finds there.
        context.m_resolutionX = context.m_resolutionY = static_cast<WORD>(c.dpi);
        context.m_noOverlay = c.offScreen;
        context.SetZoom(c.zoom, 1);
        SelectDitherMatrix(context);
        const DitherMatrices& m = CurrentDitherMatrices();
        EXPECT_EQ(m.mono[1], c.mono01) << c.dpi << " dpi";
        EXPECT_EQ(m.color[1], c.color01) << c.dpi << " dpi";
        // A pixel is lit when its level is at least the threshold, so an entry of 0 would light
        // even grey 0.
        EXPECT_EQ(m.mono[0], 1);  // no threshold of 0: black stays black
        // Cube levels lie 51 apart, so a threshold from 1 to 50 falls strictly between two levels,
        // and a value exactly on a level is not pushed off it.
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(m.cube[i] >= 1 && m.cube[i] <= 50) << i;
    }
    // The selection would otherwise carry over into later tests that convert rows without choosing
    // a matrix themselves.
    SelectDitherMatrixLevel(0);
}

namespace {

// The printed screens as the dithering's description gives them, rows top to bottom.
const uint8_t kClusteredScreen[16][16] = {
    {1, 48, 176, 224, 232, 184, 56, 8, 10, 58, 186, 234, 226, 178, 50, 2},
    {32, 96, 144, 192, 200, 152, 104, 40, 42, 106, 154, 202, 194, 146, 98, 34},
    {208, 128, 112, 80, 88, 120, 136, 216, 218, 138, 122, 90, 82, 114, 130, 210},
    {240, 160, 64, 16, 24, 72, 168, 248, 250, 170, 74, 26, 18, 66, 162, 242},
    {236, 188, 60, 12, 4, 52, 180, 228, 230, 182, 54, 6, 14, 62, 190, 238},
    {204, 156, 108, 44, 36, 100, 148, 196, 198, 150, 102, 38, 46, 110, 158, 206},
    {92, 124, 140, 220, 212, 132, 116, 84, 86, 118, 134, 214, 222, 142, 126, 94},
    {28, 76, 172, 252, 244, 164, 68, 20, 22, 70, 166, 246, 254, 174, 78, 30},
    {11, 59, 187, 235, 227, 179, 51, 3, 1, 49, 177, 225, 233, 185, 57, 9},
    {43, 107, 155, 203, 195, 147, 99, 35, 33, 97, 145, 193, 201, 153, 105, 41},
    {219, 139, 123, 91, 83, 115, 131, 211, 209, 129, 113, 81, 89, 121, 137, 217},
    {251, 171, 75, 27, 19, 67, 163, 243, 241, 161, 65, 17, 25, 73, 169, 249},
    {231, 183, 55, 7, 15, 63, 191, 239, 237, 189, 61, 13, 5, 53, 181, 229},
    {199, 151, 103, 39, 47, 111, 159, 207, 205, 157, 109, 45, 37, 101, 149, 197},
    {87, 119, 135, 215, 223, 143, 127, 95, 93, 125, 141, 221, 213, 133, 117, 85},
    {23, 71, 167, 247, 255, 175, 79, 31, 29, 77, 173, 253, 245, 165, 69, 21},
};
// Entries run from 1 to 63, against levels of grey / 4 from 0 to 63: greys 0 to 3 light nothing,
// and greys 252 to 255 light every pixel.
const uint8_t kEightColourFine[8][8] = {
    {1, 8, 32, 40, 2, 10, 34, 42},   {16, 24, 48, 56, 18, 26, 50, 58}, {38, 46, 4, 12, 36, 44, 6, 14},
    {54, 62, 22, 28, 52, 60, 20, 30}, {3, 11, 33, 43, 1, 9, 35, 41},  {19, 27, 51, 59, 17, 25, 49, 57},
    {37, 45, 7, 15, 39, 47, 5, 13},  {53, 61, 23, 31, 55, 63, 21, 29},
};
const uint8_t kEightColourFiner[8][8] = {
    {2, 14, 46, 58, 56, 44, 12, 1},   {10, 26, 38, 50, 48, 36, 24, 8}, {54, 34, 30, 22, 20, 28, 32, 52},
    {62, 42, 18, 6, 4, 16, 40, 60},   {57, 45, 13, 1, 3, 15, 47, 59}, {49, 37, 25, 9, 11, 27, 39, 51},
    {21, 29, 33, 53, 55, 35, 31, 23}, {5, 17, 41, 61, 63, 43, 19, 7},
};

}  // namespace

// Printing at 1:1 takes, by resolution, the screens the dithering gives, every entry of them
// in its place: each grey level of a flat row lights an 8-colour pixel exactly where the level
// (in 64 steps) reaches the 8 x 8 entry of its row and column, and a one-bit pixel where the
// level reaches the 16 x 16 entry; at 240 dpi the finer 8 x 8 matrix and the ordered 16 x 16
// one, at 300 dpi the finest 8 x 8 and the clustered screen.
TEST(DitherMatrices, PrintedOutputUsesEveryEntryOfItsScreens)
{
    struct Case {
        int dpi;
        // A pointer to rows of 8, so that the table is indexed by row and column just as it is
        // written.
        const uint8_t (*color)[8];
        bool clustered;
    } cases[] = {{240, kEightColourFine, false}, {300, kEightColourFiner, true}};
    // The 16 x 16 ordered screen is generated rather than listed; its first entry is raised from 0
    // to 1 so that black stays black.
    uint8_t ordered[256];
    BayerMatrix(16, ordered);
    ordered[0] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        CRenderContext context;
        context.m_resolutionX = context.m_resolutionY = static_cast<WORD>(c.dpi);
        context.m_noOverlay = 1;
        // The zoom is left as a new context has it, which is the 1:1 this choice of screens needs.
        SelectDitherMatrix(context);
        // Running through all the greys pins each entry from both sides. An 8-colour entry of 14
        // must stay dark at grey 55, where 55 / 4 = 13, and light at 56; a one-bit entry of 48
        // must stay dark at 47 and light at 48. An entry wrong by one therefore fails.
        for (int grey = 0; grey < 256; ++grey) {
            const Bytes rgb(3 * 16, static_cast<uint8_t>(grey));
            RowConversion conversion;
            conversion.output = OUTPUT_EIGHT_COLORS;
            // Eight rows cover the colour matrix once, and 16 columns cover it twice, so its
            // repeat across the row is tested as well.
            for (int row = 0; row < 8; ++row) {
                Bytes out(16);
                ConvertRowColor(conversion, 16, 0, row, 16, 16, out.data(), rgb.data());
                // The three components are equal and meet the same threshold, so they light
                // together: all of them, 7, or none, 0.
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(out[static_cast<size_t>(x)], grey / 4 >= c.color[row][x % 8] ? 7 : 0)
                        << "8 colours, grey " << grey << " at " << x << "," << row;
            }
            const Bytes greys(16, static_cast<uint8_t>(grey));
            for (int row = 0; row < 16; ++row) {
                uint8_t bits[2] = {};
                StretchRow8(greys.data(), bits, 16, 16, 8, row, 0, 16, FALSE);
                for (int x = 0; x < 16; ++x) {
                    const int threshold = c.clustered ? kClusteredScreen[row][x] : ordered[row * 16 + x];
                    // Bits are packed with the leftmost pixel highest, so column 0 is bit 7 of the
                    // first byte.
                    ASSERT_EQ((bits[x / 8] >> (7 - x % 8)) & 1, grey >= threshold ? 1 : 0)
                        << "one bit, grey " << grey << " at " << x << "," << row;
                }
            }
        }
    }
    SelectDitherMatrixLevel(0);
}

TEST(ColourCube, IndexesAndTheColoursTheTableLacks)
{
    // Six levels per component make 216 colours, so the brightest, at level 5 in all three, has
    // the last index, 215.
    EXPECT_EQ(CubeIndex(CubeLevel(255), CubeLevel(255), CubeLevel(255)), 215);
    EXPECT_EQ(CubeToPalette(215), 255);
    // Two different near-greens share entry 250, so the step from cube index to palette entry
    // cannot be undone.
    EXPECT_EQ(CubeToPalette(CubeIndex(1, 5, 0)), 250);  // (51, 255, 0): the table's green
    EXPECT_EQ(CubeToPalette(CubeIndex(0, 5, 1)), 250);
    EXPECT_EQ(CubeToPalette(CubeIndex(1, 0, 5)), 252);  // (51, 0, 255): its blue
    // The nearest of levels 51 apart changes at 25.5, hence between 25 and 26.
    EXPECT_EQ(CubeNearest(25), 0);
    EXPECT_EQ(CubeNearest(26), 1);
}

TEST(ColourAdjustment, RecolouringGammaAndGrey)
{
    Bytes pixels = {0, 0, 0, 255, 255, 255, 100, 50, 200};
    ColorAdjustment plain;
    Bytes same = pixels;
    // The defaults, dark 0, light 255 and no gamma, must leave every byte as it was.
    AdjustColors(plain, same.data(), 3, 0, FALSE, nullptr);
    EXPECT_EQ(same, pixels);

    ColorAdjustment red;
    red.dark[0] = 255;  // black becomes red, white stays white
    Bytes recoloured = pixels;
    AdjustColors(red, recoloured.data(), 3, 0, FALSE, nullptr);
    EXPECT_EQ(Bytes(recoloured.begin(), recoloured.begin() + 6), (Bytes{255, 0, 0, 255, 255, 255}));
    // With dark and light red both 255 the range has no width, so any red becomes 255: 255 + 100 *
    // 0 / 255. Green keeps its full range and stays 50.
    EXPECT_EQ(recoloured[6], 255);
    EXPECT_EQ(recoloured[7], 50);

    // Blue-first input written blue first, through a gamma that halves.
    uint8_t half[256];
    for (int i = 0; i < 256; ++i)
        half[i] = static_cast<uint8_t>(i / 2);
    ColorAdjustment gamma;
    // Only a pointer to the table is stored, so the table has to outlive the adjustment.
    gamma.gamma = half;
    Bytes bgr = {200, 50, 100};
    // The 2 says that red is the third byte of each input pixel, and TRUE asks for blue first on
    // output, so the order is kept while each value is halved.
    AdjustColors(gamma, bgr.data(), 1, 2, TRUE, nullptr);
    EXPECT_EQ(bgr, (Bytes{100, 25, 50}));
    uint8_t grey[3];
    AdjustColors(plain, pixels.data(), 3, 0, FALSE, grey);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[1], 255);
    // The weights add up to 100 and the division drops the fraction: 8150 / 100 gives 81.
    EXPECT_EQ(grey[2], (30 * 100 + 59 * 50 + 11 * 200) / 100);
}

// Every combination of recolouring, gamma, channel order and grey output gives, pixel for
// pixel, the recoloured value dark + v (light - dark) / 255 through the gamma, in the order
// asked for, or its grey level.
TEST(ColourAdjustment, EveryCombinationMatchesTheFormulaForEveryPixel)
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    uint8_t gammaTable[256];
    // A falling curve, from 255 at 0 to 0 at 255, makes it plain whether gamma was applied and
    // whether it came after the recolouring.
    for (int i = 0; i < 256; ++i)
        gammaTable[i] = static_cast<uint8_t>(255 - (i * i) / 255);
    Bytes pixels(3 * 300);
    for (uint8_t& v : pixels)
        v = static_cast<uint8_t>(rng());
    // 0 leaves the colours alone, 1 narrows green to 40..255 and blue to 0..100 while red is
    // unchanged, and 2 turns the range round.
    for (int recolour = 0; recolour < 3; ++recolour)
        for (bool gamma : {false, true})
            for (int redOffset : {0, 2})
                for (int out = 0; out < 3; ++out) {  // red first, blue first, grey
                    ColorAdjustment adjust;
                    if (recolour == 1)
                        adjust.dark[1] = 40, adjust.light[2] = 100;
                    if (recolour == 2)  // light darker than dark: a negative picture
                        for (int c = 0; c < 3; ++c)
                            adjust.dark[c] = static_cast<uint8_t>(200 + c), adjust.light[c] = static_cast<uint8_t>(c * 9);
                    adjust.gamma = gamma ? gammaTable : nullptr;
                    // AdjustColors works in place, so each combination gets a new copy and the
                    // expected values are computed from the untouched pixels.
                    Bytes got = pixels, grey(300);
                    AdjustColors(adjust, got.data(), 300, redOffset, out == 1, out == 2 ? grey.data() : nullptr);
                    for (size_t i = 0; i < 300; ++i) {
                        const uint8_t* p = &pixels[i * 3];
                        // Red sits at redOffset and blue at the opposite end, 2 - redOffset; green
                        // is in the middle in both orders.
                        int rgb[3] = {p[redOffset], p[1], p[2 - redOffset]};
                        for (int c = 0; c < 3; ++c) {
                            // For a negative picture the product is below zero and integer
                            // division cuts towards zero. Red 100 with dark 200 and light 0 gives
                            // -20000 / 255 = -78, hence 122; rounding down would give 121.
                            rgb[c] = adjust.dark[c] + rgb[c] * (adjust.light[c] - adjust.dark[c]) / 255;
                            if (gamma)
                                rgb[c] = gammaTable[rgb[c]];
                        }
                        const std::string what = "recolour " + std::to_string(recolour) + ", gamma " +
                                                 std::to_string(gamma) + ", red at " + std::to_string(redOffset) +
                                                 ", output " + std::to_string(out) + ", pixel " + std::to_string(i);
                        if (out == 2) {
                            ASSERT_EQ(grey[i], (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100) << what;
                            ASSERT_EQ(got, pixels) << what;  // grey output leaves the triples alone
                            continue;
                        }
                        // The values were worked out red first, so only the blue-first output
                        // needs them turned round.
                        const Bytes want = out == 1 ? Bytes{uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])}
                                                    : Bytes{uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
                        ASSERT_EQ(Bytes(got.begin() + long(i * 3), got.begin() + long(i * 3 + 3)), want) << what;
                    }
                }
}

// Unscaled rows dithered to the colour cube give each pixel's CubeDither under the cube
// matrix's threshold of its device row and column, from any start column.
TEST(RowConversion, CubeOutputIsEachPixelsCubeDither)
{
    std::mt19937 rng(5);
    Bytes rgb(3 * 90);
    for (uint8_t& v : rgb)
        v = static_cast<uint8_t>(rng());
    for (int level = 0; level < 3; ++level) {
        // Levels are chosen directly here, so no context is needed to reach each of the three cube
        // matrices.
        SelectDitherMatrixLevel(level);
        const DitherMatrices& m = CurrentDitherMatrices();
        // Nine rows go one past the matrix height, so row 8 has to use matrix row 0 again.
        for (int deviceRow = 0; deviceRow < 9; ++deviceRow)
            for (int start : {0, 3, 8, 13}) {
                RowConversion conversion;
                conversion.output = OUTPUT_CUBE;
                Bytes out(static_cast<size_t>(90 - start));
                // The count is what remains after the start, and the source row is passed whole:
                // the conversion finds its own way to the start column.
                ConvertRowColor(conversion, 90 - start, start, deviceRow, 90, 90, out.data(), rgb.data());
                for (int x = start; x < 90; ++x) {
                    const uint8_t* p = &rgb[static_cast<size_t>(x) * 3];
                    ASSERT_EQ(out[static_cast<size_t>(x - start)],
                              CubeDither(p[0], p[1], p[2], m.cube[(deviceRow & 7) * 8 + (x & 7)]))
                        << "level " << level << ", row " << deviceRow << ", start " << start << ", column " << x;
                }
            }
    }
    SelectDitherMatrixLevel(0);
}

// A conversion started at column s gives exactly columns s .. of the pass from column 0,
// for every output, with and without smoothing, reducing and enlarging.
TEST(RowConversion, AnyStartColumnMatchesTheFullPass)
{
    // Colours for the variant whose source row holds one index byte per pixel instead of a triple.
    Bytes palette(256 * 3);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 13);
    for (int output : {OUTPUT_CUBE, OUTPUT_EIGHT_COLORS, OUTPUT_TRUE_COLOR})
        for (int s = 1; s < 40; s += (output == OUTPUT_CUBE ? 1 : 3)) {
            const Bytes rgb = RgbRow(s);
            Bytes indexes(static_cast<size_t>(s));
            for (int i = 0; i < s; ++i)
                indexes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
            for (int t = 1; t < 60; ++t)
                for (int variant = 0; variant < 3; ++variant) {
                    RowConversion conversion;
                    conversion.output = static_cast<int16_t>(output);
                    // Variant 0 converts plain triples, 1 adds smoothing, and 2 goes through the
                    // palette. Smoothing is switched on only from a whole magnification of 2: 59
                    // from 20 gives 2 and smooths, while 39 from 20 gives 1 and converts as
                    // variant 0 does.
                    conversion.interpolate = variant == 1 && t / s >= 2;
                    conversion.magnification = t / s;
                    conversion.palette = variant == 2 ? palette.data() : nullptr;
                    const uint8_t* row = variant == 2 ? indexes.data() : rgb.data();
                    const int bpp = output == OUTPUT_TRUE_COLOR ? 3 : 1;
                    Bytes full(static_cast<size_t>(t * bpp));
                    // The device row stays at 5 for both passes, so both use the same row of the
                    // matrix and only the start column differs.
                    ConvertRowColor(conversion, t, 0, 5, t, s, full.data(), row);
                    for (int start = 1; start < t; ++start) {
                        Bytes part(static_cast<size_t>((t - start) * bpp));
                        ConvertRowColor(conversion, t - start, start, 5, t, s, part.data(), row);
                        // The tail is skipped in bytes, so the start is multiplied by 3 for true
                        // colour and by 1 for the outputs with one byte per pixel.
                        ASSERT_EQ(part, Bytes(full.begin() + start * bpp, full.end()))
                            << "output " << output << " variant " << variant << ": " << s << " to " << t << " from "
                            << start;
                    }
                }
        }
}

TEST(RowConversion, TrueColourRowsAreTheNearestPixelsTurnedRound)
{
    // Against ScaleRow and a swap, from every start for every count, in buffers of exactly
    // the row's and the output's size, so that a word read or stored past either shows.
    for (int s = 1; s < 40; s += 2)
        for (int t = 1; t < 60; t += 3) {
            const Bytes rgb = RgbRow(s);
            Bytes scaled(static_cast<size_t>(t) * 3);
            // The reference is scaled over the full width and stays red first; the comparison
            // below turns each triple round. Output pixel 2, for instance, takes its blue from
            // byte 3 * 2 + 2 = 8.
            ScaleRow(rgb.data(), s, scaled.data(), t, 3, 0, t);
            for (int first = 0; first < t; ++first)
                for (int count = 1; first + count <= t; count += 4) {
                    Bytes got(static_cast<size_t>(count) * 3);
                    ScaleTriplesToBgr(rgb.data(), s, t, first, count, got.data());
                    for (int k = 0; k < count; ++k)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(got[static_cast<size_t>(3 * k + c)], scaled[static_cast<size_t>(3 * (first + k) + 2 - c)])
                                << s << " to " << t << " from " << first << ", pixel " << k;
                }
        }
}

TEST(RowConversion, SmoothingRampsBetweenSourcePixels)
{
    const Bytes row = {0, 0, 0, 120, 60, 30};
    uint8_t out[8 * 3];
    // Two pixels become eight, four outputs each, so the second source pixel begins at output 4.
    StepRow(row.data(), 3, 2, 8, 0, 8, TRUE, 4, out);
    // Pixel 0 holds for its four outputs, then red climbs to 120 over the next four.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4 * 3], 0);
    // The exact slope is left open: red has to rise between outputs 5 and 7 and must not pass the
    // 120 it is heading for.
    EXPECT_LT(out[5 * 3], out[7 * 3]);
    EXPECT_GT(out[7 * 3], 0);
    EXPECT_LE(out[7 * 3], 120);
}

// Black and white sources diffuse without error, so a window shows exactly where the source
// pixels land: the diffusion's positioning equals the full pass in both directions.
TEST(ErrorDiffusion, AnyStartColumnMatchesTheFullPassInBothDirections)
{
    for (int s = 1; s < 40; ++s) {
        Bytes grey(static_cast<size_t>(s)), rgb(static_cast<size_t>(s) * 3);
        for (int i = 0; i < s; ++i) {
            // An uneven pattern of black and white, so that a shift by one source pixel changes
            // the result.
            grey[static_cast<size_t>(i)] = (i * i + i / 3) % 3 ? 255 : 0;
            // The three lowest bits of the pixel number switch red, green and blue, which runs
            // through all eight colours: pixel 5 has red and blue.
            for (int c = 0; c < 3; ++c)
                rgb[static_cast<size_t>(i * 3 + c)] = ((i >> c) & 1) ? 255 : 0;
        }
        for (int t = 1; t < 60; ++t)
            for (int16_t counter : {0, 1}) {
                DiffusionState fullState(0, static_cast<int16_t>(t), 1, 1, 0);
                // An even counter runs the row left to right and an odd one right to left, so 0
                // and 1 cover both directions.
                fullState.rowCounter = counter;
                Bytes full((static_cast<size_t>(t) + 7) / 8);
                DiffuseRowMono(&fullState, 0, grey.data(), full.data(), s, t, 0, t, nullptr, FALSE, 1);
                // The fourth argument is the number of components diffused: 1 for grey rows, 3 for
                // colour.
                DiffusionState colourState(0, static_cast<int16_t>(t), 1, 3, 0);
                colourState.rowCounter = counter;
                RowConversion eight;
                eight.output = OUTPUT_EIGHT_COLORS;
                Bytes fullColour(static_cast<size_t>(t));
                DiffuseRowColor(&colourState, 0, rgb.data(), fullColour.data(), s, t, 0, t, eight);
                for (int start = 1; start < t; ++start) {
                    // The window's state spans only its own columns, counted from 0; where it lies
                    // in the full row is told to the diffusion by start.
                    DiffusionState state(0, static_cast<int16_t>(t - start), 1, 1, 0);
                    state.rowCounter = counter;
                    Bytes part((static_cast<size_t>(t - start) + 7) / 8);
                    DiffuseRowMono(&state, 0, grey.data(), part.data(), s, t, start, t - start, nullptr, FALSE, 1);
                    // A window packs its bits from its own first pixel, so the two rows are rarely
                    // aligned to the same byte and have to be compared bit by bit.
                    for (int i = start; i < t; ++i)
                        ASSERT_EQ((part[static_cast<size_t>((i - start) / 8)] >> (7 - (i - start) % 8)) & 1,
                                  (full[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1)
                            << s << " to " << t << " from " << start << " pixel " << i << " counter " << counter;
                    DiffusionState cstate(0, static_cast<int16_t>(t - start), 1, 3, 0);
                    cstate.rowCounter = counter;
                    Bytes partColour(static_cast<size_t>(t - start));
                    DiffuseRowColor(&cstate, 0, rgb.data(), partColour.data(), s, t, start, t - start, eight);
                    // Eight-colour output has one byte per pixel, so here the whole tail can be
                    // compared at once.
                    ASSERT_EQ(partColour, Bytes(fullColour.begin() + start, fullColour.end()))
                        << s << " to " << t << " from " << start;
                }
            }
    }
}

TEST(ErrorDiffusion, HalfGreyAlternatesDirectionAndKeepsItsMean)
{
    const int width = 64, rows = 16;
    const Bytes grey(width, 128);
    // One state serves all 16 rows, because the error left over by a row has to reach the next one
    // for the mean to come out right.
    DiffusionState state(0, width, 1, 1, 0);
    int white = 0;
    Bytes first, second;
    for (int y = 0; y < rows; ++y) {
        Bytes out(width / 8);
        DiffuseRowMono(&state, 0, grey.data(), out.data(), width, width, 0, width, nullptr, FALSE, 1);
        // The caller moves the counter on after each row; without this all rows would run in the
        // same direction.
        ++state.rowCounter;
        for (uint8_t b : out)
            white += __builtin_popcount(b);
        if (y == 0)
            first = out;
    }
    // Grey 128 is just over half of 255, so about 514 of the 1024 pixels should be white; the
    // bounds allow 460 to 563.
    EXPECT_GE(white, width * rows * 45 / 100);
    EXPECT_LE(white, width * rows * 55 / 100);
    // A fresh uniform row right to left is the mirror of left to right.
    DiffusionState forward(0, width, 1, 1, 0), backward(0, width, 1, 1, 0);
    // An odd counter on a state with no error yet makes its very first row run right to left.
    backward.rowCounter = 1;
    Bytes a(width / 8), b(width / 8);
    DiffuseRowMono(&forward, 0, grey.data(), a.data(), width, width, 0, width, nullptr, FALSE, 1);
    DiffuseRowMono(&backward, 0, grey.data(), b.data(), width, width, 0, width, nullptr, FALSE, 1);
    // Another fresh state gives the same first row, so nothing is carried over from the 16 rows
    // before.
    EXPECT_EQ(a, first);
    for (int i = 0; i < width; ++i)
        ASSERT_EQ((a[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1,
                  (b[static_cast<size_t>((width - 1 - i) / 8)] >> (7 - (width - 1 - i) % 8)) & 1)
            << i;
    // An all-black row would equal its own mirror and pass the loop above without proving
    // anything.
    EXPECT_NE(a, Bytes(width / 8, 0));
}

TEST(ThumbnailDither, ScaledCubeIndexesAndSilver)
{
    // 2 x 2 blue-first pixels: white, black / silver, red; rows padded to 8 bytes.
    const Bytes source = {255, 255, 255, 0, 0, 0, 0, 0, 192, 192, 192, 0, 0, 255, 0, 0};
    // The filler 0xEE differs from all the values expected below, so a pixel that was never
    // written shows.
    Bytes dest(4 * 4, 0xEE);
    // One call fills all four rows of the output: each source pixel becomes a 2 x 2 block, and
    // silver, at the lower left, starts at row 2, column 0.
    DitherRow(source.data(), 2, 2, dest.data(), 4, 4, TRUE);
    EXPECT_EQ(dest[0], 255);
    EXPECT_EQ(dest[1], 255);
    EXPECT_EQ(dest[2], 0);
    EXPECT_EQ(dest[3], 0);
    EXPECT_EQ(dest[2 * 4], 7);
    EXPECT_EQ(dest[2 * 4 + 2], 249);  // red
    EXPECT_EQ(dest[3 * 4 + 1], 7);
    Bytes plain(16, 0xEE);
    DitherRow(source.data(), 2, 2, plain.data(), 4, 4, FALSE);
    // With the last argument FALSE silver gets no entry of its own and is dithered like other
    // colours.
    EXPECT_NE(plain[2 * 4], 7);
    // Red is in bits 16 to 23 of a map entry, so 0x00FF0000 must give the same 249 as the red
    // pixel above.
    const uint32_t map[256] = {0x00FFFFFF, 0x00FF0000};
    // Two index bytes, then two of padding, since these rows too are padded to 4 bytes.
    const Bytes indexes = {0, 1, 0, 0};
    Bytes mapped(4, 0xEE);
    DitherRowWithColorMap(indexes.data(), 2, 1, mapped.data(), 2, 1, map, FALSE);
    EXPECT_EQ(mapped[0], 255);
    EXPECT_EQ(mapped[1], 249);
}
