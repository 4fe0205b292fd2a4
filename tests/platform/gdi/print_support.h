// Shared by the printing tests: a temporary directory, outside programs run with a
// time limit, PPM pictures from pdftoppm, and a test page drawn into any context.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/printers.h"
#include "platform/gdi/text.h"

namespace printtest {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-print-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& leaf) const { return m_path + "/" + leaf; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    std::string m_path;
};

// Runs a shell command under `timeout`, so that nothing waits forever; answers its
// standard output and sets *status to the exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr, int seconds = 60)
{
    std::string full = "timeout -k 5 " + std::to_string(seconds) + " " + command;
    std::string out;
    FILE* p = popen(full.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top-down, red, green, blue
    COLORREF at(int x, int y) const
    {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

// Page `page` of a PDF rendered by pdftoppm at dpi; an empty picture on failure.
inline Picture RenderPdf(const std::string& pdf, int page, int dpi, const std::string& scratch)
{
    Picture pic;
    int status = 0;
    RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
                   " -singlefile '" + pdf + "' '" + scratch + "'",
               &status);
    if (status != 0)
        return pic;
    std::ifstream in(scratch + ".ppm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> pic.width >> pic.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255)
        return Picture{};
    pic.rgb.resize(static_cast<size_t>(pic.width) * pic.height * 3);
    in.read(reinterpret_cast<char*>(pic.rgb.data()), static_cast<std::streamsize>(pic.rgb.size()));
    return pic;
}

inline int PdfPages(const std::string& pdf)
{
    int status = 0;
    std::string info = RunCommand("pdfinfo '" + pdf + "'", &status);
    if (status != 0)
        return -1;
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

// A page of shapes that fill, outline, hatch and cross each other, scaled to the page.
// The context's state is kept, so every band draws the same page.
inline void DrawTestPage(HDC dc, int width, int height, int seed = 0)
{
    int saved = SaveDC(dc);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 90, 200));
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 40));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(20, 140, 60));
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (int i = 0; i < 12; ++i) {
        int x = (i * 97 + seed * 31) % (width - width / 5), y = (i * 211 + seed * 17) % (height - height / 6);
        SelectObject(dc, i % 2 ? hatch : red);
        switch (i % 4) {
        case 0: Rectangle(dc, x, y, x + width / 5, y + height / 7); break;
        case 1: Ellipse(dc, x, y, x + width / 6, y + height / 6); break;
        case 2: RoundRect(dc, x, y, x + width / 4, y + height / 8, 30, 30); break;
        default: {
            POINT star[5] = {{x + 50, y}, {x + 90, y + 120}, {x, y + 45}, {x + 100, y + 45}, {x + 10, y + 120}};
            Polygon(dc, star, 5);
        }
        }
    }
    SelectObject(dc, dots);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, width - 1, height - 1);
    MoveToEx(dc, width - 1, 0, nullptr);
    LineTo(dc, 0, height - 1);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, width / 10, height / 2, "Printed page", 12);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(hatch);
    DeleteObject(red);
    DeleteObject(pen);
    DeleteObject(dots);
    RestoreDC(dc, saved);
}

// A device mode of the PDF printer: letter at dpi, portrait unless landscape.
inline DEVMODE PdfMode(int dpi, bool landscape = false)
{
    DEVMODE m;
    m.dmSize = sizeof m;
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    m.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m.dmPaperSize = DMPAPER_LETTER;
    m.dmPrintQuality = m.dmYResolution = static_cast<int16_t>(dpi);
    return m;
}

// A 24-bit DIB context of its own, white, to draw a page into and compare.
struct DibPage {
    std::vector<uint8_t> packed;
    HDC dc;
    int width, height, stride;
    DibPage(int w, int h) : width(w), height(h), stride((w * 3 + 3) / 4 * 4)
    {
        packed.assign(40 + static_cast<size_t>(stride) * h, 0xFF);
        BITMAPINFOHEADER hd;
        hd.biSize = 40;
        hd.biWidth = w;
        hd.biHeight = -h;
        hd.biPlanes = 1;
        hd.biBitCount = 24;
        std::memcpy(packed.data(), &hd, 40);
        dc = CreateDC("ORVDIB", nullptr, nullptr, packed.data());
    }
    ~DibPage() { DeleteDC(dc); }
    COLORREF at(int x, int y) const
    {
        const uint8_t* p = packed.data() + 40 + static_cast<size_t>(y) * stride + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
};

// Counts the pixels where the picture differs from the DIB and names the first.
inline std::string Differences(const Picture& pic, const DibPage& dib)
{
    if (pic.width != dib.width || pic.height != dib.height)
        return "size " + std::to_string(pic.width) + "x" + std::to_string(pic.height);
    long count = 0;
    std::string first;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x)
            if (pic.at(x, y) != dib.at(x, y) && count++ == 0)
                first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                        std::to_string(pic.at(x, y)) + " for " + std::to_string(dib.at(x, y));
    return count ? std::to_string(count) + " pixels" + first : "";
}

inline HDC PdfPrinterDC(const std::string& file, const DEVMODE& mode)
{
    return CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, file.c_str(), &mode);
}

}  // namespace printtest
