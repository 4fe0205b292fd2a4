/*
 * Converts a document of the older object-table format into records and page objects of an open
 * database. ImportObjectTable starts one converter run, which fills in the preview and the
 * directory, builds card panels or a calendar where the document's kind asks for them, and then
 * walks the item list recursively. The early steps set the kind, page list, panels and calendar
 * that decide where later items go, so they must come first. Faces, layouts and pictures that
 * several items may share remember in `converted` the record made from them, so a later use adds a
 * reference, not a second record.
 */
#include "graphics/conversion/objecttableimport.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/graphicimportinfo.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/objecttable.h"
#include "pageobjects/pagerecord.h"
#include "storage/bitmapdatarecord.h"
#include "storage/byteorder.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/memorymanager.h"
#include "storage/namedrecord.h"
#include "text/calendar/calendarobject.h"
#include "text/flow/textframeobject.h"
#include "text/model/characterformat.h"
#include "text/model/framerecord.h"
#include "text/model/styledescriptors.h"
#include "text/model/textblockrecord.h"
#include "text/model/textrecord.h"

namespace {

// Values of the directory's kind that change the conversion: cards get panel groups, calendars a
// calendar object, and banners a fixed text frame. Other kinds take the plain path.
enum : int16_t { DOCUMENT_CARD = 2, DOCUMENT_BANNER = 3, DOCUMENT_CALENDAR = 4 };

// Gets rid of an object that no list has taken over. Its references are released before the memory
// goes. Null is accepted, so callers can pass on the result of a failed creation.
void Discard(CDocumentObject* object)
{
    if (object) {
        object->ReleaseReferences();
        delete object;
    }
}

// Picks the error to report after a failed creation: the call's own, else the one the database
// remembers, else out of memory. The answer is therefore nonzero even when the creator reported
// success but the object had the wrong type.
ERRORCODE LastError(CDocumentDatabase* database, ERRORCODE made)
{
    if (made)
        return made;
    return database->m_lastError ? database->m_lastError : ERRORCODE_OutOfMemory;
}

// The state of one conversion. The page, panel and calendar pointers are borrowed: objects added
// to the page are not deleted from here.
class CObjectTableImport {
public:
    CObjectTableImport(CStorageDevice* device, CDocumentDatabase* database) : m_reader(device), m_database(database)
    {}

    ERRORCODE Run(const PanelTableEntry* panels, const int16_t* margins);

private:
    ERRORCODE ImportPreview();
    ERRORCODE SetUpDirectory();
    ERRORCODE MakePanels(const PanelTableEntry* panels, const int16_t* margins);
    ERRORCODE MakeCalendar();
    void ConvertList(const std::vector<CObjectTableItem>& items, CPageObjectList* target, int depth);
    ERRORCODE ConvertItem(const CObjectTableItem& item, CPageObjectList* target, int depth);
    ERRORCODE MakePicture(const CObjectTableItem& item, int16_t type, CPageObject** made);
    LONG GraphicWithoutFile(const CObjectTablePictureReference& reference, ERRORCODE* error);
    ERRORCODE MakeText(const CObjectTableItem& item, CPageObject** made);
    ERRORCODE ApplyCalendarStyle(const CObjectTableItem& item, BOOL weekdays);
    ERRORCODE TextStyleOf(int16_t frameNumber, CTextStyle& style);
    ERRORCODE FormatOf(const CObjectTableText& text, CCharacterFormat& format);
    LONG FaceOf(int16_t faceObject);
    // A use of the shared inset layout record made from the older layout; 0 when there is none.
    LONG LayoutOf(int16_t layoutObject, int16_t objectType);
    void Place(CPageObject* object, const CObjectTableItem& item, CPageObjectList* target, BOOL alwaysAppend);

    CObjectTableReader m_reader;
    CDocumentDatabase* m_database;
    // Zero until SetUpDirectory copies the kind from the directory record.
    int16_t m_kind = 0;
    // Points into the page record, which this class neither locks nor frees, so that page must
    // stay loaded until Run returns.
    CPageObjectList* m_page = nullptr;
    CCalendarObject* m_calendar = nullptr;
    // TRUE from the calendar's creation until the first group item. Meanwhile new page items are
    // put before the calendar in the list, apart from those Place is told to append.
    BOOL m_belowCalendar = FALSE;
    // This flag and the next let one text item give the weekday style and one the day style; later
    // candidates are ignored.
    BOOL m_weekdayStyleApplied = FALSE;
    BOOL m_dayStyleApplied = FALSE;
    // Indexed by an item's member number, 0 to 3. An entry is null when the document is no card or
    // that panel could not be made.
    CGroupObject* m_panels[4] = {};
};

// Keeps the first error in `result` but goes on wherever later steps can still work, so a damaged
// preview does not cost the user the page's items.
ERRORCODE CObjectTableImport::Run(const PanelTableEntry* panels, const int16_t* margins)
{
    if (const ERRORCODE error = m_reader.Open())
        return error;
    ERRORCODE result = ImportPreview();
    // Without the directory there is no page list to fill, so this failure ends the run. An
    // earlier preview error still takes precedence in the answer.
    if (const ERRORCODE error = SetUpDirectory())
        return result ? result : error;
    if (m_kind == DOCUMENT_CARD)
        if (const ERRORCODE error = MakePanels(panels, margins); error && !result)
            result = error;
    if (m_kind == DOCUMENT_CALENDAR)
        if (const ERRORCODE error = MakeCalendar(); error && !result)
            result = error;
    // An unreadable item list is not reported: the page simply gets no items from it.
    CObjectTableItemList* list = nullptr;
    if (m_reader.Get(m_reader.Root()->itemList, OTK_ITEM_LIST, &list) == 0)
        ConvertList(list->items, m_page, 0);
    // The panels were laid out empty, so their bounds are brought up to date once the walk has
    // added the members.
    if (m_kind == DOCUMENT_CARD)
        for (CGroupObject* group : m_panels)
            if (group)
                group->UpdateBounds(FALSE);
    // Comes last because the walk may have applied the weekday and day styles on which the
    // calendar was not yet built.
    if (m_calendar)
        m_calendar->RebuildGrid(0);
    return result;
}

ERRORCODE CObjectTableImport::ImportPreview()
{
    // The preview is optional and sits in entry 0 when present, so another kind of entry there is
    // no error.
    if (m_reader.KindOfEntry(0) != OTK_PREVIEW)
        return ERRORCODE_None;
    CObjectTablePreview* preview = nullptr;
    if (const ERRORCODE error = m_reader.Get(0, OTK_PREVIEW, &preview))
        return error;
    ERRORCODE error = 0;
    CDatabaseRecord* locked = m_database->LockRecord(1, &error, CBitmapDataRecord::kType, FALSE);
    auto* record = dynamic_cast<CBitmapDataRecord*>(locked);
    if (!record) {
        // The lock can succeed on a record of another class; it must still be released before the
        // error is returned.
        if (locked)
            ReleaseRecord(locked);
        return error ? error : ERRORCODE_WrongType;
    }
    // Without bits, or with a zero dimension, the bitmap is left as it was and just the
    // description below is set.
    if (preview->hasBits && preview->width && preview->height) {
        record->Init(static_cast<int16_t>(preview->width), static_cast<int16_t>(preview->height),
                     static_cast<int16_t>(preview->value1), static_cast<int16_t>(preview->value2), 0);  // one bit a pixel
        const LONG size = record->GetRawSize();
        // The allocation takes a 16-bit size, so a larger preview is skipped without an error
        // rather than cut down to its low 16 bits.
        if (size > 0 && size <= 0xFFFF) {
            auto* block = static_cast<BYTE*>(ProgramAlloc(static_cast<uint16_t>(size)));
            if (!block) {
                error = ERRORCODE_OutOfMemory;
            } else {
                // Rows as the record lays them out, from the table's rows padded to even lengths.
                std::memset(block, 0xFF, static_cast<size_t>(size));
                // The two row lengths can differ. With 3 bytes a row in the record and 4 in the
                // table, 3 bytes are copied while the source advances by 4. The loop stops at the
                // last complete source row, and what is not copied keeps the 0xFF fill.
                const size_t rowBytes = static_cast<size_t>(record->GetRawRowBytes());
                const size_t fromRow = preview->RowBytes();
                for (size_t y = 0; y < preview->height && (y + 1) * fromRow <= preview->rows.size(); ++y)
                    std::memcpy(block + y * rowBytes, preview->rows.data() + y * fromRow, std::min(rowBytes, fromRow));
                error = record->SetBits(block);
            }
        }
    }
    if (!error)
        error = record->SetDescription(preview->name.c_str());
    ReleaseRecord(record, TRUE);
    return error;
}

// Reads the document's kind and writes the older page size and orientation into the directory,
// then finds the page list the items go to. Panels, calendar and items depend on what it sets.
ERRORCODE CObjectTableImport::SetUpDirectory()
{
    ERRORCODE error = 0;
    auto* directory = dynamic_cast<CDocumentDirectory*>(
        m_database->LockRecord(CDocumentDatabase::kDirectoryNumber, &error, CDocumentDatabase::kDirectoryType, FALSE));
    if (!directory)
        return error ? error : ERRORCODE_NotFound;
    const CObjectTableRoot* root = m_reader.Root();
    m_kind = directory->m_kind;
    directory->m_orientation = static_cast<int16_t>(root->orientation);
    directory->m_pageWidth = root->pageWidth;
    directory->m_pageHeight = root->pageHeight;
    if (m_kind == DOCUMENT_CARD)
        directory->m_reserved1 = 0;  // the variant
    // The page at index -1 is tried first and page 0 is the fallback. If neither is a page record,
    // m_page stays null and the run ends with ERRORCODE_NotOpen.
    auto* page = dynamic_cast<CPageRecord*>(directory->GetPageData(-1));
    if (!page)
        page = dynamic_cast<CPageRecord*>(directory->GetPageData(0));
    m_page = page ? &page->m_objects : nullptr;
    ReleaseRecord(directory, TRUE);
    return m_page ? ERRORCODE_None : ERRORCODE_NotOpen;
}

// Makes the four panel groups and adds them to the page. A failure stops the loop: panels already
// made stay, the others remain null, and Place discards items meant for those.
ERRORCODE CObjectTableImport::MakePanels(const PanelTableEntry* panels, const int16_t* margins)
{
    const CObjectTableRoot* root = m_reader.Root();
    for (int16_t i = 0; i < 4; ++i) {
        // The full page is the starting rectangle, and it stays so for each group when no panel
        // table was passed.
        RECT r{0, 0, root->pageWidth, root->pageHeight};
        if (panels)
            GetPanelRect(&r, root->pageWidth, root->pageHeight, i, margins, panels);
        CDocumentObject* made = nullptr;
        const ERRORCODE error = m_database->CallObjectCreator(OBJECT_GROUP, reinterpret_cast<LPARAM>(&r), &made);
        auto* group = dynamic_cast<CGroupObject*>(made);
        if (error || !group) {
            Discard(made);
            return LastError(m_database, error);
        }
        // The group's member number equals its index, the same number by which Place matches items
        // to panels.
        group->m_common.m_memberNumber = i;
        group->PlaceInRect(nullptr, 0);
        m_page->AddTail(group);
        m_panels[i] = group;
    }
    return ERRORCODE_None;
}

ERRORCODE CObjectTableImport::MakeCalendar()
{
    const CObjectTableRoot* root = m_reader.Root();
    // Object numbers start above zero here, so a calendar document whose root names no calendar is
    // reported as a broken chain.
    if (root->calendar <= 0)
        return ERRORCODE_BadChain;
    CObjectTableCalendar* description = nullptr;
    if (const ERRORCODE error = m_reader.Get(root->calendar, OTK_CALENDAR, &description))
        return error;
    CCalendarInfo info;
    // The stored description has the older, fixed size, so that size is passed to Load instead of
    // the current one.
    if (const ERRORCODE error = info.Load(description->description.data(), CCalendarInfo::kOlderStoredSize))
        return error;
    CalendarCreation creation{&info, RECT{0, 0, root->pageWidth, root->pageHeight}, 0};
    CDocumentObject* made = nullptr;
    const ERRORCODE error = m_database->CallObjectCreator(OBJECT_CALENDAR, reinterpret_cast<LPARAM>(&creation), &made);
    auto* calendar = dynamic_cast<CCalendarObject*>(made);
    if (error || !calendar) {
        Discard(made);
        return LastError(m_database, error);
    }
    calendar->m_common.m_memberNumber = kFixedFrameMember;
    m_page->AddTail(calendar);
    m_calendar = calendar;
    // From here on, page items go before the calendar until a group item is met.
    m_belowCalendar = TRUE;
    return ERRORCODE_None;
}

// ConvertItem's result is dropped, so an item that fails is left out and its siblings are still
// converted.
void CObjectTableImport::ConvertList(const std::vector<CObjectTableItem>& items, CPageObjectList* target, int depth)
{
    for (const CObjectTableItem& item : items)
        ConvertItem(item, target, depth);
}

// Answers a database face number carrying one use that the caller must release, or 0 when the face
// object is unreadable, unnamed or could not be added.
LONG CObjectTableImport::FaceOf(int16_t faceObject)
{
    CObjectTableFaceName* face = nullptr;
    if (m_reader.Get(faceObject, OTK_FACE_NAME, &face) != 0 || face->name.empty())
        return 0;
    ERRORCODE error = 0;
    // The face was already added for an earlier text, so one more use of the same record is
    // counted.
    if (face->converted > 0) {
        m_database->AddRefFontFace(face->converted, 0);
        return face->converted;
    }
    const LONG number = m_database->AddFontFaceRef(face->name.c_str(), 0, &error);
    if (number > 0)
        face->converted = number;
    return number > 0 ? number : 0;
}

// Works like FaceOf: the first call makes the layout record and remembers its number, later ones
// add a use. The object type matters just for the call that makes the record.
LONG CObjectTableImport::LayoutOf(int16_t layoutObject, int16_t objectType)
{
    CObjectTableInsetLayout* layout = nullptr;
    if (m_reader.Get(layoutObject, OTK_INSET_LAYOUT, &layout) != 0)
        return 0;
    if (layout->converted > 0)
        return m_database->AddRefLayoutRecord(layout->converted) == 0 ? layout->converted : 0;
    // An older area is the current one's fourteen bytes: the flags, then the four edges and
    // the two reserved words in pairs.
    std::vector<InsetArea> areas;
    for (const CObjectTableInsetArea& older : layout->areas) {
        InsetArea area;
        area.m_flags = older.value;
        // Each stored long holds two signed 16-bit edges, the low word first. For example
        // 0xFFF00010 gives left 16 and top -16. The unsigned cast keeps the shift free of sign
        // bits, and the cast to int16_t brings the sign back.
        area.m_left = static_cast<int16_t>(older.values[0] & 0xFFFF);
        area.m_top = static_cast<int16_t>((static_cast<uint32_t>(older.values[0]) >> 16) & 0xFFFF);
        area.m_right = static_cast<int16_t>(older.values[1] & 0xFFFF);
        area.m_bottom = static_cast<int16_t>((static_cast<uint32_t>(older.values[1]) >> 16) & 0xFFFF);
        areas.push_back(area);
    }
    const LONG number = m_database->AddLayoutRecordRef(layout->name.c_str(), objectType, areas.data(),
                                                       static_cast<int>(areas.size()));
    if (number > 0)
        layout->converted = number;
    return number > 0 ? number : 0;
}

// The attribute block of an older text (its bytes 8 to 51) as a character format.
ERRORCODE CObjectTableImport::FormatOf(const CObjectTableText& text, CCharacterFormat& format)
{
    const uint8_t* a = text.attributes.data();
    // Clearing first matters because the older block does not cover the whole format: bytes 46 to
    // 69, for instance, are not written below.
    std::memset(format.m_block, 0, sizeof format.m_block);
    if (const int16_t faceObject = static_cast<int16_t>(GetWord(a + 8)); faceObject > 0)
        if (const LONG face = FaceOf(faceObject)) {
            format.SetFace(face);
            // Gives back the use FaceOf counted, so the format has to hold its own from SetFace
            // on. Without this, each converted text would leave a use behind.
            m_database->ReleaseFontFace(face, 0);
        }
    format.SetShort(4, static_cast<int16_t>(GetWord(a + 10)));
    format.SetLong(6, GetLong(a + 12));
    format.SetLong(10, GetLong(a + 16));
    std::memcpy(format.m_block + 14, a + 20, 4);
    // Six words move from offsets 24 to 34 of the older block to offsets 18 to 28 of the format.
    for (int i = 0; i < 6; ++i)
        format.SetShort(18 + 2 * i, static_cast<int16_t>(GetWord(a + 24 + 2 * i)));
    format.SetLong(30, GetLong(a + 36));
    std::memcpy(format.m_block + 34, a + 40, 4);
    // The first eight bytes of the older block go to offsets 38 to 45. MakeText later reads the
    // word at 40 back as the vertical alignment.
    format.SetShort(38, static_cast<int16_t>(GetWord(a + 0)));
    format.SetShort(40, static_cast<int16_t>(GetWord(a + 2)));
    std::memcpy(format.m_block + 42, a + 4, 4);
    format.SetLong(70, -1);
    return ERRORCODE_None;
}

// Follows the frame to its text and turns that text's attributes into a style. The characters are
// not used and no page object is made.
ERRORCODE CObjectTableImport::TextStyleOf(int16_t frameNumber, CTextStyle& style)
{
    CObjectTableTextFrame* frame = nullptr;
    if (const ERRORCODE error = m_reader.Get(frameNumber, OTK_TEXT_FRAME, &frame))
        return error;
    CObjectTableText* text = nullptr;
    if (const ERRORCODE error = m_reader.Get(frame->text, OTK_TEXT, &text))
        return error;
    CCharacterFormat format(m_database);
    FormatOf(*text, format);
    style.SetFromTextAttributes(AttributesOf(format));
    return ERRORCODE_None;
}

ERRORCODE CObjectTableImport::ApplyCalendarStyle(const CObjectTableItem& item, BOOL weekdays)
{
    BOOL& applied = weekdays ? m_weekdayStyleApplied : m_dayStyleApplied;
    // Does nothing without a calendar or once this style has been taken, so the first usable item
    // decides.
    if (!m_calendar || applied)
        return ERRORCODE_None;
    CTextStyle style(m_database);
    style.SetDefault();
    // Returns before the flag is set, so after an unreadable item the next one can still give the
    // style. A failure in applying it below does count as the one use.
    if (const ERRORCODE error = TextStyleOf(item.object, style))
        return error;
    const ERRORCODE error = weekdays ? m_calendar->ApplyWeekdayStyle(style, TRUE) : m_calendar->ApplyDayStyle(style, TRUE);
    applied = TRUE;
    return error;
}

// Builds the frame, then its frame record, then its text, and flows it last. The frame is handed
// out through `made` as soon as it exists, so after a later failure ConvertItem discards the
// half-built object.
ERRORCODE CObjectTableImport::MakeText(const CObjectTableItem& item, CPageObject** made)
{
    CObjectTableTextFrame* frame = nullptr;
    if (const ERRORCODE error = m_reader.Get(item.object, OTK_TEXT_FRAME, &frame))
        return error;
    CObjectTableText* text = nullptr;
    if (const ERRORCODE error = m_reader.Get(frame->text, OTK_TEXT, &text))
        return error;
    TextFrameParams params;
    params.m_rect = item.rect;
    params.m_flags = frame->frameFlags;
    CDocumentObject* object = nullptr;
    ERRORCODE error = m_database->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &object);
    auto* textFrame = dynamic_cast<CTextFrameObject*>(object);
    if (error || !textFrame) {
        Discard(object);
        return LastError(m_database, error);
    }
    *made = textFrame;
    CCharacterFormat format(m_database);
    FormatOf(*text, format);
    if (CFrameRecord* record = textFrame->GetFrameRecord(&error)) {
        record->m_fitWidth = frame->fitWidth;
        record->m_fitHeight = frame->fitHeight;
        // FormatOf put the second word of the older attributes at offset 40.
        record->m_verticalAlign = format.Short(40);
        ReleaseRecord(record, TRUE);
    } else {
        return error;
    }
    std::vector<WORD> codes;
    codes.reserve(text->characters.size());
    for (uint16_t c : text->characters)
        codes.push_back(MapOlderCharacter(c));
    std::vector<OldStyleHolder> holders;
    std::vector<LONG> faces;
    for (const CObjectTableStyleChange& change : text->changes) {
        OldStyleHolder holder;
        holder.m_position = static_cast<int16_t>(change.position);
        holder.m_kind = static_cast<WORD>(change.kind & 0x7FFF);
        holder.m_value = static_cast<LONG>(change.value);
        if (change.kind == 0) {
            // A change of kind 0 names a face object of the older file in its low word, which is
            // replaced by the database's face number. The use is noted in `faces` for release
            // after the text is built; a face that gives 0 has none to release.
            holder.m_value = FaceOf(static_cast<int16_t>(change.value & 0xFFFF));
            if (holder.m_value > 0)
                faces.push_back(holder.m_value);
        }
        holders.push_back(holder);
    }
    CTextRecord* record = textFrame->GetTextRecord(&error);
    if (!record)
        error = error ? error : ERRORCODE_NotFound;
    else {
        error = record->BuildFromOlderText(AttributesOf(format), codes.data(), static_cast<LONG>(codes.size()),
                                           holders.data(), static_cast<LONG>(holders.size()));
        ReleaseRecord(record, TRUE);
    }
    // The text holds its own uses of the faces it names now.
    for (LONG face : faces)
        m_database->ReleaseFontFace(face, 0);
    // Tested after the releases above, so the temporary face uses are given back on failure too.
    if (error)
        return error;
    return textFrame->FlowRange(0, -1);
}

ERRORCODE CObjectTableImport::MakePicture(const CObjectTableItem& item, int16_t type, CPageObject** made)
{
    CObjectTablePictureReference* reference = nullptr;
    if (const ERRORCODE error = m_reader.Get(item.object, OTK_PICTURE_REFERENCE, &reference))
        return error;
    CDocumentObject* object = nullptr;
    const ERRORCODE error = m_database->CallObjectCreator(type, 0, &object);
    auto* picture = dynamic_cast<CPictureObject*>(object);
    if (error || !picture) {
        Discard(object);
        return LastError(m_database, error);
    }
    *made = picture;
    picture->m_picture.m_background = item.value1;
    picture->m_picture.m_color = item.value2;
    LONG number = 0;
    if (reference->converted > 0) {
        if (m_database->AddRefGraphicRecord(reference->converted) == 0)
            number = reference->converted;
    } else {
        // Starting with this error sends a reference without a path straight to
        // GraphicWithoutFile.
        ERRORCODE error = ERRORCODE_NoName;
        if (!reference->path.empty()) {
            CGraphicImportInfo import;
            import.m_fileName = reference->path.c_str();
            import.m_virtual_name = reference->name.c_str();
            // Cleared first, so that LastError below reports this import's failure and not one
            // left from an earlier call.
            m_database->m_lastError = 0;
            number = m_database->AddGraphicRecordRef(&import);
            error = number > 0 ? ERRORCODE_None : LastError(m_database, 0);
        }
        // These errors lead to the record without a file. Others, such as running out of memory,
        // leave the picture without a graphic.
        if (error == ERRORCODE_NotFound || error == ERRORCODE_NoName || error == ERRORCODE_TypeOutOfRange)
            number = GraphicWithoutFile(*reference, &error);
        // A record made without its file is remembered as well, so later items with the same
        // reference share it and the import is not tried again.
        if (number > 0)
            reference->converted = number;
    }
    // A picture whose graphic could not be made at all stays, drawn as a placeholder.
    if (number > 0)
        picture->SetGraphicRecord(number);
    return ERRORCODE_None;
}

// A graphic whose file is gone, kept under its file name with what the older document knew
// of it: its kind, size and the one-bit preview, which then draws in its place.
LONG CObjectTableImport::GraphicWithoutFile(const CObjectTablePictureReference& reference, ERRORCODE* error)
{
    // The new record is filled step by step, each step running only while the error is zero, and
    // deleted at the end if one failed.
    CDatabaseRecord* made = nullptr;
    *error = m_database->NewRecord(CGraphicRecord::kType, 0, &made);
    auto* graphic = dynamic_cast<CGraphicRecord*>(made);
    if (*error || !graphic) {
        if (made)
            DeleteLockedRecord(made);
        *error = *error ? *error : ERRORCODE_WrongType;
        return 0;
    }
    graphic->m_graphic_kind = static_cast<int16_t>(reference.graphicKind);
    // This one use belongs to the picture for which the caller asked.
    graphic->m_useCount = 1;
    graphic->m_x_resolution = static_cast<int16_t>(reference.graphicValue1);
    graphic->m_y_resolution = static_cast<int16_t>(reference.graphicValue2);
    graphic->m_width = static_cast<int16_t>(reference.previewWidth);
    graphic->m_height = static_cast<int16_t>(reference.previewHeight);
    graphic->m_stamp = kMissingFileStamp;
    // The preview counts when its flag is 1 and its stored bits are at least as long as the mask
    // the record expects; shorter data would be read past its end.
    const BOOL preview = reference.previewFlag == 1 && graphic->GetMaskSize() > 0 &&
                         reference.previewBits.size() >= static_cast<size_t>(graphic->GetMaskSize());
    graphic->m_state = preview ? GRAPHIC_STATE_MASKED : GRAPHIC_STATE_EXAMINED;
    *error = graphic->SetName(reference.name.empty() ? nullptr : reference.name.c_str());
    if (!*error)
        *error = graphic->SetFileReference(reference.path.c_str());
    if (!*error && preview)
        *error = graphic->SetMaskBits(reference.previewBits.data());
    // The reader keeps its kind's stored block; there is no file for it to examine.
    if (!*error)
        *error = graphic->CreateReader(TRUE);
    CDocumentDirectory* directory = nullptr;
    if (!*error) {
        // The record is entered in the directory's list of graphics as the last step that can
        // fail, so a record deleted below has no entry there.
        directory = dynamic_cast<CDocumentDirectory*>(
            m_database->LockRecord(CDocumentDatabase::kDirectoryNumber, error, CDocumentDatabase::kDirectoryType, FALSE));
        if (!directory)
            *error = *error ? *error : ERRORCODE_NotFound;
        else if ((*error = directory->AppendEntry(CDocumentDirectory::Graphics, graphic->GetNumber())) == 0)
            MarkRecordChanged(directory);
        if (directory)
            ReleaseRecord(directory, !*error);
    }
    if (*error) {
        DeleteLockedRecord(graphic);
        return 0;
    }
    // Read before the release, after which the pointer must not be used.
    const LONG number = graphic->GetNumber();
    ReleaseRecord(graphic, TRUE);
    return number;
}

// Takes over the object in every case: it goes into a panel or a list, or is deleted. Callers must
// not touch it afterwards without knowing which.
void CObjectTableImport::Place(CPageObject* object, const CObjectTableItem& item, CPageObjectList* target,
                               BOOL alwaysAppend)
{
    // Card items go into the panel their member number names, so member 2 lands in the third
    // group. An item with another number, or whose panel is null, is discarded.
    if (m_kind == DOCUMENT_CARD && target == m_page) {
        if (item.member >= 0 && item.member < 4 && m_panels[item.member]) {
            m_panels[item.member]->AddMember(object);
            return;
        }
        Discard(object);
        return;
    }
    // Applies to items met before the first group item; they precede the calendar in the page's
    // list. Others go to the end.
    if (!alwaysAppend && m_belowCalendar && m_calendar && target == m_page)
        target->InsertBefore(object, m_calendar);
    else
        target->AddTail(object);
    // Items of a calendar's member group belong to that group.
    if (m_calendar && target != m_page)
        for (WORD number : {CALENDAR_GROUP_DECOR, CALENDAR_GROUP_PICTURES, CALENDAR_GROUP_TEXTS})
            if (CGroupObject* group = m_calendar->FindGroup(number); group && &group->m_members == target)
                object->m_pOwnerGroup = group;
}

// Converts one item in a fixed order: create, set rectangle, numbers and flags, attach the layout,
// then place. Groups, calendar style texts and calendar fills return early without making an
// object.
ERRORCODE CObjectTableImport::ConvertItem(const CObjectTableItem& item, CPageObjectList* target, int depth)
{
    // A group makes no object of its own. Its children go into the matching calendar group, or
    // otherwise into the same list as the group itself.
    if (item.kind == OTI_GROUP) {
        m_belowCalendar = FALSE;
        CPageObjectList* nested = target;
        if (m_calendar && (item.member == CALENDAR_GROUP_DECOR || item.member == CALENDAR_GROUP_PICTURES ||
                           item.member == CALENDAR_GROUP_TEXTS))
            if (CGroupObject* group = m_calendar->FindGroup(static_cast<WORD>(item.member)))
                nested = &group->m_members;
        // Bounds the recursion: children of groups nested deeper than the limit are left out.
        if (depth < CObjectTableReader::kMaxNesting)
            ConvertList(item.children, nested, depth + 1);
        return ERRORCODE_None;
    }
    if (item.kind == OTI_TEXT) {
        // Members 101 to 199 give the weekday style and 200 to 299 the day style, so 150 passes
        // TRUE and 200 passes FALSE. These items make no text frame.
        if (item.member >= 101 && item.member <= 299)
            return ApplyCalendarStyle(item, item.member < 200);
    }
    if (item.kind == OTI_FILL && m_kind == DOCUMENT_CALENDAR)
        return ERRORCODE_None;

    CPageObject* made = nullptr;
    ERRORCODE error = 0;
    switch (item.kind) {
    case OTI_PICTURE: error = MakePicture(item, OBJECT_PICTURE, &made); break;
    case OTI_OLD_PICTURE: error = MakePicture(item, 4, &made); break;
    case OTI_TEXT: error = MakeText(item, &made); break;
    case OTI_FILL: {
        FillDescription description;
        description.m_rect = item.rect;
        description.m_tint = item.fillValue;
        description.m_reservedLong = item.value1;
        description.m_color = item.value2;
        CDocumentObject* object = nullptr;
        error = m_database->CallObjectCreator(OBJECT_FILL, reinterpret_cast<LPARAM>(&description), &object);
        made = dynamic_cast<CPageObject*>(object);
        if (!made) {
            Discard(object);
            error = LastError(m_database, error);
        }
        break;
    }
    default: return ERRORCODE_TypeOutOfRange;
    }
    // The one place where a partly built picture or text is cleaned up. A null object without an
    // error still gives a nonzero result.
    if (error || !made) {
        Discard(made);
        return error ? error : ERRORCODE_Unexpected;
    }
    // The cast is null for objects that are not placed ones, which keep the rectangle they were
    // created with. This must precede PlaceInRect below.
    auto* placed = dynamic_cast<CPlacedObject*>(made);
    if (placed)
        placed->SetUnrotatedRect(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
    made->m_common.m_memberNumber = item.member;
    made->m_common.m_handleFlags = item.handleFlags;
    made->m_common.m_objectFlags = item.objectFlags;
    // The value -2 is stored directly, as it names no layout object to convert. Positive values go
    // through LayoutOf, and the rest leave the object's own setting alone.
    if (item.insetLayout == -2)
        made->m_common.m_layoutRecord = -2;
    else if (item.insetLayout > 0)
        if (const LONG layout = LayoutOf(item.insetLayout, made->GetType()); layout > 0)
            made->SetLayoutRecord(layout);
    // Must follow the copying of the item's flags, since it replaces the handle flags and adds to
    // the object flags.
    if (item.kind == OTI_OLD_PICTURE) {
        made->m_common.m_handleFlags = 0x21;
        made->m_common.m_objectFlags |= OBJECT_IMAGE_ONLY;
    }
    if (item.kind == OTI_TEXT && item.member == CALENDAR_MEMBER_TITLE) {
        made->m_common.m_defaultValue1 = 2;
        made->m_common.m_defaultValue2 = 0;
        made->m_common.m_handleFlags = 0x21;
    }
    made->PlaceInRect(nullptr, 0);
    // The object may be deleted in here when it belongs to no card panel, so `made` is not used
    // after this call.
    Place(made, item, target, item.kind == OTI_OLD_PICTURE || item.kind == OTI_FILL);
    // A banner has no calendar, so Place appended the text and the list's last object is the one
    // just made.
    if (m_kind == DOCUMENT_BANNER && item.kind == OTI_TEXT)
        if (CPageObject* last = target->Last()) {
            last->m_common.m_memberNumber = kFixedFrameMember;
            last->m_common.m_handleFlags = 0x21;
            last->m_common.m_defaultValue1 = 2;
            last->m_common.m_defaultValue2 = 0;
        }
    return ERRORCODE_None;
}

}  // namespace

ERRORCODE ImportObjectTable(CStorageDevice* device, const PanelTableEntry* panels, const int16_t* margins,
                            CDocumentDatabase* database)
{
    // A null panel table or null margins are passed on, but nothing can be done without a device
    // and a database.
    if (!device || !database)
        return ERRORCODE_NotOpen;
    CObjectTableImport import(device, database);
    return import.Run(panels, margins);
}
