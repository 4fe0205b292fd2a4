// What the text flow asks of the page object that shows one of its frames.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CPageObject;

// What the flow asks of the page object that shows one of its frames: which frame it shows,
// where a box of the frame lands on the page, and the auto-size step. The text frame object
// derives from this, so the flow finds it on the page without knowing that kind of object.
class CFlowFrameObject {
public:
    virtual LONG GetFrameNumber() const = 0;
    // 1 when the mapped rectangle is only the bound box of the rectangle turned or warped.
    virtual BOOL MapToPage(RECT* rect) = 0;
    // Fits the frame to its laid-out lines (auto width, auto height) and places itself anew.
    virtual ERRORCODE AutoSize() = 0;
    // The page object this is.
    virtual CPageObject* GetPageObject() = 0;

protected:
    ~CFlowFrameObject() = default;
};
