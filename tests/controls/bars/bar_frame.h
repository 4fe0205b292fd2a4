// What the bar tests share: a main frame of the test's own on the program's resources, with
// a status bar for the prompts, an application object whose message walk and idle work the
// test driver runs (as the program's loop does), and commands whose handlers keep a state
// the test sets: which commands are disabled, which checked, and what was sent.
#pragma once

#include "app/core/resourcestring.h"
#include "controls/bars/bubble.h"
#include "controls/bars/mdiframeex.h"
#include "controls/bars/toolbarex.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bartest {

class CBarFrame : public CMDIFrameWndEx {
public:
    std::vector<UINT> commands;
    std::set<UINT> disabled;
    std::map<UINT, int> checked;
    // The texts the update handlers give the controls of these ids.
    std::map<UINT, std::string> texts;
    // Notifications of the bars' controls: (id, code); and what the test does on them (as the
    // active view would).
    std::vector<std::pair<UINT, UINT>> notifications;
    std::function<void(UINT id, UINT code)> onNotify;
    // An update handler of the test's own, asked first; TRUE when it updated the item.
    std::function<bool(CCmdUI* ui)> onUpdate;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const UINT code = HIWORD(static_cast<DWORD>(lParam));
        if (lParam != 0 && code != 0) {
            notifications.emplace_back(static_cast<UINT>(wParam), code);
            if (onNotify)
                onNotify(static_cast<UINT>(wParam), code);
        }
        return CMDIFrameWndEx::OnCommand(wParam, lParam);
    }

protected:
    void OnAnyCommand(UINT id) { commands.push_back(id); }
    void OnUpdateAny(CCmdUI* ui)
    {
        if (onUpdate && onUpdate(ui))
            return;
        ui->Enable(disabled.count(ui->m_nID) == 0);
        if (auto c = checked.find(ui->m_nID); c != checked.end())
            ui->SetCheck(c->second);
        if (auto t = texts.find(ui->m_nID); t != texts.end())
            ui->SetText(t->second.c_str());
    }

    DECLARE_MESSAGE_MAP()
};

class CBarsApp : public CWinApp {
public:
    CBarsApp() : CWinApp("Bars") {}
};

class BarFrameTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        UseProgramResources();
        SetResourceLibrary(AfxGetResourceHandle());
        frame = new CBarFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 800, 560}));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(status.Create(frame));
        const UINT panes[] = {ID_SEPARATOR};
        status.SetIndicators(panes, 1);
        driver.SetPreTranslate([this](MSG* m) { return app.PreTranslateMessage(m) != FALSE; });
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        driver.SetPreTranslate(nullptr);
        if (status.m_hWnd)
            status.DestroyWindow();
        if (frame && frame->m_hWnd)
            frame->DestroyWindow();
        app.m_pMainWnd = nullptr;
        SetResourceLibrary(HINSTANCE());
        FrameworkDialogFixture::TearDown();
    }
    // The frame lays its bars out and the program's idle work runs once.
    void Layout()
    {
        frame->RecalcLayout();
        Idle();
    }
    void Idle()
    {
        driver.RunUntilIdle();
        app.OnIdle(0);
        driver.RunUntilIdle();
    }
    void MoveTo(HWND hwnd, int x, int y)
    {
        driver.MoveMouse(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void MoveOnto(HWND hwnd, const RECT& r) { MoveTo(hwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    std::string StatusText() const { return std::string(static_cast<LPCSTR>(status.GetPaneText(0))); }
    static std::string BubbleText()
    {
        CString text;
        GetBubble().GetWindowText(text);
        return std::string(static_cast<LPCSTR>(text));
    }
    static bool BubbleShows() { return GetBubble().m_hWnd && ::IsWindowVisible(GetBubble().m_hWnd); }
    // The window's picture against tests/controls/bars/fixtures/<name>.png.
    void ExpectLook(HWND hwnd, const std::string& name)
    {
        driver.RunUntilIdle();
        const std::string shot = files.Picture(name + ".png");
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/bars/fixtures/" + name +
                                                   ".png");
    }

    CBarsApp app;
    CBarFrame* frame = nullptr;
    CStatusBar status;
};

}  // namespace bartest
