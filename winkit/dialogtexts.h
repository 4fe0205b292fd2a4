// What the dialog base takes of the product texts: the substitution of the product's texts
// into a window and its direct children. The application installs its product texts here;
// without them a dialog opens with its template's texts as they stand.
#pragma once

#include "platform/base/windef.h"

class CDialogTexts {
public:
    virtual ~CDialogTexts() = default;
    virtual void SubstituteWindowTree(HWND window) const = 0;
};

const CDialogTexts* GetDialogTexts();
void SetDialogTexts(const CDialogTexts* texts);
