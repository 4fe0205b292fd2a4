// The drive table, DOS-to-host path mapping and the per-drive current directories.
#include "platform/kernel/dosfs.h"
#include "platform/kernel/dosfs_internal.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/ini_text.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

struct Drive {
    DriveMapping map;
    // Kept beside map.hostRoot because a host path can reach the drive by either spelling. With a
    // root of /home/u/data that links to /mnt/d, FindDriveOf recognises both /home/u/data/X and
    // /mnt/d/X.
    std::string canonicalRoot;  // the root with links resolved, to recognise host paths
    std::string cwd = "\\";     // "\" or "\DIR\SUB", CP1252
};

// The state behind every call in this file that deals with drives. It is reached through Locked,
// which holds the mutex and fills the table first. The mutex is recursive because public functions
// call one another while holding it, as GetModuleFileNameString does with HostPathToDos.
struct FsState {
    std::recursive_mutex mutex;
    bool initialized = false;
    // Indexed by letter - 'A'; an empty slot is an unmapped drive. Check IsLetter or the range
    // before indexing, since the letter often comes straight from a caller.
    std::array<std::optional<Drive>, 26> drives;
    char current = 'C';
    char program = 'P';
    std::string windowsDir = "C:\\WINDOWS";
    std::string systemDir = "C:\\WINDOWS\\SYSTEM";
    std::string moduleOverride;
    // Folders of a drive that live elsewhere on the host: the Windows directory of the
    // default table, where the profiles are, is the user's settings directory.
    struct Folder {
        // The parts are compared as a leading run of a path's components, and what follows them is
        // looked up under hostDir instead of the drive's own root.
        char drive = 0;
        std::vector<std::string> parts;  // CP1252, as given
        std::string hostDir;
    };
    std::vector<Folder> folders;
};

FsState& State()
{
    static FsState* state = new FsState;  // used until the very end of the program
    return *state;
}

// Changes ASCII letters only and ignores the locale, so the result can be used for the 'A'-based
// table index once IsLetter has accepted it.
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsLetter(char c)
{
    c = UpperLetter(c);
    return c >= 'A' && c <= 'Z';
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string StripTrailingSlashes(std::string s)
{
    // The size test keeps a lone "/" intact. Roots are stored without a trailing slash because
    // Below expects the separator to come right after the root.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string Env(const char* name)
{
    // getenv answers null for an unset variable. Turning that into an empty string makes unset and
    // set-but-empty the same to callers, which test only empty().
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string XdgDir(const char* var, const char* fallbackUnderHome)
{
    std::string v = Env(var);
    // A relative value is ignored in favour of the fallback under HOME, so the result does not
    // depend on the directory the program was started in.
    if (!v.empty() && v[0] == '/')
        return v;
    return Env("HOME") + fallbackUnderHome;
}

}  // namespace

std::string XdgConfigDirectory() { return XdgDir("XDG_CONFIG_HOME", "/.config") + "/orv"; }
std::string XdgDataDirectory() { return XdgDir("XDG_DATA_HOME", "/.local/share") + "/orv"; }

std::vector<std::string> MoveOldSettings(std::string* errors)
{
    std::vector<std::string> moved;
    std::error_code ec;
    const fs::path data = XdgDataDirectory(), config = XdgConfigDirectory();
    fs::path old;
    // With the error_code overload a data directory that cannot be opened gives an empty loop
    // instead of an exception, so a user without old settings gets an empty list. The scan
    // compares names without case because the folder may be spelled differently on disk.
    for (const auto& e : fs::directory_iterator(data, ec))
        if (AnsiEqualNoCase(e.path().filename().string(), "WINDOWS") && e.is_directory(ec))
            old = e.path();
    if (old.empty())
        return moved;
    auto fail = [&](const fs::path& p, const std::error_code& why) {
        if (errors)
            *errors += "cannot move " + p.string() + " to " + config.string() + ": " + why.message() + "\n";
    };
    for (const auto& e : fs::directory_iterator(old, ec)) {
        std::string name = e.path().filename().string();
        // Five characters is the shortest name with something before the extension, such as
        // "A.INI". The length test also keeps size() - 4 from wrapping round on shorter names.
        if (name.size() < 5 || !AnsiEqualNoCase(name.substr(name.size() - 4), ".INI") || !e.is_regular_file(ec))
            continue;
        std::error_code made;
        fs::create_directories(config, made);
        fs::path to = config / name;
        // This must come before the rename, because a rename on the host replaces an existing
        // target and would destroy the newer settings.
        if (fs::exists(to, made))
            continue;  // the settings directory's own file wins
        std::error_code why;
        fs::rename(e.path(), to, why);
        // A rename cannot cross file systems, and the data and settings directories may lie on
        // different ones. The old file is removed only after the copy has succeeded, so a failed
        // copy leaves the original in place.
        if (why == std::errc::cross_device_link) {
            why.clear();
            if (fs::copy_file(e.path(), to, why))
                fs::remove(e.path(), why);
        }
        if (why)
            fail(e.path(), why);
        else
            moved.push_back(name);
    }
    return moved;
}

namespace {

std::string RunningProgramPath()
{
    std::error_code ec;
    // Reads where the link points, which is the executable's own path whatever name or working
    // directory started it. On failure the answer is empty, and BuildDefaults then maps no program
    // drive from it.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string CanonicalOrSelf(const std::string& path)
{
    std::error_code ec;
    // The weak form resolves the part that exists and keeps the rest as text, so a drive root that
    // has not been created yet still gets a usable path.
    fs::path c = fs::weakly_canonical(path, ec);
    return ec ? path : StripTrailingSlashes(c.string());
}

// Builds a whole new Drive and moves it into the slot, so the current directory falls back to "\"
// along with the old mapping. A letter outside A to Z is ignored without an error. The caller must
// hold the lock.
void MapDrive(FsState& st, char letter, std::string_view hostDir, UINT type, std::string_view label)
{
    letter = UpperLetter(letter);
    if (!IsLetter(letter))
        return;
    Drive d;
    d.map.letter = letter;
    std::string root(hostDir);
    if (root.empty() || root[0] != '/') {
        std::error_code ec;
        root = fs::absolute(root, ec).string();
    }
    // Normalising removes "." and ".." but leaves a slash at the end of "/a/b/", so the strip has
    // to follow it.
    d.map.hostRoot = StripTrailingSlashes(fs::path(root).lexically_normal().string());
    d.map.type = type;
    d.map.label = AnsiUpperString(label.substr(0, 11));
    d.canonicalRoot = CanonicalOrSelf(d.map.hostRoot);
    st.drives[static_cast<size_t>(letter - 'A')] = std::move(d);
    // A drive mapped anew holds its own folders.
    std::erase_if(st.folders, [&](const FsState::Folder& f) { return f.drive == letter; });
}

UINT ParseType(const std::string& text, const std::string& hostDir)
{
    std::string t = AnsiLowerString(text);
    if (t == "fixed")
        return DRIVE_FIXED;
    if (t == "removable")
        return DRIVE_REMOVABLE;
    if (t == "cdrom" || t == "cd-rom" || t == "cd")
        return DRIVE_CDROM;
    if (t == "remote" || t == "network")
        return DRIVE_REMOTE;
    // Reached for "auto", for a missing Type and for an unknown word; the kind is then taken from
    // the file system that holds the directory.
    return ClassifyHostDirectory(hostDir);
}

// Fills the table in layers: built-in values, then the [Settings] section, then C: and the program
// drive, then the lettered sections. Later layers replace earlier ones through MapDrive, so the
// order decides who wins. It does not lock; Locked and ResetDriveTable call it with the mutex
// held.
void BuildDefaults(FsState& st)
{
    for (auto& d : st.drives)
        d.reset();
    st.current = 'C';
    st.program = 'P';
    st.windowsDir = "C:\\WINDOWS";
    st.systemDir = "C:\\WINDOWS\\SYSTEM";

    std::string settingsPath = Env("ORV_DRIVES_INI");
    if (settingsPath.empty())
        settingsPath = XdgConfigDirectory() + "/drives.ini";
    auto bytes = ReadHostFile(settingsPath);
    IniText settings = IniText::Parse(bytes ? *bytes : std::string());
    // Takes the first character of the value, so "p" and "P:" both give 'P'. A missing, empty or
    // non-letter value keeps the fallback.
    auto letterSetting = [&](const char* key, char fallback) {
        auto v = settings.Lookup("Settings", key);
        return (v && !v->empty() && IsLetter((*v)[0])) ? UpperLetter((*v)[0]) : fallback;
    };
    // Read before any drive is mapped, because the program letter decides where the installation
    // directory goes below.
    st.program = letterSetting("ProgramDrive", 'P');
    st.current = letterSetting("CurrentDrive", 'C');
    if (auto v = settings.Lookup("Settings", "WindowsDirectory"); v && !v->empty())
        st.windowsDir = *v;
    if (auto v = settings.Lookup("Settings", "SystemDirectory"); v && !v->empty())
        st.systemDir = *v;

    MapDrive(st, 'C', XdgDataDirectory(), DRIVE_FIXED, {});
    std::string install = Env("ORV_INSTALL_DIR");
    if (install.empty()) {
        // Installed, the program is <prefix>/bin/orv and its read-only files are in
        // <prefix>/share/orv; in the build tree they are beside it.
        fs::path bin = fs::path(RunningProgramPath()).parent_path();
        std::error_code ec;
        fs::path shared = bin.parent_path() / "share" / "orv";
        install = bin.filename() == "bin" && fs::is_directory(shared, ec) ? shared.string() : bin.string();
    }
    // When the settings put the program on C:, the data directory keeps that letter; mapping the
    // installation here would replace it.
    if (!install.empty() && st.program != 'C')
        MapDrive(st, st.program, install, DRIVE_FIXED, {});

    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Each drive has a section named by its bare letter. One without a Path is skipped, so
        // Type or Label alone does not change a default drive.
        const std::string section(1, letter);
        auto path = settings.Lookup(section, "Path");
        if (!path || path->empty())
            continue;
        auto type = settings.Lookup(section, "Type");
        auto label = settings.Lookup(section, "Label");
        MapDrive(st, letter, *path, ParseType(type ? *type : std::string(), *path), label ? *label : std::string());
    }
    // The profiles named without a path live in the Windows directory: by default that is
    // the settings directory, while the rest of C: is the data directory.
    if (st.windowsDir == "C:\\WINDOWS" && !settings.Lookup("C", "Path"))
        st.folders.push_back(FsState::Folder{'C', {"WINDOWS"}, XdgConfigDirectory()});
}

// Locks the state and builds the default table on first use.
std::unique_lock<std::recursive_mutex> Locked(FsState*& out)
{
    // The caller must keep the returned lock alive for as long as it uses the pointer in out.
    // Because the defaults are built here first, SetDriveMapping and ClearDriveTable change a
    // finished table, and no later first use can bring the defaults back over their work.
    FsState& st = State();
    std::unique_lock lock(st.mutex);
    if (!st.initialized) {
        // Set before the build, so a nested call on the same thread, which the recursive mutex
        // lets in, would not start building again.
        st.initialized = true;
        BuildDefaults(st);
    }
    out = &st;
    return lock;
}

std::vector<std::string> SplitComponents(std::string_view s)
{
    // Runs of separators and those at either end produce no empty component: "\A\\B/" gives A and
    // B. Whether the path was rooted is lost here, so Parse tests for that first.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSep(s[i]))
            ++i;
        size_t j = i;
        while (j < s.size() && !IsSep(s[j]))
            ++j;
        if (j > i)
            parts.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return parts;
}

// "." goes, ".." takes the last component away (never above the root).
std::vector<std::string> Normalize(const std::vector<std::string>& parts)
{
    // Works on the text alone, before the host is consulted. "LINK\.." is therefore the folder
    // that holds LINK, even when LINK points elsewhere. Likewise "A\..\..\B" becomes just B.
    std::vector<std::string> out;
    for (const std::string& p : parts) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(p);
    }
    return out;
}

std::string JoinHost(const std::string& dir, const std::string& name)
{
    // The root needs its own case, or names in it would come out as "//name".
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Directory scans for case-insensitive lookups, kept while the directory does not change.
// A scan is trusted only when it was made well after the directory's last change: file
// systems stamp times from a coarse clock, and a change in the same tick as the scan could
// otherwise leave the modification time as it was.
struct DirScan {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    std::unordered_map<std::string, std::string> byUpperName;  // CP1252 upper case -> name on disk
};

// When the cache reaches this size it is emptied completely, which bounds memory without tracking
// which scans are still in use.
constexpr size_t kMaxCachedScans = 512;
constexpr int64_t kTrustAfterNs = 200'000'000;

std::unordered_map<std::string, DirScan>& ScanCache()
{
    static auto* cache = new std::unordered_map<std::string, DirScan>;  // guarded by the state's mutex
    return *cache;
}

// The entry of dir whose name equals name (CP1252) without regard to case.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& name)
{
    struct stat st {};
    // The stat comes before the cache lookup on every call, since its device, inode and
    // modification time decide whether a kept scan still describes the directory.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    const std::string key = AnsiUpperString(name);
    auto& cache = ScanCache();
    auto hit = cache.find(dir);
    if (hit != cache.end() && hit->second.dev == st.st_dev && hit->second.ino == st.st_ino &&
        hit->second.mtime.tv_sec == st.st_mtim.tv_sec && hit->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
        auto it = hit->second.byUpperName.find(key);
        // A miss in a current scan is a final answer. Lookups of names that do not exist therefore
        // also avoid reading the directory again.
        if (it == hit->second.byUpperName.end())
            return std::nullopt;
        return it->second;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    DirScan scan;
    while (dirent* e = ::readdir(d)) {
        bool lossless = false;
        std::string asAnsi = Utf8ToCp1252(e->d_name, '?', &lossless);
        // Names that CP1252 cannot hold are left out. Their converted form would contain '?' and
        // could match a name that is not theirs.
        if (lossless)
            scan.byUpperName.emplace(AnsiUpperString(asAnsi), e->d_name);  // the first of a name wins
    }
    ::closedir(d);
    std::optional<std::string> found;
    if (auto it = scan.byUpperName.find(key); it != scan.byUpperName.end())
        found = it->second;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds are combined before comparing. With a change at 100.9 s and the
    // clock at 101.05 s this is 1,000,000,000 - 850,000,000 = 150,000,000 ns, below the limit, so
    // the scan answers this call but is not kept. A modification time in the future gives a
    // negative age and is not kept either.
    int64_t age = (int64_t(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 + (now.tv_nsec - st.st_mtim.tv_nsec);
    if (age > kTrustAfterNs) {
        if (cache.size() >= kMaxCachedScans)
            cache.clear();
        scan.dev = st.st_dev;
        scan.ino = st.st_ino;
        scan.mtime = st.st_mtim;
        cache[dir] = std::move(scan);
    } else {
        cache.erase(dir);
    }
    return found;
}

// Walks from root, matching each component without case while the path exists.
std::string Resolve(const std::string& root, const std::vector<std::string>& parts)
{
    std::string cur = root;
    bool resolving = true;
    for (const std::string& part : parts) {
        std::string utf = Cp1252ToUtf8(part);
        if (resolving) {
            struct stat st {};
            std::string exact = JoinHost(cur, utf);
            // The exact spelling is tried first, so it wins over a neighbour that differs only in
            // case, and the directory scan is avoided. lstat looks at the entry itself, so a link
            // whose target is missing still counts as found.
            if (::lstat(exact.c_str(), &st) == 0) {
                cur = exact;
                continue;
            }
            if (auto found = FindNoCase(cur, part)) {
                cur = JoinHost(cur, *found);
                continue;
            }
            // Nothing can exist below a missing component, so the remaining ones are appended as
            // given without touching the disk. This is how the path of a file about to be created
            // is formed.
            resolving = false;
        }
        cur = JoinHost(cur, utf);
    }
    return cur;
}

// What Parse hands to ToHost. When host is set the parts start at the host's root and drive stays
// 0; otherwise drive is a letter that was mapped at the time of parsing.
struct DosPath {
    bool valid = false;
    bool host = false;
    char drive = 0;
    std::vector<std::string> parts;  // normalised, from the root
};

DosPath Parse(FsState& st, std::string_view path)
{
    DosPath p;
    if (path.empty())
        return p;
    // Tested before the single '/' below, so "//server/share" is refused as a network path as well
    // and is not taken for a host path.
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]))
        return p;  // network path: no mapping
    if (path[0] == '/') {
        p.valid = true;
        p.host = true;
        p.parts = Normalize(SplitComponents(path));
        return p;
    }
    std::string_view rest = path;
    char drive = st.current;
    if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
        // A drive prefix does not make a path absolute. With D: at \DIR, "D:SUB" means D:\DIR\SUB
        // and a bare "D:" means D:\DIR, while "D:\SUB" starts at the root. Without a prefix the
        // current drive is used in the same way.
        drive = UpperLetter(path[0]);
        rest = path.substr(2);
    }
    const auto& d = st.drives[static_cast<size_t>(drive - 'A')];
    if (!d)
        return p;
    std::vector<std::string> parts;
    if (rest.empty() || !IsSep(rest[0]))
        parts = SplitComponents(d->cwd);
    for (std::string& c : SplitComponents(rest))
        parts.push_back(std::move(c));
    p.valid = true;
    p.drive = drive;
    p.parts = Normalize(parts);
    return p;
}

// The path must come from Parse under the same lock: the last line dereferences the drive slot
// unchecked and relies on Parse having found it mapped. An invalid path gives an empty string.
std::string ToHost(FsState& st, const DosPath& p)
{
    if (!p.valid)
        return {};
    if (p.host)
        return Resolve("/", p.parts);
    for (const FsState::Folder& f : st.folders) {
        // The length test also protects std::equal, which would otherwise read past the end of the
        // shorter list.
        if (f.drive != p.drive || p.parts.size() < f.parts.size())
            continue;
        if (std::equal(f.parts.begin(), f.parts.end(), p.parts.begin(),
                       [](const std::string& a, const std::string& b) { return AnsiEqualNoCase(a, b); }))
            return Resolve(f.hostDir, std::vector<std::string>(p.parts.begin() + static_cast<ptrdiff_t>(f.parts.size()),
                                                               p.parts.end()));
    }
    return Resolve(st.drives[static_cast<size_t>(p.drive - 'A')]->map.hostRoot, p.parts);
}

// The rest of s below root, when s lies in root.
std::optional<std::string> Below(const std::string& s, const std::string& root)
{
    if (root == "/")
        return s.substr(1);
    if (s == root)
        return std::string();
    // Checking for the slash after the root stops /home/ab from counting as inside /home/a. The
    // root "/" is handled earlier because it already ends in that slash.
    if (s.size() > root.size() && s.compare(0, root.size(), root) == 0 && s[root.size()] == '/')
        return s.substr(root.size() + 1);
    return std::nullopt;
}

// A place on a drive, still in host form: rest is UTF-8 with '/' between components and no leading
// slash, and is empty for the drive's root. DosFromMatch and _chdir convert it.
struct DriveMatch {
    char letter = 0;
    std::string rest;
};

std::optional<DriveMatch> FindDriveOf(FsState& st, const std::string& hostPath)
{
    std::optional<DriveMatch> best;
    size_t bestLen = 0;
    for (const auto& d : st.drives) {
        if (!d)
            continue;
        for (const std::string* root : {&d->map.hostRoot, &d->canonicalRoot}) {
            auto rest = Below(hostPath, *root);
            // The longest root wins, so a drive mapped inside another drive's directory takes the
            // paths below it. On equal length the earlier letter stays, because only a strictly
            // longer root replaces it.
            if (rest && (!best || root->size() > bestLen)) {
                best = DriveMatch{d->map.letter, *rest};
                bestLen = root->size();
            }
        }
    }
    // Folders compete by host directory length in the same way as roots. Their DOS components are
    // put in front of the rest, so ORV.INI in the settings directory becomes WINDOWS/ORV.INI on
    // C:.
    for (const FsState::Folder& f : st.folders) {
        auto rest = Below(hostPath, f.hostDir);
        if (!rest || (best && f.hostDir.size() <= bestLen))
            continue;
        std::string dos;
        for (const std::string& part : f.parts) {
            if (!dos.empty())
                dos.push_back('/');
            dos.append(Cp1252ToUtf8(part));
        }
        if (!rest->empty())
            dos.append("/").append(*rest);
        best = DriveMatch{f.drive, dos};
        bestLen = f.hostDir.size();
    }
    return best;
}

std::string DosFromMatch(const DriveMatch& m)
{
    // The drive's root itself comes out as "C:\", since rest is then empty; the letter, colon and
    // backslash are always present.
    std::string out{m.letter, ':', '\\'};
    std::string rest = Utf8ToCp1252(m.rest);
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    return out + rest;
}

std::string Absolute(std::string_view hostPath)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(std::string(hostPath)), ec);
    return StripTrailingSlashes(p.lexically_normal().string());
}

}  // namespace

// ---- internal helpers shared with the other file-system sources ----------------------

bool IsDriveRootHostPath(const std::string& hostPath)
{
    FsState* st;
    auto lock = Locked(st);
    std::string p = StripTrailingSlashes(hostPath);
    for (const auto& d : st->drives)
        if (d && (p == d->map.hostRoot || p == d->canonicalRoot))
            return true;
    return p == "/";
}

char DriveLetterOfPath(std::string_view path)
{
    FsState* st;
    auto lock = Locked(st);
    if (!path.empty() && path[0] == '/') {
        auto m = FindDriveOf(*st, Absolute(path));
        return m ? m->letter : 0;
    }
    // The letter is answered as written, even when no such drive is mapped. For a host path, 0
    // means that no drive holds it.
    if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0]))
        return UpperLetter(path[0]);
    return st->current;
}

UINT ClassifyMount(std::string_view mountInfo, const std::string& path,
                   const std::function<std::optional<bool>(const std::string&)>& removable)
{
    // Mount points escape blanks and the like as a backslash and three octal digits.
    auto unescape = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
                s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
                // The three digits are octal: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
                // Limiting the first digit to 3 keeps the value within one byte.
                out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
                i += 3;
                continue;
            }
            out.push_back(s[i]);
        }
        return out;
    };
    std::istringstream in{std::string(mountInfo)};
    std::string line, bestFs, bestDev;
    size_t bestLen = 0;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string id, parent, dev, root, mountPoint;
        ss >> id >> parent >> dev >> root >> mountPoint;
        std::string field;
        // A variable number of optional fields comes before the lone "-", so the file system type
        // can be found only by skipping to that mark.
        while (ss >> field && field != "-") {
        }
        std::string fsType;
        ss >> fsType;
        // Done after the line has been split, because an unescaped blank would break the mount
        // point into two fields.
        mountPoint = unescape(mountPoint);
        // The deepest mount that holds the path; a later mount over the same point wins.
        if (!mountPoint.empty() && Below(path, mountPoint) && (!found || mountPoint.size() >= bestLen)) {
            found = true;
            bestLen = mountPoint.size();
            bestFs = fsType;
            bestDev = dev;
        }
    }
    if (bestFs == "iso9660" || bestFs == "udf")
        return DRIVE_CDROM;
    for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ceph"})
        if (bestFs == remote)
            return DRIVE_REMOTE;
    if (!bestDev.empty())
        if (auto r = removable(bestDev); r && *r)
            return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

UINT ClassifyHostDirectory(const std::string& hostDir)
{
    auto mountInfo = ReadHostFile("/proc/self/mountinfo");
    // A partition's flag sits on its disk, one level up.
    auto removable = [](const std::string& dev) -> std::optional<bool> {
        // A whole disk has the flag in its own directory, so the first path answers. For a
        // partition that file does not open and the loop goes on to the parent.
        for (const char* suffix : {"/removable", "/../removable"}) {
            std::ifstream r("/sys/dev/block/" + dev + suffix);
            char c = 0;
            if (r >> c)
                return c == '1';
        }
        return std::nullopt;
    };
    // Links are resolved first, since the mount table is compared by text and a link may lead onto
    // another file system.
    return ClassifyMount(mountInfo ? *mountInfo : std::string(), CanonicalOrSelf(hostDir), removable);
}

// ---- drive table ------------------------------------------------------------------------

void SetDriveMapping(char letter, std::string_view hostDir, UINT type, std::string_view label)
{
    FsState* st;
    auto lock = Locked(st);
    MapDrive(*st, letter, hostDir, type, label);
}

void RemoveDriveMapping(char letter)
{
    FsState* st;
    auto lock = Locked(st);
    letter = UpperLetter(letter);
    if (IsLetter(letter))
        st->drives[static_cast<size_t>(letter - 'A')].reset();
}

std::optional<DriveMapping> GetDriveMapping(char letter)
{
    FsState* st;
    auto lock = Locked(st);
    letter = UpperLetter(letter);
    if (!IsLetter(letter) || !st->drives[static_cast<size_t>(letter - 'A')])
        return std::nullopt;
    // Returns a copy, which stays usable after the lock is released and the table changes.
    return st->drives[static_cast<size_t>(letter - 'A')]->map;
}

std::vector<DriveMapping> GetDriveMappings()
{
    FsState* st;
    auto lock = Locked(st);
    std::vector<DriveMapping> out;
    for (const auto& d : st->drives)
        if (d)
            out.push_back(d->map);
    return out;
}

void ResetDriveTable()
{
    FsState* st;
    auto lock = Locked(st);
    BuildDefaults(*st);
}

void ClearDriveTable()
{
    FsState* st;
    auto lock = Locked(st);
    for (auto& d : st->drives)
        d.reset();
    st->folders.clear();
}

bool EnsureDriveRootExists(char letter)
{
    auto m = GetDriveMapping(letter);
    if (!m)
        return false;
    std::error_code ec;
    fs::create_directories(m->hostRoot, ec);
    // The result comes from looking at the directory afterwards, because create_directories
    // answers false both on failure and when there was nothing to create.
    return fs::is_directory(m->hostRoot, ec);
}

char GetProgramDrive()
{
    FsState* st;
    auto lock = Locked(st);
    return st->program;
}

void SetProgramDrive(char letter)
{
    FsState* st;
    auto lock = Locked(st);
    // Changes only the letter and maps nothing. If the new letter has no drive,
    // GetModuleFileNameString falls back to mapping the program's full path.
    if (IsLetter(letter))
        st->program = UpperLetter(letter);
}

void SetWindowsDirectory(std::string_view dosPath)
{
    FsState* st;
    auto lock = Locked(st);
    // Replaces only the string that is reported. The drive table and its folders stay as they are,
    // and ResetDriveTable sets the string again from the defaults and the settings.
    st->windowsDir = dosPath;
}

void SetSystemDirectory(std::string_view dosPath)
{
    FsState* st;
    auto lock = Locked(st);
    st->systemDir = dosPath;
}

std::string GetWindowsDirectoryString()
{
    FsState* st;
    auto lock = Locked(st);
    return st->windowsDir;
}

std::string GetSystemDirectoryString()
{
    FsState* st;
    auto lock = Locked(st);
    return st->systemDir;
}

static UINT CopyPathOut(const std::string& path, LPSTR buffer, UINT size)
{
    // Stores all or nothing. "C:\WINDOWS" has 10 characters: a size of 11 copies it and answers
    // 10, while a size of 10 or a null buffer leaves everything untouched and answers 11, the size
    // needed.
    if (!buffer || size == 0 || path.size() + 1 > size)
        return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return CopyPathOut(GetWindowsDirectoryString(), buffer, size); }

UINT GetSystemDirectory(LPSTR buffer, UINT size) { return CopyPathOut(GetSystemDirectoryString(), buffer, size); }

UINT GetDriveType(int drive)
{
    // Drives count from 0 here and in IsCdRomDrive, but from 1 in _chdrive and _getdcwd.
    if (drive < 0 || drive >= 26)
        return DRIVE_UNKNOWN;
    auto m = GetDriveMapping(static_cast<char>('A' + drive));
    if (!m)
        return DRIVE_UNKNOWN;
    return m->type == DRIVE_CDROM ? DRIVE_REMOTE : m->type;
}

BOOL IsCdRomDrive(int drive)
{
    if (drive < 0 || drive >= 26)
        return FALSE;
    auto m = GetDriveMapping(static_cast<char>('A' + drive));
    return (m && m->type == DRIVE_CDROM) ? TRUE : FALSE;
}

std::string GetDriveLabel(char letter)
{
    auto m = GetDriveMapping(letter);
    return m ? m->label : std::string();
}

// ---- path mapping --------------------------------------------------------------------------

std::string DosPathToHost(std::string_view path)
{
    FsState* st;
    auto lock = Locked(st);
    return ToHost(*st, Parse(*st, path));
}

int DosPathRootLength(const char* path)
{
    if (!path)
        return 0;
    if (path[0] == '\\' && path[1] == '\\') {
        const char* server = path + 2;
        const char* serverEnd = std::strchr(server, '\\');
        if (!serverEnd || serverEnd == server)
            return 0;
        const char* share = serverEnd + 1;
        const char* shareEnd = std::strchr(share, '\\');
        size_t shareLength = shareEnd ? static_cast<size_t>(shareEnd - share) : std::strlen(share);
        if (shareLength == 0)
            return 0;
        // Counts up to the end of the share without the backslash after it: "\\SRV\DATA\X" gives
        // 10. A missing or empty server or share gives 0.
        return static_cast<int>(share + shareLength - path);
    }
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' ? 2 : 0;
}

std::string HostPathToDos(std::string_view hostPath)
{
    FsState* st;
    auto lock = Locked(st);
    std::string abs = Absolute(hostPath);
    auto m = FindDriveOf(*st, abs);
    // The path is tried as written first, so a link inside a drive keeps its own DOS name. Only
    // when no drive holds that form are its links resolved for a second try.
    if (!m)
        m = FindDriveOf(*st, CanonicalOrSelf(abs));
    return m ? DosFromMatch(*m) : Utf8ToCp1252(abs);
}

// ---- current drive and directories -----------------------------------------------------------

int _getdrive()
{
    FsState* st;
    auto lock = Locked(st);
    return st->current - 'A' + 1;
}

int _chdrive(int drive)
{
    FsState* st;
    auto lock = Locked(st);
    if (drive < 1 || drive > 26 || !st->drives[static_cast<size_t>(drive - 1)])
        return -1;
    st->current = static_cast<char>('A' + drive - 1);
    return 0;
}

std::string GetCurrentDirectoryString(char letter)
{
    FsState* st;
    auto lock = Locked(st);
    letter = letter ? UpperLetter(letter) : st->current;
    if (!IsLetter(letter) || !st->drives[static_cast<size_t>(letter - 'A')])
        return {};
    return std::string{letter, ':'} + st->drives[static_cast<size_t>(letter - 'A')]->cwd;
}

char* _getdcwd(int drive, char* buffer, int maxlen)
{
    std::string dir = GetCurrentDirectoryString(drive == 0 ? 0 : static_cast<char>('A' + drive - 1));
    // The range must be checked separately, because the letter alone can mislead: drive 33 gives
    // 'a', which GetCurrentDirectoryString would accept as A:.
    if (dir.empty() || (drive < 0 || drive > 26)) {
        errno = EACCES;
        return nullptr;
    }
    if (!buffer) {
        // A null buffer asks for one from malloc, which the caller must free. It is at least
        // maxlen bytes and grows to fit the path, so the size check below passes for it.
        size_t n = std::max(static_cast<size_t>(std::max(maxlen, 0)), dir.size() + 1);
        buffer = static_cast<char*>(std::malloc(n));
        if (!buffer)
            return nullptr;
        maxlen = static_cast<int>(n);
    }
    if (maxlen <= 0 || dir.size() + 1 > static_cast<size_t>(maxlen)) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return buffer;
}

char* _getcwd(char* buffer, int maxlen) { return _getdcwd(0, buffer, maxlen); }

int _chdir(LPCSTR path)
{
    if (!path)
        return -1;
    FsState* st;
    auto lock = Locked(st);
    DosPath p = Parse(*st, path);
    if (!p.valid)
        return -1;
    struct stat s {};
    std::string host = ToHost(*st, p);
    // The directory must exist on the host before anything is stored, so a failed call leaves the
    // old current directory in place.
    if (::stat(host.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        return -1;
    if (p.host) {
        auto m = FindDriveOf(*st, host);
        if (!m)
            return -1;
        // A host path has no drive of its own, so it is turned back into a drive and components.
        // It fails when no drive holds it, as there would be nowhere to keep the result.
        p.drive = m->letter;
        p.parts = SplitComponents(Utf8ToCp1252(m->rest));
    }
    std::string cwd;
    for (const std::string& part : p.parts)
        cwd += "\\" + part;
    // Stored without a trailing backslash except for the root, where the joined string is empty
    // and "\" takes its place. Only this drive's entry changes; st->current does not.
    st->drives[static_cast<size_t>(p.drive - 'A')]->cwd = cwd.empty() ? "\\" : cwd;
    return 0;
}

// ---- module file name ---------------------------------------------------------------------------

void SetModuleFileNameOverride(std::string_view fileName)
{
    FsState* st;
    auto lock = Locked(st);
    st->moduleOverride = fileName;
}

std::string GetModuleFileNameString()
{
    FsState* st;
    auto lock = Locked(st);
    if (!st->moduleOverride.empty())
        return st->moduleOverride;
    std::string exe = RunningProgramPath();
    // The name is built from the program drive and the file name alone, so the program appears at
    // the root of that drive wherever the executable really is.
    if (st->drives[static_cast<size_t>(st->program - 'A')])
        return std::string{st->program, ':', '\\'} + Utf8ToCp1252(fs::path(exe).filename().string());
    return HostPathToDos(exe);
}

int GetModuleFileName(HINSTANCE, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    std::string name = GetModuleFileNameString();
    // Cuts a long name, unlike CopyPathOut, which stores nothing. With "P:\orv" and a size of 4,
    // the buffer gets "P:\" and a zero, and the answer is 3.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
