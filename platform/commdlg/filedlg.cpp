// The open and save dialogs over the DOS view of the file system.
#include "platform/commdlg/common.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "platform/user/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

using namespace orv::commdlg;

namespace {

// Runs the modal open and save dialogs and offers helpers for file titles and the user's folders.
// RunFileDialog checks the record, picks a template and starts FileDialogProc, which routes
// messages to one FileDialog living in RunFileDialog's frame. The shown folder and the current
// pattern are the state its methods share; after Init has picked the first folder, moves go
// through ChangeDir, which brings the lists and the hook up to date. OnOK turns the typed text
// into a path and checks it against the flags, then Finish fills the caller's record before the
// hook may still refuse the choice.
constexpr size_t kMaxPath = 260;  // with the terminating zero

constexpr UINT kTitleOpen = 384, kTitleSave = 385, kMsgInvalidName = 390, kMsgNoPath = 391, kMsgNoFile = 392,
               kMsgReplace = 393, kMsgCreate = 394, kMsgNotWritable = 395, kMsgFolderGone = 396, kHome = 397,
               kMsgNamesLeftOut = 398;

bool IsHost(const std::string& path) { return !path.empty() && path[0] == '/'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Splits a path into its components; `root` gets "X:\" or "/" (or "" for a relative path).
std::vector<std::string> Components(const std::string& path, std::string& root)
{
    size_t i = 0;
    root.clear();
    if (path.size() >= 2 && path[1] == ':') {
        root = std::string(1, AnsiUpperChar(path[0])) + ":\\";
        // "C:NAME" and "C:\NAME" both get the root "C:\" here, so a path relative to a drive's
        // current folder must go through Written first.
        i = 2;
        if (i < path.size() && IsSeparator(path[i]))
            ++i;
    } else if (!path.empty() && path[0] == '/') {
        root = "/";
        i = 1;
    }
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end so that the last component is stored too.
    for (; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            // A ".." at the root has nothing to remove and is dropped: "C:\..\A" gives the root
            // "C:\" and the one part "A".
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += path[i];
        }
    }
    return parts;
}

// Joins the first `count` parts; the root brings its own separator, so one goes only between
// parts. With "C:\" and the parts A and B, a count of 1 gives "C:\A" and a count of 0 gives "C:\".
std::string Assemble(const std::string& root, const std::vector<std::string>& parts, size_t count)
{
    char sep = root == "/" ? '/' : '\\';
    std::string out = root;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0)
            out += sep;
        out += parts[i];
    }
    return out;
}

// Works on the text alone and asks nothing of the disk: "c:/a/../b/" becomes "C:\b", with the
// drive letter raised, the separators unified and the trailing one gone.
std::string Canonical(const std::string& path)
{
    std::string root;
    auto parts = Components(path, root);
    return Assemble(root, parts, parts.size());
}

bool DirExists(const std::string& path);

// Whether every folder a ".." steps back out of is there: the system walks the path as it
// is written, so "GONE\..\A.TXT" names no file even where "A.TXT" does.
bool ThroughExistingFolders(const std::string& path)
{
    std::string root;
    // Components would already have removed the ".." parts, so the path is split again here with
    // them kept.
    std::vector<std::string> raw;
    {
        size_t i = 0;
        if (path.size() >= 2 && path[1] == ':') {
            root = std::string(1, AnsiUpperChar(path[0])) + ":\\";
            i = 2;
        } else if (!path.empty() && path[0] == '/') {
            root = "/";
        }
        std::string part;
        for (; i <= path.size(); ++i) {
            if (i == path.size() || IsSeparator(path[i])) {
                if (!part.empty())
                    raw.push_back(part);
                part.clear();
            } else {
                part += path[i];
            }
        }
    }
    std::vector<std::string> walked;
    for (const std::string& part : raw) {
        if (part == ".")
            continue;
        if (part == "..") {
            // For "C:\GONE\..\A.TXT" `walked` holds GONE when the ".." comes, so "C:\GONE" must
            // exist. Folders that no ".." leaves are not looked at; OnOK checks the final folder
            // itself.
            if (!DirExists(Assemble(root, walked, walked.size())))
                return false;
            if (!walked.empty())
                walked.pop_back();
            continue;
        }
        walked.push_back(part);
    }
    return true;
}

// A name for the edit box of a multiple selection: in double quotes when it holds a space,
// as the names are separated by spaces there.
std::string Quoted(const std::string& name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// The names typed or selected in a multiple selection: separated by spaces, a name with
// spaces in double quotes.
std::vector<std::string> SplitNames(const std::string& typed)
{
    std::vector<std::string> names;
    std::string name;
    // `any` tells that a name has begun, so a run of spaces adds no empty names. A quote left open
    // takes the rest of the text, spaces included, into one name.
    bool quoted = false, any = false;
    for (char c : typed) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                names.push_back(name);
            name.clear();
            any = false;
        } else {
            name += c;
            any = true;
        }
    }
    if (any)
        names.push_back(name);
    return names;
}

std::string Join(const std::string& dir, const std::string& name)
{
    char sep = IsHost(dir) ? '/' : '\\';
    // A root such as "C:\" or "/" already ends in its separator and must not get a second one.
    if (!dir.empty() && IsSeparator(dir.back()))
        return dir + name;
    return dir + sep + name;
}

// Answers "" for a root, which is what ends the loops that climb to an existing folder.
std::string ParentOf(const std::string& dir)
{
    std::string root;
    auto parts = Components(dir, root);
    if (parts.empty())
        return {};
    return Assemble(root, parts, parts.size() - 1);
}

bool DirExists(const std::string& path)
{
    DosFileStatus st;
    return DosGetFileStatus(path, st) == 0 && (st.attributes & _A_SUBDIR);
}

// A folder of that name answers false as well, so false does not mean that the name is free.
bool FileExists(const std::string& path)
{
    DosFileStatus st;
    return DosGetFileStatus(path, st) == 0 && !(st.attributes & _A_SUBDIR);
}

// A name the file system can hold: no characters DOS names cannot hold, components
// within 255 bytes, the whole path within the old limit.
bool ValidPath(const std::string& path)
{
    // The limit counts the terminating zero, so the longest path let through has 259 characters.
    if (path.empty() || path.size() >= kMaxPath || IsSeparator(path.back()))
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        // Unsigned, so that characters above 127 do not turn negative and pass for control
        // characters.
        auto c = static_cast<unsigned char>(path[i]);
        if (c < 32 || std::strchr("\"*?<>|", c))
            return false;
        // A colon may stand only after the drive letter, at index 1.
        if (c == ':' && i != 1)
            return false;
    }
    std::string root;
    for (const std::string& part : Components(path, root))
        if (part.size() > 255)
            return false;
    return true;
}

// "*.a; *.b ;" gives "*.a" and "*.b": spaces around a pattern and empty entries are dropped. An
// empty list gives no patterns, and Refill then shows no files.
std::vector<std::string> SplitPatterns(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string p = list.substr(start, end - start);
        while (!p.empty() && p.front() == ' ')
            p.erase(0, 1);
        while (!p.empty() && p.back() == ' ')
            p.pop_back();
        if (!p.empty())
            out.push_back(p);
        start = end + 1;
    }
    return out;
}

// The state of one running dialog. The window reaches it through its dialog user data and
// FileDialogFolder through RunningDialogs, so it must outlive the window. `dlg` is set at
// WM_INITDIALOG, before Init uses it.
struct FileDialog {
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    bool multi = false;
    bool ownTemplate = true;
    HWND dlg;
    std::string title;
    // Either a host path or a DOS path; SelectPlace and Written read the drive from the start of a
    // DOS one.
    std::string dir;
    // May list several patterns separated by semicolons. The type combo, a typed wildcard and the
    // initial file name can each replace it.
    std::string pattern = "*.*";
    // Description and pattern list, in the order of the type combo, whose index is used to look up
    // an entry here.
    std::vector<std::pair<std::string, std::string>> filters;
    std::vector<Place> places;  // the drive combo's entries
    UINT lbselMsg = 0, fileOkMsg = 0, helpMsg = 0;
    std::string namesLeftOutSaid;  // the folder whose unshowable names were last reported

    // Tests the flag and not the pointer: a hook set without OFN_ENABLEHOOK is not called.
    UINT Hook(UINT msg, WPARAM w, LPARAM l) const
    {
        return (ofn->Flags & OFN_ENABLEHOOK) ? CallHook(ofn->lpfnHook, dlg, msg, w, l) : 0;
    }
    // The hook's answer is ignored, since this is a notice and not a question. Index 3 with
    // CD_LBSELADD (2) travels as 0x00020003, the index in the low word.
    void NotifySelection(int listId, LRESULT index, WORD code) const
    {
        Hook(lbselMsg, static_cast<WPARAM>(listId), MAKELONG(static_cast<WORD>(index), code));
    }
    void Say(UINT id, const std::string& arg) const
    {
        MessageBox(dlg, FormatWith(OwnString(id), arg).c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
    bool Ask(UINT id, const std::string& arg) const
    {
        return MessageBox(dlg, FormatWith(OwnString(id), arg).c_str(), title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) ==
               IDYES;
    }
    // Outer spaces go, so that a box holding nothing but spaces counts as empty in OnOK. Inner
    // spaces stay, because names may hold them.
    std::string EditText() const
    {
        char buffer[1024] = {};
        GetDlgItemText(dlg, CDC_EDT1, buffer, sizeof buffer);
        std::string s = buffer;
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }

    void Init();
    void FillPlaces();
    void SelectPlace();
    void Refill();
    bool ChangeDir(const std::string& to);
    // The path a typed name stands for, as it is written (".." kept) and made whole.
    std::string Written(const std::string& typed) const;
    // With "C:\DOCS" shown, "..\A.TXT" is written out as "C:\DOCS\..\A.TXT" and resolves to
    // "C:\A.TXT".
    std::string Resolve(const std::string& typed) const { return Canonical(Written(typed)); }
    bool KeepCurrentFolder();
    void OnOK();
    void OpenDirItem(LRESULT index);
    void OnFileSelection();
    bool Finish(const std::string& result, const std::string& folder, const std::string& firstName);
};

void FileDialog::FillPlaces()
{
    places.clear();
    SendDlgItemMessage(dlg, CDC_CMB2, CB_RESETCONTENT, 0, 0);
    for (const DriveMapping& m : GetDriveMappings()) {
        // Keeps the letter as the mapping gives it; SelectPlace compares it with an upper-case
        // letter, while the visible text uses the lower-case one.
        std::string root = std::string(1, m.letter) + ":\\";
        std::string text = std::string(1, AnsiLowerChar(m.letter)) + ":";
        if (!m.label.empty())
            text += " [" + m.label + "]";
        places.push_back(Place{text, root});
    }
    for (const Place& p : UserPlaces())
        places.push_back(p);
    // Added in the order of `places`, because the combo's index is later used as an index into
    // that vector; the combo must not sort its entries.
    for (const Place& p : places)
        SendDlgItemMessage(dlg, CDC_CMB2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.label.c_str()));
}

void FileDialog::SelectPlace()
{
    // The drive of a DOS folder, else the place with the longest matching root.
    int best = -1;
    // The longest root wins: "/home/ann/Pictures/x" lies below both "/home/ann" (9) and
    // "/home/ann/Pictures" (18), and the second is selected.
    size_t bestLength = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string& root = places[i].path;
        // The added slash keeps "/home/annex" from counting as a folder below "/home/ann".
        bool match = IsHost(dir) ? (dir == root || dir.rfind(root + "/", 0) == 0)
                                 : (!IsHost(root) && AnsiUpperChar(dir[0]) == root[0]);
        if (match && root.size() > bestLength) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    // Without a match the index is still -1, which clears the combo's selection.
    SendDlgItemMessage(dlg, CDC_CMB2, CB_SETCURSEL, static_cast<WPARAM>(best), 0);
}

void FileDialog::Refill()
{
    std::vector<std::string> files, dirs;
    DosFindData fd;
    std::vector<std::string> patterns = SplitPatterns(pattern);
    // Names this dialog cannot show so that they open the entry they name (another script,
    // not UTF-8, a backslash in the name) are left out, and the folder says so once.
    int leftOut = 0;
    // Lists the whole folder and not just the pattern's files: subfolders must show whatever the
    // filter says, and one pass then serves several patterns.
    for (WORD rc = DosFindFirst(Join(dir, "*.*"), _A_SUBDIR | _A_RDONLY, fd); rc == 0; rc = DosFindNext(fd)) {
        if (!fd.exactName) {
            ++leftOut;
            continue;
        }
        if (fd.attrib & _A_SUBDIR) {
            if (fd.name != "." && fd.name != "..")
                dirs.push_back(fd.name);
            continue;
        }
        for (const std::string& p : patterns)
            if (DosWildcardMatch(p, fd.name)) {
                // Stops at the first matching pattern, so that "*.a;*.*" does not list a file
                // twice.
                files.push_back(fd.name);
                break;
            }
    }
    DosFindClose(fd);
    auto byName = [](const std::string& a, const std::string& b) { return lstrcmpi(a.c_str(), b.c_str()) < 0; };
    std::sort(files.begin(), files.end(), byName);
    std::sort(dirs.begin(), dirs.end(), byName);

    // The file list is emptied and filled with redrawing off; turning it back on comes
    // last, so a subclassed list can add entries of its own at that point.
    HWND list = GetDlgItem(dlg, CDC_LST1);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& f : files)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);

    // The directory list: the folder's path from its root, then its subfolders. Item
    // data: 1 + the level for the path's entries, 0 for subfolders.
    HWND dirList = GetDlgItem(dlg, CDC_LST2);
    SendMessage(dirList, WM_SETREDRAW, FALSE, 0);
    SendMessage(dirList, LB_RESETCONTENT, 0, 0);
    std::string root;
    auto parts = Components(dir, root);
    LRESULT at = SendMessage(dirList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root.c_str()));
    SendMessage(dirList, LB_SETITEMDATA, static_cast<WPARAM>(at), 1);
    for (size_t i = 0; i < parts.size(); ++i) {
        at = SendMessage(dirList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(parts[i].c_str()));
        // For "C:\A\B" the root has 1, A has 2 and B has 3. OpenDirItem subtracts 1 to get the
        // number of parts to keep.
        SendMessage(dirList, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 2));
    }
    // The last path entry is the shown folder. It must be noted before the subfolders are added,
    // as they reuse `at`.
    LRESULT current = at;
    for (const std::string& d : dirs) {
        at = SendMessage(dirList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
        SendMessage(dirList, LB_SETITEMDATA, static_cast<WPARAM>(at), 0);
    }
    SendMessage(dirList, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
    SendMessage(dirList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(dirList, nullptr, TRUE);

    SetDlgItemText(dlg, CDC_STC1, dir.c_str());
    SelectPlace();
    // Only the last reported folder is remembered, so refilling the same folder stays quiet, while
    // coming back after another folder has reported says it again.
    if (leftOut > 0 && namesLeftOutSaid != dir) {
        namesLeftOutSaid = dir;
        Say(kMsgNamesLeftOut, dir);
    }
}

bool FileDialog::ChangeDir(const std::string& to)
{
    // The check comes before any change, so a false answer leaves the folder, the lists and the
    // working directory as they were.
    std::string target = Canonical(to);
    if (!DirExists(target))
        return false;
    dir = target;
    // The working directory follows only drive folders. While a host folder is shown it stays at
    // the last drive folder, so it can differ from `dir`.
    if (!IsHost(dir))
        _chdir(dir.c_str());
    Refill();
    // Comes after Refill, so that the hook finds the new folder's entries in the lists.
    NotifySelection(CDC_LST2, SendDlgItemMessage(dlg, CDC_LST2, LB_GETCURSEL, 0, 0), CD_LBSELCHANGE);
    return true;
}

std::string FileDialog::Written(const std::string& typed) const
{
    // With "C:\DOCS" shown, "A.TXT" becomes "C:\DOCS\A.TXT" and "\A.TXT" becomes "C:\A.TXT", while
    // "/tmp/x" is taken as a host path. With a host folder shown, "\tmp" means "/tmp".
    if (typed.size() >= 2 && typed[1] == ':') {
        if (typed.size() > 2 && IsSeparator(typed[2]))
            return typed;
        // "C:NAME" is below drive C's current folder, as the system reads it.
        std::string current = GetCurrentDirectoryString(typed[0]);
        if (current.empty())
            current = std::string(1, typed[0]) + ":\\";
        // A bare "D:" gives that drive's current folder with a separator at its end, which
        // Canonical drops.
        return Join(current, typed.substr(2));
    }
    if (!typed.empty() && IsSeparator(typed[0])) {
        if (typed[0] == '/' || IsHost(dir))
            return typed[0] == '/' ? typed : "/" + typed.substr(1);
        return dir.substr(0, 2) + typed;
    }
    return Join(dir, typed);
}

// A folder deleted while the dialog showed it: say so and show the nearest one left.
bool FileDialog::KeepCurrentFolder()
{
    // True only when the folder was still there. After a successful move to another folder the
    // answer is false too, because the lists have changed and the caller's index or name no longer
    // belongs to them.
    if (DirExists(dir))
        return true;
    Say(kMsgFolderGone, dir);
    std::string up = dir;
    while (!up.empty() && !DirExists(up))
        up = ParentOf(up);
    // Not even the root was left, so the process's current directory is the last thing to try.
    if (up.empty())
        up = GetCurrentDirectoryString();
    // With nowhere to go both lists are emptied, so that no entry of the lost folder can still be
    // chosen.
    if (!ChangeDir(up)) {
        SendDlgItemMessage(dlg, CDC_LST1, LB_RESETCONTENT, 0, 0);
        SendDlgItemMessage(dlg, CDC_LST2, LB_RESETCONTENT, 0, 0);
    }
    return false;
}

void FileDialog::Init()
{
    const OPENFILENAME& o = *ofn;
    // The caller's title, else the standard one; a template of the caller's keeps its own.
    if (o.lpstrTitle || ownTemplate) {
        title = o.lpstrTitle ? o.lpstrTitle : OwnString(save ? kTitleSave : kTitleOpen);
        SetWindowText(dlg, title.c_str());
    } else {
        char caption[256] = {};
        GetWindowText(dlg, caption, sizeof caption);
        title = caption;
    }
    lbselMsg = RegisterWindowMessage(LBSELCHSTRING);
    fileOkMsg = RegisterWindowMessage(FILEOKSTRING);
    helpMsg = RegisterWindowMessage(HELPMSGSTRING);

    // Filters: description and pattern pairs up to an empty description.
    for (const char* p = o.lpstrFilter; p && *p;) {
        std::string description = p;
        // Steps over the terminating zero as well. For "Text\0*.TXT\0\0" `p` goes to "*.TXT" and
        // then to the empty description that ends the loop.
        p += description.size() + 1;
        std::string patterns = p;
        p += patterns.size() + 1;
        filters.emplace_back(description, patterns);
        // An empty pattern means that the closing zeros came early, as in "Text\0\0". `p` is
        // already behind the list then, and another round would read beyond it.
        if (patterns.empty())
            break;
    }
    for (const auto& f : filters)
        SendDlgItemMessage(dlg, CDC_CMB1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
    // nFilterIndex counts from 1, so 2 means filters[1]; 0 or a number past the end selects the
    // first filter.
    size_t index = o.nFilterIndex >= 1 && o.nFilterIndex <= filters.size() ? o.nFilterIndex - 1 : 0;
    if (!filters.empty()) {
        SendDlgItemMessage(dlg, CDC_CMB1, CB_SETCURSEL, index, 0);
        pattern = filters[index].second;
    }

    // The initial file may carry a folder (and a pattern); the initial folder comes next,
    // the current directory last.
    std::string file = o.lpstrFile ? std::string(o.lpstrFile, strnlen(o.lpstrFile, o.nMaxFile)) : "";
    std::string fileDir, name = file;
    // The separator or colon stays with the folder: "C:\DOCS\*.TXT" splits into "C:\DOCS\" and
    // "*.TXT". From "C:*.TXT" the folder is "C:", which Resolve reads as that drive's current
    // folder.
    size_t cut = file.find_last_of("\\/:");
    if (cut != std::string::npos) {
        fileDir = file.substr(0, cut + 1);
        name = file.substr(cut + 1);
    }
    // A wildcard in the initial name takes the place of the selected filter's pattern for the
    // first listing; the type combo still shows the filter.
    if (HasWildcards(name)) {
        pattern = name;
    }
    std::vector<std::string> candidates;
    if (!fileDir.empty())
        candidates.push_back(Resolve(fileDir));
    if (o.lpstrInitialDir && *o.lpstrInitialDir)
        candidates.push_back(Canonical(o.lpstrInitialDir));
    candidates.push_back(GetCurrentDirectoryString());
    dir.clear();
    for (const std::string& c : candidates)
        if (DirExists(c)) {
            dir = c;
            break;
        }
    // No candidate exists, so climb from the current directory to the nearest folder that does.
    // "C:\" is the last resort and is taken without a check.
    if (dir.empty()) {
        std::string up = candidates.back();
        while (!up.empty() && !DirExists(up))
            up = ParentOf(up);
        dir = up.empty() ? "C:\\" : up;
    }
    if (!IsHost(dir))
        _chdir(dir.c_str());

    SendDlgItemMessage(dlg, CDC_EDT1, EM_LIMITTEXT, kMaxPath - 1, 0);
    SetDlgItemText(dlg, CDC_EDT1, name.empty() ? pattern.c_str() : name.c_str());
    if (o.Flags & OFN_HIDEREADONLY)
        ShowWindow(GetDlgItem(dlg, CDC_CHX1), SW_HIDE);
    // Set even when the box is hidden, because Finish reads the box back into OFN_READONLY: with
    // OFN_HIDEREADONLY the caller's flag comes back unchanged unless something else alters the
    // box.
    CheckDlgButton(dlg, CDC_CHX1, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (!(o.Flags & OFN_SHOWHELP))
        ShowWindow(GetDlgItem(dlg, CDC_HELP), SW_HIDE);
    // The places must be in the combo before Refill, which ends by selecting one of them; Refill
    // also needs `dir` and `pattern`, settled above.
    FillPlaces();
    Refill();
}

void FileDialog::OpenDirItem(LRESULT index)
{
    if (index < 0)
        return;
    // When the folder has vanished the list was rebuilt or emptied, and `index` no longer names
    // the entry that was meant.
    if (!KeepCurrentFolder())
        return;
    LPARAM level = SendDlgItemMessage(dlg, CDC_LST2, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    std::string target;
    if (level > 0) {
        std::string root;
        auto parts = Components(dir, root);
        // In "C:\A\B" the entry A carries 2, so one part is kept and the target is "C:\A"; the
        // root carries 1 and keeps none.
        target = Assemble(root, parts, static_cast<size_t>(level - 1));
    } else {
        char name[kMaxPath] = {};
        // LB_GETTEXT takes no buffer size, so the length must be checked before the text is
        // fetched.
        if (SendDlgItemMessage(dlg, CDC_LST2, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) >=
            static_cast<LRESULT>(sizeof name))
            return;
        SendDlgItemMessage(dlg, CDC_LST2, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
        target = Join(dir, name);
    }
    if (!ChangeDir(target))
        KeepCurrentFolder();
}

void FileDialog::OnFileSelection()
{
    HWND list = GetDlgItem(dlg, CDC_LST1);
    // Sizes its buffer from LB_GETTEXTLEN, since LB_GETTEXT is not told how much room there is. A
    // negative length, the error answer, counts as 0.
    auto textOf = [&](LRESULT i) {
        std::string s(static_cast<size_t>(std::max<LRESULT>(0, SendMessage(list, LB_GETTEXTLEN, i, 0))), '\0');
        std::vector<char> buffer(s.size() + 1);
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
        return std::string(buffer.data());
    };
    if (!multi) {
        LRESULT i = SendMessage(list, LB_GETCURSEL, 0, 0);
        if (i < 0)
            return;
        SetDlgItemText(dlg, CDC_EDT1, textOf(i).c_str());
        NotifySelection(CDC_LST1, i, CD_LBSELCHANGE);
        return;
    }
    // The text is built anew from the whole selection at each change, so the names stand in list
    // order and not in the order they were picked.
    std::string names;
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0)
            continue;
        if (!names.empty())
            names += ' ';
        names += Quoted(textOf(i));
    }
    SetDlgItemText(dlg, CDC_EDT1, names.c_str());
    // The caret stands on the item just acted on, and whether that item is selected now tells an
    // addition from a removal.
    LRESULT caret = SendMessage(list, LB_GETCARETINDEX, 0, 0);
    bool selected = caret >= 0 && SendMessage(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0;
    NotifySelection(CDC_LST1, caret, selected ? CD_LBSELADD : CD_LBSELSUB);
}

// Writes the answer into the caller's record; false (with the error set) when it does
// not fit. A multiple selection that does not fit keeps the whole names that do.
bool FileDialog::Finish(const std::string& result, const std::string& folder, const std::string& firstName)
{
    OPENFILENAME& o = *ofn;
    // Strictly less, as the zero needs a place too: a 12-character path needs nMaxFile of at least
    // 13.
    bool fits = result.size() < o.nMaxFile;
    std::string stored = result;
    if (!fits) {
        // A single path is not cut, and a buffer that cannot hold the folder is of no use either;
        // in both cases the caller's record stays as it was.
        if (!multi || folder.size() + 1 >= o.nMaxFile) {
            SetExtendedError(FNERR_BUFFERTOOSMALL);
            return false;
        }
        // Cut only between names: at a space outside the quotes of a name that holds one.
        size_t end = folder.size();
        bool quoted = false;
        for (size_t i = folder.size(); i < stored.size() && i < o.nMaxFile; ++i) {
            if (stored[i] == '"')
                quoted = !quoted;
            else if (stored[i] == ' ' && !quoted)
                end = i;
        }
        // With nMaxFile 12, the answer C:\D A.TXT "B C.TXT" is cut at index 10 and leaves "C:\D
        // A.TXT". `end` is below nMaxFile, so the zero fits as well.
        stored.resize(end);
    }
    std::memcpy(o.lpstrFile, stored.c_str(), stored.size() + 1);
    // For "C:\D\A.TXT" this is 10 - 5 = 5, the index of the A; the extension then begins at 5 + 1
    // + 1 = 7.
    o.nFileOffset = static_cast<WORD>(result.size() - firstName.size());
    if (multi && result.find(' ') != std::string::npos)
        o.nFileOffset = static_cast<WORD>(folder.size() + 1);
    size_t dot = firstName.rfind('.');
    o.nFileExtension = dot == std::string::npos ? 0 : static_cast<WORD>(o.nFileOffset + dot + 1);
    if (o.lpstrFileTitle && o.nMaxFileTitle > 0) {
        // A title that is too long is cut without an error, leaving one place for the zero.
        size_t n = std::min<size_t>(firstName.size(), o.nMaxFileTitle - 1);
        std::memcpy(o.lpstrFileTitle, firstName.data(), n);
        o.lpstrFileTitle[n] = 0;
    }
    // Without a selected type the caller's nFilterIndex is left alone.
    LRESULT type = SendDlgItemMessage(dlg, CDC_CMB1, CB_GETCURSEL, 0, 0);
    if (type >= 0)
        o.nFilterIndex = static_cast<DWORD>(type + 1);
    if (IsDlgButtonChecked(dlg, CDC_CHX1) == BST_CHECKED)
        o.Flags |= OFN_READONLY;
    else
        o.Flags &= ~OFN_READONLY;
    std::string ext = o.lpstrDefExt ? o.lpstrDefExt : "";
    if (ext.rfind("*.", 0) == 0)
        ext.erase(0, 2);
    std::string given = dot == std::string::npos ? "" : firstName.substr(dot + 1);
    // Case does not count, so "BMP" agrees with "bmp". Without a default extension the flag is
    // cleared.
    if (!ext.empty() && lstrcmpi(given.c_str(), ext.c_str()) != 0)
        o.Flags |= OFN_EXTENSIONDIFFERENT;
    else
        o.Flags &= ~OFN_EXTENSIONDIFFERENT;
    // Only a cut multiple selection gets here. The error comes after the rest of the record is
    // filled, so the caller still finds the names that fitted.
    if (!fits) {
        SetExtendedError(FNERR_BUFFERTOOSMALL);
        return false;
    }
    return true;
}

// Every refusal returns with the dialog still open. The order matters: a wildcard only changes the
// listing, several names are handled on their own, and a single name that turns out to be a folder
// is opened, not answered.
void FileDialog::OnOK()
{
    const OPENFILENAME& o = *ofn;
    HWND dirList = GetDlgItem(dlg, CDC_LST2);
    // With the focus in the directory list, OK opens the selected folder and the name box is not
    // read.
    if (GetFocus() == dirList) {
        OpenDirItem(SendMessage(dirList, LB_GETCURSEL, 0, 0));
        return;
    }
    std::string typed = EditText();
    if (typed.empty()) {
        MessageBeep(0);
        return;
    }
    // Typed names are mostly relative to the shown folder, so it must still exist before they are
    // resolved.
    if (!KeepCurrentFolder())
        return;
    bool validate = !(o.Flags & OFN_NOVALIDATE);

    if (HasWildcards(typed)) {
        size_t cut = typed.find_last_of("\\/:");
        std::string newPattern = cut == std::string::npos ? typed : typed.substr(cut + 1);
        if (cut != std::string::npos) {
            // "D:\DOCS\*.TXT" moves to "D:\DOCS" and then lists with "*.TXT".
            std::string target = Resolve(typed.substr(0, cut + 1));
            if (!ChangeDir(target)) {
                Say(kMsgNoPath, typed);
                return;
            }
        }
        pattern = newPattern;
        SetDlgItemText(dlg, CDC_EDT1, pattern.c_str());
        // ChangeDir listed the folder with the old pattern, so the list must be filled once more.
        Refill();
        return;
    }

    // Several names typed or selected (multiple selection): the folder, then the names.
    std::vector<std::string> names;
    if (multi && typed.find_first_of(" \"") != std::string::npos) {
        // One file whose name holds spaces, typed without quotes, is that file.
        if (typed.find('"') == std::string::npos && FileExists(Resolve(typed)))
            names.push_back(typed);
        else
            names = SplitNames(typed);
        // A single name goes on below like an ordinary one, now without its quotes: "MY FILE.TXT"
        // in quotes becomes the plain name.
        if (names.size() == 1)
            typed = names.front();
    }
    if (names.size() > 1) {
        // The answer keeps a name with spaces in quotes, so that it reads back whole.
        std::string result = dir;
        for (const std::string& n : names) {
            std::string full = Join(dir, n);
            // The answer holds one folder for all the names, so with validation on a name may not
            // bring a path of its own.
            if (validate && (!ValidPath(full) || n.find_first_of("\\/:") != std::string::npos)) {
                Say(kMsgInvalidName, n);
                return;
            }
            if ((o.Flags & OFN_FILEMUSTEXIST) && !FileExists(full)) {
                Say(kMsgNoFile, n);
                return;
            }
            // Gives for example C:\D A.TXT "B C.TXT": the folder first, then the names, each after
            // one space.
            result += " " + Quoted(n);
        }
        bool ok = Finish(result, dir, names.front());
        // The hook is asked after Finish so that it can read the completed record. If it refuses,
        // the dialog stays open, though the record already holds this choice.
        if (ok && Hook(fileOkMsg, 0, reinterpret_cast<LPARAM>(ofn)))
            return;
        // IDABORT makes RunFileDialog answer FALSE with the error that Finish has set.
        EndDialog(dlg, ok ? IDOK : IDABORT);
        return;
    }

    std::string full = Resolve(typed);
    if (validate && !ValidPath(full)) {
        Say(kMsgInvalidName, typed);
        return;
    }
    // Must look at the text as written, because `full` has already lost its ".." parts and the
    // folders before them.
    if (!ThroughExistingFolders(Written(typed))) {
        Say(kMsgNoPath, typed);
        return;
    }
    if (DirExists(full)) {
        ChangeDir(full);
        SetDlgItemText(dlg, CDC_EDT1, pattern.c_str());
        return;
    }
    std::string folder = ParentOf(full);
    std::string name = full.substr(full.find_last_of("\\/") + 1);
    if (!DirExists(folder)) {
        // With OFN_NOVALIDATE and without OFN_PATHMUSTEXIST, a path in a missing folder is let
        // through.
        if (validate || (o.Flags & OFN_PATHMUSTEXIST)) {
            Say(kMsgNoPath, typed);
            return;
        }
    }
    std::string ext = o.lpstrDefExt ? o.lpstrDefExt : "";
    if (ext.rfind("*.", 0) == 0)
        ext.erase(0, 2);
    else if (ext.rfind('.', 0) == 0)
        ext.erase(0, 1);
    // Any dot in the name holds the default extension back, even a last one: "A." stays as typed.
    if (!ext.empty() && name.find('.') == std::string::npos) {
        std::string with = full + "." + ext;
        // Saving "A" with "txt" gives "A.txt". Opening does the same unless "A" exists and "A.txt"
        // does not; then the file is taken as typed.
        if (save || !FileExists(full) || FileExists(with)) {
            full = with;
            name += "." + ext;
        }
    }
    // Checked again because the extension makes the path longer: 256 characters pass the first
    // time, but with ".txt" they are 260 and too many.
    if (validate && !ValidPath(full)) {
        Say(kMsgInvalidName, typed);
        return;
    }
    // Asked only now, so that the prompts and checks below concern the name with its extension.
    bool exists = FileExists(full);
    if (!save) {
        if ((o.Flags & OFN_FILEMUSTEXIST) && !exists) {
            Say(kMsgNoFile, full);
            return;
        }
        if ((o.Flags & OFN_CREATEPROMPT) && !exists && !Ask(kMsgCreate, full))
            return;
    } else {
        // The prompts come before Finish, so answering No leaves the caller's record untouched and
        // the dialog open.
        if ((o.Flags & OFN_OVERWRITEPROMPT) && exists && !Ask(kMsgReplace, full))
            return;
        if ((o.Flags & OFN_CREATEPROMPT) && !exists && !Ask(kMsgCreate, full))
            return;
        // Whether the file could be made is asked of the folder; nothing is created.
        if (validate && !(o.Flags & OFN_NOTESTFILECREATE) && !exists && _access(folder.c_str(), 2) != 0) {
            Say(kMsgNotWritable, folder);
            return;
        }
    }
    bool ok = Finish(full, folder, name);
    if (ok && Hook(fileOkMsg, 0, reinterpret_cast<LPARAM>(ofn)))
        return;
    EndDialog(dlg, ok ? IDOK : IDABORT);
}

BOOL FileDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* fd = reinterpret_cast<FileDialog*>(GetDialogUserData(hwnd));
    if (msg == WM_INITDIALOG) {
        fd = reinterpret_cast<FileDialog*>(lParam);
        // Stored before Init runs, so that messages arriving while Init fills the controls already
        // find their dialog.
        SetDialogUserData(hwnd, lParam);
        fd->dlg = hwnd;
        fd->Init();
        // The hook gets WM_INITDIALOG after Init, with the controls filled, and its lParam is the
        // caller's record, not the FileDialog. Its answer becomes the answer about the focus.
        BOOL focus = TRUE;
        if (fd->ofn->Flags & OFN_ENABLEHOOK)
            focus = static_cast<BOOL>(fd->Hook(WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(fd->ofn)));
        // The first notice shows the folder the dialog opened in.
        fd->NotifySelection(CDC_LST2, SendDlgItemMessage(hwnd, CDC_LST2, LB_GETCURSEL, 0, 0), CD_LBSELCHANGE);
        return focus;
    }
    // Messages that come before WM_INITDIALOG have no dialog state yet, and the hook does not see
    // them.
    if (!fd)
        return FALSE;
    if (fd->Hook(msg, wParam, lParam))
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    // Here wParam is the bare control id, and the notification code sits in the high word of
    // lParam.
    WORD code = HIWORD(static_cast<DWORD>(lParam));
    switch (wParam) {
    case IDOK: fd->OnOK(); return TRUE;
    case IDCANCEL: EndDialog(hwnd, IDCANCEL); return TRUE;
    case CDC_HELP:
        if (fd->ofn->hwndOwner)
            SendMessage(fd->ofn->hwndOwner, fd->helpMsg, WPARAM(hwnd.value), reinterpret_cast<LPARAM>(fd->ofn));
        return TRUE;
    case CDC_LST1:
        // Selecting puts the name into the edit box, and a double click then acts as OK on that
        // text, so it relies on the selection notice having come first.
        if (code == LBN_SELCHANGE)
            fd->OnFileSelection();
        else if (code == LBN_DBLCLK)
            fd->OnOK();
        return TRUE;
    case CDC_LST2:
        // A single click only tells the hook; the folder is opened by a double click.
        if (code == LBN_SELCHANGE)
            fd->NotifySelection(CDC_LST2, SendDlgItemMessage(hwnd, CDC_LST2, LB_GETCURSEL, 0, 0), CD_LBSELCHANGE);
        else if (code == LBN_DBLCLK)
            fd->OpenDirItem(SendDlgItemMessage(hwnd, CDC_LST2, LB_GETCURSEL, 0, 0));
        return TRUE;
    case CDC_CMB1:
        if (code == CBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessage(hwnd, CDC_CMB1, CB_GETCURSEL, 0, 0);
            if (i >= 0 && static_cast<size_t>(i) < fd->filters.size()) {
                fd->pattern = fd->filters[static_cast<size_t>(i)].second;
                std::string typed = fd->EditText();
                // A file name already typed survives a change of filter; only an empty box or an
                // old pattern is replaced.
                if (typed.empty() || HasWildcards(typed))
                    SetDlgItemText(hwnd, CDC_EDT1, fd->pattern.c_str());
                // If the folder is gone, KeepCurrentFolder does the refilling itself when it
                // moves, already with the new pattern.
                if (fd->KeepCurrentFolder())
                    fd->Refill();
                fd->NotifySelection(CDC_CMB1, i, CD_LBSELCHANGE);
            }
        }
        return TRUE;
    case CDC_CMB2:
        if (code == CBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessage(hwnd, CDC_CMB2, CB_GETCURSEL, 0, 0);
            if (i >= 0 && static_cast<size_t>(i) < fd->places.size()) {
                std::string target = fd->places[static_cast<size_t>(i)].path;
                // Choosing a drive goes to that drive's current folder if it exists, else to its
                // root; a place such as the home folder is opened directly.
                if (!IsHost(target)) {
                    std::string current = GetCurrentDirectoryString(target[0]);
                    if (!current.empty() && DirExists(current))
                        target = current;
                }
                if (!fd->ChangeDir(target)) {
                    fd->Say(kMsgNoPath, target);
                    // The combo already shows the failed choice, so it is set back to the place of
                    // the folder still shown.
                    fd->SelectPlace();
                }
            }
        }
        return TRUE;
    default: return FALSE;
    }
}

// The open and save dialogs running now, innermost last.
std::vector<const FileDialog*>& RunningDialogs()
{
    static std::vector<const FileDialog*> running;
    return running;
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save)
{
    // Cleared first, so that 0 after a FALSE answer means the user cancelled and not some earlier
    // failure.
    SetExtendedError(0);
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAME)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    FileDialog fd;
    fd.ofn = ofn;
    fd.save = save;
    // Multiple selection exists only for opening; when saving, the flag is ignored.
    fd.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    fd.ownTemplate = !(ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE));
    orv::res::DialogTemplate t;
    HINSTANCE from;
    DWORD error = ChooseTemplate(ofn->Flags & OFN_ENABLETEMPLATEHANDLE, ofn->Flags & OFN_ENABLETEMPLATE, ofn->hInstance,
                                 ofn->lpTemplateName, fd.multi ? CDT_MULTIFILEOPEN : CDT_FILEOPEN, t, from);
    if (error) {
        SetExtendedError(error);
        return FALSE;
    }
    // Taken before the dialog starts, because Init and ChangeDir move the working directory.
    std::string cwd = GetCurrentDirectoryString();
    // Points at the local `fd`, so it must be removed again before this function returns. A hook
    // may run a second file dialog meanwhile; that one pushes and pops on top of this one.
    RunningDialogs().push_back(&fd);
    int result = DialogBoxIndirectParam(from, &t, ofn->hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&fd));
    RunningDialogs().pop_back();
    // Done after a cancel or a failure too. Without the flag, the process stays in the last drive
    // folder browsed.
    if ((ofn->Flags & OFN_NOCHANGEDIR) && !cwd.empty())
        _chdir(cwd.c_str());
    if (result == -1) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    // IDCANCEL and IDABORT both answer FALSE; the stored error tells them apart.
    return result == IDOK;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }

short GetFileTitle(LPCSTR file, LPSTR title, WORD size)
{
    if (!file || !*file)
        return -1;
    std::string path = file;
    if (IsSeparator(path.back()) || path.back() == ':' || HasWildcards(path))
        return -1;
    for (unsigned char c : path)
        if (c < 32 || std::strchr("\"<>|", c))
            return -1;
    size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // "A.TXT" with a size of 5 answers 6, the zero included. A null `title` gets the needed size
    // too, and the number is held within what a short can carry.
    if (name.size() + 1 > size || !title)
        return static_cast<short>(std::min<size_t>(name.size() + 1, 0x7FFF));
    std::memcpy(title, name.c_str(), name.size() + 1);
    return 0;
}

namespace orv::commdlg {

std::string FileDialogFolder(HWND dialog)
{
    // A dialog is entered before its window exists, so a null argument must not be compared with
    // its `dlg`.
    for (const FileDialog* fd : RunningDialogs())
        if (dialog && fd->dlg == dialog)
            return fd->dir;
    return {};
}

std::vector<Place> UserPlaces()
{
    std::vector<Place> out;
    std::string home;
    // $HOME comes first, and the user database is asked only when it is unset or empty.
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = getpwuid(getuid()))
        home = pw->pw_dir;
    if (home.empty())
        return out;
    // Without trailing slashes the comparison with `home` below works and the joined paths get no
    // double slash; a bare "/" is kept.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // Leaves out folders that do not exist and paths already listed, so when two entries name one
    // folder the first label stays.
    auto add = [&](const std::string& label, const std::string& hostPath) {
        std::string path = HostPathToDos(hostPath);
        if (!DirExists(path))
            return;
        for (const Place& p : out)
            if (p.path == path)
                return;
        out.push_back(Place{label, path});
    };
    std::string homeLabel = OwnString(kHome);
    add(homeLabel.empty() ? "Home" : homeLabel, home);

    std::string config;
    // A relative $XDG_CONFIG_HOME is ignored in favour of ".config" in the home folder.
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else
        config = home + "/.config";
    // If the file cannot be opened the loop does not run, and the home folder is the one place
    // offered.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // XDG_PICTURES_DIR="$HOME/Pictures"
        size_t eq = line.find('=');
        if (line.rfind("XDG_", 0) != 0 || eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // "$HOME/Pictures" loses its first five characters and becomes, say, "/home/ann/Pictures".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // An entry that points at the home folder itself adds nothing, as that folder is listed
        // already.
        if (value.empty() || value[0] != '/' || value == home || value == home + "/")
            continue;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // The label is the folder's own last name, "Pictures" for "/home/ann/Pictures", and not
        // the key in the file.
        add(value.substr(value.find_last_of('/') + 1), value);
    }
    return out;
}

}  // namespace orv::commdlg
