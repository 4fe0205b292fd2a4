/*
 * Stores named resources of a document, shares them by use count and computes where an inset lies
 * in its frame. The layout record is read into local values and taken over only when all of it has
 * arrived, and its GetStoredSize must add up to what its Write puts out. The placement code
 * touches no record: it turns one area and an item size into a rectangle for the callback. The
 * face and layout functions at the end hand the database a kind object, whose overrides do the
 * finding, entering, filling and counting for that sort of record.
 */
#include "storage/namedrecord.h"

#include <cstring>
#include <iterator>

#include "storage/byteorder.h"
#include "storage/countedkind.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/facerecord.h"
#include "storage/fixed.h"
#include "storage/memorymanager.h"
#include "storage/storagedevice.h"

char* DuplicateName(const char* text, ERRORCODE* error)
{
    // Null is the answer both for no text and for a failure, so a caller that must tell them apart
    // needs the error, which is cleared first for that reason.
    if (error)
        *error = 0;
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text) + 1;
    if (length > 0xFFFF) {
        if (error)
            *error = ERRORCODE_Full;
        return nullptr;
    }
    auto* copy = static_cast<char*>(ProgramAlloc(static_cast<uint16_t>(length)));
    if (!copy) {
        if (error)
            *error = ERRORCODE_OutOfMemory;
        return nullptr;
    }
    std::memcpy(copy, text, length);
    return copy;
}

// ---- stored texts -------------------------------------------------------------------------------------------

CStoredText::~CStoredText() { ProgramFree(m_text); }

ERRORCODE CStoredText::Set(const char* text)
{
    ERRORCODE error = 0;
    // The copy is made before the old text is freed, so a failure keeps the old text and the
    // argument may even point into it. A null text is stored as none.
    char* copy = DuplicateName(text, &error);
    if (error)
        return error;
    ProgramFree(m_text);
    m_text = copy;
    return 0;
}

ERRORCODE CStoredText::Read(CStorageDevice* device)
{
    char* text = nullptr;
    if (ERRORCODE error = device->ReadStringAlloc(&text))
        return error;
    // The old text goes only after a successful read; the new one is later released with
    // ProgramFree, so the device must allocate from the same heap.
    ProgramFree(m_text);
    m_text = text;
    return 0;
}

ERRORCODE CStoredText::Write(CStorageDevice* device) const { return device->WriteString(m_text); }

LONG CStoredText::GetStoredSize(CStorageDevice* device) const { return device->SizeOfString(m_text); }

ERRORCODE CNamedRecord::ReadBlockAndName(CStorageDevice* device, BYTE* block, uint16_t size)
{
    // The name follows the sized block directly, so the read, write and size functions must keep
    // the same order and block size.
    if (ERRORCODE error = device->ReadSized(block, size))
        return error;
    return m_name.Read(device);
}

ERRORCODE CNamedRecord::WriteBlockAndName(CStorageDevice* device, const BYTE* block, uint16_t size) const
{
    if (ERRORCODE error = device->WriteSized(block, size))
        return error;
    return m_name.Write(device);
}

LONG CNamedRecord::BlockAndNameSize(CStorageDevice* device, uint16_t size) const
{
    return device->SizeOfSized(size) + m_name.GetStoredSize(device);
}

void CopyNameTo(const char* text, char* buffer, size_t size)
{
    if (size == 0)
        return;
    // The copy does not end itself when the text is too long, hence the zero set after it: "Arial"
    // into 5 bytes gives "Aria".
    std::strncpy(buffer, text ? text : "", size - 1);
    buffer[size - 1] = '\0';
}

// ---- inset layout record ---------------------------------------------------------------------------

namespace {

// An inset area: its flags, then six 16-bit values from left on; the record's head: the use
// count, then the kind.
constexpr uint16_t kAreaSize = 14;
// The six values start behind the 2-byte flags, so an area takes 2 + 6 * 2 = 14 bytes, which is
// kAreaSize.
constexpr int kAreaValuesOffset = 2;
constexpr int kUseCountOffset = 0;
constexpr int kKindOffset = 2;
constexpr uint16_t kHeadSize = 4;

void PackArea(BYTE* b, const InsetArea& a)
{
    // The order here is the stored order and must match the one in UnpackArea; the right edge, at
    // index 2, lands at offset 2 + 2 * 2 = 6.
    const int16_t values[] = {a.m_left, a.m_top, a.m_right, a.m_bottom, a.m_reserved[0], a.m_reserved[1]};
    PutWord(b, a.m_flags);
    for (size_t i = 0; i < std::size(values); ++i)
        PutWord(b + kAreaValuesOffset + 2 * i, static_cast<WORD>(values[i]));
}

InsetArea UnpackArea(const BYTE* b)
{
    InsetArea a;
    int16_t* values[] = {&a.m_left, &a.m_top, &a.m_right, &a.m_bottom, &a.m_reserved[0], &a.m_reserved[1]};
    a.m_flags = GetWord(b);
    for (size_t i = 0; i < std::size(values); ++i)
        *values[i] = static_cast<int16_t>(GetWord(b + kAreaValuesOffset + 2 * i));
    return a;
}

}  // namespace

CInsetLayoutRecord::CInsetLayoutRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

CInsetLayoutRecord::~CInsetLayoutRecord() = default;

ERRORCODE CInsetLayoutRecord::AppendArea(const InsetArea& area)
{
    auto* node = new (std::nothrow) CInsetAreaNode;
    if (!node)
        return ERRORCODE_OutOfMemory;
    node->m_area = area;
    m_areas.AddTail(node);
    return 0;
}

ERRORCODE CInsetLayoutRecord::Read(CStorageDevice* device)
{
    BYTE head[kHeadSize];
    if (ERRORCODE error = device->Read(head, kHeadSize))
        return error;
    CStoredText name;
    if (ERRORCODE error = name.Read(device))
        return error;
    uint16_t count = 0;
    ERRORCODE error = device->ReadWord(count);
    // The areas are read into a list of their own, so a failure leaves the record as it was.
    CLinkedList areas(TRUE);
    for (uint16_t i = 0; i < count && error == 0; ++i) {
        BYTE bytes[kAreaSize];
        error = device->Read(bytes, kAreaSize);
        if (error)
            break;
        auto* node = new (std::nothrow) CInsetAreaNode;
        if (!node) {
            error = ERRORCODE_OutOfMemory;
            break;
        }
        node->m_area = UnpackArea(bytes);
        areas.AddTail(node);
    }
    if (error)
        return error;
    m_useCount = static_cast<int16_t>(GetWord(head + kUseCountOffset));
    m_kind = static_cast<int16_t>(GetWord(head + kKindOffset));
    // From here on nothing can fail. The swap leaves the old name in the local object, which frees
    // it on return.
    m_name.Swap(name);
    m_areas.RemoveAll();
    // Each node is taken out of the local list before it joins the record's, since its links can
    // serve only one list; the loop ends when the local list is empty.
    while (CListNode* node = areas.GetHead()) {
        areas.RemoveNode(node);
        m_areas.AddTail(node);
    }
    return 0;
}

ERRORCODE CInsetLayoutRecord::Write(CStorageDevice* device)
{
    // The count is 16-bit; it is checked before anything is written.
    if (m_areas.GetCount() > 0xFFFF)
        return ERRORCODE_Full;
    BYTE head[kHeadSize];
    PutWord(head + kUseCountOffset, static_cast<WORD>(m_useCount));
    PutWord(head + kKindOffset, static_cast<WORD>(m_kind));
    if (ERRORCODE error = device->Write(head, kHeadSize))
        return error;
    if (ERRORCODE error = m_name.Write(device))
        return error;
    if (ERRORCODE error = device->WriteWord(static_cast<uint16_t>(m_areas.GetCount())))
        return error;
    for (CListNode* node = m_areas.GetHead(); node; node = node->GetNext()) {
        BYTE bytes[kAreaSize];
        PackArea(bytes, static_cast<CInsetAreaNode*>(node)->m_area);
        if (ERRORCODE error = device->Write(bytes, kAreaSize))
            return error;
    }
    return 0;
}

LONG CInsetLayoutRecord::GetStoredSize(CStorageDevice* device)
{
    // Three areas take 3 * 14 + 4 + 2 = 48 bytes besides the name.
    return kAreaSize * m_areas.GetCount() + m_name.GetStoredSize(device) + kHeadSize + 2;  // and the count
}

// ---- placement ---------------------------------------------------------------------------------------

WORD ComputeInsetPlacement(const RECT& frame, LONG itemWidth, LONG itemHeight, const InsetArea& area, WORD mirror,
                           InsetPlacementCallback callback, LPARAM context)
{
    const LONG L = frame.left, T = frame.top, R = frame.right, B = frame.bottom;
    const LONG W = R - L, H = B - T;
    // Thousandths become frame positions: a left of 250 in a frame 800 wide puts x0 200 to the
    // right of L.
    LONG x0 = L + MulDiv32(area.m_left, W, 1000);
    const LONG y0 = T + MulDiv32(area.m_top, H, 1000);
    LONG x1 = L + MulDiv32(area.m_right, W, 1000);
    const LONG y1 = T + MulDiv32(area.m_bottom, H, 1000);
    const WORD f = area.m_flags;

    LONG w, h;
    // Here right and bottom scale the item instead of marking edges: a right of 150 with an item
    // 200 wide gives w = 300. The item keeps this size without being fitted to the area.
    if (f & INSET_SIZE_FROM_ITEM) {
        w = MulDiv32(itemWidth, area.m_right, 100);
        h = MulDiv32(itemHeight, area.m_bottom, 100);
    } else {
        if (f & (INSET_SQUARE_KEEP_RIGHT | INSET_SQUARE_KEEP_LEFT)) {
            // The side is the area's height, and only the horizontal edge that is not kept moves.
            // With x0 = 100, x1 = 500 and a height of 200, keeping the left gives 100 to 300 and
            // keeping the right gives 300 to 500.
            const LONG side = y1 - y0;
            w = h = side;
            if (f & INSET_SQUARE_KEEP_LEFT)
                x1 = x0 + side;
            else
                x0 = x1 - side;
        } else {
            w = x1 - x0;
            h = y1 - y0;
        }
        // Fits the item into the box with its proportions kept. In a 300 by 300 box, a 400 by 200
        // item gives fitted = 150, so h becomes 150; a 200 by 400 item gives 600, too high, so w
        // becomes 150 instead. An item without a size fills the box, and the test also keeps zero
        // out of the divisors.
        if (itemWidth != 0 && itemHeight != 0) {
            const LONG fitted = MulDiv32(itemHeight, w, itemWidth);
            if (fitted <= h)
                h = fitted;
            else
                w = MulDiv32(itemWidth, h, itemHeight);
        }
    }
    // Taken after the square case has moved an edge, so the default placement centres on the
    // square and not on the original area.
    const LONG cx = (x1 + x0) / 2, cy = (y0 + y1) / 2;

    RECT r;
    // The order of the tests sets the priority: centring in the frame beats both alignments. With
    // both alignment flags the rectangle runs from x0 to x1 and the fitted width is ignored.
    if (f & INSET_CENTER_H) {
        r.left = (R + L - w) / 2;
        r.right = r.left + w;
    } else if (f & INSET_ALIGN_LEFT) {
        r.left = x0;
        r.right = (f & INSET_ALIGN_RIGHT) ? x1 : x0 + w;
    } else if (f & INSET_ALIGN_RIGHT) {
        r.right = x1;
        r.left = x1 - w;
    } else {
        // Neither centred nor aligned, the item sits around the middle of its area. The half is
        // cut towards zero, so with w = 5 it reaches from cx - 2 to cx + 3.
        r.left = cx + w / -2;
        r.right = r.left + w;
    }
    if (f & INSET_CENTER_V) {
        r.top = (B + T - h) / 2;
        r.bottom = r.top + h;
    } else if (f & INSET_ALIGN_TOP) {
        r.top = y0;
        r.bottom = (f & INSET_ALIGN_BOTTOM) ? y1 : y0 + h;
    } else if (f & INSET_ALIGN_BOTTOM) {
        r.bottom = y1;
        r.top = y1 - h;
    } else {
        r.top = cy + h / -2;
        r.bottom = r.top + h;
    }
    // Reflects the rectangle about the middle of the frame: in a frame from 0 to 1000, 100 to 300
    // becomes 700 to 900. The new left edge needs a temporary because the new right edge is still
    // computed from the old left.
    if (mirror & INSET_MIRROR_H) {
        const LONG left = R + L - r.right;
        r.right = R + L - r.left;
        r.left = left;
    }
    if (mirror & INSET_MIRROR_V) {
        const LONG top = B + T - r.bottom;
        r.bottom = B + T - r.top;
        r.top = top;
    }
    // The callback is called once, even for a rectangle that reaches past the frame, and must not
    // be null. The result bits are worked out afterwards from the same mirrored rectangle.
    callback(&r, context);
    WORD result = 0;
    if (r.left < L || r.right > R)
        result |= INSET_RESULT_BEYOND_H;
    if (r.top < T || r.bottom > B)
        result |= INSET_RESULT_BEYOND_V;
    return result;
}

// ---- the database's face and layout functions ------------------------------------------------

namespace {

// Gives null for a record that is no document directory; the kinds below then find nothing, refuse
// to enter with ERRORCODE_WrongType, or remove nothing.
CDocumentDirectory* AsDirectory(CDatabaseRecord* record) { return dynamic_cast<CDocumentDirectory*>(record); }

class CFaceKind : public CSharedRecordKind {
public:
    CFaceKind() : CSharedRecordKind(3) {}
    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        return d ? d->FindFaceByName(static_cast<const char*>(key)) : 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        if (!d)
            return ERRORCODE_WrongType;
        return d->AppendEntry(CDocumentDirectory::Faces, number);
    }
    void Remove(CDatabaseRecord* directory, LONG number) const override
    {
        if (CDocumentDirectory* d = AsDirectory(directory))
            d->RemoveFaceEntry(number);
    }
    void AddUse(CDatabaseRecord* record, int16_t useKind) const override
    {
        if (auto* face = dynamic_cast<CFaceRecord*>(record))
            face->AddRef(useKind);
    }
    // True only when the face's Release answers 0, that is, when no use is left; a record that is
    // not a face never reports this.
    BOOL DropUse(CDatabaseRecord* record, int16_t useKind) const override
    {
        auto* face = dynamic_cast<CFaceRecord*>(record);
        return face && face->Release(useKind) == 0;
    }
};

// Carries the search key and the contents of a new layout through the untyped key pointer. It only
// borrows the name and areas, so they must last for the whole call.
struct LayoutKey {
    const char* name;
    int16_t kind;
    const InsetArea* areas;
    int count;
};

class CLayoutKind : public CCountedRecordKind<CInsetLayoutRecord> {
public:
    CLayoutKind() : CCountedRecordKind(8) {}
    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        const auto* k = static_cast<const LayoutKey*>(key);
        // The areas take no part in the search: a layout with the same name and kind is reused
        // even if its areas differ from those given.
        return d ? d->FindLayout(k->name, k->kind) : 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        CDocumentDirectory* d = AsDirectory(directory);
        if (!d)
            return ERRORCODE_WrongType;
        return d->AppendEntry(CDocumentDirectory::Layouts, number);
    }
    void Remove(CDatabaseRecord* directory, LONG number) const override
    {
        if (CDocumentDirectory* d = AsDirectory(directory))
            d->RemoveLayoutEntry(number);
    }
    ERRORCODE Fill(CDatabaseRecord* record, const void* key) const override
    {
        auto* layout = dynamic_cast<CInsetLayoutRecord*>(record);
        if (!layout)
            return ERRORCODE_WrongType;
        const auto* k = static_cast<const LayoutKey*>(key);
        for (int i = 0; i < k->count; ++i) {
            // Copied field by field so that the reserved values keep their initial 0 whatever the
            // caller's areas hold.
            InsetArea area;
            area.m_flags = k->areas[i].m_flags;
            area.m_left = k->areas[i].m_left;
            area.m_top = k->areas[i].m_top;
            area.m_right = k->areas[i].m_right;
            area.m_bottom = k->areas[i].m_bottom;
            if (ERRORCODE error = layout->AppendArea(area))
                return error;
        }
        layout->m_kind = k->kind;
        return layout->SetName(k->name);
    }
};

const CFaceKind g_faceKind;
const CLayoutKind g_layoutKind;

}  // namespace

LONG AddFontFaceRef(CDocumentDatabase* database, const char* name, int16_t useKind, ERRORCODE* error)
{
    // The name goes in twice, as the key to search by and as the creation argument for a new face
    // record.
    const LONG number = database->AddSharedRecordRef(g_faceKind, name, reinterpret_cast<LPARAM>(name), useKind);
    // The database's last error is consulted only when the number is 0.
    if (error)
        *error = number ? 0 : database->m_lastError;
    return number;
}

ERRORCODE AddRefFontFace(CDocumentDatabase* database, LONG number, int16_t useKind)
{
    return database->AddRefSharedRecord(g_faceKind, number, useKind);
}

ERRORCODE ReleaseFontFace(CDocumentDatabase* database, LONG number, int16_t useKind)
{
    // The use kind must be the one the reference was taken with, because stored and temporary uses
    // are counted apart.
    return database->ReleaseSharedRecord(g_faceKind, number, useKind);
}

ERRORCODE GetFontFaceName(CDocumentDatabase* database, LONG number, char* buffer, size_t size)
{
    // Emptied before any check, so each failing path, and a record that is not a face, leaves an
    // empty string behind.
    if (size)
        buffer[0] = '\0';
    if (number == 0)
        return ERRORCODE_OutOfRange;
    ERRORCODE error = 0;
    CDatabaseRecord* record = database->LockRecord(number, &error, 3, TRUE);
    if (!record)
        return error;
    if (auto* face = dynamic_cast<CFaceRecord*>(record))
        CopyNameTo(face->m_name.Get(), buffer, size);
    // Once locked, the record is released on every path, and the answer is the result of that
    // release.
    return ReleaseRecordReadOnly(record);
}

LONG AddLayoutRecordRef(CDocumentDatabase* database, const char* name, int16_t kind, const InsetArea* areas, int count)
{
    const LayoutKey key{name, kind, areas, count};
    // The key lives on the stack for this call only. The creation argument is 0 because
    // CLayoutKind::Fill takes the contents from the key.
    return database->AddSharedRecordRef(g_layoutKind, &key, 0);
}

ERRORCODE AddRefLayoutRecord(CDocumentDatabase* database, LONG number)
{
    return database->AddRefSharedRecord(g_layoutKind, number);
}

ERRORCODE ReleaseLayoutRecord(CDocumentDatabase* database, LONG number)
{
    return database->ReleaseSharedRecord(g_layoutKind, number);
}
