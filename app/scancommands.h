// The scanning commands of the menus: a picture scanned through the scanning interface and
// saved in a bitmap file the user names (the acquired-picture dialog), and the choice of the
// scanner. Placing the saved picture in the project and entering it in the collection of
// scanned pictures wait for the document's picture operations and the collections' writing;
// they are written to the debug trace as "Skip <step>: <reason>".
// Threads: one thread only, the message loop's.
#pragma once

#include "platform/winframework/afxwin.h"

class COrvDoc;

inline constexpr UINT ID_SCAN_PICTURE = 0x80E7, ID_SELECT_SCANNER = 0x80E9;
inline constexpr const char* kNotBuiltScannedCollection =
    "the content collections cannot take new files yet";

// Whether the scanning interface is there (the commands are enabled only then).
BOOL IsScanningInstalled();
// Scans for the project (or none) over the window: message 122 without a scanner; a failed
// scan is told, a cancelled one is not. The saved file's path, or empty.
CString ScanPicture(CWnd* window, COrvDoc* document);
// The source manager's choice of scanner; message 122 without a scanner. A cancelled choice
// changes nothing and tells nothing.
void SelectScanner(CWnd* window);
