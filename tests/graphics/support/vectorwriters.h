// Small writers of CGM (binary encoding) and WPG version 1 files for the tests, after the
// formats' public definitions: CGM elements are a big-endian header word (class, element
// id, parameter length, 31 for the long form) with parameters padded to even length; WPG
// records are a type byte, a length (one byte, or 0xFF and a word, and a second word when
// the first has bit 15 set) and little-endian parameters after a 16-byte header.
//
// Metafiles are recorded through the drawing library's metafile context and given the
// 22-byte placeable header in front.
#pragma once

#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gdi/metafile.h"
#include "platform/gdi/wingdi.h"

namespace vectortest {

using Bytes = std::vector<uint8_t>;

class CgmWriter {
public:
    int vdc = 2, color = 1, index = 1;  // precisions in bytes

    // Parameters of one element.
    struct Params {
        const CgmWriter* w;
        Bytes b;
        Params& Word(int v)
        {
            b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            b.push_back(static_cast<uint8_t>(v & 0xFF));
            return *this;
        }
        Params& Byte(int v)
        {
            b.push_back(static_cast<uint8_t>(v));
            return *this;
        }
        Params& Sized(int v, int n)
        {
            if (n == 1)
                return Byte(v);
            Word(v);
            for (int i = 2; i < n; ++i)
                Byte(0);
            return *this;
        }
        Params& Vdc(int v) { return Sized(v, w->vdc); }
        Params& Point(int x, int y) { return Vdc(x).Vdc(y); }
        Params& Rgb(int r, int g, int bl) { return Sized(r, w->color).Sized(g, w->color).Sized(bl, w->color); }
        Params& Index(int i) { return Sized(i, w->index); }
        Params& Text(const char* s)
        {
            Bytes t(s, s + std::char_traits<char>::length(s));
            Byte(static_cast<int>(t.size()));
            b.insert(b.end(), t.begin(), t.end());
            return *this;
        }
    };
    Params P() const { return Params{this, {}}; }

    // One element; longForm writes the long form even for a short list, split into the
    // given number of partitions.
    void Element(int cls, int id, const Params& p, bool longForm = false, int partitions = 1)
    {
        const Bytes& b = p.b;
        const int n = static_cast<int>(b.size());
        if (n < 31 && !longForm) {
            Word((cls << 12) | (id << 5) | n);
            out.insert(out.end(), b.begin(), b.end());
        } else {
            Word((cls << 12) | (id << 5) | 31);
            int done = 0;
            for (int part = 0; part < partitions; ++part) {
                const bool last = part == partitions - 1;
                const int len = last ? n - done : n / partitions;
                Word((last ? 0 : 0x8000) | len);
                out.insert(out.end(), b.begin() + done, b.begin() + done + len);
                done += len;
                if (len & 1)
                    out.push_back(0);
            }
            return;
        }
        if (n & 1)
            out.push_back(0);
    }
    void Element(int cls, int id) { Element(cls, id, P()); }

    Bytes out;

private:
    void Word(int v)
    {
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
};

class WpgWriter {
public:
    explicit WpgWriter(int major = 1)
    {
        out = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, static_cast<uint8_t>(major), 0, 0, 0, 0, 0};
    }
    WpgWriter& Record(int type, std::initializer_list<int> words, const Bytes& extra = {}, bool longLength = false)
    {
        Bytes p;
        for (int w : words) {
            p.push_back(static_cast<uint8_t>(w & 0xFF));
            p.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
        }
        p.insert(p.end(), extra.begin(), extra.end());
        return Raw(type, p, longLength);
    }
    WpgWriter& Raw(int type, const Bytes& p, bool longLength = false)
    {
        out.push_back(static_cast<uint8_t>(type));
        const size_t n = p.size();
        if (n < 0xFF && !longLength) {
            out.push_back(static_cast<uint8_t>(n));
        } else if (n < 0x8000) {
            out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(n & 0xFF));
            out.push_back(static_cast<uint8_t>(n >> 8));
        } else {
            out.push_back(0xFF);
            const int hi = 0x8000 | static_cast<int>(n >> 16), lo = static_cast<int>(n & 0xFFFF);
            for (int w : {hi, lo}) {
                out.push_back(static_cast<uint8_t>(w & 0xFF));
                out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
            }
        }
        out.insert(out.end(), p.begin(), p.end());
        return *this;
    }
    // Attribute records take bytes before words.
    WpgWriter& Fill(int style, int color) { return Raw(0x01, {uint8_t(style), uint8_t(color)}); }
    WpgWriter& Line(int style, int color, int width)
    {
        return Raw(0x02, {uint8_t(style), uint8_t(color), uint8_t(width & 0xFF), uint8_t(width >> 8)});
    }
    WpgWriter& Start(int width, int height) { return Raw(0x0F, {1, 0, uint8_t(width & 0xFF), uint8_t(width >> 8),
                                                                uint8_t(height & 0xFF), uint8_t(height >> 8)}); }
    WpgWriter& End() { return Raw(0x10, {}); }

    Bytes out;
};

// Every element the CGM player reads: a colour table, filled and edged shapes, a line, a
// circle and an axis-aligned ellipse, with a rotated ellipse, an arc and text read past, and
// a polygon in the long form (and one split into partitions, read past).
inline Bytes SampleCgm()
{
    CgmWriter w;
    w.Element(0, 1, w.P().Text("sample"));
    w.Element(1, 9, w.P().Index(15));
    w.Element(0, 3, w.P().Text("p"));
    w.Element(2, 6, w.P().Point(0, 0).Point(400, 300));  // y up
    w.Element(0, 4);
    w.Element(5, 34, w.P().Index(1).Rgb(200, 30, 30).Rgb(30, 160, 40).Rgb(40, 60, 220));
    w.Element(5, 22, w.P().Word(1));
    w.Element(5, 23, w.P().Index(1));
    w.Element(5, 30, w.P().Word(1));
    w.Element(5, 29, w.P().Index(3));
    w.Element(5, 28, w.P().Vdc(6));
    w.Element(4, 7, w.P().Point(20, 160).Point(180, 160).Point(100, 290));
    w.Element(5, 23, w.P().Index(2));
    w.Element(5, 29, w.P().Index(0));  // table entry 0: white
    w.Element(4, 11, w.P().Point(220, 170).Point(380, 280));
    w.Element(5, 3, w.P().Vdc(4));
    w.Element(5, 4, w.P().Index(3));
    w.Element(4, 1, w.P().Point(20, 20).Point(200, 120).Point(380, 20));
    w.Element(5, 30, w.P().Word(0));
    w.Element(4, 12, w.P().Point(60, 80).Vdc(40));
    w.Element(5, 23, w.P().Index(1));
    w.Element(4, 17, w.P().Point(300, 80).Point(300, 120).Point(370, 80));
    w.Element(4, 17, w.P().Point(150, 150).Point(170, 170).Point(130, 170));  // rotated: not drawn
    w.Element(4, 13, w.P().Point(10, 10).Point(200, 290).Point(390, 10));  // arc: not drawn
    w.Element(4, 4, w.P().Point(10, 10).Word(1).Text("text"));
    w.Element(5, 23, w.P().Index(3));
    w.Element(4, 7, w.P().Point(180, 40).Point(220, 40).Point(220, 140).Point(180, 140), true);
    // Split into partitions: read past.
    w.Element(4, 7, w.P().Point(0, 0).Point(400, 0).Point(400, 300).Point(0, 300), true, 2);
    w.Element(0, 5);
    w.Element(0, 2);
    return w.out;
}

// The WPG records drawn: polygon, rectangle, polyline, line, a full ellipse, a rotated one
// (drawn unrotated), an arc (not drawn), and a colour map entry past the default palette.
// The turned ellipse covers x 125-175, y 12-62 and the arc x 87-113, y 21-46 of a 200 x 150
// drawing.
inline Bytes SampleWpg()
{
    WpgWriter w;
    w.Start(2400, 1800);
    w.Record(0x0E, {20, 1}, {255, 140, 0});
    // The default entries used, set explicitly: renderers disagree on the default palette.
    w.Record(0x0E, {1, 2}, {0, 0, 170, 0, 170, 0});
    w.Record(0x0E, {12, 3}, {255, 85, 85, 255, 85, 255, 255, 255, 85});
    w.Fill(1, 12).Line(1, 1, 24);
    w.Record(0x08, {3, 100, 100, 1100, 100, 600, 900});
    w.Fill(1, 20);
    w.Record(0x07, {1300, 900, 900, 700});
    w.Line(1, 2, 36).Fill(0, 0);
    w.Record(0x06, {3, 100, 1700, 1200, 1100, 2300, 1700});
    w.Record(0x05, {100, 1000, 2300, 1000});
    w.Fill(1, 14).Line(0, 0, 1);
    w.Record(0x09, {600, 1400, 400, 250, 0, 0, 360, 0});
    w.Record(0x09, {1800, 1400, 300, 200, 45, 0, 360, 0});
    w.Record(0x09, {1200, 1400, 150, 150, 0, 90, 180, 0});
    w.End();
    return w.out;
}

// ---- Metafiles ----

inline Bytes BitsOf(HMETAFILE mf)
{
    const DWORD size = GetMetaFileBitsEx(mf, 0, nullptr);
    Bytes bits(size);
    GetMetaFileBitsEx(mf, size, bits.data());
    return bits;
}

// A placeable file of what draw records, with the header's box and units per inch.
template <class Draw>
Bytes PlaceableFile(RECT box, WORD unitsPerInch, Draw draw)
{
    HDC mdc = CreateMetaFile(nullptr);
    draw(mdc);
    HMETAFILE mf = CloseMetaFile(mdc);
    const Bytes bits = BitsOf(mf);
    DeleteMetaFile(mf);
    PlaceableHeader h;
    h.left = static_cast<int16_t>(box.left), h.top = static_cast<int16_t>(box.top);
    h.right = static_cast<int16_t>(box.right), h.bottom = static_cast<int16_t>(box.bottom);
    h.unitsPerInch = unitsPerInch;
    h.checksum = PlaceableChecksum(h);
    Bytes out(PLACEABLE_HEADER_SIZE);
    WritePlaceableHeader(h, out.data());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// Selects a new solid brush and pen, deleting the ones they replace.
inline void Shape(HDC dc, COLORREF brushColor, COLORREF penColor, int penWidth)
{
    HBRUSH brush = CreateSolidBrush(brushColor);
    HPEN pen = CreatePen(PS_SOLID, penWidth, penColor);
    DeleteObject(SelectObject(dc, brush));
    DeleteObject(SelectObject(dc, pen));
}

}  // namespace vectortest
