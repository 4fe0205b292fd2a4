#include "graphics/acquire/picturetwain.h"

#include "platform/resources/resource.h"

#include <string>

namespace {

constexpr const char* kStayDisabled = "StayDisabled";

HWND MainFrameWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : HWND();
}

std::string LibraryString(UINT id)
{
    char text[512] = {};
    LoadString(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

}  // namespace

CPictureTwain::~CPictureTwain()
{
    // The base closes the manager; our DisableSource must run while the object is whole.
    if (m_sourceEnabled)
        DisableSource();
}

BOOL CPictureTwain::EnableSource()
{
    const BOOL enabled = CTwain::EnableSource();
    if (enabled && m_parent) {
        EnableWindow(m_parent, FALSE);
        if (HWND main = MainFrameWindow())
            SetProp(main, kStayDisabled, HANDLE(1));
    }
    return enabled;
}

BOOL CPictureTwain::DisableSource()
{
    if (m_parent && m_sourceEnabled) {
        if (HWND main = MainFrameWindow())
            RemoveProp(main, kStayDisabled);
        EnableWindow(m_parent, TRUE);
    }
    return CTwain::DisableSource();
}

UINT CPictureTwain::ReasonMessage(WORD code)
{
    static constexpr UINT kReasons[] = {10000, 10013, 10001, 10002, 10003, 10004, 10005, 10000, 10006,
                                        10014, 10007, 10008, 10009, 10015, 10010, 10011, 10012};
    return code < sizeof kReasons / sizeof kReasons[0] ? kReasons[code] : IDS_FIRST_REASON;
}

void CPictureTwain::ReportError()
{
    // The general message names the reason, so that a user can tell a missing scanner from
    // a scan that went wrong.
    const std::string text = LibraryString(IDS_SCAN_FAILED);
    const std::string reason = LibraryString(ReasonMessage(m_error.code));
    std::string shown = text.empty() ? reason : text;
    if (!text.empty() && !reason.empty())
        shown += "\n\n" + reason;
    AfxMessageBox(shown.c_str(), MB_OK | MB_ICONEXCLAMATION);
}
