// The window of one open project and the template of each project type. A new project's
// window fills the main frame when it is the only one and is cascaded with the others
// otherwise; every activation change tells the main frame whether a project window is
// active. A template holds its menu only while one of its projects is open, and the glyph
// cache is emptied whenever the last project of the program closes.
#pragma once

#include "platform/winframework/afxmdi.h"

// Posted to the main frame when project windows come and go: wParam 1 when one is active.
inline constexpr UINT WM_DOCUMENT_ACTIVATION = 0x2400;
// Posted to show a first-use tip: wParam the topic, lParam the tip dialog's colour.
inline constexpr UINT WM_SHOW_WELCOME_TIP = 0x2401;

class COrvMDIChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(COrvMDIChild)
public:
    COrvMDIChild() = default;
    void ActivateFrame(int nCmdShow = -1) override;

protected:
    void OnMDIActivate(BOOL bActivate, CWnd* activateWnd, CWnd* deactivateWnd);
    DECLARE_MESSAGE_MAP()
};

class COrvDocTemplate : public CMultiDocTemplate {
    DECLARE_DYNAMIC(COrvDocTemplate)
public:
    COrvDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);

    void AddDocument(CDocument* doc) override;
    void RemoveDocument(CDocument* doc) override;
    // An open project answers as the framework's; a project file answers by the project type
    // it holds (native for this template's type, none for another), so that it opens as the
    // kind of project it is whatever its name; a file that is no project is left to the first
    // template to refuse.
    Confidence MatchDocType(LPCSTR path, CDocument*& match) override;

    int16_t m_projectType = 0;
    WORD m_flags = 0;
};

// The project type a file holds: a current project's by its document record, an older
// document's by its extension; 0 when it is not a project file.
int16_t PeekProjectType(LPCSTR path);
