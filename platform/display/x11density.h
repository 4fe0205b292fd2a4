// The density the X desktop gives its display, for the SDL2 screen on X11.
#pragma once

namespace display {

// Dots per inch: the desktop's font resolution (Xft.dpi in the X resources, what the
// desktop's scaling setting writes) when it is set, else the core screen's (its pixels
// over its size in millimetres); 0 when the X display cannot be asked.
float X11DesktopDpi();

}  // namespace display
