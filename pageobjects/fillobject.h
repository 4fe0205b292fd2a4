// A fill (type 3): paints its bound box with one colour, a tint of it toward white, or a
// hatch; it ignores the angle and the flips when drawing.
//
// Fill data, after the geometry block, a sized block of 12 bytes (little-endian):
//   0 reserved   2 tint (0-100 percent toward white; 101 vertical hatch; above that horizontal)
//   4 reserved (i32)   8 colour
#pragma once

#include "pageobjects/placedobject.h"

struct FillData {
    static constexpr uint16_t kStoredSize = 12;

    WORD m_reserved = 0;
    WORD m_tint = 0;
    LONG m_reservedLong = 0;
    LONG m_color = static_cast<LONG>(0xFF000000);

    void Pack(uint8_t* bytes) const;
    void Unpack(const uint8_t* bytes);
};

// The creator's optional description of a new fill.
struct FillDescription {
    RECT m_rect;
    WORD m_tint = 0;
    LONG m_reservedLong = 0;
    LONG m_color = static_cast<LONG>(0xFF000000);
};

class CFillObjectState : public CPlacedObjectState {
public:
    FillData m_fill;
};

class CFillObject : public CPlacedObject {
public:
    CFillObject(CDocumentDatabase* database, const FillDescription* description = nullptr);

    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD flags) override;

    // The colour drawn: the tint's RGB value (as COLORREF).
    COLORREF TintedColor() const;

    FillData m_fill;
};
