// What the control tests share: a framework dialog made from a script of the test's own,
// modeless and shown on the headless screen, that writes down every notification it hears
// (commands and scroll messages, in order); keys go through the dialog manager; and each
// look compared with its expected picture in tests/controls/fixtures.
#pragma once

#include "platform/winframework/afxdlg.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ctltest {

// A 24-bit BMP file of w x h pixels coloured by `pixel(x, y)`, for the bitmaps of a script.
inline void WriteBmp(const std::string& path, int w, int h, const std::function<COLORREF(int, int)>& pixel)
{
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> b(54 + static_cast<size_t>(stride) * h, 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = pixel(x, y);
            uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * stride + 3 * x];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Heard&, const Heard&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "{" << h.message << ", " << h.wParam << ", " << std::hex << h.lParam << std::dec << "}";
}

class CRecordingDialog : public CDialog {
public:
    using CDialog::CDialog;
    std::vector<Heard> heard;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == WM_VSCROLL || message == WM_HSCROLL)
            heard.push_back(Heard{message, wParam, lParam});
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

class ControlDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The window classes the test's dialog needs, registered once the test's resources
    // are the framework's (some classes are registered under the resource library), and
    // unregistered at the end: pairs of a registration and an unregistration (or none).
    struct ClassRegistration {
        BOOL (*registerClass)();
        void (*unregisterClass)();
    };
    std::vector<ClassRegistration> classes;
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        driver.RunUntilIdle();
        for (const ClassRegistration& c : classes)
            if (c.unregisterClass)
                c.unregisterClass();
        FrameworkDialogFixture::TearDown();
    }
    // Dialog 100 of the script, shown; FALSE when it cannot be made.
    bool OpenDialog(const std::string& script)
    {
        HINSTANCE inst = Load(script);
        UseResources(inst);
        for (const ClassRegistration& c : classes)
            if (!c.registerClass())
                return false;
        if (!dialog.Create(100))
            return false;
        dialog.ShowWindow(SW_SHOWNORMAL);
        driver.RunUntilIdle();
        return true;
    }
    HWND Item(int id) const { return ::GetDlgItem(dialog.m_hWnd, id); }
    void PressAt(HWND hwnd, int x, int y)
    {
        driver.Press(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void ReleaseAt(HWND hwnd, int x, int y)
    {
        driver.Release(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void MoveTo(HWND hwnd, int x, int y)
    {
        driver.MoveMouse(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void DialogKey(UINT vk) { Key(dialog.m_hWnd, vk); }
    // The window's picture against tests/controls/fixtures/<name>.png.
    void ExpectLook(HWND hwnd, const std::string& name)
    {
        driver.RunUntilIdle();
        const std::string shot = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/fixtures/" + name + ".png");
    }

    CRecordingDialog dialog;
};

}  // namespace ctltest
