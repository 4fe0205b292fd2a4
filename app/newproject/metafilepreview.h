// A dialog item that shows a metafile of the resource library scaled into its rectangle,
// keeping its shape, in a sunken frame between button-face margins. Without a picture (no
// name, or no such resource) it paints nothing; it never erases its background.
#pragma once

#include "platform/framework/cstring.h"
#include "platform/user/dialog.h"
#include "platform/winframework/afxwin.h"

#include <memory>

class CMetafilePicture;

class CMetafilePreview : public CWnd {
public:
    // Resources of this type hold the previews.
    static constexpr const char* kResourceType = "METAFILE";

    CMetafilePreview();
    ~CMetafilePreview() override;

    // Loads the resource of that name, unless it is the one shown already; an empty name
    // or a missing resource leaves no picture.
    void SetMetafileName(LPCSTR name);
    const CString& GetMetafileName() const { return m_name; }
    BOOL HasPicture() const { return m_picture != nullptr; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawItem(const DRAWITEMSTRUCT* item);

protected:
    BOOL OnEraseBkgnd(CDC*) { return FALSE; }

    CString m_name;
    std::unique_ptr<CMetafilePicture> m_picture;

    DECLARE_MESSAGE_MAP()
};
