// The common dialogs: open and save (with the folder chooser built on them), the colour
// chooser, find/replace, print and print setup, with the old records, flags, hooks, registered messages and
// control ids (dlgs.h), so code written against them keeps working.
//
// The open and save dialogs browse the drive table's DOS view of the file system; their
// drive list also offers the user's home and XDG folders, which are browsed as host
// paths ("/home/ann/Pictures"). Templates: the standard ones come from the layer's own
// bundle "commdlg.res"; OFN_ENABLETEMPLATE takes lpTemplateName from hInstance (a
// resource library), OFN_ENABLETEMPLATEHANDLE takes hInstance as a global block that
// holds an encoded dialog template. A custom template must keep the controls the
// dialog drives (file list, directory list, name edit, type combo, label).
// Threads: one thread only (the window manager's).
#pragma once

#include "platform/base/windef.h"
#include "platform/commdlg/dlgs.h"
#include "platform/gdi/printers.h"
#include "platform/gdi/winprint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Hooks see every message before the dialog does; a nonzero answer keeps it from the
// dialog's own handling. For the registered messages the answer is the hook's verdict.
using LPOFNHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = LPOFNHOOKPROC;
using LPFRHOOKPROC = LPOFNHOOKPROC;

struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner;
    HINSTANCE hInstance;           // template library, or (HGLOBAL value) template block
    LPCSTR lpstrFilter = nullptr;  // "desc\0pattern\0...\0\0"; a pattern may list several: "*.a;*.b"
    LPSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;     // 1-based; 0 = the first
    LPSTR lpstrFile = nullptr;  // in: initial name or path; out: the choice
    DWORD nMaxFile = 0;
    LPSTR lpstrFileTitle = nullptr;  // out: the name without its directory
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;  // without the dot ("bmp"); a leading "*." is skipped
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;
    LPCSTR lpTemplateName = nullptr;
};
using LPOPENFILENAME = OPENFILENAME*;

inline constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004,
                       OFN_NOCHANGEDIR = 0x00000008, OFN_SHOWHELP = 0x00000010, OFN_ENABLEHOOK = 0x00000020,
                       OFN_ENABLETEMPLATE = 0x00000040, OFN_ENABLETEMPLATEHANDLE = 0x00000080,
                       OFN_NOVALIDATE = 0x00000100, OFN_ALLOWMULTISELECT = 0x00000200,
                       OFN_EXTENSIONDIFFERENT = 0x00000400, OFN_PATHMUSTEXIST = 0x00000800,
                       OFN_FILEMUSTEXIST = 0x00001000, OFN_CREATEPROMPT = 0x00002000, OFN_SHAREAWARE = 0x00004000,
                       OFN_NOREADONLYRETURN = 0x00008000, OFN_NOTESTFILECREATE = 0x00010000;

// Registered message names. LBSELCHSTRING: wParam = the list's id, lParam =
// MAKELONG(index, code). FILEOKSTRING: lParam = the OPENFILENAME (or, for the colour
// dialog, the CHOOSECOLOR); a nonzero answer keeps the dialog open.
inline constexpr const char* LBSELCHSTRING = "commdlg_LBSelChangedNotify";
inline constexpr const char* SHAREVISTRING = "commdlg_ShareViolation";
inline constexpr const char* FILEOKSTRING = "commdlg_FileNameOK";
inline constexpr const char* COLOROKSTRING = "commdlg_ColorOK";
inline constexpr const char* SETRGBSTRING = "commdlg_SetRGBColor";
inline constexpr const char* FINDMSGSTRING = "commdlg_FindReplace";
inline constexpr const char* HELPMSGSTRING = "commdlg_help";
inline constexpr WORD CD_LBSELNOITEMS = static_cast<WORD>(-1), CD_LBSELCHANGE = 0, CD_LBSELSUB = 1, CD_LBSELADD = 2;

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
// 0 with the name part of `file` in `title`; the size needed (with the zero) when
// `size` is too small; -1 when `file` is no valid file name (empty, ends in a
// separator, holds wildcards or characters names cannot hold).
short GetFileTitle(LPCSTR file, LPSTR title, WORD size);

// ---- colour -------------------------------------------------------------------------
struct CHOOSECOLOR {
    DWORD lStructSize = sizeof(CHOOSECOLOR);
    HWND hwndOwner;
    HINSTANCE hInstance;
    COLORREF rgbResult = 0;            // in: with CC_RGBINIT the first choice; out: the choice
    COLORREF* lpCustColors = nullptr;  // 16 colours, read and written back
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    LPCCHOOKPROC lpfnHook = nullptr;
    LPCSTR lpTemplateName = nullptr;
};
inline constexpr DWORD CC_RGBINIT = 0x0001, CC_FULLOPEN = 0x0002, CC_PREVENTFULLOPEN = 0x0004, CC_SHOWHELP = 0x0008,
                       CC_ENABLEHOOK = 0x0010, CC_ENABLETEMPLATE = 0x0020, CC_ENABLETEMPLATEHANDLE = 0x0040;
BOOL ChooseColor(CHOOSECOLOR* cc);

// ---- find and replace -------------------------------------------------------------------
// Modeless: FindText and ReplaceText answer the dialog window; each button sends the
// registered FINDMSGSTRING message to hwndOwner with lParam = the FINDREPLACE, its
// Flags telling what was asked (FR_FINDNEXT, FR_REPLACE, FR_REPLACEALL, FR_DIALOGTERM
// when the dialog closes). The record must live as long as the dialog.
struct FINDREPLACE {
    DWORD lStructSize = sizeof(FINDREPLACE);
    HWND hwndOwner;
    HINSTANCE hInstance;
    DWORD Flags = 0;
    LPSTR lpstrFindWhat = nullptr;
    LPSTR lpstrReplaceWith = nullptr;
    WORD wFindWhatLen = 0;
    WORD wReplaceWithLen = 0;
    LPARAM lCustData = 0;
    LPFRHOOKPROC lpfnHook = nullptr;
    LPCSTR lpTemplateName = nullptr;
};
inline constexpr DWORD FR_DOWN = 0x0001, FR_WHOLEWORD = 0x0002, FR_MATCHCASE = 0x0004, FR_FINDNEXT = 0x0008,
                       FR_REPLACE = 0x0010, FR_REPLACEALL = 0x0020, FR_DIALOGTERM = 0x0040, FR_SHOWHELP = 0x0080,
                       FR_ENABLEHOOK = 0x0100, FR_ENABLETEMPLATE = 0x0200, FR_NOUPDOWN = 0x0400,
                       FR_NOMATCHCASE = 0x0800, FR_NOWHOLEWORD = 0x1000, FR_ENABLETEMPLATEHANDLE = 0x2000,
                       FR_HIDEUPDOWN = 0x4000, FR_HIDEMATCHCASE = 0x8000, FR_HIDEWHOLEWORD = 0x10000;
HWND FindText(FINDREPLACE* fr);
HWND ReplaceText(FINDREPLACE* fr);

// ---- print and print setup -----------------------------------------------------------
// The printer settings block (hDevMode) is the drawing library's DEVMODE; the dialogs
// read and write the orientation, the paper size and the copies.

// The printer names block (hDevNames): four little-endian words (the offsets of the
// driver, device and output names from the block's start, and 1 when it names the
// default printer), then the names, each zero-terminated.
struct DevNames {
    std::string driver, device, output;
    bool isDefault = false;
};
HGLOBAL MakeDevNames(const DevNames& names);
// False for a missing or damaged block.
bool ReadDevNames(HGLOBAL block, DevNames& names);

struct PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner;
    HGLOBAL hDevMode;  // in and out; the dialog replaces (and frees) the caller's blocks
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 0;
    HINSTANCE hInstance;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnPrintHook = nullptr;
    LPOFNHOOKPROC lpfnSetupHook = nullptr;
    LPCSTR lpPrintTemplateName = nullptr;
    LPCSTR lpSetupTemplateName = nullptr;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
inline constexpr DWORD PD_ALLPAGES = 0x00000000, PD_SELECTION = 0x00000001, PD_PAGENUMS = 0x00000002,
                       PD_NOSELECTION = 0x00000004, PD_NOPAGENUMS = 0x00000008, PD_COLLATE = 0x00000010,
                       PD_PRINTTOFILE = 0x00000020, PD_PRINTSETUP = 0x00000040, PD_NOWARNING = 0x00000080,
                       PD_RETURNDC = 0x00000100, PD_RETURNIC = 0x00000200, PD_RETURNDEFAULT = 0x00000400,
                       PD_SHOWHELP = 0x00000800, PD_ENABLEPRINTHOOK = 0x00001000, PD_ENABLESETUPHOOK = 0x00002000,
                       PD_ENABLEPRINTTEMPLATE = 0x00004000, PD_ENABLESETUPTEMPLATE = 0x00008000,
                       PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000, PD_ENABLESETUPTEMPLATEHANDLE = 0x00020000,
                       PD_USEDEVMODECOPIES = 0x00040000, PD_DISABLEPRINTTOFILE = 0x00080000,
                       PD_HIDEPRINTTOFILE = 0x00100000;
// The print dialog, its setup dialog (the Setup button, or PD_PRINTSETUP alone), or with
// PD_RETURNDEFAULT the default printer's blocks without showing anything (hDevMode and
// hDevNames must then be null). PD_RETURNDC and PD_RETURNIC ask the device context of
// the chosen printer from the GDI's CreateDC (PDERR_CREATEICFAILURE when it cannot).
BOOL PrintDlg(PRINTDLG* pd);

// ---- errors -------------------------------------------------------------------------------
// Why the last common dialog call answered FALSE (0 = the user cancelled).
DWORD CommDlgExtendedError();
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF, CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                       CDERR_NOTEMPLATE = 0x0003, CDERR_NOHINSTANCE = 0x0004, CDERR_LOADSTRFAILURE = 0x0005,
                       CDERR_FINDRESFAILURE = 0x0006, CDERR_LOADRESFAILURE = 0x0007, CDERR_LOCKRESFAILURE = 0x0008,
                       CDERR_MEMALLOCFAILURE = 0x0009, CDERR_MEMLOCKFAILURE = 0x000A, CDERR_NOHOOK = 0x000B,
                       CDERR_REGISTERMSGFAIL = 0x000C;
inline constexpr DWORD PDERR_SETUPFAILURE = 0x1001, PDERR_PARSEFAILURE = 0x1002, PDERR_RETDEFFAILURE = 0x1003,
                       PDERR_LOADDRVFAILURE = 0x1004, PDERR_GETDEVMODEFAIL = 0x1005, PDERR_INITFAILURE = 0x1006,
                       PDERR_NODEVICES = 0x1007, PDERR_NODEFAULTPRN = 0x1008, PDERR_DNDMMISMATCH = 0x1009,
                       PDERR_CREATEICFAILURE = 0x100A, PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001, FNERR_INVALIDFILENAME = 0x3002, FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr DWORD FRERR_BUFFERLENGTHZERO = 0x4001;

namespace orv::commdlg {

// The places the open and save dialogs offer beside the drives: the home folder and
// the XDG user folders that exist ($XDG_CONFIG_HOME/user-dirs.dirs), host paths.
struct Place {
    std::string label;
    std::string path;
};
std::vector<Place> UserPlaces();

// The folder an open or save dialog that is running shows ("X:\DIR" or a host path
// "/dir"), or "" for any other window. A folder reached by a host path is not the
// working directory (that is a drive's), so a hook that lists or opens files of the
// dialog's folder asks here rather than of the working directory.
std::string FileDialogFolder(HWND dialog);

// The error CommDlgExtendedError answers next (the dialogs set it; 0 clears it).
void SetExtendedError(DWORD error);

// The printers the print dialogs offer. The printing layer installs the real list (its
// queues); until then, and always first, there is the printer that writes PDF files.
struct Printer {
    std::string device;  // "print to PDF file"
    std::string driver;  // the driver name the DEVNAMES block carries
    std::string output;  // the port
    bool isDefault = false;
};
class PrinterList {
public:
    virtual ~PrinterList() = default;
    virtual std::vector<Printer> Printers() = 0;
};
inline constexpr const char* kPdfPrinterName = gdi::kPdfPrinterName;
// Installs a list (null: the built-in one with only the PDF printer); answers the old.
std::unique_ptr<PrinterList> SetPrinterList(std::unique_ptr<PrinterList> list);
std::vector<Printer> AvailablePrinters();

}  // namespace orv::commdlg
