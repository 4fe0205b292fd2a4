// What the SDL2 screen asks of X itself on X11: the density the desktop gives its display,
// and the socket of a window's connection.
#pragma once

struct SDL_Window;

namespace display {

// Dots per inch: the desktop's font resolution (Xft.dpi in the X resources, what the
// desktop's scaling setting writes) when it is set, else the core screen's (its pixels
// over its size in millimetres); 0 when the X display cannot be asked.
float X11DesktopDpi();

// The socket of the X connection the window lives on; -1 when the window is not X's. From
// then on a broken connection no longer ends the process in the X library: it is noted, for
// X11ConnectionLost to tell.
int X11ConnectionSocket(SDL_Window* window);
bool X11ConnectionLost();

}  // namespace display
