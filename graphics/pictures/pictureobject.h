// Pictures on the page (type 1): a placed object that names a graphic record (type 5) and
// draws its graphic cropped, flipped and turned. Raster kinds draw through the image
// renderer; vector kinds through the drawer installed for them (none yet: a solid
// placeholder); a graphic that cannot be read draws the question-mark placeholder. The older
// stored form (type 4) reads as a picture and is written as one.
//
// Picture data, after the geometry block, a sized block of 20 bytes (little-endian):
//   0 band cache count   2 renderer option 1   4 graphic record number (0 or less: none)
//   8 background colour of one-bit images      12 picture colour (one-bit foreground and
//   placeholders)       16 renderer option 2  18 renderer option 3
#pragma once

#include <memory>

#include "graphics/pipeline/dither.h"
#include "graphics/pipeline/imagerenderer.h"
#include "pageobjects/placedobject.h"

class CGraphicRecord;

struct PictureData {
    static constexpr uint16_t kStoredSize = 20;

    WORD m_bandCacheCount = 1;
    WORD m_option1 = 0;
    LONG m_graphic = 0;
    LONG m_background = 0;
    LONG m_color = static_cast<LONG>(0xFF000000);
    WORD m_option2 = 0;
    WORD m_option3 = 1;

    void Pack(uint8_t* bytes) const;
    void Unpack(const uint8_t* bytes);
};

class CPictureObjectState : public CPlacedObjectState {
public:
    PictureData m_picture;
};

// Vector kinds (CGM, WPG, WMF) are drawn by the vector players once they are installed: the
// drawer answers what a picture's Draw answers.
using VectorPictureDrawer = CRenderResult* (*)(class CPictureObject* picture, CGraphicRecord* record,
                                               CRenderContext* context, const RECT& device,
                                               CRenderResult* continuation);
void SetVectorPictureDrawer(VectorPictureDrawer drawer);

// Draws the page beneath a picture, for the off-screen composition on PostScript printers:
// the document's page drawing into the context given, which stops at the picture (its stop
// object). The document layer installs it; without one pictures print straight.
using PageBeneathDrawer = void (*)(CDocumentDatabase* database, CRenderContext* context, const RECT& area);
void SetPageBeneathDrawer(PageBeneathDrawer drawer);

// The program-wide switch that lets printing (no-overlay contexts) send pictures at source depth.
void SetFastBitmapPrinting(BOOL on);
BOOL IsFastBitmapPrinting(const CRenderContext* context);

class CPictureObject : public CPlacedObject {
public:
    explicit CPictureObject(CDocumentDatabase* database, int16_t type = OBJECT_PICTURE);

    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    DWORD GetContentStamp() override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD flags) override;
    BOOL IsOpaque(CRenderContext* context) override;
    BOOL GetNaturalSize(SIZE* size) override;
    BOOL GetDescription(char* text, int size) override;
    ERRORCODE BuildImageCache(const RECT* area, CRenderContext* context) override;

    // The caller holds the record's use.
    void SetGraphicRecord(LONG number);
    // Locked for the caller, who releases it; none without a record.
    CGraphicRecord* LockGraphicRecord(ERRORCODE* error = nullptr);
    BOOL HasGraphicChanged();
    // How the picture is to be drawn: its turn, flips, options and the boxes it fills.
    PictureRenderSettings Settings() const;

    PictureData m_picture;
    int32_t m_drawn_stamp = 0;
    std::unique_ptr<DiffusionState> m_error_state;

protected:
    void ApplyRotateHandleRule();

private:
    CRenderResult* DrawGraphic(CGraphicRecord* record, CRenderContext* context, const RECT& device,
                               CRenderResult* continuation);
    CRenderResult* RenderSource(CImageSource* source, CGraphicRecord* record, CRenderContext* context,
                                const RECT& device, CRenderResult* continuation);
    // The picture over the page beneath it in a bitmap, copied onto the device; FALSE when the
    // bitmap or its context cannot be made (the picture then draws straight).
    BOOL ComposeOffscreen(CImageSource* source, CGraphicRecord* record, CRenderContext* context, const RECT& device,
                          CRenderResult** result);
    void DrawPlaceholder(CRenderContext* context, const RECT& device, const uint16_t* pattern);
};

// The older stored form (type 4): reads as a picture and becomes type 1; a CGM picture's
// frame is fitted to the drawing's bounds.
class COldPictureObject : public CPictureObject {
public:
    explicit COldPictureObject(CDocumentDatabase* database) : CPictureObject(database, 4) {}
    ERRORCODE ReadData(CStorageDevice* device) override;

private:
    void FitToCgmBounds();
};

// Makes new document databases create pictures (types 1 and 4); run once at start-up.
void RegisterPictureObjectTypes();
