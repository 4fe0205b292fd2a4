// Threads: one thread only, the message loop's.
// A picture handed to the outside photo editor and taken back: the selected raster picture is
// written as a BMP file into a folder of the user's alone, the editor ([Programs] PhotoEditor,
// a program and its arguments, started with the file's path as its last argument, never
// through a shell) is watched until it ends while a small dialog waits (the user may stop
// waiting), and a file the editor changed becomes the picture's graphic, kept in the project,
// as one step of Undo. An editor that cannot be started, fails, leaves the file as it was,
// outlasts the wait or saves something that is no picture changes nothing and says so. The
// file and its folder are removed on every road out.
#pragma once

#include "app/document/orvdoc.h"
#include "view/core/orvview.h"

#include <string>

class CPictureObject;

namespace photoedit {
constexpr UINT kCommand = 0x8117;
// The name of the change, as Undo shows it.
constexpr UINT kChangeName = 3088;
// The wait's dialog.
constexpr UINT IDD_WAIT = 1604;
// Not started (with the reason), ended with an error (with the status), left unchanged,
// outlasted the wait, no picture saved, the picture not written (with the reason), the wait
// stopped by the user.
constexpr UINT IDS_NOT_STARTED = 33069, IDS_FAILED = 33070, IDS_UNCHANGED = 33071, IDS_NOT_FINISHED = 33072,
               IDS_NOT_A_PICTURE = 33073, IDS_NOT_WRITTEN = 33074, IDS_STOPPED = 33075;
// The setting and its default; the wait's limit in seconds ([Programs] PhotoEditorWait).
constexpr const char* kSection = "Programs";
constexpr const char* kProgramKey = "PhotoEditor";
constexpr const char* kDefaultProgram = "gimp";
constexpr const char* kWaitKey = "PhotoEditorWait";
constexpr INT16 kDefaultWaitSeconds = 3600;
}  // namespace photoedit

// Whether the picture's graphic is of a raster kind the editor is given (TIFF, PCX, GIF, CUT,
// BMP, Photo CD, JPEG, PSD).
BOOL CanEditInPhotoEditor(CPictureObject* picture);
// The whole road for the picture; TRUE when it took the edited graphic.
BOOL EditInPhotoEditor(COrvDoc* document, CPictureObject* picture, CWnd* parent);
// The command behind the menu item, for the selected picture.
BOOL PhotoEditorCommand(COrvView* view, UINT id, CCmdUI* ui);
