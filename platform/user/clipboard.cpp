/*
 * Keeps the clipboard as one static list of formats with their data and exchanges it with the
 * desktop's text clipboard and with a file shared between the user's programs. Opening first takes
 * in what changed outside; writing marks the store changed, and closing then sends the text and
 * the shareable bytes out. An entry without data is a promise that the owner window fulfils when
 * the data is asked for. The last text and the last file state are remembered, so the program does
 * not take its own output for news. There is no locking.
 */
#include "platform/user/clipboard.h"

#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/memory.h"
#include "platform/user/clipboardstore.h"
#include "platform/user/wm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A format appears once at most: the places that add to a filled list look for it first.
struct Entry {
    UINT format = 0;
    HGLOBAL data;  // null while promised
};

struct Store {
    std::vector<Entry> entries;  // in the order they were put on
    // Null while closed, and also while opened without a window, so the flag below decides whether
    // it is open.
    HWND openBy;
    bool open = false;
    bool openedNull = false;  // opened with no window (may still read and write)
    // The window that last emptied the clipboard, asked to render promises and told when its
    // contents go. Null once the contents came from outside.
    HWND owner;
    bool changed = false;
    // Set while the owner is asked to render. It permits writing to a closed clipboard and keeps
    // Render from starting again inside itself.
    bool rendering = false;
    std::string sentText;  // the desktop text as we last put it there or took it
    // Names by registered id. The shared file needs them, since it carries registered formats by
    // name.
    std::vector<std::pair<UINT, std::string>> names;
    // The shared file as this program last wrote or read it.
    struct Seen {
        dev_t device = 0;
        ino_t inode = 0;
        // No real file has this size, so a fresh store takes the first file it meets as new.
        off_t size = -1;
        timespec modified{};
        bool operator==(const Seen& o) const
        {
            return device == o.device && inode == o.inode && size == o.size &&
                   modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
        }
    } seen;
    uint64_t serial = 0;
};

Store& S()
{
    static Store store;
    return store;
}

// These formats hold a handle to a drawing object instead of a memory block, so they are neither
// copied nor shared and are freed with DeleteObject.
bool IsGdiFormat(UINT f)
{
    return f == CF_BITMAP || f == CF_PALETTE || f == CF_DSPBITMAP || (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}
bool IsMetafileFormat(UINT f) { return f == CF_METAFILEPICT || f == CF_DSPMETAFILEPICT; }
bool IsPrivateFormat(UINT f) { return f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST; }

void FreeData(const Entry& e)
{
    if (!e.data)
        return;
    if (IsGdiFormat(e.format)) {
        DeleteObject(HGDIOBJ(e.data.value));
        return;
    }
    // The metafile goes first, as its handle is found only inside the block; the block itself is
    // freed below.
    if (IsMetafileFormat(e.format)) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(e.data))) {
            if (pict->hMF)
                DeleteMetaFile(pict->hMF);
            GlobalUnlock(e.data);
        }
    }
    // Private data stays allocated: its owner frees it on WM_DESTROYCLIPBOARD. That message
    // therefore goes out before DropAll.
    if (!IsPrivateFormat(e.format))
        GlobalFree(e.data);
}

// The store's own block with the bytes of the caller's block; the caller's is freed.
HGLOBAL CopyBlock(HGLOBAL source)
{
    DWORD size = GlobalSize(source);
    void* from = GlobalLock(source);
    if (!from)
        return HGLOBAL();
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (void* to = copy ? GlobalLock(copy) : nullptr) {
        std::memcpy(to, from, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(source);
    // When no copy could be made, the block remains the caller's.
    if (copy)
        GlobalFree(source);
    return copy;
}

// The pointer goes into the vector and is valid only until the list changes. Look again after
// Render, whose message can add or drop entries.
Entry* FindEntry(UINT format)
{
    for (Entry& e : S().entries)
        if (e.format == format)
            return &e;
    return nullptr;
}

void DropAll()
{
    for (const Entry& e : S().entries)
        FreeData(e);
    S().entries.clear();
}

// CF_TEXT bytes (CR LF lines, ends at the first zero) to desktop text, and back.
std::string TextOfBlock(HGLOBAL block)
{
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (!p)
        return {};
    // The block need not end in a zero, so the search stops at its size.
    std::string cp(p, strnlen(p, GlobalSize(block)));
    GlobalUnlock(block);
    std::string lf;
    // Drops a CR just when an LF follows: "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < cp.size(); ++i)
        if (!(cp[i] == '\r' && i + 1 < cp.size() && cp[i + 1] == '\n'))
            lf += cp[i];
    return Cp1252ToUtf8(lf);
}

HGLOBAL BlockOfText(const std::string& utf8)
{
    std::string cp = Utf8ToCp1252(utf8);
    std::string crlf;
    for (size_t i = 0; i < cp.size(); ++i) {
        // An LF that already has its CR gets no second one. "a\nb" becomes "a\r\nb", which takes 5
        // bytes with the zero.
        if (cp[i] == '\n' && (i == 0 || cp[i - 1] != '\r'))
            crlf += '\r';
        crlf += cp[i];
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(crlf.size() + 1));
    if (char* to = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
        std::memcpy(to, crlf.c_str(), crlf.size() + 1);
        GlobalUnlock(block);
    }
    return block;
}

// Asks the owner to put the promised data on through SetClipboardData. If it does not, the entry
// stays empty. The reference may be stale afterwards.
void Render(Entry& e)
{
    if (e.data || !S().owner || S().rendering)
        return;
    S().rendering = true;
    user::Send(S().owner, WM_RENDERFORMAT, static_cast<WPARAM>(e.format), 0);
    S().rendering = false;
}

// Text another program put on the desktop clipboard replaces the store.
void TakeDesktopText()
{
    Store& s = S();
    std::string text = display::Current().ClipboardText();
    // The same text as last time means that no other program wrote, so the richer formats in the
    // store stay.
    if (text == s.sentText)
        return;
    s.sentText = text;
    if (s.owner && user::Find(s.owner))
        user::Send(s.owner, WM_DESTROYCLIPBOARD, 0, 0);
    DropAll();
    s.owner = HWND();
    if (!text.empty())
        s.entries.push_back(Entry{CF_TEXT, BlockOfText(text)});
}

// Renders promised text first, since the desktop cannot ask for it later. Without CF_TEXT the
// desktop gets an empty text, so that older text does not linger there.
void GiveDesktopText()
{
    Store& s = S();
    Entry* e = FindEntry(CF_TEXT);
    if (e)
        Render(*e);
    e = FindEntry(CF_TEXT);  // rendering may have changed the list
    std::string text = e && e->data ? TextOfBlock(e->data) : std::string();
    s.sentText = text;
    display::Current().SetClipboardText(text);
}

Store::Seen SeenOf(const struct stat& st)
{
    Store::Seen seen;
    seen.device = st.st_dev;
    seen.inode = st.st_ino;
    seen.size = st.st_size;
    seen.modified = st.st_mtim;
    return seen;
}

std::string NameOf(UINT format)
{
    for (const auto& [id, name] : S().names)
        if (id == format)
            return name;
    return {};
}

// The formats that are bytes go to the user's shared file for the other programs.
void WriteShared()
{
    Store& s = S();
    if (!user::IsClipboardShared())
        return;
    const std::string path = user::SharedClipboardPath();
    if (path.empty())
        return;
    user::SharedClipboard shared;
    // TakeShared skips a file that carries its own process id.
    shared.writer = static_cast<uint32_t>(::getpid());
    shared.serial = ++s.serial;
    for (const Entry& e : s.entries) {
        // Leaves out promises that were not rendered and whatever is a handle rather than bytes.
        // Text is normally rendered by now, as GiveDesktopText runs first.
        if (!e.data || IsGdiFormat(e.format) || IsMetafileFormat(e.format) || IsPrivateFormat(e.format) ||
            shared.formats.size() >= user::kMaxSharedFormats)
            continue;
        user::SharedFormat f;
        // Registered ids are given out at run time and can differ between programs, so these
        // formats travel by name; the lower ones are fixed numbers.
        if (e.format >= 0xC000) {
            f.name = NameOf(e.format);
            if (f.name.empty() || f.name.size() > 255)
                continue;
        } else {
            f.standard = e.format;
        }
        const char* bytes = static_cast<const char*>(GlobalLock(e.data));
        if (!bytes)
            continue;
        f.bytes.assign(bytes, GlobalSize(e.data));
        GlobalUnlock(e.data);
        shared.formats.push_back(std::move(f));
    }
    const std::string text = user::FormatSharedClipboard(shared);
    if (text.size() > user::kMaxSharedBytes)
        return;
    // Written beside the target and then renamed over it, so a reader finds either the old file or
    // the whole new one.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    const bool written = WriteAllToHost(fd, text.data(), text.size()) == 0;
    struct stat st {};
    // Taken before the rename, which keeps inode, size and modification time; TakeShared then
    // recognises the file as already seen.
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!written || !stated || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    s.seen = SeenOf(st);
}

// The user's shared file, when another program of the user's wrote it since this one last
// looked, becomes the clipboard (the owner hears that it lost it).
void TakeShared(bool adopt = true)
{
    Store& s = S();
    if (!user::IsClipboardShared())
        return;
    const std::string path = user::SharedClipboardPath();
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    std::string bytes;
    bool fresh = false;
    // Accepts a regular file of this user, closed to group and others, of limited size and changed
    // since the last look. Mode 0600 passes; 0644 does not, as 0644 & 077 is 044.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
        static_cast<uint64_t>(st.st_size) <= user::kMaxSharedBytes + 65536 && !(SeenOf(st) == s.seen)) {
        fresh = true;
        // Noted before the contents are checked, so a file that does not parse is not read again
        // until it changes. With adopt false, noting it is all that happens.
        s.seen = SeenOf(st);
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (adopt && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    user::SharedClipboard shared;
    if (!fresh || !adopt || !user::ParseSharedClipboard(bytes.data(), bytes.size(), &shared) ||
        shared.writer == static_cast<uint32_t>(::getpid()))
        return;
    if (s.owner && user::Find(s.owner))
        user::Send(s.owner, WM_DESTROYCLIPBOARD, 0, 0);
    DropAll();
    s.owner = HWND();
    for (const user::SharedFormat& f : shared.formats) {
        // A name is registered here to get this program's id for it. If two entries end up with
        // the same id, the first one wins.
        const UINT format = f.standard ? f.standard : RegisterClipboardFormat(f.name.c_str());
        if (!format || FindEntry(format))
            continue;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(f.bytes.size()));
        void* to = block ? GlobalLock(block) : nullptr;
        if (!to) {
            if (block)
                GlobalFree(block);
            continue;
        }
        std::memcpy(to, f.bytes.data(), f.bytes.size());
        GlobalUnlock(block);
        s.entries.push_back(Entry{format, block});
    }
    // The desktop's text is the other program's too, not a change of its own.
    s.sentText = display::Current().ClipboardText();
}

bool MayWrite() { return S().open || S().rendering; }

}  // namespace

BOOL OpenClipboard(HWND hwnd)
{
    Store& s = S();
    // The window that has it open may open it again, but one CloseClipboard ends both. A second
    // opening without a window fails.
    if (s.open)
        return s.openBy == hwnd && hwnd ? TRUE : FALSE;
    if (hwnd && !user::Find(hwnd))
        return FALSE;
    // The order matters: taking the shared file also records the desktop's present text as known.
    // The other way round, the same text from the desktop would first replace the store as plain
    // text.
    TakeShared();
    TakeDesktopText();
    s.open = true;
    s.openBy = hwnd;
    s.changed = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    Store& s = S();
    if (!s.open)
        return FALSE;
    // Closed before the text is rendered; the owner can still answer, because Render's own flag
    // allows the write.
    s.open = false;
    s.openBy = HWND();
    if (s.changed) {
        GiveDesktopText();
        WriteShared();
    }
    s.changed = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Store& s = S();
    if (!s.open)
        return FALSE;
    if (s.owner && user::Find(s.owner))
        user::Send(s.owner, WM_DESTROYCLIPBOARD, 0, 0);
    DropAll();
    // Null when the clipboard was opened without a window; nobody can then be asked to render a
    // promise.
    s.owner = s.openBy;
    s.changed = true;
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data)
{
    Store& s = S();
    if (!MayWrite() || format == 0)
        return HGLOBAL();
    HGLOBAL kept = data;
    // Null data is a promise. A memory block is copied and the caller's freed, so the caller must
    // go on with the returned handle. Drawing objects and private data are kept as they are.
    if (data && !IsGdiFormat(format) && !IsPrivateFormat(format)) {
        kept = CopyBlock(data);
        if (!kept)
            return HGLOBAL();
    }
    if (Entry* e = FindEntry(format)) {
        // Setting the same handle again must not free it.
        if (e->data && e->data != kept)
            FreeData(*e);
        e->data = kept;
    } else {
        s.entries.push_back(Entry{format, kept});
    }
    s.changed = true;
    return kept;
}

// The block still belongs to the store, so the caller must not free it. A promise that the owner
// does not fulfil gives null.
HGLOBAL GetClipboardData(UINT format)
{
    if (!S().open)
        return HGLOBAL();
    Entry* e = FindEntry(format);
    if (!e)
        return HGLOBAL();
    Render(*e);
    e = FindEntry(format);
    return e ? e->data : HGLOBAL();
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Outside changes are taken in only while the clipboard is closed, so its contents do not
    // change under the program that has it open. A promised format counts as available.
    if (!S().open) {
        TakeShared();
        TakeDesktopText();
    }
    return FindEntry(format) ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    if (!S().open) {
        TakeShared();
        TakeDesktopText();
    }
    return static_cast<int>(S().entries.size());
}

UINT EnumClipboardFormats(UINT format)
{
    Store& s = S();
    if (!s.open)
        return 0;
    if (format == 0)
        return s.entries.empty() ? 0 : s.entries.front().format;
    // With formats 1, 8 and 49200 the calls answer 1, 8, 49200 and then 0. A format that is not in
    // the list ends the walk too.
    for (size_t i = 0; i + 1 < s.entries.size(); ++i)
        if (s.entries[i].format == format)
            return s.entries[i + 1].format;
    return 0;
}

UINT RegisterClipboardFormat(LPCSTR name)
{
    UINT id = RegisterWindowMessage(name);
    if (!id)
        return 0;
    auto& names = S().names;
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return n.first == id; }))
        names.emplace_back(id, name);
    return id;
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int maxCount)
{
    if (!buffer || maxCount <= 0)
        return 0;
    for (const auto& [id, name] : S().names) {
        if (id != format)
            continue;
        // Leaves room for the zero: "Rich Text" with maxCount 5 gives "Rich" and the answer 4.
        size_t n = std::min(name.size(), static_cast<size_t>(maxCount - 1));
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    buffer[0] = '\0';
    return 0;
}

HWND GetClipboardOwner() { return S().owner; }
HWND GetOpenClipboardWindow() { return S().open ? S().openBy : HWND(); }

namespace user {

// Must run while the window still takes messages, as an owner with open promises is asked to
// fulfil them here.
void ClipboardWindowDestroyed(HWND hwnd)
{
    Store& s = S();
    if (s.open && s.openBy == hwnd) {
        s.openBy = HWND();
        CloseClipboard();
    }
    if (s.owner != hwnd)
        return;
    bool promised = std::any_of(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.data; });
    if (promised) {
        // The owner opens the clipboard itself and renders what it promised.
        s.rendering = true;
        Send(hwnd, WM_RENDERALLFORMATS, 0, 0);
        s.rendering = false;
        // Promises still open are removed, because nobody is left to render them.
        s.entries.erase(std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.data; }),
                        s.entries.end());
        if (FindEntry(CF_TEXT))
            GiveDesktopText();
    }
    s.owner = HWND();
}

void ResetClipboard()
{
    Store& s = S();
    // Frees the data first; assigning a new Store would merely forget the handles.
    DropAll();
    auto names = std::move(s.names);  // their ids stay registered as window messages too
    s = Store{};
    s.names = std::move(names);
    s.sentText = display::Current().ClipboardText();
    TakeShared(false);  // what an earlier case left there is not the new clipboard
}

}  // namespace user
