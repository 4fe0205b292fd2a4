// The interactive screen: one SDL2 window showing the screen surface 1:1.
#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/gdi/surface.h"

#include <SDL.h>

#include <algorithm>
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

    bool Open(int width, int height, std::string* error)
    {
        // The window manager turns SIGTERM and SIGINT into a log-out of its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(error);
        m_videoUp = true;
        // When the named display does not answer, SDL falls back to drivers that show
        // nothing; a program nobody sees would then take over every later start.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) {
            if (error)
                *error = std::string("no display could be opened (SDL offers only its \"") + (driver ? driver : "") +
                         "\" video driver)";
            return false;
        }
        m_window = SDL_CreateWindow("orv", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_RESIZABLE);
        if (!m_window)
            return Fail(error);
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer)
            return Fail(error);
        if (!MakeTexture(width, height))
            return Fail(error);
        SDL_StartTextInput();
        return true;
    }

    void SetIcon(const CursorImage& image) override
    {
        Backend::SetIcon(image);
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
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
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

    void SetTitle(const std::string& utf8) override { SDL_SetWindowTitle(m_window, utf8.c_str()); }

    std::string ClipboardText() override
    {
        if (!SDL_HasClipboardText())
            return {};
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }

private:
    bool MakeTexture(int width, int height)
    {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture)
            return false;
        m_width = width;
        m_height = height;
        return true;
    }

    bool Fail(std::string* error)
    {
        if (error)
            *error = SDL_GetError();
        return false;
    }

    void Pump(int timeoutMs)
    {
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
            ev.x = e.motion.x;
            ev.y = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
            ev.x = e.button.x;
            ev.y = e.button.y;
            ev.button = Button(e.button.button);
            if (!ev.button)
                return;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            ev.vk = VirtualKey(e.key.keysym.sym);
            ev.repeat = e.key.repeat != 0;
            if (!ev.vk)
                return;
            break;
        case SDL_TEXTINPUT: {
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
            std::vector<std::string> files = std::move(m_dropped);
            m_dropped.clear();
            DeliverDrop(at, files);
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && e.window.data1 > 0 && e.window.data2 > 0) {
                // The screen follows the desktop window; until the window manager has made
                // the new surface, frames of the old size are not shown.
                if (!MakeTexture(e.window.data1, e.window.data2))
                    return;
                ev.kind = EventKind::Resize;
                ev.x = m_width;
                ev.y = m_height;
                break;
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                ev.kind = EventKind::Resize;
                ev.x = m_width;
                ev.y = m_height;
                break;
            }
            return;
        default: return;
        }
        m_events.push_back(ev);
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    SDL_Cursor* m_cursors[10] = {};
    SDL_Cursor* m_imageCursor = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_videoUp = false;
    std::deque<Event> m_events;
    std::vector<std::string> m_dropped;  // the files of a drop still coming in
};

}  // namespace

std::unique_ptr<Backend> CreateInteractive(int width, int height, std::string* error)
{
    auto backend = std::make_unique<SdlScreen>();
    if (!backend->Open(width, height, error))
        return nullptr;
    return backend;
}

}  // namespace display
