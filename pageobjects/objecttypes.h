// Registers this layer's page-object kinds (fill 3, group 5, rectangle 9, ellipse 10, line 11,
// drawn shape 12), the page record (type 4), the warp (14) and shape (15) records with the use
// counting of inset layouts, warps and shapes, and what the document database does with page
// objects (walking lists and groups, refreshing, deleting, copying); every document database
// made afterwards takes them.
#pragma once

#include "platform/base/windef.h"

void RegisterPageObjectTypes();

// All of this layer's start-up: the registration above, and the arithmetic path of the
// rendering contexts from the processor flags and the No386 setting (non-zero: narrow path).
void InitPageObjectLayer(LONG no386Setting);
