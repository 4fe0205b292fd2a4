// A scripted person at the headless screen: a text file of keys, typing, clicks and drags,
// each given to the program when it is idle (it has nothing left to do and would wait for
// input), with waits for windows to show or go and pictures of the screen taken on the way.
// The program runs as it does for a person (real clock, real message loop); the script's
// log gives each step's time, from its input to the program's next idle point.
//
// The language, one command a line ('#' starts a comment; words are separated by blanks;
// "quoted text" may hold blanks, \" and \\):
//   key COMBO...                 Ctrl+N, Alt+F, Shift+Tab, Enter, F10, A, Delete... in turn
//   type "TEXT"                  the text's characters, as the desktop's keyboard sends them
//   click [WINDOW] [X Y] [right]  a click; without X Y at the window's middle
//   double-click [WINDOW] [X Y]
//   press|release [WINDOW] X Y [right]
//   move [WINDOW] X Y
//   drag [WINDOW] X1 Y1 X2 Y2 [STEPS]  pressed at the first point, moved in steps, released
//   wheel [WINDOW] X Y NOTCHES   above 0 away from the user
//   wait-for WINDOW [SECONDS]    until a visible window shows (30 seconds unless given)
//   wait-gone WINDOW [SECONDS]   until no visible window of it is left
//   sleep MILLISECONDS
//   shot [WINDOW] NAME.png       the screen (or the window's rectangle) into the output folder
// WINDOW is "text" (a visible window whose text, without its '&' marks, is that) or
// class:NAME; points are then in its client area, else on the screen.
// When the script ends the desktop window is closed, as a person closes it.
#pragma once

#include "platform/base/windef.h"

#include <string>
#include <string_view>
#include <vector>

namespace user {

struct ScriptWindow {
    enum class By { Screen, Text, Class };
    By by = By::Screen;
    std::string name;  // Windows-1252
};

struct ScriptCommand {
    enum class Op { Key, Type, Click, DoubleClick, Press, Release, Move, Drag, Wheel, WaitFor, WaitGone, Sleep, Shot };
    Op op = Op::Key;
    int line = 0;
    std::string source;  // the line as written, for the log
    ScriptWindow window;
    bool atMiddle = false;        // a click without a point
    std::vector<int> numbers;     // points, steps, notches, milliseconds
    int button = 1;               // 1 left, 2 right
    double seconds = 30;          // of a wait
    std::vector<std::vector<UINT>> combos;  // of key: modifiers first, the key last
    std::string text;             // of type (Windows-1252), of shot (the file name)
};

// Reads a script; false with "line N: why" in error.
bool ParseInputScript(std::string_view text, std::vector<ScriptCommand>& commands, std::string* error);

// Reads the script at path and makes the screen a played one that runs it (see
// display::CreatePlayed), on a screen of the size; pictures and the log ("script.log") go
// into outputDir. False with the reason when the script cannot be read. A step that fails
// (a window that never shows, a picture that cannot be written) ends the program at once
// with exit code 3, the reason on standard error and in the log.
bool StartInputScript(const std::string& path, const std::string& outputDir, std::string* error);

}  // namespace user
