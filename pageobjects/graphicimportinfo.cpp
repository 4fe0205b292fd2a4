/*
 * Defines the single shared default image resolution, starting at 200 by 200.
 */
#include "pageobjects/graphicimportinfo.h"

CImageResolution g_defaultImageResolution;
