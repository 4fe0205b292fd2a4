// A card project as sending sees it: its panels' bounds and each panel drawn at a pixel
// size in the program's built-in colours, the panel made current meanwhile and the former
// one current again afterwards.
#pragma once

#include "app/sendcard/sendcard.h"

class COrvDoc;

class CProjectCardPanels : public CCardPanels {
public:
    explicit CProjectCardPanels(COrvDoc& document) : m_document(document) {}
    BOOL GetPanelBounds(int panel, RECT& bounds) override;
    std::vector<uint8_t> RenderPanel(int panel, int width, int height) override;

private:
    COrvDoc& m_document;
};
