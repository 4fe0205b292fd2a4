// The image-acquisition source manager "twain.dll" the program loads: its one entry point
// DSM_Entry (ordinal 1) with the records, groups, messages and codes of the published
// interface, over SANE. The manager opens SANE, lists its devices as sources, lets the user
// choose one in a list of its own, opens it and, when enabled, shows the source's window
// (the device's name, Scan and Cancel); Scan starts the device, its frames are read in steps
// on the message loop (each step a message of the source's window, which the application
// hands back through MSG_PROCESSEVENT), and the finished image comes out of
// DAT_IMAGENATIVEXFER as a global block holding a packed device-independent bitmap.
//
// SANE finds its devices through its own configuration (SANE_CONFIG_DIR chooses another
// one: the tests enable its "test" device that way).
// Threads: one thread only (the window manager's).
#pragma once

#include "platform/base/windef.h"

#include <cstdint>

using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_INT16 = int16_t;
using TW_BOOL = uint16_t;
using TW_MEMREF = void*;

#pragma pack(push, 2)
// 32 characters, a zero and a pad byte.
using TW_STR32 = char[34];

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    HWND hParent;
};

struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    HGLOBAL hContainer;
};

struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};

// pEvent points at the application's MSG.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 Reserved;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};
#pragma pack(pop)

static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_STATUS) == 4);

// Groups.
inline constexpr TW_UINT32 DG_CONTROL = 0x0001, DG_IMAGE = 0x0002;
// Data argument types.
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001, DAT_EVENT = 0x0002, DAT_IDENTITY = 0x0003, DAT_PARENT = 0x0004,
                           DAT_PENDINGXFERS = 0x0005, DAT_STATUS = 0x0008, DAT_USERINTERFACE = 0x0009,
                           DAT_IMAGENATIVEXFER = 0x0104;
// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000, MSG_GET = 0x0001, MSG_GETDEFAULT = 0x0003, MSG_GETFIRST = 0x0004,
                           MSG_GETNEXT = 0x0005, MSG_SET = 0x0006, MSG_XFERREADY = 0x0101,
                           MSG_CLOSEDSREQ = 0x0102, MSG_OPENDSM = 0x0301, MSG_CLOSEDSM = 0x0302,
                           MSG_OPENDS = 0x0401, MSG_CLOSEDS = 0x0402, MSG_USERSELECT = 0x0403,
                           MSG_DISABLEDS = 0x0501, MSG_ENABLEDS = 0x0502, MSG_PROCESSEVENT = 0x0601,
                           MSG_ENDXFER = 0x0701;
// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
                           TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7;
// Condition codes (TW_STATUS after TWRC_FAILURE).
inline constexpr TW_UINT16 TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3,
                           TWCC_OPERATIONERROR = 5, TWCC_BADCAP = 6, TWCC_BADPROTOCOL = 9, TWCC_BADVALUE = 10,
                           TWCC_SEQERROR = 11, TWCC_BADDEST = 12;
// Capabilities, containers, item types, transfer mechanisms, language and country.
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103, TWON_ONEVALUE = 5, TWTY_UINT16 = 4, TWSX_NATIVE = 0,
                           TWLG_USA = 13, TWCY_USA = 1;

using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data);
TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

namespace orv::twain {

// Registers the stand-in under "twain.dll" (DSM_Entry, ordinal 1).
void RegisterSourceManager();

// The source window's class and its buttons (tests find them).
inline constexpr const char* kSourceWindowClass = "OrvScanSource";
inline constexpr int kScanButton = 1, kCancelButton = 2;
// The source chooser's list and buttons.
inline constexpr const char* kChooserWindowClass = "OrvScanChooser";
inline constexpr int kChooserList = 100;

}  // namespace orv::twain
