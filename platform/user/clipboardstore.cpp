/*
 * Turns a SharedClipboard into one byte string and back, and works out the path of the file that
 * carries it; no file is opened here. FormatSharedClipboard appends every field through Put16 and
 * Put32, and ParseSharedClipboard takes the same fields in the same order through Reader, so a
 * change to one needs the same change in the other and a new kVersion. The sharing switch is a
 * flag for the whole process that is merely kept and answered here.
 */
#include "platform/user/clipboardstore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace user {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'C', 'L', 'I', 'P', 'S'};
constexpr uint32_t kVersion = 1;

// Written byte by byte so that the result does not depend on the machine's byte order: 0x01020304
// goes out as 04 03 02 01.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

class Reader {
public:
    Reader(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_left(size) {}
    bool Take(size_t n, const uint8_t** at)
    {
        // Compared with what is left before the pointer moves, so a huge length read from the file
        // can neither run past the end nor wrap m_left. A failed take moves nothing.
        if (n > m_left)
            return false;
        *at = m_p;
        m_p += n;
        m_left -= n;
        return true;
    }
    bool U16(uint16_t* v)
    {
        const uint8_t* p = nullptr;
        if (!Take(2, &p))
            return false;
        *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return true;
    }
    bool U32(uint32_t* v)
    {
        const uint8_t* p = nullptr;
        if (!Take(4, &p))
            return false;
        *v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        return true;
    }
    size_t Left() const { return m_left; }

private:
    const uint8_t* m_p;
    size_t m_left;
};

}  // namespace

std::string FormatSharedClipboard(const SharedClipboard& shared)
{
    // No limit is applied while writing: more than kMaxSharedFormats formats, a name over 255
    // bytes or over kMaxSharedBytes of data gives bytes that ParseSharedClipboard refuses.
    std::string out(kMagic, sizeof kMagic);
    Put32(out, kVersion);
    Put32(out, shared.writer);
    Put32(out, static_cast<uint32_t>(shared.serial));
    Put32(out, static_cast<uint32_t>(shared.serial >> 32));
    Put32(out, static_cast<uint32_t>(shared.formats.size()));
    for (const SharedFormat& f : shared.formats) {
        Put32(out, f.standard);
        Put16(out, static_cast<uint16_t>(f.name.size()));
        out += f.name;
        Put32(out, static_cast<uint32_t>(f.bytes.size()));
        out += f.bytes;
    }
    return out;
}

BOOL ParseSharedClipboard(const void* data, size_t size, SharedClipboard* shared)
{
    *shared = SharedClipboard{};
    Reader in(data, size);
    const uint8_t* magic = nullptr;
    uint32_t version = 0, low = 0, high = 0, count = 0;
    if (!in.Take(sizeof kMagic, &magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !in.U32(&version) ||
        version != kVersion || !in.U32(&shared->writer) || !in.U32(&low) || !in.U32(&high) || !in.U32(&count) ||
        count > kMaxSharedFormats) {
        *shared = SharedClipboard{};
        return FALSE;
    }
    shared->serial = (uint64_t(high) << 32) | low;
    size_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        SharedFormat f;
        uint16_t nameLength = 0;
        uint32_t length = 0, standard = 0;
        const uint8_t* name = nullptr;
        const uint8_t* bytes = nullptr;
        if (!in.U32(&standard) || !in.U16(&nameLength) || nameLength > 255 || !in.Take(nameLength, &name) ||
            !in.U32(&length) || !in.Take(length, &bytes)) {
            *shared = SharedClipboard{};
            return FALSE;
        }
        f.name.assign(reinterpret_cast<const char*>(name), nameLength);
        f.standard = static_cast<UINT>(standard);
        // A format is a standard one or a named one, never both nor neither.
        total += length;
        // Numbers from 0xC000 are registered ids, which mean nothing in another program, so such a
        // format has to come by name with standard 0.
        if ((standard == 0) == f.name.empty() || standard >= 0xC000 ||
            f.name.find('\0') != std::string::npos || total > kMaxSharedBytes) {
            *shared = SharedClipboard{};
            return FALSE;
        }
        f.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        shared->formats.push_back(std::move(f));
    }
    if (in.Left() != 0) {
        *shared = SharedClipboard{};
        return FALSE;
    }
    return TRUE;
}

namespace {
bool g_shared = false;
}

void ShareClipboardWithUser(bool share) { g_shared = share; }
bool IsClipboardShared() { return g_shared; }

std::string SharedClipboardPath()
{
    std::string dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        dir = xdg;
    } else {
        dir = "/tmp/orv-" + std::to_string(getuid());
        // A folder that already exists is accepted at this point; the checks below decide whether
        // it can be used.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    // Trailing slashes must go before lstat, which would follow a link if the path ended in one.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat st {};
    // Nobody else may own, enter or change the folder (a link to one is not it).
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir + "/orv-clipboard";
}

}  // namespace user
