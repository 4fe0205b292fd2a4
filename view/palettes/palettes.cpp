#include "view/palettes/palettes.h"

#include "pageobjects/pageobject.h"
#include "platform/winframework/afxbars.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Which = CPaletteWindows::Which;

CPaletteWindows* g_windows = nullptr;

// What each palette is: its opening command, its pick command, its change's name and the
// attributes it shows.
struct PaletteKind {
    Which which;
    UINT command;
    UINT pick;
    UINT nameId;
};
constexpr PaletteKind kKinds[] = {
    {CPaletteWindows::kFill, palettecmd::kFillColour, palettecmd::kPickFillColour, IDS_CHANGE_FILL_COLOUR},
    {CPaletteWindows::kLine, palettecmd::kLineStyle, palettecmd::kPickLineStyle, IDS_CHANGE_LINE_STYLE},
    {CPaletteWindows::kLineColour, palettecmd::kLineColour, palettecmd::kPickLineColour, IDS_CHANGE_LINE_COLOUR},
    {CPaletteWindows::kShadow, palettecmd::kShadowStyle, palettecmd::kPickShadowStyle, IDS_CHANGE_SHADOW_STYLE},
    {CPaletteWindows::kShadowColour, palettecmd::kShadowColour, palettecmd::kPickShadowColour,
     IDS_CHANGE_SHADOW_COLOUR},
    {CPaletteWindows::kShapes, palettecmd::kShapes, palettecmd::kPickShape, 0},
};

const PaletteKind* KindOf(UINT id)
{
    for (const PaletteKind& k : kKinds)
        if (k.command == id || k.pick == id)
            return &k;
    return nullptr;
}

// An attribute's value, or the mixed marker: -1 for colours and words, 0x80000000 for widths
// and offsets.
LONG ValueOr(const CObjectAttributes& set, int attribute, LONG mixed)
{
    LONG v = mixed;
    return set.Get(attribute, &v) ? v : mixed;
}

PaletteValue ValueOf(const CObjectAttributes& set, Which which)
{
    constexpr LONG kMixed32 = static_cast<LONG>(0x80000000u);
    PaletteValue v;
    switch (which) {
    case CPaletteWindows::kFill: v.colour = ValueOr(set, ATTR_FILL_COLOR, -1); break;
    case CPaletteWindows::kLineColour: v.colour = ValueOr(set, ATTR_OUTLINE_COLOR, -1); break;
    case CPaletteWindows::kShadowColour: v.colour = ValueOr(set, ATTR_SHADOW_COLOR, -1); break;
    case CPaletteWindows::kLine:
        v.style = static_cast<int16_t>(ValueOr(set, ATTR_OUTLINE_KIND, -1));
        v.variant = static_cast<int16_t>(ValueOr(set, ATTR_OUTLINE_RELATIVE, -1));
        v.width = ValueOr(set, ATTR_OUTLINE_WIDTH, kMixed32);
        break;
    case CPaletteWindows::kShadow:
        v.style = static_cast<int16_t>(ValueOr(set, ATTR_SHADOW_KIND, -1));
        v.variant = static_cast<int16_t>(ValueOr(set, ATTR_SHADOW_RELATIVE, -1));
        v.x = ValueOr(set, ATTR_SHADOW_X, kMixed32);
        v.y = ValueOr(set, ATTR_SHADOW_Y, kMixed32);
        break;
    default: break;
    }
    return v;
}

// The set of just the attributes the palette gives.
void SetOf(CObjectAttributes* set, Which which, const PaletteValue& v)
{
    switch (which) {
    case CPaletteWindows::kFill: set->Set(ATTR_FILL_COLOR, v.colour, FALSE); break;
    case CPaletteWindows::kLineColour: set->Set(ATTR_OUTLINE_COLOR, v.colour, FALSE); break;
    case CPaletteWindows::kShadowColour: set->Set(ATTR_SHADOW_COLOR, v.colour, FALSE); break;
    case CPaletteWindows::kLine:
        set->Set(ATTR_OUTLINE_KIND, v.style, FALSE);
        set->Set(ATTR_OUTLINE_RELATIVE, v.variant, FALSE);
        set->Set(ATTR_OUTLINE_WIDTH, v.width, FALSE);
        break;
    case CPaletteWindows::kShadow:
        set->Set(ATTR_SHADOW_KIND, v.style, FALSE);
        set->Set(ATTR_SHADOW_RELATIVE, v.variant, FALSE);
        set->Set(ATTR_SHADOW_X, v.x, FALSE);
        set->Set(ATTR_SHADOW_Y, v.y, FALSE);
        break;
    default: break;
    }
}

// The document's selection, or its defaults while nothing is selected.
class CSelectionTarget : public CPaletteTarget {
public:
    void GetAttributes(COrvView* view, CObjectAttributes* out) override
    {
        COrvDoc* doc = view->GetProjectDocument();
        if (!doc)
            return;
        const std::vector<CPageObject*>& selection = GetSelection(doc);
        if (selection.empty()) {
            out->TakeDefinedFrom(DocumentDefaults(doc));
            return;
        }
        BOOL merge = FALSE;
        for (CPageObject* object : selection) {
            object->GetAttributes(out, merge);
            merge = TRUE;
        }
    }
    BOOL Apply(COrvView* view, const CObjectAttributes& set, UINT nameId) override
    {
        COrvDoc* doc = view->GetProjectDocument();
        if (!doc)
            return FALSE;
        const std::vector<CPageObject*> selection = GetSelection(doc);
        if (selection.empty()) {
            DocumentDefaults(doc).TakeDefinedFrom(set);
            return FALSE;
        }
        // One undo step for the whole selection; without its snapshot the change goes unrecorded.
        auto command = std::make_unique<CObjectStateCommand>(nameId);
        if (!command->Before(doc, FALSE))
            command.reset();
        BOOL changed = FALSE;
        for (CPageObject* object : selection) {
            const RECT before = object->GetRefreshRect(&view->GetRenderContext());
            if (!object->ApplyAttributes(&set))
                continue;
            changed = TRUE;
            doc->RefreshExtent(&before, 0, nullptr, 0);
            RefreshObject(doc, object);
        }
        if (changed && command && command->After())
            AddCommand(doc, command.release(), FALSE);
        if (changed)
            doc->SetModifiedFlag(TRUE);
        return changed;
    }
};

CSelectionTarget g_selection;
CPaletteTarget* g_target = &g_selection;

// The screen rectangle of the command's button on a tool bar of the main window that shows it.
BOOL FindButton(UINT command, RECT* out)
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return FALSE;
    struct Search {
        UINT command;
        RECT* out;
        BOOL found;
    } search{command, out, FALSE};
    ::EnumChildWindows(
        main->GetSafeHwnd(),
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(child));
            if (!bar || !::IsWindowVisible(child))
                return TRUE;
            const int index = bar->CommandToIndex(s->command);
            if (index < 0)
                return TRUE;
            bar->GetItemRect(index, s->out);
            POINT a{s->out->left, s->out->top}, b{s->out->right, s->out->bottom};
            ::ClientToScreen(child, &a);
            ::ClientToScreen(child, &b);
            *s->out = RECT{a.x, a.y, b.x, b.y};
            s->found = TRUE;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Apply(COrvView* view, const PaletteKind& kind)
{
    if (!g_windows)
        return;
    if (kind.which == CPaletteWindows::kShapes) {
        ShapeDescription shape;
        if (g_windows->ReadShape(&shape))
            view->m_currentShape = shape;
        return;
    }
    PaletteValue v = g_windows->Read(kind.which);
    const bool colour = kind.which == CPaletteWindows::kFill || kind.which == CPaletteWindows::kLineColour ||
                        kind.which == CPaletteWindows::kShadowColour;
    if (colour && v.colour == -1)
        v.colour = -2;  // a colour palette with no current colour: none
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return;
    CObjectAttributes set(doc->GetDatabase());
    SetOf(&set, kind.which, v);
    g_target->Apply(view, set, kind.nameId);
}

BOOL PaletteCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    const PaletteKind* kind = KindOf(id);
    if (!kind || !g_windows)
        return FALSE;
    if (id == kind->pick) {
        if (!ui)
            Apply(view, *kind);
        return TRUE;
    }
    if (ui) {
        ui->Enable(TRUE);
        ui->SetCheck(g_windows->IsOpen(kind->which));
        return TRUE;
    }
    if (kind->which == CPaletteWindows::kShapes && !g_windows->IsOpen(kind->which)) {
        // The drawn-shape tool goes on and off with its gallery; the gallery's pick is its shape.
        if (view->GetEventHandler() == CreationToolHandler && view->m_createKind == viewtool::kDrawnShapeKind) {
            view->SetEventHandler(COrvView::DefaultEventHandler, 1);
            return TRUE;
        }
        view->m_keepTool = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        view->m_createKind = viewtool::kDrawnShapeKind;
        view->SetEventHandler(CreationToolHandler, 1);
    }
    ShowPalette(view, kind->which);
    return TRUE;
}


// The commands of the layers below, which these come before.
COrvView::ToolCommandProc g_next = nullptr;

BOOL PaletteCommands(COrvView* view, UINT id, CCmdUI* ui)
{
    if (PaletteCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

void SetPaletteWindows(CPaletteWindows* windows) { g_windows = windows; }
CPaletteWindows* GetPaletteWindows() { return g_windows; }

BOOL AnyPaletteOpen()
{
    if (!g_windows)
        return FALSE;
    for (int w = 0; w < CPaletteWindows::kCount; ++w)
        if (g_windows->IsOpen(static_cast<Which>(w)))
            return TRUE;
    return FALSE;
}

CPaletteTarget& GetPaletteTarget() { return *g_target; }
void SetPaletteTarget(CPaletteTarget* target) { g_target = target ? target : &g_selection; }

POINT PlacePalette(SIZE palette, const RECT* button, const RECT& viewArea, SIZE screen)
{
    POINT at;
    if (button) {
        at = POINT{button->right, (button->top + button->bottom - palette.cy) / 2};
    } else {
        at = POINT{(viewArea.left + viewArea.right - palette.cx) / 2, (viewArea.top + viewArea.bottom - palette.cy) / 2};
    }
    if (at.x + palette.cx > screen.cx)
        at.x = screen.cx - palette.cx;
    if (at.y + palette.cy > screen.cy)
        at.y = screen.cy - palette.cy;
    at.x = std::max<LONG>(at.x, 0);
    at.y = std::max<LONG>(at.y, 0);
    return at;
}

void ShowPalette(COrvView* view, Which which)
{
    if (!g_windows)
        return;
    if (g_windows->IsOpen(which)) {
        g_windows->Close(which);
        return;
    }
    const PaletteKind* kind = nullptr;
    for (const PaletteKind& k : kKinds)
        if (k.which == which)
            kind = &k;
    if (!kind || !g_windows->Create(which, view, kind->pick))
        return;
    if (which != CPaletteWindows::kShapes) {
        COrvDoc* doc = view->GetProjectDocument();
        CObjectAttributes current(doc ? doc->GetDatabase() : nullptr);
        g_target->GetAttributes(view, &current);
        g_windows->Load(which, ValueOf(current, which));
    }
    HWND window = g_windows->Window(which);
    RECT own;
    ::GetWindowRect(window, &own);
    const SIZE size{own.right - own.left, own.bottom - own.top};
    RECT button, area;
    const BOOL onBar = FindButton(kind->command, &button);
    view->GetViewRect(&area);
    POINT a{area.left, area.top}, b{area.right, area.bottom};
    ::ClientToScreen(view->GetSafeHwnd(), &a);
    ::ClientToScreen(view->GetSafeHwnd(), &b);
    area = RECT{a.x, a.y, b.x, b.y};
    const POINT at = PlacePalette(size, onBar ? &button : nullptr, area,
                                  SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    ::SetWindowPos(window, HWND(), at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window, SW_SHOW);
    ::SetFocus(window);
}

void RegisterViewPalettes(CPaletteWindows* windows)
{
    SetPaletteWindows(windows);
    if (COrvView::GetToolCommands() != PaletteCommands) {
        g_next = COrvView::GetToolCommands();
        COrvView::SetToolCommands(PaletteCommands);
    }
}
