// Threads: one thread only, the message loop's.
// The Edit and Arrange menus of a project's window and their keys: Undo and Redo (named by
// the step they take back or do again; Ctrl+Z and Ctrl+Y), Select All, Delete, Duplicate,
// Group, Ungroup, the flips, the next and previous object, the stacking order, the fixed
// rotations, centring and fitting on the panel, and the page moves.
#pragma once

#include "view/core/orvview.h"

namespace editcmd {
constexpr UINT kUndo = 0xE12B, kRedo = 0xE12C, kSelectAll = 0xE12A, kDelete = 0x8005, kGroup = 0x8006,
               kUngroup = 0x8007, kFlipH = 0x8008, kFlipV = 0x8009, kDuplicate = 0x800F, kNextObject = 0x80F3,
               kPreviousObject = 0x80F2, kToFront = 0x804D, kForward = 0x804E, kBackward = 0x804F,
               kToBack = 0x8050, kCentre = 0x8052, kCentreH = 0x8053, kCentreV = 0x8054, kFit = 0x8055,
               kRotate0 = 0x810D, kRotate45 = 0x8110, kRotate90 = 0x810C, kRotate135 = 0x8111,
               kRotate180 = 0x810E, kRotate225 = 0x8112, kRotate270 = 0x810F, kRotate315 = 0x8113,
               kFirstPage = 0x80D8, kLastPage = 0x80DB, kNextPage = 0x80DC, kPreviousPage = 0x80DD;
}

// Installs the select mode, the selection marks and these commands in every document view,
// beside the commands installed before; the program calls it once at start-up.
void RegisterEditing();
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL EditCommand(COrvView* view, UINT id, CCmdUI* ui);
