/*
 * Gives the views one interface to the gallery popups: a view names a palette by its Which value
 * and exchanges plain values with it. Popup maps the value to the popup object of that kind, while
 * Load and Read go through Colour, Line and Shadow to reach the typed setters and getters. The
 * class keeps no state of its own; what is open and what was chosen live in the popup objects,
 * which outlast their windows.
 */
#include "controls/gallery/viewpalettes.h"

#include "controls/definitions/shapelists.h"
#include "controls/gallery/galleries.h"

namespace {

class CGalleryPaletteWindows : public CPaletteWindows {
public:
    // The popup object exists whether or not it is shown, so only a live window handle counts as
    // open.
    BOOL IsOpen(Which which) const override
    {
        CGalleryPopup* popup = Popup(which);
        return popup && ::IsWindow(popup->GetSafeHwnd());
    }
    void Close(Which which) override
    {
        if (IsOpen(which))
            Popup(which)->Close();
    }
    // Refuses a palette that is already open, as a popup object stands for one window at a time.
    // The view is both the parent and, through m_owner, the window that receives the command.
    BOOL Create(Which which, COrvView* owner, UINT command) override
    {
        CGalleryPopup* popup = Popup(which);
        if (!popup || IsOpen(which))
            return FALSE;
        if (!popup->Create(owner, command))
            return FALSE;
        popup->m_owner = owner->GetSafeHwnd();
        return TRUE;
    }
    HWND Window(Which which) const override
    {
        CGalleryPopup* popup = Popup(which);
        return popup ? popup->GetSafeHwnd() : HWND();
    }
    // Only the fields of the palette's kind are read from the value. Shapes and warps fall to the
    // default and do nothing here; warps have LoadWarp and ReadWarp, shapes ReadShape.
    void Load(Which which, const PaletteValue& v) override
    {
        switch (which) {
        case kFill:
        case kLineColour:
        case kShadowColour: Colour(which).SetColor(v.colour); break;
        case kLine:
        case kTextLine: Line(which).SetLine(v.style, v.variant, v.width); break;
        case kShadow:
        case kTextShadow: Shadow(which).SetShadow(v.style, v.variant, v.x, v.y); break;
        default: break;
        }
    }
    // Fields that do not belong to the palette's kind keep the defaults of PaletteValue.
    PaletteValue Read(Which which) const override
    {
        PaletteValue v;
        switch (which) {
        case kFill:
        case kLineColour:
        case kShadowColour: v.colour = Colour(which).GetColor(); break;
        case kLine:
        case kTextLine: Line(which).GetLine(&v.style, &v.variant, &v.width); break;
        case kShadow:
        case kTextShadow: Shadow(which).GetShadow(&v.style, &v.variant, &v.x, &v.y); break;
        default: break;
        }
        return v;
    }
    // Marks a cell but does not choose it: the picker's m_chosen stays, so ReadWarp goes on
    // returning the earlier choice until the user picks a cell.
    void LoadWarp(const PaletteWarp& warp) override
    {
        CWarpShapePicker& picker = GetWarpShapePicker();
        if (warp.kind == PaletteWarp::kNamed)
            picker.SelectByName(warp.name.c_str());
        else
            picker.SetCurrent(warp.kind == PaletteWarp::kNone ? kNoneCell : kNoCell);
    }
    // The kind starts as none and becomes named only when the picker has a shape for its chosen
    // index. Name and envelope are filled in for a named warp alone.
    PaletteWarp ReadWarp() const override
    {
        PaletteWarp warp;
        warp.kind = PaletteWarp::kNone;
        if (const CWarpShape* shape = GetWarpShapePicker().GetChosenShape()) {
            warp.kind = PaletteWarp::kNamed;
            warp.name = shape->m_name;
            warp.envelope = shape->m_envelope;
        }
        return warp;
    }
    // The description is written only on success. Its outline points into the gallery's own shape
    // and is not a copy, so it must not be used after that shape is gone.
    BOOL ReadShape(ShapeDescription* out) const override
    {
        const CGalleryShapeList& shapes = GetGalleryShapeList();
        const int chosen = GetShapePicker().GetChosen();
        if (chosen < 0 || chosen >= shapes.GetSize())
            return FALSE;
        const CGalleryShape* shape = shapes.GetShape(chosen);
        if (!shape)
            return FALSE;
        out->m_name = shape->m_name;
        out->m_outline = &shape->m_path;
        out->m_box = nullptr;  // the outline lies in the unit square
        return TRUE;
    }

private:
    // The three colour palettes: fill, line and shadow.
    static CColorPaletteWnd& Colour(Which which)
    {
        return GetColorPalette(which == kFill ? 0 : which == kLineColour ? 1 : 2);
    }
    static CLineGalleryPopup& Line(Which which)
    {
        return which == kTextLine ? static_cast<CLineGalleryPopup&>(GetTextOutlineGallery()) : GetLineGallery();
    }
    // The text gallery is handled as its base class; the virtual Entries still gives it the text
    // table.
    static CShadowGalleryPopup& Shadow(Which which)
    {
        return which == kTextShadow ? static_cast<CShadowGalleryPopup&>(GetTextShadowGallery()) : GetShadowGallery();
    }
    static CGalleryPopup* Popup(Which which)
    {
        switch (which) {
        case kFill:
        case kLineColour:
        case kShadowColour: return &Colour(which);
        case kLine:
        case kTextLine: return &Line(which);
        case kShadow:
        case kTextShadow: return &Shadow(which);
        case kShapes: return &GetShapePicker();
        case kWarp: return &GetWarpShapePicker();
        default: return nullptr;
        }
    }
};

}  // namespace

// The object is made on the first call and lives until the program ends.
CPaletteWindows& GetGalleryPaletteWindows()
{
    static CGalleryPaletteWindows windows;
    return windows;
}
