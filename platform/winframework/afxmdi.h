// Frames of several documents: the main frame holds the window manager's document
// client; each document window is a child frame in it. Commands reach the active child
// (its view, its document) before the main frame; the child's template menu replaces
// the main menu while a child is active.
#pragma once

#include "platform/winframework/afxdoc.h"

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd() = default;

    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    // The client, with the Window menu of the menu (the popup with the window commands).
    virtual BOOL CreateClient(CREATESTRUCT* cs, CMenu* windowMenu);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    CFrameWnd* GetActiveFrame() override;
    CWnd* GetActiveView() const override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child) { ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, SafeHwnd(child).value, 0); }
    void MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
    void MDITile(int how = MDITILE_VERTICAL) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, how, 0); }
    void MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
    void MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    void MDIMaximize(CWnd* child) { ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, SafeHwnd(child).value, 0); }
    void MDIRestore(CWnd* child) { ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, SafeHwnd(child).value, 0); }
    // Puts the frame menu (and its Window menu) in place; null keeps the current one.
    CMenu* MDISetMenu(CMenu* frameMenu, CMenu* windowMenu);
    // The popup of the menu that holds the window commands, or null.
    static HMENU FindWindowMenu(HMENU menu);

    HWND m_hWndMDIClient;

protected:
    BOOL OnMDIWindowCmd(UINT nID);
    void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    void OnWindowNew();
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd() = default;

    // Made through the parent frame's client (WM_MDICREATE); the context rides along.
    using CFrameWnd::Create;
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                CCreateContext* context);
    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   void* context = nullptr) override;
    BOOL DestroyWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy();

    HMENU m_hMenuShared;   // the template's menu, shown while this child is active
    HACCEL m_hAccelShared;  // the template's accelerators

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnMDIActivate(BOOL bActivate, CWnd* activateWnd, CWnd* deactivateWnd);

    DECLARE_MESSAGE_MAP()
};

#define ON_WM_MDIACTIVATE()                                                                               \
    {                                                                                                     \
        WM_MDIACTIVATE, 0, 0, 0, nullptr,                                                                 \
            AFX_MSG_THUNK(afx_this->OnMDIActivate(static_cast<BOOL>(afx_call.wParam),                     \
                                                  CWnd::FromHandle(HWND(LOWORD(                           \
                                                      static_cast<DWORD>(afx_call.lParam)))),             \
                                                  CWnd::FromHandle(HWND(HIWORD(                           \
                                                      static_cast<DWORD>(afx_call.lParam)))));            \
                          return 0;),                                                                     \
            false                                                                                         \
    }                                                                                                     \
    ,
