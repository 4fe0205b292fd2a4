/*
 * Turns stored file references into paths that can be opened, and paths back into references that
 * survive a changed drive letter or directory. ResolvePath splits a reference into its parts and
 * either expands their [[X]] macros through ExpandMacro or, when asked to locate, sends them
 * through LocatePath, which also checks the disk, searches drives and may ask for a disc. The
 * directories, the remembered home drive and the nesting depth are shared by these methods. Open
 * must run before the directories are set, because relative ones are joined to the program
 * directory, and the user directory must be known before ReadSettings expands the defaults built
 * on it.
 */
#include "app/core/pathmanager.h"

#include "app/core/appprofile.h"
#include "app/core/drivetable.h"
#include "app/core/inifile.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/system.h"
#include "platform/user/messagebox.h"
#include "platform/winframework/afxwin.h"
#include "storage/bufferedstoragefile.h"
#include "storage/fileutil.h"
#include "storage/memorystoragefile.h"
#include "storage/pathutil.h"
#include "storage/storagefile.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Used both when a macro is written for a volume without a label and when labels are compared, so
// such a reference still matches an unlabelled disc.
constexpr char kUnknownLabel[] = "*Unknown*";
// Relocate and LocateContentFile lead back into LocatePath, so entries that point at each other
// would recurse without end; at this depth the search answers FALSE.
constexpr int kMaxDepth = 8;
// PutSide copies without a length check, so ExpandMacro holds labels and collection names to this
// length; a side buffer must have room for it and the zero.
constexpr int kMaxName = 39;

// Copies into a 260-byte output; false (and the output emptied) when it does not fit.
bool Put(char* output, const std::string& text)
{
    // The comparison leaves room for the zero: 259 characters fit, 260 are refused.
    if (text.size() >= static_cast<size_t>(CPathManager::kPath)) {
        output[0] = '\0';
        return false;
    }
    std::memcpy(output, text.c_str(), text.size() + 1);
    return true;
}

void PutSide(char* side, const std::string& text)
{
    if (side)
        std::memcpy(side, text.c_str(), text.size() + 1);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string text)
{
    CString s(text);
    s.MakeUpper();
    return s.str();
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// The three ways one file is recorded: a macro form, the form of another copy, and the plain path.
// An empty part means that form was not recorded.
struct Reference {
    std::string virtualPart, alternatePart, realPart;
};

// "virtual\nalternate\nreal"; a text without line feeds is only a real part.
Reference SplitReference(const char* text)
{
    Reference r;
    std::string s = text ? text : "";
    size_t first = s.find('\n');
    if (first == std::string::npos) {
        r.realPart = s;
        return r;
    }
    // With a single line feed first and last are equal and the alternate part stays empty: "a\nb"
    // gives virtual "a" and real "b", while "a\nb\nc" gives all three.
    size_t last = s.rfind('\n');
    r.virtualPart = s.substr(0, first);
    if (last > first)
        r.alternatePart = s.substr(first + 1, last - first - 1);
    r.realPart = s.substr(last + 1);
    return r;
}

// The text after "]]" at the head of rest, with one leading backslash dropped; false when
// rest does not start with "]]".
bool RestAfterBrackets(const char* rest, std::string& after, bool dropBackslash)
{
    if (rest[0] != ']' || rest[1] != ']')
        return false;
    rest += 2;
    // ExpandDirectory and ExpandHomeOnDrive put a separator before the rest themselves, so
    // "[[P]]\A.BMP" and "[[P]]A.BMP" come out the same.
    if (dropBackslash && *rest == '\\')
        ++rest;
    after = rest;
    return true;
}

std::string WithSeparator(std::string directory)
{
    // An empty directory stays empty, since a lone backslash would turn a relative path into one
    // from the root. "C:" also gets nothing added.
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/' && directory.back() != ':')
        directory += '\\';
    return directory;
}

std::string Combine(const char* directory, const std::string& path)
{
    // CombinePath cuts at 260; longer texts are refused by the callers' Put.
    std::string dir = directory ? directory : "";
    // A drive path, a network path and a host path ("/...") stand as they are.
    if (PathRootLength(path.c_str()) > 0 || (!path.empty() && path[0] == '/'))
        return path;
    // A path from the root keeps its own directories and borrows at most the drive: "\ART\A.BMP"
    // does not end up below the given directory.
    if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
        return (PathRootLength(dir.c_str()) == 2 ? dir.substr(0, 2) : std::string()) + path;
    return WithSeparator(dir) + path;
}

// Keeps Windows from showing its own error box when a probed drive holds no disc. The earlier mode
// comes back on every way out of the scope.
class ErrorModeGuard {
public:
    ErrorModeGuard() : m_mode(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~ErrorModeGuard() { SetErrorMode(m_mode); }

private:
    UINT m_mode;
};

// Keeps the item's bytes and the memory file built on them alive together while a storage file
// reads from them. It is made in OpenCollectionItem and freed by FreeCollectionItem.
struct CollectionItemSource {
    std::vector<BYTE> bytes;
    CMemoryStorageFile memory{FALSE};
    CStorageFile* file = nullptr;
};

void FreeCollectionItem(intptr_t argument)
{
    auto* source = reinterpret_cast<CollectionItemSource*>(argument);
    // The storage file must let go of the memory file first, or it would be left with a parent
    // that the next line destroys.
    source->file->SetParent(nullptr, FALSE);
    delete source;
}

}  // namespace

CPathManager::CPathManager() = default;

CPathManager::~CPathManager() { Close(); }

// An own drive table, when one is set, takes the place of the program-wide one for every lookup
// here.
CDriveTable& CPathManager::Drives() { return m_drives ? *m_drives : GetDriveTable(); }

void CPathManager::Open()
{
    std::string module = GetModuleFileNameString();
    // Anything up to and including the first quote is dropped, so a quoted module path starts at
    // its drive.
    size_t quote = module.find('"');
    if (quote != std::string::npos)
        module = module.substr(quote + 1);
    // The file name is cut off and the separator kept: "C:\ORV\APP.EXE" leaves "C:\ORV\". Without
    // a separator the directory is empty and names stay relative.
    size_t cut = module.find_last_of("\\/");
    module = cut == std::string::npos ? std::string() : module.substr(0, cut + 1);
    if (!module.empty() && module.back() != '\\' && module.back() != ':')
        module += '\\';
    m_programDirectory = module;
    // The hook gets this object as its user word, so the object has to exist for as long as
    // storage files resolve names through it.
    CStorageFile::SetFileNameHook(ResolveStorageFileName, reinterpret_cast<intptr_t>(this));
}

void CPathManager::Close() {}

// The program directory, the home volume's description and the collections stay as they are.
// Clearing the user directory matters, because ReadSettings fills it only when empty; a zero home
// drive makes the next [[H]] expansion search again.
void CPathManager::Reset()
{
    m_userDirectory.Empty();
    m_projectDirectory.Empty();
    m_artDirectory.Empty();
    m_addressDirectory.Empty();
    m_contentDirectory.Empty();
    m_pictureSearch.clear();
    m_userCdPath.Empty();
    m_machineCdPath.Empty();
    m_homeDrive = 0;
    m_prompt = TRUE;
}

// The text is expanded but not looked for, so the directory need not exist yet. A relative one
// ends up below the program directory.
void CPathManager::SetUserDirectory(LPCSTR text)
{
    char out[kPath];
    ResolvePath(text, out, FALSE, FALSE, nullptr);
    m_userDirectory = out;
}

// The default goes through the same expansion as a stored value: with the program in C:\ORV\,
// "BOOKS" becomes "C:\ORV\BOOKS". The result is in capitals.
std::string CPathManager::ResolveSetting(const CAppProfile& profile, LPCSTR key, LPCSTR defaultValue)
{
    CString value = profile.GetIniString("Paths", key, defaultValue);
    char out[kPath];
    ResolvePath(value, out, FALSE, FALSE, nullptr);
    return UpperText(out);
}

// The slots '[' and '\' are the two characters after 'Z' and stand for the user's and the
// machine's CD path beside the real drive letters. A bare root such as "D:\" is tied to that
// drive's type; a longer path counts as a directory. The test accepts capitals only, which is why
// callers pass capitalised text.
void CPathManager::SetCdSlot(char slot, const CString& path)
{
    if (path.IsEmpty())
        return;
    if (path.GetLength() == 3 && path[1] == ':' && path[2] == '\\' && path[0] >= 'A' && path[0] <= 'Z')
        Drives().GetDriveType(path[0], slot);
    else
        Drives().SetDriveType(slot, CDriveTable::kDirectory, TRUE);
}

void CPathManager::ReadSettings(const CAppProfile& profile)
{
    // This has to come first: the project and art defaults begin with [[U]] and are expanded from
    // this directory in the next lines.
    if (m_userDirectory.IsEmpty())
        m_userDirectory = m_programDirectory;
    m_projectDirectory = ResolveSetting(profile, "ProjectPath", "[[U]]\\PROJECTS");
    m_artDirectory = ResolveSetting(profile, "ArtPath", "[[U]]\\ART");
    m_addressDirectory = ResolveSetting(profile, "AddressBookPathV3", "BOOKS");
    m_contentDirectory = ResolveSetting(profile, "ContentPath", "CONTENT");
    m_machineCdPath = UpperText(profile.Machine().ReadString("Configuration", "CDPath", "").str());
    m_userCdPath = UpperText(profile.GetIniString("Configuration", "CDPath", "").str());
    SetCdSlot('[', m_userCdPath);
    SetCdSlot('\\', m_machineCdPath);
    std::string list = profile.GetIniString("Paths", "PictureSearchPath", "").str();
    try {
        size_t from = 0;
        // Parts between semicolons become directories ending in a separator, and empty ones are
        // skipped: "C:\A;;D:/B" adds "C:\A\" and "D:\B\". Entries are appended, so reading again
        // without Reset repeats them.
        while (from < list.size()) {
            size_t end = list.find(';', from);
            std::string part = list.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (part.size() >= static_cast<size_t>(kPath))
                part.resize(kPath - 1);
            part = UpperText(part);
            for (char& c : part)
                if (c == '/')
                    c = '\\';
            if (!part.empty())
                m_pictureSearch.emplace_back(WithSeparator(part));
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
    } catch (const std::bad_alloc&) {
    }
}

// Looks at no more than the first three characters, so "[[P" already counts as Art; whether the
// brackets close properly is left to ExpandMacro. Macro letters must be capitals, and P and B mean
// the same directory.
int CPathManager::GetMacroKind(LPCSTR text)
{
    if (!text)
        return pathkind::Invalid;
    if (text[0] != '[' || text[1] != '[')
        return pathkind::Plain;
    switch (text[2]) {
    case 'P':
    case 'B':
        return pathkind::Art;
    case 'D':
        return pathkind::Project;
    case 'H':
        return pathkind::Home;
    case 'R':
        return pathkind::Removable;
    case 'C':
        return pathkind::CdRom;
    case 'A':
        return pathkind::Address;
    case 'S':
        return pathkind::Content;
    case 'G':
        return pathkind::Collection;
    case 'U':
        return pathkind::User;
    default:
        return pathkind::Invalid;
    }
}

// A relative setting is first placed below the program directory, and an absolute one stands as it
// is, before the rest of the path is added.
std::string CPathManager::ExpandDirectory(const CString& directory, LPCSTR rest) const
{
    return WithSeparator(Combine(m_programDirectory, directory.str())) + rest;
}

// Returns the macro's kind, with the path in output and, for volumes and collections, the label or
// name in side. On Invalid the output still holds the text joined to the program directory, or is
// empty if the result was too long.
int CPathManager::ExpandMacro(LPCSTR text, char* output, char* side)
{
    PutSide(side, "");
    int kind = GetMacroKind(text);
    std::string rest;
    // A macro that does not parse is a name like any other: the program directory joined
    // with the text as it stands, so that the output always holds a path.
    auto malformed = [&] {
        PutSide(side, "");
        Put(output, Combine(m_programDirectory, text ? text : ""));
        return pathkind::Invalid;
    };
    switch (kind) {
    case pathkind::Art:
    case pathkind::Project:
    case pathkind::Address:
    case pathkind::Content:
    case pathkind::User: {
        // Characters between the macro letter and the first bracket are ignored here, so
        // "[[PICS]]\A.BMP" reads as "[[P]]\A.BMP".
        const char* close = std::strchr(text + 3, ']');
        if (!close || !RestAfterBrackets(close, rest, true))
            return malformed();
        const CString& dir = kind == pathkind::Art       ? m_artDirectory
                             : kind == pathkind::Project ? m_projectDirectory
                             : kind == pathkind::Address ? m_addressDirectory
                             : kind == pathkind::Content ? m_contentDirectory
                                                         : m_userDirectory;
        return Put(output, ExpandDirectory(dir, rest.c_str())) ? kind : pathkind::Invalid;
    }
    case pathkind::Home:
        // The home macro passes on the text from right behind its letter, so the closing brackets
        // must follow at once.
        return ExpandHomeMacro(text + 3, output) ? kind : pathkind::Invalid;
    case pathkind::Removable:
    case pathkind::CdRom: {
        const char* p = text + 3;
        if (*p++ != ':')
            return malformed();
        // "[[C:E,PHOTOS]]\A.BMP" gives drive E, label PHOTOS and the output "E:\A.BMP". Without a
        // letter and comma, as in "[[C:PHOTOS]]\A.BMP", the drive is D.
        char drive = 'D';
        if (p[0] >= 'A' && p[0] <= 'Z' && p[1] == ',') {
            drive = p[0];
            p += 2;
        }
        const char* end = p;
        while (*end && *end != ',' && *end != ']')
            ++end;
        std::string label(p, end);
        // The backslash is kept here because the rest is put straight behind the colon; without it
        // "E:A.BMP" would depend on the current directory of the drive. A second comma ends the
        // label early and makes the macro malformed.
        if (label.size() > static_cast<size_t>(kMaxName) || !RestAfterBrackets(end, rest, false))
            return malformed();
        if (!Put(output, std::string(1, drive) + ":" + rest))
            return pathkind::Invalid;
        PutSide(side, label);
        return kind;
    }
    case pathkind::Collection: {
        const char* p = text + 3;
        if (*p++ != ':')
            return malformed();
        const char* close = std::strchr(p, ']');
        if (!close)
            return malformed();
        std::string name(p, close);
        if (name.size() > static_cast<size_t>(kMaxName) || !RestAfterBrackets(close, rest, true))
            return malformed();
        // For a collection the output is the item's key and not a path: "[[G:NAME]]\KEY" gives
        // "KEY", with "NAME" in side.
        if (!Put(output, rest))
            return pathkind::Invalid;
        PutSide(side, name);
        return kind;
    }
    default:
        // A plain path (or an invalid macro, taken as a name) below the program directory.
        if (!Put(output, Combine(m_programDirectory, text ? text : "")))
            return pathkind::Invalid;
        return kind;
    }
}

// Returns output, or the member buffer when output is null, which the next such call overwrites.
// The result is never null, but after a failed search it may name a file that does not exist, so
// callers check for themselves.
char* CPathManager::ResolvePath(LPCSTR text, char* output, BOOL locate, BOOL preferAlternate, CStorageFile* file)
{
    if (!output)
        output = m_result;
    // The output is emptied before the text is read, so the two must not share a buffer.
    output[0] = '\0';
    Reference r = SplitReference(text);
    if (!locate) {
        // Without a search the first part that expands wins: the alternate if preferred, then the
        // virtual, then the real one. The disk is not asked whether the file exists.
        if (preferAlternate && !r.alternatePart.empty() &&
            ExpandMacro(r.alternatePart.c_str(), output, nullptr) != pathkind::Invalid)
            return output;
        if (!r.virtualPart.empty() && ExpandMacro(r.virtualPart.c_str(), output, nullptr) != pathkind::Invalid)
            return output;
        ExpandMacro(r.realPart.c_str(), output, nullptr);
        return output;
    }
    // When locating, the alternate copy is tried first whatever preferAlternate says, and a part
    // counts only if its file is found.
    if (!r.alternatePart.empty() && LocatePath(r.alternatePart.c_str(), output, file))
        return output;
    if (!r.virtualPart.empty() && LocatePath(r.virtualPart.c_str(), output, file))
        return output;
    int kind = GetMacroKind(r.realPart.c_str());
    if (kind != pathkind::Plain) {
        // A failed search may have left a changed drive letter or another file's path in output,
        // so the macro is expanded afresh. A plain real part is joined without any check.
        if (!LocatePath(r.realPart.c_str(), output, file))
            ExpandMacro(r.realPart.c_str(), output, nullptr);
    } else {
        Put(output, Combine(m_programDirectory, r.realPart));
    }
    return output;
}

BOOL CPathManager::LocatePath(LPCSTR text, char* output, CStorageFile* file)
{
    if (m_depth >= kMaxDepth)
        return FALSE;
    // Counts the nesting down again on every return and also when an exception passes through.
    struct Depth {
        int& d;
        explicit Depth(int& value) : d(value) { ++d; }
        ~Depth() { --d; }
    } depth(m_depth);
    char side[kSide];
    int kind = ExpandMacro(text, output, side);
    switch (kind) {
    case pathkind::Invalid:
        return FALSE;
    case pathkind::Home:
        return LocateHomeFile(text, output, file);
    case pathkind::Removable:
        return LocateOnVolume(output, side, CDriveTable::kRemovable);
    case pathkind::CdRom:
        return LocateOnVolume(output, side, CDriveTable::kCdRom);
    case pathkind::Content:
        return LocateContentFile(text, output, file);
    case pathkind::Collection: {
        std::string key = output;
        // On success the output still holds the item's key; the data is reached through the
        // storage file, which now reads from memory.
        return OpenCollectionItem(text, key.c_str(), side, file);
    }
    default:
        return ExistsWithoutLocation(output);
    }
}

BOOL CPathManager::ExistsWithoutLocation(LPCSTR path)
{
    if (!path || !*path)
        return FALSE;
    ErrorModeGuard guard;
    // This is the global function; the member of the same name would resolve the path a second
    // time.
    return ::FileExists(path) ? TRUE : FALSE;
}

BOOL CPathManager::FileExists(LPCSTR text, BOOL locate)
{
    ErrorModeGuard guard;
    // Locating may set a byte range on the file it is given, and a relocation with a range fails
    // without one. This throwaway object takes it, so the caller's files stay untouched.
    CStorageFile probe;
    char out[kPath];
    ResolvePath(text, out, locate, FALSE, &probe);
    return ::FileExists(out) ? TRUE : FALSE;
}

// Answers null when no directory or labelled volume covers the path or when the result does not
// fit; callers then go on with the plain path.
char* CPathManager::MakeVirtualPath(LPCSTR path, char* output)
{
    char resolved[kPath];
    ResolvePath(path, resolved, FALSE, FALSE, nullptr);
    std::string full = resolved;
    if (full.empty())
        return nullptr;
    struct Candidate {
        const char* macro;
        std::string directory;
    };
    std::vector<Candidate> candidates;
    std::string homeRoot;
    // The home macro is offered only if the remembered drive still proves to hold the home volume,
    // so another disc in it is not recorded as home.
    if (m_homeDrive && IsHomeVolume(m_homeDrive) && GetSlotRoot(m_homeDrive, homeRoot))
        candidates.push_back({"[[H]]", homeRoot});
    candidates.push_back({"[[S]]", m_contentDirectory.str()});
    candidates.push_back({"[[P]]", m_artDirectory.str()});
    candidates.push_back({"[[D]]", m_projectDirectory.str()});
    candidates.push_back({"[[A]]", m_addressDirectory.str()});
    // The first match wins, not the longest. The user directory comes last because by default the
    // project and art directories lie below it and would otherwise be written as [[U]].
    candidates.push_back({"[[U]]", m_userDirectory.str()});
    for (const Candidate& c : candidates) {
        const std::string& dir = c.directory;
        if (dir.empty() || dir.size() > full.size() || !EqualNoCase(full.substr(0, dir.size()), dir))
            continue;
        // Only a whole directory matches: C:\ORV\ART is no leading part of C:\ORV\ARTWORK.
        char last = dir.back();
        bool boundary = full.size() == dir.size() || full[dir.size()] == '\\' || last == '\\' || last == ':';
        if (!boundary)
            continue;
        std::string rest = full.substr(dir.size());
        if (!rest.empty() && rest[0] == '\\')
            rest.erase(0, 1);
        return Put(output, std::string(c.macro) + "\\" + rest) ? output : nullptr;
    }
    if (full.size() >= 2 && full[1] == ':') {
        char letter = Upper(full[0]);
        if (letter >= 'A' && letter <= 'Z') {
            INT16 type = Drives().GetDriveType(letter);
            if (type == CDriveTable::kCdRom || type == CDriveTable::kRemovable) {
                // "E:\PICS\A.BMP" on a CD labelled PHOTOS becomes "[[C:E,PHOTOS]]\PICS\A.BMP". The
                // letter is just a first guess for later; the label is what LocateOnVolume looks
                // for.
                const char* label = Drives().GetVolumeLabel(letter, TRUE);
                std::string name = label && *label ? label : kUnknownLabel;
                std::string text = std::string("[[") + (type == CDriveTable::kCdRom ? 'C' : 'R') + ":" + letter + "," +
                                   name + "]]" + full.substr(2);
                return Put(output, text) ? output : nullptr;
            }
        }
    }
    return nullptr;
}

// Returns a pointer into the caller's text, so it lasts only as long as that text. Letters are
// compared exactly, so a path in another case may stay whole.
LPCSTR CPathManager::MakeRelativeToProgramDirectory(LPCSTR path) const
{
    if (!path || !path[0] || path[1] != ':')
        return path;
    const char* program = m_programDirectory;
    size_t shared = 0;
    while (path[shared] && program[shared] && path[shared] == program[shared])
        ++shared;
    size_t whole = std::strlen(program);
    if (shared == 0)
        return path;
    // With the program in "C:\ORV\", "C:\ORV\X.BMP" becomes "X.BMP" and "C:\OTHER\X.BMP" becomes
    // "\OTHER\X.BMP", to which Combine gives the drive back. A program directory that is just
    // "C:\" also keeps the leading backslash.
    if (shared == 3 || shared < whole)
        return path + 2;
    return path + whole;
}

CString CPathManager::MakeFileReference(LPCSTR realPath, LPCSTR alternatePath)
{
    std::string real = MakeRelativeToProgramDirectory(realPath ? realPath : "");
    if (real.empty())
        return CString();
    char buffer[kPath];
    std::string alternate;
    if (alternatePath) {
        if (MakeVirtualPath(alternatePath, buffer))
            alternate = buffer;
        else
            alternate = MakeRelativeToProgramDirectory(alternatePath);
    }
    std::string virtualPart;
    if (MakeVirtualPath(real.c_str(), buffer))
        virtualPart = buffer;
    // Both line feeds are written even around empty parts, so that SplitReference puts each text
    // back in its place. An empty real path gave an empty reference before this.
    return CString(virtualPart + "\n" + alternate + "\n" + real);
}

// Judges by the macro alone and does not look at the disk. For a collection the answer is that of
// the directory it is kept in; a malformed or unknown collection counts as removable.
BOOL CPathManager::IsOnRemovableVolume(LPCSTR reference)
{
    Reference r = SplitReference(reference);
    const std::string& part = r.virtualPart.empty() ? r.realPart : r.virtualPart;
    int kind = GetMacroKind(part.c_str());
    if (kind == pathkind::Removable || kind == pathkind::CdRom)
        return TRUE;
    if (kind != pathkind::Collection)
        return FALSE;
    char out[kPath], side[kSide];
    if (ExpandMacro(part.c_str(), out, side) != pathkind::Collection)
        return TRUE;
    CContentCollections& content = m_content ? *m_content : m_noContent;
    if (!content.HasCollection(side))
        return TRUE;
    CString directory;
    if (!content.GetCollectionDirectory(side, ".CDT", directory) || m_depth >= kMaxDepth)
        return FALSE;
    // Shares the depth counter with LocatePath, so collections that refer to each other end here
    // too.
    ++m_depth;
    BOOL answer = IsOnRemovableVolume(directory);
    --m_depth;
    return answer;
}

void CPathManager::AddPictureSearchDirectory(LPCSTR directory)
{
    try {
        // The comparison is exact, so a directory differing in case or in its last separator is
        // added as a new entry.
        for (const CString& entry : m_pictureSearch)
            if (entry.Compare(directory) == 0)
                return;
        m_pictureSearch.emplace_back(directory);
    } catch (const std::bad_alloc&) {
    }
}

// ---- volume location ----------------------------------------------------------------------

BOOL CPathManager::GetSlotRoot(char slot, std::string& root) const
{
    CDriveTable& drives = const_cast<CPathManager*>(this)->Drives();
    INT16 type = drives.GetDriveType(slot);
    if (type == CDriveTable::kNone || type == CDriveTable::kUnknown)
        return FALSE;
    if (slot == '[')
        root = m_userCdPath.str();
    else if (slot == '\\')
        root = m_machineCdPath.str();
    else {
        root = m_home.root.str();
        if (root.empty())
            return FALSE;
        // Drives share the home root's directory and differ in the letter: a root of "D:\ORV\"
        // gives "F:\ORV\" for slot F.
        root[0] = slot;
    }
    return !root.empty();
}

char CPathManager::GetSlotDriveLetter(char slot)
{
    INT16 type = Drives().GetDriveType(slot);
    // A slot that stands for a directory has no volume of its own and so no letter, which keeps it
    // out of the label check; it can still be recognised by the marker file.
    if (type == CDriveTable::kNone || type == CDriveTable::kDirectory || type == CDriveTable::kUnknown)
        return 0;
    std::string root;
    if (!GetSlotRoot(slot, root) || root.size() < 2 || root[1] != ':')
        return 0;
    return Upper(root[0]);
}

BOOL CPathManager::HasHomeLabel(char slot)
{
    char letter = GetSlotDriveLetter(slot);
    if (!letter)
        return FALSE;
    const char* label = Drives().GetVolumeLabel(letter, TRUE);
    if (!label || !*label)
        return FALSE;
    return m_home.label.Compare(label) == 0;
}

BOOL CPathManager::HasHomeMarker(char slot)
{
    std::string root;
    if (m_home.marker.IsEmpty() || !GetSlotRoot(slot, root))
        return FALSE;
    return ExistsWithoutLocation((WithSeparator(root) + m_home.marker.str()).c_str());
}

BOOL CPathManager::IsHomeVolume(char slot) { return HasHomeLabel(slot) || HasHomeMarker(slot); }

BOOL CPathManager::SlotMatchesLabel(char slot, LPCSTR label, INT16 driveType, BOOL refresh)
{
    if (Drives().GetDriveType(slot) != driveType)
        return FALSE;
    std::string current;
    if (slot >= 'A' && slot <= 'Z') {
        const char* cached = Drives().GetVolumeLabel(slot, refresh);
        if (cached)
            current = cached;
    }
    // The pseudo slots have no label read for them, so they too compare as the unknown label.
    if (current.empty())
        current = kUnknownLabel;
    return EqualNoCase(current, label ? label : "");
}

BOOL CPathManager::ExpandHomeOnDrive(char slot, LPCSTR rest, char* output)
{
    std::string after;
    if (!RestAfterBrackets(rest, after, true))
        return FALSE;
    std::string root;
    if (!GetSlotRoot(slot, root)) {
        if (slot < 'A' || slot > 'Z')
            return FALSE;
        // A letter without a known root is taken from its top directory, "F:\" for F; the two
        // pseudo slots have no such fallback.
        root = std::string(1, slot) + ":\\";
    }
    return Put(output, WithSeparator(root) + after);
}

// The drive is chosen once and remembered, so later expansions skip the search until Reset clears
// it or LocateHomeFile finds a better one.
BOOL CPathManager::ExpandHomeMacro(LPCSTR rest, char* output)
{
    if (!m_homeDrive) {
        static const char kSlots[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\";
        char firstCd = 0;
        for (const char* s = kSlots; *s; ++s) {
            char slot = *s;
            INT16 type = Drives().GetDriveType(slot);
            bool pseudo = slot == '[' || slot == '\\';
            if (!pseudo && type != CDriveTable::kCdRom)
                continue;
            // A CD path set to a directory has no label to compare, so it is passed over here and
            // gets its turn in the fallback below.
            if (pseudo && (type == CDriveTable::kNone || type == CDriveTable::kDirectory || type == CDriveTable::kUnknown))
                continue;
            if (type == CDriveTable::kCdRom && !firstCd)
                firstCd = slot;
            if (!m_home.label.IsEmpty() && SlotMatchesLabel(slot, m_home.label, CDriveTable::kCdRom, TRUE)) {
                m_homeDrive = slot;
                if (pseudo)
                    Drives().SetDriveType(slot, CDriveTable::kCdRom, TRUE);
                break;
            }
        }
        if (!m_homeDrive) {
            auto usable = [&](char slot) -> bool {
                INT16 type = Drives().GetDriveType(slot);
                return type != CDriveTable::kNone && type != CDriveTable::kUnknown;
            };
            // No label matched, but the output must still hold some path: the user's CD path, the
            // machine's, the first CD drive, the program's own drive and at last C are taken in
            // that order.
            if (usable('['))
                m_homeDrive = '[';
            else if (usable('\\'))
                m_homeDrive = '\\';
            else if (firstCd)
                m_homeDrive = firstCd;
            else if (m_programDirectory.GetLength() > 1 && m_programDirectory[1] == ':')
                m_homeDrive = Upper(m_programDirectory[0]);
            else
                m_homeDrive = 'C';
        }
    }
    return ExpandHomeOnDrive(m_homeDrive, rest, output);
}

BOOL CPathManager::LocateHomeFile(LPCSTR text, char* output, CStorageFile* file)
{
    if (ExistsWithoutLocation(output))
        return TRUE;
    if (GetMacroKind(text) != pathkind::Home)
        return FALSE;
    char found = 0;
    for (;;) {
        // The configured CD paths are asked first, then CD drives, then network drives, then the
        // rest from C on. A and B are not in the last group, so a diskette drive is not read
        // there.
        std::vector<char> order = {'[', '\\'};
        for (char c = 'A'; c <= 'Z'; ++c)
            if (Drives().GetDriveType(c) == CDriveTable::kCdRom)
                order.push_back(c);
        for (char c = 'A'; c <= 'Z'; ++c)
            if (Drives().GetDriveType(c) == CDriveTable::kRemote)
                order.push_back(c);
        for (char c = 'C'; c <= 'Z'; ++c) {
            INT16 type = Drives().GetDriveType(c);
            if (type != CDriveTable::kCdRom && type != CDriveTable::kRemote)
                order.push_back(c);
        }
        for (char slot : order)
            if (IsHomeVolume(slot)) {
                found = slot;
                break;
            }
        if (found)
            break;
        // After OK the order is built anew, since a new disc can change the drive types; Cancel
        // ends the search.
        if (!AskInsertHomeVolume())
            return FALSE;
    }
    if (!ExpandHomeOnDrive(found, text + 3, output))
        return FALSE;
    m_homeDrive = found;
    // A home volume found on another kind of drive is from now on treated as a CD, except where
    // the slot is a directory.
    if (Drives().GetDriveType(found) != CDriveTable::kDirectory)
        Drives().SetDriveType(found, CDriveTable::kCdRom, TRUE);
    if (ExistsWithoutLocation(output))
        return TRUE;
    // The first argument becomes a string of its own before the call, so writing to output does
    // not alter the path being relocated.
    return Relocate(output, output, file);
}

namespace {

// A decimal number of at least one digit, nothing else.
bool ParseOffset(const std::string& text, int32_t* value)
{
    // Ten digits hold the largest accepted value, 2147483647, and keep the sum far from the limits
    // of 64 bits.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > 0x7FFFFFFF)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// A file that was moved into another is listed in CATEGORY.INF beside it. "PICS.DAT,100,250" means
// the bytes from 100 to 250 of PICS.DAT, and ",100" takes the default file from offset 100 with
// the end left at -1.
BOOL CPathManager::Relocate(const std::string& expanded, char* output, CStorageFile* file)
{
    try {
        CString directory, name;
        SplitDirectoryAndFile(expanded.c_str(), &directory, &name);
        CIniFile category((directory.str() + "CATEGORY.INF").c_str());
        std::string value = category.ReadString("Relocate", name).str();
        if (value.empty())
            return FALSE;
        size_t comma = value.find(',');
        std::string other = value.substr(0, comma);
        if (other.empty())
            other = category.ReadString("Category", "DefaultFile").str();
        if (other.empty())
            return FALSE;
        int32_t start = -1, end = -1;
        if (comma != std::string::npos) {
            std::string range = value.substr(comma + 1);
            size_t second = range.find(',');
            if (!ParseOffset(range.substr(0, second), &start))
                return FALSE;
            if (second != std::string::npos && (!ParseOffset(range.substr(second + 1), &end) || end <= start))
                return FALSE;
        }
        if (start != -1 || end != -1) {
            if (!file)
                return FALSE;
            // The range is set before the search, which gets no file: a further relocation with
            // its own range then fails instead of replacing this one. If nothing is found the
            // range is taken back.
            file->SetRange(start, end);
            if (LocatePath(other.c_str(), output, nullptr))
                return TRUE;
            file->SetRange(-1, -1);
            return FALSE;
        }
        return LocatePath(other.c_str(), output, file);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return FALSE;
}

BOOL CPathManager::CheckHomeVolume()
{
    try {
        char output[kPath] = "";
        // The output starts empty, so the first existence check in LocateHomeFile fails and the
        // drives are really searched.
        std::string text = "[[H]]\\" + m_home.marker.str();
        return LocateHomeFile(text.c_str(), output, nullptr);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return FALSE;
}

BOOL CPathManager::LocateOnVolume(char* output, LPCSTR label, INT16 driveType)
{
    if (!output[0] || output[1] != ':')
        return FALSE;
    char preferred = Upper(output[0]);
    if (preferred < 'A' || preferred > 'Z')
        return FALSE;
    // Changes only the letter in the path, and leaves it changed when the file is missing; the
    // next try overwrites it.
    auto tryLetter = [&](char letter) -> bool {
        output[0] = letter;
        return ExistsWithoutLocation(output) != FALSE;
    };
    for (;;) {
        // Cached labels first (confirmed by a fresh read), then fresh reads; the recorded
        // letter before the others each time.
        for (int pass = 0; pass < 2; ++pass) {
            bool cachedFirst = pass == 0;
            auto matches = [&](char letter) -> bool {
                // In the first pass a drive is read afresh only if its cached label already fits,
                // so most drives need not be touched when the disc is where it was.
                if (cachedFirst && !SlotMatchesLabel(letter, label, driveType, FALSE))
                    return false;
                return SlotMatchesLabel(letter, label, driveType, TRUE) != FALSE;
            };
            if (matches(preferred) && tryLetter(preferred))
                return TRUE;
            for (char letter = 'A'; letter <= 'Z'; ++letter)
                if (letter != preferred && matches(letter) && tryLetter(letter))
                    return TRUE;
        }
        // As a last try the recorded letter is used whatever its label or type. This also puts
        // that letter back before the person is asked.
        if (tryLetter(preferred))
            return TRUE;
        if (!AskInsertVolume(driveType, label, FindFileName(output)))
            return FALSE;
    }
}

BOOL CPathManager::AskInsertVolume(INT16 driveType, LPCSTR label, LPCSTR fileName)
{
    if (!m_prompt)
        return FALSE;
    CString formatted;
    if (std::strcmp(label, kUnknownLabel) != 0) {
        CString name;
        try {
            // The disc's readable name comes from the section named after its label, then from the
            // collections, and failing both the label itself is shown. An unknown label leaves
            // this part of the message empty.
            CIniFile names((m_programDirectory.str() + "CDNAMES.INI").c_str());
            name = names.ReadString(label, "Name");
        } catch (CException* e) {
            e->Delete();
            name.Empty();
        }
        if (name.IsEmpty() && m_content)
            m_content->GetFriendlyName(label, name);
        if (name.IsEmpty())
            name = label;
        CString format;
        LoadResourceString(22241, format);
        formatted = WinFormat(format, static_cast<LPCSTR>(name));
    }
    CString kind, format, caption;
    LoadResourceString(driveType == CDriveTable::kCdRom ? 22451 : 22242, kind);
    LoadResourceString(22239, format);
    LoadResourceString(22243, caption);
    std::string text =
        WinFormat(format, static_cast<LPCSTR>(kind), static_cast<LPCSTR>(formatted), fileName ? fileName : "");
    CWnd* main = AfxGetMainWnd();
    const BOOL byPerson = !MessageBoxesAnswerThemselves();
    return ::MessageBox(main ? main->GetSafeHwnd() : HWND(), text.c_str(), caption, MB_OKCANCEL | MB_ICONQUESTION) ==
               IDOK &&
           byPerson;
}

BOOL CPathManager::AskInsertHomeVolume()
{
    if (!m_prompt)
        return FALSE;
    CString text, caption;
    LoadResourceString(22238, text);
    LoadResourceString(22240, caption);
    // A box nobody sees answers OK by itself, and would answer it again for ever: no disc
    // came of it, so it takes Cancel's road.
    const BOOL byPerson = !MessageBoxesAnswerThemselves();
    return ::MessageBox(HWND(), text, caption, MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) == IDOK && byPerson;
}

BOOL CPathManager::LocateContentFile(LPCSTR text, char* output, CStorageFile* file)
{
    if (ExistsWithoutLocation(output))
        return TRUE;
    CString base, extension;
    SplitPathComponents(output, nullptr, nullptr, &base, &extension);
    CString directory;
    if (!m_content || !m_content->GetCollectionDirectory(base, extension, directory))
        return FALSE;
    // The collection's directory may itself begin with a macro, so the joined name is resolved
    // with a search and can lead to another disc.
    std::string path = Combine(directory, base.str() + extension.str());
    ResolvePath(path.c_str(), output, TRUE, FALSE, nullptr);
    // Found only when the file is there: a missing content file lets the resolution go on.
    return ExistsWithoutLocation(output);
}

BOOL CPathManager::OpenCollectionItem(LPCSTR, LPCSTR key, LPCSTR collection, CStorageFile* file)
{
    if (!file || !m_content || !m_content->HasCollection(collection))
        return FALSE;
    // Until the close notification is set this function owns the source and deletes it on every
    // failure; afterwards it belongs to the storage file's closing.
    auto* source = new (std::nothrow) CollectionItemSource;
    if (!source)
        return FALSE;
    try {
        // The order matters: the bytes are read, then put into the memory file, and only a filled
        // memory file becomes the parent.
        if (!m_content->ReadItem(collection, key, source->bytes) ||
            source->memory.AppendBlock(source->bytes.data(), static_cast<int32_t>(source->bytes.size())) != 0 ||
            file->SetParent(&source->memory, FALSE) != 0) {
            delete source;
            return FALSE;
        }
    } catch (CException* e) {
        e->Delete();
        delete source;
        return FALSE;
    } catch (const std::bad_alloc&) {
        delete source;
        return FALSE;
    }
    // Must be set before the notification can run, because FreeCollectionItem detaches this file
    // through it.
    source->file = file;
    file->SetCloseNotify(FreeCollectionItem, reinterpret_cast<intptr_t>(source));
    return TRUE;
}

// The one shared manager, built at the first call and kept until the program ends.
CPathManager& GetPathManager()
{
    static CPathManager manager;
    return manager;
}

const char* ResolveStorageFileName(const char* name, char* dest, int16_t search, intptr_t storageFile,
                                   intptr_t userWord)
{
    auto* manager = reinterpret_cast<CPathManager*>(userWord);
    if (!manager)
        manager = &GetPathManager();
    // A nonzero search word asks for locating, not just expanding. With a null dest the name comes
    // back in the manager's own buffer.
    return manager->ResolvePath(name, dest, search != 0, FALSE, reinterpret_cast<CStorageFile*>(storageFile));
}
