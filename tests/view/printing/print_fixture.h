// Projects printed to PDF files through the printer of the drawing library, outside the
// program: a document of any project type with a page of coloured shapes, the job run on a
// print information whose printer context the test made, and the same sheets drawn through the
// printing context into a bitmap at the printer's resolution to compare with what pdftoppm
// makes of the file.
#pragma once

#include "pageobjects/fillobject.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "app/core/resourcestring.h"
#include "platform/commdlg/commdlg.h"
#include "platform/winframework/afxprint.h"
#include "storage/documentdatabase.h"
#include "tests/app/document/support/document_fixture.h"
#include "tests/platform/gdi/canvas.h"
#include "tests/platform/gdi/print_support.h"
#include "view/print/printcontext.h"
#include "view/printing/printdialog.h"
#include "view/printing/printjob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class PrintTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The program's dialogs come from its resource library, as in the program.
        m_savedResources = AfxGetResourceHandle();
        AfxSetResourceHandle(GetResourceLibrary());
        // The PDF printer's paper: Letter without unprintable borders, quarter-inch margins.
        for (CLabelSheetLayout& p : paper) {
            std::fill(p.m_minimum, p.m_minimum + 4, 0);
            p.RecomputeMargins();
        }
    }

    void TearDown() override
    {
        AfxSetResourceHandle(m_savedResources);
        DocumentTest::TearDown();
    }
    HINSTANCE m_savedResources{};

    // Coloured fills, one per cell of a grid over the page, so every part of a sheet shows.
    static void AddShapes(COrvDoc* doc, int seed = 0)
    {
        RECT page{};
        doc->GetPageBounds(&page);
        const LONG w = page.right, h = page.bottom;
        const LONG stepX = std::max<LONG>(w / 5, 900), stepY = std::max<LONG>(h / 5, 900);
        int n = seed;
        for (LONG y = 200; y + 400 < h; y += stepY)
            for (LONG x = 200; x + 400 < w; x += stepX, ++n) {
                FillDescription d;
                d.m_rect = RECT{x, y, std::min(w, x + stepX * 2 / 3 + (n % 3) * 100), std::min(h, y + stepY / 2)};
                // Program colours: black, cyan, magenta and yellow ink in the four bytes.
                static const LONG kInks[] = {static_cast<LONG>(0xFF000000), 0x00FF0000, 0x0000FF00, 0x000000FF,
                                             0x00FFFF00, 0x7F000000};
                d.m_color = kInks[n % 6];
                auto* object = static_cast<CPageObject*>(
                    doc->GetDatabase()->CreateObjectOfType(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
                ASSERT_TRUE(object);
                doc->GetCurrentObjectList()->AddTail(object);
            }
    }

    // A print information whose dialog holds a PDF printer context for the file at dpi.
    struct Job {
        CPrintInfo info;
        std::string file;
        Job(COrvDoc* doc, const std::string& path, int dpi, int bandRows, double scale = 100.0, int copies = 1)
            : file(path)
        {
            auto* dialog = new COrvPrintDialog(doc);
            delete info.m_pPD;
            info.m_pPD = dialog;
            dialog->m_scale = scale;
            dialog->m_pd.nCopies = static_cast<WORD>(copies);
            const bool landscape = doc->GetPrinterIndex() == 1;
            dialog->m_pd.hDevNames = ::MakeDevNames(DevNames{gdi::kPdfDriver, gdi::kPdfPrinterName, path, false});
            dialog->m_pd.hDC = printtest::PdfPrinterDC(path, printtest::PdfMode(dpi, landscape));
            if (bandRows)
                gdi::SetPrinterBandHeight(dialog->m_pd.hDC, bandRows);
        }
        HDC dc() const { return info.m_pPD->m_pd.hDC; }
    };

    // The sheet drawn through the printing context straight into a bitmap of the printer's
    // depth: the same tile, the same marks, one band for the whole sheet.
    static void DrawSheet(CProjectPrinter& printer, const CPrintedSheet& sheet, HDC printerDC, HDC bitmap, int width,
                          int height)
    {
        COrvDoc* doc = printer.Document();
        if (doc->GetPageCount() > 1)
            doc->GotoPageIndex(sheet.page - 1, FALSE);
        CPrintJob& job = printer.Job();
        job.printer = printerDC;
        job.tile = sheet.tile;
        job.aborted = FALSE;
        job.banding = FALSE;
        CPrintSetup setup;
        setup.printer = printerDC;
        setup.scale = job.scale;
        SetupPrintContext(setup);
        GetPrintContext().m_hDC = bitmap;
        CCropMarks marks(doc);
        marks.Add(CropMarksFor(PosterTileEdges(job.poster, sheet.column, sheet.row), sheet.tile, job.scale));
        printer.MapPrintRegion(RECT{0, 0, width, height});
        printer.DrawPrintPage();
        marks.Remove();
        GetPrintContext().m_hDC = HDC{};
    }

    // Every printed sheet of the file against the same sheet drawn into a bitmap, placed at the
    // printer's printing offset on the paper.
    void ExpectSheetsMatch(CProjectPrinter& printer, const Job& job, int dpi)
    {
        const int w = ::GetDeviceCaps(job.dc(), HORZRES), h = ::GetDeviceCaps(job.dc(), VERTRES);
        const int bpp = ::GetDeviceCaps(job.dc(), BITSPIXEL) * ::GetDeviceCaps(job.dc(), PLANES);
        POINT offset{};
        ::Escape(job.dc(), GETPRINTINGOFFSET, 0, nullptr, &offset);
        const std::vector<CPrintedSheet> sheets = printer.Printed();
        ASSERT_EQ(printtest::PdfPages(job.file), static_cast<int>(sheets.size()));
        for (size_t i = 0; i < sheets.size(); ++i) {
            Canvas same(w, h, bpp);
            DrawSheet(printer, sheets[i], job.dc(), same.dc(), w, h);
            const printtest::Picture pic =
                printtest::RenderPdf(job.file, static_cast<int>(i) + 1, dpi, dir.File("render"));
            ASSERT_GE(pic.width, w + offset.x);
            ASSERT_GE(pic.height, h + offset.y);
            long differ = 0;
            std::string first;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (pic.at(x + offset.x, y + offset.y) != same.at(x, y) && differ++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y);
            EXPECT_EQ(differ, 0) << "sheet " << i + 1 << " first at " << first;
            EXPECT_GT(InkPixels(pic), 0u) << "sheet " << i + 1 << " is blank";
        }
    }

    static size_t InkPixels(const printtest::Picture& pic)
    {
        size_t n = 0;
        for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3)
            n += pic.rgb[i] != 255 || pic.rgb[i + 1] != 255 || pic.rgb[i + 2] != 255;
        return n;
    }
    static std::string PdfInfo(const std::string& file)
    {
        return printtest::RunCommand("pdfinfo '" + file + "'");
    }
};
