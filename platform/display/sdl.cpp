// The interactive screen: one SDL2 window showing the screen surface, each screen pixel
// as a square of display pixels on a display of high density.
#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/display/x11density.h"
#include "platform/gdi/surface.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace display {

namespace {

UINT VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<UINT>(0x70 + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

int Button(Uint8 b)
{
    switch (b) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

class SdlScreen final : public Backend {
public:
    ~SdlScreen() override
    {
        // Of a display that went away nothing is left to free: any word to it would fail.
        if (Lost())
            return;
        for (SDL_Cursor* c : m_cursors)
            if (c)
                SDL_FreeCursor(c);
        if (m_imageCursor)
            SDL_FreeCursor(m_imageCursor);
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_videoUp)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(int width, int height, int scale, std::string* error)
    {
        // The window manager turns SIGTERM and SIGINT into a log-out of its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Scaled, each screen pixel is a square of display pixels, never a blur.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(error);
        m_videoUp = true;
        // When the named display does not answer, SDL falls back to drivers that show
        // nothing; a program nobody sees would then take over every later start.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) {
            const char* asked = SDL_getenv("SDL_VIDEODRIVER");
            if (error)
                *error = asked && *asked ? std::string("SDL_VIDEODRIVER=") + asked + " is a driver that shows nothing"
                                         : std::string("it does not answer");
            return false;
        }
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
            usable = SDL_Rect{0, 0, width, height};
        m_usablePixels = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        if (scale <= 0) {
            // On X the desktop's own setting, or the screen's size, says the density; a
            // Wayland compositor scales a window itself.
            float dpi = SDL_strcasecmp(driver, "x11") == 0 ? X11DesktopDpi() : 96.0f;
            if (dpi <= 0 && SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0)
                dpi = 0;
            scale = LimitScale(ScaleForDensity(dpi), SIZE{usable.w, usable.h}, SIZE{640, 480});
        } else {
            scale = LimitScale(scale, SIZE{usable.w, usable.h}, SIZE{320, 240});
        }
        m_scale = scale;
        // Centred on the usable area and no larger; once the window manager has framed the
        // window, its frame is kept inside the area too.
        RECT wish{0, 0, width * scale, height * scale};
        OffsetRect(wish, usable.x + (usable.w - wish.right) / 2, usable.y + (usable.h - wish.bottom) / 2);
        RECT at = FitWindow(wish, m_usablePixels, RECT{});
        m_window = SDL_CreateWindow(program_invocation_short_name, at.left, at.top, at.right - at.left,
                                    at.bottom - at.top, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (!m_window)
            return Fail(error);
        // The screen is never smaller than its settings allow, however the window is sized.
        SDL_SetWindowMinimumSize(m_window, 320 * scale, 240 * scale);
        // A renderer may make the window anew for itself, so it comes before the window shows.
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer)
            return Fail(error);
        m_connection = X11ConnectionSocket(m_window);
        SDL_ShowWindow(m_window);
        RECT frame = AwaitFrame();
        RECT fitted = FitWindow(at, m_usablePixels, frame);
        if (!EqualRects(fitted, at))
            Move(fitted);
        NoteNormal(fitted);
        if (!MakeTexture((fitted.right - fitted.left) / m_scale, (fitted.bottom - fitted.top) / m_scale))
            return Fail(error);
        SDL_StartTextInput();
        return true;
    }

    int Scale() const override { return m_scale; }
    RECT UsableArea() const override { return Logical(m_usablePixels); }
    RECT Placement() const override { return Logical(m_normalPixels); }

    void Place(const RECT& client) override
    {
        if (Lost())
            return;
        RECT wish{client.left * m_scale, client.top * m_scale, client.right * m_scale, client.bottom * m_scale};
        RECT fitted = FitWindow(wish, m_usablePixels, FrameWidths());
        if (State() != WindowState::Normal) {
            // Applied when the window is restored: the window manager keeps a maximized
            // window's size as it likes.
            m_pendingPixels = fitted;
            m_pending = true;
            return;
        }
        Move(fitted);
        NoteNormal(fitted);
    }

    void SetState(WindowState state) override
    {
        NoteState(state);
        if (Lost())
            return;
        switch (state) {
        case WindowState::Minimized: SDL_MinimizeWindow(m_window); break;
        case WindowState::Maximized: SDL_MaximizeWindow(m_window); break;
        case WindowState::Normal: SDL_RestoreWindow(m_window); break;
        }
    }

    void Raise() override
    {
        NoteRaise();
        if (Lost())
            return;
        if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(m_window);
        SDL_RaiseWindow(m_window);
    }

    void SetResizable(bool resizable) override
    {
        Backend::SetResizable(resizable);
        if (Lost())
            return;
        SDL_SetWindowResizable(m_window, resizable ? SDL_TRUE : SDL_FALSE);
    }

    void SetIcon(const CursorImage& image) override
    {
        Backend::SetIcon(image);
        if (Lost())
            return;
        std::vector<uint32_t> pixels = image.argb;
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), image.width, image.height, 32, image.width * 4,
                                                        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
        if (!surface)
            return;
        SDL_SetWindowIcon(m_window, surface);
        SDL_FreeSurface(surface);
    }

    bool Interactive() const override { return true; }
    const char* Name() const override { return "sdl2"; }

    void Present(const gdi::Surface& screen, const RECT& changed) override
    {
        if (Lost())
            return;
        if (screen.Bpp() != 24 || screen.Width() != m_width || screen.Height() != m_height)
            return;
        int left = std::max<int>(0, changed.left), top = std::max<int>(0, changed.top);
        int right = std::min<int>(m_width, changed.right), bottom = std::min<int>(m_height, changed.bottom);
        if (left >= right || top >= bottom)
            return;
        // Only the changed box is copied into the texture. Stored rows are blue, green,
        // red, which is SDL's BGR24 byte order.
        SDL_Rect box{left, top, right - left, bottom - top};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(m_texture, &box, &pixels, &pitch) != 0)
            return;
        for (int y = top; y < bottom; ++y)
            std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y - top) * pitch,
                        screen.Row(y) + 3 * left, static_cast<size_t>(3 * (right - left)));
        SDL_UnlockTexture(m_texture);
        // What the scale leaves over at the right and bottom edges stays black.
        SDL_Rect all{0, 0, m_width * m_scale, m_height * m_scale};
        // The first frame after the window took a new size may be drawn into the surface of
        // the old size (the driver learns of the new one as it shows a frame): it is drawn
        // once more.
        for (int times = m_resized ? 2 : 1; times > 0; --times) {
            SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
            SDL_RenderClear(m_renderer);
            SDL_RenderCopy(m_renderer, m_texture, nullptr, &all);
            SDL_RenderPresent(m_renderer);
        }
        m_resized = false;
    }

    bool Poll(Event& event) override
    {
        Pump(0);
        if (m_events.empty())
            return false;
        event = m_events.front();
        m_events.pop_front();
        return true;
    }

    bool Wait(int timeoutMs) override
    {
        if (!m_events.empty())
            return true;
        Pump(timeoutMs < 0 ? -1 : timeoutMs);
        return !m_events.empty();
    }

    void SetCursorImage(const CursorImage& image) override
    {
        Backend::SetCursorImage(image);
        if (Lost())
            return;
        SDL_ShowCursor(SDL_ENABLE);
        std::vector<uint32_t> pixels = image.argb;
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), image.width, image.height, 32, image.width * 4,
                                                        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
        if (!surface)
            return;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotSpot.x, image.hotSpot.y);
        SDL_FreeSurface(surface);
        if (!cursor)
            return;
        SDL_SetCursor(cursor);
        if (m_imageCursor)
            SDL_FreeCursor(m_imageCursor);
        m_imageCursor = cursor;
    }

    void SetCursor(CursorShape shape) override
    {
        ForgetCursorImage();
        if (Lost())
            return;
        if (shape == CursorShape::Hidden) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_ShowCursor(SDL_ENABLE);
        static const SDL_SystemCursor kMap[] = {SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,
                                                SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_CROSSHAIR,
                                                SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
                                                SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,
                                                SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_NO};
        size_t i = static_cast<size_t>(shape);
        if (i >= std::size(kMap))
            return;
        if (!m_cursors[i])
            m_cursors[i] = SDL_CreateSystemCursor(kMap[i]);
        if (m_cursors[i])
            SDL_SetCursor(m_cursors[i]);
    }

    void SetTitle(const std::string& utf8) override
    {
        Backend::SetTitle(utf8);
        if (Lost())
            return;
        SDL_SetWindowTitle(m_window, utf8.c_str());
    }

    std::string ClipboardText() override
    {
        if (Lost() || !SDL_HasClipboardText())
            return {};
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    void SetClipboardText(const std::string& utf8) override
    {
        if (!Lost())
            SDL_SetClipboardText(utf8.c_str());
    }

private:
    // The display went away: seen by the wait, or noted by the X library at any call.
    bool Lost() const { return m_lost || (m_connection >= 0 && X11ConnectionLost()); }

    bool MakeTexture(int width, int height)
    {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture)
            return false;
        SDL_SetTextureScaleMode(m_texture, SDL_ScaleModeNearest);
        m_width = width;
        m_height = height;
        m_resized = true;
        return true;
    }

    RECT Logical(const RECT& pixels) const
    {
        return RECT{pixels.left / m_scale, pixels.top / m_scale, pixels.right / m_scale, pixels.bottom / m_scale};
    }

    static void OffsetRect(RECT& r, int dx, int dy)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }

    static bool EqualRects(const RECT& a, const RECT& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    // The window manager's frame around the client area: left, top, right, bottom.
    RECT FrameWidths() const
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0)
            return RECT{};
        return RECT{left, top, right, bottom};
    }

    // The window manager tells the frame's widths soon after it framed the window; without
    // a window manager there is no frame, and the wait is short.
    RECT AwaitFrame()
    {
        for (int waited = 0;; waited += 10) {
            RECT f = FrameWidths();
            if (f.left || f.top || f.right || f.bottom || waited >= 500)
                return f;
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    }

    void Move(const RECT& pixels)
    {
        SDL_SetWindowSize(m_window, pixels.right - pixels.left, pixels.bottom - pixels.top);
        SDL_SetWindowPosition(m_window, pixels.left, pixels.top);
        // Window managers differ in whether a position names the client area or the frame;
        // SDL waits for the move, so a frame's offset shows now and is taken back once.
        int x = pixels.left, y = pixels.top;
        SDL_GetWindowPosition(m_window, &x, &y);
        if (x != pixels.left || y != pixels.top)
            SDL_SetWindowPosition(m_window, 2 * pixels.left - x, 2 * pixels.top - y);
    }

    // The window's place while it is neither minimized nor maximized, in display pixels.
    void NoteNormal(const RECT& pixels) { m_normalPixels = pixels; }
    void NoteNormalFromWindow()
    {
        if (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            return;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(m_window, &x, &y);
        SDL_GetWindowSize(m_window, &w, &h);
        m_normalPixels = RECT{x, y, x + w, y + h};
    }

    void ReportState(WindowState state)
    {
        NoteState(state);
        Event ev;
        ev.kind = EventKind::State;
        ev.x = static_cast<int>(state);
        m_events.push_back(ev);
        if (state == WindowState::Normal && m_pending) {
            m_pending = false;
            Move(m_pendingPixels);
            NoteNormal(m_pendingPixels);
        }
    }

    bool Fail(std::string* error)
    {
        if (error)
            *error = SDL_GetError();
        return false;
    }

    void Pump(int timeoutMs)
    {
        if (m_lost)
            return;
        if (m_connection >= 0) {
            // On X the wait is on the connection itself, where a display that goes away shows
            // as its hang-up (SDL would wait on it for ever, never seeing it): the session ends.
            // What X has already sent is taken first (it may wait in the library, not on the
            // socket), so that nothing waits for the timeout.
            SDL_PumpEvents();
            pollfd p{m_connection, POLLIN | POLLRDHUP, 0};
            const bool queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
            while (!X11ConnectionLost() && ::poll(&p, 1, queued ? 0 : timeoutMs) < 0 && errno == EINTR) {
            }
            if (X11ConnectionLost() || (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) {
                m_lost = true;
                Event lost;
                lost.kind = EventKind::Quit;
                lost.x = 1;
                m_events.push_back(lost);
                return;
            }
            timeoutMs = 0;
        }
        SDL_Event e;
        bool got = timeoutMs == 0  ? SDL_PollEvent(&e)
                   : timeoutMs < 0 ? SDL_WaitEvent(&e)
                                   : SDL_WaitEventTimeout(&e, timeoutMs);
        while (got) {
            Translate(e);
            got = SDL_PollEvent(&e);
        }
    }

    void Translate(const SDL_Event& e)
    {
        Event ev;
        switch (e.type) {
        case SDL_QUIT: ev.kind = EventKind::Quit; break;
        case SDL_MOUSEMOTION:
            ev.kind = EventKind::MouseMove;
            ev.x = e.motion.x / m_scale;
            ev.y = e.motion.y / m_scale;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
            ev.x = e.button.x / m_scale;
            ev.y = e.button.y / m_scale;
            ev.button = Button(e.button.button);
            if (!ev.button)
                return;
            break;
        case SDL_MOUSEWHEEL: {
            // X's buttons 4 and 5 arrive here as the wheel's notches; a sideways tilt is left out.
            const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches == 0)
                return;
            ev.kind = EventKind::Wheel;
            SDL_GetMouseState(&ev.x, &ev.y);
            ev.x /= m_scale;
            ev.y /= m_scale;
            ev.wheel = notches * 120;
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            ev.vk = VirtualKey(e.key.keysym.sym);
            ev.repeat = e.key.repeat != 0;
            ev.textFollows = SDL_IsTextInputActive() == SDL_TRUE;
            if (!ev.vk)
                return;
            break;
        case SDL_TEXTINPUT: {
            // The layout's text for a key, unless the key is a command (Ctrl or the left Alt
            // held: a shortcut or a menu's letter); AltGr's text stays.
            const SDL_Keymod mods = SDL_GetModState();
            if ((mods & KMOD_LALT) || ((mods & KMOD_CTRL) && !(mods & (KMOD_RALT | KMOD_MODE))))
                return;
            std::string text = Utf8ToCp1252(std::string_view(e.text.text));
            for (char c : text) {
                Event ch;
                ch.kind = EventKind::Char;
                ch.ch = static_cast<BYTE>(c);
                m_events.push_back(ch);
            }
            return;
        }
        case SDL_DROPBEGIN: m_dropped.clear(); return;
        case SDL_DROPFILE:
            if (e.drop.file) {
                m_dropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            return;
        case SDL_DROPCOMPLETE: {
            POINT at;
            SDL_GetMouseState(&at.x, &at.y);
            at.x /= m_scale;
            at.y /= m_scale;
            std::vector<std::string> files = std::move(m_dropped);
            m_dropped.clear();
            DeliverDrop(at, files);
            return;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                if (e.window.data1 <= 0 || e.window.data2 <= 0)
                    return;
                NoteNormalFromWindow();
                // The screen follows the desktop window; until the window manager has made
                // the new surface, frames of the old size are not shown.
                if (!MakeTexture(std::max(1, e.window.data1 / m_scale), std::max(1, e.window.data2 / m_scale)))
                    return;
                ev.kind = EventKind::Resize;
                ev.x = m_width;
                ev.y = m_height;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                ev.kind = EventKind::Resize;
                ev.x = m_width;
                ev.y = m_height;
                break;
            case SDL_WINDOWEVENT_MOVED: NoteNormalFromWindow(); return;
            case SDL_WINDOWEVENT_MINIMIZED: ReportState(WindowState::Minimized); return;
            case SDL_WINDOWEVENT_MAXIMIZED: ReportState(WindowState::Maximized); return;
            case SDL_WINDOWEVENT_RESTORED:
                // Out of an icon, a maximized window is maximized still.
                ReportState((SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) ? WindowState::Maximized
                                                                                  : WindowState::Normal);
                return;
            default: return;
            }
            break;
        default: return;
        }
        m_events.push_back(ev);
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    SDL_Cursor* m_cursors[10] = {};
    SDL_Cursor* m_imageCursor = nullptr;
    int m_width = 0;  // the screen's size, in screen pixels
    int m_height = 0;
    int m_scale = 1;
    int m_connection = -1;  // the X connection's socket, when the display is X's
    bool m_lost = false;    // the display went away
    bool m_resized = false;  // no frame shown since the texture took the window's size
    RECT m_usablePixels{};   // the display's usable area
    RECT m_normalPixels{};   // the window's client area while neither minimized nor maximized
    RECT m_pendingPixels{};  // a placement asked for while the window was not normal
    bool m_pending = false;
    bool m_videoUp = false;
    std::deque<Event> m_events;
    std::vector<std::string> m_dropped;  // the files of a drop still coming in
};

}  // namespace

std::unique_ptr<Backend> CreateInteractive(int width, int height, int scale, std::string* error)
{
    auto backend = std::make_unique<SdlScreen>();
    if (!backend->Open(width, height, scale, error))
        return nullptr;
    return backend;
}

}  // namespace display
