// A straight line (type 11) drawn with a shape's outline between two opposite corners of its
// rectangle: from (left, top) to (right, bottom), each flip moving both ends across. It has
// no fill, shadow, rotate handle or text wrap; its stored form is a rectangle's.
#pragma once

#include "pageobjects/shapeobject.h"

class CLineObject : public CBoxShapeObject {
public:
    explicit CLineObject(CDocumentDatabase* database);

    ERRORCODE ReadData(CStorageDevice* device) override;
    BOOL DrawHandles(CRenderContext* context, WORD flags) override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD flags) override;
    BOOL HitTest(POINT point, CRenderContext* context, CPageObject** hit) override;
    int HitTestHandles(const RECT& pointer, CRenderContext* context) override;
    RECT GetRefreshRect(CRenderContext* context = nullptr) override;
    BOOL GetDescription(char* buffer, int size) override;
    void AddWrapOutline(CPathObject*, const RECT*) override {}
    LONG GetWrapMode() override { return 0; }
    POINT ConstrainResize(POINT anchor, POINT pointer, WORD modifiers) override;
    BOOL GetNaturalSize(SIZE*) override { return 0; }

    // The ends by the flips, in document units.
    POINT Start() const;
    POINT End() const;
};
