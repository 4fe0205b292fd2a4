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
#include <memory>
#include <string>
#include <vector>

namespace gdi {
class Surface;
}

namespace display {

enum class EventKind { None, MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Char, Resize, Quit };

// Buttons: 1 left, 2 right, 3 middle.
struct Event {
    EventKind kind = EventKind::None;
    int x = 0;  // screen coordinates for mouse events, the new size for Resize
    int y = 0;
    int button = 0;
    UINT vk = 0;  // virtual key for key events
    BYTE ch = 0;  // Windows-1252 character for Char
    bool repeat = false;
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
    virtual void SetTitle(const std::string& utf8) = 0;
    // The desktop window's icon; a back end without a desktop only records it.
    virtual void SetIcon(const CursorImage& image) { m_icon = image; }
    const CursorImage& Icon() const { return m_icon; }
    // The desktop's clipboard text (UTF-8); a back end without a desktop keeps it here.
    virtual std::string ClipboardText() { return m_clipboardText; }
    virtual void SetClipboardText(const std::string& utf8) { m_clipboardText = utf8; }

protected:
    void ForgetCursorImage() { m_showsImage = false; }

private:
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
// Opens a desktop window of the screen surface's size; null when SDL2 cannot, or when it
// could only offer a driver that shows nothing (its off-screen or dummy driver), so that
// a display that does not answer never leaves the program running unseen.
std::unique_ptr<Backend> CreateInteractive(int width, int height, std::string* error = nullptr);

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
