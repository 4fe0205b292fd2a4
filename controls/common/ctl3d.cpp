/*
 * Binds a CCtl3d object to a 3-D controls library at run time and gives the application one place
 * to reach it. LoadCtl3d empties the loader, fills in the entry points, registers the instance and
 * asks for automatic subclassing. A failure at any of these steps goes back through Unload, so a
 * loader ends up with the whole library or nothing. The forwarding calls test the handle and their
 * own pointer first, so they can be made on an empty loader.
 */
#include "controls/common/ctl3d.h"

#include "platform/kernel/system.h"

namespace {

template <class Proc>
Proc Bind(HINSTANCE library, LPCSTR name)
{
    return reinterpret_cast<Proc>(GetProcAddress(library, name));
}

// A module handle below 32 is an error code on the old platform.
bool IsModuleHandle(HINSTANCE h) { return h.value >= 32; }

}  // namespace

BOOL IsWindows95OrLater()
{
    // GetVersion has the major number in the lowest byte and the minor above it, so the two are
    // swapped to compare in order: 3.10 arrives as 0x0A03 and becomes 0x030A, below 0x035F (3.95),
    // while 4.0 becomes 0x0400.
    const DWORD version = GetVersion();
    const WORD swapped = static_cast<WORD>(((version & 0xFF) << 8) | ((version >> 8) & 0xFF));
    return swapped >= 0x035F;
}

BOOL CCtl3d::Unload()
{
    // Unregistering comes before FreeLibrary, because the pointer leads into the library's code.
    if (m_bRegistered && m_pUnregister)
        m_pUnregister(m_hInstance);
    m_bRegistered = FALSE;
    if (IsModuleHandle(m_hLibrary))
        FreeLibrary(m_hLibrary);
    m_hInstance = HINSTANCE();
    m_hLibrary = HINSTANCE();
    m_pRegister = m_pUnregister = m_pAutoSubclass = nullptr;
    m_pColorChange = nullptr;
    m_pSubclassCtl = nullptr;
    m_pSubclassDlgEx = nullptr;
    return TRUE;
}

void CCtl3d::ColorChange()
{
    if (m_hLibrary && m_pColorChange)
        m_pColorChange();
}

BOOL CCtl3d::SubclassCtl(HWND control) { return m_hLibrary && m_pSubclassCtl ? m_pSubclassCtl(control) : 0; }

BOOL CCtl3d::SubclassDlgEx(HWND dialog, DWORD flags)
{
    return m_hLibrary && m_pSubclassDlgEx ? m_pSubclassDlgEx(dialog, flags) : 0;
}

BOOL LoadCtl3d(CCtl3d& loader, HINSTANCE instance, LPCSTR)
{
    loader.Unload();
    if (IsWindows95OrLater())
        return TRUE;
    loader.m_hInstance = instance;
    const UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HINSTANCE library = LoadLibrary(kCtl3dLibraryName);
    // Error codes become a null handle, so later code need only test whether the handle is set.
    if (!IsModuleHandle(library))
        library = HINSTANCE();
    SetErrorMode(previousMode);
    loader.m_hLibrary = library;
    if (library) {
        loader.m_pRegister = Bind<CCtl3d::RegisterProc>(library, "CTL3DREGISTER");
        loader.m_pUnregister = Bind<CCtl3d::RegisterProc>(library, "CTL3DUNREGISTER");
        loader.m_pAutoSubclass = Bind<CCtl3d::RegisterProc>(library, "CTL3DAUTOSUBCLASS");
        loader.m_pColorChange = Bind<CCtl3d::ColorChangeProc>(library, "CTL3DCOLORCHANGE");
        loader.m_pSubclassCtl = Bind<CCtl3d::SubclassCtlProc>(library, "CTL3DSUBCLASSCTL");
        loader.m_pSubclassDlgEx = Bind<CCtl3d::SubclassDlgExProc>(library, "CTL3DSUBCLASSDLGEX");
        if (!loader.m_pRegister || !loader.m_pUnregister || !loader.m_pAutoSubclass || !loader.m_pColorChange ||
            !loader.m_pSubclassCtl || !loader.m_pSubclassDlgEx)
            loader.Unload();
    }
    if (loader.m_hLibrary) {
        if (loader.m_pRegister(instance)) {
            // Set before the automatic subclassing is tried, so that Unload takes the registration
            // back if that is refused.
            loader.m_bRegistered = TRUE;
            if (!loader.m_pAutoSubclass(instance))
                loader.Unload();
        } else {
            loader.Unload();
        }
    }
    return loader.m_hLibrary ? TRUE : FALSE;
}

namespace {
CCtl3d* g_applicationCtl3d = nullptr;
}  // namespace

void SetApplicationCtl3d(CCtl3d* loader) { g_applicationCtl3d = loader; }

CCtl3d& GetApplicationCtl3d()
{
    static CCtl3d unloaded;
    return g_applicationCtl3d ? *g_applicationCtl3d : unloaded;
}
