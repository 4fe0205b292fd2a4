// Threads: one thread only, the message loop's.
// What a document view shows behind the page objects: the sheet of paper the project prints
// on (white, with a black border and a dark grey drop shadow of an eighth of an inch) on a
// light grey workspace, and the outlines of the page's panels. The painter is the hook object
// of the view's rendering context: the document's drawing calls it for the background of an
// area and again for the guides once the objects are drawn, and the view's erase calls it
// for the whole window. A card shows only its current panel as the sheet, with the fold on
// the inside panel; a banner's sheet runs across the paper.
#pragma once

#include "pageobjects/rendercontext.h"

#include <vector>

class COrvDoc;

class CPageBackground : public CRenderOverlay {
public:
    explicit CPageBackground(COrvDoc* document) : m_document(document) {}
    void SetDocument(COrvDoc* document) { m_document = document; }

    // The background of a device rectangle (the draw hooks around it).
    virtual void Draw(CRenderContext* context, const RECT* device);
    // Over the objects of an area.
    virtual void DrawGuides(CRenderContext* context, const RECT* device);

    WORD DrawOverlay(CRenderContext* context, const RECT* rect) override
    {
        Draw(context, rect);
        return 0;
    }
    void Finish(CRenderContext* context, const RECT* rect) override { DrawGuides(context, rect); }

    static constexpr COLORREF kWorkspace = PALETTERGB(234, 234, 234);
    static constexpr LONG kShadow = 225;  // document units

protected:
    virtual void DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper);
    virtual void FillOutside(CRenderContext* context, const RECT& device);
    virtual void DrawPaperArea(CRenderContext* context);
    virtual void DrawPanelOutlines(CRenderContext* context);
    virtual void ForEachPanel(CRenderContext* context, BOOL asPaper);
    virtual void DrawPaper(CRenderContext* context, const RECT& document);
    // The workspace part of the rectangle; FALSE to fill all of it.
    virtual BOOL GetOutsideRegion(CRenderContext* context, HRGN region, const RECT& device);
    // The sheet in document units; FALSE without one.
    virtual BOOL GetPaperRect(RECT* out);
    static SIZE ShadowPixels(const CRenderContext* context);

    COrvDoc* m_document;
};

class CCardBackground : public CPageBackground {
public:
    using CPageBackground::CPageBackground;

protected:
    void DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper) override;
    void DrawPaperArea(CRenderContext* context) override;
    void ForEachPanel(CRenderContext*, BOOL) override {}
    BOOL GetPaperRect(RECT* out) override;
};

class CBannerBackground : public CPageBackground {
public:
    using CPageBackground::CPageBackground;

protected:
    BOOL GetPaperRect(RECT* out) override;
};

// A label project's page is one label: it shows in the label's own shape (a rectangle, rounded
// corners, a circle), outlined, on the workspace, without the sheet's shadow.
class CLabelBackground : public CPageBackground {
public:
    using CPageBackground::CPageBackground;

protected:
    void DrawPaper(CRenderContext* context, const RECT& document) override;
    BOOL GetOutsideRegion(CRenderContext*, HRGN, const RECT&) override { return FALSE; }
    // The label: the page with the label's insets around it.
    BOOL GetPaperRect(RECT* out) override;
    // A panel that is the whole label has the label's own outline: a square one over it
    // would stick out of a label's rounded corners.
    void DrawPanel(int16_t panel, CRenderContext* context, BOOL asPaper) override;
};

// A brochure's sheet with its fold guides: as many dotted light grey lines as it has folds,
// dividing the whole sheet (its unprintable margins too) into equal panels, down the sheet
// when it lies landscape and across it otherwise.
class CBrochureBackground : public CPageBackground {
public:
    using CPageBackground::CPageBackground;
    void Draw(CRenderContext* context, const RECT* device) override;

    static constexpr COLORREF kFoldGuide = RGB(192, 192, 192);
    // The folds' places in document units: x on a landscape sheet, else y.
    static std::vector<LONG> FoldPlaces(const RECT& sheet, int16_t variant, BOOL landscape);
};
