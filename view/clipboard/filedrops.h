// Threads: one thread only, the message loop's.
// Files dropped from the desktop onto a project's page: each picture file becomes a picture
// object at its natural size whose top left lies where it was dropped (each further one a
// quarter inch down and right of the one before), selected, all of them one step of Undo. A
// file that is not a picture this program reads, or one larger than kMaxDroppedBytes, is said
// so ("What was dropped here cannot be placed in the project.") and nothing of it is placed.
#pragma once

#include "view/core/orvview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filedrop {
constexpr uint64_t kMaxDroppedBytes = uint64_t(256) << 20;
constexpr UINT kCannotPlace = 106;
constexpr LONG kStep = 450;
}  // namespace filedrop

// The files (DOS paths) placed at the document point; answers how many became pictures.
int PlaceDroppedFiles(COrvView* view, const std::vector<std::string>& files, POINT point);

// Makes every document view a target of the desktop's drops; the program calls it once at
// start-up.
void RegisterFileDrops();
