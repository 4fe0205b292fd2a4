// Starting documents and programs, file drops from the desktop, help by context id and
// sending a file by mail.
//
// Programs start from an argument vector, never through a shell. Documents and web
// addresses open with xdg-open (the desktop's default handlers); the database's own
// document types (platform/registry) open with their registered command first.
// Threads: one thread only (the window manager's).
#pragma once

#include "platform/base/windef.h"
#include "platform/user/winuser.h"

#include <string>
#include <vector>

// Answers above 32 mean success (the value carries no handle).
inline constexpr UINT SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5, SE_ERR_OOM = 8, SE_ERR_SHARE = 26,
                      SE_ERR_ASSOCINCOMPLETE = 27, SE_ERR_NOASSOC = 31, SE_OK = 33;

// operation: null or "open" (other verbs have no handler: SE_ERR_NOASSOC). file: a
// program (run with parameters split as a command line), a document, or an address
// ("http:", "https:", "ftp:", "mailto:", "file:"). directory: the program's working
// directory, or where a relative file is looked for.
HINSTANCE ShellExecute(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
// The program that opens `file` (relative to `directory`) copied into result (at least
// 260 bytes): the file itself for a program, else the program of its registered or
// desktop default handler. SE_ERR_FNF for a missing file, SE_ERR_NOASSOC when nothing
// opens it.
HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result);

// ---- file drops --------------------------------------------------------------------
// A drop is a global block (the clipboard's CF_HDROP, 15, has the same form), little-
// endian: WORD offset of the names, INT16 x, INT16 y (the point in the client
// coordinates of the window it was dropped on), WORD 1 when the point is outside the
// client area; then the DOS paths, each zero-terminated, and one more zero.
ORV_DECLARE_HANDLE(HDROP);
// Windows that accept drops get WS_EX_ACCEPTFILES; a drop goes to the window under the
// point or the nearest of its parents that accepts, as WM_DROPFILES (wParam = HDROP).
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFF: the count. A null buffer: the length of name `index`. Otherwise copies
// at most size - 1 bytes and a zero; answers the bytes copied (0 for a bad index).
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
// TRUE when the point lies in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// ---- help ----------------------------------------------------------------------------
inline constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_CONTENTS = 0x0003,
                      HELP_HELPONHELP = 0x0004, HELP_SETINDEX = 0x0005, HELP_CONTEXTPOPUP = 0x0008, HELP_KEY = 0x0101,
                      HELP_PARTIALKEY = 0x0105;
// The help file ("P:\ORV.HLP") is a profile of the layer's own that maps to local HTML
// pages beside it:
//     [Pages]    Index=index.html  Using=using.html
//     [Context]  <id in decimal>=page.html
// A context without a page of its own shows the index. The page opens with xdg-open.
// FALSE when the file, the page or the viewer is missing.
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

namespace orv::shell {

// The drop the desktop made at a screen point (host paths): answers whether a window
// will hear of it. The nearest window under the point (or of its parents) that is a
// registered drop target (platform/user/dragdrop.h) or accepts files decides: a drop
// target hears of data offering CF_HDROP (the same block) through DragEnter and Drop
// when the queue reaches the drop, and may refuse it then; a window that only accepts
// files gets WM_DROPFILES. A target under a modal window (disabled) takes nothing.
bool DeliverDroppedFiles(POINT screen, const std::vector<std::string>& hostPaths);
// Makes the display hand its drops to DeliverDroppedFiles (DragAcceptFiles and the
// framework's drop targets call it).
void ListenForDesktopDrops();
// Makes the drop block (DOS paths); null when a name is empty or longer than 259 bytes.
HDROP MakeDrop(const std::vector<std::string>& dosPaths, POINT point, bool nonClient);

// Opens the desktop's mail program (xdg-email) on a new message with the file attached;
// FALSE when the file is missing or the mail program could not be started.
BOOL SendFileByMail(LPCSTR file, LPCSTR subject);

}  // namespace orv::shell
