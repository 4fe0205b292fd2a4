// Helpers the kernel's file-system sources share; not for use outside the kernel.
#pragma once

#include "platform/base/windef.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// True when the host directory is the root of a mapped drive (or "/").
bool IsDriveRootHostPath(const std::string& hostPath);
// The drive letter a DOS or host path lies on (0 when none).
char DriveLetterOfPath(std::string_view path);
// The drive type of the file system that holds a host directory, from the mount table.
UINT ClassifyHostDirectory(const std::string& hostDir);
// The same from the text of a mount table (/proc/self/mountinfo lines) for an absolute path;
// removable answers the removable flag of a device "major:minor", if known.
UINT ClassifyMount(std::string_view mountInfo, const std::string& path,
                   const std::function<std::optional<bool>(const std::string&)>& removable);
