// The outline and shadow pickers of the text effects: drop-down lists whose items show a small
// drawn sample before their names (no outline, a hairline, three widths relative to the type
// size, three decorative styles and four widths in points; no shadow and eight shadows), each
// with one custom item appended for a value that is not in its list.
#pragma once

#include "controls/pickers/colorpicker.h"

#include <cstdint>

// Resource strings of the names: no outline, the custom outline's prefix, the custom shadow's
// words (its prefix, then shadow, block or other), no shadow.
enum : UINT {
    IDS_OUTLINE_NONE = 261,
    IDS_OUTLINE_CUSTOM = 265,
    IDS_SHADOW_CUSTOM = 277,
    IDS_SHADOW_CUSTOM_SOFT = 278,
    IDS_SHADOW_CUSTOM_SOLID = 279,
    IDS_SHADOW_CUSTOM_OTHER = 280,
    IDS_SHADOW_NONE = 22291,
};

// The kind that marks a value mixed over a selection: the picker then selects nothing.
constexpr int16_t kMixedEffectKind = 0x7FFF;

// An outline choice: its name's string (a "%d" takes the width's points), then the first three
// fields of a style's outline. Kinds: 0 none, 1 hairline, -1 a line of the width, 4 to 6 styles.
struct OutlineChoice {
    uint16_t m_nameId = 0;
    int16_t m_kind = 0;
    int16_t m_relative = 0;  // 1: the width is a fraction of the type size; 0: points
    LONG m_width = 0;        // 16.16
};

// A shadow choice: its name's string, then the first four fields of a style's shadow. Kinds:
// 0 none, 1 a shadow at the offset, 2 a solid extrusion to it. A positive x offset puts the
// shadow right of the characters, a positive y offset above them.
struct ShadowChoice {
    uint16_t m_nameId = 0;
    int16_t m_kind = 0;
    int16_t m_on = 0;
    LONG m_xOffset = 0;
    LONG m_yOffset = 0;
};

// The program's lists, in order.
const OutlineChoice* OutlineChoices(int* count);
const ShadowChoice* ShadowChoices(int* count);

class COutlinePickerItem : public CPickerComboItem {
public:
    COutlinePickerItem(const CString& name, const OutlineChoice& choice) : m_name(name), m_choice(choice) {}
    const CString& GetName() const { return m_name; }
    const OutlineChoice& GetChoice() const { return m_choice; }
    // The sample's thickness in points of a bar (kinds -1 and 1).
    static int BarPoints(const OutlineChoice& choice);

protected:
    void DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    CString m_name;
    OutlineChoice m_choice;
};

class CShadowPickerItem : public CPickerComboItem {
public:
    CShadowPickerItem(const CString& name, const ShadowChoice& choice) : m_name(name), m_choice(choice) {}
    const CString& GetName() const { return m_name; }
    const ShadowChoice& GetChoice() const { return m_choice; }

protected:
    void DrawContent(COwnerDrawComboBox* combo, CDC* dc, DRAWITEMSTRUCT* item, const RECT& rect, COLORREF text,
                     COLORREF background) override;

    CString m_name;
    ShadowChoice m_choice;
};

// In a dialog: attach, RemeasureItems, FillOutlines, SelectOutline; the custom width button
// calls ChooseCustomOutlineWidth; after a change the owner reads GetSelectedOutline.
class COutlinePicker : public COwnerDrawComboBox {
public:
    void FillOutlines(const OutlineChoice* table, int count);
    // The item of the same kind, relative flag and width (names are not compared), else a
    // custom item (replacing an earlier one); a mixed kind selects nothing. Answers
    // CB_SETCURSEL's result.
    int SelectOutline(const OutlineChoice& value);
    // Null when nothing is selected.
    const OutlineChoice* GetSelectedOutline();
    // The custom width dialog (none allowed) from the selected width in points; TRUE when a
    // width was confirmed, which is then selected.
    BOOL ChooseCustomOutlineWidth(int16_t maximum);
    // The choice's name (the custom prefix first with the flag); a choice without a name is
    // named by its width in points.
    static CString FormatOutlineName(const OutlineChoice& choice, BOOL custom);

    INT16 GetCustomIndex() const { return m_customIndex; }

private:
    INT16 m_customIndex = -1;
};

class CShadowPicker : public COwnerDrawComboBox {
public:
    void FillShadows(const ShadowChoice* table, int count);
    // Matches kind, on flag and both offsets.
    int SelectShadow(const ShadowChoice& value);
    const ShadowChoice* GetSelectedShadow();
    static CString FormatShadowName(const ShadowChoice& choice, BOOL custom);

    INT16 GetCustomIndex() const { return m_customIndex; }

private:
    INT16 m_customIndex = -1;
};
