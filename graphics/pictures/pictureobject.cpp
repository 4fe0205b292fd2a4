/*
 * Keeps a picture on the page, which names a graphic record by number, and draws it. Draw clips
 * the area, tries the image cache, then locks the record for DrawGraphic, which chooses a source
 * by the record's state and kind; raster images pass through RenderSource to the renderer. A
 * drawing can be taken up again with the CRenderResult it returned, so a path that does not pass
 * the continuation on must delete it. A number above 0 in m_picture.m_graphic stands for one
 * counted use of the record, which copying, saved states and release all have to keep in balance.
 */
#include "graphics/pictures/pictureobject.h"

#include "graphics/pictures/vectorpictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/pipeline/imagecache.h"
#include "graphics/records/graphicrecord.h"
#include "graphics/vector/cgmplayer.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/color.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/memorystoragefile.h"
#include "storage/storagedevice.h"

namespace {

// While these hooks are null, vector graphics get the solid placeholder and transparent pictures
// are not composed off screen.
VectorPictureDrawer g_vector_drawer = nullptr;
PageBeneathDrawer g_page_beneath = nullptr;
BOOL g_fast_bitmaps = FALSE;

// The question mark of pictures whose graphic cannot be read.
const uint16_t kQuestionMark[8] = {0x3C, 0x66, 0x66, 0x0C, 0x18, 0x00, 0x18, 0x00};

// IsOpaque has a shorter list of its own, without GRAPHIC_TIFF_OLD and GRAPHIC_PSD; a kind added
// here is not taken as opaque there.
bool IsRasterKind(int16_t kind)
{
    switch (kind) {
    case GRAPHIC_TIFF:
    case GRAPHIC_PCX:
    case GRAPHIC_GIF:
    case GRAPHIC_CUT:
    case GRAPHIC_TIFF_OLD:
    case GRAPHIC_BMP:
    case GRAPHIC_PHOTOCD:
    case GRAPHIC_JPEG:
    case GRAPHIC_PSD: return true;
    default: return false;
    }
}

bool IsVectorKind(int16_t kind) { return kind == GRAPHIC_CGM || kind == GRAPHIC_WPG || kind == GRAPHIC_WMF; }

// A one-bit image kept in the graphic record. It fills no palette: its bits of 0 are the
// default palette's black and 1 its white, which the recolouring of the drawing shows in the
// picture colour and the background, as a monochrome bitmap stretched with those text and
// background colours does.
class COneBitSource : public CImageSource {
public:
    // The bits are borrowed: the record they come from must stay locked while the source is in
    // use.
    COneBitSource(const uint8_t* bits, int16_t width, int16_t height) : m_bits(bits), m_width(width), m_height(height)
    {}
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = 0;
        info->m_bits = 1;
        info->m_planes = 1;
        info->m_width = m_width;
        info->m_height = m_height;
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        if (!m_bits || first < 0 || count < 0 || first + count > m_height)
            return ERRORCODE_OutOfRange;
        // Rows are padded to whole bytes: a width of 10 takes 2 bytes, so row 3 starts at byte 6.
        const size_t row = static_cast<size_t>((m_width + 7) / 8);
        std::memcpy(dest, m_bits + row * static_cast<size_t>(first), row * static_cast<size_t>(count));
        return ERRORCODE_None;
    }

private:
    const uint8_t* m_bits;
    int16_t m_width, m_height;
};

// A packed DIB the record holds in memory, read as a BMP file.
struct MemoryBmp {
    uint8_t header[14]{};
    CMemoryStorageFile file{FALSE};
    // Declared after the file it reads through, so that it is destroyed before it.
    std::unique_ptr<CBmpFileSource> source;
    explicit MemoryBmp(BITMAPINFOHEADER* dib)
    {
        // On failure source stays null, which DrawGraphic tests before drawing.
        if (MakeBmpMemoryFile(dib, header, &file) == ERRORCODE_None)
            source = std::make_unique<CBmpFileSource>(&file);
    }
};

ERRORCODE CreatePicture(int16_t type, CObjectTypeRegistry* registry, LPARAM data, CDocumentObject** object)
{
    // The cast is unchecked: the registry passed in has to be a document database.
    auto* database = static_cast<CDocumentDatabase*>(registry);
    CPictureObject* picture =
        type == 4 ? new (std::nothrow) COldPictureObject(database) : new (std::nothrow) CPictureObject(database);
    *object = picture;
    if (!picture)
        return ERRORCODE_OutOfMemory;
    // Without data the picture starts with no graphic and an unset size.
    if (data) {
        // Bytes lent for the creation only (a pasted bitmap) stay with the document as a copy.
        CGraphicImportInfo import = *reinterpret_cast<const CGraphicImportInfo*>(data);
        if (import.m_device && !import.m_compress)
            import.m_embed = 1;
        const LONG number = database->AddGraphicRecordRef(&import);
        if (number <= 0) {
            // The caller must not see a half-made object, so the pointer is cleared along with the
            // deletion.
            delete picture;
            *object = nullptr;
            return database->m_lastError ? database->m_lastError : ERRORCODE_Unexpected;
        }
        // The use counted by AddGraphicRecordRef passes to the picture here; ReleaseReferences
        // gives it back.
        picture->SetGraphicRecord(number);
        SIZE natural;
        if (picture->GetNaturalSize(&natural))
            picture->SetUnrotatedRect(0, 0, natural.cx, natural.cy);
    }
    return ERRORCODE_None;
}

}  // namespace

// Packs into 20 bytes at fixed places. Unpack uses the same offsets, and stored documents depend
// on them, so a change here must be made in both and breaks the reading of existing data.
void PictureData::Pack(uint8_t* b) const
{
    PutWord(b + 0, m_bandCacheCount);
    PutWord(b + 2, m_option1);
    PutLong(b + 4, m_graphic);
    PutLong(b + 8, m_background);
    PutLong(b + 12, m_color);
    PutWord(b + 16, m_option2);
    PutWord(b + 18, m_option3);
}

void PictureData::Unpack(const uint8_t* b)
{
    m_bandCacheCount = GetWord(b + 0);
    m_option1 = GetWord(b + 2);
    m_graphic = GetLong(b + 4);
    m_background = GetLong(b + 8);
    m_color = GetLong(b + 12);
    m_option2 = GetWord(b + 16);
    m_option3 = GetWord(b + 18);
}

void SetVectorPictureDrawer(VectorPictureDrawer drawer) { g_vector_drawer = drawer; }
void SetPageBeneathDrawer(PageBeneathDrawer drawer) { g_page_beneath = drawer; }
void SetFastBitmapPrinting(BOOL on) { g_fast_bitmaps = on; }
// The global switch alone is not enough: the context must have m_noOverlay set, and a null context
// answers FALSE.
BOOL IsFastBitmapPrinting(const CRenderContext* context) { return g_fast_bitmaps && context && context->m_noOverlay; }

void RegisterPictureObjectTypes()
{
    CDocumentDatabase::SetDefaultObjectCreator(OBJECT_PICTURE, &CreatePicture);
    // Type 4 uses the same creator, which makes a COldPictureObject for it; that one converts
    // itself while reading.
    CDocumentDatabase::SetDefaultObjectCreator(4, &CreatePicture);
    InstallImageCaches();
    InstallVectorPictures();
}

CPictureObject::CPictureObject(CDocumentDatabase* database, int16_t type) : CPlacedObject(type, database)
{
    m_common.m_handleFlags = 0x0017;
    // Draw builds an image cache only for objects with this flag.
    m_stateFlags |= STATE_WANTS_CACHE;
}

void CPictureObject::ReleaseReferences()
{
    if (m_picture.m_graphic > 0 && m_database)
        m_database->ReleaseGraphicRecord(m_picture.m_graphic);
    // Cleared so that a second call does not give the same use back twice.
    m_picture.m_graphic = 0;
    m_error_state.reset();
    CPlacedObject::ReleaseReferences();
}

void CPictureObject::SetGraphicRecord(LONG number)
{
    // Neither counts a use of the new record nor releases the one before: the caller must already
    // own a use of number.
    m_picture.m_graphic = number;
    ApplyRotateHandleRule();
}

// A record returned here is locked, and the caller must release it with ReleaseRecordReadOnly. A
// null answer comes with an error other than ERRORCODE_None, ERRORCODE_NotFound when nothing
// better is known.
CGraphicRecord* CPictureObject::LockGraphicRecord(ERRORCODE* error)
{
    ERRORCODE e = ERRORCODE_NotFound;
    CGraphicRecord* record = nullptr;
    if (m_picture.m_graphic > 0 && m_database) {
        CDatabaseRecord* locked = m_database->LockRecord(m_picture.m_graphic, &e, CGraphicRecord::kType);
        record = dynamic_cast<CGraphicRecord*>(locked);
        // A record of another class has to be unlocked here, as the caller gets only null and
        // could not do it.
        if (locked && !record) {
            ReleaseRecordReadOnly(locked);
            e = ERRORCODE_WrongType;
        }
    }
    if (error)
        *error = record ? ERRORCODE_None : (e ? e : ERRORCODE_NotFound);
    return record;
}

// Of the graphic kinds only CGM is offered the turning handle; a record that cannot be locked
// counts as not turnable. Run it again whenever the graphic or the handle flags are replaced.
void CPictureObject::ApplyRotateHandleRule()
{
    // An object without the sizing handle keeps its flags as they are.
    if (!(m_common.m_handleFlags & HANDLE_SIZE))
        return;
    CGraphicRecord* record = LockGraphicRecord();
    const bool vector = record && record->m_graphic_kind == GRAPHIC_CGM;
    if (record)
        ReleaseRecordReadOnly(record);
    if (vector)
        m_common.m_handleFlags |= HANDLE_ROTATE;
    else
        m_common.m_handleFlags &= static_cast<WORD>(~HANDLE_ROTATE);
}

BOOL CPictureObject::HasGraphicChanged()
{
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return FALSE;
    const int32_t before = record->m_stamp;
    record->RefreshInfo(TRUE);
    // The first test catches a change found by this refresh, the second one found earlier but not
    // drawn yet. The answer therefore stays TRUE until Draw stores the new stamp.
    const BOOL changed = record->m_stamp != before || record->m_stamp != m_drawn_stamp;
    ReleaseRecordReadOnly(record);
    return changed;
}

// An error of the base class does not stop the copying; it is handed back at the end if the
// graphic itself comes across.
ERRORCODE CPictureObject::CopyFrom(CDocumentObject* sourceObject)
{
    const ERRORCODE err = CPlacedObject::CopyFrom(sourceObject);
    auto* source = dynamic_cast<CPictureObject*>(sourceObject);
    if (!source)
        return err ? err : ERRORCODE_WrongType;
    m_picture = source->m_picture;
    if (m_picture.m_graphic <= 0)
        return err;
    if (source->m_database == m_database) {
        // In the same document both pictures share the record, so it only needs one more counted
        // use.
        m_database->AddRefGraphicRecord(m_picture.m_graphic);
        return err;
    }
    // Another document: a graphic of the same name there is shared; else the record comes
    // along as a copy of its own, entered in that document's graphic list so that later
    // copies and imports of the file find it.
    const LONG number = m_picture.m_graphic;
    // The number belongs to the source's database. Left in place, an early return below would let
    // ReleaseReferences release an unrelated record of this database.
    m_picture.m_graphic = 0;
    ERRORCODE e = ERRORCODE_None;
    // The directory stays locked from the search to the append, and each way out below has to
    // release it.
    CDatabaseRecord* locked = m_database->LockRecord(CDocumentDatabase::kDirectoryNumber, &e,
                                                     CDocumentDatabase::kDirectoryType, FALSE);
    auto* directory = dynamic_cast<CDocumentDirectory*>(locked);
    if (!directory) {
        if (locked)
            ReleaseRecordReadOnly(locked);
        return e ? e : ERRORCODE_WrongType;
    }
    CGraphicRecord* graphic = source->LockGraphicRecord(&e);
    const char* name = graphic ? graphic->GetSharedName() : nullptr;
    // The search comes before the graphic is released because name points into that record.
    const LONG same = name && *name ? directory->FindGraphicByName(name) : 0;
    if (graphic)
        ReleaseRecordReadOnly(graphic);
    // If no use can be added to the record found, the picture falls back to a copy of its own.
    if (same > 0 && m_database->AddRefGraphicRecord(same) == ERRORCODE_None) {
        ReleaseRecordReadOnly(directory);
        SetGraphicRecord(same);
        return err;
    }
    const LONG copy = source->m_database->DuplicateRecord(number, m_database, &e);
    if (copy > 0)
        e = directory->AppendEntry(CDocumentDirectory::Graphics, copy);
    // Released on failure too; the second argument is true only when the entry went in.
    ReleaseRecord(directory, copy > 0 && e == ERRORCODE_None);
    if (copy <= 0)
        return e ? e : ERRORCODE_Unexpected;
    if (e != ERRORCODE_None) {
        m_database->ReleaseGraphicRecord(copy);  // its one use: the unlisted copy goes
        return e;
    }
    SetGraphicRecord(copy);
    return err;
}

CObjectState* CPictureObject::CreateState() { return new (std::nothrow) CPictureObjectState; }

void CPictureObject::SaveState(CObjectState* state)
{
    CPlacedObject::SaveState(state);
    auto* s = static_cast<CPictureObjectState*>(state);
    s->m_picture = m_picture;
    // The snapshot counts a use of its own, so the record outlives a change of graphic in the
    // picture. The state's owner has to give that use back.
    if (m_picture.m_graphic > 0)
        m_database->AddRefGraphicRecord(m_picture.m_graphic);
}

void CPictureObject::RestoreState(CObjectState* state)
{
    auto* s = static_cast<CPictureObjectState*>(state);
    const PictureData& p = s->m_picture;
    // m_bandCacheCount is left out of the comparison: a difference there alone asks for no
    // repainting.
    if (p.m_graphic != m_picture.m_graphic || p.m_color != m_picture.m_color ||
        p.m_background != m_picture.m_background || p.m_option1 != m_picture.m_option1 ||
        p.m_option2 != m_picture.m_option2 || p.m_option3 != m_picture.m_option3)
        Invalidate();
    CPlacedObject::RestoreState(state);
    // The snapshot holds a use of its record: the uses change hands with the numbers.
    if (p.m_graphic != m_picture.m_graphic) {
        // With 5 in the picture and 8 in the state, the picture ends with 8 and the state with 5,
        // and no count changes. As p refers into the state, m_picture must be copied before the
        // state's number is overwritten.
        const LONG mine = m_picture.m_graphic;
        m_picture = p;
        s->m_picture.m_graphic = mine;
    } else {
        // The same record on both sides: each keeps the use it already has.
        m_picture = p;
    }
}

ERRORCODE CPictureObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::ReadData(device))
        return err;
    uint8_t block[PictureData::kStoredSize];
    if (ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    m_picture.Unpack(block);
    int32_t position = 0;
    // The handle rule locks the graphic record, which may move the position of this same device;
    // it is put back so that the next reader starts right behind the block.
    device->Tell(&position);
    ApplyRotateHandleRule();
    device->Seek(position, 0);
    return ERRORCODE_None;
}

ERRORCODE CPictureObject::WriteData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::WriteData(device))
        return err;
    uint8_t block[PictureData::kStoredSize];
    m_picture.Pack(block);
    return device->WriteSized(block, sizeof block);
}

LONG CPictureObject::GetDataSize(CStorageDevice* device)
{
    // Must agree with what WriteData writes: the base part, the block and 2 bytes on top of it.
    return CPlacedObject::GetDataSize(device) + 2 + PictureData::kStoredSize;
}

DWORD CPictureObject::GetContentStamp()
{
    // A stamp of 0 is also the answer when the record cannot be locked.
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return 0;
    const DWORD stamp = static_cast<DWORD>(record->m_stamp);
    ReleaseRecordReadOnly(record);
    return stamp;
}

BOOL CPictureObject::GetNaturalSize(SIZE* size)
{
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return FALSE;
    // Sizes come out at 1800 units to the inch, with 96 dots per inch assumed where the record has
    // no resolution. 300 pixels at 150 give 3600, and 640 pixels without a resolution give 12000.
    const int xdpi = record->m_x_resolution > 0 ? record->m_x_resolution : 96;
    const int ydpi = record->m_y_resolution > 0 ? record->m_y_resolution : 96;
    size->cx = static_cast<LONG>(static_cast<int64_t>(record->m_width) * 1800 / xdpi);
    size->cy = static_cast<LONG>(static_cast<int64_t>(record->m_height) * 1800 / ydpi);
    ReleaseRecordReadOnly(record);
    return TRUE;
}

BOOL CPictureObject::GetDescription(char* text, int size)
{
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return FALSE;
    const char* name = record->GetName() ? record->GetName() : "";
    // A null buffer or a size of 0 only asks whether there is a graphic: the answer is TRUE
    // without any text.
    if (text && size > 0) {
        std::strncpy(text, name, static_cast<size_t>(size - 1));
        // strncpy adds no terminator when the name fills the buffer: with a size of 5, "photo"
        // becomes "phot" only through this line.
        text[size - 1] = '\0';
    }
    ReleaseRecordReadOnly(record);
    return TRUE;
}

BOOL CPictureObject::IsOpaque(CRenderContext*)
{
    // A turned picture leaves the corners of its bounds uncovered.
    if (m_common.m_angle != 0.0)
        return FALSE;
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return FALSE;
    const int16_t kind = record->m_graphic_kind;
    ReleaseRecordReadOnly(record);
    const bool raster = kind == GRAPHIC_TIFF || kind == GRAPHIC_PCX || kind == GRAPHIC_GIF || kind == GRAPHIC_CUT ||
                        kind == GRAPHIC_BMP || kind == GRAPHIC_PHOTOCD || kind == GRAPHIC_JPEG;
    // The crop edges are fractions of the image; one outside 0 to 1 reaches past it, so part of
    // the frame shows what lies beneath.
    return raster && m_common.m_cropLeft >= 0 && m_common.m_cropTop >= 0 && m_common.m_cropRight <= 1 &&
           m_common.m_cropBottom <= 1;
}

// Graphics that are masked, in memory or otherwise not in the examined state get no cache. Draw
// ignores the error and goes on without one.
ERRORCODE CPictureObject::BuildImageCache(const RECT* area, CRenderContext* context)
{
    CGraphicRecord* record = LockGraphicRecord();
    const bool readable = record && record->m_state == GRAPHIC_STATE_EXAMINED;
    if (record)
        ReleaseRecordReadOnly(record);
    if (!readable)
        return ERRORCODE_TypeOutOfRange;
    return CPlacedObject::BuildImageCache(area, context);
}

PictureRenderSettings CPictureObject::Settings() const
{
    PictureRenderSettings s;
    s.angle = m_common.m_angle;
    s.flags = static_cast<WORD>(m_common.m_objectFlags & (OBJECT_FLIP_H | OBJECT_FLIP_V));
    s.options = m_picture.m_option1;
    s.dither = static_cast<int16_t>(m_picture.m_option2 ? 1 : 0);
    // The renderer gets the address of the object's own slot, so diffusion state put there lasts
    // from one call to the next until ReleaseReferences drops it. This is why a const method casts
    // the const away.
    s.errorSlot = const_cast<std::unique_ptr<DiffusionState>*>(&m_error_state);
    s.cache = dynamic_cast<CImageCache*>(m_pImageCache);
    s.fillCache = FALSE;  // the drawing's context decides
    // The whole image, uncropped; turned, the box it turns into about the object's centre.
    s.upright = GetContentRect();
    s.bounds = s.upright;
    // An angle that is not finite would make all corners NaN, so it leaves the upright bounds in
    // place.
    if (std::isfinite(s.angle) && s.angle != 0.0) {
        const RECT& r = m_geometry.m_rect;
        // The centre is that of the object's frame, not of the uncropped image: with an uneven
        // crop the two differ, and the image has to turn together with its frame.
        const double cx = (static_cast<double>(r.left) + r.right) / 2, cy = (static_cast<double>(r.top) + r.bottom) / 2;
        const double c = std::cos(s.angle), sn = std::sin(s.angle);
        // Limits beyond any coordinate, so the first corner replaces all four.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const LONG x : {s.upright.left, s.upright.right})
            for (const LONG y : {s.upright.top, s.upright.bottom}) {
                const double dx = x - cx, dy = y - cy;
                // A quarter turn has c = 0 and sn = 1: the corner 100 right and 50 below the
                // centre lands 50 right and 100 above it, so a box of 200 by 100 becomes 100 by
                // 200.
                const double tx = cx + dx * c + dy * sn, ty = cy - dx * sn + dy * c;
                x0 = std::min(x0, tx), x1 = std::max(x1, tx), y0 = std::min(y0, ty), y1 = std::max(y1, ty);
            }
        // Rounded outwards, so that the box never cuts off a fraction of a turned corner.
        s.bounds = RECT{HeldToLong(std::floor(x0)), HeldToLong(std::floor(y0)), HeldToLong(std::ceil(x1)),
                        HeldToLong(std::ceil(y1))};
    }
    s.object = const_cast<CPictureObject*>(this);
    // Recoloured as the vector kinds are: black to the picture's colour, white to its background.
    s.dark = ColorToRgb(static_cast<DWORD>(m_picture.m_color));
    s.light = ColorToRgb(static_cast<DWORD>(m_picture.m_background));
    return s;
}

CRenderResult* CPictureObject::RenderSource(CImageSource* source, CGraphicRecord* record, CRenderContext* context,
                                            const RECT& device, CRenderResult* continuation)
{
    // PostScript printers cannot leave the page showing through a picture's transparent
    // parts: the picture is laid over the page beneath it off screen and copied whole.
    if (!continuation && g_page_beneath && m_database && m_database->m_ownerDocument && context->m_postscriptType &&
        context->m_noOverlay && source->NeedsBackground()) {
        CRenderResult* result = nullptr;
        // FALSE means only that no bitmap or memory context could be had, and the picture is then
        // drawn directly. A null result together with TRUE means it is done.
        if (ComposeOffscreen(source, record, context, device, &result))
            return result;
    }
    PictureRenderSettings s = Settings();
    s.fastBitmaps = IsFastBitmapPrinting(context);
    // Rows are stored only while the cache is open and this context is one that fills caches;
    // Settings leaves the flag FALSE.
    s.fillCache = s.cache && s.cache->IsOpen() && context->m_fillImageCaches;
    return RenderImage(s, device, record, source, context, continuation);
}

// Draws the page beneath and then the picture into a bitmap of the device rectangle's size, and
// copies that to the target in one go. On TRUE, result is null after success or holds the error
// record, in which case nothing was copied.
BOOL CPictureObject::ComposeOffscreen(CImageSource* source, CGraphicRecord* record, CRenderContext* context,
                                      const RECT& device, CRenderResult** result)
{
    const int width = device.right - device.left, height = device.bottom - device.top;
    HDC reference = context->m_hAttribDC ? context->m_hAttribDC : context->m_hDC;
    HBITMAP bitmap = CreateCompatibleBitmap(reference, width, height);
    HDC memory = bitmap ? CreateCompatibleDC(reference) : HDC{};
    // Also reached when the bitmap itself failed, as memory is then never created.
    if (!memory) {
        if (bitmap)
            DeleteObject(bitmap);
        return FALSE;
    }
    const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // A new bitmap has no defined contents; what the page does not paint must come out as white
    // paper.
    PatBlt(memory, 0, 0, width, height, WHITENESS);

    // The same mapping with the device rectangle at (0, 0); drawn whole, never interrupted,
    // and filling no cache.
    CRenderContext off;
    off.m_hDC = memory;
    off.DetectRasterType(memory, FALSE);
    off.SetZoom(context->m_zoomNumerator, context->m_zoomDenominator);
    off.m_resolutionX = context->m_resolutionX;
    off.m_resolutionY = context->m_resolutionY;
    off.m_originX = context->m_originX;
    off.m_originY = context->m_originY;
    // With device.left at 300, an offset of 50 becomes -250.
    off.m_deviceOffsetX = static_cast<SHORT>(context->m_deviceOffsetX - device.left);
    off.m_deviceOffsetY = static_cast<SHORT>(context->m_deviceOffsetY - device.top);
    off.m_noOverlay = 1;
    off.m_imageMode1 = context->m_imageMode1;
    off.m_imageMode2 = context->m_imageMode2;
    off.m_outlineGamma = context->m_outlineGamma;
    off.m_pOutlineGammaTable = context->m_pOutlineGammaTable;
    off.m_bitmapGamma = context->m_bitmapGamma;
    off.m_pBitmapGammaTable = context->m_pBitmapGammaTable;
    // The page's drawing is to end at this picture, so that it does not appear in its own
    // background.
    off.m_pStopObject = this;
    // Has to follow the zoom, resolutions and offsets set above and come before the mapping below,
    // which relies on them.
    off.UpdateScaleFactors();
    const RECT local{0, 0, width, height};
    RECT area;
    off.MapRectFromDevice(local, area);
    g_page_beneath(m_database, &off, area);

    PictureRenderSettings s = Settings();
    // With no cache in the settings, rows drawn for this bitmap cannot get into the object's
    // cache.
    s.cache = nullptr;
    *result = RenderImage(s, local, record, source, &off, nullptr);
    // An error record goes back to the caller and the target stays untouched. Any other result is
    // dropped, since this drawing is not resumed.
    if (!*result || !IsRenderErrorRecord(*result)) {
        DeleteRenderResult(*result);
        *result = nullptr;
        // The hooks enclose the one copy that reaches the real target: 0 before it, 1 after it.
        context->CallDrawHooks(0, &device);
        StretchBlt(context->m_hDC, device.left, device.top, width, height, memory, 0, 0, width, height, SRCCOPY);
        context->CallDrawHooks(1, &device);
    }
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return TRUE;
}

void CPictureObject::DrawPlaceholder(CRenderContext* context, const RECT& device, const uint16_t* pattern)
{
    // Contexts with m_noOverlay set get no placeholder, and the picture's area stays as it is.
    if (context->m_noOverlay)
        return;
    const COLORREF ink = ColorToRgb(static_cast<DWORD>(m_picture.m_color));
    HBRUSH brush{};
    HBITMAP bits{};
    if (pattern) {
        // CreateBitmap takes rows of whole words, so each uint16_t holds one row, its 8 pixels in
        // the low byte.
        bits = CreateBitmap(8, 8, 1, 1, pattern);
        brush = bits ? CreatePatternBrush(bits) : HBRUSH{};
    } else {
        brush = CreateSolidBrush(ink);
    }
    if (!brush) {
        // The bitmap may exist although the brush could not be made from it.
        if (bits)
            DeleteObject(bits);
        return;
    }
    HDC hdc = context->m_hDC;
    // A one-bit pattern shows its 0 bits in the text colour and its 1 bits in the background
    // colour, so the question mark appears white on the picture's colour.
    const COLORREF oldText = SetTextColor(hdc, ink);
    const COLORREF oldBack = SetBkColor(hdc, RGB(255, 255, 255));
    const HGDIOBJ old = SelectObject(hdc, brush);
    context->CallDrawHooks(0, &device);
    PatBlt(hdc, device.left, device.top, device.right - device.left, device.bottom - device.top, PATCOPY);
    context->CallDrawHooks(1, &device);
    SelectObject(hdc, old);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBack);
    DeleteObject(brush);
    // Deleting a pattern brush does not delete its bitmap.
    if (bits)
        DeleteObject(bits);
}

// Takes over the continuation: each way out either hands it to a renderer or deletes it, and the
// caller must not use it again.
CRenderResult* CPictureObject::DrawGraphic(CGraphicRecord* record, CRenderContext* context, const RECT& device,
                                           CRenderResult* continuation)
{
    switch (record->m_state) {
    case GRAPHIC_STATE_MASKED: {
        // The cache may hold rows of the graphic from before it was masked, which must not be
        // shown for the one-bit image.
        FreeImageCache();
        COneBitSource source(record->GetMaskBits(), record->m_width, record->m_height);
        return RenderSource(&source, record, context, device, continuation);
    }
    case GRAPHIC_STATE_EXAMINED:
    case GRAPHIC_STATE_OWNER:
    case GRAPHIC_STATE_IN_MEMORY: {
        // A bitmap held in the record goes before its kind: even a record of a vector kind is then
        // drawn as an image.
        if (record->m_bitmap) {
            MemoryBmp bmp(record->m_bitmap);
            if (bmp.source)
                return RenderSource(bmp.source.get(), record, context, device, continuation);
            // A bitmap that cannot be read as a BMP ends at the question mark below.
            break;
        }
        // In this state the bitmap is the only content, so without it there is nothing to draw.
        if (record->m_state == GRAPHIC_STATE_IN_MEMORY)
            break;
        const int16_t kind = record->m_graphic_kind;
        if (IsRasterKind(kind)) {
            std::unique_ptr<CImageSource> source(record->CreateImageSource(TRUE, nullptr));
            if (!source) {
                // The file cannot be opened: the record learns it is missing (the drawing
                // then starts again and shows the placeholder).
                DeleteRenderResult(continuation);
                // The result returned here may carry the error that makes Draw call this method a
                // second time.
                return record->LocateMissingGraphic(this);
            }
            return RenderSource(source.get(), record, context, device, continuation);
        }
        if (IsVectorKind(kind) && g_vector_drawer)
            return g_vector_drawer(this, record, context, device, continuation);
        // A readable record whose kind nothing here can draw gets a solid rectangle; the question
        // mark is kept for graphics without usable content.
        DeleteRenderResult(continuation);
        DrawPlaceholder(context, device, nullptr);
        return nullptr;
    }
    default: break;
    }
    // Reached by the breaks above and by the states without a case, where a cache kept from
    // earlier would show a graphic that is no longer there.
    DeleteRenderResult(continuation);
    FreeImageCache();
    DrawPlaceholder(context, device, kQuestionMark);
    return nullptr;
}

CRenderResult* CPictureObject::Draw(CRenderContext* context, const RECT* area, const RECT* clip,
                                    CRenderResult* continuation, WORD)
{
    RECT wanted = m_geometry.m_bounds;
    // Nothing of the picture lies in the area, so a drawing begun earlier is given up and not
    // resumed.
    if (area && !IntersectRect32(wanted, wanted, *area)) {
        DeleteRenderResult(continuation);
        return nullptr;
    }
    RECT mapped = wanted;
    context->MapRectToDevice(mapped, TRUE);
    RECT device;
    if (!CRenderContext::ClipRectToDevice(mapped, device) ||
        (clip && !CRenderContext::ClipRectToDevice(device, device, clip))) {
        DeleteRenderResult(continuation);
        return nullptr;
    }
    const BOOL caching = context->m_useImageCaches != 0;
    // A resumed drawing is already part way through its rows and passes the cache by.
    if (!continuation && caching && HasImageCache()) {
        // Null means the cache has drawn everything, and the record need not be locked at all.
        CRenderResult* cached = DrawFromCache(wanted, context);
        if (!cached)
            return nullptr;
        DeleteRenderResult(cached);  // it cannot serve this drawing: the picture draws itself
    }
    ERRORCODE e = ERRORCODE_None;
    CGraphicRecord* record = LockGraphicRecord(&e);
    // The continuation goes into SetRenderError, so it is not deleted here.
    if (!record)
        return SetRenderError(continuation, RENDER_ERROR, static_cast<WORD>(e));
    // A fresh drawing fills a new cache; a resumed one goes on filling the cache it began.
    // Only the raster kinds' renderer stores rows.
    if (!continuation && caching && (m_stateFlags & STATE_WANTS_CACHE) &&
        (IsRasterKind(record->m_graphic_kind) || record->m_bitmap))
        BuildImageCache(&wanted, context);
    if (context->m_progressEnabled)
        context->ReportProgress(this, 0);
    CRenderResult* result = DrawGraphic(record, context, device, continuation);
    // Error codes travel in a WORD, where -4 is 65532; the cast back makes them comparable. Only
    // these two codes lead to a second try, and only once, so a graphic that stays missing cannot
    // loop.
    if (IsRenderErrorRecord(result) && result->m_kind == RENDER_ERROR &&
        (static_cast<int16_t>(result->m_code) == ERRORCODE_NoName ||
         static_cast<int16_t>(result->m_code) == ERRORCODE_NotFound))
        result = DrawGraphic(record, context, device, nullptr);  // the record knows the file is gone now
    // Stored while the record is still locked; HasGraphicChanged compares later stamps with this
    // one.
    m_drawn_stamp = record->m_stamp;
    ReleaseRecordReadOnly(record);
    auto* cache = dynamic_cast<CImageCache*>(m_pImageCache);
    // Only a drawing that fills the cache closes it: another context's drawing (a print in
    // between) leaves a cache being filled alone.
    if (cache && cache->IsOpen() && context->m_fillImageCaches) {
        // No result means all rows are in and the cache can be completed, while an error discards
        // it. Any other result leaves it open for the drawing that resumes.
        if (!result)
            UpdateImageCache();
        else if (IsRenderErrorRecord(result) && result->m_kind == RENDER_ERROR)
            FreeImageCache();
    }
    return result;
}

// The older form framed a CGM picture by the bounds widened for its widest pens (the loose
// bounds); pictures now show the drawing's own bounds (the tight ones). The frame keeps its
// scale and shrinks to them.
void COldPictureObject::FitToCgmBounds()
{
    CGraphicRecord* record = LockGraphicRecord();
    if (!record)
        return;
    const auto* reader = record->m_graphic_kind == GRAPHIC_CGM ? dynamic_cast<CCgmGraphicReader*>(record->GetReader())
                                                               : nullptr;
    // Info is copied while the record is locked, because the reader belongs to the record. After
    // the release only its null test is used.
    const CgmStoredInfo info = reader ? reader->Info() : CgmStoredInfo{};
    ReleaseRecordReadOnly(record);
    if (!reader)
        return;
    // The loose bounds relative to the tight minimum; the tight span from 0.
    const LONG x1 = info.loose[0], y1 = info.loose[1], x2 = info.loose[2], y2 = info.loose[3];
    // Bounds without width or height would make the divisions below divide by 0.
    if (x2 == x1 || y2 == y1)
        return;
    const LONG spanX = static_cast<LONG>(info.tight[2]) - info.tight[0];
    const LONG spanY = static_cast<LONG>(info.tight[3]) - info.tight[1];
    const RECT old = m_geometry.m_rect;
    const LONG width = old.right - old.left, height = old.bottom - old.top;
    // Loose bounds from -10 to 110, a tight span of 100 and a frame from 0 to 1200: left becomes
    // 10 * 1200 / 120 = 100 and right 110 * 1200 / 120 = 1100. The scale stays at 10 frame units
    // for each unit of the drawing.
    const LONG left = old.left + MulDivSaturate(-x1, width, x2 - x1);
    const LONG right = old.left + MulDivSaturate(spanX - x1, width, x2 - x1);
    const LONG top = old.top + MulDivSaturate(-y1, height, y2 - y1);
    const LONG bottom = old.top + MulDivSaturate(spanY - y1, height, y2 - y1);
    SetRect(left, top, right, bottom);  // a turned picture stays turned
}

// Reads the data as the current type does and then converts the object in place: flags first, then
// the frame, and the type last. A failed read leaves the type unconverted.
ERRORCODE COldPictureObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CPictureObject::ReadData(device))
        return err;
    // Overwrites what the base class has just read and adjusted, which is why the handle rule has
    // to run again below.
    m_common.m_handleFlags = 0x0017;
    m_common.m_objectFlags &= static_cast<WORD>(~(0x0002 | 0x0200));
    m_stateFlags &= static_cast<WORD>(~0x0008);
    int32_t position = 0;
    // Both calls that follow lock the graphic record, which may move this device, so the position
    // is kept around them.
    device->Tell(&position);
    ApplyRotateHandleRule();
    FitToCgmBounds();
    device->Seek(position, 0);
    // From here on the object counts as a current picture. Saved under this type, it is not read
    // through this method again, which would shrink the frame a second time.
    m_type = OBJECT_PICTURE;
    return ERRORCODE_None;
}
