// Style, key and menu-flag constants shared by resource scripts and the code that
// reads compiled templates. The script compiler knows exactly these names; the
// window manager takes its constants from here so each value is written once.
#pragma once

#include "platform/base/windef.h"

#include <string_view>

// X(name, value)
#define ORV_RESOURCE_SYMBOLS(X)                                                                                        \
    /* window styles */                                                                                                \
    X(WS_OVERLAPPED, 0x00000000u)                                                                                      \
    X(WS_POPUP, 0x80000000u) X(WS_CHILD, 0x40000000u) X(WS_CHILDWINDOW, 0x40000000u) X(WS_MINIMIZE, 0x20000000u)       \
        X(WS_ICONIC, 0x20000000u) X(WS_VISIBLE, 0x10000000u) X(WS_DISABLED, 0x08000000u)                               \
            X(WS_CLIPSIBLINGS, 0x04000000u) X(WS_CLIPCHILDREN, 0x02000000u) X(WS_MAXIMIZE, 0x01000000u)                \
                X(WS_CAPTION, 0x00C00000u) X(WS_BORDER, 0x00800000u) X(WS_DLGFRAME, 0x00400000u)                       \
                    X(WS_VSCROLL, 0x00200000u) X(WS_HSCROLL, 0x00100000u) X(WS_SYSMENU, 0x00080000u)                   \
                        X(WS_THICKFRAME, 0x00040000u) X(WS_SIZEBOX, 0x00040000u) X(WS_GROUP, 0x00020000u)              \
                            X(WS_TABSTOP, 0x00010000u) X(WS_MINIMIZEBOX, 0x00020000u) X(WS_MAXIMIZEBOX, 0x00010000u)   \
                                X(WS_OVERLAPPEDWINDOW, 0x00CF0000u) X(WS_POPUPWINDOW, 0x80880000u)                     \
                                    X(WS_TILED, 0x00000000u)                                                           \
                                        X(WS_TILEDWINDOW, 0x00CF0000u) /* extended window styles */                    \
        X(WS_EX_DLGMODALFRAME, 0x00000001u) X(WS_EX_NOPARENTNOTIFY, 0x00000004u) X(WS_EX_TOPMOST, 0x00000008u)         \
            X(WS_EX_ACCEPTFILES, 0x00000010u) X(WS_EX_TRANSPARENT, 0x00000020u)                                        \
            X(WS_EX_CONTROLPARENT, 0x00010000u) /* dialog styles */                                                     \
        X(DS_ABSALIGN, 0x0001u) X(DS_SYSMODAL, 0x0002u) X(DS_3DLOOK, 0x0004u) X(DS_LOCALEDIT, 0x0020u)                 \
            X(DS_SETFONT, 0x0040u) X(DS_MODALFRAME, 0x0080u) X(DS_NOIDLEMSG, 0x0100u) X(DS_CONTROL, 0x0400u)           \
                X(DS_CENTER, 0x0800u) X(DS_CONTEXTHELP, 0x2000u) /* static controls */                                 \
        X(SS_LEFT, 0x00u) X(SS_CENTER, 0x01u) X(SS_RIGHT, 0x02u) X(SS_ICON, 0x03u) X(SS_BLACKRECT, 0x04u)              \
            X(SS_GRAYRECT, 0x05u) X(SS_WHITERECT, 0x06u) X(SS_BLACKFRAME, 0x07u) X(SS_GRAYFRAME, 0x08u)                \
                X(SS_WHITEFRAME, 0x09u) X(SS_USERITEM, 0x0Au) X(SS_SIMPLE, 0x0Bu) X(SS_LEFTNOWORDWRAP, 0x0Cu)          \
                    X(SS_NOPREFIX, 0x80u) /* buttons */                                                                \
        X(BS_PUSHBUTTON, 0x00u) X(BS_DEFPUSHBUTTON, 0x01u) X(BS_CHECKBOX, 0x02u) X(BS_AUTOCHECKBOX, 0x03u)             \
            X(BS_RADIOBUTTON, 0x04u) X(BS_3STATE, 0x05u) X(BS_AUTO3STATE, 0x06u) X(BS_GROUPBOX, 0x07u)                 \
                X(BS_USERBUTTON, 0x08u) X(BS_AUTORADIOBUTTON, 0x09u) X(BS_OWNERDRAW, 0x0Bu)                            \
                    X(BS_LEFTTEXT, 0x20u) /* edit controls */                                                          \
        X(ES_LEFT, 0x0000u) X(ES_CENTER, 0x0001u) X(ES_RIGHT, 0x0002u) X(ES_MULTILINE, 0x0004u)                        \
            X(ES_UPPERCASE, 0x0008u) X(ES_LOWERCASE, 0x0010u) X(ES_PASSWORD, 0x0020u) X(ES_AUTOVSCROLL, 0x0040u)       \
                X(ES_AUTOHSCROLL, 0x0080u) X(ES_NOHIDESEL, 0x0100u) X(ES_OEMCONVERT, 0x0400u) X(ES_READONLY, 0x0800u)  \
                    X(ES_WANTRETURN, 0x1000u) /* list boxes */                                                         \
        X(LBS_NOTIFY, 0x0001u) X(LBS_SORT, 0x0002u) X(LBS_NOREDRAW, 0x0004u) X(LBS_MULTIPLESEL, 0x0008u)               \
            X(LBS_OWNERDRAWFIXED, 0x0010u) X(LBS_OWNERDRAWVARIABLE, 0x0020u) X(LBS_HASSTRINGS, 0x0040u)                \
                X(LBS_USETABSTOPS, 0x0080u) X(LBS_NOINTEGRALHEIGHT, 0x0100u) X(LBS_MULTICOLUMN, 0x0200u)               \
                    X(LBS_WANTKEYBOARDINPUT, 0x0400u) X(LBS_EXTENDEDSEL, 0x0800u) X(LBS_DISABLENOSCROLL, 0x1000u)      \
                        X(LBS_STANDARD, 0x00A00003u) /* combo boxes */                                                 \
        X(CBS_SIMPLE, 0x0001u) X(CBS_DROPDOWN, 0x0002u) X(CBS_DROPDOWNLIST, 0x0003u) X(CBS_OWNERDRAWFIXED, 0x0010u)    \
            X(CBS_OWNERDRAWVARIABLE, 0x0020u) X(CBS_AUTOHSCROLL, 0x0040u) X(CBS_OEMCONVERT, 0x0080u)                   \
                X(CBS_SORT, 0x0100u) X(CBS_HASSTRINGS, 0x0200u) X(CBS_NOINTEGRALHEIGHT, 0x0400u)                       \
                    X(CBS_DISABLENOSCROLL, 0x0800u) /* scroll bars */                                                  \
        X(SBS_HORZ, 0x0000u) X(SBS_VERT, 0x0001u) X(SBS_TOPALIGN, 0x0002u) X(SBS_LEFTALIGN, 0x0002u)                   \
            X(SBS_BOTTOMALIGN, 0x0004u) X(SBS_RIGHTALIGN, 0x0004u) X(SBS_SIZEBOXTOPLEFTALIGN, 0x0002u)                 \
                X(SBS_SIZEBOXBOTTOMRIGHTALIGN, 0x0004u)                                                                \
                    X(SBS_SIZEBOX, 0x0008u) /* menu item flags (also the flags word of a menu template item) */        \
        X(MF_STRING, 0x0000u) X(MF_ENABLED, 0x0000u) X(MF_GRAYED, 0x0001u) X(MF_DISABLED, 0x0002u)                     \
            X(MF_BITMAP, 0x0004u) X(MF_CHECKED, 0x0008u) X(MF_POPUP, 0x0010u) X(MF_MENUBARBREAK, 0x0020u)              \
                X(MF_MENUBREAK, 0x0040u) X(MF_END, 0x0080u) X(MF_OWNERDRAW, 0x0100u) X(MF_SEPARATOR, 0x0800u)          \
                    X(MF_HELP, 0x4000u) /* accelerator flags */                                                        \
        X(FVIRTKEY, 0x01u) X(FNOINVERT, 0x02u) X(FSHIFT, 0x04u) X(FCONTROL, 0x08u) X(FALT, 0x10u) /* virtual keys */   \
        X(VK_LBUTTON, 0x01u) X(VK_RBUTTON, 0x02u) X(VK_CANCEL, 0x03u) X(VK_MBUTTON, 0x04u) X(VK_BACK, 0x08u)           \
            X(VK_TAB, 0x09u) X(VK_CLEAR, 0x0Cu) X(VK_RETURN, 0x0Du) X(VK_SHIFT, 0x10u) X(VK_CONTROL, 0x11u)            \
                X(VK_MENU, 0x12u) X(VK_PAUSE, 0x13u) X(VK_CAPITAL, 0x14u) X(VK_ESCAPE, 0x1Bu) X(VK_SPACE, 0x20u)       \
                    X(VK_PRIOR, 0x21u) X(VK_NEXT, 0x22u) X(VK_END, 0x23u) X(VK_HOME, 0x24u) X(VK_LEFT, 0x25u)          \
                        X(VK_UP, 0x26u) X(VK_RIGHT, 0x27u) X(VK_DOWN, 0x28u) X(VK_SELECT, 0x29u) X(VK_PRINT, 0x2Au)    \
                            X(VK_EXECUTE, 0x2Bu) X(VK_SNAPSHOT, 0x2Cu) X(VK_INSERT, 0x2Du) X(VK_DELETE, 0x2Eu)         \
                                X(VK_HELP, 0x2Fu) X(VK_NUMPAD0, 0x60u) X(VK_NUMPAD1, 0x61u) X(VK_NUMPAD2, 0x62u)       \
                                    X(VK_NUMPAD3, 0x63u) X(VK_NUMPAD4, 0x64u) X(VK_NUMPAD5, 0x65u)                     \
                                        X(VK_NUMPAD6, 0x66u) X(VK_NUMPAD7, 0x67u) X(VK_NUMPAD8, 0x68u)                 \
                                            X(VK_NUMPAD9, 0x69u) X(VK_MULTIPLY, 0x6Au) X(VK_ADD, 0x6Bu)                \
                                                X(VK_SEPARATOR, 0x6Cu) X(VK_SUBTRACT, 0x6Du) X(VK_DECIMAL, 0x6Eu)      \
                                                    X(VK_DIVIDE, 0x6Fu) X(VK_F1, 0x70u) X(VK_F2, 0x71u)                \
                                                        X(VK_F3, 0x72u) X(VK_F4, 0x73u) X(VK_F5, 0x74u)                \
                                                            X(VK_F6, 0x75u) X(VK_F7, 0x76u) X(VK_F8, 0x77u)            \
                                                                X(VK_F9, 0x78u) X(VK_F10, 0x79u) X(VK_F11, 0x7Au)      \
                                                                    X(VK_F12, 0x7Bu) X(VK_F13, 0x7Cu) X(VK_F14, 0x7Du) \
                                                                        X(VK_F15, 0x7Eu) X(VK_F16, 0x7Fu)              \
                                                                            X(VK_NUMLOCK, 0x90u) X(VK_SCROLL, 0x91u)

// Turns one X(name, value) entry into a typed constant at namespace scope: X(WS_CHILD,
// 0x40000000u) becomes `inline constexpr DWORD WS_CHILD = 0x40000000u;`. `inline` lets every
// source file that includes this header share one definition. These are variables, not macros, so
// #ifdef does not see them. The reverse matters too: if a listed name is already a macro when the
// list is expanded, the preprocessor puts its value where the name belongs and the declaration no
// longer compiles.
#define ORV_RESOURCE_SYMBOL_CONSTANT(name, value) inline constexpr DWORD name = value;
// No semicolon follows because each expansion ends in its own. A name listed twice fails to
// compile as a redefinition, but values may repeat: WS_GROUP and WS_MINIMIZEBOX are both
// 0x00020000, so a value cannot be turned back into one name. Combined styles are written out as
// numbers and must be kept in step by hand: WS_OVERLAPPEDWINDOW, 0x00CF0000, is caption
// 0x00C00000, system menu 0x00080000, thick frame 0x00040000 and the two box bits 0x00020000 and
// 0x00010000. Zero values such as WS_OVERLAPPED and MF_STRING cannot be tested with &.
ORV_RESOURCE_SYMBOLS(ORV_RESOURCE_SYMBOL_CONSTANT)
#undef ORV_RESOURCE_SYMBOL_CONSTANT

// The value of one of the names above (exact spelling); false when unknown.
bool LookupResourceSymbol(std::string_view name, DWORD& value);
