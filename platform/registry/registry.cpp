// The file-backed registration database.
#include "platform/registry/registry.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/replacefile.h"
#include "platform/resources/bundle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <zlib.h>

namespace fs = std::filesystem;
using orv::registry::StoredKey;

namespace {

constexpr char kMagic[] = "ORVREG";
constexpr WORD kVersion = 1;
constexpr size_t kMaxName = 255, kMaxPath = 1023;
constexpr uint32_t kMaxValue = 0x100000;

struct Node {
    std::string path;  // full path, names joined by '\'; "" for the root
    std::optional<std::string> value;
};

// Which file the database was read from, so that one another program has put in its
// place since is read again.
struct FileSignature {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileSignature& o) const
    {
        return present == o.present && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileSignature SignatureOf(const struct stat& st)
{
    FileSignature s;
    s.present = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

struct Database {
    std::string file;  // "" = default
    bool loaded = false;
    bool damaged = false;
    FileSignature read;
    std::vector<Node> nodes;  // in the order they were made; never holds the root
    std::map<uint16_t, std::string> open;
    uint16_t nextHandle = 0x100;
};

Database& Db()
{
    static Database db;
    return db;
}

std::string DefaultFile()
{
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else if (const char* h = std::getenv("HOME"); h && *h)
        config = std::string(h) + "/.config";
    else
        config = "/tmp";
    return config + "/orv/registry.dat";
}

std::string FilePath() { return Db().file.empty() ? DefaultFile() : Db().file; }

bool SameName(const std::string& a, const std::string& b) { return lstrcmpi(a.c_str(), b.c_str()) == 0; }

// A sub key path checked and joined to its base: names of 1-255 bytes without control
// characters, joined by single '\'.
bool Join(const std::string& base, LPCSTR sub, std::string& out)
{
    out = base;
    if (!sub)
        return true;
    std::string s = sub;
    if (s.empty())
        return true;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('\\', start);
        if (end == std::string::npos)
            end = s.size();
        std::string name = s.substr(start, end - start);
        if (name.empty() || name.size() > kMaxName)
            return false;
        for (unsigned char c : name)
            if (c < 32 || c == 127)
                return false;
        out += out.empty() ? name : "\\" + name;
        start = end + 1;
    }
    return out.size() <= kMaxPath;
}

bool ValidPath(const std::string& path)
{
    std::string joined;
    return !path.empty() && Join("", path.c_str(), joined) && joined == path;
}

Node* FindNode(const std::string& path)
{
    for (Node& n : Db().nodes)
        if (SameName(n.path, path))
            return &n;
    return nullptr;
}

// Makes the key and every missing level above it.
Node& MakeNode(const std::string& path)
{
    size_t cut = path.rfind('\\');
    if (cut != std::string::npos && !FindNode(path.substr(0, cut)))
        MakeNode(path.substr(0, cut));
    if (Node* n = FindNode(path))
        return *n;
    Db().nodes.push_back(Node{path, std::nullopt});
    return Db().nodes.back();
}

bool Exists(const std::string& path) { return path.empty() || FindNode(path); }

// The database as the file holds it now: read again whenever the file is not the one read
// last (another program wrote it), or when forced.
void Load(bool force = false)
{
    Database& db = Db();
    std::string path = FilePath();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    FileSignature now;
    if (fd >= 0 && ::fstat(fd, &st) == 0)
        now = SignatureOf(st);
    if (db.loaded && !force && now == db.read) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    db.loaded = true;
    db.damaged = false;
    db.read = now;
    db.nodes.clear();
    if (fd < 0) {
        // No file there yet (or no folder that could hold one): an empty database. A file
        // that is there but cannot be read is not one to write over.
        if (errno != ENOENT && errno != ENOTDIR)
            db.damaged = true;
        // A new database holds the class id key every registration expects to find.
        db.nodes.push_back(Node{"CLSID", std::nullopt});
        return;
    }
    std::vector<uint8_t> bytes;
    bool readable = now.present;
    uint8_t buffer[65536];
    while (readable) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readable = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    std::vector<StoredKey> keys;
    if (!readable || !orv::registry::ParseRegistry(bytes, keys)) {
        db.damaged = true;
        return;
    }
    for (const StoredKey& k : keys) {
        Node& n = MakeNode(k.path);
        if (k.hasValue)
            n.value = k.value;
    }
}

// Held across one change's read, change and write, so that two programs changing the
// database one after the other each start from what the other wrote.
class WriteLock {
public:
    WriteLock()
    {
        std::string path = FilePath() + ".lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        // Another program holds it only for one change; one that hangs must not hang us.
        for (int waited = 0; waited < 10000; waited += 5) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            ::usleep(5000);
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

LONG Save()
{
    std::vector<StoredKey> keys;
    for (const Node& n : Db().nodes)
        keys.push_back(StoredKey{n.path, n.value.has_value(), n.value.value_or("")});
    std::vector<uint8_t> bytes = orv::registry::SerializeRegistry(keys);
    std::string path = FilePath();
    CReplacementFile replacement;
    if (replacement.Begin(path) != 0 || WriteAllToHost(replacement.Descriptor(), bytes.data(), bytes.size()) != 0 ||
        replacement.Commit() != 0)
        return ERROR_CANTWRITE;
    // What is on disk now is what we hold (the lock keeps other writers out).
    struct stat st {};
    if (::stat(replacement.Target().c_str(), &st) == 0)
        Db().read = SignatureOf(st);
    return ERROR_SUCCESS;
}

// What a change answers when the database already was as asked: nothing is written.
constexpr LONG kUnchanged = -1;

// One change to the database: under the write lock, on the file as it is now, and written
// through. apply answers 0 when it changed the database as asked, kUnchanged when there was
// nothing to change.
template <class Apply>
LONG Change(Apply&& apply)
{
    std::error_code ec;
    fs::create_directories(fs::path(FilePath()).parent_path(), ec);
    WriteLock lock;
    if (!lock.Held())
        return ERROR_CANTWRITE;
    // Read again when another program replaced the file since (every write makes a new
    // file); what this program read or wrote last is the file as it is otherwise.
    Load();
    if (Db().damaged)
        return ERROR_BADDB;
    LONG result = apply();
    if (result == kUnchanged)
        return ERROR_SUCCESS;
    if (result == ERROR_SUCCESS)
        result = Save();
    // A change that did not reach the file is not kept: the next call reads the file.
    if (result != ERROR_SUCCESS)
        Db().loaded = false;
    return result;
}

// The path a key handle stands for; false for a handle that is not open.
bool PathOf(HKEY key, std::string& path)
{
    if (key == HKEY_CLASSES_ROOT) {
        path.clear();
        return true;
    }
    auto it = Db().open.find(key.value);
    if (it == Db().open.end())
        return false;
    path = it->second;
    return true;
}

// Loads the database and resolves key + sub key; 0 or the error to answer.
LONG Resolve(HKEY key, LPCSTR subKey, std::string& path)
{
    Load();
    if (Db().damaged)
        return ERROR_BADDB;
    std::string base;
    if (!PathOf(key, base))
        return ERROR_BADKEY;
    if (!Join(base, subKey, path))
        return ERROR_BADKEY;
    return ERROR_SUCCESS;
}

LONG Open(HKEY key, LPCSTR subKey, HKEY* result, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = HKEY();
    std::string path;
    if (LONG e = Resolve(key, subKey, path))
        return e;
    if (!Exists(path)) {
        if (!create)
            return ERROR_BADKEY;
        if (LONG e = Change([&] {
                MakeNode(path);
                return LONG(ERROR_SUCCESS);
            }))
            return e;
    }
    Database& db = Db();
    for (int tries = 0; tries < 0xFF00; ++tries) {
        uint16_t h = db.nextHandle;
        db.nextHandle = static_cast<uint16_t>(db.nextHandle == 0xFFFF ? 0x100 : db.nextHandle + 1);
        if (!db.open.count(h)) {
            db.open[h] = path;
            *result = HKEY(h);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_OUTOFMEMORY;
}

}  // namespace

LONG RegOpenKey(HKEY key, LPCSTR subKey, HKEY* result) { return Open(key, subKey, result, false); }
LONG RegCreateKey(HKEY key, LPCSTR subKey, HKEY* result) { return Open(key, subKey, result, true); }

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    return Db().open.erase(key.value) ? ERROR_SUCCESS : ERROR_BADKEY;
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey)
{
    std::string path;
    if (LONG e = Resolve(key, subKey, path))
        return e;
    if (path.empty() || !FindNode(path))
        return ERROR_BADKEY;
    return Change([&] {
        // Another program may have removed it meanwhile: then there is nothing left to do.
        if (!FindNode(path))
            return LONG(ERROR_BADKEY);
        std::string prefix = path + "\\";
        std::erase_if(Db().nodes, [&](const Node& n) {
            return SameName(n.path, path) ||
                   (n.path.size() > prefix.size() && SameName(n.path.substr(0, prefix.size()), prefix));
        });
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size)
{
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG e = Resolve(key, subKey, path))
        return e;
    if (path.empty())
        return ERROR_BADKEY;  // the root holds no value
    // The text ends at its zero or at the size given, whichever comes first.
    std::string value(data, strnlen(data, size ? size : std::strlen(data)));
    if (value.size() > kMaxValue)
        return ERROR_INVALID_PARAMETER;
    // The same value again changes nothing: the file is not written (programs register their
    // types at every start).
    return Change([&] {
        if (const Node* n = FindNode(path); n && n->value && *n->value == value)
            return kUnchanged;
        MakeNode(path).value = value;
        return LONG(ERROR_SUCCESS);
    });
}

LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, LONG* size)
{
    if (!size || *size < 0)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG e = Resolve(key, subKey, path))
        return e;
    if (!Exists(path))
        return ERROR_BADKEY;
    Node* n = FindNode(path);
    std::string text = n && n->value ? *n->value : "";
    LONG room = *size;
    *size = static_cast<LONG>(text.size() + 1);
    if (!value || room == 0)
        return value ? ERROR_MORE_DATA : ERROR_SUCCESS;
    size_t copy = std::min<size_t>(text.size(), static_cast<size_t>(room) - 1);
    std::memcpy(value, text.data(), copy);
    value[copy] = 0;
    return copy < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size)
{
    std::string path;
    if (LONG e = Resolve(key, nullptr, path))
        return e;
    if (!name || size == 0)
        return ERROR_INVALID_PARAMETER;
    std::string prefix = path.empty() ? "" : path + "\\";
    DWORD seen = 0;
    for (const Node& n : Db().nodes) {
        if (n.path.size() <= prefix.size() || !SameName(n.path.substr(0, prefix.size()), prefix))
            continue;
        std::string rest = n.path.substr(prefix.size());
        if (rest.find('\\') != std::string::npos)
            continue;
        if (seen++ == index) {
            if (rest.size() + 1 > size)
                return ERROR_MORE_DATA;
            std::memcpy(name, rest.c_str(), rest.size() + 1);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_BADKEY;
}

namespace orv::registry {

void SetRegistryFile(const std::string& hostPath)
{
    Database& db = Db();
    db.file = hostPath;
    db.loaded = false;
    db.damaged = false;
    db.read = FileSignature{};
    db.nodes.clear();
    db.open.clear();
}

std::string RegistryFile() { return FilePath(); }

bool ParseRegistry(std::span<const uint8_t> bytes, std::vector<StoredKey>& keys)
{
    keys.clear();
    constexpr size_t kHeader = 6 + 2 + 4, kTrailer = 4;
    if (bytes.size() < kHeader + kTrailer || std::memcmp(bytes.data(), kMagic, 6) != 0)
        return false;
    size_t body = bytes.size() - kTrailer;
    res::ByteReader tail(bytes.subspan(body));
    uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(body));
    if (tail.U32() != static_cast<DWORD>(crc))
        return false;
    res::ByteReader r(bytes.subspan(6, body - 6));
    if (r.U16() != kVersion)
        return false;
    DWORD count = r.U32();
    // Each key takes at least three bytes: a count past that cannot be real.
    if (!r.Ok() || count > r.Remaining() / 3)
        return false;
    for (DWORD i = 0; i < count; ++i) {
        StoredKey k;
        WORD length = r.U16();
        auto path = r.Bytes(length);
        if (!r.Ok())
            return false;
        k.path.assign(path.begin(), path.end());
        BYTE flags = r.U8();
        if (flags > 1)
            return false;
        k.hasValue = flags == 1;
        if (k.hasValue) {
            DWORD size = r.U32();
            if (size > kMaxValue)
                return false;
            auto value = r.Bytes(size);
            if (!r.Ok())
                return false;
            k.value.assign(value.begin(), value.end());
            if (k.value.find('\0') != std::string::npos)
                return false;
        }
        if (!r.Ok() || !ValidPath(k.path))
            return false;
        for (const StoredKey& other : keys)
            if (SameName(other.path, k.path))
                return false;
        keys.push_back(std::move(k));
    }
    return r.Ok() && r.Remaining() == 0;
}

std::vector<uint8_t> SerializeRegistry(const std::vector<StoredKey>& keys)
{
    res::ByteWriter w;
    for (int i = 0; i < 6; ++i)
        w.U8(static_cast<BYTE>(kMagic[i]));
    w.U16(kVersion);
    w.U32(static_cast<DWORD>(keys.size()));
    for (const StoredKey& k : keys) {
        w.U16(static_cast<WORD>(k.path.size()));
        w.Bytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(k.path.data()), k.path.size()));
        w.U8(k.hasValue ? 1 : 0);
        if (k.hasValue) {
            w.U32(static_cast<DWORD>(k.value.size()));
            w.Bytes(std::span<const BYTE>(reinterpret_cast<const BYTE*>(k.value.data()), k.value.size()));
        }
    }
    uLong crc = crc32(0L, w.Data().data(), static_cast<uInt>(w.Size()));
    w.U32(static_cast<DWORD>(crc));
    return w.Data();
}

}  // namespace orv::registry
