// The user's identity and the shared user list "ORUSERS.DAT" in the program directory.
// A user's number is the position of the name in the list (appended on first use); it
// selects the user's directory and numbers the temporary-file prefixes. The reminder
// program reads and extends the same file.
//
//   0    38   "Corvelliant Opal network user id file."
//   38   35   a notice (never read)
//   73   3    CR LF 0x1A
//   76   32   zeros
//   108  49*n records: u8 name length, 48-byte name zero-padded (47 characters at most)
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CFile;

namespace userlist {
constexpr int kHeaderSize = 108;
constexpr int kRecordSize = 49;
constexpr int kMaxName = 47;
constexpr INT16 kDamaged = -1;
constexpr INT16 kCannotCreate = -2;
constexpr INT16 kLocked = -3;
constexpr INT16 kNoPath = -4;
}  // namespace userlist

// The logon name, else TRBUSER, else the default text (string 23306), cut to 47
// characters. TRUE when the default was taken.
BOOL GetNetworkUserName(CString& name);
// The number of the name in the list (appended when new), or a negative error; *count
// gets the number an appended name would have.
INT16 FindOrAddUser(LPCSTR name, LPCSTR listPath, INT16* count);
// 0 with the file open exclusively and *records set, or -1 to -4. Three attempts about a
// second apart while another process holds the file, also while it holds the list it has
// just made (two first starts at once); a list made but left without its header gets it.
INT16 OpenUserList(LPCSTR path, CFile& file, LONG* records);
// Makes the list with its header (an existing one is opened as it is); 0 or -2.
INT16 CreateNetworkUserList(LPCSTR path, CFile& file);
INT16 FindOrAppendName(LPCSTR name, CFile& file, LONG* records);
// Test hooks: the pause between attempts, or a call in its place with the number of
// attempts that failed so far (null: the pause).
void SetUserListRetryPause(DWORD ms);
void SetUserListRetryWait(void (*wait)(int failedAttempts));

struct CUserIdentity {
    CString name;
    INT16 number = -1;
};
// Finds or adds the name in the list named by listPath; on failure FALSE with the text
// for the user (22318 locked, 22319 damaged, 22320 not creatable, with the path).
BOOL RegisterNetworkUser(LPCSTR name, LPCSTR listPath, CUserIdentity& identity, CString& message);
// The start-up step: the user name and number (add-on mode: string 23306 and 0, the
// list untouched). FALSE ends start-up, with the message in `message`.
BOOL InitializeNetwork(BOOL addOn, LPCSTR listPath, CUserIdentity& identity, CString& message);
// "~xxxD" with the user number over characters 1 to 3.
void NumberTempPrefix(char* prefix, INT16 userNumber);
