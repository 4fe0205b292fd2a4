/*
 * Maps DLL file names to modules that are either tables of built-in procedures or shared objects
 * opened with dlopen. A module must be registered before LoadLibrary finds it; loading counts
 * uses, and the handle resolves only while that count is above 0. Procedure lookups go through the
 * handle to the table or to dlsym. One mutex guards the registry and is not recursive, so code
 * that holds it must not call another function that locks it.
 */
#include "platform/kernel/module.h"

#include "platform/base/cp1252.h"

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace {

// Stand-in handles live in a range of their own, apart from the resource bundles'.
constexpr uint16_t kFirstHandle = 0x7000;

struct Module {
    std::vector<BuiltinProc> procs;
    std::string pluginPath;    // a plug-in's shared object; empty for a stand-in
    void* plugin = nullptr;    // its dlopen handle while loaded
    uint16_t handle = 0;
    int uses = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Module> byName;  // upper-case file name
    uint16_t nextHandle = kFirstHandle;

    // Call with the mutex held. A registered module without uses is not found, so a handle goes
    // dead after its last FreeLibrary.
    Module* ByHandle(uint16_t h)
    {
        for (auto& [name, m] : byName)
            if (m.handle == h && m.uses > 0)
                return &m;
        return nullptr;
    }
};

Registry& Reg()
{
    // Built on first use, so a registration from another source's static initialiser works
    // whatever the start-up order; it is not destroyed at exit.
    static Registry* registry = new Registry;  // stand-ins register during static start-up
    return *registry;
}

// Both registration and lookup pass through here, so "C:\APP\tools" and "Tools.dll" meet at
// TOOLS.DLL. The extension is added only when the name has no dot.
std::string Key(std::string_view fileName)
{
    size_t cut = fileName.find_last_of("\\/:");
    if (cut != std::string_view::npos)
        fileName.remove_prefix(cut + 1);
    std::string key = AnsiUpperString(fileName);
    if (key.find('.') == std::string::npos)
        key += ".DLL";
    return key;
}

}  // namespace

void RegisterBuiltinModule(std::string_view fileName, std::vector<BuiltinProc> procs)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module& m = r.byName[Key(fileName)];
    m.procs = std::move(procs);
    // Registering a name again replaces its procedures but keeps its handle, so handles already
    // given out stay good.
    if (!m.handle)
        m.handle = r.nextHandle++;
}

void RegisterPluginModule(std::string_view fileName, std::string hostPath)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module& m = r.byName[Key(fileName)];
    m.procs.clear();
    m.pluginPath = std::move(hostPath);
    if (!m.handle)
        m.handle = r.nextHandle++;
}

void UnregisterBuiltinModule(std::string_view fileName)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.byName.erase(Key(fileName));
}

BOOL IsBuiltinModule(LPCSTR fileName)
{
    if (!fileName)
        return FALSE;
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // Tells whether the name is registered, loaded or not, and also answers TRUE for plug-ins.
    return r.byName.count(Key(fileName)) ? TRUE : FALSE;
}

HINSTANCE LoadLibrary(LPCSTR fileName)
{
    if (!fileName)
        return HINSTANCE();
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(Key(fileName));
    if (it == r.byName.end())
        return HINSTANCE();
    Module& m = it->second;
    // Only the first use opens the shared object; later loads just raise the count. If dlopen
    // fails, uses stays 0 and a later call tries again.
    if (!m.pluginPath.empty() && m.uses == 0) {
        m.plugin = dlopen(m.pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m.plugin)
            return HINSTANCE();
    }
    ++m.uses;
    return HINSTANCE(m.handle);
}

void FreeLibrary(HINSTANCE module)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    if (Module* m = r.ByHandle(module.value)) {
        // The object is closed with the last use, after which procedure addresses taken from it
        // must not be called.
        if (--m->uses == 0 && m->plugin) {
            dlclose(m->plugin);
            m->plugin = nullptr;
        }
    }
}

HMODULE GetModuleHandle(LPCSTR moduleName)
{
    if (!moduleName)
        return HMODULE();
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(Key(moduleName));
    return (it != r.byName.end() && it->second.uses > 0) ? HMODULE(it->second.handle) : HMODULE();
}

int GetModuleUsage(HINSTANCE module)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module* m = r.ByHandle(module.value);
    return m ? m->uses : 0;
}

FARPROC GetProcAddressByOrdinal(HINSTANCE module, WORD ordinal)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module* m = r.ByHandle(module.value);
    if (!m || ordinal == 0)
        return nullptr;
    // RegisterPluginModule leaves procs empty, so a module registered only as a plug-in finds
    // nothing by ordinal.
    for (const BuiltinProc& p : m->procs)
        if (p.ordinal == ordinal)
            return p.proc;
    return nullptr;
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR procName)
{
    // A pointer value below 0x10000 carries an ordinal instead of a name; null becomes ordinal 0
    // and yields nullptr. This must come before the lock, because the ordinal lookup takes the
    // same mutex.
    if (reinterpret_cast<uintptr_t>(procName) < 0x10000)
        return GetProcAddressByOrdinal(module, static_cast<WORD>(reinterpret_cast<uintptr_t>(procName)));
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    Module* m = r.ByHandle(module.value);
    if (!m)
        return nullptr;
    if (m->plugin) {
        void* entry = dlsym(m->plugin, procName);
        // dlsym is case-sensitive, so a name such as "DoWork" is tried as given and then as
        // "dowork".
        if (!entry)
            entry = dlsym(m->plugin, AnsiLowerString(procName).c_str());
        return reinterpret_cast<FARPROC>(entry);
    }
    // Entries without a name are skipped here and can be reached by ordinal alone.
    for (const BuiltinProc& p : m->procs)
        if (p.name && AnsiEqualNoCase(p.name, procName))
            return p.proc;
    return nullptr;
}
