// The shaped-text sheet's colour page: the fill, outline and shadow colours of the text and of
// its frame, and the two outline widths, each in a picker; every change goes to the preview at
// once. The page keeps the values chosen in full (the preview shows outlines of at most 4 points)
// and which of the text's effects the user changed: only those are written into the text, whose
// characters may differ in the others.
#pragma once

#include "controls/pickers/linewidthpicker.h"
#include "controls/shapedtext/texteffects.h"
#include "controls/sheets/propertysheet.h"

class CTextFrameObject;

class CWarpColorPage : public COrvPropertyPage {
public:
    // Outlines the preview shows at most; a frame's margins grow by 25 document units (a
    // point) with every point of its outline.
    static constexpr int16_t kPreviewOutline = 4;
    static constexpr LONG kMarginPerPoint = 25;

    CWarpColorPage();

    // The values to start from: the edited object's.
    void SetChosen(const TextEffects& text, const FrameEffects& frame);
    void SetObject(CTextFrameObject* preview);
    void SetPreviewWindow(HWND preview) { m_previewWnd = preview; }

    const TextEffects& ChosenText() const { return m_text; }
    const FrameEffects& ChosenFrame() const { return m_frame; }
    unsigned TextChanges() const { return m_textChanges; }
    BOOL FrameWidthChanged() const { return m_frameWidthChanged; }

    // The preview's look of an outline: its width limited.
    static OutlineStyle Limited(const OutlineStyle& outline);

    CColorPicker m_textFill, m_textOutlineColor, m_textShadow;
    CColorPicker m_frameFill, m_frameOutlineColor, m_frameShadow;
    CLineWidthPicker m_textWidth, m_frameWidth;

protected:
    BOOL OnInitDialog() override;
    void ShowValues();
    // A picker's colour: TRUE and the colour (-2 for the none item) when one is selected.
    static BOOL PickedColor(CColorPicker& picker, LONG& color);
    void OnColorChange(UINT id);
    void OnWidthChange(UINT id);
    void OnCustomColor(UINT id);
    void OnCustomWidth(UINT id);
    // The changed values into the preview, which is drawn again.
    void UpdatePreview();

    DECLARE_MESSAGE_MAP()

private:
    CColorPicker* PickerOf(UINT id);

    CTextFrameObject* m_preview = nullptr;
    HWND m_previewWnd{};
    TextEffects m_text;
    FrameEffects m_frame;
    unsigned m_textChanges = 0;
    BOOL m_frameWidthChanged = FALSE;
};
