// The framework's shared pens and brush of the button colours, for the bars, the sheets
// and the program's own 3-D edges. Made at first use; a top-level frame makes them anew
// when the system colours change (before its bars hear of it), and taking the set checks
// it against the colours of the moment (a change may come while no frame is open). The
// handles belong to the framework: never delete them, and take them again after a change
// rather than keep them.
#pragma once

#include "platform/winframework/afxwin.h"

struct AFX_SYSCOLORS {
    COLORREF clrBtnFace = 0, clrBtnShadow = 0, clrBtnHilite = 0, clrBtnText = 0, clrWindowFrame = 0;
    HBRUSH hbrBtnFace;
    HPEN hpenBtnShadow, hpenBtnHilite, hpenBtnText;
};

// The set of the current colours.
const AFX_SYSCOLORS& AfxGetSysColors();
// Reads the colours again; pens and brush whose colour changed are made anew.
void AfxUpdateSysColors();
