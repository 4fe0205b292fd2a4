// Threads: one thread only, the window manager's.
// The screen the window manager draws on and the input it receives. The window
// manager owns every window; a back end only shows the screen surface and hands
// over raw input events in screen coordinates.
//
// The headless back end (the default, used by every test) shows nothing and has no
// input of its own; the test driver feeds events through the window manager. The
// interactive back end shows the surface in one desktop window through SDL2.
#pragma once

#include "platform/base/windef.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gdi {
class Surface;
}

namespace display {

enum class EventKind { None, MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Char, Resize, Quit, State, Wheel };

// The desktop window's state, as the desktop's window manager keeps it.
enum class WindowState { Normal, Minimized, Maximized };

// Buttons: 1 left, 2 right, 3 middle.
struct Event {
    EventKind kind = EventKind::None;
    int x = 0;  // screen coordinates for mouse events, the new size for Resize, a WindowState for
                // State; for Quit 1 when the display went away (nothing can be asked any more)
    int y = 0;
    int button = 0;
    UINT vk = 0;  // virtual key for key events
    BYTE ch = 0;  // Windows-1252 character for Char
    bool repeat = false;
    // For KeyDown: the back end delivers the key's text itself, as Char events after it (a
    // desktop's keyboard layout knows the text; the key alone does not), so the key makes no
    // printable character of its own.
    bool textFollows = false;
    int wheel = 0;  // for Wheel: the distance turned, 120 a notch, above 0 away from the user
};

// Cursor shapes the back end can show (the stock cursors of the window manager).
enum class CursorShape { Arrow, IBeam, Wait, Cross, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hidden };

// A cursor drawn from an image: rows top-down, 0xAARRGGBB pixels, alpha 0 or 255.
struct CursorImage {
    int width = 0;
    int height = 0;
    POINT hotSpot;
    std::vector<uint32_t> argb;
};

class Backend {
public:
    virtual ~Backend() = default;
    // True when a person can give input (so modal loops may wait for it).
    virtual bool Interactive() const = 0;
    virtual const char* Name() const = 0;
    // Shows the changed part of the screen surface.
    virtual void Present(const gdi::Surface& screen, const RECT& changed) = 0;
    // The next waiting event; false when none waits.
    virtual bool Poll(Event& event) = 0;
    // Waits up to timeoutMs (-1: without limit) for an event to wait; false on time-out.
    virtual bool Wait(int timeoutMs) = 0;
    virtual void SetCursor(CursorShape shape) = 0;
    // Shows a cursor of the program's own; a back end without a desktop only records it.
    virtual void SetCursorImage(const CursorImage& image)
    {
        m_cursorImage = image;
        m_showsImage = true;
    }
    // The image shown, null while a stock shape shows (tests).
    const CursorImage* ShownCursorImage() const { return m_showsImage ? &m_cursorImage : nullptr; }
    // The desktop window's title; a back end without a desktop only records it.
    virtual void SetTitle(const std::string& utf8) { m_title = utf8; }
    // The desktop window's icon; a back end without a desktop only records it.
    virtual void SetIcon(const CursorImage& image) { m_icon = image; }
    const CursorImage& Icon() const { return m_icon; }
    // The desktop's clipboard text (UTF-8); a back end without a desktop keeps it here.
    virtual std::string ClipboardText() { return m_clipboardText; }
    virtual void SetClipboardText(const std::string& utf8) { m_clipboardText = utf8; }

    // ---- the desktop window, as the desktop's window manager keeps it ----
    // Places and sizes are in screen pixels: the display's pixels divided by Scale(), the
    // whole number of display pixels each screen pixel is drawn as. A back end without a
    // desktop keeps a desktop of its own in memory: it takes every request at once and
    // tells of each change with the events a window manager's would give (Resize, State).
    virtual int Scale() const { return 1; }
    // The part of the display windows may take (less panels and docks).
    virtual RECT UsableArea() const { return m_usable; }
    // The desktop window's client area when it is neither minimized nor maximized; empty
    // until the window was placed.
    virtual RECT Placement() const { return m_placement; }
    // Asks for a new normal placement, kept inside the usable area with the window
    // manager's frame around it; the screen follows it with a Resize event.
    virtual void Place(const RECT& client);
    virtual void SetState(WindowState state);
    WindowState State() const { return m_state; }
    // Brings the desktop window in front of the desktop's other windows, restored if
    // it was minimized.
    virtual void Raise();
    // Whether the user may resize the desktop window.
    virtual void SetResizable(bool resizable) { m_resizable = resizable; }
    // What was asked of the desktop window (tests).
    const std::string& Title() const { return m_title; }
    int Raises() const { return m_raises; }
    bool Resizable() const { return m_resizable; }
    // The usable area of the desktop kept in memory (tests).
    void SetUsableArea(const RECT& area) { m_usable = area; }

protected:
    void ForgetCursorImage() { m_showsImage = false; }
    void NoteState(WindowState state) { m_state = state; }
    void NoteRaise() { ++m_raises; }
    // The events of the desktop kept in memory, in the order they came.
    bool TakeReport(Event& event);

private:
    void ReportSize(const RECT& r);  // a Resize event when the size is not the one last told

    std::deque<Event> m_reports;
    SIZE m_reportedSize{};
    RECT m_usable{0, 0, 8192, 8192};
    RECT m_placement{};
    WindowState m_state = WindowState::Normal;
    std::string m_title;
    int m_raises = 0;
    bool m_resizable = true;
    std::string m_clipboardText;
    CursorImage m_cursorImage;
    CursorImage m_icon;
    bool m_showsImage = false;
};

// The back end in use; the headless one until another is installed.
Backend& Current();
// Installs a back end (null: the headless one again) and answers the previous one.
std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend);

std::unique_ptr<Backend> CreateHeadless();
// A screen in memory that behaves as a desktop window that is always there: the program
// waits for input instead of ending when idle. Each time it would wait, idle is called with
// how long it would wait (milliseconds, above 0): what a scripted person does next. Input
// that idle queues is taken as the user's.
std::unique_ptr<Backend> CreatePlayed(std::function<void(int waitMs)> idle);
// Opens the desktop window for a screen of the size (in screen pixels) at the scale (0:
// from the display's density), fitted to the display's usable area: the screen's size is
// then the window's, which may be smaller. Null when SDL2 cannot, or when it could only
// offer a driver that shows nothing (its off-screen or dummy driver), so that a display
// that does not answer never leaves the program running unseen; error then says why.
std::unique_ptr<Backend> CreateInteractive(int width, int height, int scale, std::string* error = nullptr);

// The desktop window's client rectangle for a wish, all in display pixels: no wider or
// taller than the usable area leaves inside the window manager's frame (its widths on
// each side in frame), and moved so that the frame lies inside the area.
RECT FitWindow(const RECT& wish, const RECT& usable, const RECT& frame);
// The whole number of display pixels a screen pixel is drawn as on a display of the
// density (dots per inch): what brings the screen's 96 dots per inch nearest its physical
// size, rounding down from one and three quarters.
int ScaleForDensity(float dpi);
// The largest scale, at most the one asked, that leaves a screen of at least the size in
// the usable area (display pixels); 1 at least.
int LimitScale(int scale, SIZE usable, SIZE least);
// The scale asked for: $ORV_SCREEN_SCALE, else [Screen] Scale= of screen.ini, a whole
// number from 1 to 8; 0 (also "auto" or unset) takes the display's density. A value that
// is set but wrong is reported in warning, and 0 used.
int ScreenScaleSetting(std::string* warning = nullptr);

// What ORV_DISPLAY asks for, matched without regard to case: unset, empty or "auto" lets
// the program use a desktop when one is named; "headless" never shows a screen; "sdl"
// (or "sdl2") asks for the desktop window. Any other value is an error: false, with a
// message naming the value and the choices.
enum class DisplayChoice { Auto, Headless, Sdl };
bool ReadDisplayChoice(DisplayChoice& choice, std::string* error = nullptr);

// True when the environment names a desktop (DISPLAY or WAYLAND_DISPLAY set) and
// ORV_DISPLAY does not ask for "headless" (nor holds an unknown value).
bool DesktopAvailable();

// The screen's size at start: $ORV_SCREEN_SIZE, else [Screen] Size= of
// $XDG_CONFIG_HOME/orv/screen.ini, as "WIDTHxHEIGHT" (each 320..8192); 1024x768 when
// neither gives a valid size. A value that is set but wrong is reported in warning.
SIZE StartingScreenSize(std::string* warning = nullptr);

// Files dropped on the screen from the desktop, as host paths (UTF-8), at a screen
// point. A back end with a desktop reports its drops here; a test stands in for the
// desktop by calling it. The layer above installs the receiver (null: drops are lost).
using DropReceiver = void (*)(POINT screen, const std::vector<std::string>& files);
void SetDropReceiver(DropReceiver receiver);
void DeliverDrop(POINT screen, const std::vector<std::string>& files);

// Dots per inch of the screen.
inline constexpr int kScreenDpi = 96;

}  // namespace display
