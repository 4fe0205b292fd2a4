#include "platform/kernel/profile.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/failure.h"
#include "platform/kernel/ini_text.h"
#include "platform/kernel/replacefile.h"

#include "platform/base/cp1252.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kWinIni = "WIN.INI";

bool IsBareName(std::string_view name) { return name.find_first_of("\\/:") == std::string_view::npos; }

// The host path of a profile file: a bare name lives in the Windows directory.
std::string ProfileHostPath(LPCSTR fileName)
{
    std::string_view name = fileName ? fileName : kWinIni;
    if (IsBareName(name))
        return DosPathToHost(GetWindowsDirectoryString() + "\\" + std::string(name));
    return DosPathToHost(name);
}

IniText Load(const std::string& hostPath)
{
    auto bytes = hostPath.empty() ? std::nullopt : ReadHostFile(hostPath);
    return IniText::Parse(bytes ? *bytes : std::string());
}

bool WriteAll(int fd, const std::string& data) { return WriteAllToHost(fd, data.data(), data.size()) == 0; }

// Writes the text into a private helper beside the file and puts it in the file's place
// (CReplacementFile: the file keeps its mode and owner, a link stays a link and its target is
// written, the bytes are on the disk before the rename), so a failure or a crash never leaves
// a half-written profile. A read-only profile is not written. Where no new file can be made
// beside it, the profile is rewritten in place.
bool Store(const std::string& hostPath, const IniText& ini)
{
    if (hostPath.empty() || ShouldFail("profilewrite"))
        return false;
    const std::string target = FollowFileLinks(hostPath);
    struct stat st {};
    bool existed = ::stat(target.c_str(), &st) == 0;
    WORD attributes = 0;
    if (existed &&
        (!S_ISREG(st.st_mode) || _dos_getfileattr(target.c_str(), &attributes) != 0 || (attributes & _A_RDONLY)))
        return false;
    const std::string data = ini.Serialize();
    CReplacementFile replacement;
    if (replacement.Begin(target) != 0) {
        if (!existed)
            return false;
        int inPlace = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (inPlace < 0)
            return false;
        bool ok = WriteAll(inPlace, data) && ::fsync(inPlace) == 0;
        return ::close(inPlace) == 0 && ok;
    }
    if (!WriteAll(replacement.Descriptor(), data))
        return false;  // the helper goes with the object
    return replacement.Commit() == 0;
}

struct Provided {
    std::string section, key;
    ProfileValueProvider provider;
};

std::mutex g_providersMutex;
std::vector<Provided> g_providers;

bool IsWinIni(LPCSTR fileName) { return !fileName || AnsiEqualNoCase(fileName, kWinIni); }

std::optional<std::string> ProvidedValue(LPCSTR section, LPCSTR key, LPCSTR fileName)
{
    if (!section || !key || !IsWinIni(fileName))
        return std::nullopt;
    ProfileValueProvider provider;
    {
        std::lock_guard lock(g_providersMutex);
        for (const Provided& p : g_providers)
            if (AnsiEqualNoCase(p.section, section) && AnsiEqualNoCase(p.key, key))
                provider = p.provider;
    }
    return provider ? provider() : std::nullopt;
}

// The value of section/key: a provided one, else the file's.
std::optional<std::string> LookupValue(LPCSTR section, LPCSTR key, LPCSTR fileName)
{
    if (auto v = ProvidedValue(section, key, fileName))
        return v;
    return Load(ProfileHostPath(fileName)).Lookup(section, key);
}

int CopyValue(std::string_view value, LPSTR buffer, int size)
{
    size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Names, each ended by a zero, the list by one more; a list that does not fit is cut and
// ended by two zeros, and the answer is then size - 2.
int CopyList(const std::vector<std::string>& names, LPSTR buffer, int size)
{
    std::string list;
    for (const std::string& n : names) {
        list += n;
        list.push_back('\0');
    }
    const size_t cap = static_cast<size_t>(size);
    if (list.size() + 1 <= cap) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<int>(list.size());
    }
    if (cap < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), cap - 2);
    buffer[cap - 2] = '\0';
    buffer[cap - 1] = '\0';
    return size - 2;
}

std::string_view CutAtLineBreak(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR fileName)
{
    if (!buffer || size <= 0)
        return 0;
    if (!section || !key) {
        IniText ini = Load(ProfileHostPath(fileName));
        if (!section)
            return CopyList(ini.SectionNames(), buffer, size);
        auto header = ini.FindSection(section);
        return CopyList(header ? ini.KeyNames(*header) : std::vector<std::string>(), buffer, size);
    }
    if (auto value = LookupValue(section, key, fileName))
        return CopyValue(*value, buffer, size);
    std::string_view def = defaultValue ? defaultValue : "";
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
        def.remove_suffix(1);
    return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    auto fallback = static_cast<UINT>(defaultValue);
    if (!section || !key)
        return fallback;
    auto value = LookupValue(section, key, fileName);
    if (!value || value->empty())
        return fallback;
    const char* p = value->c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative)
        v = 0u - v;
    return static_cast<UINT>(v & 0xFFFF);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section)
        return TRUE;  // "flush the cache": there is none
    std::string hostPath = ProfileHostPath(fileName);
    if (hostPath.empty())
        return FALSE;
    IniText ini = Load(hostPath);
    bool changed;
    if (!key)
        changed = ini.DeleteSection(section);
    else if (!value)
        changed = ini.DeleteKey(section, key);
    else
        changed = ini.SetValue(section, key, CutAtLineBreak(value));
    if (!changed)
        return TRUE;
    // The Windows directory stand-in lives in the user's data; it is made on first use.
    if (IsBareName(fileName ? fileName : kWinIni)) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
    }
    return Store(hostPath, ini) ? TRUE : FALSE;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size)
{
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WritePrivateProfileString(section, key, value, kWinIni);
}

void SetWinIniValueProvider(LPCSTR section, LPCSTR key, ProfileValueProvider provider)
{
    if (!section || !key)
        return;
    std::lock_guard lock(g_providersMutex);
    std::erase_if(g_providers, [&](const Provided& p) {
        return AnsiEqualNoCase(p.section, section) && AnsiEqualNoCase(p.key, key);
    });
    if (provider)
        g_providers.push_back({section, key, std::move(provider)});
}
