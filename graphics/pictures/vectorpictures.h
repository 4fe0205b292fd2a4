// CGM, WPG and metafile pictures on the page: the picture object draws its vector kinds
// through their players, band by band, and keeps an interrupted player to go on with.
#pragma once

#include "platform/base/windef.h"

// Installs the drawer of vector kinds into the picture objects (once, at start-up).
void InstallVectorPictures();

// The [Configuration] UseDDBs setting (default on): off, vector pictures on the screen are
// drawn straight onto it, primitive by primitive, without the off-screen pair and so
// without transparency compositing or a raster cache.
void SetVectorPicturesUseDDBs(BOOL use);
BOOL GetVectorPicturesUseDDBs();
