// A project as the panel snapshot and the layout chooser see it: the current panel, the page
// drawn to the end, the page size, the selected object and the project type's layout lists.
#pragma once

#include "app/dialogs/layoutchooser.h"
#include "view/snapshot/panelsnapshot.h"

class COrvDoc;

class CProjectSnapshotSource : public CPanelSnapshotSource {
public:
    explicit CProjectSnapshotSource(COrvDoc& document) : m_document(document) {}
    RECT GetCurrentPanelBounds() override;
    // Every object of the current page that meets the area, drawn in one pass.
    BOOL DrawPageArea(CRenderContext* context, const RECT& area) override;

private:
    COrvDoc& m_document;
};

class CProjectLayoutSource : public CLayoutDocument {
public:
    // selected: the first object of the view's selection, or none.
    CProjectLayoutSource(COrvDoc& document, CPageObject* selected) : m_document(document), m_selected(selected) {}
    CPageObject* GetFirstSelectedObject() override { return m_selected; }
    SIZE GetPageSize() override;
    RECT GetCurrentPanelBounds() override;
    // The string of the list as the project's description names it.
    UINT GetLayoutListString(LayoutList list) override;

private:
    COrvDoc& m_document;
    CPageObject* m_selected;
};
