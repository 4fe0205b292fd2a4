/*
 * Turns palette commands into open, close and apply steps. PaletteCommands sits in front of the
 * view's earlier command handler; an opening command ends in ShowPalette, which creates the window
 * hidden, loads it with the current value, places it and shows it. A pick command ends in Apply,
 * which reads the value back from the window and sends it to the edited text's letters if the view
 * is editing text, else to the current palette target. The windows, the target and the next
 * handler are file-level pointers, so RegisterViewPalettes must run before a command can have an
 * effect.
 */
#include "view/palettes/palettes.h"

#include "pageobjects/pageobject.h"
#include "pageobjects/warprecord.h"
#include "platform/winframework/afxbars.h"
#include "storage/documentdatabase.h"
#include "text/editing/txp.h"
#include "text/model/textstyle.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Which = CPaletteWindows::Which;

// Borrowed, not owned: nothing here deletes it. While it is null the palette commands are not
// claimed and ShowPalette does nothing.
CPaletteWindows* g_windows = nullptr;

// What each palette is: its opening command, its pick command, its change's name and the
// attributes it shows.
struct PaletteKind {
    Which which;
    UINT command;
    UINT pick;
    UINT nameId;
};
// Order matters: the object rows of the line and shadow styles stand before their text rows, which
// share the same command and pick ids. The shapes have no change name because picking one only
// sets the view's current shape.
constexpr PaletteKind kKinds[] = {
    {CPaletteWindows::kFill, palettecmd::kFillColour, palettecmd::kPickFillColour, IDS_CHANGE_FILL_COLOUR},
    {CPaletteWindows::kLine, palettecmd::kLineStyle, palettecmd::kPickLineStyle, IDS_CHANGE_LINE_STYLE},
    {CPaletteWindows::kLineColour, palettecmd::kLineColour, palettecmd::kPickLineColour, IDS_CHANGE_LINE_COLOUR},
    {CPaletteWindows::kShadow, palettecmd::kShadowStyle, palettecmd::kPickShadowStyle, IDS_CHANGE_SHADOW_STYLE},
    {CPaletteWindows::kShadowColour, palettecmd::kShadowColour, palettecmd::kPickShadowColour,
     IDS_CHANGE_SHADOW_COLOUR},
    {CPaletteWindows::kShapes, palettecmd::kShapes, palettecmd::kPickShape, 0},
    {CPaletteWindows::kWarp, palettecmd::kWarpShapes, palettecmd::kPickWarpShape, IDS_CHANGE_WARP_SHAPE},
    // The text galleries of the line and shadow styles, for text being edited.
    {CPaletteWindows::kTextLine, palettecmd::kLineStyle, palettecmd::kPickLineStyle, IDS_CHANGE_LINE_STYLE},
    {CPaletteWindows::kTextShadow, palettecmd::kShadowStyle, palettecmd::kPickShadowStyle, IDS_CHANGE_SHADOW_STYLE},
};

// The first of a command's kinds: the object instance where there are two.
const PaletteKind* KindOf(UINT id)
{
    // For example 0x80FB matches both the kLine and the kTextLine row, and the first, kLine, is
    // returned. Callers then use InstanceFor or TwinOf to reach the text instance.
    for (const PaletteKind& k : kKinds)
        if (k.command == id || k.pick == id)
            return &k;
    return nullptr;
}

const PaletteKind& KindOf(Which which)
{
    for (const PaletteKind& k : kKinds)
        if (k.which == which)
            return k;
    // Each value below kCount has a row, so this is reached only with a value outside the
    // palettes.
    return kKinds[0];
}

// The other instance of the line and shadow styles, or the palette itself.
Which TwinOf(Which which)
{
    // The result equals the argument just for palettes without a second instance; PaletteCommand
    // uses that as its test for having a twin.
    switch (which) {
    case CPaletteWindows::kLine: return CPaletteWindows::kTextLine;
    case CPaletteWindows::kTextLine: return CPaletteWindows::kLine;
    case CPaletteWindows::kShadow: return CPaletteWindows::kTextShadow;
    case CPaletteWindows::kTextShadow: return CPaletteWindows::kShadow;
    default: return which;
    }
}

bool IsColour(Which which)
{
    return which == CPaletteWindows::kFill || which == CPaletteWindows::kLineColour ||
           which == CPaletteWindows::kShadowColour;
}

// ---- text being edited ----

// The letters the text palettes show: the selection's merged style, or the caret's.
const CTextStyle* EditedTextStyle(COrvView* view)
{
    // A null result is how the rest of the code learns that the view is not editing text.
    // Otherwise the pointer leads into the editor's own data, so take what is needed from it
    // before changing the text.
    CTxp* txp = GetViewTxp(view);
    if (!txp)
        return nullptr;
    // The merged selection style and the caret style are brought up to date only on demand, so the
    // flag has to be checked before either is read.
    if (txp->m_stylesStale)
        txp_update_styles(txp);
    return txp->m_selectionStart != txp->m_selectionEnd ? &txp->m_selectionStyle : &txp->m_caretStyle;
}

// The palette that a command's palette is while the view edits text (or does not).
Which InstanceFor(COrvView* view, Which which)
{
    const bool text = EditedTextStyle(view) != nullptr;
    if (which == CPaletteWindows::kLine || which == CPaletteWindows::kTextLine)
        return text ? CPaletteWindows::kTextLine : CPaletteWindows::kLine;
    if (which == CPaletteWindows::kShadow || which == CPaletteWindows::kTextShadow)
        return text ? CPaletteWindows::kTextShadow : CPaletteWindows::kShadow;
    return which;
}

// A style kind or the mixed marker of palettes.
int16_t KindOrMixed(int16_t kind) { return kind == 0x7FFF ? -1 : kind; }

PaletteValue TextValueOf(const CTextStyle& style, Which which)
{
    // Fields that the palette does not show keep their defaults, which leaves a colour at -1 for
    // the style palettes.
    PaletteValue v;
    switch (which) {
    case CPaletteWindows::kFill: v.colour = style.m_fill.m_color; break;
    case CPaletteWindows::kLineColour: v.colour = style.m_outline.m_color; break;
    case CPaletteWindows::kShadowColour: v.colour = style.m_shadow.m_color; break;
    case CPaletteWindows::kTextLine:
        // Text marks a mixed kind with 0x7FFF, while palettes expect -1.
        v.style = KindOrMixed(style.m_outline.m_kind);
        v.variant = style.m_outline.m_relative;
        v.width = style.m_outline.m_width;
        break;
    case CPaletteWindows::kTextShadow:
        v.style = KindOrMixed(style.m_shadow.m_kind);
        v.variant = style.m_shadow.m_relative;
        v.x = style.m_shadow.m_xOffset;
        v.y = style.m_shadow.m_yOffset;
        break;
    default: break;
    }
    return v;
}

// An outline or shadow given to letters that have no colour for it: grey on black letters,
// black on any other.
LONG AutomaticColour(const CTextStyle& letters)
{
    constexpr LONG kBlack = static_cast<LONG>(0xFF000000u), kHalfBlack = 0x7F000000;
    return letters.m_fill.m_color == kBlack ? kHalfBlack : kBlack;
}

void ApplyToText(COrvView* view, Which which, const PaletteValue& v, UINT nameId)
{
    const CTextStyle* current = EditedTextStyle(view);
    if (!current)
        return;
    constexpr LONG kNoColour = -2;
    // What the letters have now decides what else goes with the change.
    const LONG automatic = AutomaticColour(*current);
    // These are read from the style as it was before the change. A mixed kind, 0x7FFF, is not 0
    // and so counts as outlined or shadowed.
    const bool outlined = current->m_outline.m_kind != 0, shadowed = current->m_shadow.m_kind != 0;
    const bool outlineColourless = current->m_outline.m_color == kNoColour;
    const bool shadowColourless = current->m_shadow.m_color == kNoColour;
    ApplyTextStyle(
        view,
        [&](CTextStyle& style) {
            switch (which) {
            case CPaletteWindows::kFill: style.m_fill.m_color = v.colour; break;
            case CPaletteWindows::kTextLine:
                style.m_outline.m_kind = v.style;
                style.m_outline.m_relative = v.variant;
                style.m_outline.m_width = v.width;
                // Letters that already have an outline colour, or a mixed one, keep it; only the
                // value -2 is replaced. Picking style 0 leaves the colour alone.
                if (v.style != 0 && outlineColourless)
                    style.m_outline.m_color = automatic;
                break;
            case CPaletteWindows::kLineColour:
                style.m_outline.m_color = v.colour;
                // Picking no colour, or colouring letters of which some already have an outline,
                // leaves the outline's kind as it is.
                if (v.colour != kNoColour && !outlined)
                    SetOutlineKind(&style.m_outline, 0, 4);
                break;
            case CPaletteWindows::kTextShadow:
                style.m_shadow.m_kind = v.style;
                style.m_shadow.m_relative = v.variant;
                style.m_shadow.m_xOffset = v.x;
                style.m_shadow.m_yOffset = v.y;
                if (v.style != 0 && shadowColourless)
                    style.m_shadow.m_color = automatic;
                break;
            case CPaletteWindows::kShadowColour:
                style.m_shadow.m_color = v.colour;
                // The same rule as for the outline: the kind is touched only when a real colour
                // goes to letters without a shadow.
                if (v.colour != kNoColour && !shadowed)
                    SetShadowKind(&style.m_shadow, 1, 1280);
                break;
            default: break;
            }
        },
        nameId);
}

// An attribute's value, or the mixed marker: -1 for colours and words, 0x80000000 for widths
// and offsets.
LONG ValueOr(const CObjectAttributes& set, int attribute, LONG mixed)
{
    LONG v = mixed;
    // The result of Get decides, so whatever a failed call may have left in v is ignored.
    return set.Get(attribute, &v) ? v : mixed;
}

PaletteValue ValueOf(const CObjectAttributes& set, Which which)
{
    // Widths and offsets need a marker of their own, since -1 is itself a possible offset.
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
    // The text instances end up here with an untouched value, which is why ShowPalette translates
    // kTextLine and kTextShadow to their object twins before calling.
    default: break;
    }
    return v;
}

// The set of just the attributes the palette gives.
void SetOf(CObjectAttributes* set, Which which, const PaletteValue& v)
{
    // The text instances set nothing here. Apply gets this far only when no text is being edited,
    // and InstanceFor has then already chosen the object instance.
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
            // The first object is taken without merging, because out holds nothing of the
            // selection yet; each later one is merged into the result so far.
            object->GetAttributes(out, merge);
            merge = TRUE;
        }
    }
    BOOL Apply(COrvView* view, const CObjectAttributes& set, UINT nameId) override
    {
        COrvDoc* doc = view->GetProjectDocument();
        if (!doc)
            return FALSE;
        // A copy, unlike the reference in GetAttributes, so that the loop stays valid even if the
        // selection changes while objects are being altered.
        const std::vector<CPageObject*> selection = GetSelection(doc);
        if (selection.empty()) {
            // Setting defaults makes no undo step and does not mark the document modified; FALSE
            // tells the caller that no object changed.
            DocumentDefaults(doc).TakeDefinedFrom(set);
            return FALSE;
        }
        // One undo step for the whole selection; without its snapshot the change goes unrecorded.
        auto command = std::make_unique<CObjectStateCommand>(nameId);
        // The snapshot has to be taken before the first ApplyAttributes, or it would record the
        // new state as the old one.
        if (!command->Before(doc, FALSE))
            command.reset();
        BOOL changed = FALSE;
        for (CPageObject* object : selection) {
            // The old extent is kept because the change may shrink the object, for instance when a
            // shadow goes; the area it no longer covers must be repainted too.
            const RECT before = object->GetRefreshRect(&view->GetRenderContext());
            if (!object->ApplyAttributes(&set))
                continue;
            changed = TRUE;
            doc->RefreshExtent(&before, 0, nullptr, 0);
            RefreshObject(doc, object);
        }
        // After runs only when something changed. The command is handed over by release() once
        // both snapshots exist; in the other cases the unique_ptr deletes it.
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
    // The callback must be a lambda without captures to convert to a plain function pointer, so
    // its input and result travel through this struct.
    struct Search {
        UINT command;
        RECT* out;
        BOOL found;
    } search{command, out, FALSE};
    ::EnumChildWindows(
        main->GetSafeHwnd(),
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            // FromHandlePermanent finds only windows that already have a lasting CWnd and makes no
            // temporary ones; other children give null and are passed over.
            auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(child));
            if (!bar || !::IsWindowVisible(child))
                return TRUE;
            const int index = bar->CommandToIndex(s->command);
            if (index < 0)
                return TRUE;
            bar->GetItemRect(index, s->out);
            // GetItemRect answers in the bar's client coordinates, so both corners are converted
            // to screen coordinates, which PlacePalette works in.
            POINT a{s->out->left, s->out->top}, b{s->out->right, s->out->bottom};
            ::ClientToScreen(child, &a);
            ::ClientToScreen(child, &b);
            *s->out = RECT{a.x, a.y, b.x, b.y};
            s->found = TRUE;
            // FALSE ends the enumeration at the first visible bar that has the button. The out
            // rectangle is written only in that case.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ApplyWarp(COrvView* view, COrvDoc* doc)
{
    const PaletteWarp warp = g_windows->ReadWarp();
    CDocumentDatabase* db = doc->GetDatabase();
    CObjectAttributes set(db);
    if (warp.kind == PaletteWarp::kNamed) {
        // The document's record of the shape, found or made; the set holds a use while it
        // is applied.
        WarpDescription description;
        // The description points into the local warp, which must therefore outlive the
        // AddWarpRecordRef call.
        description.m_name = warp.name.c_str();
        description.m_envelope = &warp.envelope;
        const LONG number = AddWarpRecordRef(db, description);
        if (number <= 0)
            return;
        set.SetWarpShape(number, FALSE);
        // This gives back the use that AddWarpRecordRef took. It comes after SetWarpShape so that
        // the record is never left without a use in between.
        ReleaseWarpRecord(db, number);
    } else {
        // Number 0 means no warp, as LoadWarpPalette also reads it.
        set.SetWarpShape(0, FALSE);
    }
    g_target->Apply(view, set, IDS_CHANGE_WARP_SHAPE);
}

void Apply(COrvView* view, const PaletteKind& kind)
{
    if (!g_windows)
        return;
    if (kind.which == CPaletteWindows::kShapes) {
        ShapeDescription shape;
        // Shapes are handled before the document is asked for, since they change the view alone.
        // If no shape has been picked, the current one stays.
        if (g_windows->ReadShape(&shape))
            view->m_currentShape = shape;
        return;
    }
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return;
    if (kind.which == CPaletteWindows::kWarp) {
        ApplyWarp(view, doc);
        return;
    }
    // A pick id does not tell the two style instances apart, so the editing state decides which
    // window is read.
    const Which which = InstanceFor(view, kind.which);
    PaletteValue v = g_windows->Read(which);
    // For example, a fill palette opened on objects of different colours holds -1; a pick that
    // leaves it there is applied as -2, so the mixed marker is not stored as a colour.
    if (IsColour(which) && v.colour == -1)
        v.colour = -2;  // a colour palette with no current colour: none
    if (EditedTextStyle(view)) {
        ApplyToText(view, which, v, kind.nameId);
        return;
    }
    CObjectAttributes set(doc->GetDatabase());
    SetOf(&set, which, v);
    g_target->Apply(view, set, kind.nameId);
}

BOOL PaletteCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    const PaletteKind* kind = KindOf(id);
    if (!kind || !g_windows)
        return FALSE;
    // A non-null ui only asks for the command's state, so nothing may be applied or opened then.
    // Returning TRUE claims the command and keeps it from the handlers below.
    if (id == kind->pick) {
        if (!ui)
            Apply(view, *kind);
        return TRUE;
    }
    if (ui) {
        ui->Enable(TRUE);
        ui->SetCheck(g_windows->IsOpen(kind->which) || g_windows->IsOpen(TwinOf(kind->which)));
        return TRUE;
    }
    if (kind->which == CPaletteWindows::kShapes && !g_windows->IsOpen(kind->which)) {
        // The drawn-shape tool goes on and off with its gallery; the gallery's pick is its shape.
        if (view->GetEventHandler() == CreationToolHandler && view->m_createKind == viewtool::kDrawnShapeKind) {
            view->SetEventHandler(COrvView::DefaultEventHandler, 1);
            return TRUE;
        }
        // The high bit of GetKeyState is set while the key is down, so holding Ctrl with the
        // command sets the keep flag.
        view->m_keepTool = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        view->m_createKind = viewtool::kDrawnShapeKind;
        view->SetEventHandler(CreationToolHandler, 1);
    }
    // Either instance open: the command closes it; else the one for what the view edits opens.
    if (TwinOf(kind->which) != kind->which && g_windows->IsOpen(TwinOf(kind->which))) {
        g_windows->Close(TwinOf(kind->which));
        return TRUE;
    }
    ShowPalette(view, kind->which == TwinOf(kind->which) ? kind->which : InstanceFor(view, kind->which));
    return TRUE;
}


// The warp palette shows the selection's warp: its shape, no warp, or nothing when they differ.
void LoadWarpPalette(COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    // The kind starts as kMixed and stays so when there is no document, when the objects differ or
    // when the warp record cannot be read.
    PaletteWarp warp;
    if (doc) {
        CObjectAttributes current(doc->GetDatabase());
        g_target->GetAttributes(view, &current);
        LONG number = 0;
        if (current.GetWarpShape(&number)) {
            CWarpShape shape;
            if (number == 0) {
                warp.kind = PaletteWarp::kNone;
            } else if (ReadWarpRecord(doc->GetDatabase(), number, shape) == ERRORCODE_None) {
                warp.kind = PaletteWarp::kNamed;
                warp.name = shape.m_name;
                warp.envelope = shape.m_envelope;
            }
        }
    }
    g_windows->LoadWarp(warp);
}

// The commands of the layers below, which these come before.
COrvView::ToolCommandProc g_next = nullptr;

BOOL PaletteCommands(COrvView* view, UINT id, CCmdUI* ui)
{
    if (PaletteCommand(view, id, ui))
        return TRUE;
    // Ids that are not palette commands go on to the handler that was installed before this one.
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

void SetPaletteWindows(CPaletteWindows* windows) { g_windows = windows; }
CPaletteWindows* GetPaletteWindows() { return g_windows; }

BOOL AnyPaletteOpen()
{
    if (!g_windows)
        return FALSE;
    // Relies on kCount staying the last enumerator and on the palettes being numbered from 0
    // without gaps.
    for (int w = 0; w < CPaletteWindows::kCount; ++w)
        if (g_windows->IsOpen(static_cast<Which>(w)))
            return TRUE;
    return FALSE;
}

CPaletteTarget& GetPaletteTarget() { return *g_target; }
// Null puts the selection target back, so g_target is never null. A target passed in stays the
// caller's and must live as long as it is set.
void SetPaletteTarget(CPaletteTarget* target) { g_target = target ? target : &g_selection; }

POINT PlacePalette(SIZE palette, const RECT* button, const RECT& viewArea, SIZE screen, BOOL below)
{
    POINT at;
    if (button && below) {
        // A button spanning 100 to 124 across and 50 to 74 down with an 80 x 60 palette gives (72,
        // 74) below it, and (124, 32) beside it in the next branch.
        at = POINT{(button->left + button->right - palette.cx) / 2, button->bottom};
    } else if (button) {
        at = POINT{button->right, (button->top + button->bottom - palette.cy) / 2};
    } else {
        at = POINT{(viewArea.left + viewArea.right - palette.cx) / 2, (viewArea.top + viewArea.bottom - palette.cy) / 2};
    }
    if (at.x + palette.cx > screen.cx)
        at.x = screen.cx - palette.cx;
    if (at.y + palette.cy > screen.cy)
        at.y = screen.cy - palette.cy;
    // The lower limit is applied last so that it wins for a palette larger than the screen: 1100
    // wide on 1024 gives -76 above and 0 here, keeping the top left corner visible.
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
    const PaletteKind* kind = &KindOf(which);
    // Create leaves the window hidden, so it can be loaded and moved before the user sees it. When
    // it fails there is no window to load or place.
    if (!g_windows->Create(which, view, kind->pick))
        return;
    if (which == CPaletteWindows::kWarp) {
        LoadWarpPalette(view);
    } else if (which != CPaletteWindows::kShapes) {
        if (const CTextStyle* text = EditedTextStyle(view)) {
            g_windows->Load(which, TextValueOf(*text, which));
        } else {
            COrvDoc* doc = view->GetProjectDocument();
            CObjectAttributes current(doc ? doc->GetDatabase() : nullptr);
            g_target->GetAttributes(view, &current);
            g_windows->Load(which, ValueOf(current, which == CPaletteWindows::kTextLine     ? CPaletteWindows::kLine
                                                   : which == CPaletteWindows::kTextShadow ? CPaletteWindows::kShadow
                                                                                           : which));
        }
    }
    HWND window = g_windows->Window(which);
    RECT own;
    ::GetWindowRect(window, &own);
    const SIZE size{own.right - own.left, own.bottom - own.top};
    RECT button, area;
    const BOOL onBar = FindButton(kind->command, &button);
    // The view's rectangle is in client coordinates and is converted below to match the button's
    // rectangle and the screen size.
    view->GetViewRect(&area);
    POINT a{area.left, area.top}, b{area.right, area.bottom};
    ::ClientToScreen(view->GetSafeHwnd(), &a);
    ::ClientToScreen(view->GetSafeHwnd(), &b);
    area = RECT{a.x, a.y, b.x, b.y};
    const POINT at = PlacePalette(size, onBar ? &button : nullptr, area,
                                  SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)},
                                  which == CPaletteWindows::kWarp);
    ::SetWindowPos(window, HWND(), at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window, SW_SHOW);
    ::SetFocus(window);
}

void RegisterViewPalettes(CPaletteWindows* windows)
{
    SetPaletteWindows(windows);
    // Without this test a second call would store PaletteCommands as its own next handler, and an
    // unclaimed id would recurse without end. A repeated call thus only replaces the windows.
    if (COrvView::GetToolCommands() != PaletteCommands) {
        g_next = COrvView::GetToolCommands();
        COrvView::SetToolCommands(PaletteCommands);
    }
}
