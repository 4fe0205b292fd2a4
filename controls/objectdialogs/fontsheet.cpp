/*
 * Runs a two-page dialog that edits the character settings of a text style. The sheet loads the
 * style into one settings object, keeps an untouched copy, and gives both pages a pointer to the
 * edited one. Each control's notification writes straight into those settings and repaints the
 * preview, which the sheet draws from a temporary style. Nothing reaches the caller's style until
 * OK, when ApplyToStyle writes the settings back if they differ from the copy. Values that are
 * mixed in the selection have markers of their own, which the controls show as grey or unselected
 * and which are written back unchanged if left alone.
 */
#include "controls/objectdialogs/fontsheet.h"

#include "app/core/resourcestring.h"
#include "app/core/systemcolors.h"
#include "controls/common/textsample.h"
#include "platform/winframework/afxmdi.h"
#include "platform/winframework/ddx.h"
#include "storage/documentdatabase.h"
#include "storage/facerecord.h"
#include "storage/fixed.h"
#include "storage/textutil.h"
#include "text/fonts/fontlist.h"
#include "text/fonts/fontserver.h"
#include "text/model/textstyle.h"
#include "view/core/orvview.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int16_t kMixedKind = kMixedEffectKind;
// kNoColor stands for a choice of no colour. It is distinct from -1, which DrawPreview replaces by
// black while it leaves kNoColor as it is.
constexpr LONG kBlack = static_cast<LONG>(0xFF000000), kHalfBlack = 0x7F000000, kNoColor = -2;
constexpr WORD kBnClicked = 0, kLbnSelChange = 1, kCbnSelChange = 1, kCbnKillFocus = 4;
// ValidateSize looks these strings up by whole-string match with what FormatReal writes, so a size
// added here must be spelled the same way to be found.
constexpr const char* kSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "36", "48", "72"};

// The step through int8_t keeps the mixed marker: a byte of 0xFF becomes -1, not 255. ToStyle's
// cast to BYTE turns -1 back into 0xFF.
int16_t Widen(BYTE value) { return static_cast<int16_t>(static_cast<int8_t>(value)); }

// Shows a setting on a three-state box: -1 (mixed) gives the grey state 2, 0 clear and other
// values checked.
void SetCheck3(CWnd* page, UINT id, int16_t value)
{
    ::SendMessage(::GetDlgItem(page->m_hWnd, static_cast<int>(id)), BM_SETCHECK, value == -1 ? 2 : value != 0, 0);
}

// A click on a three-state box: grey becomes clear; the value it now stands for.
int16_t ClickedCheck(CWnd* page, UINT id)
{
    HWND box = ::GetDlgItem(page->m_hWnd, static_cast<int>(id));
    LRESULT state = ::SendMessage(box, BM_GETCHECK, 0, 0);
    // A click can move a checked box on to grey. Clearing it here means that a click yields only 0
    // or 1, so the user cannot choose the mixed state.
    if (state == 2) {
        ::SendMessage(box, BM_SETCHECK, 0, 0);
        state = 0;
    }
    return state == 1 ? 1 : 0;
}

// The preview lies over the pages as the sheet's own child: a page made later (the effects
// page, when first shown) would come above it, and a page painted again (where a drop-down list
// closed, for one) would cover it. The preview goes back on top and the page clips it out.
void KeepPreviewOnTop(CWnd* page)
{
    const LONG style = ::GetWindowLong(page->m_hWnd, GWL_STYLE);
    ::SetWindowLong(page->m_hWnd, GWL_STYLE, style | WS_CLIPSIBLINGS);
    // Until the sheet's OnInitDialog has moved the preview over from the font page, the sheet has
    // no such child and the order of the windows is left alone.
    if (CWnd* sheet = page->GetParent())
        if (HWND preview = ::GetDlgItem(sheet->m_hWnd, IDC_FONT_PREVIEW))
            ::SetWindowPos(preview, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Marks the preview for repainting after a setting has changed; the sheet then draws it from the
// current settings when the paint message comes.
void InvalidateSheetPreview(CWnd* page)
{
    if (CWnd* sheet = page->GetParent())
        if (HWND preview = ::GetDlgItem(sheet->m_hWnd, IDC_FONT_PREVIEW))
            ::InvalidateRect(preview, nullptr, TRUE);
}

// The installed family of a document face; -1 when the face is none or its family is no longer
// installed (the font server would stand the default in for it).
int InstalledIndexOf(CDocumentDatabase* database, LONG face)
{
    if (!database || face <= 0)
        return -1;
    ERRORCODE error = 0;
    // The name is looked up while the record is still locked. The record is released whenever one
    // was returned, even if it is not a face record and the index is -1.
    CDatabaseRecord* record = database->LockRecord(face, &error, 3, FALSE);
    auto* faceRecord = dynamic_cast<CFaceRecord*>(record);
    const int index = faceRecord ? g_fontList.FindFontByName(faceRecord->GetSharedName(), FALSE) : -1;
    if (record)
        ReleaseRecord(record);
    return index;
}

}  // namespace

// ---- the settings ----

void CFontSettings::FromStyle(CDocumentDatabase* database, const CTextStyle& style)
{
    // The field names of the two sides do not match: the style's m_widthRatio goes to m_scale and
    // its m_spacing to m_widthRatio, m_halo to m_optionB and m_underline to m_optionA. ToStyle
    // reverses the same pairs, so a change to one needs the same change in the other.
    m_fontIndex = static_cast<int16_t>(InstalledIndexOf(database, style.GetFace()));
    m_bold = Widen(style.m_bold);
    m_italic = Widen(style.m_italic);
    m_size = style.m_size;
    m_pointSize = style.m_nominalSize;
    m_scale = style.m_widthRatio;
    m_widthRatio = style.m_spacing;
    m_fill = style.m_fill;
    m_outline = style.m_outline;
    m_shadow = style.m_shadow;
    m_optionB = static_cast<int16_t>(style.m_halo);
    m_optionA = Widen(style.m_underline);
}

void CFontSettings::ToStyle(CDocumentDatabase* database, CTextStyle& style, const CFontSettings& original) const
{
    // A face that is mixed, or no longer installed, and that the user did not choose anew stays.
    if (m_fontIndex != original.m_fontIndex || m_fontIndex >= 0) {
        // With -1 both in the original and here, this block is not entered and the face stays.
        // With 5 against -1, the document's id for family 5 is set.
        if (m_fontIndex < 0) {
            style.SetFont(0);
        } else if (database && database->GetFontServer()) {
            const LONG id = database->GetFontServer()->GetDocumentFontId(m_fontIndex);
            // Without a positive id the style keeps the face it had, while the other settings are
            // still written.
            if (id > 0) {
                style.SetFont(id);
                database->ReleaseFontFace(id, 1);
            }
        }
    }
    // From here on the fields are copied without a test for mixed values, so a setting that was
    // mixed and left alone goes back as the same marker.
    style.m_bold = static_cast<BYTE>(m_bold);
    style.m_italic = static_cast<BYTE>(m_italic);
    style.m_size = m_size;
    style.m_nominalSize = m_pointSize;
    style.m_widthRatio = m_scale;
    style.m_spacing = m_widthRatio;
    style.m_fill = m_fill;
    style.m_outline = m_outline;
    style.m_shadow = m_shadow;
    style.m_halo = static_cast<WORD>(m_optionB);
    style.m_underline = static_cast<BYTE>(m_optionA);
}

bool CFontSettings::operator==(const CFontSettings& o) const
{
    // ApplyToStyle relies on this comparison to decide whether to write at all. A field added to
    // the settings must be added here too, or a change to it alone would be dropped on OK.
    return m_fontIndex == o.m_fontIndex && m_bold == o.m_bold && m_italic == o.m_italic && m_size == o.m_size &&
           m_pointSize == o.m_pointSize && m_scale == o.m_scale && m_widthRatio == o.m_widthRatio &&
           m_fill == o.m_fill && m_outline == o.m_outline && m_shadow == o.m_shadow && m_optionB == o.m_optionB &&
           m_optionA == o.m_optionA;
}

// ---- the font page ----

BOOL CFontPage::OnInitDialog()
{
    COrvPropertyPage::OnInitDialog();
    HWND faces = ::GetDlgItem(m_hWnd, IDC_FONT_FACES);
    ::SendMessage(faces, WM_SETREDRAW, FALSE, 0);
    // Each list entry carries its index in g_fontList as item data, because skipped families make
    // list positions differ from font indexes: if family 2 is unusable, family 3 cannot be assumed
    // to stand at position 3.
    for (int i = 0; i < g_fontList.GetCount(); ++i) {
        const CFontFamily* family = g_fontList.GetAt(i);
        if (!family || !CFontList::FontFamilyIsUsable(family))
            continue;
        const LRESULT item =
            ::SendMessage(faces, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(family->m_name.c_str()));
        if (item < 0)
            continue;
        ::SendMessage(faces, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
        if (i == m_settings->m_fontIndex)
            ::SendMessage(faces, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
    ::SendMessage(faces, WM_SETREDRAW, TRUE, 0);
    HWND styles = ::GetDlgItem(m_hWnd, IDC_FONT_STYLES);
    // The four strings must have consecutive ids in the order regular, bold, italic, bold italic,
    // since the list position is used as bits: bit 0 is bold, bit 1 italic.
    for (UINT id = IDS_FONT_REGULAR; id < IDS_FONT_REGULAR + 4; ++id) {
        CString text;
        LoadResourceString(id, text);
        ::SendMessage(styles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
    }
    // If either value is mixed, no style is selected. Bold 0 with italic 1 selects position 2, and
    // both at 1 select position 3.
    if (m_settings->m_bold != -1 && m_settings->m_italic != -1)
        ::SendMessage(styles, LB_SETCURSEL, 2 * (m_settings->m_italic != 0) + (m_settings->m_bold != 0), 0);
    HWND size = ::GetDlgItem(m_hWnd, IDC_FONT_SIZE);
    for (const char* s : kSizes)
        ::SendMessage(size, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Nothing has been typed yet, so this call serves to put the stored point size into the field.
    ValidateSize();
    m_color.SubclassDlgItem(IDC_FONT_COLOR, this);
    // The control was created from the dialog template before m_color was attached to it, so it
    // has to be measured again for the picker to supply the heights.
    m_color.RemeasureItems();
    CString none;
    LoadResourceString(IDS_COLOR_NONE, none);
    m_color.FillColors(nullptr, none);
    m_color.SelectColor(static_cast<DWORD>(m_settings->m_fill.m_color), TRUE);
    SetCheck3(this, IDC_FONT_OPTION_A, m_settings->m_optionA);
    SetCheck3(this, IDC_FONT_OPTION_B, m_settings->m_optionB);
    return TRUE;
}

BOOL CFontPage::OnSetActive()
{
    const BOOL shown = COrvPropertyPage::OnSetActive();
    // The base class activates the page first, as it is this that can bring the page above the
    // preview.
    if (shown)
        KeepPreviewOnTop(this);
    return shown;
}

void CFontPage::DoDataExchange(CDataExchange* dx)
{
    COrvPropertyPage::DoDataExchange(dx);
    // Takes in a size that was typed but not yet reported by a loss of focus, as when Enter
    // presses OK while the field still has the focus.
    if (dx->m_bSaveAndValidate)
        ValidateSize();
}

// Reads the size field into m_pointSize, rewrites the field in its normal form and returns whether
// the stored size changed. Sizes are 16.16 fixed-point points: "10.5" is stored as 688128.
BOOL CFontPage::ValidateSize(BOOL fromList)
{
    const LONG old = m_settings->m_pointSize;
    HWND size = ::GetDlgItem(m_hWnd, IDC_FONT_SIZE);
    if (!size)
        return FALSE;
    char text[64] = {};
    // A size picked from the list is its item's (the field shows it only after the
    // notification); otherwise the field's text, which typing may have changed after the list's
    // item was picked.
    const LRESULT selected = fromList ? ::SendMessage(size, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (selected != CB_ERR && selected >= 0)
        ::SendMessage(size, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    else
        ::GetWindowText(size, text, sizeof text);
    // Text that is not a number leaves the stored size alone and the field goes back to showing
    // it; if that size is mixed, the string stays empty and the field is blanked.
    CString shown;
    if (IsRealInRange(text, -1e308, 1e308)) {
        // The range test above only asks for a number; the real limits are applied here, so "2"
        // becomes 4 and "2000" becomes 1000.
        const double v = std::clamp(std::atof(text), 4.0, 1000.0);
        FormatReal(v, -1, shown);
        // The value is read back from the formatted text, so that the stored size is the one the
        // field shows and not a more precise one.
        m_settings->m_pointSize = static_cast<LONG>(std::atof(shown) * 65536);
    } else if (old != CFontSettings::kMixed) {
        FormatReal(old / 65536.0, -1, shown);
    }
    const LRESULT exact = ::SendMessage(size, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(static_cast<const char*>(shown)));
    // A listed size is selected in the list. For another size the selection is removed first,
    // which empties the edit field, and only then is the text set.
    if (!shown.IsEmpty() && exact != CB_ERR && exact >= 0) {
        ::SendMessage(size, CB_SETCURSEL, static_cast<WPARAM>(exact), 0);
    } else {
        ::SendMessage(size, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowText(size, shown);
    }
    return old != m_settings->m_pointSize;
}

void CFontPage::InvalidatePreview() { InvalidateSheetPreview(this); }

void CFontPage::OnColorChanged()
{
    DWORD color = 0;
    m_settings->m_fill.m_color = m_color.GetSelectedColor(color) ? static_cast<LONG>(color) : kNoColor;
    InvalidatePreview();
    // The other page has a picker for the same fill colour. Passing this page along keeps its own
    // picker, which already shows the colour, from being set again.
    if (auto* sheet = dynamic_cast<CFontPropertySheet*>(GetParent()))
        sheet->FillColorChanged(this);
}

BOOL CFontPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The control's id is taken from the whole of wParam and the notification code from the high
    // word of lParam; senders must pack the message that way.
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    switch (id) {
    case IDC_FONT_FACES:
        if (code == kLbnSelChange) {
            HWND faces = ::GetDlgItem(m_hWnd, IDC_FONT_FACES);
            const LRESULT sel = ::SendMessage(faces, LB_GETCURSEL, 0, 0);
            // The item data gives the font index; without a selection LB_ERR is used and the
            // setting stays.
            const LRESULT index = sel < 0 ? LB_ERR : ::SendMessage(faces, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
            if (index != LB_ERR) {
                m_settings->m_fontIndex = static_cast<int16_t>(index);
                InvalidatePreview();
            }
        }
        break;
    case IDC_FONT_STYLES:
        if (code == kLbnSelChange) {
            const LRESULT sel = ::SendMessage(::GetDlgItem(m_hWnd, IDC_FONT_STYLES), LB_GETCURSEL, 0, 0);
            if (sel >= 0) {
                // Undoes the packing of OnInitDialog: position 3 gives bold 1 and italic 1,
                // position 2 gives bold 0 and italic 1.
                m_settings->m_bold = static_cast<int16_t>(sel & 1);
                m_settings->m_italic = static_cast<int16_t>((sel >> 1) & 1);
                InvalidatePreview();
            }
        }
        break;
    case IDC_FONT_SIZE:
        // A pick is read from the list item and a loss of focus from the typed text. The preview
        // is repainted only if the size really changed.
        if ((code == kCbnSelChange || code == kCbnKillFocus) && ValidateSize(code == kCbnSelChange))
            InvalidatePreview();
        break;
    case IDC_FONT_COLOR:
        if (code == kCbnSelChange)
            OnColorChanged();
        break;
    case IDC_FONT_CUSTOM_COLOR:
        if (code == kBnClicked && m_color.ChooseCustomColor())
            OnColorChanged();
        break;
    case IDC_FONT_OPTION_A:
        if (code == kBnClicked) {
            m_settings->m_optionA = ClickedCheck(this, id);
            InvalidatePreview();
        }
        break;
    case IDC_FONT_OPTION_B:
        // No repaint is needed here, since DrawPreview sets m_optionB to 0 in its copy.
        if (code == kBnClicked)
            m_settings->m_optionB = ClickedCheck(this, id);
        break;
    default: return COrvPropertyPage::OnCommand(wParam, lParam);
    }
    // The page's own controls count as handled even when the notification code is one it ignores;
    // other ids went to the base class above.
    return TRUE;
}

// ---- the effects page ----

BOOL CFontEffectsPage::OnInitDialog()
{
    COrvPropertyPage::OnInitDialog();
    HWND kind = ::GetDlgItem(m_hWnd, IDC_EFFECT_FILL_KIND);
    // The list position is the fill kind plus one: "None" at 0 is kind -1 and "Solid" at 1 is kind
    // 0. A mixed kind selects nothing.
    for (const char* text : {"None", "Solid"})
        ::SendMessage(kind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    ::SendMessage(kind, CB_SETCURSEL,
                  m_settings->m_fill.m_kind == kMixedKind ? static_cast<WPARAM>(-1)
                                                          : static_cast<WPARAM>(m_settings->m_fill.m_kind + 1),
                  0);
    // Sets up one colour picker. It must be attached before it is measured, and filled before its
    // colour can be selected.
    auto colors = [this](CColorPicker& picker, UINT id, UINT noneId, LONG color) {
        picker.SubclassDlgItem(id, this);
        picker.RemeasureItems();
        CString none;
        LoadResourceString(noneId, none);
        picker.FillColors(nullptr, none);
        picker.SelectColor(static_cast<DWORD>(color), TRUE);
    };
    colors(m_fillColor, IDC_FONT_COLOR, IDS_COLOR_NONE, m_settings->m_fill.m_color);
    int n = 0;
    m_outline.SubclassDlgItem(IDC_EFFECT_OUTLINE, this);
    m_outline.RemeasureItems();
    const OutlineChoice* outlines = OutlineChoices(&n);
    m_outline.FillOutlines(outlines, n);
    m_outline.SelectOutline(OutlineChoice{0, m_settings->m_outline.m_kind, m_settings->m_outline.m_relative,
                                          m_settings->m_outline.m_width});
    colors(m_outlineColor, IDC_EFFECT_OUTLINE_COLOR, IDS_OUTLINE_COLOR_NONE, m_settings->m_outline.m_color);
    m_shadow.SubclassDlgItem(IDC_EFFECT_SHADOW, this);
    m_shadow.RemeasureItems();
    const ShadowChoice* shadows = ShadowChoices(&n);
    m_shadow.FillShadows(shadows, n);
    // The settings' m_relative holds the choice's m_on, the same pairing that OnShadowChanged
    // uses.
    m_shadow.SelectShadow(ShadowChoice{0, m_settings->m_shadow.m_kind, m_settings->m_shadow.m_relative,
                                       m_settings->m_shadow.m_xOffset, m_settings->m_shadow.m_yOffset});
    colors(m_shadowColor, IDC_EFFECT_SHADOW_COLOR, IDS_SHADOW_NONE, m_settings->m_shadow.m_color);
    return TRUE;
}

BOOL CFontEffectsPage::OnSetActive()
{
    const BOOL shown = COrvPropertyPage::OnSetActive();
    if (shown)
        KeepPreviewOnTop(this);
    return shown;
}

void CFontEffectsPage::InvalidatePreview() { InvalidateSheetPreview(this); }

// The colour given to an outline or shadow that has none: black, or half black when the fill is
// itself black, so that the two differ.
LONG CFontEffectsPage::AutomaticColor() const { return m_settings->m_fill.m_color == kBlack ? kHalfBlack : kBlack; }

void CFontEffectsPage::OnFillColorChanged()
{
    DWORD color = 0;
    m_settings->m_fill.m_color = m_fillColor.GetSelectedColor(color) ? static_cast<LONG>(color) : kNoColor;
    InvalidatePreview();
    if (auto* sheet = dynamic_cast<CFontPropertySheet*>(GetParent()))
        sheet->FillColorChanged(this);
}

void CFontEffectsPage::OnOutlineChanged()
{
    const OutlineChoice* choice = m_outline.GetSelectedOutline();
    if (!choice)
        return;
    m_settings->m_outline.m_kind = choice->m_kind;
    m_settings->m_outline.m_relative = choice->m_relative;
    m_settings->m_outline.m_width = choice->m_width;
    // An outline without a colour would not show, so it gets one, and the colour picker is set to
    // match. A colour already chosen, or a mixed one, is kept.
    if (choice->m_kind != 0 && m_settings->m_outline.m_color == kNoColor) {
        m_settings->m_outline.m_color = AutomaticColor();
        m_outlineColor.SelectColor(static_cast<DWORD>(m_settings->m_outline.m_color), TRUE);
    }
    InvalidatePreview();
}

void CFontEffectsPage::OnOutlineColorChanged()
{
    DWORD color = 0;
    if (m_outlineColor.GetSelectedColor(color)) {
        // Choosing a colour while there is no outline also turns an outline on. A mixed outline
        // kind is not 0 and so stays mixed.
        if (m_settings->m_outline.m_kind == 0) {
            // The middle width relative to the type size.
            m_settings->m_outline.m_kind = -1;
            m_settings->m_outline.m_relative = 1;
            m_settings->m_outline.m_width = 786;
            // The picker must get the same kind, relative flag and width as the settings above, or
            // the list would show an outline other than the one in use.
            m_outline.SelectOutline(OutlineChoice{22363, -1, 1, 786});
        }
        m_settings->m_outline.m_color = static_cast<LONG>(color);
    } else {
        // Removing the colour leaves the outline's kind and width alone, so choosing a colour
        // again brings the same outline back.
        m_settings->m_outline.m_color = kNoColor;
    }
    InvalidatePreview();
}

void CFontEffectsPage::OnShadowChanged()
{
    const ShadowChoice* choice = m_shadow.GetSelectedShadow();
    if (!choice)
        return;
    m_settings->m_shadow.m_kind = choice->m_kind;
    m_settings->m_shadow.m_relative = choice->m_on;
    m_settings->m_shadow.m_xOffset = choice->m_xOffset;
    m_settings->m_shadow.m_yOffset = choice->m_yOffset;
    // As with outlines, a shadow chosen while the colour is none gets the automatic colour, in the
    // settings and in the picker.
    if (choice->m_kind != 0 && m_settings->m_shadow.m_color == kNoColor) {
        m_settings->m_shadow.m_color = AutomaticColor();
        m_shadowColor.SelectColor(static_cast<DWORD>(m_settings->m_shadow.m_color), TRUE);
    }
    InvalidatePreview();
}

void CFontEffectsPage::OnShadowColorChanged()
{
    DWORD color = 0;
    if (m_shadowColor.GetSelectedColor(color)) {
        // A colour chosen while there is no shadow turns one on. The offsets written to the
        // settings and those passed to the picker have to agree.
        if (m_settings->m_shadow.m_kind == 0) {
            m_settings->m_shadow.m_kind = 1;
            m_settings->m_shadow.m_relative = 1;
            m_settings->m_shadow.m_xOffset = 1280;
            m_settings->m_shadow.m_yOffset = -1280;
            m_shadow.SelectShadow(ShadowChoice{266, 1, 1, 1280, -1280});
        }
        m_settings->m_shadow.m_color = static_cast<LONG>(color);
    } else {
        m_settings->m_shadow.m_color = kNoColor;
    }
    InvalidatePreview();
}

BOOL CFontEffectsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    const WORD code = HIWORD(static_cast<DWORD>(lParam));
    // List notifications and button clicks are told apart here, because each case below answers to
    // only one of the two.
    const bool selChange = code == kCbnSelChange, clicked = code == kBnClicked;
    switch (id) {
    case IDC_EFFECT_FILL_KIND:
        if (selChange) {
            const LRESULT sel = ::SendMessage(::GetDlgItem(m_hWnd, IDC_EFFECT_FILL_KIND), CB_GETCURSEL, 0, 0);
            m_settings->m_fill.m_kind = sel < 0 ? kMixedKind : static_cast<int16_t>(sel - 1);
            // Choosing "Solid" while the colour is none sets black and passes it to the font
            // page's picker. Choosing "None" gives kind -1 and keeps the colour for later.
            if (m_settings->m_fill.m_kind != -1 && m_settings->m_fill.m_color == kNoColor) {
                m_settings->m_fill.m_color = kBlack;
                m_fillColor.SelectColor(static_cast<DWORD>(kBlack), TRUE);
                if (auto* sheet = dynamic_cast<CFontPropertySheet*>(GetParent()))
                    sheet->FillColorChanged(this);
            }
            InvalidatePreview();
        }
        break;
    case IDC_FONT_COLOR:
        if (selChange)
            OnFillColorChanged();
        break;
    case IDC_FONT_CUSTOM_COLOR:
        if (clicked && m_fillColor.ChooseCustomColor())
            OnFillColorChanged();
        break;
    case IDC_EFFECT_OUTLINE:
        if (selChange)
            OnOutlineChanged();
        break;
    case IDC_EFFECT_OUTLINE_WIDTH:
        // ChooseCustomOutlineWidth reports whether a width was chosen; OnOutlineChanged then reads
        // it from the picker as it would a pick from the list.
        if (clicked && m_outline.ChooseCustomOutlineWidth(72))
            OnOutlineChanged();
        break;
    case IDC_EFFECT_OUTLINE_COLOR:
        if (selChange)
            OnOutlineColorChanged();
        break;
    case IDC_EFFECT_CUSTOM_OUTLINE_COLOR:
        if (clicked && m_outlineColor.ChooseCustomColor())
            OnOutlineColorChanged();
        break;
    case IDC_EFFECT_SHADOW:
        if (selChange)
            OnShadowChanged();
        break;
    case IDC_EFFECT_SHADOW_COLOR:
        if (selChange)
            OnShadowColorChanged();
        break;
    case IDC_EFFECT_CUSTOM_SHADOW_COLOR:
        if (clicked && m_shadowColor.ChooseCustomColor())
            OnShadowColorChanged();
        break;
    default: return COrvPropertyPage::OnCommand(wParam, lParam);
    }
    return TRUE;
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CFontPropertySheet, COrvPropertySheet)

BEGIN_MESSAGE_MAP(CFontPropertySheet, COrvPropertySheet)
ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
END_MESSAGE_MAP()

CFontPropertySheet::CFontPropertySheet(CDocumentDatabase* database, CTextStyle* style, UINT captionId, CWnd* parent,
                                       UINT firstPage)
    : COrvPropertySheet(captionId, parent, firstPage), m_fontPage(&m_edited), m_effectsPage(&m_edited),
      m_database(database), m_style(style)
{
    // The pages already hold the address of m_edited, but its values are filled in only here, so
    // the pages must not read them while being constructed. Without a style both copies keep their
    // defaults.
    if (m_style)
        m_original.FromStyle(database, *m_style);
    m_edited = m_original;
    AddPage(&m_fontPage);
    AddPage(&m_effectsPage);
}

CFontPropertySheet::~CFontPropertySheet() = default;

BOOL CFontPropertySheet::OnInitDialog()
{
    // The base class comes first, because the button and the page window used below exist only
    // after it has run.
    const BOOL result = COrvPropertySheet::OnInitDialog();
    // Changes take effect through OK only.
    if (HWND apply = ::GetDlgItem(m_hWnd, static_cast<int>(ID_APPLY_NOW)))
        ::ShowWindow(apply, SW_HIDE);
    // The preview goes from the font page to the sheet, so that it stays in view on both pages.
    if (m_fontPage.m_hWnd) {
        if (HWND preview = ::GetDlgItem(m_fontPage.m_hWnd, IDC_FONT_PREVIEW)) {
            RECT r{};
            ::GetWindowRect(preview, &r);
            // A child's position is relative to its parent, so the screen rectangle is converted
            // to the sheet's coordinates before the preview is placed there.
            ScreenToClient(&r);
            ::SetParent(preview, m_hWnd);
            ::SetWindowPos(preview, HWND_TOP, r.left, r.top, 0, 0, SWP_NOSIZE);
            m_previewRect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        }
    }
    return result;
}

void CFontPropertySheet::FillColorChanged(COrvPropertyPage* from)
{
    const DWORD color = static_cast<DWORD>(m_edited.m_fill.m_color);
    // A page whose window does not exist yet is skipped; it reads the colour from the shared
    // settings when its own OnInitDialog runs.
    if (from != &m_effectsPage && m_effectsPage.m_hWnd)
        m_effectsPage.m_fillColor.SelectColor(color, TRUE);
    if (from != &m_fontPage && m_fontPage.m_hWnd)
        m_fontPage.m_color.SelectColor(color, TRUE);
}

int16_t CFontPropertySheet::ApplyToStyle(CDocumentDatabase* database, CTextStyle& style)
{
    // Returns 0 and leaves the style untouched when nothing differs from the loaded settings,
    // otherwise 1 after writing.
    if (m_edited == m_original)
        return 0;
    m_edited.ToStyle(database, style, m_original);
    return 1;
}

LRESULT CFontPropertySheet::OnDrawItem(WPARAM id, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // As the preview's new parent, the sheet receives its draw requests; those of other controls
    // go on to the default handling.
    if (id != IDC_FONT_PREVIEW || !item)
        return Default();
    DrawPreview(*item);
    return TRUE;
}

void CFontPropertySheet::DrawPreview(const DRAWITEMSTRUCT& item)
{
    const RECT box = item.rcItem;
    // What the preview shows for mixed values: the default face, 36 points, no effects.
    CFontSettings s = m_edited;
    if (s.m_fontIndex < 0)
        s.m_fontIndex = static_cast<int16_t>(g_fontList.GetDefaultIndex());
    if (s.m_bold == -1)
        s.m_bold = 0;
    if (s.m_italic == -1)
        s.m_italic = 0;
    if (s.m_size == CFontSettings::kMixed)
        s.m_size = 36 << 16;
    if (s.m_pointSize == CFontSettings::kMixed)
        s.m_pointSize = 36 << 16;
    const LONG originalPoint = m_original.m_pointSize;
    // Scales the real size in step with the edited point size: with an original of 12 points, a
    // size of 24 and a new value of 18, the sample is drawn at 36. A mixed or zero original cannot
    // serve as the divisor, and the size is then left as it is.
    if (originalPoint != CFontSettings::kMixed && originalPoint != 0 && originalPoint != s.m_pointSize)
        s.m_size = MulDiv64(s.m_size, s.m_pointSize, originalPoint);
    s.m_pointSize = s.m_size;
    if (s.m_scale == CFontSettings::kMixed)
        s.m_scale = 0x10000;
    if (s.m_widthRatio == CFontSettings::kMixed)
        s.m_widthRatio = 0x10000;
    if (s.m_fill.m_kind == kMixedKind)
        s.m_fill.m_kind = 0;
    if (s.m_fill.m_color == -1)
        s.m_fill.m_color = kBlack;
    // The kind, widths and offsets are reset to no effect, but the colour is carried over; the
    // shadow below is treated the same way.
    if (s.m_outline.m_kind == kMixedKind)
        s.m_outline = OutlineStyle{0, 0, 0, 0, s.m_outline.m_color};
    if (s.m_outline.m_color == -1)
        s.m_outline.m_color = kBlack;
    if (s.m_shadow.m_kind == kMixedKind)
        s.m_shadow = ShadowStyle{0, 0, 0, 0, 0, s.m_shadow.m_color};
    if (s.m_shadow.m_color == -1)
        s.m_shadow.m_color = kBlack;
    if (s.m_optionA == -1)
        s.m_optionA = 0;
    s.m_optionB = 0;
    // A symbol face has no letters for "Type": it shows four characters of its own.
    const int k = GetFaceSampleIndex(s.m_fontIndex, (s.m_bold == 1 ? 1 : 0) | (s.m_italic == 1 ? 2 : 0));
    WORD sample[4] = {'T', 'y', 'p', 'e'};
    if (k >= 0)
        for (int i = 0; i < 4; ++i)
            sample[i] = static_cast<WORD>(4 * k + 33 + i);
    CTextStyle t(m_database);
    t.SetDefault();
    // The defaults must be in place before the settings go over them, and the metrics are updated
    // last, once the face and sizes are final.
    s.ToStyle(m_database, t, CFontSettings{});
    t.UpdateMetrics();
    // At the zoom of the project the user works in, so that the sample is as big as the page
    // shows it.
    WORD numerator = m_zoomNumerator, denominator = m_zoomDenominator;
    // Without an active document view the sheet's own zoom values are used.
    if (const COrvView* view = FindActiveDocumentView()) {
        numerator = view->GetRenderContext().m_zoomNumerator;
        denominator = view->GetRenderContext().m_zoomDenominator;
    }
    DrawTextSample(item, box, m_database, t, sample, 4, numerator, denominator, TRUE);
    // The border comes after the sample so that the sample cannot cover it, and the null brush
    // keeps the rectangle from painting over the sample.
    CDC* dc = CDC::FromHandle(item.hDC);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(box.left, box.top, box.right, box.bottom);
}

// Returns null when the main window is not an MDI frame, when no child is active, or when the
// active view is of another kind; callers must test for it.
COrvView* FindActiveDocumentView()
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    return child ? dynamic_cast<COrvView*>(child->GetActiveView()) : nullptr;
}

// Returns 1 only if OK was pressed and the style was changed. Cancel, and OK without a change,
// both give 2, so a caller can skip its update for either.
int RunFontPropertySheet(CDocumentDatabase* database, CTextStyle& style, CWnd* parent)
{
    CFontPropertySheet sheet(database, &style, IDS_FONT_SHEET, parent, 0);
    int result = sheet.DoModal();
    if (result == IDOK && sheet.ApplyToStyle(database, style) == 0)
        result = 2;
    return result == IDOK ? 1 : 2;
}
