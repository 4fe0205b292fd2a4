/*
 * Stores, copies and paints a rectangle filled with one colour, a tint or a hatch. The look lives
 * in m_fill, which travels whole through copying, undo states and the stored block, with the base
 * class handling its own part first each time. Draw maps the bounds to device units, clips them
 * and paints them with a brush made from TintedColor.
 */
#include "pageobjects/fillobject.h"

#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/color.h"
#include "storage/fixed.h"
#include "storage/storagedevice.h"

void FillData::Pack(uint8_t* b) const
{
    PutWord(b + 0, m_reserved);
    PutWord(b + 2, m_tint);
    PutLong(b + 4, m_reservedLong);
    PutLong(b + 8, m_color);
}

void FillData::Unpack(const uint8_t* b)
{
    m_reserved = GetWord(b + 0);
    m_tint = GetWord(b + 2);
    m_reservedLong = GetLong(b + 4);
    m_color = GetLong(b + 8);
}

CFillObject::CFillObject(CDocumentDatabase* database, const FillDescription* description)
    : CPlacedObject(OBJECT_FILL, database)
{
    m_common.m_handleFlags = HANDLE_OUTLINE | HANDLE_SIZE | HANDLE_TAKE;
    // Without a description the fill keeps the member defaults: black at tint 0, with no rectangle
    // set here.
    if (description) {
        const RECT& r = description->m_rect;
        SetUnrotatedRect(r.left, r.top, r.right, r.bottom);
        m_fill.m_tint = description->m_tint;
        m_fill.m_reservedLong = description->m_reservedLong;
        m_fill.m_color = description->m_color;
    }
}

ERRORCODE CFillObject::CopyFrom(CDocumentObject* source)
{
    const ERRORCODE err = CPlacedObject::CopyFrom(source);
    // Copied even when the base class reports an error, which is still returned. The source must
    // be a CFillObject, since the cast isn't checked.
    m_fill = static_cast<CFillObject*>(source)->m_fill;
    return err;
}

// Gives null when memory runs out. SaveState and RestoreState cast to this type, so they need a
// state made here.
CObjectState* CFillObject::CreateState() { return new (std::nothrow) CFillObjectState; }

void CFillObject::SaveState(CObjectState* state)
{
    CPlacedObject::SaveState(state);
    static_cast<CFillObjectState*>(state)->m_fill = m_fill;
}

void CFillObject::RestoreState(CObjectState* state)
{
    CPlacedObject::RestoreState(state);
    m_fill = static_cast<CFillObjectState*>(state)->m_fill;
}

ERRORCODE CFillObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::ReadData(device))
        return err;
    uint8_t block[FillData::kStoredSize];
    if (ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    // Reached only after the whole block has been read, so a failed read leaves m_fill as it was.
    m_fill.Unpack(block);
    return 0;
}

ERRORCODE CFillObject::WriteData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::WriteData(device))
        return err;
    uint8_t block[FillData::kStoredSize];
    m_fill.Pack(block);
    return device->WriteSized(block, sizeof block);
}

LONG CFillObject::GetDataSize(CStorageDevice* device)
{
    // Must match what WriteData puts out: the sized block takes 2 bytes beyond its 12 of data, 14
    // in all.
    return CPlacedObject::GetDataSize(device) + 2 + FillData::kStoredSize;
}

COLORREF CFillObject::TintedColor() const
{
    const DWORD bgr = ColorToBgr(static_cast<DWORD>(m_fill.m_color));
    SHORT r = static_cast<SHORT>((bgr >> 16) & 0xFF), g = static_cast<SHORT>((bgr >> 8) & 0xFF),
          b = static_cast<SHORT>(bgr & 0xFF);
    const WORD t = m_fill.m_tint;
    // Scales each channel's distance from white. A channel of 55 at tint 75 keeps 25 percent of
    // 200, which is 50, and becomes 205; tint 100 gives white. Hatch values above 100 skip this
    // and use the full colour.
    if (t != 0 && t <= 100) {
        const SHORT keep = static_cast<SHORT>(100 - t);
        r = static_cast<SHORT>(255 - MulDiv16(static_cast<SHORT>(255 - r), keep, 100));
        g = static_cast<SHORT>(255 - MulDiv16(static_cast<SHORT>(255 - g), keep, 100));
        b = static_cast<SHORT>(255 - MulDiv16(static_cast<SHORT>(255 - b), keep, 100));
    }
    return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

CRenderResult* CFillObject::Draw(CRenderContext* context, const RECT*, const RECT* clip, CRenderResult* continuation,
                                 WORD)
{
    // A fill is painted in one pass, so it has no use for a continuation and returns none of its
    // own.
    DeleteRenderResult(continuation);
    if (context->m_progressEnabled)
        context->ReportProgress(this, 0);
    RECT mapped = m_geometry.m_bounds;
    context->MapRectToDevice(mapped, TRUE);
    RECT device;
    if (!CRenderContext::ClipRectToDevice(mapped, device))
        return nullptr;
    // The caller's clip is applied after mapping, so it is in device units.
    if (clip) {
        RECT limited;
        if (!CRenderContext::ClipRectToDevice(device, limited, clip))
            return nullptr;
        device = limited;
    }
    const HBRUSH brush = m_fill.m_tint <= 100
                             ? CreateSolidBrush(TintedColor())
                             : CreateHatchBrush(m_fill.m_tint == 101 ? HS_VERTICAL : HS_HORIZONTAL, TintedColor());
    const HGDIOBJ old = SelectObject(context->m_hDC, brush);
    context->CallDrawHooks(0, &device);
    PatBlt(context->m_hDC, device.left, device.top, device.right - device.left, device.bottom - device.top, PATCOPY);
    context->CallDrawHooks(1, &device);
    // The old brush goes back first, because GDI can't properly delete a brush that is still
    // selected into a device context.
    SelectObject(context->m_hDC, old);
    DeleteObject(brush);
    return nullptr;
}
