// Where the storage objects meet the disk: reading a whole file and writing a new one
// that replaces the old. Tests replace the I/O step hook to fail a commit at each step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ole/storage.h"

namespace ole {

// Called before each step of writing a file (creating the new file, each write, the
// flush to disk, the rename over the old one); answers 0 or an errno that fails the step.
using IoStepHook = int (*)();
// Installs hook (null: none); answers the previous one.
IoStepHook SetIoStepHook(IoStepHook hook);

// Bytes written per write call, at most (pieces are gathered up to this).
constexpr size_t WriteChunk = 1 << 20;

// Writes the pieces, one after the other, to a new file beside hostPath (beside the file
// its link names) and renames it over that file, which keeps its permissions and owner. On
// any failure the new file is removed and the old one is untouched. With sync, the new
// file's bytes reach the disk before the rename. The new file is a CReplacementFile
// (platform/kernel/replacefile.h): one a killed commit leaves goes at the next open.
HRESULT ReplaceFile(const std::string& hostPath, std::span<const std::span<const uint8_t>> pieces, bool sync = true);

// The failure code for an errno met while reading or writing.
HRESULT ErrnoToStorageError(int error, bool writing);

}  // namespace ole
