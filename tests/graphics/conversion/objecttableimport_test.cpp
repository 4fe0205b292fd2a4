// Older object-table documents written by the test writer from the format's description,
// converted into current documents of each kind: posters with every item kind, cards with
// their panels, calendars with their styles, title, day texts and pictures; and damaged tables.
#include "graphics/conversion/objecttableimport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/pictures/pictureobject.h"
#include "graphics/pictures/readertable.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/objecttable.h"
#include "pageobjects/pagerecord.h"
#include "storage/bitmapdatarecord.h"
#include "storage/directoryrecord.h"
#include "storage/memorystoragefile.h"
#include "storage/namedrecord.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/pageobjects/objecttablewriter.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_environment.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "tests/text/support/text_inspect.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"

namespace {

using Bytes = ObjectTableWriter::Bytes;

struct ImportTypes {
    ImportTypes()
    {
        RegisterPageObjectTypes();
        RegisterTextFrameObjectTypes();
        RegisterCalendarObjectTypes();
        RegisterPictureObjectTypes();
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
    }
};

// A document of the kind with its first page, as the document layer makes it before importing.
// The document's preview (record 1) is a bitmap record, as in the program's documents.
struct BitmapPreviewDocument {
    CByteVectorDevice device;
    CTestFontServer server;
    std::unique_ptr<CDocumentDatabase> db;

    BitmapPreviewDocument()
    {
        RegisterTextRecordTypes();
        db = std::make_unique<CDocumentDatabase>(&device, &server);
        server.m_database = db.get();
        db->RegisterCreator(1, &CreateRecordOf<CBitmapDataRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
    }
    ~BitmapPreviewDocument()
    {
        if (db && db->IsOpen()) {
            db->Close();
            db->Flush(FALSE);
        }
    }
};

struct RealFontPreviewDocument : RealFontDatabase {
    RealFontPreviewDocument() : RealFontDatabase(&CreateRecordOf<CBitmapDataRecord>) {}
};

template <typename Document>
struct ImportDocumentOf : ImportTypes {
    Document doc;
    LONG page = 0;

    explicit ImportDocumentOf(int16_t kind)
    {
        ERRORCODE error = 0;
        auto* directory = static_cast<CDocumentDirectory*>(doc.db->LockRecord(2, &error, 2));
        EXPECT_NE(directory, nullptr);
        directory->m_kind = kind;
        EXPECT_EQ(directory->InsertPage(-1, &page), 0);
        EXPECT_NE(directory->GetPageData(page), nullptr);
        ReleaseRecord(directory, TRUE);
    }

    ERRORCODE Import(const ObjectTableWriter& writer)
    {
        size_t start = 0;
        std::vector<uint8_t> bytes = writer.Build(&start);
        CMemoryStorageFile device(FALSE);
        device.AppendBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
        device.Seek(static_cast<int32_t>(start), 0);
        return ImportObjectTable(&device, Panels(), nullptr, doc.db.get());
    }

    static const PanelTableEntry* Panels()
    {
        static const PanelTableEntry table[4] = {
            {500, 500, 1000, 1000, 0, 0, 0, 0, {}},
            {0, 500, 500, 1000, 0, 0, 0, 0, {}},
            {500, 0, 1000, 500, 0, 0, 0, 0, {}},
            {0, 0, 500, 500, 0, 0, 0, 0, {}},
        };
        return table;
    }

    std::vector<CPageObject*> Objects()
    {
        ERRORCODE error = 0;
        auto* record = dynamic_cast<CPageRecord*>(doc.db->LockRecord(page, &error, CPageRecord::kType, FALSE));
        std::vector<CPageObject*> out;
        if (!record)
            return out;
        for (CPageObject* o = record->m_objects.First(); o; o = o->Next())
            out.push_back(o);
        ReleaseRecord(record);
        return out;
    }

    CDocumentDirectory* Directory()
    {
        ERRORCODE error = 0;
        return static_cast<CDocumentDirectory*>(doc.db->LockRecord(2, &error, 2));
    }

    CPageRecord* LockPage()
    {
        ERRORCODE error = 0;
        return dynamic_cast<CPageRecord*>(doc.db->LockRecord(page, &error, CPageRecord::kType, FALSE));
    }

    // The page at 48 dots an inch on a DIB of 528 x 408 pixels.
    void DrawPage(DibContext& dib)
    {
        CPageRecord* record = LockPage();
        ASSERT_NE(record, nullptr);
        const RECT all{0, 0, 19800, 15300};
        dib.rc.m_docClipRect = all;
        EXPECT_EQ(DrawObjectList(&record->m_objects, &dib.rc, &all, nullptr, nullptr, 0), nullptr);
        ReleaseRecord(record);
    }

    std::vector<WORD> Codes(CTextFrameObject* frame)
    {
        CTextRecord* text = frame->GetTextRecord();
        std::vector<WORD> codes;
        if (!text)
            return codes;
        codes.resize(static_cast<size_t>(text->GetLength()));
        text->GetChars(0, codes.data(), text->GetLength());
        ReleaseRecord(text);
        if (!codes.empty() && codes.back() == 10)
            codes.pop_back();  // the closing paragraph end
        return codes;
    }
};

using ImportDocument = ImportDocumentOf<BitmapPreviewDocument>;

Bytes Root(int16_t itemList, int16_t calendar = -1)
{
    Bytes b;
    b.zeros(18).i16(calendar).zeros(2).u16(1).i32(19800).i32(15300).zeros(8).i16(itemList).zeros(38);
    return b;
}

void Header(Bytes& b, uint16_t kindWord, int16_t member, RECT r = {100, 200, 1900, 1200}, uint16_t handles = 0x21,
            uint16_t flags = 0, int16_t layout = 0)
{
    b.u16(kindWord);
    if (kindWord & 0x8000)
        b.u16(3);
    b.u16(handles).i32(r.left).i32(r.top).i32(r.right).i32(r.bottom).u16(flags).i16(member).i16(layout);
}

void TextItem(Bytes& b, int16_t member, int16_t frame, RECT r = {100, 200, 1900, 1200})
{
    Header(b, 0x8001, member, r);
    b.i16(frame).zeros(16);
}

void FillItem(Bytes& b, int16_t member, uint16_t tint, int32_t colour, int16_t layout = 0)
{
    Header(b, 2, member, RECT{100, 200, 1900, 1200}, 0x21, 0, layout);
    b.zeros(2).u16(tint).i32(0).i32(colour);
}

void PictureItem(Bytes& b, uint16_t kind, int16_t member, int16_t reference)
{
    Header(b, kind, member);
    b.zeros(10).i16(reference).i32(0x00FF0000).i32(0x0000FF00);
    if (kind == 3)
        b.zeros(70);
}

// A text frame object (kind 10) and its text (kind 11) in the older character set, with a
// size in points and a face name object when one is given, centred both ways.
// The older text's optional parts: its paragraph alignment, laid-out word entries (28 bytes
// each) and 8-byte style changes (position, kind word, value).
struct OlderTextParts {
    uint16_t alignment = 1;
    std::vector<Bytes> words;
    std::vector<std::array<int32_t, 3>> changes;
};

int AddText(ObjectTableWriter& w, const std::vector<uint16_t>& characters, int points, int16_t face = 0,
            uint32_t frameFlags = 0x10, const OlderTextParts& parts = {})
{
    const int frame = w.Add(OTK_TEXT_FRAME, Bytes().zeros(36));  // rewritten below, once the text has its number
    Bytes text;
    text.zeros(8);
    text.u16(parts.alignment).u16(1).zeros(4).i16(face).u16(0).i32(points << 16).i32(points << 16).zeros(4);
    text.zeros(12).i32(static_cast<int32_t>(0xFF000000)).zeros(4);  // attrs 24-43
    text.zeros(8).u16(static_cast<uint16_t>(characters.size())).zeros(6);
    text.u16(static_cast<uint16_t>(parts.words.size())).zeros(6).u16(static_cast<uint16_t>(parts.changes.size()));
    text.zeros(6);
    for (uint16_t c : characters)
        text.u16(c);
    for (const Bytes& word : parts.words)
        text.raw(word.data);
    for (const auto& change : parts.changes)
        text.i16(static_cast<int16_t>(change[0])).u16(static_cast<uint16_t>(change[1])).i32(change[2]);
    const int textNumber = w.Add(OTK_TEXT, text);
    Bytes frameBytes;
    frameBytes.u16(static_cast<uint16_t>(frameFlags)).i16(static_cast<int16_t>(textNumber)).zeros(16).u16(0);
    frameBytes.zeros(6).i32(3600).i32(1800);
    w.Replace(frame, frameBytes);
    return frame;
}

std::vector<uint16_t> Ascii(const std::string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }
std::vector<WORD> Words(const std::string& s) { return std::vector<WORD>(s.begin(), s.end()); }

}  // namespace

// A poster with every item kind: the page's objects in file order, their rectangles, flags
// and member numbers, a text mapped from the older character set, fills with their values,
// the nested list of a group in the page, pictures whose files are missing kept as
// placeholders; the directory takes page size and orientation; the preview its bits.
TEST(ObjectTableImport, PosterWithEveryItemKind)
{
    ImportDocument d(1);
    ObjectTableWriter w;
    Bytes preview;
    preview.u16(1).u16(17).u16(2).u16(0).u16(0).zeros(8).counted("Preview").raw({1, 2, 3, 4, 5, 6});  // rows of 3 bytes
    w.Add(OTK_PREVIEW, preview);  // 0
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    Bytes picture;
    picture.zeros(14).u16(9).u16(4).u16(5).u16(9).u16(2).u16(0).zeros(64);
    picture.counted("Rose").counted("/nonexistent/orv/ROSE.GIF");
    const int reference = w.Add(OTK_PICTURE_REFERENCE, picture);
    const int frame = AddText(w, {'H', 'i', 600, 540, 0x800D, 'x'}, 18);
    Bytes inset;
    inset.zeros(10).counted("Corner").u16(2);
    inset.zeros(4).u16(0x0280).i32(0 | (100 << 16)).i32(500 | (600 << 16)).i32(0);
    inset.zeros(4).u16(0x0004).i32(250 | (250 << 16)).i32(50 | (50 << 16)).i32(0);
    const int16_t layout = static_cast<int16_t>(w.Add(OTK_INSET_LAYOUT, inset));
    Bytes list;
    list.zeros(4);
    PictureItem(list, 0, 7, static_cast<int16_t>(reference));
    TextItem(list, 8, static_cast<int16_t>(frame), RECT{1000, 1000, 9000, 5000});
    FillItem(list, 9, 50, 0x00FF0000);
    PictureItem(list, 3, 10, static_cast<int16_t>(reference));
    Header(list, 4, 11);
    list.zeros(4);
    FillItem(list, 12, 101, static_cast<int32_t>(0xFF000000), layout);
    list.u16(0xFFFE);
    FillItem(list, 13, 0, 0, layout);
    list.u16(0xFFFE);
    const int items = w.Add(OTK_ITEM_LIST, list);
    w.Replace(root, Root(static_cast<int16_t>(items)));

    ASSERT_EQ(d.Import(w), 0);
    const std::vector<CPageObject*> objects = d.Objects();
    std::vector<int> types, members;
    for (CPageObject* o : objects) {
        types.push_back(o->GetType());
        members.push_back(o->m_common.m_memberNumber);
    }
    EXPECT_EQ(types, (std::vector<int>{OBJECT_PICTURE, OBJECT_TEXT_FRAME, OBJECT_FILL, 4, OBJECT_FILL, OBJECT_FILL}));
    EXPECT_EQ(members, (std::vector<int>{7, 8, 9, 10, 12, 13}));

    // Both fills naming the older layout share one inset layout record made from it.
    const LONG layoutRecord = objects[4]->m_common.m_layoutRecord;
    ASSERT_GT(layoutRecord, 0);
    EXPECT_EQ(objects[5]->m_common.m_layoutRecord, layoutRecord);
    EXPECT_EQ(objects[2]->m_common.m_layoutRecord, 0);
    {
        ERRORCODE error = 0;
        auto* record = dynamic_cast<CInsetLayoutRecord*>(d.doc.db->LockRecord(layoutRecord, &error, 8, FALSE));
        ASSERT_NE(record, nullptr) << error;
        EXPECT_STREQ(record->m_name.Get(), "Corner");
        EXPECT_EQ(record->m_kind, OBJECT_FILL);
        EXPECT_EQ(record->m_useCount, 2);
        std::vector<std::vector<int>> areas;
        for (CListNode* n = record->m_areas.GetHead(); n; n = n->m_pNext) {
            const InsetArea& a = static_cast<CInsetAreaNode*>(n)->m_area;
            areas.push_back({a.m_flags, a.m_left, a.m_top, a.m_right, a.m_bottom});
        }
        EXPECT_EQ(areas, (std::vector<std::vector<int>>{{0x0280, 0, 100, 500, 600}, {0x0004, 250, 250, 50, 50}}));
        ReleaseRecord(record);
    }

    auto* first = dynamic_cast<CPictureObject*>(objects[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_picture.m_background, 0x00FF0000);
    EXPECT_EQ(first->m_picture.m_color, 0x0000FF00);
    EXPECT_EQ(first->GetRect().right, 1900);
    auto* old = dynamic_cast<CPictureObject*>(objects[3]);
    EXPECT_EQ(old->m_common.m_handleFlags, 0x21);
    EXPECT_NE(old->m_common.m_objectFlags & OBJECT_IMAGE_ONLY, 0);

    auto* text = dynamic_cast<CTextFrameObject*>(objects[1]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(d.Codes(text), (std::vector<WORD>{'H', 'i', 0xF058, '*', 10, 'x'}));
    EXPECT_EQ(text->GetRect().left, 1000);
    EXPECT_EQ(text->GetRect().bottom, 5000);
    CFrameRecord* record = text->GetFrameRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_fitWidth, 3600);
    EXPECT_EQ(record->m_fitHeight, 1800);
    EXPECT_EQ(record->m_flags, 0x10u);
    EXPECT_EQ(record->m_verticalAlign, 1);
    ReleaseRecord(record);

    auto* fill = dynamic_cast<CFillObject*>(objects[2]);
    EXPECT_EQ(fill->m_fill.m_tint, 50);
    EXPECT_EQ(fill->m_fill.m_color, 0x00FF0000);
    EXPECT_EQ(dynamic_cast<CFillObject*>(objects[4])->m_fill.m_tint, 101);

    CDocumentDirectory* directory = d.Directory();
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(directory->m_orientation, 1);
    EXPECT_EQ(directory->m_pageWidth, 19800);
    EXPECT_EQ(directory->m_pageHeight, 15300);
    ReleaseRecord(directory);

    ERRORCODE error = 0;
    auto* bitmap = dynamic_cast<CBitmapDataRecord*>(d.doc.db->LockRecord(1, &error, CBitmapDataRecord::kType, FALSE));
    ASSERT_NE(bitmap, nullptr);
    BYTE* bits = nullptr;
    ASSERT_EQ(bitmap->GetBits(&bits), 0);
    ASSERT_EQ(bitmap->GetRawRowBytes(), 4);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 3), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(std::vector<BYTE>(bits + 4, bits + 7), (std::vector<BYTE>{4, 5, 6}));
    ReleaseRecord(bitmap);
}

// Pictures whose files are gone: the document keeps a graphic record of each under its file
// name, listed in the directory, with the kind, size and resolution the older document gave;
// one that carried a preview keeps its bits and draws them, the others are examined ones
// that draw as placeholders. Two items of one reference share its record.
TEST(ObjectTableImport, MissingPicturesKeepTheirPreview)
{
    ImportDocument d(1);
    ObjectTableWriter w;
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    const auto reference = [&](const char* name, const char* path, uint16_t flag, const std::vector<uint8_t>& bits) {
        Bytes b;
        b.zeros(14).u16(GRAPHIC_GIF).u16(150).u16(75).u16(16).u16(2).u16(flag).zeros(64);
        b.counted(name).counted(path).raw(bits);
        return static_cast<int16_t>(w.Add(OTK_PICTURE_REFERENCE, b));
    };
    const int16_t shown = reference("Rose", "/nonexistent/orv/ROSE.GIF", 1, {0xFF, 0x00, 0x00, 0xFF});
    const int16_t blank = reference("Tulip", "/nonexistent/orv/TULIP.GIF", 0, {});
    const int16_t unnamed = reference("Lily", "", 0, {});
    Bytes list;
    list.zeros(4);
    Header(list, 0, 1, RECT{0, 7200, 9000, 10800});
    list.zeros(10).i16(shown).i32(0x00FFFFFF).i32(0);
    PictureItem(list, 0, 2, shown);
    PictureItem(list, 3, 3, blank);
    PictureItem(list, 0, 4, unnamed);
    list.u16(0xFFFE);
    w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list))));
    ASSERT_EQ(d.Import(w), 0);

    const std::vector<CPageObject*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 4u);
    std::vector<LONG> numbers;
    for (CPageObject* o : objects) {
        auto* picture = dynamic_cast<CPictureObject*>(o);
        ASSERT_NE(picture, nullptr);
        numbers.push_back(picture->m_picture.m_graphic);
    }
    EXPECT_GT(numbers[0], 0);
    EXPECT_EQ(numbers[1], numbers[0]);
    EXPECT_GT(numbers[2], 0);
    EXPECT_GT(numbers[3], 0);
    EXPECT_NE(numbers[2], numbers[0]);

    struct Expected {
        const char* name;
        const char* file;
        int16_t state;
        int16_t uses;
    };
    const Expected expected[] = {{"Rose", "/nonexistent/orv/ROSE.GIF", GRAPHIC_STATE_MASKED, 2},
                                 {"Tulip", "/nonexistent/orv/TULIP.GIF", GRAPHIC_STATE_EXAMINED, 1},
                                 {"Lily", "", GRAPHIC_STATE_EXAMINED, 1}};
    const LONG records[] = {numbers[0], numbers[2], numbers[3]};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        ERRORCODE error = 0;
        auto* graphic = dynamic_cast<CGraphicRecord*>(d.doc.db->LockRecord(records[i], &error, CGraphicRecord::kType));
        ASSERT_NE(graphic, nullptr) << error;
        EXPECT_STREQ(graphic->GetName(), expected[i].name);
        EXPECT_STREQ(graphic->GetFileReference(), expected[i].file);
        EXPECT_EQ(graphic->m_state, expected[i].state);
        EXPECT_EQ(graphic->m_useCount, expected[i].uses);
        EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_GIF);
        EXPECT_EQ(graphic->m_width, 16);
        EXPECT_EQ(graphic->m_height, 2);
        EXPECT_EQ(graphic->m_x_resolution, 150);
        EXPECT_EQ(graphic->m_y_resolution, 75);
        if (expected[i].state == GRAPHIC_STATE_MASKED) {
            ASSERT_NE(graphic->GetMaskBits(), nullptr);
            EXPECT_EQ(std::vector<uint8_t>(graphic->GetMaskBits(), graphic->GetMaskBits() + 4),
                      (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
        } else {
            EXPECT_EQ(graphic->GetMaskBits(), nullptr);
        }
        ReleaseRecord(graphic);
    }
    CDocumentDirectory* directory = d.Directory();
    ASSERT_NE(directory, nullptr);
    std::vector<LONG> listed;
    for (LONG i = 0; i < directory->GetGraphicCount(); ++i)
        listed.push_back(directory->GetGraphicEntry(i));
    EXPECT_EQ(listed, (std::vector<LONG>(std::begin(records), std::end(records))));
    EXPECT_EQ(directory->FindGraphicByName("/nonexistent/orv/ROSE.GIF"), numbers[0]);
    ReleaseRecord(directory);

    // The first picture, drawn at 48 dots an inch, shows the preview's two rows: ink on the
    // left of the first, on the right of the second.
    DibContext dib(528, 408, 1, 2);
    d.DrawPage(dib);
    const HDC hdc = dib.target.Hdc();
    const COLORREF inkTop = GetPixel(hdc, 60, 216), paperTop = GetPixel(hdc, 180, 216);
    EXPECT_NE(inkTop, paperTop);
    EXPECT_EQ(GetPixel(hdc, 60, 264), paperTop);
    EXPECT_EQ(GetPixel(hdc, 180, 264), inkTop);
}

// An older text's paragraph alignment is the whole text's: every paragraph gets it and lays
// its lines out by it. The laid-out word entries before the style changes are the older
// program's own layout (kind, line flags, widths) and are read past; the text is laid out
// afresh, and the change after them still applies where it says.
TEST(ObjectTableImport, OlderTextAlignmentReachesEveryParagraph)
{
    struct Case {
        const char* name;
        uint16_t alignment;
    };
    const Case cases[] = {{"left", 0}, {"centred", 1}, {"right", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDocument d(1);
        ObjectTableWriter w;
        const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
        OlderTextParts parts;
        parts.alignment = c.alignment;
        for (int i = 0; i < 3; ++i) {
            Bytes word;
            // Kind (a paragraph end in the middle), starts a line, first character, kept bytes,
            // width, ascent, descent, kept bytes.
            word.u8(static_cast<uint8_t>(i == 1 ? 3 : 0)).u8(8).i16(static_cast<int16_t>(i * 2)).zeros(4);
            word.i32(900000).i32(7000).i32(3000).zeros(8);  // the line height is not stored
            parts.words.push_back(word);
        }
        parts.changes.push_back({3, 8, 1});  // bold from the second paragraph's first letter
        const int16_t face = static_cast<int16_t>(w.Add(OTK_FACE_NAME, Bytes().zeros(4).counted("Roman")));
        const int frame = AddText(w, {'A', 'b', 0x800D, 'C', 'd'}, 18, face, 0x10, parts);
        Bytes list;
        list.zeros(4);
        TextItem(list, 1, static_cast<int16_t>(frame), RECT{0, 0, 9000, 5400});
        list.u16(0xFFFE);
        w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list))));
        ASSERT_EQ(d.Import(w), 0);

        const std::vector<CPageObject*> objects = d.Objects();
        ASSERT_EQ(objects.size(), 1u);
        auto* textFrame = dynamic_cast<CTextFrameObject*>(objects[0]);
        ASSERT_NE(textFrame, nullptr);
        CTextRecord* text = textFrame->GetTextRecord();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(BoldMapOf(text), "...BB");
        ASSERT_EQ(text->GetParagraphCount(), 2);
        for (LONG p = 0; p < 2; ++p) {
            CTextStyle style(d.doc.db.get());
            text->GetParagraphStyle(p, style, TRUE);
            EXPECT_EQ(style.m_alignment, c.alignment) << p;
        }
        ReleaseRecord(text);

        CFrameRecord* record = textFrame->GetFrameRecord();
        ASSERT_NE(record, nullptr);
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        record->ReadLayout(lines, words);
        const LONG width = record->m_rect.right - record->m_rect.left;
        ReleaseRecord(record);
        ASSERT_EQ(lines.size(), 2u);
        for (const LineEntry& line : lines) {
            const LONG before = line.m_inkLeft, after = width - line.m_inkRight;
            ASSERT_GT(line.m_inkRight, line.m_inkLeft);
            if (c.alignment == 0)
                EXPECT_LT(before, after / 8);
            else if (c.alignment == 2)
                EXPECT_LT(after, before / 8);
            else
                EXPECT_NEAR(before, after, width / 50);
        }
    }
}

// A picture whose file was gone when the document was converted is examined from the file
// once it is back (a BMP written by ImageMagick): its record takes the file's size and the
// picture draws the file instead of the stored preview.
TEST(ObjectTableImport, AMissingPictureIsFoundAgainWhenItsFileReturns)
{
    ScopedTempDir dir("orv-older-back");
    const std::string path = (dir.path() / "back.bmp").string();
    ImportDocument d(1);
    ObjectTableWriter w;
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    Bytes reference;
    reference.zeros(14).u16(GRAPHIC_BMP).u16(72).u16(72).u16(16).u16(2).u16(1).zeros(64);
    reference.counted("Back").counted(path).raw({0xFF, 0x00, 0x00, 0xFF});
    const int16_t number = static_cast<int16_t>(w.Add(OTK_PICTURE_REFERENCE, reference));
    Bytes list;
    list.zeros(4);
    Header(list, 0, 1, RECT{0, 7200, 9000, 10800});
    // Ink colours: a white background (0) and black ink, which leave the picture's colours be.
    list.zeros(10).i16(number).i32(0).i32(static_cast<int32_t>(0xFF000000));
    list.u16(0xFFFE);
    w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list))));
    ASSERT_EQ(d.Import(w), 0);
    const std::vector<CPageObject*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 1u);
    auto* picture = dynamic_cast<CPictureObject*>(objects[0]);
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->m_picture.m_graphic, 0);

    ASSERT_EQ(RunTool({"convert", "-size", "20x10", "xc:#FF0000", "BMP3:" + path}, "",
                      (dir.path() / "convert.out").string()),
              0);
    ERRORCODE error = 0;
    auto* graphic = dynamic_cast<CGraphicRecord*>(
        d.doc.db->LockRecord(picture->m_picture.m_graphic, &error, CGraphicRecord::kType, FALSE));
    ASSERT_NE(graphic, nullptr) << error;
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_MASKED);
    EXPECT_EQ(graphic->RefreshInfo(TRUE), ERRORCODE_None);
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_EXAMINED);
    EXPECT_EQ(graphic->m_width, 20);
    EXPECT_EQ(graphic->m_height, 10);
    EXPECT_NE(graphic->m_stamp, kMissingFileStamp);
    ReleaseRecord(graphic, TRUE);

    DibContext dib(528, 408, 1, 2);
    d.DrawPage(dib);
    for (const POINT p : {POINT{60, 216}, POINT{180, 216}, POINT{60, 264}, POINT{180, 264}})
        EXPECT_EQ(GetPixel(dib.target.Hdc(), p.x, p.y), RGB(255, 0, 0)) << p.x << "," << p.y;
}

// A card: four panel groups on the panel table's rectangles; items go into the panel of their
// member number, one numbered outside 0-3 is left out.
TEST(ObjectTableImport, CardPanels)
{
    ImportDocument d(2);
    ObjectTableWriter w;
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    const int front = AddText(w, Ascii("Front"), 24);
    const int inside = AddText(w, Ascii("Inside"), 12);
    const int lost = AddText(w, Ascii("Lost"), 12);
    Bytes list;
    list.zeros(4);
    TextItem(list, 0, static_cast<int16_t>(front), RECT{10000, 8000, 19000, 15000});
    TextItem(list, 2, static_cast<int16_t>(inside), RECT{10000, 100, 19000, 7000});
    TextItem(list, 5, static_cast<int16_t>(lost));
    list.u16(0xFFFE);
    w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list))));

    ASSERT_EQ(d.Import(w), 0);
    const std::vector<CPageObject*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 4u);
    const RECT expected[4] = {{9900, 7650, 19800, 15300}, {0, 7650, 9900, 15300}, {9900, 0, 19800, 7650},
                              {0, 0, 9900, 7650}};
    const size_t counts[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* group = dynamic_cast<CGroupObject*>(objects[static_cast<size_t>(i)]);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->m_common.m_memberNumber, i);
        const RECT r = group->GetRect();
        EXPECT_EQ(r.left, expected[i].left);
        EXPECT_EQ(r.top, expected[i].top);
        EXPECT_EQ(r.right, expected[i].right);
        EXPECT_EQ(r.bottom, expected[i].bottom);
        EXPECT_EQ(static_cast<size_t>(group->m_members.GetCount()), counts[i]);
    }
    auto* frontFrame = dynamic_cast<CTextFrameObject*>(dynamic_cast<CGroupObject*>(objects[0])->m_members.First());
    ASSERT_NE(frontFrame, nullptr);
    EXPECT_EQ(d.Codes(frontFrame), Words("Front"));
}

// A banner: each text frame converted becomes the banner's principal object, member 100 with
// its handles and default values, whatever member number the older item gave it; a fill keeps
// its own.
TEST(ObjectTableImport, ABannersTextFramesBecomeItsPrincipalObject)
{
    ImportDocument d(3);
    ObjectTableWriter w;
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    const int greeting = AddText(w, Ascii("Happy"), 48);
    const int name = AddText(w, Ascii("Birthday"), 48);
    Bytes list;
    list.zeros(4);
    TextItem(list, 5, static_cast<int16_t>(greeting));
    FillItem(list, 12, 50, 0x00FF0000);
    TextItem(list, 7, static_cast<int16_t>(name), RECT{100, 1300, 1900, 2300});
    list.u16(0xFFFE);
    w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list))));
    ASSERT_EQ(d.Import(w), 0);
    const std::vector<CPageObject*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 3u);
    for (const size_t i : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(i);
        auto* frame = dynamic_cast<CTextFrameObject*>(objects[i]);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->m_common.m_memberNumber, 100);
        EXPECT_EQ(frame->m_common.m_handleFlags, 0x21);
        EXPECT_EQ(frame->m_common.m_defaultValue1, 2);
        EXPECT_EQ(frame->m_common.m_defaultValue2, 0);
    }
    EXPECT_EQ(d.Codes(dynamic_cast<CTextFrameObject*>(objects[2])), Words("Birthday"));
    EXPECT_EQ(objects[1]->GetType(), OBJECT_FILL);
    EXPECT_EQ(objects[1]->m_common.m_memberNumber, 12);
}

// A calendar document for December 2026: weekday-label and day-number items (the second
// label ignored), a fill, a loose frame, the title in group 10 and a day text in group 400.
ObjectTableWriter CalendarTable()
{
    ObjectTableWriter w;
    const int root = w.Add(OTK_DOCUMENT_ROOT, Root(-1));
    CCalendarInfo info;
    InitCalendarInfo(CALENDAR_MONTH, info);
    info.year = 2026, info.month = 11, info.outline = 1;
    uint8_t stored[CCalendarInfo::kStoredSize];
    info.Store(stored);
    Bytes description;
    description.raw(std::vector<uint8_t>(stored, stored + CCalendarInfo::kOlderStoredSize));
    const int calendarNumber = w.Add(OTK_CALENDAR, description);
    const int16_t serif = static_cast<int16_t>(w.Add(OTK_FACE_NAME, Bytes().zeros(4).counted("Label Face")));
    const int16_t other = static_cast<int16_t>(w.Add(OTK_FACE_NAME, Bytes().zeros(4).counted("Other Face")));
    const int16_t mono = static_cast<int16_t>(w.Add(OTK_FACE_NAME, Bytes().zeros(4).counted("Day Face")));
    const int label = AddText(w, Ascii("Sun"), 20, serif);
    const int label2 = AddText(w, Ascii("Mon"), 30, other);
    const int day = AddText(w, Ascii("1"), 9, mono);
    const int title = AddText(w, Ascii("Our December"), 40);
    const int dayText = AddText(w, Ascii("Party"), 10);
    const int loose = AddText(w, Ascii("Loose"), 10);
    Bytes list;
    list.zeros(4);
    TextItem(list, 150, static_cast<int16_t>(label));
    TextItem(list, 160, static_cast<int16_t>(label2));
    TextItem(list, 250, static_cast<int16_t>(day));
    FillItem(list, 10, 0, 0);
    TextItem(list, 20, static_cast<int16_t>(loose));  // a frame of its own, below the calendar
    Header(list, 4, 10);
    list.zeros(4);
    TextItem(list, 11, static_cast<int16_t>(title), RECT{450, 450, 19350, 1700});
    list.u16(0xFFFE);
    Header(list, 4, 400);
    list.zeros(4);
    TextItem(list, 402, static_cast<int16_t>(dayText));
    list.u16(0xFFFE);
    list.u16(0xFFFE);
    w.Replace(root, Root(static_cast<int16_t>(w.Add(OTK_ITEM_LIST, list)), static_cast<int16_t>(calendarNumber)));

    return w;
}

// A calendar: the calendar object below its pictures and texts, built from the description;
// the first weekday-label item and the first day-number item give their styles, later ones
// are passed over; the title, day texts and pictures go into their member groups and find
// their days; fills are ignored.
TEST(ObjectTableImport, Calendar)
{
    ImportDocument d(4);
    const ObjectTableWriter w = CalendarTable();
    ASSERT_EQ(d.Import(w), 0);
    const std::vector<CPageObject*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->GetType(), OBJECT_TEXT_FRAME);
    auto* calendar = dynamic_cast<CCalendarObject*>(objects[1]);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->m_common.m_memberNumber, 100);
    EXPECT_EQ(calendar->m_info.year, 2026);
    EXPECT_EQ(calendar->m_layout.dayCells, 31);
    // The grid's build gives labels and day numbers their sizes; the faces come from the items.
    const auto faceName = [&](LONG face) {
        char name[64] = {};
        d.doc.db->GetFontFaceName(face, name, sizeof name);
        return std::string(name);
    };
    EXPECT_EQ(faceName(calendar->m_labelStyle.GetFace()), "Label Face");
    EXPECT_EQ(faceName(calendar->m_dayStyle.GetFace()), "Day Face");
    CTextStyle cellStyle(d.doc.db.get());
    CTextRecord* cellText = calendar->GetDayCell(0)->GetTextRecord();
    ASSERT_NE(cellText, nullptr);
    cellText->GetParagraphStyle(0, cellStyle, TRUE);
    ReleaseRecord(cellText);
    EXPECT_EQ(faceName(cellStyle.GetFace()), "Day Face");
    CTextFrameObject* heading = calendar->GetTitleText();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(d.Codes(heading), Words("Our December"));
    EXPECT_EQ(heading->m_common.m_defaultValue1, 2);
    CTextFrameObject* party = calendar->GetDayText(2, FALSE);
    ASSERT_NE(party, nullptr);
    const RECT cell = calendar->DayCellRect(calendar->GetDayCell(2));
    EXPECT_EQ(party->GetRect().left, cell.left);
    EXPECT_EQ(party->GetRect().top, cell.top);
}

// Damaged tables: the reader's errors, and the page keeps only what the caller made.
TEST(ObjectTableImport, DamagedTablesAreRefused)
{
    struct Case {
        const char* name;
        int16_t kind;
        ObjectTableWriter writer;
        ERRORCODE error;
    };
    std::vector<Case> cases;
    {
        ObjectTableWriter w;
        w.Add(OTK_FACE_NAME, Bytes().zeros(4).counted("Arial"));
        cases.push_back({"no root", 1, w, ERRORCODE_NotFound});
    }
    {
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(-1, -1));
        cases.push_back({"calendar without a description", 4, w, ERRORCODE_BadChain});
    }
    {
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(-1, 5000));
        cases.push_back({"description on a page that does not exist", 4, w, ERRORCODE_NotFound});
    }
    {
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(1));
        w.Add(OTK_ITEM_LIST, Bytes().zeros(4).u16(0xFFFE));
        cases.push_back({"an empty list", 1, w, ERRORCODE_None});
    }
    {
        // Items naming objects that are missing or of the wrong kind are left out.
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(1));
        Bytes list;
        list.zeros(4);
        TextItem(list, 1, 0);
        TextItem(list, 2, 4000);
        PictureItem(list, 0, 3, 0);
        list.u16(0xFFFE);
        w.Add(OTK_ITEM_LIST, list);
        cases.push_back({"items naming wrong objects", 1, w, ERRORCODE_None});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportDocument d(c.kind);
        EXPECT_EQ(d.Import(c.writer), c.error);
        EXPECT_TRUE(d.Objects().empty());
    }
}

class ObjectTableDrawing : public RealFontTest {};

// The converted calendar drawn into a DIB at 48 dpi, against the picture kept beside the tests.
TEST_F(ObjectTableDrawing, AConvertedCalendarIsDrawn)
{
    ImportDocumentOf<RealFontPreviewDocument> d(4);
    ASSERT_EQ(d.Import(CalendarTable()), 0);
    DibContext dib(528, 408, 1, 2);
    d.DrawPage(dib);
    ScopedTempDir dir("orv-older");
    const std::string shot = (dir.path() / "older_calendar.png").string();
    ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), shot.c_str()));
    orvtest::ExpectPngMatchesFixture(
        shot, std::string(ORV_SOURCE_DIR) + "/tests/graphics/conversion/fixtures/older_calendar.png");
}
