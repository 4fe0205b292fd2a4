// A message of the resource library, formatted with its arguments, in a box owned by a
// dialog; the caption is another string of the library, or the product's title.
#pragma once

#include "platform/winframework/afxwin.h"

// captionId 0: the product's title.
int ShowLibraryMessage(CWnd* owner, UINT textId, UINT captionId, DWORD style, ...);
