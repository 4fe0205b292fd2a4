/*
 * Gives a page a rectangle of text that belongs to a story, which may run on through a chain of
 * such rectangles. The object keeps a record number, its geometry and an editing bitmap; fill,
 * outline, shadow, insets, warp and wrap outline sit in a database frame record, which methods
 * lock, use and release. Changes of place, size or mirroring go through PlaceInRect, which updates
 * that record and reflows the text when lines may break differently. Records locked here are
 * released before a flow starts. Draw works from background to frame effects, text and guides, and
 * can stop in the text and be resumed.
 */
#include "text/flow/textframeobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <set>
#include <vector>

#include "pageobjects/attributes.h"
#include "pageobjects/path.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/transform.h"
#include "pageobjects/warprecord.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "storage/byteorder.h"
#include "storage/color.h"
#include "storage/documentdatabase.h"
#include "storage/documentobjects.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"
#include "text/flow/textflow.h"
#include "text/fonts/fontserver.h"
#include "text/fonts/textdraw.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textblockrecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textstyle.h"

namespace {

// The older effects block has no shadow offset that is read here, so converted shadows take these
// fixed ones.
constexpr LONG kOldFrameShadowOffset = 2184;
constexpr LONG kOldTextShadowOffset = 1280;
// The last field ConvertOlderEffects reads is the 16-bit one at offset 42, so the block ends at
// 44.
constexpr uint16_t kOldEffectsSize = 44;

// Frame records hold insets as 16.16 inches while the object counts 1800 units to the inch: 900
// units become 0x8000, and 0x8000 turns back into 900.
LONG ToInches(LONG units) { return FixedDiv(units, 1800); }
LONG ToUnits(LONG inches) { return FixedMul(inches, 1800); }
// The shift is done unsigned so that negative values keep their bit pattern. Only 16 bits of whole
// number fit, so callers must keep v within that range.
Fixed ToFixed(LONG v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

// One switch shared by every text frame; DrawGuides reads it each time it draws.
BOOL g_showGuides = TRUE;

// A null context counts as no screen. Draw sets m_noOverlay while it paints into its bitmap, so
// this answers FALSE until the context is put back.
BOOL ScreenContext(const CRenderContext* context)
{
    return context && !context->m_noOverlay && !context->m_printingPages;
}

BOOL HasFrameEffects(const CFrameRecord* frame)
{
    return IsFillOn(frame->m_fill) || IsOutlineOn(frame->m_outline) || IsShadowOn(frame->m_shadow);
}

// The older on/off colour fields as a fill, an outline and a shadow.
void OldEffects(LONG fillColor, int16_t fillOn, int16_t outlineWidth, LONG outlineColor, int16_t outlineOn,
                LONG shadowColor, int16_t shadowOn, LONG shadowOffset, FillStyle* fill, OutlineStyle* outline,
                ShadowStyle* shadow)
{
    *fill = fillOn ? FillStyle{1, fillColor} : FillStyle{0, -2};
    // A negative width means no outline even with the flag on, while a width of zero still gives
    // one. A width of 2 is stored as 0x20000.
    if (outlineOn && outlineWidth >= 0)
        *outline = OutlineStyle{6, 0, ToFixed(outlineWidth), 0, outlineColor};
    else
        *outline = OutlineStyle{0, 0, 0, 0, -2};
    *shadow = ShadowStyle{};
    if (shadowOn) {
        SetShadowKind(shadow, 1, shadowOffset);
        // Style and colour are written after SetShadowKind so that these values stand, whatever
        // the kind has filled in.
        shadow->m_style = 0;
        shadow->m_color = shadowColor;
    } else {
        *shadow = ShadowStyle{0, 0, 0, 0, 0, -2};
    }
}

}  // namespace

CTextFrameState::~CTextFrameState()
{
    // Gives back the use of the warp record that SaveState took.
    if (m_warp > 0 && m_database)
        m_database->ReleaseWarpRecord(m_warp);
}

CTextDrawContinuation::~CTextDrawContinuation() = default;

// A negative count sets no limit. A count of 2 lets two allocations through, after which each
// further one returns null until the count is set again.
int CTextDrawContinuation::s_allocationsLeft = -1;

void* CTextDrawContinuation::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (s_allocationsLeft == 0)
        return nullptr;
    if (s_allocationsLeft > 0)
        --s_allocationsLeft;
    return ::operator new(size, std::nothrow);
}

// Blocks come from the global operator new, so they have to go back to the global operator delete.
void CTextDrawContinuation::operator delete(void* block) noexcept { ::operator delete(block); }

// ---- creation ------------------------------------------------------------------------------------

ERRORCODE CreateTextFrameObject(int16_t type, CObjectTypeRegistry* registry, LPARAM params, CDocumentObject** object)
{
    // The cast is unchecked: the registry passed in must be a CDocumentDatabase.
    auto* database = static_cast<CDocumentDatabase*>(registry);
    auto* frame = new (std::nothrow) CTextFrameObject(type, database);
    *object = frame;
    if (!frame)
        return ERRORCODE_OutOfMemory;
    // Without params the object is handed out with no records made; ReadData and CopyFrom can give
    // it a frame record afterwards.
    if (params) {
        if (const ERRORCODE error = frame->Initialize(*reinterpret_cast<const TextFrameParams*>(params))) {
            delete frame;
            *object = nullptr;
            return error;
        }
    }
    return ERRORCODE_None;
}

namespace {

// Returns 0 for a null object or one of another class, so callers can ask about whatever object
// they have.
LONG FrameRecordOf(CDocumentObject* object)
{
    auto* frame = dynamic_cast<CTextFrameObject*>(object);
    return frame ? frame->GetFrameNumber() : 0;
}

}  // namespace

void SetTextFrameGuides(BOOL shown) { g_showGuides = shown; }

void RegisterTextFrameObjectTypes()
{
    // Current and older stored types share one creator; ReadData moves the older ones on to the
    // current type as it loads them.
    for (int16_t type : {OBJECT_TEXT_FRAME, OBJECT_TEXT_FRAME_OLD, OBJECT_TEXT_BLOCK_FRAME_OLD,
                         OBJECT_TEXT_FRAME_CONVERTING})
        CDocumentDatabase::SetDefaultObjectCreator(type, &CreateTextFrameObject);
    // The table is fetched, changed in one entry and put back, so that functions set by others
    // stay in place.
    DocumentObjectFunctions functions = GetDocumentObjectFunctions();
    functions.getFrameRecord = &FrameRecordOf;
    SetDocumentObjectFunctions(functions);
    InstallTextFlow();
}

CTextFrameObject::CTextFrameObject(int16_t type, CDocumentDatabase* database) : CPlacedObject(type, database)
{
    m_common.m_handleFlags = 0x17;
    m_common.m_defaultValue1 = 2;
}

// Makes the frame record, then its text, then lays the empty text out. It overwrites m_frame
// without freeing an earlier record, so an object that already has one must call DetachRecords
// first, as CopyFrom does.
ERRORCODE CTextFrameObject::Initialize(const TextFrameParams& params)
{
    CDatabaseRecord* made = m_database->NewRecord(CFrameRecordBase::kType, 0);
    auto* frame = dynamic_cast<CFrameRecord*>(made);
    // A record of an unexpected class is deleted, not just released, because nothing else knows
    // its number.
    if (!frame) {
        if (made)
            DeleteLockedRecord(made);
        return m_database->m_lastError ? m_database->m_lastError : ERRORCODE_WrongType;
    }
    m_frame = frame->GetNumber();
    frame->m_flags = params.m_flags;
    frame->m_verticalAlign = params.m_verticalAlign;
    frame->m_pageRecord = m_database->m_currentPage;
    for (int i = 0; i < 4; ++i)
        frame->m_insets[i] = ToInches(params.m_insets[i]);
    frame->m_fill = params.m_fill;
    frame->m_outline = params.m_outline;
    frame->m_shadow = params.m_shadow;
    // On failure everything made so far is undone: the text record if there is one, then the frame
    // record, and m_frame returns to 0 so that later lookups report NotFound.
    if (const ERRORCODE error = frame->EnsureTextRecord()) {
        if (frame->m_textRecord > 0)
            m_database->DeleteTextRecord(frame->m_textRecord);
        frame->m_textRecord = 0;
        DeleteLockedRecord(frame);
        m_frame = 0;
        return error;
    }
    // The record is released here because PlaceInRect locks it again for itself.
    ReleaseRecord(frame, TRUE);
    SetRect(params.m_rect.left, params.m_rect.top, params.m_rect.right, params.m_rect.bottom);
    // Laying the empty text out is not a change the document is told about.
    const BOOL inDocument = m_inDocument;
    m_inDocument = 0;
    PlaceInRect(nullptr, 0);
    m_inDocument = inDocument;
    return ERRORCODE_None;
}

// ---- records -------------------------------------------------------------------------------------

CFrameRecord* CTextFrameObject::GetFrameRecord(ERRORCODE* error)
{
    // The record comes back locked, and the caller must release it, with TRUE after writing to it.
    // A null result always sets a non-zero error: when the lock reports none, NotFound stands in.
    ERRORCODE code = ERRORCODE_NotFound;
    CFrameRecord* frame = nullptr;
    if (m_frame > 0 && m_database) {
        CDatabaseRecord* record = m_database->LockRecord(m_frame, &code, CFrameRecordBase::kType, FALSE);
        frame = dynamic_cast<CFrameRecord*>(record);
        // A locked record of the wrong class must be released here, since the caller gets null and
        // could not do it.
        if (record && !frame) {
            ReleaseRecord(record);
            code = ERRORCODE_WrongType;
        }
    }
    if (error)
        *error = frame ? ERRORCODE_None : (code ? code : ERRORCODE_NotFound);
    return frame;
}

// Hands back the text record locked, with the frame record already released; the caller releases
// the text.
CTextRecord* CTextFrameObject::GetTextRecord(ERRORCODE* error)
{
    CFrameRecord* frame = GetFrameRecord(error);
    if (!frame)
        return nullptr;
    CTextRecord* text = frame->GetTextRecord(error);
    if (!text && error && *error == 0)
        *error = ERRORCODE_NotFound;
    ReleaseRecord(frame);
    return text;
}

// Gives 0 both for a missing frame and for a frame without text, which callers test as one case.
LONG CTextFrameObject::GetTextRecordNumber()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return 0;
    const LONG number = frame->m_textRecord;
    ReleaseRecord(frame);
    return number;
}

// Deletes the frame record, and the text with it when this frame is the one the text starts in.
// The object is left without a frame even if its record could not be locked.
void CTextFrameObject::DetachRecords()
{
    if (m_frame <= 0)
        return;
    if (CFrameRecord* frame = GetFrameRecord()) {
        const LONG text = frame->m_textRecord;
        BOOL ownsText = FALSE;
        // Two things must agree before the text goes: no frame comes before this one, and the text
        // names this one as its first. A later frame of a chain, whose m_previousFrame is set,
        // leaves the text for the others.
        if (frame->m_previousFrame == 0 && text > 0) {
            ERRORCODE error = 0;
            CDatabaseRecord* record = m_database->LockRecord(text, &error, CTextRecordBase::kType, TRUE);
            if (auto* t = dynamic_cast<CTextRecordBase*>(record))
                ownsText = t->m_firstFrame == m_frame;
            if (record)
                ReleaseRecordReadOnly(record);
        }
        if (ownsText)
            m_database->DeleteTextRecord(text);
        DeleteLockedRecord(frame);
    }
    m_frame = 0;
}

// DetachRecords works through m_database, so it runs before the base class gives up its
// references.
void CTextFrameObject::ReleaseReferences()
{
    DetachRecords();
    // The bitmap handle is only forgotten, not deleted: this object does not own it.
    m_cachedBitmap = nullptr;
    CPlacedObject::ReleaseReferences();
}

// A source of another class is refused before anything is touched. After that the object's own
// records are deleted, so a later error leaves it without its former text.
ERRORCODE CTextFrameObject::CopyFrom(CDocumentObject* sourceObject)
{
    auto* source = dynamic_cast<CTextFrameObject*>(sourceObject);
    if (!source)
        return ERRORCODE_WrongType;
    DetachRecords();
    if (const ERRORCODE error = CPlacedObject::CopyFrom(sourceObject))
        return error;
    ERRORCODE error = 0;
    CFrameRecord* from = source->GetFrameRecord(&error);
    if (!from)
        return error;
    ERRORCODE result = 0;
    if (from->m_previousFrame != 0 || from->m_nextFrame != 0) {
        // A frame of a chain copies as a new frame of its own: the linked text stays behind.
        TextFrameParams params;
        params.m_rect = source->GetRect();
        params.m_flags = from->m_flags;
        params.m_verticalAlign = from->m_verticalAlign;
        params.m_fill = from->m_fill;
        params.m_outline = from->m_outline;
        params.m_shadow = from->m_shadow;
        ReleaseRecord(from);
        // GetMargins locks the source frame itself, hence the release just above. It gives units,
        // which Initialize turns back into inches.
        const RECT margins = source->GetMargins();
        params.m_insets[0] = margins.left, params.m_insets[1] = margins.top;
        params.m_insets[2] = margins.right, params.m_insets[3] = margins.bottom;
        result = Initialize(params);
    } else {
        const LONG sourceText = from->m_textRecord;
        ReleaseRecord(from);
        CDocumentDatabase* sourceBase = source->m_database;
        // A frame outside a chain is copied with its text: both records are duplicated into this
        // object's database, and m_frame is set only once both copies exist.
        const LONG frameCopy = sourceBase->DuplicateRecord(source->m_frame, m_database, &result);
        const LONG textCopy = frameCopy > 0 && sourceText > 0
                                  ? sourceBase->DuplicateRecord(sourceText, m_database, &result)
                                  : 0;
        // If the text could not be copied, the frame copy is deleted again, so no frame record is
        // left pointing at a text in the source.
        if (frameCopy <= 0 || (sourceText > 0 && textCopy <= 0)) {
            if (frameCopy > 0) {
                ERRORCODE e = 0;
                if (CDatabaseRecord* r = m_database->LockRecord(frameCopy, &e, CFrameRecordBase::kType, FALSE))
                    DeleteLockedRecord(r);
            }
            return result ? result : (m_database->m_lastError ? m_database->m_lastError : ERRORCODE_Unexpected);
        }
        m_frame = frameCopy;
        CFrameRecord* frame = GetFrameRecord(&result);
        if (!frame)
            return result;
        // The duplicate still carries the source's numbers, so page, text and chain links are all
        // rewritten for this database.
        frame->m_pageRecord = m_database->m_currentPage;
        frame->m_textRecord = textCopy;
        frame->m_previousFrame = frame->m_nextFrame = 0;
        ReleaseRecord(frame, TRUE);
        if (textCopy > 0) {
            CDatabaseRecord* record = m_database->LockRecord(textCopy, &result, CTextRecordBase::kType, FALSE);
            auto* text = dynamic_cast<CTextRecordBase*>(record);
            if (text) {
                // The text must name the new frame as its first: DetachRecords and ShowsSharedText
                // compare this number with m_frame.
                text->m_firstFrame = m_frame;
                ReleaseRecord(text, TRUE);
            } else if (record) {
                ReleaseRecord(record);
            }
            m_database->AddTextRecordToDirectory(textCopy, TRUE);
        }
    }
    // Either path may have entered the new text in the directory. A copy that is not in the
    // document is taken out again, and SetInDocument adds it when the object goes in.
    if (result == 0 && !m_inDocument) {
        if (const LONG text = GetTextRecordNumber())
            m_database->RemoveTextRecordFromDirectory(text);
    }
    return result;
}

// ---- snapshots -----------------------------------------------------------------------------------

CObjectState* CTextFrameObject::CreateState() { return new (std::nothrow) CTextFrameState; }

// Keeps the frame's look beside the base state. The text itself is not saved, only the number of
// the frame record that leads to it.
void CTextFrameObject::SaveState(CObjectState* state)
{
    CPlacedObject::SaveState(state);
    auto* s = static_cast<CTextFrameState*>(state);
    s->m_frame = m_frame;
    s->m_database = m_database;
    if (CFrameRecord* frame = GetFrameRecord()) {
        // A state that is saved into again first gives back the warp it held, then counts a use of
        // its own, so that the warp outlives a change made to the frame.
        if (s->m_warp > 0)
            m_database->ReleaseWarpRecord(s->m_warp);
        s->m_warp = frame->m_warp;
        if (s->m_warp > 0)
            m_database->AddRefWarpRecord(s->m_warp);
        s->m_fill = frame->m_fill;
        s->m_outline = frame->m_outline;
        s->m_shadow = frame->m_shadow;
        ReleaseRecord(frame);
    }
}

// Puts back the frame number first, since the lock that follows must reach the saved frame and not
// the current one.
void CTextFrameObject::RestoreState(CObjectState* state)
{
    CPlacedObject::RestoreState(state);
    auto* s = static_cast<CTextFrameState*>(state);
    m_frame = s->m_frame;
    if (CFrameRecord* frame = GetFrameRecord()) {
        // The warp's use is counted, so it changes through SetWarp, and only when it differs; the
        // other three are plain values.
        if (frame->m_warp != s->m_warp)
            frame->SetWarp(s->m_warp);
        frame->m_fill = s->m_fill;
        frame->m_outline = s->m_outline;
        frame->m_shadow = s->m_shadow;
        ReleaseRecord(frame, TRUE);
    }
    // Brings the record's rectangle into line with the restored geometry, and reflows if the size
    // or the object flags differ.
    PlaceInRect(nullptr, 0);
}

// ---- stored form ---------------------------------------------------------------------------------

ERRORCODE CTextFrameObject::ReadData(CStorageDevice* device)
{
    if (const ERRORCODE error = CPlacedObject::ReadData(device))
        return error;
    // The three older types store the number of a text block record here, where later ones store
    // the number of a frame record.
    if (m_type == OBJECT_TEXT_FRAME_OLD || m_type == OBJECT_TEXT_BLOCK_FRAME_OLD || m_type == OBJECT_CALENDAR_TEXT_OLD) {
        if (const ERRORCODE error = ReadOlderData(device))
            return error;
    } else {
        BYTE block[4];
        if (const ERRORCODE error = device->ReadSized(block, sizeof block))
            return error;
        m_frame = static_cast<LONG>(GetLong(block));
    }
    if ((m_common.m_handleFlags & HANDLE_SIZE) && !(m_common.m_handleFlags & HANDLE_ROTATE))
        m_common.m_handleFlags |= HANDLE_ROTATE;
    // This type is either the stored one or was set just now by ReadOlderData, so an
    // OBJECT_TEXT_BLOCK_FRAME_OLD object passes through both conversions. The type is made current
    // before the effects block that follows is read.
    if (m_type == OBJECT_TEXT_FRAME_CONVERTING) {
        m_type = OBJECT_TEXT_FRAME;
        BYTE block[kOldEffectsSize];
        if (const ERRORCODE error = device->ReadSized(block, sizeof block))
            return error;
        // Converting locks records and reflows, which may move the device. The position is put
        // back even on error, so that reading goes on right after this block.
        int32_t position = 0;
        device->Tell(&position);
        const ERRORCODE error = ConvertOlderEffects(block);
        device->Seek(position, 0);
        if (error)
            return error;
    }
    // A stored 1 is raised to 2, the value the constructor gives new frames.
    if (m_common.m_defaultValue1 == 1)
        m_common.m_defaultValue1 = 2;
    return ERRORCODE_None;
}

// Builds a frame and its text from a text block record, then deletes that record and its word
// array. The device position is put back on each path after the number has been read.
ERRORCODE CTextFrameObject::ReadOlderData(CStorageDevice* device)
{
    BYTE block[4];
    if (const ERRORCODE error = device->ReadSized(block, sizeof block))
        return error;
    const LONG number = static_cast<LONG>(GetLong(block));
    // The block frame type becomes the converting type, which makes ReadData go on to read the
    // effects block; the other two have none to read.
    switch (m_type) {
    case OBJECT_TEXT_FRAME_OLD: m_type = OBJECT_TEXT_FRAME; break;
    case OBJECT_TEXT_BLOCK_FRAME_OLD: m_type = OBJECT_TEXT_FRAME_CONVERTING; break;
    default: m_type = OBJECT_CALENDAR_TEXT; break;
    }
    int32_t position = 0;
    device->Tell(&position);
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(number, &error, CTextBlockRecord::kType, FALSE);
    auto* textBlock = dynamic_cast<CTextBlockRecord*>(record);
    if (!textBlock) {
        if (record)
            ReleaseRecord(record);
        device->Seek(position, 0);
        return error ? error : ERRORCODE_WrongType;
    }
    TextFrameParams params;
    params.m_rect = m_geometry.m_rect;
    params.m_flags = textBlock->GetFlags();
    error = Initialize(params);
    if (error == 0) {
        CFrameRecord* frame = GetFrameRecord(&error);
        if (frame) {
            error = frame->ConvertTextBlock(textBlock);
            frame->m_rect = m_geometry.m_rect;
            ReleaseRecord(frame, TRUE);
        }
    }
    // The word array's number has to be taken before the block is released and deleted, or the
    // array could no longer be found.
    const LONG words = textBlock->GetWordArray();
    ReleaseRecord(textBlock);
    m_database->DeleteRecordByNumber(number, CTextBlockRecord::kType);
    if (words > 0)
        m_database->DeleteWordArrayRecord(words);
    // The range 0 to -1 asks for the whole text to be laid out, here for the first time since it
    // was converted.
    if (error == 0)
        error = FlowRange(0, -1);
    device->Seek(position, 0);
    return error;
}

// The block holds the warp at offset 0, the text's effects from 4 and the frame's from 24. Both
// sets have the same layout, 20 bytes apart: the shadow colour is at 18 for the text and at 38 for
// the frame.
ERRORCODE CTextFrameObject::ConvertOlderEffects(const BYTE* b)
{
    ERRORCODE error = 0;
    CFrameRecord* frame = GetFrameRecord(&error);
    if (!frame)
        return error;
    auto i16 = [&](int at) { return static_cast<int16_t>(GetWord(b + at)); };
    auto i32 = [&](int at) { return static_cast<LONG>(GetLong(b + at)); };
    // The stored object held the warp's use; the frame record takes it over.
    if (const LONG warp = i32(0); warp > 0)
        frame->m_warp = warp;
    OldEffects(i32(24), i16(28), i16(30), i32(32), i16(36), i32(38), i16(42), kOldFrameShadowOffset, &frame->m_fill,
               &frame->m_outline, &frame->m_shadow);
    // The text is locked before the frame is released, and stays locked until its styles have been
    // changed.
    CTextRecord* text = frame->GetTextRecord(&error);
    ReleaseRecord(frame, TRUE);
    if (!text)
        return error;
    // Errors thrown while styling are caught as a code, so that the text record below is always
    // released.
    error = CatchErrorcode([&] {
        const LONG length = text->GetLength();
        // A text of one character or none counts as empty, here and in ApplyStyleToText.
        if (length <= 1)
            return;
        CStyleIterator iterator(text);
        CTextStyle style(m_database);
        // The style is filled from the range first, so that replacing its fill, outline and shadow
        // leaves its other settings as they were found.
        iterator.MergeRangeStyle(0, length, style);
        OldEffects(i32(4), i16(8), i16(10), i32(12), i16(16), i32(18), i16(22), kOldTextShadowOffset, &style.m_fill,
                   &style.m_outline, &style.m_shadow);
        text->ApplyCharStyle(0, length, style);
    });
    ReleaseRecord(text, TRUE);
    if (error == 0)
        error = FlowRange(0, -1);
    return error;
}

ERRORCODE CTextFrameObject::WriteData(CStorageDevice* device)
{
    if (const ERRORCODE error = CPlacedObject::WriteData(device))
        return error;
    BYTE block[4];
    // Only the frame's number is stored; look and text are kept in their own records.
    PutLong(block, static_cast<DWORD>(m_frame));
    return device->WriteSized(block, sizeof block);
}

// Must match WriteData: four bytes of frame number and two for the size that goes with a sized
// block.
LONG CTextFrameObject::GetDataSize(CStorageDevice* device) { return CPlacedObject::GetDataSize(device) + 6; }

// The frame record keeps the tag as its page record, so both have to change together.
void CTextFrameObject::SetTag(LONG tag)
{
    CPlacedObject::SetTag(tag);
    if (CFrameRecord* frame = GetFrameRecord()) {
        frame->m_pageRecord = tag;
        ReleaseRecord(frame, TRUE);
    }
}

// Keeps the text directory in step with the document. Leaving removes the text only when no other
// frame still shows it; entering adds it each time.
BOOL CTextFrameObject::SetInDocument(BOOL flag)
{
    const BOOL result = CPlacedObject::SetInDocument(flag);
    if (const LONG text = GetTextRecordNumber()) {
        if (flag)
            m_database->AddTextRecordToDirectory(text, TRUE);
        else if (!ShowsSharedText(text))
            m_database->RemoveTextRecordFromDirectory(text);
    }
    return result;
}

BOOL CTextFrameObject::ShowsSharedText(LONG text)
{
    // Another frame still shows the story when the text starts in some other frame, or in this
    // one with more frames after it.
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(text, &error, CTextRecordBase::kType, TRUE);
    auto* story = dynamic_cast<CTextRecordBase*>(record);
    LONG first = story ? story->m_firstFrame : 0;
    if (record)
        ReleaseRecordReadOnly(record);
    // A text that cannot be locked, or that names no first frame, counts as not shared, so
    // SetInDocument takes it out of the directory.
    if (first == 0)
        return FALSE;
    if (first != m_frame)
        return TRUE;
    CFrameRecord* frame = GetFrameRecord();
    const BOOL more = frame && frame->m_nextFrame != 0;
    if (frame)
        ReleaseRecord(frame);
    return more;
}

// ---- own settings --------------------------------------------------------------------------------

void CTextFrameObject::SetEditMode(BOOL on)
{
    m_editMode = on;
    if (!on) {
        // The bitmap is good for the editing session only; dropping it makes Draw paint a white
        // ground again.
        m_cachedBitmap = nullptr;
        m_cachedRect = RECT{};
    }
}

// The handle is kept, not copied, so it must stay valid until it is replaced or edit mode ends.
// The rectangle says where on the device the bitmap's top left pixel belongs.
void CTextFrameObject::SetCachedBitmap(HBITMAP bitmap, const RECT& device)
{
    m_cachedBitmap = bitmap;
    m_cachedRect = device;
}

// Changes the record only. The lines keep their old places until the caller has the text laid out
// again.
void CTextFrameObject::SetMargins(const RECT& insets)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return;
    frame->m_insets[0] = ToInches(insets.left);
    frame->m_insets[1] = ToInches(insets.top);
    frame->m_insets[2] = ToInches(insets.right);
    frame->m_insets[3] = ToInches(insets.bottom);
    ReleaseRecord(frame, TRUE);
}

RECT CTextFrameObject::GetMargins()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return RECT{};
    const RECT margins{ToUnits(frame->m_insets[0]), ToUnits(frame->m_insets[1]), ToUnits(frame->m_insets[2]),
                       ToUnits(frame->m_insets[3])};
    ReleaseRecord(frame);
    return margins;
}

BOOL CTextFrameObject::IsStandalone()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return FALSE;
    const BOOL alone = frame->m_previousFrame == 0 && frame->m_nextFrame == 0;
    ReleaseRecord(frame);
    // A frame with this member number is not standalone even when it has no neighbours in a chain.
    return alone && m_common.m_memberNumber != kFixedFrameMember;
}

BOOL CTextFrameObject::IsFitText()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return FALSE;
    const BOOL fit = (frame->m_flags & 0x01) != 0;
    ReleaseRecord(frame);
    return fit;
}

// Decides more than the dotted lines: UpdateWrapOutline also stops here, so a frame without guides
// does not run its text round other objects.
BOOL CTextFrameObject::ShowsGuides()
{
    return m_common.m_memberNumber < kFixedFrameMember && !(m_common.m_handleFlags & HANDLE_OWN_REFRESH);
}

// Reads the warp record anew on each call and gives the caller its own copy. Null means there is
// no warp or it cannot be read, and both are then drawn as a plain rectangle.
std::unique_ptr<CWarpShape> CTextFrameObject::GetWarpShape()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return nullptr;
    const LONG warp = frame->m_warp;
    ReleaseRecord(frame);
    if (warp <= 0)
        return nullptr;
    auto shape = std::make_unique<CWarpShape>();
    if (ReadWarpRecord(m_database, warp, *shape) != 0)
        return nullptr;
    return shape;
}

// ---- flowing -------------------------------------------------------------------------------------

LONG CTextFrameObject::FrameCharRange(CFrameRecord* frame, LONG* first)
{
    *first = frame->m_firstChar.m_position;
    LONG count = 0;
    // If counting throws, the count stays 0 and the caller still has the first position.
    CatchErrorcode([&] { count = frame->GetCharCount(); });
    return count;
}

// Lays out the given characters starting from this frame. The caller must have released the frame
// and text records, as the callers here do.
ERRORCODE CTextFrameObject::FlowRange(LONG first, LONG last)
{
    if (m_frame <= 0)
        return ERRORCODE_NotFound;
    CTextFlow flow(m_frame, m_database, first, last);
    flow.m_object = this;
    flow.Flow();
    // Only the Failed state is an error; a flow that ends in another state reports none.
    return flow.m_state == CTextFlow::Failed ? flow.m_error : ERRORCODE_None;
}

ERRORCODE CTextFrameObject::ApplyStyleToText(const CTextStyle& style)
{
    ERRORCODE error = 0;
    CTextRecord* text = GetTextRecord(&error);
    if (!text)
        return error;
    error = CatchErrorcode([&] {
        // With no characters to carry the style, it goes to the paragraph at position 0 instead.
        if (text->GetLength() <= 1)
            text->SetParagraphCharStyle(0, &style);
        else
            text->ApplyCharStyle(0, text->GetLength(), style);
    });
    ReleaseRecord(text, TRUE);
    return error ? error : FlowRange(0, -1);
}

// Lays out the whole story with merge field values in place, starting from the first frame of its
// chain and not from this one.
ERRORCODE CTextFrameObject::ReflowWithMergeData(LONG fieldCount, const WORD* fields)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return ERRORCODE_NotFound;
    const LONG text = frame->m_textRecord;
    ReleaseRecord(frame);
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(text, &error, CTextRecordBase::kType, FALSE);
    auto* t = dynamic_cast<CTextRecord*>(record);
    if (!t) {
        if (record)
            ReleaseRecord(record);
        return error ? error : ERRORCODE_WrongType;
    }
    const LONG firstFrame = t->m_firstFrame;
    ReleaseRecord(t);
    CTextFlow flow(firstFrame, m_database, 0, -1);
    // The flow is given this object only when the chain starts in it. Called on the second frame
    // of a chain, it runs from the first with no object set.
    if (firstFrame == m_frame)
        flow.m_object = this;
    flow.m_merge = TRUE;
    flow.m_fieldCount = fieldCount;
    flow.m_fields = fields;
    flow.Flow();
    return flow.m_state == CTextFlow::Failed ? flow.m_error : ERRORCODE_None;
}

ERRORCODE CTextFrameObject::FitText(BOOL merge, LONG fieldCount, const WORD* fields)
{
    return FitFrameText(m_database, m_frame, merge, fieldCount, fields);
}

// AutoSizeFrame resizes the frame record alone; the rest finds out what changed, reports it and
// brings the object's rectangle after it.
ERRORCODE CTextFrameObject::AutoSize()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return ERRORCODE_NotFound;
    const RECT before = frame->m_rect;
    ReleaseRecord(frame);
    // Taken before sizing, because the area that a smaller frame leaves behind can only be known
    // from the old state.
    const RECT oldRefresh = GetRefreshRect();
    std::vector<FlowChange> changes;
    const ERRORCODE error = AutoSizeFrame(m_database, m_frame, &changes);
    frame = GetFrameRecord();
    if (!frame)
        return error;
    const RECT after = frame->m_rect;
    ReleaseRecord(frame);
    // Only right and bottom are compared, as the top left corner stays where it is.
    if (after.right == before.right && after.bottom == before.bottom)
        return error;
    m_database->NotifyObjectFlagsChanged(this, 0);
    if (m_inDocument) {
        // Reports the strip the frame has given up. If the right edge goes from 1000 to 800 and
        // the old refresh area ended at 1010, the strip runs from 800 to 1010.
        if (after.right < before.right) {
            const RECT gone{after.right, oldRefresh.top, oldRefresh.right, oldRefresh.bottom};
            m_database->NotifyChange(&gone, 1, this, 0);
        }
        if (after.bottom < before.bottom) {
            const RECT gone{oldRefresh.left, after.bottom, oldRefresh.right, oldRefresh.bottom};
            m_database->NotifyChange(&gone, 1, this, 0);
        }
    }
    // The object follows the frame; sizing is off while it places the frame again.
    const RECT& r = m_geometry.m_rect;
    SetRect(r.left, r.top, after.right, after.bottom);
    m_database->NotifyObjectFlagsChanged(this, 0);
    return error;
}

// Takes over a size that the frame record already has, without sizing anything itself. Returns
// TRUE only when the object's rectangle had to change.
BOOL CTextFrameObject::FollowFrameSize()
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return FALSE;
    const RECT after = frame->m_rect;
    ReleaseRecord(frame);
    const RECT& r = m_geometry.m_rect;
    if (after.right == r.right && after.bottom == r.bottom)
        return FALSE;
    // Reported once with the old rectangle and once with the new one.
    m_database->NotifyObjectFlagsChanged(this, 0);
    SetRect(r.left, r.top, after.right, after.bottom);
    m_database->NotifyObjectFlagsChanged(this, 0);
    return TRUE;
}

// Collects the outlines of the objects above that text must run round, and stores them in the
// frame if they differ from the last ones. Returns TRUE only for such a change, having reflowed if
// asked to.
BOOL CTextFrameObject::UpdateWrapOutline(BOOL reflow)
{
    if (!ShowsGuides())
        return 0;
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return 0;
    CPathObject outline;
    const RECT mine = GetBounds();
    for (CPageObject* above = Next(); above; above = above->Next()) {
        if (above->GetWrapMode() == 0)
            continue;
        const RECT b = above->GetBounds();
        // Bounds that merely touch do not overlap: an object whose left equals this frame's right
        // is passed over.
        if (b.left < mine.right && b.right > mine.left && b.top < mine.bottom && b.bottom > mine.top)
            above->AddWrapOutline(&outline, nullptr);
    }
    // Lines are laid out in the unrotated frame, so the outlines are turned back by the frame's
    // angle. Moving the centre to the origin and back makes it the pivot, in inches because the
    // path is.
    if (m_common.m_angle != 0.0 && outline.GetWordCount() > 0) {
        CTransform turn;
        const Fixed cx = ToInches(m_common.m_centreX), cy = ToInches(m_common.m_centreY);
        turn.Translate(-cx, -cy);
        turn.Rotate(-RadiansToFixedDegrees(m_common.m_angle));
        turn.Translate(cx, cy);
        outline.Transform(turn);
    }
    const LONG words = outline.GetWordCount();
    // Comparing the words themselves avoids a reflow each time an object is placed with the same
    // surroundings.
    const BOOL same = words == frame->m_wrap.GetWordCount() &&
                      (words == 0 || std::memcmp(outline.GetWords(), frame->m_wrap.GetWords(),
                                                 static_cast<size_t>(words) * sizeof(DWORD)) == 0);
    BOOL changed = 0;
    LONG first = -1, count = 0;
    if (!same) {
        if (words == 0)
            frame->m_wrap.RemoveAll();
        else
            CPathObject::MoveFrom(&outline, &frame->m_wrap);
        changed = 1;
        // The range is read while the record is still locked; the reflow has to wait until it is
        // released.
        count = FrameCharRange(frame, &first);
    }
    ReleaseRecord(frame, TRUE);
    // A first position of -1 means no text has been laid in this frame, so there is nothing to
    // reflow.
    if (changed && reflow && first != -1)
        FlowRange(first, Clamp32(int64_t(first) + count));
    return changed;
}

// ---- placing -------------------------------------------------------------------------------------

void CTextFrameObject::PlaceInRect(const RECT* rect, WORD placement)
{
    // The base class goes first, as the frame record is then brought into line with the resulting
    // m_geometry.m_rect.
    CPlacedObject::PlaceInRect(rect, placement);
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return;
    const RECT old = frame->m_rect;
    const RECT& r = m_geometry.m_rect;
    RECT next = r;
    BOOL reflow = FALSE;
    // With this flag the record follows the object's corner but keeps its own size. A record 500
    // wide whose object now spans 100 to 900 becomes 100 to 600, and the size difference causes no
    // reflow.
    if (m_common.m_objectFlags & OBJECT_KEEP_FRAME_SIZE) {
        next = RECT{r.left, r.top, Clamp32(int64_t(r.left) + old.right - old.left),
                    Clamp32(int64_t(r.top) + old.bottom - old.top)};
    } else {
        // Sizes are compared in 64 bits so that extreme coordinates cannot overflow. A change in
        // the object flags also counts, since they hold the mirroring.
        reflow = int64_t(r.right) - r.left != int64_t(old.right) - old.left ||
                 int64_t(r.bottom) - r.top != int64_t(old.bottom) - old.top || m_common.m_objectFlags != frame->m_mirror;
    }
    const BOOL moved = next.left != old.left || next.top != old.top;
    frame->m_mirror = m_common.m_objectFlags;
    frame->m_rect = next;
    LONG first = -1;
    const LONG count = FrameCharRange(frame, &first);
    const BOOL hasOutline = frame->m_wrap.GetWordCount() > 0;
    ReleaseRecord(frame, TRUE);
    // A changed wrap outline has already reflowed the text, so a second flow is avoided by leaving
    // here.
    if (UpdateWrapOutline(TRUE))
        return;
    // The outline is the same but the frame has moved beneath it, so other lines now meet it and
    // must be broken again.
    if (!reflow && moved && hasOutline)
        reflow = TRUE;
    if (reflow && first != -1)
        FlowRange(first, Clamp32(int64_t(first) + count));
}

void CTextFrameObject::FlipHorizontal(BOOL turnAngle)
{
    CPlacedObject::FlipHorizontal(turnAngle);
    // The base class has changed the object flags by now; PlaceInRect sees that they differ from
    // m_mirror and reflows.
    PlaceInRect(nullptr, 0);
}

void CTextFrameObject::FlipVertical(BOOL turnAngle)
{
    CPlacedObject::FlipVertical(turnAngle);
    PlaceInRect(nullptr, 0);
}

HCURSOR CTextFrameObject::GetCursor() { return LoadCursor(nullptr, IDC_IBEAM); }

BOOL CTextFrameObject::HitTestPoint(POINT point) { return HitTestPointIn(point, nullptr); }

BOOL CTextFrameObject::HitTestPointIn(POINT point, CRenderContext* context)
{
    // Without a context the test uses a square of one unit; with one, it uses the size of a handle
    // around the point.
    RECT square{point.x, point.y, point.x + 1, point.y + 1};
    if (context) {
        SHORT d[2];
        context->DocToDevicePoint(point.x, point.y, d);
        square = context->HandleRectAt(POINT{d[0], d[1]});
    }
    const RECT b = GetBounds();
    const POINT centre{static_cast<LONG>((int64_t(b.left) + b.right) / 2),
                       static_cast<LONG>((int64_t(b.top) + b.bottom) / 2)};
    // The square is turned back by the frame's angle, which is simpler than testing against a
    // rotated frame. Its upright bounds are used, so a point just outside a rotated edge can still
    // hit.
    const RECT turned =
        RotateRectBounds(square.left, square.top, square.right, square.bottom, -m_common.m_angle, centre);
    const RECT& r = m_geometry.m_rect;
    return turned.left < r.right && turned.right > r.left && turned.top < r.bottom && turned.bottom > r.top;
}

// Takes a rectangle from the frame's own upright, unmirrored layout to where it shows on the page.
// Returns TRUE when the result is only a bounding area, because of a warp or a rotation.
BOOL CTextFrameObject::MapToPage(RECT* rect)
{
    const RECT& r = m_geometry.m_rect;
    BOOL approximate = FALSE;
    RECT m = *rect;
    if (GetWarpShape()) {
        // The envelope bends the frame inside its rectangle: the rectangle's whole width at
        // the rows given is the safe answer.
        m = RECT{r.left, m.top, r.right, m.bottom};
        approximate = TRUE;
    }
    // Mirrors within the frame, before any rotation. In a frame from 100 to 500, a span of 120 to
    // 200 becomes 400 to 480.
    if (IsFlippedH())
        m = RECT{Clamp32(int64_t(r.left) + r.right - m.right), m.top, Clamp32(int64_t(r.left) + r.right - m.left),
                 m.bottom};
    if (IsFlippedV())
        m = RECT{m.left, Clamp32(int64_t(r.top) + r.bottom - m.bottom), m.right,
                 Clamp32(int64_t(r.top) + r.bottom - m.top)};
    if (m_common.m_angle != 0.0) {
        m = RotateRectBounds(m.left, m.top, m.right, m.bottom, m_common.m_angle,
                             POINT{m_common.m_centreX, m_common.m_centreY});
        approximate = TRUE;
    }
    // Callers get ordered edges even if the rectangle passed in had them the other way round.
    if (m.left > m.right)
        std::swap(m.left, m.right);
    if (m.top > m.bottom)
        std::swap(m.top, m.bottom);
    *rect = m;
    return approximate;
}

// ---- attributes ----------------------------------------------------------------------------------

void CTextFrameObject::GetAttributes(CObjectAttributes* set, BOOL merge)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return;
    set->SetWarpShape(frame->m_warp, merge);
    PutLookAttributes(set, frame->m_fill, frame->m_outline, frame->m_shadow, merge);
    ReleaseRecord(frame);
}

BOOL CTextFrameObject::ApplyAttributes(const CObjectAttributes* set)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return 1;
    LONG warp;
    // The warp is changed only when the set carries one; text is not reflowed here, just redrawn.
    if (set->GetWarpShape(&warp))
        frame->SetWarp(warp);
    TakeLookAttributes(set, &frame->m_fill, &frame->m_outline, &frame->m_shadow);
    ReleaseRecord(frame, TRUE);
    Invalidate();
    return 1;
}

// ---- areas ---------------------------------------------------------------------------------------

RECT CTextFrameObject::GetRefreshRect(CRenderContext* context)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return GetBounds();
    const RECT& r = m_geometry.m_rect;
    RECT area = r;
    const RECT& e = frame->m_extent;
    // An empty extent means no laid text to add. Otherwise it may reach outside the frame's
    // rectangle, and the area grows to cover it.
    if (e.left < e.right && e.top < e.bottom) {
        // The extent lies in the frame's coordinates, mirrored as the frame is.
        RECT text{Clamp32(int64_t(e.left) + r.left), Clamp32(int64_t(e.top) + r.top),
                  Clamp32(int64_t(e.right) + r.left), Clamp32(int64_t(e.bottom) + r.top)};
        if (IsFlippedH())
            text = RECT{Clamp32(int64_t(r.left) + r.right - text.right), text.top,
                        Clamp32(int64_t(r.left) + r.right - text.left), text.bottom};
        if (IsFlippedV())
            text = RECT{text.left, Clamp32(int64_t(r.top) + r.bottom - text.bottom), text.right,
                        Clamp32(int64_t(r.top) + r.bottom - text.top)};
        UnionRect32(area, area, text);
    }
    // The outline widens all four sides, the shadow only the sides it falls on. With a width of 20
    // and a shadow of 30 across and -10 down, left grows by 20, top by 30, right by 50 and bottom
    // by 20.
    if (HasFrameEffects(frame)) {
        LONG wx, wy, sx, sy;
        frame->GetOutlineWidth(&wx, &wy);
        frame->GetShadowOffset(&sx, &sy);
        const LONG grow = std::max(std::abs(wx), std::abs(wy));
        area = RECT{Clamp32(int64_t(area.left) - grow + std::min<LONG>(sx, 0)),
                    Clamp32(int64_t(area.top) - grow + std::min<LONG>(sy, 0)),
                    Clamp32(int64_t(area.right) + grow + std::max<LONG>(sx, 0)),
                    Clamp32(int64_t(area.bottom) + grow + std::max<LONG>(sy, 0))};
    }
    ReleaseRecord(frame);
    if (m_common.m_angle != 0.0)
        area = RotateRectBounds(area.left, area.top, area.right, area.bottom, m_common.m_angle,
                                POINT{m_common.m_centreX, m_common.m_centreY});
    // An edited frame also covers the view's bitmap of its text.
    if (m_editMode && m_cachedBitmap && ScreenContext(context)) {
        RECT bitmap;
        context->MapRectFromDevice(m_cachedRect, bitmap);
        UnionRect32(area, area, bitmap);
    }
    // Rounding to device pixels can reach past the right and bottom edges, so two pixels' worth is
    // added there when a context gives the pixel size.
    if (context) {
        area.right = Clamp32(int64_t(area.right) + 2 * context->m_pixelSizeX);
        area.bottom = Clamp32(int64_t(area.bottom) + 2 * context->m_pixelSizeY);
    }
    return area;
}

// On success the region belongs to the caller, who must delete it. The context must not be null
// here.
BOOL CTextFrameObject::CreateClipRegion(HRGN* region, CRenderContext* context, int)
{
    *region = nullptr;
    const RECT& r = m_geometry.m_rect;
    const RECT& a = context->m_docClipRect;
    if (m_common.m_angle == 0.0) {
        // Text is clipped at the frame's top and bottom only.
        RECT band{std::min(a.left, r.left), r.top, std::max(a.right, r.right), r.bottom};
        context->MapRectToDevice(band, TRUE);
        RECT clipped;
        // An empty region is made when nothing shows, because a null region would switch clipping
        // off in GDI instead of hiding the text.
        if (!CRenderContext::ClipRectToDevice(band, clipped))
            clipped = RECT{0, 0, 0, 0};
        *region = CreateRectRgn(clipped.left, clipped.top, clipped.right, clipped.bottom);
        return *region ? 1 : 0;
    }
    // Rotated: the rectangle widened sideways past every corner of the area, then turned.
    const POINT centre{m_common.m_centreX, m_common.m_centreY};
    // Finds the longest distance from the centre to a corner, so that a band reaching that far
    // each way covers the area at any angle. A corner 300 across and 400 down asks for 500.
    double reach = 0.0;
    for (const POINT corner : {POINT{a.left, a.top}, POINT{a.right, a.top}, POINT{a.right, a.bottom},
                               POINT{a.left, a.bottom}, POINT{r.left, r.top}, POINT{r.right, r.bottom}})
        reach = std::max(reach, std::hypot(double(corner.x) - centre.x, double(corner.y) - centre.y));
    const LONG wide = HeldToLong(reach);
    POINT corners[4];
    RotateRectBounds(Clamp32(int64_t(centre.x) - wide), r.top, Clamp32(int64_t(centre.x) + wide), r.bottom,
                     m_common.m_angle, centre, corners);
    POINT device[5];
    for (int i = 0; i < 4; ++i) {
        SHORT d[2];
        context->DocToDevicePoint(corners[i].x, corners[i].y, d);
        device[i] = POINT{d[0], d[1]};
    }
    device[4] = device[0];
    *region = CreatePolygonRgn(device, 5, ALTERNATE);
    return *region ? 1 : 0;
}

// While editing on screen, Draw copies the view's bitmap over its whole area, so nothing beneath
// shows through.
BOOL CTextFrameObject::IsOpaque(CRenderContext* context)
{
    return m_editMode && m_cachedBitmap && ScreenContext(context);
}

// ---- description ---------------------------------------------------------------------------------

BOOL CTextFrameObject::GetDescription(char* buffer, int size)
{
    if (size <= 0)
        return 1;
    // The general name goes in first and stays as the answer when there is no record, no text or
    // too little room.
    LoadObjectString(IDS_TEXT_FRAME, buffer, size);
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return 1;
    CTextRecord* text = frame->GetTextRecord();
    if (!text) {
        ReleaseRecord(frame);
        return 1;
    }
    CatchErrorcode([&] {
        std::vector<LineEntry> lines;
        std::vector<WordEntry> words;
        frame->ReadLayout(lines, words);
        LONG total = 0, start = frame->m_firstChar.m_position, chosenStart = -1, chosenCount = 0;
        for (const LineEntry& line : lines)
            total = Clamp32(int64_t(total) + line.m_characters);
        // Nothing laid out in this frame gives the empty wording, even if the story has text
        // elsewhere.
        if (total == 0 || start < 0) {
            LoadObjectString(IDS_TEXT_EMPTY, buffer, size);
            return;
        }
        // Picks the first line with more than one character, passing over lines that hold just
        // their ending; if there is none, the last line is taken. Counts of 1, 1 and 12 from
        // position 40 give a start of 42 and a count of 12.
        LONG at = start;
        for (const LineEntry& line : lines) {
            chosenStart = at, chosenCount = line.m_characters;
            if (line.m_characters > 1)
                break;
            at = Clamp32(int64_t(at) + line.m_characters);
        }
        CFontServer* server = m_database->GetFontServer();
        CMergeFieldSource* fields = server ? server->GetMergeFieldSource() : nullptr;
        auto fieldText = [&](WORD code) -> const WORD* { return fields ? fields->GetCodeText(code) : nullptr; };
        // No more characters than the buffer can show are read: a line past that ends in dots anyway.
        // Damaged counts may put the line before the text or past it.
        const int64_t left = chosenStart < 0 ? 0 : std::max<int64_t>(0, int64_t(text->GetLength()) - chosenStart);
        const LONG length = static_cast<LONG>(std::min<int64_t>({chosenCount, left, size}));
        std::vector<WORD> codes(static_cast<size_t>(std::max<LONG>(length, 0)));
        if (length > 0)
            text->GetChars(chosenStart, codes.data(), length);
        // Counts characters as they will show: a code from 0xE000 up stands for a merge field and
        // counts as long as its text, or as 1 for the question mark shown when it has none.
        LONG display = 0;
        for (WORD c : codes) {
            LONG n = 1;
            if (c >= 0xE000) {
                if (const WORD* f = fieldText(c)) {
                    LONG k = 0;
                    while (f[k])
                        ++k;
                    n = std::max<LONG>(k, 1);
                }
            }
            display += n;
        }
        // Six places are kept back for two quotes, three dots and the closing zero. A size of 16
        // leaves 10 characters.
        const int limit = size - 6;
        if (limit < 0)
            return;
        int out = 0;
        buffer[out++] = '"';
        BOOL stopped = FALSE;
        // Returns FALSE when the limit is reached, leaving the opening quote out of the count.
        // Tabs become spaces, and codes outside 32 to 127 become asterisks.
        auto put = [&](WORD c) {
            if (out - 1 >= limit)
                return FALSE;
            buffer[out++] = c == 9 ? ' ' : (c >= 32 && c <= 127 ? static_cast<char>(c) : '*');
            return TRUE;
        };
        for (WORD c : codes) {
            if (c == 10) {
                stopped = TRUE;
                break;
            }
            if (c >= 0xE000) {
                const WORD* f = fieldText(c);
                if (!f || !*f) {
                    if (!put('?'))
                        break;
                    continue;
                }
                BOOL full = FALSE;
                for (LONG k = 0; f[k]; ++k)
                    if (!put(f[k])) {
                        full = TRUE;
                        break;
                    }
                if (full)
                    break;
                continue;
            }
            if (!put(c))
                break;
        }
        // Dots show that the text was cut or ended at a line break. With a size of 16, five
        // characters get none, while ten or more do.
        if (display >= limit || stopped) {
            for (int i = 0; i < 3 && out < size - 2; ++i)
                buffer[out++] = '.';
        }
        buffer[out++] = '"';
        // In the longest case the closing quote lands at size - 2, which leaves the last place for
        // the zero.
        buffer[std::min(out, size - 1)] = 0;
    });
    ReleaseRecord(text);
    ReleaseRecord(frame);
    return 1;
}

// ---- drawing -------------------------------------------------------------------------------------

void CTextFrameObject::DrawFrameEffects(CRenderContext* context)
{
    CFrameRecord* frame = GetFrameRecord();
    if (!frame)
        return;
    const BOOL fillOn = IsFillOn(frame->m_fill), outlineOn = IsOutlineOn(frame->m_outline),
               shadowOn = IsShadowOn(frame->m_shadow);
    if (!fillOn && !outlineOn && !shadowOn) {
        ReleaseRecord(frame);
        return;
    }
    LONG wx, wy, sx, sy;
    frame->GetOutlineWidth(&wx, &wy);
    frame->GetShadowOffset(&sx, &sy);
    // The styles are copied so that the record can be released before GetWarpShape locks it again.
    const FillStyle fill = frame->m_fill;
    const OutlineStyle outline = frame->m_outline;
    const ShadowStyle shadow = frame->m_shadow;
    ReleaseRecord(frame);
    RECT d = m_geometry.m_rect;
    context->MapRectToDevice(d, TRUE);
    // Besides the limits of GDI, this keeps the corners within what ToFixed can hold.
    if (!IsRectInGdiRange(d))
        return;
    CPathObject path;
    auto warp = GetWarpShape();
    if (warp) {
        warp->SetSourceRect(d);  // in pixels: the envelope works in fixed point itself
        // An envelope that yields no outline is dropped, and the plain rectangle below is drawn
        // instead.
        if (!warp->m_fitted.BuildOutlinePath(path))
            warp.reset();
    }
    if (!warp) {
        path.RemoveAll();
        path.MoveTo(ToFixed(d.left), ToFixed(d.top));
        path.LineTo(ToFixed(d.right), ToFixed(d.top));
        path.LineTo(ToFixed(d.right), ToFixed(d.bottom));
        path.LineTo(ToFixed(d.left), ToFixed(d.bottom));
        path.AddClose();
        path.AddEnd();
    }
    CTransform t;
    if (DevicePlacement(context, d, &t))
        path.Transform(t);
    // Subtracting the position of 0 takes the device offset out and leaves a length in pixels; the
    // larger of the two axes is used.
    LONG pen = std::max(context->DocToDeviceX(wx) - context->DocToDeviceX(0),
                        context->DocToDeviceY(wy) - context->DocToDeviceY(0));
    // A negative width is turned into no border before the sign gets its other use: one flip alone
    // reverses the path's direction, while two cancel out.
    if (pen < 0)
        pen = RENDER_NO_BORDER;
    else if (IsFlippedH() != IsFlippedV())
        pen = -pen;
    // The shadow is the same path moved and filled, without a border. It has to come first so that
    // the frame's own fill covers it.
    if (shadowOn) {
        CTransform shift;
        shift.Translate(ToFixed(context->DocToDeviceX(sx) - context->DocToDeviceX(0)),
                        ToFixed(context->DocToDeviceY(sy) - context->DocToDeviceY(0)));
        CPathObject moved;
        if (path.Transform(shift, &moved))
            RenderObjectPath(context, moved, TRUE, static_cast<DWORD>(shadow.m_color), RENDER_NO_BORDER, FALSE, 0,
                             RENDER_MODE_SHAPE);
    }
    if (fillOn || outlineOn)
        RenderObjectPath(context, path, fillOn, static_cast<DWORD>(fill.m_color), outlineOn ? pen : RENDER_NO_BORDER,
                         outlineOn, static_cast<DWORD>(outline.m_color), RENDER_MODE_SHAPE);
}

// Draws the dotted frame and column lines for editing only: not in print, preview or an off-screen
// pass, and not when guides are switched off.
void CTextFrameObject::DrawGuides(CRenderContext* context)
{
    if (!ShowsGuides() || !(m_common.m_handleFlags & HANDLE_OUTLINE) || !ScreenContext(context) ||
        context->m_preview || !g_showGuides)
        return;
    const RECT& r = m_geometry.m_rect;
    const POINT centre{m_common.m_centreX, m_common.m_centreY};
    auto toDevice = [&](POINT p) {
        SHORT d[2];
        context->DocToDevicePoint(p.x, p.y, d);
        return POINT{d[0], d[1]};
    };
    POINT corners[5];
    RotateRectBounds(r.left, r.top, r.right, r.bottom, m_common.m_angle, centre, corners);
    for (POINT& p : corners)
        p = toDevice(p);
    // The rotation fills four corners, and the fifth repeats the first so that the line closes.
    corners[4] = corners[0];
    HDC dc = context->m_hDC;
    HPEN pen = CreatePen(PS_DOT, 1, RGB(192, 192, 192));
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const int oldBk = SetBkMode(dc, OPAQUE);
    Polyline(dc, corners, 5);
    // A single column is assumed if the record cannot be locked, and then no inner lines are
    // drawn.
    LONG columns = 1, gutter = 0, width = 0;
    if (CFrameRecord* frame = GetFrameRecord()) {
        frame->GetColumns(nullptr, &columns, &gutter, &width);
        ReleaseRecord(frame);
    }
    if (columns > 1) {
        const RECT margins = GetMargins();
        for (LONG n = 1; n < columns; ++n) {
            // Line n stands n widths in from the left margin. With the frame at 100, a margin of
            // 50 and a width of 400, the lines are at 550 and 950.
            const LONG x = Clamp32(int64_t(r.left) + margins.left + int64_t(n) * width);
            POINT line[2] = {POINT{x, r.top}, POINT{x, r.bottom}};
            RotatePoints(line, 2, centre, m_common.m_angle);
            line[0] = toDevice(line[0]), line[1] = toDevice(line[1]);
            Polyline(dc, line, 2);
        }
    }
    // The old pen must be selected again before the dotted one is deleted, as GDI does not delete
    // a selected pen.
    SetBkMode(dc, oldBk);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Mode 0 draws effects and text over what is there, mode 1 paints the background and effects
// without text, and other modes do both. A non-null result means the text is unfinished: passing
// it back as the continuation resumes the text without repeating background or effects.
CRenderResult* CTextFrameObject::Draw(CRenderContext* context, const RECT* update, const RECT*,
                                      CRenderResult* continuation, WORD mode)
{
    if (context->m_progressEnabled)
        context->ReportProgress(this, IDS_TEXT_PROGRESS);
    const RECT refresh = GetRefreshRect(context);
    const RECT bounds = GetBounds();
    RECT area{};
    BOOL empty = TRUE;
    // Mode 0 is limited to the refresh area on all sides. The other modes keep the update's full
    // width and cut it only at the frame's top and bottom, as text may stick out sideways.
    if (update) {
        if (mode == 0) {
            empty = !IntersectRect32(area, *update, refresh);
        } else {
            area = RECT{update->left, std::max(update->top, bounds.top), update->right,
                        std::min(update->bottom, bounds.bottom)};
            empty = area.left >= area.right || area.top >= area.bottom;
        }
    } else {
        UnionRect32(area, refresh, bounds);
        empty = area.left >= area.right || area.top >= area.bottom;
    }
    if (empty) {
        // The continuation passed in is used up by this call, so it must be freed even when there
        // is nothing to draw.
        DeleteRenderResult(continuation);
        return nullptr;
    }
    // Off screen: the whole area is painted into a bitmap and copied in one go, so that an
    // edited frame never shows half drawn.
    HDC screen = context->m_hDC, memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    RECT device = area;
    context->MapRectToDevice(device, TRUE);
    const SHORT savedOffsetX = context->m_deviceOffsetX, savedOffsetY = context->m_deviceOffsetY;
    const HRGN savedClip = context->m_hClipRgn;
    const WORD savedNoOverlay = context->m_noOverlay;
    const LONG dw = device.right - device.left, dh = device.bottom - device.top;
    // A resumed call draws straight to the screen: a fresh bitmap would lack the background and
    // text already drawn.
    if (mode != 0 && !continuation && ScreenContext(context) && IsRectInGdiRange(device) && dw > 0 && dh > 0) {
        memory = CreateCompatibleDC(screen);
        bitmap = memory ? CreateCompatibleBitmap(screen, dw, dh) : nullptr;
        if (bitmap) {
            oldBitmap = SelectObject(memory, bitmap);
            context->m_hDC = memory;
            // Shifts the mapping so that the area's corner lands on the bitmap's 0,0. With the
            // area at 200, a point that was at 250 on screen is drawn at 50.
            context->m_deviceOffsetX = static_cast<SHORT>(savedOffsetX - device.left);
            context->m_deviceOffsetY = static_cast<SHORT>(savedOffsetY - device.top);
            // The saved clip is set aside as it is in screen coordinates, which do not fit the
            // bitmap.
            context->m_hClipRgn = nullptr;
            context->m_noOverlay = 1;
        } else if (memory) {
            // If no bitmap can be made, the memory context is dropped and everything is drawn
            // directly on the screen.
            DeleteDC(memory);
            memory = nullptr;
        }
    }
    if (mode != 0 && !continuation) {
        HDC dc = context->m_hDC;
        RECT paint = area;
        context->MapRectToDevice(paint, TRUE);
        if (m_cachedBitmap && m_editMode) {
            HDC source = CreateCompatibleDC(screen);
            const HGDIOBJ old = SelectObject(source, m_cachedBitmap);
            RECT at = area;
            CRenderContext* c = context;
            // m_cachedRect is in true device coordinates, so the source position is mapped with
            // the saved offsets for a moment, and the bitmap's offsets are then put back. The
            // target position was mapped before this.
            c->m_deviceOffsetX = memory ? static_cast<SHORT>(savedOffsetX) : c->m_deviceOffsetX;
            c->m_deviceOffsetY = memory ? static_cast<SHORT>(savedOffsetY) : c->m_deviceOffsetY;
            c->MapRectToDevice(at, TRUE);
            if (memory) {
                c->m_deviceOffsetX = static_cast<SHORT>(savedOffsetX - device.left);
                c->m_deviceOffsetY = static_cast<SHORT>(savedOffsetY - device.top);
            }
            BitBlt(dc, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, source,
                   at.left - m_cachedRect.left, at.top - m_cachedRect.top, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        } else {
            PatBlt(dc, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, WHITENESS);
        }
    }
    // Effects belong to the first call only; drawing them again on resuming would cover the text
    // already there.
    if (!continuation)
        DrawFrameEffects(context);
    CRenderResult* result = nullptr;
    // The font server's drawing selects the frame's clip itself.
    if (mode != 1) {
        result = DrawFrameText(context, area, continuation, this);
    } else {
        // This mode draws no text, so a continuation has no further use.
        DeleteRenderResult(continuation);
    }
    if (memory) {
        // The finished picture is copied before the context gets its own device, offsets, clip and
        // overlay flag back. The bitmap must leave the memory context before it can be deleted.
        BitBlt(screen, device.left, device.top, dw, dh, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
        context->m_hDC = screen;
        context->m_deviceOffsetX = savedOffsetX;
        context->m_deviceOffsetY = savedOffsetY;
        context->m_hClipRgn = savedClip;
        context->m_noOverlay = savedNoOverlay;
    }
    // Guides wait for the call that finishes the text. They go straight to the screen, because
    // ScreenContext would refuse them while the overlay flag was set.
    if (!result)
        DrawGuides(context);
    return result;
}
