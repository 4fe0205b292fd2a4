#include "controls/objectdialogs/objectdialogs.h"

#include "controls/sheets/positionsheet.h"
#include "pageobjects/placedobject.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <cstring>
#include <memory>

namespace {

COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (ObjectDialogCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

void RegisterObjectDialogs()
{
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

void InsertObjectDialogMenus(HMENU menu)
{
    constexpr UINT kObjectDialogMenus = 121;
    HMENU holder = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kObjectDialogMenus));
    if (!menu || !holder)
        return;
    // Each popup of the holder after the items of the window's popup of the same name.
    for (int h = 0; h < ::GetMenuItemCount(holder); ++h) {
        char wanted[64] = {};
        ::GetMenuString(holder, static_cast<UINT>(h), wanted, sizeof wanted, MF_BYPOSITION);
        HMENU items = ::GetSubMenu(holder, h);
        for (int i = 0; items && i < ::GetMenuItemCount(menu); ++i) {
            char text[64] = {};
            ::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            HMENU popup = ::GetSubMenu(menu, i);
            if (!popup || std::strcmp(text, wanted) != 0)
                continue;
            ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
            for (int k = 0; k < ::GetMenuItemCount(items); ++k) {
                char item[64] = {};
                ::GetMenuString(items, static_cast<UINT>(k), item, sizeof item, MF_BYPOSITION);
                ::AppendMenu(popup, MF_STRING, ::GetMenuItemID(items, k), item);
            }
            break;
        }
    }
    ::DestroyMenu(holder);
}

BOOL ObjectDialogCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != objectdlgcmd::kPosition && id != objectdlgcmd::kSize)
        return FALSE;
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return FALSE;
    if (ui)
        ui->Enable(CanPlaceSelection(doc));
    else if (CanPlaceSelection(doc))
        EditSelectionPosition(doc, view->GetParentFrame() ? static_cast<CWnd*>(view->GetParentFrame()) : view,
                              id == objectdlgcmd::kSize ? 1 : 0);
    return TRUE;
}

int EditSelectionPosition(COrvDoc* document, CWnd* parent, UINT page)
{
    // The objects as they stand now: the sheet works on a copy, so nothing it does can touch an
    // object that goes meanwhile.
    const std::vector<CPageObject*> selection = GetSelection(document);
    RECT panel{};
    document->GetPanelBounds(&panel, -1);
    PositionRequest request = DescribeObjects(selection, panel);
    if (request.records.empty())
        return IDCANCEL;
    const PositionRequest before = request;
    CPositionObjectDialog sheet(IDS_POSITION_SHEET, parent, page);
    const int result = sheet.RunPositionSheet(request);
    if (result != IDOK)
        return result;
    // The selection may have changed while the sheet was up: apply only to what is still the
    // same selection.
    if (GetSelection(document) != selection)
        return IDCANCEL;
    auto command = std::make_unique<CObjectStateCommand>(cmdname::kPosition);
    if (!command->Before(document, TRUE))
        command.reset();
    const BOOL changed = ApplyPlacements(selection, panel, before, request,
                                         [document](CPageObject* object) { RefreshObject(document, object); });
    if (!changed)
        return result;
    document->SetModifiedFlag(TRUE);
    // A banner grows or shrinks with what lies on it (and its Undo refits it as well).
    document->FitToMainObject();
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
    return result;
}
