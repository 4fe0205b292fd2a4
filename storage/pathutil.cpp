/*
 * Takes DOS paths apart and puts them together as text. PathRootLength tells drive, network and
 * rootless paths apart for the functions that depend on a path's shape, and NormalizePath alone
 * also asks the system for the current drive and directory. The CString forms grow as needed,
 * while the array forms keep their results within _MAX_PATH.
 */
#include "storage/pathutil.h"

#include <cstring>
#include <string>

#include "platform/base/cp1252.h"
#include "platform/framework/cfile.h"
#include "platform/kernel/dosfs.h"

namespace {

bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// Copies at most _MAX_PATH - 1 bytes and a zero.
void CopyBounded(char* out, const std::string& text)
{
    // Longer text is cut to 259 bytes without notice, leaving the last byte of the buffer for the
    // zero.
    size_t n = text.size() < static_cast<size_t>(_MAX_PATH - 1) ? text.size() : _MAX_PATH - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

int PathRootLength(const char* path) { return DosPathRootLength(path); }

// A drive root is 2 long, so a longer one has both server and share; "\\server" alone has no root
// and is not a network path.
BOOL IsNetworkPath(const char* path) { return path && path[0] == '\\' && PathRootLength(path) > 2; }

BOOL NormalizePath(CString& path, BOOL trailing)
{
    std::string source = path.str();
    int rootLength = PathRootLength(source.c_str());
    std::string result;
    std::string rest;
    size_t keep;  // ".." never removes this much of the result
    if (rootLength > 2) {
        result = source.substr(0, static_cast<size_t>(rootLength));
        rest = source.substr(static_cast<size_t>(rootLength));
        keep = result.size();
    } else {
        if (rootLength == 2) {
            result = source.substr(0, 2);
            rest = source.substr(2);
        } else {
            // _getdrive counts from 1 for A, hence the -1; the whole path is then still to be
            // resolved.
            result = std::string(1, static_cast<char>('A' + _getdrive() - 1)) + ":";
            rest = source;
        }
        // "C:foo" is relative to drive C's current directory, while "C:\foo" starts at its root
        // and skips this step.
        if (rest.empty() || rest[0] != '\\') {
            char current[_MAX_PATH];
            int drive = AnsiUpperChar(result[0]) - 'A' + 1;
            // If the directory can't be had, the result stays a bare "X:" and the rest resolves
            // from the drive's root.
            if (_getdcwd(drive, current, sizeof current) && std::strlen(current) >= 3 && current[1] == ':' &&
                current[2] == '\\') {
                // Skips "X:\". At the drive's root nothing is left, and adding nothing avoids a
                // doubled "\".
                std::string directory = current + 3;
                if (!directory.empty())
                    result += "\\" + directory;
            }
        }
        // The drive and current directory follow the case of the drive letter; the caller's own
        // parts are added later and keep theirs.
        result = IsLowerLetter(result[0]) ? AnsiLowerString(result) : AnsiUpperString(result);
        keep = result.size();
    }

    size_t start = 0;
    // The last part ends at rest.size(), which puts start one past it and ends the loop; an empty
    // rest gives a single empty part, which is dropped.
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string part = rest.substr(start, end - start);
        if (part == "..") {
            size_t cut = result.rfind('\\');
            // For "C:\a\..\..\b" keep is 2: the first ".." cuts "C:\a" to "C:", the second finds
            // nothing beyond keep and is ignored, and the result is "C:\b".
            if (result.size() > keep && cut != std::string::npos && cut >= keep)
                result.erase(cut);
        } else if (!part.empty() && part != ".") {
            result += "\\" + part;
        }
        start = end + 1;
    }

    // "X:" alone would mean the drive's current directory, so it gets its "\" even without
    // trailing.
    bool bareDrive = result.size() == 2 && result[1] == ':';
    if (bareDrive || (trailing && (result.empty() || result.back() != '\\')))
        result += '\\';
    path = CString(result);
    return 1;
}

BOOL GetPathRoot(const char* path, CString& root)
{
    // A null or relative path takes on the current drive here, so its root is that drive's "X:".
    CString normal(path ? path : "");
    NormalizePath(normal, TRUE);
    int length = PathRootLength(normal);
    if (length > 0)
        root = normal.Left(length);
    else
        root = CString(path ? path : "");
    return root.IsEmpty() ? 0 : 1;
}

void SplitDirectoryAndFile(const char* path, CString* directory, CString* file)
{
    std::string text = path ? path : "";
    size_t cut = text.rfind('\\');
    if (cut == std::string::npos)
        cut = text.rfind(':');
    // "C:\A\B.TXT" splits into "C:\A\" and "B.TXT", "C:X" into "C:" and "X"; with no separator the
    // directory is empty.
    size_t split = cut == std::string::npos ? 0 : cut + 1;
    if (directory)
        *directory = CString(text.substr(0, split));
    if (file)
        *file = CString(text.substr(split));
}

void SplitPathComponents(const char* path, CString* drive, CString* directory, CString* baseName, CString* extension)
{
    // The outs are emptied before path is read, so path must not point into one of them.
    for (CString* out : {drive, directory, baseName, extension})
        if (out)
            out->Empty();
    std::string text = path ? path : "";
    size_t rootEnd = static_cast<size_t>(PathRootLength(text.c_str()));
    size_t lastSlash = text.rfind('\\');
    // In "\\server\share" the last "\" lies inside the root; taking it would put the directory's
    // end before its start.
    size_t directoryEnd = (lastSlash == std::string::npos || lastSlash < rootEnd) ? rootEnd : lastSlash + 1;
    size_t dot = text.rfind('.');
    // A dot in a directory name is no extension: in "C:\A.B\FILE" the dot is at 4 and the
    // directory ends at 7.
    size_t baseEnd = (dot == std::string::npos || dot < directoryEnd) ? text.size() : dot;
    if (drive)
        *drive = CString(text.substr(0, rootEnd));
    if (directory)
        *directory = CString(text.substr(rootEnd, directoryEnd - rootEnd));
    if (baseName)
        *baseName = CString(text.substr(directoryEnd, baseEnd - directoryEnd));
    if (extension)
        *extension = CString(text.substr(baseEnd));
}

void AppendBackslash(CString& path)
{
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\')
        path += '\\';
}

void RemoveTrailingBackslash(CString& path, BOOL keepRoot)
{
    int length = path.GetLength();
    if (length > 0 && path[length - 1] == '\\')
        path = path.Left(length - 1);
    // This also adds a "\" to a path that came in as a bare "X:".
    if (keepRoot && path.GetLength() == 2 && path[1] == ':')
        path += '\\';
}

void JoinPath(CString& out, const char* directory, const char* file)
{
    // Built apart and assigned last, so directory or file may point into out. An empty directory
    // adds no "\", which keeps the file relative.
    CString result(directory ? directory : "");
    AppendBackslash(result);
    result += file ? file : "";
    out = result;
}

void MakePath(CString& out, const char* drive, const char* directory, const char* baseName, const char* extension)
{
    CString result(drive ? drive : "");
    result += directory ? directory : "";
    // Drive "C:" without a directory, base name "A" and extension "TXT" give "C:\A.TXT".
    AppendBackslash(result);
    result += baseName ? baseName : "";
    if (extension && *extension) {
        if (*extension != '.')
            result += '.';
        result += extension;
    }
    out = result;
}

void CombinePath(char* out, const char* directory, const char* path)
{
    std::string dir = directory ? directory : "";
    std::string name = path ? path : "";
    int rootLength = PathRootLength(name.c_str());
    std::string result;
    if (rootLength > 0) {
        result = name;
    } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        // Only a drive root is 2 long; behind a network directory, a rooted path is taken without
        // any prefix.
        if (PathRootLength(dir.c_str()) == 2)
            result = dir.substr(0, 2);
        result += name;
    } else {
        result = dir;
        if (!result.empty() && result.back() != '\\' && result.back() != '/')
            result += '\\';
        result += name;
    }
    CopyBounded(out, result);
}

const char* FindFileName(const char* path)
{
    // path must not be null. The result points into path, at its final zero when it ends with "\".
    const char* cut = std::strrchr(path, '\\');
    if (!cut)
        cut = std::strrchr(path, ':');
    return cut ? cut + 1 : path;
}

char* FindFileName(char* path) { return const_cast<char*>(FindFileName(static_cast<const char*>(path))); }

void AddTrailingSeparator(char* path)
{
    size_t length = std::strlen(path);
    // Room is needed for the "\" and the zero: 258 characters still fit, while a path of 259 is
    // left as it is.
    if (length == 0 || length + 1 >= static_cast<size_t>(_MAX_PATH))
        return;
    char last = path[length - 1];
    if (last == '\\' || last == '/' || last == ':')
        return;
    path[length] = '\\';
    path[length + 1] = '\0';
}

void RemoveTrailingSeparator(char* path)
{
    // Roots are not spared here: "C:\" becomes "C:", and a lone "\" becomes empty.
    size_t length = std::strlen(path);
    if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/'))
        path[length - 1] = '\0';
}
