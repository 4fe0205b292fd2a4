// Printer information: the page and printable area measured from the PDF printer in both
// orientations and on another paper, the per-printer settings kept in their file (a value
// equal to its default left out), the turn of margins for landscape, and the driver tests.
#include "app/core/printerinfo.h"

#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr LONG kInch = 0x10000;

class PrinterInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No print scheduler: the PDF printer alone.
        env.Set("CUPS_SERVER", dir.File("no-scheduler.sock"));
        env.Unset("PRINTER");
        env.Unset("LPDEST");
        std::optional<gdi::PrinterDescription> pdf = gdi::FindPrinter(gdi::kPdfPrinterName);
        ASSERT_TRUE(pdf);
        printer = *pdf;
        names = gdi::NewDevNamesHandle(printer);
    }
    void TearDown() override { ::GlobalFree(names); }
    HGLOBAL Mode(int16_t paper)
    {
        DEVMODE mode = printer.defaults;
        mode.dmPaperSize = paper;
        mode.dmFields = (mode.dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
        return gdi::NewDevModeHandle(mode);
    }
    std::string Ini() const
    {
        std::ifstream in(dir.File("ORVPRINT.INI"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CTestDirectory dir{"orv-printerinfo"};
    ScopedEnvironment env;
    gdi::PrinterDescription printer;
    HGLOBAL names;
};

// Letter and A4 in both orientations: the paper and printable area as the portrait page
// (the landscape object is measured turned and kept upright), the PDF printer's borders
// of nothing, the device's names.
TEST_F(PrinterInfoTest, ThePageIsMeasuredFromThePrinterInBothOrientations)
{
    struct Case {
        const char* name;
        int16_t paper;
        LONG width, height;  // 16.16 inches, within 1/100 inch
    } cases[] = {
        {"Letter", DMPAPER_LETTER, 17 * kInch / 2, 11 * kInch},
        {"A4", DMPAPER_A4, 2100 * kInch / 254, 2970 * kInch / 254},
    };
    for (const Case& c : cases) {
        HGLOBAL mode = Mode(c.paper);
        for (int16_t index : {0, 1}) {
            CPrinterInfo info;
            info.Update(names, mode, index, FALSE);
            const std::string at = std::string(c.name) + (index ? " landscape" : " portrait");
            EXPECT_EQ(info.m_index, index) << at;
            EXPECT_EQ(std::string(info.m_device), gdi::kPdfPrinterName) << at;
            EXPECT_EQ(std::string(info.m_driver), gdi::kPdfDriver) << at;
            EXPECT_NEAR(info.m_paperSize[0], c.width, kInch / 100) << at;
            EXPECT_NEAR(info.m_paperSize[1], c.height, kInch / 100) << at;
            EXPECT_EQ(info.m_printableSize[0], info.m_paperSize[0]) << at;
            EXPECT_EQ(info.m_printableSize[1], info.m_paperSize[1]) << at;
            for (LONG margin : info.m_physicalMargins)
                EXPECT_EQ(margin, 0) << at;
            EXPECT_EQ(info.m_paperSizeCode, c.paper) << at;
        }
        ::GlobalFree(mode);
    }
}

// Margins and settings go to the printer's section of the settings file; a margin equal to
// the printer's own is removed, another is written as its 16.16 value and read back.
TEST_F(PrinterInfoTest, SettingsAreKeptPerPrinterAndDefaultsAreLeftOut)
{
    HGLOBAL mode = Mode(DMPAPER_LETTER);
    CPrinterInfo info;
    info.SetIniFile(dir.File("ORVPRINT.INI").c_str());
    info.Update(names, mode, 0, FALSE);
    info.m_margins[0] = info.m_physicalMargins[0] + kInch / 8;
    info.m_gamma = 500;
    info.SaveSettings();
    const std::string ini = Ini();
    EXPECT_NE(ini.find("[PDFFILE,print to PDF file]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("LeftMargin=8192"), std::string::npos) << ini;
    EXPECT_NE(ini.find("GammaValue=500"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("TopMargin"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("BadDC"), std::string::npos) << "the probe's guard is gone once it ended\n" << ini;

    CPrinterInfo again;
    again.SetIniFile(dir.File("ORVPRINT.INI").c_str());
    again.Update(names, mode, 0, FALSE);
    EXPECT_EQ(again.m_margins[0], kInch / 8);
    EXPECT_EQ(again.m_margins[1], 0);
    EXPECT_EQ(again.m_gamma, 500);
    // The landscape object keeps margins of its own.
    CPrinterInfo landscape;
    landscape.SetIniFile(dir.File("ORVPRINT.INI").c_str());
    landscape.Update(names, mode, 1, FALSE);
    EXPECT_EQ(landscape.m_margins[0], 0);
    ::GlobalFree(mode);

    // Without a settings file nothing is read or written.
    CPrinterInfo none;
    none.Update(names, HGLOBAL(), 0, FALSE);
    EXPECT_EQ(none.ReadInt("GammaValue", 77), 77);
}

TEST(PrinterInfo, MarginsTurnForLandscapeByTheAngle)
{
    struct Case {
        int16_t index, angle;
        int direction;
        BOOL force;
        LONG expected[4];
    } cases[] = {
        {1, 90, 0, FALSE, {4, 1, 2, 3}},   // (l, t, r, b) becomes (b, l, t, r)
        {1, 270, 0, FALSE, {2, 3, 4, 1}},  // becomes (t, r, b, l)
        {1, 90, 1, FALSE, {2, 3, 4, 1}},   // back again
        {0, 90, 0, FALSE, {1, 2, 3, 4}},   // the portrait object leaves them
        {0, 270, 0, TRUE, {2, 3, 4, 1}},   // unless forced
    };
    for (const Case& c : cases) {
        CPrinterInfo info;
        info.m_index = c.index;
        info.m_landscapeAngle = c.angle;
        LONG v[4] = {1, 2, 3, 4};
        info.RotateForLandscape(v, c.direction, c.force);
        EXPECT_EQ(std::vector<LONG>(v, v + 4), std::vector<LONG>(c.expected, c.expected + 4))
            << "index " << c.index << " angle " << c.angle << " direction " << c.direction;
    }
    // An angle the driver did not tell: 270 for a tractor printer, else 90.
    CPrinterInfo unknown;
    EXPECT_EQ(unknown.GetLandscapeAngle(), 90);
    unknown.m_tractor = 1;
    EXPECT_EQ(unknown.GetLandscapeAngle(), 270);
}

TEST(PrinterInfo, DeskJetsAreKnownByTheirDriverOrDeviceName)
{
    struct Case {
        const char* driver;
        const char* device;
        BOOL deskJet;
    } cases[] = {
        {"HPDESKJET", "", TRUE},   {"HP DJ500", "", TRUE}, {"HPDJ500", "", FALSE},
        {"PSCRIPT", "DeskJet 500", TRUE}, {"EPSON9", "Stylus", FALSE},
    };
    for (const Case& c : cases) {
        CPrinterInfo info;
        info.m_driver = c.driver;
        info.m_device = c.device;
        EXPECT_EQ(info.IsDeskJet(), c.deskJet) << c.driver << " / " << c.device;
    }
}

}  // namespace
