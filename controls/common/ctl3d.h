// The loader of the outside 3-D controls library ("CTL3DV2.DLL"). The platform's dialogs
// and controls draw in 3-D themselves and the platform offers no such library, so in the
// program nothing is ever loaded: every wrapper does nothing and answers 0. The loader
// keeps the library's six entry points and its rules (an entry point missing, or a
// registration refused, unloads again) for a module of that name should one be offered.
// The copy of the library from the support directory into the system directory is not
// made: nothing is written there.
#pragma once

#include "platform/kernel/module.h"
#include "platform/winframework/afxwin.h"

inline constexpr const char kCtl3dLibraryName[] = "CTL3DV2.DLL";

class CCtl3d {
public:
    CCtl3d() = default;
    CCtl3d(const CCtl3d&) = delete;
    CCtl3d& operator=(const CCtl3d&) = delete;
    ~CCtl3d() { Unload(); }

    BOOL Unload();
    void ColorChange();
    BOOL SubclassCtl(HWND control);
    BOOL SubclassDlgEx(HWND dialog, DWORD flags);
    BOOL IsLoaded() const { return m_hLibrary ? TRUE : FALSE; }

    using RegisterProc = BOOL (*)(HINSTANCE);
    using ColorChangeProc = BOOL (*)();
    using SubclassCtlProc = BOOL (*)(HWND);
    using SubclassDlgExProc = BOOL (*)(HWND, DWORD);

private:
    friend BOOL LoadCtl3d(CCtl3d& loader, HINSTANCE instance, LPCSTR supportDirectory);

    BOOL m_bRegistered = FALSE;
    HINSTANCE m_hInstance;
    HINSTANCE m_hLibrary;
    RegisterProc m_pRegister = nullptr;
    RegisterProc m_pUnregister = nullptr;
    RegisterProc m_pAutoSubclass = nullptr;
    ColorChangeProc m_pColorChange = nullptr;
    SubclassCtlProc m_pSubclassCtl = nullptr;
    SubclassDlgExProc m_pSubclassDlgEx = nullptr;
};

// Version 3.95 and later (major x 256 + minor from GetVersion), where the look is native.
BOOL IsWindows95OrLater();
// Loads, registers and auto-subclasses; TRUE when the library is in use, and on 3.95 and
// later where nothing is loaded. The support directory is accepted and not used.
BOOL LoadCtl3d(CCtl3d& loader, HINSTANCE instance, LPCSTR supportDirectory);

// The application's loader, which sheets and bars give their controls the 3-D look through:
// the one the application installs (its member), else an unloaded one that does nothing.
void SetApplicationCtl3d(CCtl3d* loader);
CCtl3d& GetApplicationCtl3d();
