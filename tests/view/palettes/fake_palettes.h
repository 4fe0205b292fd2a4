// Palette windows for the view's tests: plain windows that remember what the palettes loaded
// into them, and report what the test picks to the view that opened them.
#pragma once

#include "pageobjects/path.h"
#include "view/palettes/palettes.h"

// Palette windows that remember what they were given and pick what the test says.
class FakePalettes : public CPaletteWindows {
public:
    BOOL IsOpen(Which w) const override { return ::IsWindow(m_windows[w]); }
    void Close(Which w) override
    {
        if (IsOpen(w))
            ::DestroyWindow(m_windows[w]);
    }
    BOOL Create(Which w, COrvView* owner, UINT command) override
    {
        m_windows[w] = ::CreateWindow("STATIC", "", WS_POPUP | WS_BORDER, 0, 0, 120, 90, owner->GetSafeHwnd(),
                                      HMENU(), HINSTANCE(), nullptr);
        m_command[w] = command;
        m_owner[w] = owner->GetSafeHwnd();
        return IsOpen(w);
    }
    HWND Window(Which w) const override { return m_windows[w]; }
    void Load(Which w, const PaletteValue& v) override { m_loaded[w] = v; }
    PaletteValue Read(Which w) const override { return m_pick[w]; }
    BOOL ReadShape(ShapeDescription* out) const override
    {
        if (!m_shapeName)
            return FALSE;
        out->m_name = m_shapeName;
        out->m_outline = &m_triangle;
        out->m_box = nullptr;
        return TRUE;
    }
    void LoadWarp(const PaletteWarp& warp) override { m_loadedWarp = warp; }
    PaletteWarp ReadWarp() const override { return m_pickWarp; }
    // Every palette closed, and the views' palettes left without windows.
    void CloseAll()
    {
        for (int w = 0; w < kCount; ++w)
            Close(static_cast<Which>(w));
        SetPaletteWindows(nullptr);
    }
    // The user picks: the palette tells its owner and closes.
    void Pick(Which w, const PaletteValue& v)
    {
        m_pick[w] = v;
        Close(w);
        ::SendMessage(m_owner[w], WM_COMMAND, static_cast<WPARAM>(m_command[w]), 0);
    }

    HWND m_windows[kCount]{};
    UINT m_command[kCount]{};
    HWND m_owner[kCount]{};
    PaletteValue m_loaded[kCount];
    PaletteValue m_pick[kCount];
    const char* m_shapeName = nullptr;
    PaletteWarp m_loadedWarp, m_pickWarp;
    CPathObject m_triangle;
};


// Whether the view shows the command checked.
inline BOOL CommandChecked(COrvView* view, UINT id)
{
    struct Probe : CCmdUI {
        BOOL checked = FALSE;
        void SetCheck(int check) override { checked = check != 0; }
    } probe;
    probe.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.checked;
}
