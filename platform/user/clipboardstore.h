// The clipboard's formats shared between the running programs of one user: each program
// that changes the clipboard writes the formats it holds as bytes (registered formats by
// name, since their numbers differ from program to program) into one file of the user's,
// and a program that finds the file written by another since it last looked takes them as
// the clipboard's. Bitmaps, palettes, metafiles and promised formats stay in the program
// that holds them.
//
// A program shares its clipboard only once it asks to (the program does at start-up; tests of
// one process keep theirs to themselves). The file is "orv-clipboard" in the user's runtime
// directory ($XDG_RUNTIME_DIR, else "/tmp/orv-<uid>", made with mode 0700), which must belong
// to the user and let nobody else in; the file is written whole under another name (mode
// 0600) and renamed into place, and it is read only when it is a plain file of the user's
// that nobody else may read or write, without following a link.
//
// Stored form (little-endian):
//   "ORVCLIPS", u32 version 1, u32 the writer's process id, u64 the writer's change count,
//   u32 count of formats (at most kMaxSharedFormats), then per format
//   u32 standard number (0 for a registered one), u16 name length (at most 255), the name,
//   u32 size, the bytes. Nothing may follow the last format.
#pragma once

#include "platform/base/windef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace user {

inline constexpr size_t kMaxSharedFormats = 64;
inline constexpr size_t kMaxSharedBytes = size_t(64) << 20;

struct SharedFormat {
    UINT standard = 0;  // a standard format's number, or 0
    std::string name;   // a registered format's name
    std::string bytes;
};

struct SharedClipboard {
    uint32_t writer = 0;
    uint64_t serial = 0;
    std::vector<SharedFormat> formats;
};

std::string FormatSharedClipboard(const SharedClipboard& shared);
// FALSE for bytes that are not a whole stored form, the shared value then empty.
BOOL ParseSharedClipboard(const void* data, size_t size, SharedClipboard* shared);

// The file's path ("" when no folder of the user's can be had for it).
std::string SharedClipboardPath();
// From now on the clipboard is shared (or no longer is) with the user's other programs.
void ShareClipboardWithUser(bool share);
bool IsClipboardShared();

}  // namespace user
