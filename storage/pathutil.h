// DOS path helpers: shape, splitting, joining and normalising of paths with drive letters
// or network (\\server\share) names.
//
// A path's root is "\\server\share" (both names non-empty) for a network path, "X:" for a
// drive path, and empty otherwise. The string forms work on CString; the array forms on
// zero-terminated buffers of at least _MAX_PATH (260) bytes, and never write past that.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

// Length of the path's root ("\\server\share" or "X:"); 0 when it has none.
int PathRootLength(const char* path);
BOOL IsNetworkPath(const char* path);

// Makes the path absolute and canonical: the current drive and that drive's current
// directory filled in, "." and empty parts dropped, ".." resolved (never above the root
// or the current directory taken in), a "\" after a bare drive and, with trailing set,
// after any result. Returns 1.
BOOL NormalizePath(CString& path, BOOL trailing);
// The root of the normalised path; for a path without one, the path itself.
// 1 when something was given.
BOOL GetPathRoot(const char* path, CString& root);
// Splits after the last "\" (else after the last ":"); the directory keeps that character.
void SplitDirectoryAndFile(const char* path, CString* directory, CString* file);
// Root, directory (to the last "\" inclusive), base name and extension (from the last dot
// after the directory, dot included). Each out is optional and emptied first.
void SplitPathComponents(const char* path, CString* drive, CString* directory, CString* baseName, CString* extension);
void AppendBackslash(CString& path);
// Removes one trailing "\"; with keepRoot a bare "X:" gets its "\" back.
void RemoveTrailingBackslash(CString& path, BOOL keepRoot);
void JoinPath(CString& out, const char* directory, const char* file);
void MakePath(CString& out, const char* drive, const char* directory, const char* baseName, const char* extension);

// The array forms. CombinePath: a network path or one with a drive is copied as it is; a
// rooted path ("\" or "/") takes the directory's "X:" in front when it has one; any other
// path goes behind the directory and a separator. directory may be null.
void CombinePath(char* out, const char* directory, const char* path);
// The part after the last "\", else after the last ":", else the whole path.
const char* FindFileName(const char* path);
char* FindFileName(char* path);
// Appends "\" unless the path is empty or ends with "\", "/" or ":".
void AddTrailingSeparator(char* path);
// Removes one trailing "\" or "/".
void RemoveTrailingSeparator(char* path);
