/*
 * Opens resource bundles and hands out their entries through 16-bit handles, in the manner of the
 * Windows resource calls. A library name is turned into a bundle file, looked for in a list of
 * folders and opened into a module slot. FindResource then gives a handle for an entry,
 * LoadResource turns that into a memory handle and LockResource into a pointer, while LoadString
 * goes from the module straight to the text. The handles are indexes into the tables of one shared
 * State, so closing a module must also clear the slots that refer to it.
 */
#include "platform/resources/resource.h"

#include "platform/base/cp1252.h"
#include "platform/resources/bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#ifndef ORV_BUILD_TREE
#define ORV_BUILD_TREE ""
#endif
#ifndef ORV_RESOURCE_BUILD_DIR
#define ORV_RESOURCE_BUILD_DIR ""
#endif

using orv::res::ResourceBundle;
using orv::res::ResourceKey;

namespace {

// Old library names and the bundles that stand in for them.
struct LibraryName {
    const char* oldName;
    const char* bundleFile;
};
constexpr LibraryName kLibraries[] = {
    {"ORVRES.DLL", "orvres.res"},
    {"HUBRES.DLL", "hubres.res"},
    {"ORREMIND.EXE", "orremind.res"},
};

// Success handles are at least 32; bundles use 0x0100..0x6FFF, below the kernel's
// built-in stand-ins (0x7000 up), so one handle never names both.
constexpr WORD kFirstModuleHandle = 0x0100;
constexpr WORD kModuleHandleEnd = 0x7000;
constexpr WORD kLoadedHandleBit = 0x8000;  // resource memory handles have bit 15 set

// A slot with no bundle is free and goes to a later opening. uses counts the loads of the same
// path, and FreeResourceLibrary has to be called as many times before the slot is emptied.
struct Module {
    std::unique_ptr<ResourceBundle> bundle;
    std::string key;  // the path it was opened from
    int uses = 0;
    DWORD opening = 0;
};

struct FoundResource {
    WORD module = 0;  // 0 = slot free
    const ResourceBundle::Entry* entry = nullptr;
};

struct LoadedResource {
    WORD module = 0;
    const ResourceBundle::Entry* entry = nullptr;
    int uses = 0;
    int locks = 0;
};

// Slots are emptied in place and not erased, because erasing one would shift the indexes behind
// handles already given out.
struct State {
    std::vector<Module> modules;         // handle = kFirstModuleHandle + index
    std::vector<FoundResource> found;    // handle = index + 1
    std::vector<LoadedResource> loaded;  // handle = kLoadedHandleBit | (index + 1)
    std::string lastError;
    DWORD openings = 0;
};

State& S()
{
    static State state;
    return state;
}

// The pointer is into State::modules and may go stale once LoadResourceBundleFile adds a slot, so
// look it up again from the handle instead of keeping it.
Module* ModuleOf(HINSTANCE h)
{
    State& s = S();
    if (h.value < kFirstModuleHandle)
        return nullptr;
    size_t i = h.value - kFirstModuleHandle;
    if (i >= s.modules.size() || !s.modules[i].bundle)
        return nullptr;
    return &s.modules[i];
}

LoadedResource* LoadedOf(HGLOBAL h)
{
    State& s = S();
    if (!(h.value & kLoadedHandleBit))
        return nullptr;
    size_t i = (h.value & ~kLoadedHandleBit);
    if (i == 0 || i > s.loaded.size() || s.loaded[i - 1].module == 0)
        return nullptr;
    return &s.loaded[i - 1];
}

// Cuts at a backslash, slash or colon, so C:\APP\hubres.dll and C:hubres.dll both give HUBRES.DLL.
std::string UpperBaseName(LPCSTR name)
{
    std::string text(name);
    size_t cut = text.find_last_of("\\/:");
    if (cut != std::string::npos)
        text.erase(0, cut + 1);
    return AnsiUpperString(text);
}

std::vector<std::filesystem::path> SearchDirectories()
{
    std::vector<std::filesystem::path> dirs;
    if (const char* env = std::getenv("ORV_RESOURCE_DIR")) {
        std::string list(env);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            // Empty parts, as in "/a::/b", are skipped, since an empty folder joined with a file
            // name would mean the current directory.
            if (end > start)
                dirs.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path() / "resources");
        // Installed: the program in <prefix>/bin, the bundles in <prefix>/share/orv.
        dirs.push_back(exe.parent_path().parent_path() / "share" / "orv");
    }
    // Programs of the build tree find the bundles the build made; an installed program
    // never falls back on a build tree that may have changed or gone since.
    std::string build = ORV_BUILD_TREE;
    std::string exePath = ec ? std::string() : exe.string();
    // The slash is part of the comparison so that a program under /src/build2 is not taken for one
    // of /src/build.
    if (std::strlen(ORV_RESOURCE_BUILD_DIR) > 0 && !build.empty() &&
        exePath.compare(0, build.size() + 1, build + "/") == 0)
        dirs.emplace_back(ORV_RESOURCE_BUILD_DIR);
    return dirs;
}

// A resource key from a name argument: an ordinal, "#123", or a name.
bool KeyOf(LPCSTR p, ResourceKey& key)
{
    if (IS_INTRESOURCE(p)) {
        WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
        if (id == 0)
            return false;
        key = ResourceKey::Ordinal(id);
        return true;
    }
    if (p[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(p + 1, &end, 10);
        // "#12x" and a bare "#" fail here, as do 0 and numbers that would not fit a WORD, such as
        // "#65536".
        if (end == p + 1 || *end != 0 || v == 0 || v > 0xFFFF)
            return false;
        key = ResourceKey::Ordinal(static_cast<WORD>(v));
        return true;
    }
    if (p[0] == 0)
        return false;
    key = ResourceKey::Named(p);
    return true;
}

constexpr size_t kNoSlot = static_cast<size_t>(-1);

// The slot that already holds the module's entry (existing set), else the first free
// slot, else a new one while the table stays within `limit` slots.
template <class Slot>
size_t SlotFor(std::vector<Slot>& slots, WORD module, const ResourceBundle::Entry* entry, size_t limit, bool& existing)
{
    size_t freeSlot = kNoSlot;
    // The scan goes on past a free slot because a match may lie behind it, and stopping early
    // would give one entry two handles.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].module == module && slots[i].entry == entry) {
            existing = true;
            return i;
        }
        if (slots[i].module == 0 && freeSlot == kNoSlot)
            freeSlot = i;
    }
    existing = false;
    if (freeSlot != kNoSlot)
        return freeSlot;
    if (slots.size() >= limit)
        return kNoSlot;
    slots.emplace_back();
    return slots.size() - 1;
}

// Must run before the module's bundle is destroyed, since the slots hold pointers to its entries.
// It also keeps old handles dead: module slots are reused, so a handle left in place would match
// the next bundle that gets the same module number.
void DropModuleHandles(WORD module)
{
    State& s = S();
    for (FoundResource& f : s.found)
        if (f.module == module)
            f = FoundResource{};
    for (LoadedResource& l : s.loaded)
        if (l.module == module)
            l = LoadedResource{};
}

}  // namespace

HINSTANCE LoadResourceBundleFile(const std::string& path)
{
    State& s = S();
    std::error_code ec;
    // Paths are compared in canonical form, so ./a.res and a.res share one module and one use
    // count. A path that cannot be resolved serves as its own key.
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec)
        key = path;
    for (size_t i = 0; i < s.modules.size(); ++i) {
        if (s.modules[i].bundle && s.modules[i].key == key) {
            ++s.modules[i].uses;
            return HINSTANCE(static_cast<WORD>(kFirstModuleHandle + i));
        }
    }
    std::string error;
    auto bundle = ResourceBundle::FromFile(path, &error);
    if (!bundle) {
        s.lastError = path + ": " + error;
        return HINSTANCE();
    }
    size_t slot = 0;
    while (slot < s.modules.size() && s.modules[slot].bundle)
        ++slot;
    if (slot == s.modules.size()) {
        if (kFirstModuleHandle + slot >= kModuleHandleEnd) {
            s.lastError = "too many open resource libraries";
            return HINSTANCE();
        }
        s.modules.emplace_back();
    }
    // The opening number is new each time, so a caller that remembers it can tell a reused handle
    // from the bundle it knew before.
    s.modules[slot] = Module{std::move(bundle), key, 1, ++s.openings};
    return HINSTANCE(static_cast<WORD>(kFirstModuleHandle + slot));
}

HINSTANCE LoadResourceLibrary(LPCSTR libraryName)
{
    State& s = S();
    if (!libraryName || !*libraryName) {
        s.lastError = "no library name";
        return HINSTANCE();
    }
    std::string base = UpperBaseName(libraryName);
    std::string file;
    for (const LibraryName& lib : kLibraries)
        if (base == lib.oldName)
            file = lib.bundleFile;
    // Names not in the table count only if they end in .RES with something before it. The file
    // name is then taken from the argument and not from base, which keeps its case for a
    // case-sensitive file system.
    if (file.empty() && base.size() > 4 && base.compare(base.size() - 4, 4, ".RES") == 0) {
        file = std::filesystem::path(libraryName).filename().string();
        if (file.find('\\') != std::string::npos)
            file = file.substr(file.find_last_of('\\') + 1);
    }
    if (file.empty()) {
        s.lastError = std::string(libraryName) + ": not a resource library";
        return HINSTANCE();
    }
    std::string looked;
    for (const auto& dir : SearchDirectories()) {
        std::error_code ec;
        auto candidate = dir / file;
        // The first folder that has the file decides: if the bundle there fails to open, the later
        // folders are not tried and the error kept is that of the opening.
        if (std::filesystem::is_regular_file(candidate, ec))
            return LoadResourceBundleFile(candidate.string());
        looked += (looked.empty() ? "" : ", ") + dir.string();
    }
    // Where it was looked for, so that a person can put it there (or set ORV_RESOURCE_DIR).
    s.lastError = std::string(libraryName) + ": bundle " + file + " not found in " +
                  (looked.empty() ? std::string("no folder") : looked);
    return HINSTANCE();
}

void FreeResourceLibrary(HINSTANCE module)
{
    Module* m = ModuleOf(module);
    if (!m || --m->uses > 0)
        return;
    DropModuleHandles(module.value);
    *m = Module{};
}

std::string LastResourceLibraryError() { return S().lastError; }

DWORD ResourceLibraryOpening(HINSTANCE module)
{
    const Module* m = ModuleOf(module);
    return m ? m->opening : 0;
}

// Finding the same entry twice gives the same handle. Found slots are released only when the
// module's last use is freed, so a handle stays good until then.
HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type)
{
    Module* m = ModuleOf(module);
    ResourceKey nameKey;
    ResourceKey typeKey;
    if (!m || !name || !type || !KeyOf(name, nameKey) || !KeyOf(type, typeKey))
        return HRSRC();
    const ResourceBundle::Entry* entry = m->bundle->Find(typeKey, nameKey);
    if (!entry)
        return HRSRC();
    std::vector<FoundResource>& found = S().found;
    bool existing = false;
    size_t slot = SlotFor(found, module.value, entry, 0xFFFF, existing);
    if (slot == kNoSlot)
        return HRSRC();
    if (!existing)
        found[slot] = FoundResource{module.value, entry};
    return HRSRC(static_cast<WORD>(slot + 1));
}

namespace {
const FoundResource* FoundOf(HINSTANCE module, HRSRC h)
{
    State& s = S();
    if (h.value == 0 || h.value > s.found.size())
        return nullptr;
    const FoundResource& f = s.found[h.value - 1];
    if (f.module == 0 || f.module != module.value)
        return nullptr;
    return &f;
}
}  // namespace

DWORD SizeofResource(HINSTANCE module, HRSRC resource)
{
    const FoundResource* f = FoundOf(module, resource);
    return f ? static_cast<DWORD>(f->entry->size) : 0;
}

HGLOBAL LoadResource(HINSTANCE module, HRSRC resource)
{
    const FoundResource* f = FoundOf(module, resource);
    if (!f)
        return HGLOBAL();
    std::vector<LoadedResource>& loaded = S().loaded;
    bool existing = false;
    // Bit 15 marks the handle, which leaves 15 bits for slot + 1 and so at most 0x7FFF slots: slot
    // 0 gives 0x8001.
    size_t slot = SlotFor(loaded, module.value, f->entry, 0x7FFF, existing);
    if (slot == kNoSlot)
        return HGLOBAL();
    // Loading an entry again returns the same handle with a higher count, so each LoadResource
    // needs its own FreeResource.
    if (existing)
        ++loaded[slot].uses;
    else
        loaded[slot] = LoadedResource{module.value, f->entry, 1, 0};
    return HGLOBAL(static_cast<WORD>(kLoadedHandleBit | (slot + 1)));
}

void* LockResource(HGLOBAL loaded)
{
    LoadedResource* l = LoadedOf(loaded);
    if (!l)
        return nullptr;
    // Not null here: a slot in use implies an open module, because closing a module clears its
    // loaded slots first.
    Module* m = ModuleOf(HINSTANCE(l->module));
    ++l->locks;
    // An empty resource still answers a valid pointer, as a zero-length block did.
    static BYTE empty = 0;
    return l->entry->size ? m->bundle->MutableData(*l->entry) : &empty;
}

// TRUE means locks remain: after two locks the first unlock answers TRUE and the second FALSE. A
// bad handle or one without locks also gets FALSE.
BOOL UnlockResource(HGLOBAL loaded)
{
    LoadedResource* l = LoadedOf(loaded);
    if (!l || l->locks == 0)
        return FALSE;
    return --l->locks > 0 ? TRUE : FALSE;
}

// The result runs the other way round from most calls: FALSE means the use was given back, TRUE
// that the handle was not valid.
BOOL FreeResource(HGLOBAL loaded)
{
    LoadedResource* l = LoadedOf(loaded);
    if (!l)
        return TRUE;
    if (--l->uses <= 0)
        *l = LoadedResource{};
    return FALSE;
}

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    buffer[0] = 0;
    Module* m = ModuleOf(module);
    if (!m)
        return 0;
    // Strings are kept in blocks of 16 whose numbers start at 1, so id 100 is in block 7 at index
    // 4.
    const WORD block = static_cast<WORD>(id / 16 + 1);
    const auto* entry = m->bundle->Find(ResourceKey::Ordinal(orv::res::kRtString), ResourceKey::Ordinal(block));
    std::string strings[16];
    if (!entry || !orv::res::DecodeStringBlock(m->bundle->Data(*entry), strings))
        return 0;
    const std::string& text = strings[id % 16];
    // One byte is kept for the terminator, so a bufferSize of 5 takes at most four characters.
    // Longer text is cut, and the result is the count copied, not the full length.
    size_t n = std::min(text.size(), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
