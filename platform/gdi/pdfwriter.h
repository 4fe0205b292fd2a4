// Threads: any one thread at a time (the printer context's writer thread).
// A PDF document of pictures, written as it goes: each picture is compressed and written the
// moment it is added, and a page's content and its dictionary when the page ends, so that
// the memory a printed job holds is the picture being written, never a page of them. The
// pages hold nothing but pictures (the raster engine draws everything), placed in points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gdi {

class PdfDocumentWriter {
public:
    // Receives the document's bytes in order; false stops the document (a write failed).
    using Sink = std::function<bool(const unsigned char* data, size_t length)>;

    PdfDocumentWriter(Sink sink, std::string title);

    // The size in points of the pages begun from now on.
    void SetPageSize(double width, double height);
    // A picture of width x height pixels, rows top down: three bytes a pixel (red, green, blue)
    // or, for `bits` 1, a bit a pixel from the high bit on, 1 white, each row a whole number of
    // bytes. It fills the rectangle of the page given in points from the page's top left,
    // where its white pixels leave the page as it was (white paper, for the printer's bands).
    bool AddPicture(const uint8_t* pixels, int width, int height, int bits, double left, double top,
                    double placedWidth, double placedHeight);
    // Ends the page (an empty page when no picture was added).
    bool EndPage();
    // Ends the document: its page tree, information and cross-reference table.
    bool Finish();

    bool Failed() const { return m_failed; }
    int Pages() const { return static_cast<int>(m_pages.size()); }

private:
    bool Put(const std::string& text);
    bool PutBytes(const unsigned char* data, size_t length);
    int NewObject();            // the number of an object yet to be written
    bool BeginObject(int number);
    bool Stream(int number, const std::string& dictionary, const std::vector<unsigned char>& data);
    // A picture object of the rows given (compressed with the PNG predictors).
    bool PutPicture(int number, const unsigned char* rows, size_t rowBytes, int width, int height, int colors, int bits,
                    const std::string& dictionary);
    static bool Deflate(const unsigned char* data, size_t length, std::vector<unsigned char>& out);

    Sink m_sink;
    std::string m_title;
    bool m_failed = false;
    uint64_t m_written = 0;
    std::vector<uint64_t> m_offsets;  // of object n at n - 1; 0 until it is written
    std::vector<int> m_pages;         // page objects
    double m_width = 612, m_height = 792;
    // The page being made: its pictures' objects and the drawing of them.
    std::vector<int> m_pictures;
    std::string m_content;
};

}  // namespace gdi
