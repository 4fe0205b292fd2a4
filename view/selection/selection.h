// Threads: one thread only, the message loop's.
// The document's selection: the page objects of the current page that the user has picked,
// always in the page's drawing order (back to front) whatever the order they were picked in;
// objects that are not in the page's own list (members of a group) come after those that are.
// The selection belongs to the document, so every view of it shows the same one; each view
// draws the marks of the selected objects over what it draws (RegisterSelectionMarks).
// The document keeps it, with its undo list, in its editing state (DocumentEdits).
#pragma once

#include "app/document/orvdoc.h"
#include "view/commands/commandlist.h"

#include <vector>

class COrvView;

// Draw flags of page objects that selection reads.
namespace selflag {
// Never picked by an area or by select all; picking it, or anything while it is selected,
// first clears the rest of the selection.
constexpr WORD kExclusive = 0x20;
}  // namespace selflag

// Update hint: the selection changed.
namespace dochint {
constexpr LPARAM Selection = 3;
}

class CDocumentEdits : public CDocumentEditing {
public:
    explicit CDocumentEdits(COrvDoc* document) : m_document(document) {}
    // The objects of a page left may be unloaded: the commands that keep them go, unless a
    // step of the list itself moves between pages.
    void OnPageLeft() override
    {
        m_selection.clear();
        if (!m_stepping)
            m_commands.RemovePageObjectCommands();
    }
    void OnSaved() override { m_commands.RemoveAll(); }
    void DeselectAll() override;

    COrvDoc* m_document;
    std::vector<CPageObject*> m_selection;
    CCommandList m_commands;
    BOOL m_stepping = FALSE;
};

// The document's editing state, made on first use.
CDocumentEdits& DocumentEdits(COrvDoc* document);
CCommandList& DocumentCommands(COrvDoc* document);

// ---- reading the selection ----
const std::vector<CPageObject*>& GetSelection(COrvDoc* document);
CPageObject* GetFirstSelected(COrvDoc* document);
BOOL IsObjectSelected(COrvDoc* document, const CPageObject* object);
// The union of the selected objects' bound boxes; FALSE (and all zero) with nothing selected.
BOOL GetSelectionBounds(COrvDoc* document, RECT* out);
// The union of their refresh rectangles; the rectangle is left alone with nothing selected.
void GetSelectionRefreshRect(COrvDoc* document, RECT* out, CRenderContext* context = nullptr);
BOOL HasSelectedGroup(COrvDoc* document);
// Counts the selected objects that a group would take (their bound boxes' union into out);
// TRUE when at least two would.
BOOL CountGroupableSelection(COrvDoc* document, RECT* out);
// A selection whose first object may be placed: not exclusive, not a group member, on a panel.
BOOL CanPlaceSelection(COrvDoc* document);
// Exactly one object, neither a background picture nor exclusive.
BOOL HasSingleEditableSelection(COrvDoc* document);
BOOL IsExclusiveObject(const CPageObject* object);
// A text frame reserved by its compound object (a group member of a low member number).
BOOL IsReservedTextFrame(const CPageObject* object);
// The object's stacking index in the current page list, -1 when it is not there.
int PageIndexOf(COrvDoc* document, const CPageObject* object);

// ---- changing it ----
// Adds in page order and has every view draw its marks; nothing for null or a selected object.
void SelectObject(COrvDoc* document, CPageObject* object);
// Takes it out (its marks go) and tells the views the selection changed.
void DeselectObject(COrvDoc* document, CPageObject* object);
void DeselectAll(COrvDoc* document);
// Adds every pickable object of the page whose whole bound box lies in the rectangle (every
// one when null); the selection grows.
void SelectObjectsInRect(COrvDoc* document, const RECT* rect);
void NotifySelectionChanged(COrvDoc* document);
// Tab and Shift+Tab: the object after (before) the one selected, the first (last) without one.
BOOL CanSelectNext(COrvDoc* document);
void SelectNextObject(COrvDoc* document);
void SelectPreviousObject(COrvDoc* document);
// Has every view redraw the object's area with its marks' margin.
void RefreshObjectMarks(COrvDoc* document, CPageObject* object);
// Forgets an object that leaves the page (selection only).
void ForgetSelected(COrvDoc* document, CPageObject* object);

// Installs the view's painter of the selection marks; the program calls it once.
void RegisterSelectionMarks();
