// The metafile picture: placeable metafiles from files and resources, read lazily, played
// plainly, recoloured and as a black silhouette; damaged bytes refused without a crash.
#include "controls/pictures/metafilepicture.h"

#include "platform/base/byteorder.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vectortest::Bytes;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlack = RGB(0, 0, 0),
                   kWhite = RGB(255, 255, 255);

// 100 x 80 units: a red rectangle with a red pen over the left half, a blue ellipse on the
// right, and a black-on-white mark of text colour in between.
Bytes SamplePicture()
{
    return vectortest::PlaceableFile(RECT{0, 0, 100, 80}, 1440, [](HDC dc) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, 100, 80, nullptr);
        vectortest::Shape(dc, kRed, kRed, 1);
        Rectangle(dc, 0, 0, 50, 80);
        vectortest::Shape(dc, RGB(0, 0, 255), RGB(0, 0, 255), 1);
        Ellipse(dc, 60, 10, 100, 70);
    });
}

// A 24-bit memory context of 100 x 80 pixels, white, mapped 1:1 onto the picture's units.
class Canvas {
public:
    Canvas()
    {
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateBitmap(100, 80, 1, 24, nullptr);
        m_old = m_dc.SelectObject(&m_bitmap);
        m_dc.PatBlt(0, 0, 100, 80, WHITENESS);
    }
    ~Canvas() { m_dc.SelectObject(m_old); }
    CDC* DC() { return &m_dc; }
    COLORREF Pixel(int x, int y) { return m_dc.GetPixel(x, y); }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

class MetafilePictureTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // A bundle holding each file as a resource of type METAFILE under its own name.
    HINSTANCE Bundle(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        std::string script;
        for (const auto& [name, bytes] : files) {
            Write(name + ".wmf", bytes);
            script += name + " METAFILE \"" + name + ".wmf\"\n";
        }
        auto compiled = orv::res::CompileScriptText(script, dir.Path() + "/pictures.rc");
        static int count = 0;
        const std::string path = Write("pictures" + std::to_string(++count) + ".res", compiled.bundle);
        HINSTANCE inst = LoadResourceBundleFile(path);
        EXPECT_TRUE(inst) << LastResourceLibraryError();
        return inst;
    }

    CTestDirectory dir{"orv-metafilepicture"};
};

// Recolours red to green.
class CGreenPicture : public CMetafilePicture {
public:
    COLORREF MapColor(COLORREF color) override { return color == kRed ? kGreen : color; }
};

}  // namespace

TEST_F(MetafilePictureTest, AFileIsReadLazilyAndPlayed)
{
    CMetafilePicture picture;
    ASSERT_TRUE(picture.SetFile(Write("sample.wmf", SamplePicture()).c_str()));
    const PlaceableHeader* header = picture.GetPlaceableHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->right, 100);
    EXPECT_EQ(header->bottom, 80);
    EXPECT_EQ(header->unitsPerInch, 1440);
    ASSERT_NE(picture.GetMetaHeader(), nullptr);
    EXPECT_EQ(picture.GetMetaHeader()->mtHeaderSize, 9);
    // The headers alone do not make the metafile.
    EXPECT_FALSE(picture.IsLoaded());

    Canvas canvas;
    EXPECT_TRUE(picture.Play(canvas.DC(), FALSE, 0));
    EXPECT_TRUE(picture.IsLoaded());
    EXPECT_EQ(canvas.Pixel(20, 40), kRed);
    EXPECT_EQ(canvas.Pixel(80, 40), RGB(0, 0, 255));
    EXPECT_EQ(canvas.Pixel(55, 40), kWhite);
}

TEST_F(MetafilePictureTest, ColoursAreMappedAndTheBlackFlagDrawsASilhouette)
{
    const std::string path = Write("sample.wmf", SamplePicture());
    CGreenPicture green;
    ASSERT_TRUE(green.SetFile(path.c_str()));
    Canvas mapped;
    ASSERT_TRUE(green.Play(mapped.DC(), FALSE, 0));
    EXPECT_EQ(mapped.Pixel(20, 40), kGreen);
    EXPECT_EQ(mapped.Pixel(0, 0), kGreen);  // the pen too
    EXPECT_EQ(mapped.Pixel(80, 40), RGB(0, 0, 255));

    CMetafilePicture plain;
    ASSERT_TRUE(plain.SetFile(path.c_str()));
    Canvas black;
    ASSERT_TRUE(plain.Play(black.DC(), TRUE, 0));
    EXPECT_EQ(black.Pixel(20, 40), kBlack);
    EXPECT_EQ(black.Pixel(80, 40), kBlack);
    EXPECT_EQ(black.Pixel(55, 40), kWhite);
}

TEST_F(MetafilePictureTest, ResourcesPlayAlsoWhenTheirSizeCountsThePlaceableHeader)
{
    Bytes counted = SamplePicture();
    // mtSize counting the 22 bytes of the placeable header as well.
    const uint32_t words = GetLE32(counted.data() + kPlaceableHeaderBytes + kMetaHeaderSizeOffset);
    PutLE32(counted.data() + kPlaceableHeaderBytes + kMetaHeaderSizeOffset, words + kPlaceableHeaderBytes / 2);
    HINSTANCE bundle = Bundle({{"SAMPLE", SamplePicture()}, {"COUNTED", counted}});
    for (const char* name : {"SAMPLE", "COUNTED"}) {
        CMetafilePicture picture;
        ASSERT_TRUE(picture.SetResource(bundle, name, "METAFILE")) << name;
        Canvas canvas;
        EXPECT_TRUE(picture.Play(canvas.DC(), FALSE, 0)) << name;
        EXPECT_EQ(canvas.Pixel(20, 40), kRed) << name;
    }
    CMetafilePicture missing;
    EXPECT_FALSE(missing.SetResource(bundle, "NOSUCH", "METAFILE"));
    Canvas canvas;
    EXPECT_FALSE(missing.Play(canvas.DC(), FALSE, 0));
    FreeResourceLibrary(bundle);
}

TEST_F(MetafilePictureTest, ANewSourceReplacesTheMetafileAndAFailedReadIsTriedAgain)
{
    CMetafilePicture picture;
    const std::string path = dir.Path() + "/later.wmf";
    EXPECT_FALSE(picture.SetFile(path.c_str()));
    EXPECT_EQ(picture.GetPlaceableHeader(), nullptr);
    // The file appears: the next question reads it.
    Write("later.wmf", SamplePicture());
    EXPECT_NE(picture.GetPlaceableHeader(), nullptr);
    Canvas first;
    ASSERT_TRUE(picture.Play(first.DC(), FALSE, 0));

    const Bytes other = vectortest::PlaceableFile(RECT{0, 0, 10, 10}, 72, [](HDC dc) {
        SetWindowExtEx(dc, 10, 10, nullptr);
        vectortest::Shape(dc, kGreen, kGreen, 1);
        Rectangle(dc, 0, 0, 10, 10);
    });
    ASSERT_TRUE(picture.SetFile(Write("other.wmf", other).c_str()));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.GetPlaceableHeader()->right, 10);
    Canvas second;
    ASSERT_TRUE(picture.Play(second.DC(), FALSE, 0));
    EXPECT_EQ(second.Pixel(5, 5), kGreen);
    EXPECT_EQ(second.Pixel(50, 40), kWhite);
    picture.Clear();
    EXPECT_EQ(picture.GetPlaceableHeader(), nullptr);
}

struct DamagedCase {
    const char* name;
    Bytes (*make)();
};

std::ostream& operator<<(std::ostream& os, const DamagedCase& c) { return os << c.name; }

class DamagedMetafileTest : public MetafilePictureTest, public ::testing::WithParamInterface<DamagedCase> {};

namespace {

Bytes WithSize(uint32_t words)
{
    Bytes b = SamplePicture();
    PutLE32(b.data() + kPlaceableHeaderBytes + kMetaHeaderSizeOffset, words);
    return b;
}

Bytes Prefix(size_t n)
{
    Bytes b = SamplePicture();
    b.resize(n);
    return b;
}

const DamagedCase kDamaged[] = {
    {"Empty", [] { return Bytes{}; }},
    {"ShortPlaceableHeader", [] { return Prefix(21); }},
    {"PlainMetafileWithoutPlaceableHeader",
     [] {
         Bytes b = SamplePicture();
         return Bytes(b.begin() + kPlaceableHeaderBytes, b.end());
     }},
    {"WrongSignature",
     [] {
         Bytes b = SamplePicture();
         b[0] ^= 0xFF;
         return b;
     }},
    {"ShortMetaHeader", [] { return Prefix(30); }},
    {"ZeroSize", [] { return WithSize(0); }},
    {"SizeBelowItsOwnHeader", [] { return WithSize(3); }},
    // A size that counted the placeable header, less that header, leaves too little.
    {"CountedSizeBelowItsOwnHeader",
     [] {
         Bytes b = WithSize(14);
         b.resize(45);
         return b;
     }},
    {"SizeBeyondTheData", [] { return WithSize(0xFFFFFFFFu); }},
    {"Truncated",
     [] {
         Bytes b = SamplePicture();
         b.resize(b.size() - 8);
         return b;
     }},
    {"RecordsOfGarbage",
     [] {
         Bytes b = SamplePicture();
         for (size_t i = kPlaceableHeaderBytes + kMetaHeaderBytes; i < b.size(); ++i)
             b[i] = static_cast<uint8_t>(0xA5 ^ i);
         return b;
     }},
};

}  // namespace

TEST_P(DamagedMetafileTest, IsRefusedOrPlaysWithoutHarm)
{
    const Bytes bytes = GetParam().make();
    CMetafilePicture file;
    file.SetFile(Write("damaged.wmf", bytes).c_str());
    Canvas canvas;
    file.Play(canvas.DC(), FALSE, 0);  // whatever it answers, nothing is read outside the bytes

    HINSTANCE bundle = Bundle({{"DAMAGED", bytes}});
    CMetafilePicture resource;
    resource.SetResource(bundle, "DAMAGED", "METAFILE");
    resource.Play(canvas.DC(), TRUE, 0);
    FreeResourceLibrary(bundle);
    // Garbage records still make a metafile, which stops playing where they break; a
    // resource short by fewer bytes than the placeable header is taken as one whose size
    // counted the header, and plays what it holds.
    const std::string name = GetParam().name;
    if (name != "RecordsOfGarbage") {
        EXPECT_FALSE(file.IsLoaded());
    }
    if (name != "RecordsOfGarbage" && name != "Truncated") {
        EXPECT_FALSE(resource.IsLoaded());
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, DamagedMetafileTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });
