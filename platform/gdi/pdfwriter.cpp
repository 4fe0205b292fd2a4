#include "platform/gdi/pdfwriter.h"

#include <zlib.h>

#include <cstdio>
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

bool PdfDocumentWriter::AddPicture(const uint8_t* pixels, int width, int height, int bits, double left, double top,
                                   double placedWidth, double placedHeight)
{
    if (m_failed || width <= 0 || height <= 0)
        return !m_failed;
    const size_t rowBytes = bits == 1 ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width) * 3;
    std::vector<unsigned char> packed;
    if (!Deflate(pixels, rowBytes * static_cast<size_t>(height), packed)) {
        m_failed = true;
        return false;
    }
    const int number = NewObject();
    const std::string dictionary = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                   std::to_string(height) + (bits == 1 ? " /ColorSpace /DeviceGray /BitsPerComponent 1"
                                                                       : " /ColorSpace /DeviceRGB /BitsPerComponent 8") +
                                   " /Interpolate false";
    if (!Stream(number, dictionary, packed))
        return false;
    m_pictures.push_back(number);
    // A picture fills the unit square: scaled to its place, its bottom edge up from the page's.
    m_content += "q " + Number(placedWidth) + " 0 0 " + Number(placedHeight) + " " + Number(left) + " " +
                 Number(m_height - top - placedHeight) + " cm /P" + std::to_string(number) + " Do Q\n";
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
