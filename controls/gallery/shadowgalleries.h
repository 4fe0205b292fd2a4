// The shadow galleries: one column of shadow samples with their labels and a row for no shadow.
// A shadow is a style (1 drop shadow, 2 block shadow), a variant (1: the offsets are relative to
// the object's size) and two offsets (16.16; x >= 0 to the right, y <= 0 below).
#pragma once

#include "controls/gallery/popupwnd.h"
#include "storage/fixed.h"

struct GalleryShadow {
    UINT m_label;
    int16_t m_style;
    int16_t m_variant;
    Fixed m_x;
    Fixed m_y;
};

enum : UINT {
    IDS_SHADOW_LOWER_RIGHT = 266,
    IDS_SHADOW_LOWER_LEFT = 267,
    IDS_SHADOW_UPPER_RIGHT = 271,
    IDS_SHADOW_UPPER_LEFT = 272,
    IDS_BLOCK_LOWER_RIGHT = 273,
    IDS_BLOCK_LOWER_LEFT = 274,
    IDS_BLOCK_UPPER_RIGHT = 275,
    IDS_BLOCK_UPPER_LEFT = 276,
};

class CShadowGalleryPopup : public CGalleryPopup {
public:
    void Setup(CWnd* parent) override;
    void DrawBackground(CDC* dc) override;
    void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) override;
    void Choose() override;

    void GetShadow(int16_t* style, int16_t* variant, Fixed* x, Fixed* y) const;
    // Style 0 is no shadow (the none row); otherwise the first entry equal in all four is current.
    void SetShadow(int16_t style, int16_t variant, Fixed x, Fixed y);

protected:
    virtual const GalleryShadow* Entries(int* count) const;

    int16_t m_style = 0, m_variant = 0;
    Fixed m_x = 0, m_y = 0;
};

class CTextShadowGalleryPopup : public CShadowGalleryPopup {
protected:
    const GalleryShadow* Entries(int* count) const override;
};
