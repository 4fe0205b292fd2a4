// The program's two shape lists: the gallery's drawn shapes and the warp shapes, each read on
// first need from the program's files, found through the path manager.
#pragma once

#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/warpshapefile.h"

CGalleryShapeList& GetGalleryShapeList();
CWarpShapeList& GetWarpShapeList();

// While the list is empty: "ORVSHAPE.DAT" compiled into (or "ORVSHAPE.BIN" read into) the
// gallery list; "ORV.WRP" read into the warp list.
void LoadShapeFile();
void LoadWarpShapeFile();
