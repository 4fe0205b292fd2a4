// Threads: one thread only, the message loop's.
// The program's colours on 256-colour displays: the built-in colour table (the static
// colours at both ends, grey ramps and a 6 x 6 x 6 colour cube between them; the target of
// the image pipeline's dithering and of every 8-bit rendering the program writes) and the one
// application palette made from it, which the views, the backdrop dialogs and the bars select
// and realise. On a true-colour screen the palette still exists; selecting it changes nothing.
#pragma once

#include "platform/winframework/afxgdi.h"

// The 256 entries as RGBQUAD (blue, green, red, 0). Entry 7 is (192, 192, 192), 249 red,
// 250 green, 252 blue and 255 white; the cube lacks (51, 255, 0), (0, 255, 51), (51, 0, 255)
// and (0, 51, 255).
const RGBQUAD* GetBuiltinColorTable();

// The program-wide palette, made when the main window is created and deleted when it goes;
// null while there is none (or when it could not be made). It holds the screen's static
// colours at both ends (NUMCOLORS / 2 at each, at most 10; none on a screen without a system
// palette) and the table between them with PC_NOCOLLAPSE.
void InitAppPalette();
void FreeAppPalette();
CPalette* GetAppPalette();
