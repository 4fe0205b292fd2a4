// The font of the gallery popups: MS Sans Serif, 8 pixels high, normal weight, made on first use
// and kept for the whole run.
#pragma once

#include "platform/winframework/afxgdi.h"

CFont* GetPopupFont();
