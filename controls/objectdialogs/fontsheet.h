// The font sheet: edits the character attributes of one text style (typeface, bold and italic,
// point size, colour, two character options, and the effects fill, outline and shadow) on a font
// page and an effects page, with a preview that the text engine draws and that stays in view on
// both pages. A style describing a selection may hold mixed attributes: they show as an empty
// field, a list without selection or a grey check box and stay mixed unless the user sets them.
#pragma once

#include "controls/pickers/effectpickers.h"
#include "controls/sheets/propertysheet.h"
#include "storage/styles.h"

class CDocumentDatabase;
class CTextStyle;

enum : UINT {
    IDD_FONT_PAGE = 369,
    IDD_FONT_EFFECTS_PAGE = 30883,
    IDS_FONT_SHEET = 259,
    IDC_FONT_FACES = 151,
    IDC_FONT_STYLES = 153,
    IDC_FONT_SIZE = 158,
    IDC_FONT_PREVIEW = 160,
    IDC_FONT_COLOR = 556,
    IDC_FONT_CUSTOM_COLOR = 232,
    IDC_FONT_OPTION_A = 600,
    IDC_FONT_OPTION_B = 601,
    IDC_EFFECT_FILL_KIND = 155,
    IDC_EFFECT_OUTLINE = 156,
    IDC_EFFECT_SHADOW = 157,
    IDC_EFFECT_OUTLINE_COLOR = 603,
    IDC_EFFECT_SHADOW_COLOR = 341,
    IDC_EFFECT_OUTLINE_WIDTH = 606,
    IDC_EFFECT_CUSTOM_OUTLINE_COLOR = 604,
    IDC_EFFECT_CUSTOM_SHADOW_COLOR = 605,
    IDS_FONT_REGULAR = 281,
    IDS_COLOR_NONE = 22288,
    IDS_OUTLINE_COLOR_NONE = 260,
};

// The sheet's working copy of the attributes, with the mixed markers of a selection.
struct CFontSettings {
    static constexpr LONG kMixed = static_cast<LONG>(0x80000000);

    int16_t m_fontIndex = -1;  // in the installed font list; -1 mixed or none
    int16_t m_bold = 0;        // -1 mixed
    int16_t m_italic = 0;
    LONG m_size = kMixed;       // the style's three size values, 16.16
    LONG m_pointSize = kMixed;  // the one shown and edited
    LONG m_scale = kMixed;
    LONG m_widthRatio = kMixed;
    FillStyle m_fill{-1, -2};
    OutlineStyle m_outline{0, 0, 0, 0, -2};
    ShadowStyle m_shadow{0, 0, 0, 0, 0, -2};
    int16_t m_optionB = 0;  // the style's 16-bit option; -1 mixed
    int16_t m_optionA = 0;  // its 8-bit option

    void FromStyle(CDocumentDatabase* database, const CTextStyle& style);
    // Writes every attribute; a typeface left mixed (or one no longer installed) keeps the
    // style's own.
    void ToStyle(CDocumentDatabase* database, CTextStyle& style, const CFontSettings& original) const;
    bool operator==(const CFontSettings& other) const;
};

class CFontPropertySheet;

class CFontPage : public COrvPropertyPage {
public:
    explicit CFontPage(CFontSettings* settings) : COrvPropertyPage(IDD_FONT_PAGE), m_settings(settings) {}
    void DoDataExchange(CDataExchange* dx) override;
    // The typed or chosen size, held within 4 and 1000 points at one decimal; an unreadable text
    // brings back the size before. `fromList`: the list's item was just picked. TRUE when the
    // size changed.
    BOOL ValidateSize(BOOL fromList = FALSE);

    CColorPicker m_color;

    BOOL OnSetActive() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnColorChanged();
    void InvalidatePreview();

    CFontSettings* m_settings;
};

class CFontEffectsPage : public COrvPropertyPage {
public:
    explicit CFontEffectsPage(CFontSettings* settings)
        : COrvPropertyPage(IDD_FONT_EFFECTS_PAGE), m_settings(settings)
    {
    }

    CColorPicker m_fillColor;
    COutlinePicker m_outline;
    CColorPicker m_outlineColor;
    CShadowPicker m_shadow;
    CColorPicker m_shadowColor;

    BOOL OnSetActive() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnFillColorChanged();
    void OnOutlineChanged();
    void OnOutlineColorChanged();
    void OnShadowChanged();
    void OnShadowColorChanged();
    // An outline or shadow switched on without a colour stands out from the characters.
    LONG AutomaticColor() const;
    void InvalidatePreview();

    CFontSettings* m_settings;
};

class CFontPropertySheet : public COrvPropertySheet {
    DECLARE_DYNAMIC(CFontPropertySheet)
public:
    CFontPropertySheet(CDocumentDatabase* database, CTextStyle* style, UINT captionId, CWnd* parent,
                       UINT firstPage);
    ~CFontPropertySheet() override;

    // 0 when nothing changed; otherwise the edited attributes go into the style and 1.
    int16_t ApplyToStyle(CDocumentDatabase* database, CTextStyle& style);
    // The pickers of the other page kept in step with a fill colour chosen on one.
    void FillColorChanged(COrvPropertyPage* from);

    CFontSettings m_original;
    CFontSettings m_edited;
    CFontPage m_fontPage;
    CFontEffectsPage m_effectsPage;
    // The zoom the preview draws at when no project view is active (the active view's zoom
    // otherwise).
    WORD m_zoomNumerator = 1, m_zoomDenominator = 1;

protected:
    BOOL OnInitDialog() override;
    LRESULT OnDrawItem(WPARAM id, LPARAM item);
    void DrawPreview(const DRAWITEMSTRUCT& item);

    CDocumentDatabase* m_database;
    CTextStyle* m_style;
    RECT m_previewRect{};
    CWnd m_preview;

    DECLARE_MESSAGE_MAP()
};

class COrvView;
// The document view of the main frame's active project window; null without one.
COrvView* FindActiveDocumentView();

// Runs the sheet over the style; 1 when the style was changed, 2 when not (Cancel, or OK
// without a change).
int RunFontPropertySheet(CDocumentDatabase* database, CTextStyle& style, CWnd* parent = nullptr);
