// The colour gallery: 25 colours in a 5 x 5 grid (in the program's colour form, black in the top
// byte, then cyan, magenta and yellow), a row for no colour and a row that opens the colour
// dialog.
#pragma once

#include "controls/gallery/popupwnd.h"
#include "pageobjects/patternbrush.h"

class CColorPaletteWnd : public CGalleryPopup {
public:
    static constexpr int kColors = 25;
    // The colour of a grid cell.
    static DWORD TableColor(int cell);

    void Setup(CWnd* parent) override;
    void DrawBackground(CDC*) override {}
    void DrawCell(CDC* dc, int cell, const RECT& rect, BOOL selected) override;
    void Choose() override;
    // The colour dialog from the current colour; on OK the colour is taken and told at once.
    void More() override;

    LONG GetColor() const { return m_color; }
    // -2 is no colour (the none row); any other colour is kept and its cell, if any, is current.
    void SetColor(LONG color);
    BOOL IsNoColor() const { return m_color == -1; }
    void SetNoColor();

private:
    LONG m_color = -1;
    BOOL m_moreChosen = FALSE;  // More took a colour
    CPatternBrush m_brush;
};
