// The PDF writer of the printer contexts: pictures written as they come (nothing of a page is
// kept until its end), read back by the distribution's poppler tools pixel for pixel, the
// title in any script, and a sink that fails stopping the document.
#include "platform/gdi/pdfwriter.h"

#include "tests/platform/gdi/print_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using gdi::PdfDocumentWriter;

struct File {
    std::ofstream out;
    size_t bytes = 0;
    PdfDocumentWriter::Sink Sink()
    {
        return [this](const unsigned char* data, size_t length) {
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
            bytes += length;
            return static_cast<bool>(out);
        };
    }
};

// Two pages at 100 dots an inch: a colour picture whose every pixel differs from its
// neighbours (so no resampling hides), and a black-and-white one; each picture reaches the file
// when it is added, before its page ends.
TEST(PdfWriter, PicturesGoToTheFileAsTheyComeAndReadBackExactly)
{
    printtest::TempDir dir;
    const std::string path = dir / "two.pdf";
    File file{std::ofstream(path, std::ios::binary)};
    PdfDocumentWriter pdf(file.Sink(), "Zw\xC3\xB6lf \xE2\x82\xAC");
    pdf.SetPageSize(144, 72);  // 2 x 1 inches
    constexpr int kW = 37, kH = 23, kLeft = 50, kTop = 20;
    std::vector<uint8_t> colour(kW * kH * 3);
    for (size_t i = 0; i < colour.size(); ++i)
        colour[i] = static_cast<uint8_t>(i * 37 + i / 3);
    // Placed a hair inside its pixels' edges, as the printer contexts place them, so that the
    // reader draws it at its own size.
    const double pt = 72.0 / 100, e = 1.0 / 256;
    const size_t before = file.bytes;
    ASSERT_TRUE(pdf.AddPicture(colour.data(), kW, kH, 8, (kLeft + e) * pt, (kTop + e) * pt, (kW - 2 * e) * pt,
                               (kH - 2 * e) * pt));
    EXPECT_GT(file.bytes, before + 100) << "the picture is written before its page ends";
    ASSERT_TRUE(pdf.EndPage());
    // Black and white: a chequer of single pixels, 1 white, rows of whole bytes.
    constexpr int kMonoW = 21, kMonoH = 9;
    std::vector<uint8_t> mono((kMonoW + 7) / 8 * kMonoH, 0);
    for (int y = 0; y < kMonoH; ++y)
        for (int x = 0; x < kMonoW; ++x)
            if ((x + y) % 2)
                mono[static_cast<size_t>(y * ((kMonoW + 7) / 8) + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    pdf.SetPageSize(72, 72);
    ASSERT_TRUE(pdf.AddPicture(mono.data(), kMonoW, kMonoH, 1, e * pt, e * pt, (kMonoW - 2 * e) * pt,
                               (kMonoH - 2 * e) * pt));
    ASSERT_TRUE(pdf.EndPage());
    ASSERT_TRUE(pdf.Finish());
    file.out.close();

    const std::string info = printtest::RunCommand("pdfinfo '" + path + "'");
    EXPECT_NE(info.find("Title:           Zw\xC3\xB6lf \xE2\x82\xAC\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    const std::string sizes = printtest::RunCommand("pdfinfo -f 1 -l 2 '" + path + "'");
    EXPECT_NE(sizes.find("1 size:  144 x 72 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("2 size:  72 x 72 pts"), std::string::npos) << sizes;
    const printtest::Picture first = printtest::RenderPdf(path, 1, 100, dir / "p1");
    ASSERT_EQ(first.width, 200);
    ASSERT_EQ(first.height, 100);
    long wrong = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            COLORREF want = RGB(255, 255, 255);
            if (x >= kLeft && x < kLeft + kW && y >= kTop && y < kTop + kH) {
                const uint8_t* p = &colour[static_cast<size_t>(((y - kTop) * kW + (x - kLeft)) * 3)];
                want = RGB(p[0], p[1], p[2]);
            }
            wrong += first.at(x, y) != want;
        }
    EXPECT_EQ(wrong, 0) << "of the first page's pixels";
    const printtest::Picture second = printtest::RenderPdf(path, 2, 100, dir / "p2");
    ASSERT_EQ(second.width, 100);
    wrong = 0;
    for (int y = 0; y < kMonoH; ++y)
        for (int x = 0; x < kMonoW; ++x)
            wrong += second.at(x, y) != ((x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    EXPECT_EQ(wrong, 0) << "of the black-and-white picture's pixels";
}

// A sink that refuses stops the document: every later step says so and writes nothing.
TEST(PdfWriter, ASinkThatFailsStopsTheDocument)
{
    int calls = 0;
    bool refuse = false;
    PdfDocumentWriter pdf([&](const unsigned char*, size_t) { return ++calls, !refuse; }, "");
    const uint8_t white[3] = {255, 255, 255};
    EXPECT_TRUE(pdf.AddPicture(white, 1, 1, 8, 0, 0, 1, 1));
    refuse = true;
    EXPECT_FALSE(pdf.EndPage());
    EXPECT_TRUE(pdf.Failed());
    const int seen = calls;
    EXPECT_FALSE(pdf.AddPicture(white, 1, 1, 8, 0, 0, 1, 1));
    EXPECT_FALSE(pdf.EndPage());
    EXPECT_FALSE(pdf.Finish());
    EXPECT_EQ(calls, seen) << "nothing more is written";
}

}  // namespace
