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
               kPreviousObject = 0x80F2, kToFront = 0x804D, kForward = 0x804E, kBackward = 0x804F, kToBack = 0x8050,
               kCentre = 0x8052, kCentreH = 0x8053, kCentreV = 0x8054, kFit = 0x8055, kRotate0 = 0x810D,
               kRotate45 = 0x8110, kRotate90 = 0x810C, kRotate135 = 0x8111, kRotate180 = 0x810E, kRotate225 = 0x8112,
               kRotate270 = 0x810F, kRotate315 = 0x8113, kRotateOther = 0x810B, kInsertPage = 0x80D5,
               kDeletePage = 0x80D6, kFirstPage = 0x80D8, kLastPage = 0x80DB, kNextPage = 0x80DC,
               kPreviousPage = 0x80DD, kTextWrap = 0x80CD, kGotoPage = 0x80D7;
}

// Installs the select mode, the selection marks and these commands in every document view,
// beside the commands installed before; the program calls it once at start-up.
void RegisterEditing();
// The status row's panes: the selection's (or the pointer's) position, size and angle.
namespace editpane {
constexpr UINT kPosition = 129, kSize = 130, kAngle = 131;
}
// A pane's text: inches with up to two decimals and the inch mark, degrees with up to one and
// the degree sign; a single space when there is nothing to show.
void GetIndicatorText(COrvView* view, UINT pane, CString& text);
// The right-click menu for what lies under the point (device), or none.
void ShowContextMenu(COrvView* view, POINT device);
// A submenu of a menu resource at the pointer; its commands come to the view.
void ShowObjectPopupMenu(UINT menuId, int submenu, COrvView* view);
// The context menu's submenu for what lies under a document point (-1: none).
int ContextSubmenuAt(COrvView* view, POINT point);

// count new pages from the index on (empty, or copies of the page at the source index when it
// is not negative), the last of them current; one step of Undo. Answers how many were made.
int InsertPages(COrvDoc* document, LONG index, int count, LONG source = -1);
// Pages first..last taken out (never every page), one step of Undo; FALSE when nothing changed.
BOOL DeletePages(COrvDoc* document, LONG first, LONG last);
// Page > Insert Pages and Page > Delete Pages: their dialogs, then the pages.
void RunInsertPagesDialog(COrvView* view);
void RunDeletePagesDialog(COrvView* view);

// Puts the Edit, Arrange and Page menus after the first menu (File) of a project's menu bar.
void InsertEditingMenus(HMENU menu);
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL EditCommand(COrvView* view, UINT id, CCmdUI* ui);
