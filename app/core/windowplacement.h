// A window's place on the screen kept in a section of a settings file: Valid, Maximized,
// X0, Y0, Width, Height and the screen size it was saved on. Restored onto another screen
// it is scaled by the ratio of the screens and kept on the screen.
#pragma once

#include "app/core/inifile.h"
#include "platform/base/windef.h"

struct CSavedPlacement {
    int x0 = 0, y0 = 0, width = 640, height = 480;
    int screenWidth = 0, screenHeight = 0;
};

// Scales the saved rectangle from its screen to this one, then clamps it onto the screen:
// the size at most the screen's, the origin at least 0 and moved back so the far edges fit.
// keep: a size taken as it is in place of the scaled one.
RECT FitPlacement(const CSavedPlacement& saved, int screenWidth, int screenHeight, const SIZE* keep = nullptr);

// section null: only shows the window (SW_SHOW). Without a valid saved placement and with
// requireValid: SW_SHOW and FALSE. A show command other than SW_SHOWNORMAL is obeyed as
// it is; a saved maximized window is maximized (when it can be). keepSize takes the
// window's current size. TRUE when a placement was applied.
BOOL RestoreWindowPlacement(const CIniFile& ini, HWND window, LPCSTR section, int show, BOOL keepSize,
                            BOOL requireValid);
// The same for a dialog; with recenter the dialog is centred instead of shown.
BOOL RestoreDialogPlacement(const CIniFile& ini, HWND window, LPCSTR section, int show, BOOL keepSize,
                            BOOL requireValid, BOOL recenter);
// Nothing for a minimized window or a null section.
void SaveWindowPlacement(const CIniFile& ini, HWND window, LPCSTR section);
