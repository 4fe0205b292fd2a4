// The dialog manager and the standard controls: dialogs made from templates of the
// resource bundle (modal and modeless), dialog navigation (IsDialogMessage), and the
// classes BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX and SCROLLBAR with their messages,
// notifications and owner-draw records. Values and packing are the old platform's
// 16-bit ones: control messages start at WM_USER, WM_COMMAND carries
// MAKELONG(control, notification) in lParam.
#pragma once

#include "platform/resources/bundle.h"
#include "platform/user/winuser.h"

#include <functional>
#include <vector>

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// ---- dialog codes (WM_GETDLGCODE answers) ----
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010,
                         DLGC_UNDEFPUSHBUTTON = 0x0020, DLGC_RADIOBUTTON = 0x0040, DLGC_STATIC = 0x0100,
                         DLGC_BUTTON = 0x2000;

// ---- dialog messages ----
inline constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// WM_CTLCOLOR types (high word of lParam)
inline constexpr WORD CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4,
                      CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// ---- buttons ----
inline constexpr UINT BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1, BM_GETSTATE = WM_USER + 2,
                      BM_SETSTATE = WM_USER + 3, BM_SETSTYLE = WM_USER + 4;
inline constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4,
                      BN_DOUBLECLICKED = 5;
inline constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 0x0004,
                      BST_FOCUS = 0x0008;

// ---- statics ----
inline constexpr UINT STM_SETICON = WM_USER + 0, STM_GETICON = WM_USER + 1;

// ---- edits ----
inline constexpr UINT EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_GETRECT = WM_USER + 2,
                      EM_SETRECT = WM_USER + 3, EM_SETRECTNP = WM_USER + 4, EM_LINESCROLL = WM_USER + 6,
                      EM_GETMODIFY = WM_USER + 8, EM_SETMODIFY = WM_USER + 9, EM_GETLINECOUNT = WM_USER + 10,
                      EM_LINEINDEX = WM_USER + 11, EM_SETHANDLE = WM_USER + 12, EM_GETHANDLE = WM_USER + 13,
                      EM_LINELENGTH = WM_USER + 17, EM_REPLACESEL = WM_USER + 18, EM_GETLINE = WM_USER + 20,
                      EM_LIMITTEXT = WM_USER + 21, EM_CANUNDO = WM_USER + 22, EM_UNDO = WM_USER + 23,
                      EM_FMTLINES = WM_USER + 24, EM_LINEFROMCHAR = WM_USER + 25, EM_SETTABSTOPS = WM_USER + 27,
                      EM_SETPASSWORDCHAR = WM_USER + 28, EM_EMPTYUNDOBUFFER = WM_USER + 29,
                      EM_GETFIRSTVISIBLELINE = WM_USER + 30, EM_SETREADONLY = WM_USER + 31,
                      EM_GETPASSWORDCHAR = WM_USER + 34;
inline constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
                      EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;
// Text editing messages every control answers through its own procedure.
inline constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304;

// ---- list boxes ----
inline constexpr UINT LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2, LB_DELETESTRING = WM_USER + 3,
                      LB_RESETCONTENT = WM_USER + 5, LB_SETSEL = WM_USER + 6, LB_SETCURSEL = WM_USER + 7,
                      LB_GETSEL = WM_USER + 8, LB_GETCURSEL = WM_USER + 9, LB_GETTEXT = WM_USER + 10,
                      LB_GETTEXTLEN = WM_USER + 11, LB_GETCOUNT = WM_USER + 12, LB_SELECTSTRING = WM_USER + 13,
                      LB_DIR = WM_USER + 14, LB_GETTOPINDEX = WM_USER + 15, LB_FINDSTRING = WM_USER + 16,
                      LB_GETSELCOUNT = WM_USER + 17, LB_GETSELITEMS = WM_USER + 18, LB_SETTABSTOPS = WM_USER + 19,
                      LB_GETHORIZONTALEXTENT = WM_USER + 20, LB_SETHORIZONTALEXTENT = WM_USER + 21,
                      LB_SETCOLUMNWIDTH = WM_USER + 22, LB_SETTOPINDEX = WM_USER + 24, LB_GETITEMRECT = WM_USER + 25,
                      LB_GETITEMDATA = WM_USER + 26, LB_SETITEMDATA = WM_USER + 27, LB_SELITEMRANGE = WM_USER + 28,
                      LB_SETCARETINDEX = WM_USER + 31, LB_GETCARETINDEX = WM_USER + 32, LB_SETITEMHEIGHT = WM_USER + 33,
                      LB_GETITEMHEIGHT = WM_USER + 34, LB_FINDSTRINGEXACT = WM_USER + 35;
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
// LB_DIR / CB_DIR: which entries a directory listing takes.
inline constexpr UINT DDL_READWRITE = 0x0000, DDL_READONLY = 0x0001, DDL_HIDDEN = 0x0002, DDL_SYSTEM = 0x0004,
                      DDL_DIRECTORY = 0x0010, DDL_ARCHIVE = 0x0020, DDL_POSTMSGS = 0x2000, DDL_DRIVES = 0x4000,
                      DDL_EXCLUSIVE = 0x8000;
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
                      LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// ---- combo boxes ----
inline constexpr UINT CB_GETEDITSEL = WM_USER + 0, CB_LIMITTEXT = WM_USER + 1, CB_SETEDITSEL = WM_USER + 2,
                      CB_ADDSTRING = WM_USER + 3, CB_DELETESTRING = WM_USER + 4, CB_DIR = WM_USER + 5,
                      CB_GETCOUNT = WM_USER + 6, CB_GETCURSEL = WM_USER + 7, CB_GETLBTEXT = WM_USER + 8,
                      CB_GETLBTEXTLEN = WM_USER + 9, CB_INSERTSTRING = WM_USER + 10, CB_RESETCONTENT = WM_USER + 11,
                      CB_FINDSTRING = WM_USER + 12, CB_SELECTSTRING = WM_USER + 13, CB_SETCURSEL = WM_USER + 14,
                      CB_SHOWDROPDOWN = WM_USER + 15, CB_GETITEMDATA = WM_USER + 16, CB_SETITEMDATA = WM_USER + 17,
                      CB_GETDROPPEDCONTROLRECT = WM_USER + 18, CB_SETITEMHEIGHT = WM_USER + 19,
                      CB_GETITEMHEIGHT = WM_USER + 20, CB_SETEXTENDEDUI = WM_USER + 21, CB_GETEXTENDEDUI = WM_USER + 22,
                      CB_GETDROPPEDSTATE = WM_USER + 23, CB_FINDSTRINGEXACT = WM_USER + 24;
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1), CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
                      CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                      CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
// The children of a combo box.
inline constexpr int kComboListId = 1000, kComboEditId = 1001;

// ---- scroll-bar controls ----
// SetScrollPos and friends with SB_CTL reach a scroll-bar control through these.
inline constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3;

// ---- owner draw ----
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004, ODS_CHECKED = 0x0008,
                      ODS_FOCUS = 0x0010;

// Item data is pointer-sized: owner-drawn lists without strings keep the caller's
// pointers in it.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;  // (UINT)-1 for an empty list or the combo's empty selection field
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    LPARAM itemData = 0;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    LPARAM itemData = 0;
};

struct COMPAREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    HWND hwndItem;
    UINT itemID1 = 0;
    LPARAM itemData1 = 0;
    UINT itemID2 = 0;
    LPARAM itemData2 = 0;
};

struct DELETEITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    HWND hwndItem;
    LPARAM itemData = 0;
};

// ---- dialogs ----
// The class of dialogs made without a CLASS statement.
inline constexpr const char* kDialogClassName = "#32770";

// Templates are decoded records of the bundle (the binary form lives in the bundle's
// RT_DIALOG entries; the Indirect forms take a decoded template).
HWND CreateDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirect(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc);
HWND CreateDialogIndirectParam(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc,
                               LPARAM param);
// Answer the code given to EndDialog, or -1 when the dialog cannot be made.
int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
int DialogBoxIndirect(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc);
int DialogBoxIndirectParam(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc,
                           LPARAM param);
// Decodes the RT_DIALOG resource; false when it is missing or damaged.
bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, orv::res::DialogTemplate& out);

BOOL EndDialog(HWND dlg, int result);
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dlg, MSG* msg);
HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dlg, RECT* r);
// The system font's base units: MAKELONG(x, y).
DWORD GetDialogBaseUnits();
// The dialog procedure's answer for messages whose result is not a BOOL.
LONG SetDialogMessageResult(HWND dlg, LONG result);
// The dialog procedure and the caller's value of a dialog.
DLGPROC GetDialogProc(HWND dlg);
LPARAM GetDialogUserData(HWND dlg);
void SetDialogUserData(HWND dlg, LPARAM data);

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
// Leading and trailing blanks are allowed; *ok (when given) says whether a number in
// the range of the wanted type was read.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
BOOL CheckRadioButton(HWND dlg, int first, int last, int check);

// Tests: called with the dialog each time a modal dialog's loop has nothing left to
// do, so a script can give it input or end it. While a hook stays installed the loop
// keeps calling it (a script removes itself when it is done). Answers the previous hook.
using ModalDialogHook = std::function<void(HWND dlg)>;
ModalDialogHook SetModalDialogHook(ModalDialogHook hook);
// Tests: a hook that runs the steps one at each idle point, then removes itself.
void ScriptModalDialogs(std::vector<ModalDialogHook> steps);

// The standard control classes; registered on first use of the dialog manager and by
// the window manager before it looks classes up.
void RegisterStandardControls();
// The document-window client class (mdi.cpp).
void RegisterMdiClientClass();
