#include "platform/user/clipboard.h"

#include "platform/base/cp1252.h"
#include "platform/display/display.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/memory.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    UINT format = 0;
    HGLOBAL data;  // null while promised
};

struct Store {
    std::vector<Entry> entries;  // in the order they were put on
    HWND openBy;
    bool open = false;
    bool openedNull = false;  // opened with no window (may still read and write)
    HWND owner;
    bool changed = false;
    bool rendering = false;
    std::string sentText;  // the desktop text as we last put it there or took it
    std::vector<std::pair<UINT, std::string>> names;
};

Store& S()
{
    static Store store;
    return store;
}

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
    if (IsMetafileFormat(e.format)) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(e.data))) {
            if (pict->hMF)
                DeleteMetaFile(pict->hMF);
            GlobalUnlock(e.data);
        }
    }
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
    if (copy)
        GlobalFree(source);
    return copy;
}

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
    std::string cp(p, strnlen(p, GlobalSize(block)));
    GlobalUnlock(block);
    std::string lf;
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

bool MayWrite() { return S().open || S().rendering; }

}  // namespace

BOOL OpenClipboard(HWND hwnd)
{
    Store& s = S();
    if (s.open)
        return s.openBy == hwnd && hwnd ? TRUE : FALSE;
    if (hwnd && !user::Find(hwnd))
        return FALSE;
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
    s.open = false;
    s.openBy = HWND();
    if (s.changed)
        GiveDesktopText();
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
    if (data && !IsGdiFormat(format) && !IsPrivateFormat(format)) {
        kept = CopyBlock(data);
        if (!kept)
            return HGLOBAL();
    }
    if (Entry* e = FindEntry(format)) {
        if (e->data && e->data != kept)
            FreeData(*e);
        e->data = kept;
    } else {
        s.entries.push_back(Entry{format, kept});
    }
    s.changed = true;
    return kept;
}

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
    if (!S().open)
        TakeDesktopText();
    return FindEntry(format) ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    if (!S().open)
        TakeDesktopText();
    return static_cast<int>(S().entries.size());
}

UINT EnumClipboardFormats(UINT format)
{
    Store& s = S();
    if (!s.open)
        return 0;
    if (format == 0)
        return s.entries.empty() ? 0 : s.entries.front().format;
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
    DropAll();
    auto names = std::move(s.names);  // their ids stay registered as window messages too
    s = Store{};
    s.names = std::move(names);
    s.sentText = display::Current().ClipboardText();
}

}  // namespace user
