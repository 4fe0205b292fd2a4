/*
 * Checks how graphic records are stored and how the kind of a picture file is told. The stored
 * form is a two-byte length and the info block, the name and the file reference with a two-byte
 * length each, a reader block if the kind has a reader, then a mask if the state calls for one.
 * Records are read from and written to in-memory devices, so whole byte sequences can be compared.
 * The kind tests go from file content to the extension, then try the extension rule alone on
 * references of several parts.
 */
#include "graphics/records/graphicrecord.h"

#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/pictures/readertable.h"
#include "graphics/readers/bmpreader.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"
#include "tests/storage/support/temp_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Binary mode keeps signature bytes from being altered by newline translation. The stream
    // closes when the function returns, so the file is complete before a caller has it examined.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The zero fill to 32 bytes keeps a case from ending in a short read when only its signature
// matters. A head containing a zero byte has to come as a std::string with an explicit length,
// since conversion from a literal stops at the first zero.
Bytes Padded(std::string head)
{
    Bytes b(head.begin(), head.end());
    b.resize(32, 0);
    return b;
}

// A record outside any database, as Read and Write see it.
struct LooseGraphic : CGraphicRecord {
    LooseGraphic() : CGraphicRecord(0, nullptr, kType, nullptr, 0) {}
};

}  // namespace

TEST(GraphicStoredForm, RoundTripsByteForByte)
{
    // Registration comes before Read because the reader block can only be taken up by a reader for
    // the kind. Tests that need it call it themselves so that they can run alone, which means it
    // is called repeatedly when they share a process.
    RegisterGraphicReaders();
    // kind 12 (BMP), reserved 0x5A5A kept, embedded 7, use count 3, 150 x 120 dpi, 5 x 3
    // pixels, state 2, owned 0, stamp 0x01020304, compressed 9; the names; the BMP block.
    const Bytes golden = {
        32,  0,   12,  0,   0x5A, 0x5A, 7,   0,   0, 0,  3, 0,  150, 0,   120, 0,   5,   0,    3,  0, 2,   0,   0,
        0,   0,   0,   4,   3,    2,    1,   9,   0, 0,  0, 5,  0,   'r', 'o', 's', 'e', 0,    12, 0, 'C', ':', '\\',
        'r', 'o', 's', 'e', '.',  'b',  'm', 'p', 0, 10, 0, 40, 0,   0,   0,   8,   0,   0x36, 4,  0, 0,
    };
    CByteVectorDevice in(golden);
    LooseGraphic record;
    ASSERT_EQ(record.Read(&in), ERRORCODE_None);
    EXPECT_EQ(record.m_graphic_kind, GRAPHIC_BMP);
    EXPECT_EQ(record.m_useCount, 3);
    EXPECT_EQ(record.m_width, 5);
    EXPECT_STREQ(record.GetName(), "rose");
    EXPECT_STREQ(record.GetFileReference(), "C:\\rose.bmp");
    // The cast proves that kind 12 produced the BMP reader itself, not just some reader.
    auto* reader = dynamic_cast<CBmpGraphicReader*>(record.GetReader());
    ASSERT_NE(reader, nullptr);
    // The last four bytes, 0x36, 4, 0, 0, are little-endian: 0x36 + 4 * 256 = 0x436.
    EXPECT_EQ(reader->Info().m_data_offset, 0x436u);
    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), ERRORCODE_None);
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    // 2 + 32 for the info block, 2 + 5 for the name, 2 + 12 for the reference and 2 + 10 for the
    // reader block make 67 bytes; string lengths count the closing zero.
    EXPECT_EQ(record.GetStoredSize(&out), static_cast<LONG>(golden.size()));
}

TEST(GraphicStoredForm, ShortBlocksKindsWithoutReadersAndTheLocatingState)
{
    RegisterGraphicReaders();
    // A 20-byte info block (zero-filled to 32) of kind 6, which has no reader, in state 4.
    Bytes stored = {20, 0, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 72, 0, 72, 0, 9, 0, 4, 0, 4, 0, 0, 0, 2, 0, 'x', 0};
    CByteVectorDevice in(stored);
    LooseGraphic record;
    ASSERT_EQ(record.Read(&in), ERRORCODE_None);
    EXPECT_EQ(record.GetReader(), nullptr);
    // The stored state 4 is not kept as it stands: reading turns it into the examined state.
    EXPECT_EQ(record.m_state, GRAPHIC_STATE_EXAMINED);
    EXPECT_EQ(record.m_height, 4);
    // The stamp lies at offset 24 of the info block, past the 20 bytes stored here, so it comes
    // from the zero fill.
    EXPECT_EQ(record.m_stamp, 0);
    // A stored length of 0 gives a null name, not an empty string.
    EXPECT_EQ(record.GetName(), nullptr);
    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), ERRORCODE_None);
    // The info block is written at its full 32 bytes though it was read from 20, so 28 bytes in
    // become 40 out: 34, then 2 for the missing name and 2 + 2 for "x".
    EXPECT_EQ(out.Bytes().size(), 34u + 2 + 4);  // no reader block follows the strings
}

TEST(GraphicStoredForm, MasksPastSixtyFourKilobytesKeepEveryByte)
{
    RegisterGraphicReaders();
    LooseGraphic record;
    record.m_graphic_kind = GRAPHIC_PNG;
    record.m_width = 1000;
    record.m_height = 600;
    record.m_state = GRAPHIC_STATE_MASKED;
    // A row of 1000 one-bit pixels takes 125 bytes, and 600 rows make 75000, more than a 16-bit
    // count can hold. The odd row length also shows that rows are not padded to an even number of
    // bytes.
    EXPECT_EQ(record.GetMaskSize(), 75000);
    // Width 0xE8, 3 is 1000 and height 0x58, 2 is 600; the state 1 after them is what makes Read
    // expect a mask.
    Bytes stored = {32, 0, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 72, 0, 72, 0, 0xE8, 3, 0x58, 2, 1, 0};
    stored.resize(2 + 32, 0);
    // Two zero lengths stand for the absent name and reference. Kind 6 has no reader, so the mask
    // follows at once.
    stored.insert(stored.end(), {0, 0, 0, 0});
    for (int i = 0; i < 75000; ++i)
        stored.push_back(static_cast<uint8_t>(i * 7));
    CByteVectorDevice in(stored);
    ASSERT_EQ(record.Read(&in), ERRORCODE_None);
    ASSERT_NE(record.GetMaskBits(), nullptr);
    EXPECT_EQ(record.GetMaskBits()[74999], static_cast<uint8_t>(74999 * 7));
    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), ERRORCODE_None);
    EXPECT_TRUE(BytesEqual(out.Bytes(), stored));
    EXPECT_EQ(record.GetStoredSize(&out), static_cast<LONG>(stored.size()));
}

// A record made without a file (as older documents make them) keeps the file name and the
// one-bit image it is given and writes and reads them back; a mask needs the record's size.
TEST(GraphicStoredForm, FileNameAndMaskSetByHandRoundTrip)
{
    RegisterGraphicReaders();
    LooseGraphic record;
    // The record has no width or height yet, so the length of the mask can't be worked out and the
    // call is refused, leaving no mask behind.
    EXPECT_EQ(record.SetMaskBits(Bytes{1}.data()), ERRORCODE_OutsideLimits);
    EXPECT_EQ(record.GetMaskBits(), nullptr);
    // The kind's reader block lies between the names and the mask.
    record.m_graphic_kind = GRAPHIC_GIF;
    ASSERT_EQ(record.CreateReader(TRUE), ERRORCODE_None);
    ASSERT_NE(record.GetReader(), nullptr);
    record.m_width = 10;
    record.m_height = 3;
    record.m_state = GRAPHIC_STATE_MASKED;
    // Ten pixels need two bytes a row, so three rows take six bytes.
    Bytes mask = {0x81, 0xC0, 0x42, 0x40, 0x3C, 0x80};
    ASSERT_EQ(record.SetMaskBits(mask.data()), ERRORCODE_None);
    mask[0] = 0;  // the record keeps its own copy
    ASSERT_EQ(record.SetName("Rose"), ERRORCODE_None);
    ASSERT_EQ(record.SetFileReference("/gone/ROSE.GIF"), ERRORCODE_None);
    // A second call replaces the first reference; only this one may come back from the stored
    // form.
    ASSERT_EQ(record.SetFileReference("/gone/TULIP.GIF"), ERRORCODE_None);
    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), ERRORCODE_None);
    CByteVectorDevice in(out.Bytes());
    LooseGraphic back;
    ASSERT_EQ(back.Read(&in), ERRORCODE_None);
    EXPECT_STREQ(back.GetName(), "Rose");
    EXPECT_STREQ(back.GetFileReference(), "/gone/TULIP.GIF");
    EXPECT_NE(back.GetReader(), nullptr);
    int32_t end = 0;
    ASSERT_EQ(in.Tell(&end), ERRORCODE_None);
    // Read must stop exactly at the end of what Write produced. A reader block or mask of the
    // wrong length would leave the position elsewhere.
    EXPECT_EQ(end, static_cast<int32_t>(out.Bytes().size()));
    ASSERT_NE(back.GetMaskBits(), nullptr);
    EXPECT_EQ(Bytes(back.GetMaskBits(), back.GetMaskBits() + 6), (Bytes{0x81, 0xC0, 0x42, 0x40, 0x3C, 0x80}));
    // Null removes the mask, as it does the file reference below.
    ASSERT_EQ(back.SetMaskBits(nullptr), ERRORCODE_None);
    EXPECT_EQ(back.GetMaskBits(), nullptr);
    ASSERT_EQ(back.SetFileReference(nullptr), ERRORCODE_None);
    EXPECT_EQ(back.GetFileReference(), nullptr);
}

struct KindCase {
    const char* name;
    Bytes content;  // empty: the file is not made
    // The expected return value: a graphic kind, 0 for none, or an error code when the content
    // can't be read in full.
    int16_t kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase; otherwise failures would show the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name << " (kind " << c.kind << ")"; }

class GraphicKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(GraphicKinds, ToldByContentBeforeTheExtension)
{
    const KindCase& c = GetParam();
    CTestDirectory dir;
    const std::string path = dir.File(c.name);
    WriteFile(path, c.content);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromContent(path.c_str(), nullptr), c.kind);
    // The same from an open device, whose position is kept.
    CByteVectorDevice device(c.content);
    // The signature must still be read from the start of the content, not from position 3. For the
    // three-byte case this position is already the end.
    device.Seek(3, 0);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromContent(path.c_str(), &device), c.kind);
    int32_t position = 0;
    device.Tell(&position);
    EXPECT_EQ(position, 3);
}

Bytes Wpg(uint8_t byte9)
{
    // Made at its full size first: growing a short initialiser list trips a false bounds
    // warning of g++ at -O3.
    Bytes b(32, 0);
    const uint8_t head[] = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, byte9};
    std::copy(std::begin(head), std::end(head), b.begin());
    return b;
}

// Most names contradict their content, to show which one decides. "8BPS" followed by 0, 1 is PSD,
// but with 0, 2 the signature fails and the extension is used: big.gif gives GIF, big.xyz gives 0.
// JPEG is told by the extension alone, in either case of letters, so the same bytes count under
// .JpG and not under .jpeg. Content that is too short gives the error without falling back to
// .gif.
INSTANTIATE_TEST_SUITE_P(Files, GraphicKinds,
                         ::testing::Values(KindCase{"tiff_named.gif", Padded("MM"), GRAPHIC_TIFF},
                                           KindCase{"intel.pcx", Padded("II*"), GRAPHIC_TIFF},
                                           KindCase{"gif_named.tif", Padded("GIF89a"), GRAPHIC_GIF},
                                           KindCase{"bmp_named.jpg", Padded("BM"), GRAPHIC_BMP},
                                           KindCase{"meta.pcx", Padded("\xD7\xCD\xC6\x9A"), GRAPHIC_WMF},
                                           KindCase{"layers.gif", Padded(std::string("8BPS\0\1", 6)), GRAPHIC_PSD},
                                           KindCase{"big.gif", Padded(std::string("8BPS\0\2", 6)), GRAPHIC_GIF},
                                           KindCase{"big.xyz", Padded(std::string("8BPS\0\2", 6)), 0},
                                           KindCase{"draw.bmp", Wpg(0x16), GRAPHIC_WPG},
                                           KindCase{"other.wpg", Wpg(0x17), 0},
                                           KindCase{"photo.JpG", Padded("\xFF\xD8\xFF"), GRAPHIC_JPEG},
                                           KindCase{"file.jpeg", Padded("\xFF\xD8\xFF"), 0},
                                           KindCase{"a.b", Padded("x"), 0},
                                           KindCase{"short.gif", Bytes{'G', 'I', 'F'}, ERRORCODE_ShortRead}),
                         [](const ::testing::TestParamInfo<KindCase>& p) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the results must be unique: "a.b" becomes "a_b", so a further case
                             // named "a_b" would clash.
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(GraphicKinds, ExtensionsComeFromTheReferencesSecondPart)
{
    // Parts are separated by newlines. The second one decides, so .pcc gives PCX despite .tif
    // before it and .gif after it.
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension("[[P]]\\a.tif\n[[P]]\\b.pcc\nC:\\c.gif"), GRAPHIC_PCX);
    // With an empty second part the third is used, not the first.
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension("[[P]]\\a.tif\n\nC:\\c.gif"), GRAPHIC_GIF);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension("C:\\ART\\X.PCD"), GRAPHIC_PHOTOCD);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension("x.psd"), GRAPHIC_PSD);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension(".cgm"), 0);
    EXPECT_EQ(CGraphicRecord::GraphicKindFromExtension(nullptr), 0);
}
