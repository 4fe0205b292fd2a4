#include "platform/gdi/pdfwriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace gdi {

namespace {

constexpr int kCatalog = 1, kPageTree = 2, kInformation = 3;

std::string Number(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", value);
    // Trailing zeros and a bare point say nothing.
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" || s.empty() ? "0" : s;
}

// A text string of the document's information: UTF-16 (big-endian, with its mark) in hex, from
// the UTF-8 given; a byte that starts no UTF-8 sequence stands for itself.
std::string TextString(const std::string& utf8)
{
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        size_t n = 1;
        if (b >= 0xC0 && b < 0xF8) {
            n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            c = b & (0x7F >> n);
            bool ok = i + n <= utf8.size();
            for (size_t k = 1; ok && k < n; ++k) {
                const auto t = static_cast<unsigned char>(utf8[i + k]);
                ok = (t & 0xC0) == 0x80;
                c = (c << 6) | (t & 0x3F);
            }
            if (!ok || c > 0x10FFFF) {
                c = b;
                n = 1;
            }
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    std::string hex = "<FEFF";
    char four[8];
    for (char16_t u : units) {
        std::snprintf(four, sizeof four, "%04X", static_cast<unsigned>(u));
        hex += four;
    }
    return hex + ">";
}

// The rows of a picture as the PNG predictors take them: each row after a byte naming its
// filter, the one of none, left, up and Paeth whose differences come out smallest (the usual
// guess at what compresses best). Text and shapes repeat their rows and their runs, which the
// filters turn into zeros for the compressor; `step` is the bytes of a pixel (1 for 1-bit).
void Predict(const unsigned char* pixels, size_t rowBytes, size_t rows, size_t step, std::vector<unsigned char>& out)
{
    out.resize((rowBytes + 1) * rows);
    const unsigned char* above = nullptr;
    for (size_t y = 0; y < rows; ++y) {
        const unsigned char* row = pixels + rowBytes * y;
        auto paeth = [](int a, int b, int c) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        };
        auto predicted = [&](int filter, size_t x) -> int {
            const int a = x >= step ? row[x - step] : 0, b = above ? above[x] : 0;
            const int c = above && x >= step ? above[x - step] : 0;
            return filter == 1 ? a : filter == 2 ? b : filter == 4 ? paeth(a, b, c) : 0;
        };
        uint64_t cost[5] = {};
        for (size_t x = 0; x < rowBytes; ++x)
            for (int f : {0, 1, 2, 4}) {
                const auto d = static_cast<signed char>(static_cast<unsigned char>(row[x] - predicted(f, x)));
                cost[f] += static_cast<uint64_t>(std::abs(static_cast<int>(d)));
            }
        int best = 0;
        for (int f : {1, 2, 4})
            if (cost[f] < cost[best])
                best = f;
        unsigned char* o = out.data() + (rowBytes + 1) * y;
        *o++ = static_cast<unsigned char>(best);
        for (size_t x = 0; x < rowBytes; ++x)
            o[x] = static_cast<unsigned char>(row[x] - predicted(best, x));
        above = row;
    }
}

}  // namespace

PdfDocumentWriter::PdfDocumentWriter(Sink sink, std::string title) : m_sink(std::move(sink)), m_title(std::move(title))
{
    m_offsets.assign(3, 0);  // the catalogue, the page tree and the information come last
    // The second line's bytes above 127 mark the file as binary for the programs that look.
    Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

void PdfDocumentWriter::SetPageSize(double width, double height)
{
    m_width = width;
    m_height = height;
}

bool PdfDocumentWriter::Put(const std::string& text)
{
    return PutBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool PdfDocumentWriter::PutBytes(const unsigned char* data, size_t length)
{
    if (m_failed)
        return false;
    if (length > 0 && !m_sink(data, length)) {
        m_failed = true;
        return false;
    }
    m_written += length;
    return true;
}

int PdfDocumentWriter::NewObject()
{
    m_offsets.push_back(0);
    return static_cast<int>(m_offsets.size());
}

bool PdfDocumentWriter::BeginObject(int number)
{
    m_offsets[static_cast<size_t>(number - 1)] = m_written;
    return Put(std::to_string(number) + " 0 obj\n");
}

bool PdfDocumentWriter::Deflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out)
{
    uLongf size = compressBound(static_cast<uLong>(length));
    out.resize(size);
    if (compress2(out.data(), &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

bool PdfDocumentWriter::Stream(int number, const std::string& dictionary, const std::vector<unsigned char>& data)
{
    return BeginObject(number) &&
           Put("<< " + dictionary + " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n") &&
           PutBytes(data.data(), data.size()) && Put("\nendstream\nendobj\n");
}

bool PdfDocumentWriter::PutPicture(int number, const unsigned char* rows, size_t rowBytes, int width, int height,
                                   int colors, int bits, const std::string& dictionary)
{
    std::vector<unsigned char> predicted, packed;
    Predict(rows, rowBytes, static_cast<size_t>(height), bits == 1 ? 1 : static_cast<size_t>(colors), predicted);
    if (!Deflate(predicted.data(), predicted.size(), packed)) {
        m_failed = true;
        return false;
    }
    const std::string columns = std::to_string(width);
    return Stream(number,
                  "/Type /XObject /Subtype /Image /Width " + columns + " /Height " + std::to_string(height) + " " +
                      dictionary + " /DecodeParms << /Predictor 15 /Colors " + std::to_string(colors) +
                      " /BitsPerComponent " + std::to_string(bits) + " /Columns " + columns + " >> /Interpolate false",
                  packed);
}

bool PdfDocumentWriter::AddPicture(const uint8_t* pixels, int width, int height, int bits, double left, double top,
                                   double placedWidth, double placedHeight)
{
    if (m_failed || width <= 0 || height <= 0)
        return !m_failed;
    // The picture's white leaves the paper showing instead of painting it white: a reader that
    // resamples a picture rounds its white a shade darker than the paper around it, and would
    // show every picture's box on the page. Black and white is a stencil painted in black;
    // colour has a mask of its ink, and its white pixels take the colour of the nearest ink in
    // their row (or the row above or below), so that a reader averaging a picture's colours
    // over its mask's edge gets the ink's colour, not one paled by the white left out.
    const int number = NewObject();
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (bits == 1) {
        if (!PutPicture(number, pixels, (w + 7) / 8, width, height, 1, 1, "/ImageMask true /BitsPerComponent 1"))
            return false;
    } else {
        const size_t maskBytes = (w + 7) / 8;
        std::vector<unsigned char> mask(maskBytes * h, 0);
        std::vector<unsigned char> colours(pixels, pixels + w * 3 * h);
        auto white = [](const unsigned char* p) { return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF; };
        std::vector<char> blank(h, 1);
        for (size_t y = 0; y < h; ++y) {
            unsigned char* row = colours.data() + w * 3 * y;
            size_t last = w;  // the ink before the run of white, none yet
            for (size_t x = 0; x <= w; ++x) {
                if (x < w && white(row + 3 * x))
                    continue;
                // A run of white from after `last` to before x: each half from its own side.
                const size_t from = last == w ? 0 : last + 1;
                if (x < w || last != w)
                    for (size_t k = from; k < x; ++k) {
                        const size_t source = x == w || (last != w && k - last <= x - k) ? last : x;
                        std::copy(row + 3 * source, row + 3 * source + 3, row + 3 * k);
                    }
                if (x < w) {
                    mask[maskBytes * y + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                    blank[y] = 0;
                    last = x;
                }
            }
        }
        for (size_t y = 0; y < h; ++y) {
            if (!blank[y])
                continue;
            size_t above = y, below = y;
            while (above > 0 && blank[above])
                --above;
            while (below + 1 < h && blank[below])
                ++below;
            const bool up = !blank[above] && (blank[below] || y - above <= below - y);
            const size_t source = up ? above : below;
            if (!blank[source])
                std::copy_n(colours.data() + w * 3 * source, w * 3, colours.data() + w * 3 * y);
        }
        const int maskNumber = NewObject();
        if (!PutPicture(maskNumber, mask.data(), maskBytes, width, height, 1, 1,
                        "/ColorSpace /DeviceGray /BitsPerComponent 1") ||
            !PutPicture(number, colours.data(), w * 3, width, height, 3, 8,
                        "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " + std::to_string(maskNumber) + " 0 R"))
            return false;
    }
    m_pictures.push_back(number);
    // A picture fills the unit square: scaled to its place, its bottom edge up from the page's;
    // a stencil paints in black.
    m_content += "q " + std::string(bits == 1 ? "0 g " : "") + Number(placedWidth) + " 0 0 " + Number(placedHeight) +
                 " " + Number(left) + " " + Number(m_height - top - placedHeight) + " cm /P" + std::to_string(number) +
                 " Do Q\n";
    return true;
}

bool PdfDocumentWriter::EndPage()
{
    if (m_failed)
        return false;
    std::vector<unsigned char> packed;
    if (!Deflate(reinterpret_cast<const unsigned char*>(m_content.data()), m_content.size(), packed)) {
        m_failed = true;
        return false;
    }
    const int content = NewObject();
    if (!Stream(content, "", packed))
        return false;
    std::string pictures;
    for (int n : m_pictures)
        pictures += " /P" + std::to_string(n) + " " + std::to_string(n) + " 0 R";
    const int page = NewObject();
    if (!BeginObject(page) ||
        !Put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(m_width) + " " + Number(m_height) +
             "] /Resources << /XObject <<" + pictures + " >> >> /Contents " + std::to_string(content) +
             " 0 R >>\nendobj\n"))
        return false;
    m_pages.push_back(page);
    m_pictures.clear();
    m_content.clear();
    return true;
}

bool PdfDocumentWriter::Finish()
{
    if (m_failed)
        return false;
    std::string kids;
    for (int n : m_pages)
        kids += std::to_string(n) + " 0 R ";
    if (!BeginObject(kPageTree) ||
        !Put("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(m_pages.size()) + " >>\nendobj\n"))
        return false;
    if (!BeginObject(kCatalog) || !Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"))
        return false;
    std::string information = "<< /Producer " + TextString("orv");
    if (!m_title.empty())
        information += " /Title " + TextString(m_title);
    if (!BeginObject(kInformation) || !Put(information + " >>\nendobj\n"))
        return false;
    const uint64_t table = m_written;
    std::string xref = "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (uint64_t offset : m_offsets) {
        std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        xref += line;
    }
    return Put(xref) && Put("trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) +
                            " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
}

}  // namespace gdi
