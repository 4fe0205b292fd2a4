// What the status row's gadgets (the page and zoom arrows with their labels) ask of the
// active view: the gadgets keep nothing themselves, the view answers each question by the
// gadget's id (a character: 'Z' the page gadget, '[' the zoom gadget) and the button's code
// ('_' the left arrow, 0x60 the label, 'a' the right arrow). The document view derives
// from it; a view that does not serve a gadget answers FALSE to HasGadget.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CGadgetSource {
public:
    virtual ~CGadgetSource() = default;
    virtual BOOL HasGadget(UINT gadget) = 0;
    virtual BOOL IsGadgetButtonEnabled(UINT gadget, UINT button) = 0;
    virtual void OnGadgetButton(UINT gadget, UINT button) = 0;
    virtual void GetGadgetText(UINT gadget, CString& text) = 0;
};
