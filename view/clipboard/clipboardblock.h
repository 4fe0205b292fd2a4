// Threads: one thread only, the message loop's.
// The program's own clipboard data: the block of the private format "ORP clipboard file 4.0"
// that names the clipboard's storage file, a temporary file of the program's ("~xxxC" in its
// temporary folder) holding the copied objects (or a text) in a database of their own.
//
// The block, 284 bytes, little-endian:
//   0   u16  kind: 1 a text, 2 objects in a database file, 3 objects in a project file
//   2   u32  the record of the text or of the page that holds the objects (0 for kind 3)
//   6   u16  0
//   8   260  the storage file's full path, ending with a zero
//   268 4×i32 the copy's panel: left, top, right, bottom (zero for a text)
//
// A block is the program's only when it is whole, its path ends inside its 260 bytes and
// names a file of the user's in the program's temporary folder whose name is the clipboard's
// ("~", three digits, "C"): the path of a block that any program may put there never sends
// the program to a file of someone else's choosing.
#pragma once

#include "platform/base/windef.h"

#include <cstddef>
#include <string>

namespace clipblock {

constexpr size_t kSize = 284;
constexpr size_t kPathSize = 260;
constexpr WORD kText = 1, kObjects = 2, kProject = 3;

struct Block {
    WORD kind = 0;
    LONG record = 0;
    std::string path;
    RECT bounds{};
};

// FALSE for a path of 260 bytes or more.
BOOL Encode(const Block& block, BYTE (&out)[kSize]);
// The fields of a whole block whose path ends in it; FALSE (and nothing taken) otherwise.
BOOL Decode(const void* data, size_t size, Block* block);
// The path names a clipboard file of the user's in the temporary folder, a plain file that
// is there (not a link).
BOOL IsClipboardFile(const std::string& path, const std::string& temporaryFolder);

// Registered once: the program's private format and Rich Text.
UINT PrivateFormat();
UINT RichTextFormat();

}  // namespace clipblock
